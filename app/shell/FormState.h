// Window placement, fonts and column widths of the windows, kept in the profile's settings store
// (TFTIniFile). This is the Qt side: it turns windows, fonts and list views into the records
// the store writes, and applies what it reads.
#pragma once

#include <optional>

#include "Common.h"
#include "FTIni.h"

class QTreeView;

namespace kestro {

// The screen the window is on, as the placement records name it.
ftn::TScreenInfo CurrentScreenInfo(const QWidget* window);

// The placement is kept per screen size: for `screen`, by default the one the window is on
// (tests play other screens).
void WriteFormPlacement(QWidget* window, ftn::TFTIniFile& ini, const QString& section,
                        std::optional<ftn::TScreenInfo> screen = std::nullopt);
// Restores the placement; a stored rectangle is brought onto the available screen (KeepOnScreen).
void ReadFormPlacement(QWidget* window, ftn::TFTIniFile& ini, const QString& section,
                       std::optional<ftn::TScreenInfo> screen = std::nullopt);
// Moves the window, and shrinks it where it is larger, so that it lies wholly on the available
// area of the screen it is (mostly) on: a place stored on a larger screen, or one worked out
// over another window at the screen's edge, does not leave it partly out of reach.
void KeepOnScreen(QWidget* window);

void WriteFont(ftn::TFTIniFile& ini, const QString& section, const QString& ident,
               const TFontInfo& font);
TFontInfo& ReadFont(ftn::TFTIniFile& ini, const QString& section, const QString& ident,
                    TFontInfo& font);
// A colour text of a font or of the configuration: a Qt colour name or a number (decimal, or
// hexadecimal after "$" or "0x"; numbers are laid out 00BBGGRRh).
bool ColorFromText(const QString& text, QColor& color);

// The list view is required (an assertion error otherwise).
void WriteColumnWidths(QTreeView* view, ftn::TFTIniFile& ini, const QString& section,
                       const QString& ident);
void ReadColumnWidths(QTreeView* view, ftn::TFTIniFile& ini, const QString& section,
                      const QString& ident);

}  // namespace kestro
