/*
 * Carries window geometry, fonts and tree column widths between Qt objects and the settings store.
 * Each reader first fills a record or list from the object's present state, lets the store's
 * parser change it, and then applies the result, so what the parser leaves alone stays as it was.
 * Placement passes through NormalRect on both ways and ends in KeepOnScreen when a rectangle is
 * applied. Colours stay text in the font record; ColorFromText decides whether such a text is
 * valid.
 */
#include "FormState.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

#include "Exception.h"
#include "FtnUtil.h"
#include "QtText.h"

namespace kestro {

namespace {

// The object name is the only mark of the main window, so changing it also changes how a stored
// minimised state is restored.
bool IsMainWindow(const QWidget* window)
{
    return window->objectName() == QLatin1String("FormMain");
}

QRect NormalRect(const QWidget* window)
{
    // In these states geometry() is not the place the window returns to, so the normal geometry is
    // preferred; an invalid one falls back to geometry().
    if (window->isMaximized() || window->isMinimized() || window->isFullScreen()) {
        const QRect normal = window->normalGeometry();
        if (normal.isValid()) return normal;
    }
    return window->geometry();
}

}  // namespace

ftn::TScreenInfo CurrentScreenInfo(const QWidget* window)
{
    ftn::TScreenInfo info;
    // A null window, or one without a screen, takes the primary screen; with no screen at all the
    // record keeps its initial values.
    QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        info.Width = screen->geometry().width();
        info.Height = screen->geometry().height();
        info.PixelsPerInch = qRound(screen->logicalDotsPerInch());
    }
    return info;
}

void WriteFormPlacement(QWidget* window, ftn::TFTIniFile& ini, const QString& section,
                        std::optional<ftn::TScreenInfo> screen)
{
    ftn::TWindowPlacement p;
    const QRect r = NormalRect(window);
    p.Left = r.left();
    p.Top = r.top();
    // The stored right and bottom edges are exclusive, unlike QRect::right(): left 100 and width
    // 640 give 740, not 739. ReadFormPlacement relies on this when it subtracts to get the size
    // back.
    p.Right = r.left() + r.width();
    p.Bottom = r.top() + r.height();
    // Minimised is tested first because a window can be minimised and maximised at once; it is
    // then stored as 2. A full-screen window without either state is stored as 1.
    if (window->isMinimized())
        p.ShowCmd = 2;
    else if (window->isMaximized())
        p.ShowCmd = 3;
    else
        p.ShowCmd = 1;
    ftn::WritePlacement(ini, S(section), p, screen ? *screen : CurrentScreenInfo(window));
}

void ReadFormPlacement(QWidget* window, ftn::TFTIniFile& ini, const QString& section,
                       std::optional<ftn::TScreenInfo> screen)
{
    ftn::TWindowPlacement current;
    const QRect r = NormalRect(window);
    current.Left = r.left();
    current.Top = r.top();
    current.Right = r.left() + r.width();
    current.Bottom = r.top() + r.height();
    // Equal minimum and maximum sizes mean that the window cannot be resized, which ReadPlacement
    // is told.
    const bool fixedSize = window->minimumSize() == window->maximumSize();
    const ftn::TPlacementRead read = ftn::ReadPlacement(
        ini, S(section), current, fixedSize, screen ? *screen : CurrentScreenInfo(window));
    // The rectangle is set before the window state, so that a window maximised below has a normal
    // place to return to.
    if (read.ApplyRect) {
        window->setGeometry(read.Left, read.Top, read.Right - read.Left, read.Bottom - read.Top);
        KeepOnScreen(window);
    }

    enum { stNormal, stMinimized, stMaximized } state = stNormal;
    // Several stored codes share a state, for example 2, 6 and 7 for minimised; an unlisted code
    // leaves the window normal.
    switch (read.ShowCmd) {
        case 1:
        case 5:
        case 9:
            state = stNormal;
            break;
        case 2:
        case 6:
        case 7:
            state = stMinimized;
            break;
        case 3:
            state = stMaximized;
            break;
        default:
            break;
    }
    if (state == stMinimized && IsMainWindow(window)) {
        // The main window itself stays normal; the program minimises once it runs.
        window->setWindowState(window->windowState() &
                               ~(Qt::WindowMinimized | Qt::WindowMaximized));
        // The queued call runs from the event loop, after this function has returned, and not
        // during the restore.
        QMetaObject::invokeMethod(window, "showMinimized", Qt::QueuedConnection);
        return;
    }
    // Just the two bits decided here are replaced; other state flags of the window survive.
    Qt::WindowStates states = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == stMinimized) states |= Qt::WindowMinimized;
    if (state == stMaximized) states |= Qt::WindowMaximized;
    window->setWindowState(states);
    window->update();
}

void KeepOnScreen(QWidget* window)
{
    if (window->isMaximized() || window->isFullScreen()) return;
    // Before the window is shown its frame is not known, so the plain geometry is used and both
    // margins below come out as 0.
    const QRect frame = window->isVisible() ? window->frameGeometry() : window->geometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    // The centre may lie on no screen, for example after a monitor was removed.
    if (!screen) screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame's own margins (none before the window manager framed the window).
    const int extraW = frame.width() - window->width();
    const int extraH = frame.height() - window->height();
    // With an available width of 1024, margins of 16 and a window 1600 wide, the width becomes
    // 1008. The lower limit of 1 keeps the size positive on a tiny area.
    const int width = std::min(window->width(), std::max(1, area.width() - extraW));
    const int height = std::min(window->height(), std::max(1, area.height() - extraH));
    if (width != window->width() || height != window->height()) window->resize(width, height);
    // The frame's corner is clamped, which is also what move() places. In the example above the
    // upper bound is left + 1024 - 1008 - 16, so the window lands on the left edge.
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - width - extraW);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - height - extraH);
    if (x != frame.x() || y != frame.y()) window->move(x, y);
}

bool ColorFromText(const QString& text, QColor& color)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    qlonglong number = 0;
    // A text that does not parse as a number, such as "red" or "#FF0000", goes on to the colour
    // names below. On failure `color` is left untouched.
    if (t.startsWith(QLatin1Char('$')))
        number = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = t.mid(2).toLongLong(&ok, 16);
    else
        number = t.toLongLong(&ok, 10);
    if (ok) {
        if (number < 0 || number > 0xFFFFFFFFLL) return false;
        const quint32 v = quint32(number);
        // The lowest byte is red: "$00FF8000" gives red 0, green 128 and blue 255. The highest
        // byte is accepted but ignored. A "#" name has the opposite order, red first.
        color = QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
        return true;
    }
    if (!QColor::isValidColorName(t)) return false;
    color = QColor::fromString(t);
    return true;
}

// The stored parts of a font.
static ftn::TFontDesc DescOf(const TFontInfo& font)
{
    ftn::TFontDesc d;
    d.Name = S(font.Font.family());
    d.Size = font.Font.pointSize();
    d.Bold = font.Font.bold();
    d.Italic = font.Font.italic();
    d.Underline = font.Font.underline();
    d.StrikeOut = font.Font.strikeOut();
    d.Pitch = font.Pitch;
    d.Color = S(font.Color);
    d.Charset = S(font.Charset);
    return d;
}

void WriteFont(ftn::TFTIniFile& ini, const QString& section, const QString& ident,
               const TFontInfo& font)
{
    ftn::TFontDesc d = DescOf(font);
    ini.WriteString(S(section), S(ident), ftn::FontToText(d));
}

TFontInfo& ReadFont(ftn::TFTIniFile& ini, const QString& section, const QString& ident,
                    TFontInfo& font)
{
    // Starting from the present font keeps any part that FontFromText does not set.
    ftn::TFontDesc d = DescOf(font);
    const std::string text = ini.ReadString(S(section), S(ident), ",,,,");
    // The parser only asks whether the colour text is valid; the decoded colour is dropped, since
    // the font record keeps the text.
    ftn::FontFromText(text, d, [](const std::string& color) {
        QColor c;
        return ColorFromText(QString::fromStdString(color), c);
    });
    font.Font.setFamily(QString::fromStdString(d.Name));
    // A font sized in pixels reports a point size of -1, and Qt accepts only positive ones, so
    // such a font keeps its size.
    if (d.Size > 0) font.Font.setPointSize(d.Size);
    font.Font.setBold(d.Bold);
    font.Font.setItalic(d.Italic);
    font.Font.setUnderline(d.Underline);
    font.Font.setStrikeOut(d.StrikeOut);
    font.Pitch = d.Pitch;
    font.Font.setFixedPitch(d.Pitch == 2);
    // The hint helps Qt to pick another monospaced font when the family is not installed.
    if (d.Pitch == 2) font.Font.setStyleHint(QFont::TypeWriter);
    font.Color = QString::fromStdString(d.Color);
    font.Charset = QString::fromStdString(d.Charset);
    return font;
}

void WriteColumnWidths(QTreeView* view, ftn::TFTIniFile& ini, const QString& section,
                       const QString& ident)
{
    FTN_ASSERT(view != nullptr, "FTIni");
    std::vector<int> widths;
    // Widths are taken by logical index, so their order stays the same when the user drags columns
    // around.
    for (int i = 0; i < view->header()->count(); ++i) widths.push_back(view->columnWidth(i));
    ini.WriteString(S(section), S(ident), ftn::ColumnWidthsToText(widths));
}

void ReadColumnWidths(QTreeView* view, ftn::TFTIniFile& ini, const QString& section,
                      const QString& ident)
{
    FTN_ASSERT(view != nullptr, "FTIni");
    std::vector<int> widths;
    // The present widths serve as defaults and also fix how many columns the parser is given.
    for (int i = 0; i < view->header()->count(); ++i) widths.push_back(view->columnWidth(i));
    ftn::ColumnWidthsFromText(ini.ReadString(S(section), S(ident), ""), widths);
    for (int i = 0; i < int(widths.size()); ++i)
        if (widths[i] != view->columnWidth(i)) view->setColumnWidth(i, widths[i]);
}

}  // namespace kestro
