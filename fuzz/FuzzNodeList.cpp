// The nodelist indexes: the first byte picks T-Mail, SF-Mail or Argus; the input holds the index
// file and one nodelist text file, stored as "nodelist.001", which the seeds' indexes name.
#include "FuzzUtil.h"
#include "NodeList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzz::ClearScratch();
    const std::string dir = fuzz::Scratch();
    const auto parts = fuzz::Split(data + 1, size - 1, 2);
    static const char* const kIndexNames[] = {"ndxlist.t-m", "adndl.idx", "nodelist.bin"};
    const int type = data[0] % 3;
    fuzz::WriteFile(dir + "/" + kIndexNames[type], parts[0]);
    fuzz::WriteFile(dir + "/nodelist.001", parts[1]);
    try {
        ftn::TNodeList list;
        list.SetIndexType(static_cast<ftn::TNodelistIndexType>(type));
        list.SetNodelistPath(dir);
        list.Open();
        ftn::TNodeData d;
        for (const char* a : {"2:5020/1", "2:5020/100", "2:5020/100.2", "1:10/1", "2:5020/0"}) {
            try {
                list.Lookup(ftn::TFidoAddr::CreateFromString(a, nullptr), d);
            }
            FUZZ_CATCH
        }
    }
    FUZZ_CATCH
    return 0;
}
