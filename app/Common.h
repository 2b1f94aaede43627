// Process-wide records of the program that need no window.
#pragma once

#include <string>

// The program's version texts. They are compiled in: this platform has no version resource to
// read them from.
struct TVersionInfo {
    std::string FileVersion;
    std::string ProductName;
    std::string FileDescription;
};

inline const TVersionInfo VersionInfo{"1.0.3.11", "Kestro/lnx",
                                      "Orvellan FTN Message Editor for Linux"};
