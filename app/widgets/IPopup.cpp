#include "IPopup.h"

namespace kestro {

TIndirectPopupMenu::TIndirectPopupMenu(QWidget* parent) : QMenu(parent) {}

void TIndirectPopupMenu::Popup(int x, int y)
{
    if (!MenuItem) return;
    // The submenu itself pops up, so choosing an item triggers the action of the main menu in
    // the window that owns it.
    MenuItem->popup(QPoint(x, y));
}

QMenu* TIndirectPopupMenu::Shown() const
{
    return MenuItem && MenuItem->isVisible() ? MenuItem.data() : nullptr;
}

}  // namespace kestro
