// A JAM base: the input holds the header, text, index and last-read files.
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ClearScratch();
    const auto parts = fuzz::Split(data, size, 4);
    const std::string base = fuzz::Scratch() + "/area";
    fuzz::WriteFile(base + ".jhr", parts[0]);
    fuzz::WriteFile(base + ".jdt", parts[1]);
    fuzz::WriteFile(base + ".jdx", parts[2]);
    if (!parts[3].empty()) fuzz::WriteFile(base + ".jlr", parts[3]);
    fuzz::ExerciseBase(ftn::msJAM, base);
    return 0;
}
