// Counting the areas of the area window: the settings a count reads, taken at one moment, and
// the count of one area made into a result of its own that the window applies to the area.
//
// The rescan thread and a row click may count the same area at once. Neither writes the area's
// Info while it counts: each fills a TAreaCountResult, and the window thread applies it, so the
// texts of an Info are only ever written by that one thread.
#pragma once

#include <string>
#include <unordered_map>

#include "AreaInfo.h"
#include "AreaList.h"
#include "IniFile.h"

namespace kestro {

class TConfiguration;

// What counting needs besides the areas: the user whose last-read pointer is read, the
// per-area settings of "AreaDef.ini" by upper-case area name, and the list's column and sort
// settings. The rescan counts with a copy taken on the window thread when it starts.
struct TCountSettings {
    std::string UserName;
    std::unordered_map<std::string, ftn::TAreaInfo> AreaDefs;  // only the texts are set
    int ArealistType = 2;
    std::string SortType;

    // The settings as the configuration and the area definitions (may be none) hold them now.
    static TCountSettings Take(const TConfiguration& configuration, const ftn::TIniFile* areaDefs);
};

// One area's count, ready to be applied.
struct TAreaCountResult {
    ftn::TAreaCount Count;
    // The area has a section in "AreaDef.ini"; its texts are in Defs.
    bool HasAreaDef = false;
    ftn::TAreaInfo Defs;
};

// Counts the area (user number 0, the settings' user name) and looks up its area definition.
// Touches nothing but the area's base. Raises what ftn::CountArea raises.
TAreaCountResult CountArea(const ftn::TArea& area, const TCountSettings& settings);

// Writes the result into the area's Info, creating it when missing: the counters always (the
// last read cut to the count), the texts of the area definition when there is one.
void ApplyCount(ftn::TArea& area, const TAreaCountResult& result);

}  // namespace kestro
