// Address texts: parsed with and without wildcards, formatted and parsed again.
#include "AddrList.h"
#include "FuzzUtil.h"

// Drives address parsing, formatting and comparison with arbitrary bytes; the results are
// discarded, so a run only shows whether these calls fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built with the size because the input may hold zero bytes and has no terminator.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool wild : {false, true}) {
        try {
            ftn::TFidoAddr a;
            a.ParseAddr(text, wild, nullptr);
            // 0 to 7 covers every combination of the three lowest option bits.
            for (int options = 0; options < 8; ++options) a.FormatAddr(options);
            ftn::TFidoAddr b = ftn::TFidoAddr::CreateFromString(a.AsString(), nullptr);
            ftn::CompareAddr(a, b);
        }
        FUZZ_CATCH
    }
    return 0;
}
