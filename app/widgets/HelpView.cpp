#include "HelpView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "DataDir.h"

namespace kestro {

THelpView::THelpView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpView"));
    setWindowTitle(QStringLiteral("Kestro Help"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    Browser->setOpenLinks(true);
    Browser->setOpenExternalLinks(true);
    Browser->setSearchPaths({DataDir() + QStringLiteral("help")});
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    back->setObjectName(QStringLiteral("ButtonBack"));
    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // Back is there only when there is somewhere to go back to.
    back->setEnabled(false);
    connect(Browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(back, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(contents, &QPushButton::clicked, this,
            [this] { Browser->setSource(QUrl(QStringLiteral("index.html"))); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(contents);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Browser);
    top->addLayout(buttons);
    resize(640, 520);
}

void THelpView::ShowPage(QWidget* parent, const QString& page)
{
    if (parentWidget() != parent) {
        // A modal dialog (Preferences) blocks every window that is not its own; the help
        // window moves under the window that asks for it, so that it can be read and closed.
        setParent(parent, windowFlags());
    }
    Browser->setSource(QUrl(page));
    show();
    raise();
    activateWindow();
    // The page is what the reader came for: the keys scroll it, not a button.
    Browser->setFocus();
}

}  // namespace kestro
