// Toolbar icons: the desktop theme's icon when it has one, Kestro's own drawing otherwise.
#include <QImage>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>

#include "AppTestUtil.h"
#include "Icons.h"

using namespace apptest;

namespace {

// How many pixels of the icon at `size` logical pixels are not transparent.
int OpaquePixels(const QIcon& icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64) ++count;
    return count;
}

// Switches the icon theme for one test and puts the old one back.
class ThemeScope {
public:
    ThemeScope(const QStringList& paths, const QString& theme)
        : oldPaths_(QIcon::themeSearchPaths()),
          oldTheme_(QIcon::themeName()),
          oldFallback_(QIcon::fallbackThemeName())
    {
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(QStringLiteral("kestro-no-such-theme"));
        QIcon::setThemeName(theme);
    }
    ~ThemeScope()
    {
        QIcon::setThemeSearchPaths(oldPaths_);
        QIcon::setFallbackThemeName(oldFallback_);
        QIcon::setThemeName(oldTheme_);
    }

private:
    QStringList oldPaths_;
    QString oldTheme_;
    QString oldFallback_;
};

}  // namespace

// Without any icon theme every name the windows use is drawn by Kestro, at toolbar and at
// double (HiDPI) size; a broken drawing or a missing SVG image plugin leaves it empty.
TEST(Icons, ShippedDrawingsRenderWithoutAnIconTheme)
{
    ThemeScope scope({}, QStringLiteral("kestro-no-such-theme"));
    const char* used[] = {"go-previous",
                          "go-next",
                          "go-first",
                          "go-last",
                          "go-up",
                          "go-down",
                          "go-jump",
                          "mail-message-new",
                          "mail-reply-sender",
                          "mail-reply-all",
                          "mail-forward",
                          "mail-send",
                          "mail-send-receive",
                          "mail-attachment",
                          "document-save",
                          "document-save-as",
                          "document-open",
                          "document-edit",
                          "document-properties",
                          "edit-delete",
                          "edit-copy",
                          "edit-cut",
                          "edit-paste",
                          "edit-undo",
                          "edit-redo",
                          "edit-find",
                          "edit-select-all",
                          "view-refresh",
                          "view-list-details",
                          "preferences-system",
                          "help-contents",
                          "help-about",
                          "application-exit",
                          "window-close",
                          "list-add",
                          "list-remove",
                          "format-text-bold",
                          "zoom-in",
                          "network-transmit",
                          "x-office-address-book",
                          "system-search",
                          "format-text-wrap",
                          "insert-text",
                          "kestro-reply-another-area",
                          "kestro-comment-another-area",
                          "kestro-show-kludges"};
    for (const char* name : used) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HasShippedIcon(name));
        const QIcon icon = ToolIcon(name);
        ASSERT_FALSE(icon.isNull());
        EXPECT_GT(OpaquePixels(icon, 16), 16 * 16 / 10);
    }
    EXPECT_FALSE(HasShippedIcon("kestro-no-such-icon"));
    // Every drawing in the resource, not only those listed above, renders.
    const QStringList all = ShippedIconNames();
    EXPECT_GE(all.size(), int(std::size(used)));
    for (const QString& name : all) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
        EXPECT_GT(OpaquePixels(icon, 16), 16 * 16 / 10);
        EXPECT_GT(OpaquePixels(icon, 48), 48 * 48 / 10);
    }
}

// A theme that has the icon wins over the drawing; one that lacks it leaves the drawing.
TEST(Icons, ThemeIconIsPreferred)
{
    TTestHome home(false);
    const QString themes = QString::fromStdString(home.Path) + QStringLiteral("icons");
    WriteText(home.Path + "icons/kestrotest/index.theme",
              "[Icon Theme]\nName=kestrotest\nDirectories=16x16/actions\n\n"
              "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
    std::filesystem::create_directories(home.Path + "icons/kestrotest/16x16/actions");
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(themes + QStringLiteral("/kestrotest/16x16/actions/go-next.png")));

    ThemeScope scope({themes}, QStringLiteral("kestrotest"));
    const QIcon themed = ToolIcon("go-next");
    EXPECT_EQ(themed.name(), "go-next");
    EXPECT_EQ(themed.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(255, 0, 0));
    const QIcon drawn = ToolIcon("go-previous");
    EXPECT_TRUE(drawn.name().isEmpty());
    EXPECT_GT(OpaquePixels(drawn, 16), 16 * 16 / 10);
}

// The area window's toolbar buttons all show a picture; the window and the tray show Kestro's
// own icon.
TEST(Icons, AreaWindowShowsPictures)
{
    ThemeScope scope({}, QStringLiteral("kestro-no-such-theme"));
    TTestHome home;
    auto form = home.Start({}, false);
    ASSERT_FALSE(form->StartAborted);
    auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        ++buttons;
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_GT(OpaquePixels(action->icon(), 16), 16 * 16 / 10);
    }
    // Netmail, Echomail, Rescan and the search over all areas.
    EXPECT_EQ(buttons, 4);
    const QImage program = ProgramIcon().pixmap(32, 32).toImage();
    EXPECT_GT(OpaquePixels(ProgramIcon(), 32), 32 * 32 / 2);
    EXPECT_EQ(form->windowIcon().pixmap(32, 32).toImage(), program);
    EXPECT_EQ(form->TrayIcon->icon().pixmap(32, 32).toImage(), program);
}
