// A *.MSG message file: the first byte picks the header layout, the rest is the file 2.msg of an
// area that also has a last-read file (the second part).
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzz::ClearScratch();
    const auto parts = fuzz::Split(data + 1, size - 1, 2);
    const std::string area = fuzz::Scratch();
    fuzz::WriteFile(area + "/2.msg", parts[1]);
    if (!parts[0].empty()) fuzz::WriteFile(area + "/lastread", parts[0]);
    fuzz::ExerciseBase(data[0] & 1 ? ftn::msOpus : ftn::msFTS1, area);
    return 0;
}
