// A popup menu that shows the submenu of another menu, so that a window's context menu is the
// very submenu of its main menu: the same actions, so the same handlers and enabled states.
#pragma once

#include <QMenu>
#include <QPointer>

namespace kestro {

class TIndirectPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TIndirectPopupMenu(QWidget* parent = nullptr);

    // The menu whose items are shown; not owned.
    QPointer<QMenu> MenuItem;
    // The popup's own items: always none, its items are those of MenuItem.
    int Items() const { return 0; }

    // Shows MenuItem's items at the screen point; nothing when MenuItem is not set.
    void Popup(int x, int y);
    // The menu shown by the last Popup, for the tests; null when none is shown.
    QMenu* Shown() const;
};

}  // namespace kestro
