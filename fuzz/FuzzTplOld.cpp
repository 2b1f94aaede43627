// Template lines: each input line is a template line, expanded with two registered tokens.
#include "FuzzUtil.h"
#include "TplOld.h"

namespace {

// Serves both tokens registered below; the angle brackets make an expanded name stand out from the
// text around it.
void Name(ftn::TTpl&, const std::string& name, std::string& result)
{
    result = "<" + name + ">";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ftn::TTpl tpl;
        tpl.AddToken("TFName", Name);
        tpl.AddToken("OName", Name);
        size_t start = 0;
        // With <=, "a\n" gives the lines "a" and "", and an empty input still gives one empty line
        // to expand.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            tpl.Lines().push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::vector<std::string> out;
        tpl.Expand(out);
    }
    FUZZ_CATCH
    return 0;
}
