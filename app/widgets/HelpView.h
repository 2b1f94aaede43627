// The help window: the HTML pages of data/help in a browser of their own.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace kestro {

class THelpView : public QDialog {
    Q_OBJECT
public:
    explicit THelpView(QWidget* parent = nullptr);

    // Shows `page`, a file name under data/help, and brings the window up under `parent`. The
    // session keeps one help window (TAppSession::ShowHelp).
    void ShowPage(QWidget* parent, const QString& page);

    QTextBrowser* Browser;
};

}  // namespace kestro
