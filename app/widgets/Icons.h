#pragma once

#include <QIcon>
#include <QStringList>

namespace kestro {

// The icon of a toolbar button or menu item: the desktop icon theme's icon of the given
// freedesktop name, else Kestro's own drawing of it (compiled in under ":/icons/"), so that a
// button never shows up empty and Kestro still looks native in any desktop.
//
// Names with a shipped drawing (pick from these; a new name needs a drawing in
// app/widgets/icons/ first, otherwise the button stays empty without a theme):
//   go-previous go-next go-first go-last go-up go-down go-top go-bottom go-jump go-home
//   mail-message-new mail-reply-sender mail-reply-all mail-forward mail-send mail-send-receive
//   mail-attachment mail-mark-important mail-mark-read mail-unread
//   document-new document-open document-save document-save-as document-edit
//   document-properties document-print text-x-generic
//   edit-undo edit-redo edit-cut edit-copy edit-paste edit-delete edit-clear edit-select-all
//   edit-find edit-find-replace insert-text tools-check-spelling
//   view-refresh view-list-details view-visible view-hidden
//   format-text-bold format-justify-fill format-text-wrap preferences-desktop-font
//   zoom-in zoom-out zoom-original
//   preferences-system configure system-search network-transmit x-office-address-book
//   help-contents help-about application-exit window-close list-add list-remove object-select
// and Kestro's own names for actions the freedesktop set has no name for (always the drawing):
//   kestro-reply-another-area kestro-comment-another-area kestro-show-kludges
QIcon ToolIcon(const char* freedesktopName);

// Kestro's own icon, for the windows and the tray; the desktop entry names the same drawing,
// installed into the hicolor theme as "org.kestro.Kestro".
QIcon ProgramIcon();

// Whether Kestro ships its own drawing for the name.
bool HasShippedIcon(const char* freedesktopName);

// The names of all shipped drawings, sorted.
QStringList ShippedIconNames();

}  // namespace kestro
