// A FASTECHO.CFG file.
#include "AreaList.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ClearScratch();
    const std::string path = fuzz::Scratch() + "/FASTECHO.CFG";
    // LoadConfig takes a path, so the input goes through a file.
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        ftn::TAreaList areas;
        areas.LoadConfig(path, ftn::ctFastEcho);
        // Formats each loaded area's address too, so odd values from the input reach AsString.
        for (int i = 0; i < areas.Count(); ++i) areas.GetArea(i)->Aka.AsString();
    }
    FUZZ_CATCH
    return 0;
}
