// A Squish base: the input holds the data file, the index file and the last-read file.
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ClearScratch();
    const auto parts = fuzz::Split(data, size, 3);
    const std::string base = fuzz::Scratch() + "/area";
    fuzz::WriteFile(base + ".sqd", parts[0]);
    fuzz::WriteFile(base + ".sqi", parts[1]);
    if (!parts[2].empty()) fuzz::WriteFile(base + ".sql", parts[2]);
    fuzz::ExerciseBase(ftn::msSquish, base);
    return 0;
}
