// The character sets a message base is opened with: the area's own code page from
// "AreaDef.ini" or the profile's default, the profile's rule for "IBMPC", and whether the area
// writes new messages in UTF-8. Every window that opens a base applies them, so that a message
// reads the same in the reader, the editor and the area counts.
#pragma once

#include <string>

#include "IniFile.h"
#include "KestroCfg.h"
#include "MsgBase.h"

namespace kestro {

struct TAreaCharsets {
    const ftn::TCodePage* CodePage = &ftn::TCodePage::Default();
    const ftn::TCodePage* IbmPc = &ftn::TCodePage::Cp437();
    bool WriteUtf8 = false;
};

// The settings of the area `areaName` (its section of `areaDefs`, looked up without regard to
// case; `areaDefs` may be null). A set name that is empty or unknown falls back to the profile's
// default, and an unknown default to CP866, so that a hand-edited file never keeps an area
// from opening.
TAreaCharsets AreaCharsets(const TConfiguration& configuration, const ftn::TIniFile* areaDefs,
                           const std::string& areaName);
// Configures a base (before Open) with the settings.
void ApplyAreaCharsets(ftn::TMsgBase& base, const TAreaCharsets& charsets);

}  // namespace kestro
