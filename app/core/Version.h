// The program's version texts. They are compiled in: this platform has no version resource to
// read them from.
#pragma once

#include <string>

namespace kestro {

struct TVersionInfo {
    std::string FileVersion;
    std::string ProductName;
    std::string FileDescription;
};

inline const TVersionInfo VersionInfo{"1.0.3.11", "Kestro/lnx",
                                      "Orvellan FTN Message Editor for Linux"};

}  // namespace kestro
