// The help window: the HTML pages of data/help in a browser of their own.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace kestro {

class THelpView : public QDialog {
    Q_OBJECT
public:
    explicit THelpView(QWidget* parent = nullptr);

    // Shows the contents page (or `page`, a file name under data/help) in the one help window.
    static THelpView* ShowContents(QWidget* parent,
                                   const QString& page = QStringLiteral("index.html"));

    QTextBrowser* Browser;
};

}  // namespace kestro
