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
    c.SetCfgType(ftn::ctAreasBbs);
    c.SetCfgPath(cfg);
    c.SetArealistType(0);
    if (!sortType.empty()) c.SetSortType(sortType);
    c.Save();
    c.SetVersion(kestro::VersionInfo.FileVersion);
}

}  // namespace benchset
