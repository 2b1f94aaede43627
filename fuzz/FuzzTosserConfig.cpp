// The tossers' own configurations: the first byte picks fidoconfig or CrashMail's prefs. For
// fidoconfig the input holds the file and the text that every include reads; the environment
// is empty.
#include "CrashMailCfg.h"
#include "FidoConfig.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const auto parts = fuzz::Split(data + 1, size - 1, 2);
    try {
        ftn::TTosserConfig cfg;
        if (data[0] & 1) {
            cfg = ftn::ParseCrashMailCfg(std::string(parts[1]), "/fuzz/crashmail.prefs");
        } else {
            ftn::TFidoConfigOptions options;
            const std::string included(parts[0]);
            options.ReadFile = [&](const std::string&, std::string& text) {
                text = included;
                return true;
            };
            options.GetEnv = [](const std::string&, std::string&) { return false; };
            options.WorkDir = "/fuzz";
            cfg = ftn::ParseFidoConfig(std::string(parts[1]), "/fuzz/config", options);
        }
        cfg.ResolveAkas();
        for (const ftn::TFidoAddr& a : cfg.Addresses) a.AsString();
    }
    FUZZ_CATCH
    return 0;
}
