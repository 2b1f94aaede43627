// The text configurations: the first byte picks AREAS.BBS, SQUISH.CFG or ECHOLIST.TXT (read
// after an AREAS.BBS that names two areas, so that descriptions find areas).
#include "AreaList.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzz::ClearScratch();
    const std::string dir = fuzz::Scratch();
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        ftn::TAreaList areas;
        switch (data[0] % 3) {
            case 0:
                fuzz::WriteFile(dir + "/areas.bbs", text);
                areas.LoadConfig(dir + "/areas.bbs", ftn::ctAreasBbs);
                break;
            case 1:
                fuzz::WriteFile(dir + "/squish.cfg", text);
                areas.LoadConfig(dir + "/squish.cfg", ftn::ctSquish);
                break;
            default:
                fuzz::WriteFile(dir + "/areas.bbs", "sys ! op\n/a A.ECHO\n$/b B.ECHO\n");
                areas.LoadConfig(dir + "/areas.bbs", ftn::ctAreasBbs);
                fuzz::WriteFile(dir + "/echolist.txt", text);
                areas.LoadConfig(dir + "/echolist.txt", ftn::ctEcholist);
                break;
        }
        for (int i = 0; i < areas.Count(); ++i) areas.GetArea(i)->Aka.AsString();
    }
    FUZZ_CATCH
    return 0;
}
