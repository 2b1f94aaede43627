// The Kestro home the program benchmarks start on: one profile whose tosser configuration is an
// AREAS.BBS of the bench set.
#pragma once

#include <filesystem>
#include <string>

#include "BenchSet.h"
#include "FileIO.h"
#include "KestroCfg.h"
#include "Version.h"

namespace benchset {

// Writes the home into `home`, its profile reading `cfg`; `sortType` (when not empty) is the
// area window's sort order.
inline void MakeProgramHome(const std::string& home, const std::string& cfg,
                            const std::string& sortType = {})
{
    std::filesystem::create_directories(home + "/Users/bench");
    ftn::WriteFileAtomic(home + "/kestro.ini", std::string(kUser) + "=bench\n");
    kestro::TConfiguration c(home + "/Users/bench/kestro.ini");
    c.Load();
    c.Names = {kUser};
    c.Addresses = {"2:5020/1042.7"};
    c.SetInt(kestro::settings::CfgType, ftn::ctAreasBbs);
    c.SetText(kestro::settings::CfgPath, cfg);
    c.SetInt(kestro::settings::ArealistType, 0);
    if (!sortType.empty()) c.SetText(kestro::settings::SortType, sortType);
    c.Save();
    c.SetText(kestro::settings::Version, kestro::VersionInfo.FileVersion);
}

}  // namespace benchset
