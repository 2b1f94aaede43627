// The nodelist command: lookup, a node's entry through a mailer's nodelist index.
#include <cstdio>

#include "Cli.h"
#include "NodeList.h"

using namespace ftn;

namespace cli {

namespace {

// Exit status of a lookup that found no entry, apart from 1 (an error) and 2 (usage).
constexpr int kNotFound = 3;

TNodelistIndexType ParseIndexType(const std::string& text)
{
    if (text == "tmail") return nliTMail;
    if (text == "sfmail") return nliSFMail;
    if (text == "argus") return nliArgus;
    throw EUsage("unknown index type " + text + " (tmail, sfmail or argus)");
}

// The nodelist keyword of the entry's kind; an ordinary entry has none.
const char* KindName(uint8_t kind)
{
    static const char* const names[] = {"", "Hub", "Pvt", "Hold", "Down"};
    return kind < 5 ? names[kind] : "";
}

void PrintJson(const std::string& addr, const TNodeData& d)
{
    std::string s = "{\"address\":" + JsonString(addr);
    s += ",\"kind\":" + JsonString(KindName(d.NodeKind));
    s += ",\"station\":" + JsonString(d.StationName);
    s += ",\"location\":" + JsonString(d.Location);
    s += ",\"sysop\":" + JsonString(d.SysOpName);
    s += ",\"phone\":" + JsonString(d.Phone);
    s += ",\"speed\":" + std::to_string(d.Baud);
    s += ",\"flags\":" + JsonString(d.Flags);
    s += "}\n";
    std::fwrite(s.data(), 1, s.size(), stdout);
}

void PrintText(const std::string& addr, const TNodeData& d)
{
    const char* kind = KindName(d.NodeKind);
    std::printf("Address:  %s\n", addr.c_str());
    std::printf("Kind:     %s\n", *kind ? kind : "-");
    std::printf("Station:  %s\n", d.StationName.c_str());
    std::printf("Location: %s\n", d.Location.c_str());
    std::printf("SysOp:    %s\n", d.SysOpName.c_str());
    std::printf("Phone:    %s\n", d.Phone.c_str());
    std::printf("Speed:    %u\n", static_cast<unsigned>(d.Baud));
    std::printf("Flags:    %s\n", d.Flags.c_str());
}

int RunLookup(const TArgs& args)
{
    args.ExpectPositional(1, 1);
    ApplyCommonOptions(args, nullptr);
    const TNodelistIndexType type = ParseIndexType(args.Require("--index"));
    const std::string path = args.Require("--path");
    const std::string text = args.Positional[0];
    const std::optional<TFidoAddr> defaultAddr = DefaultAddress(args);
    const TFidoAddr addr = ParseAddress(text, "ADDR", defaultAddr ? &*defaultAddr : nullptr);
    if (addr.Zone < 0 || addr.Net < 0 || addr.Node < 0)
        throw EUsage("incomplete address " + text + " (give it in full or with --default-addr)");

    TNodeList list;
    list.SetIndexType(type);
    list.SetNodelistPath(path);
    list.Open();
    TNodeData data;
    if (!list.Lookup(addr, data)) {
        std::fprintf(stderr, "Address not found\n");
        return kNotFound;
    }
    // The address as looked up, in the text form the program shows (no domain).
    const std::string shown = TFidoAddr::CreateFromRec(data.Addr).AsString();
    if (args.Has("--json"))
        PrintJson(shown, data);
    else
        PrintText(shown, data);
    return 0;
}

const TCommandRegistrar lookup({"lookup",
                                "--index tmail|sfmail|argus --path DIR ADDR [--json]",
                                {"--json"},
                                {"--index", "--path"},
                                RunLookup});

}  // namespace

}  // namespace cli
