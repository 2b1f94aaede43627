// The nodelist command: lookup, a node's entry through a mailer's nodelist index, or through
// raw nodelists and point lists that Kestro compiles into its cache.
#include <cstdio>
#include <filesystem>

#include "Cli.h"
#include "NodeList.h"

using namespace ftn;

namespace cli {

namespace {

// Exit status of a lookup that found no entry, apart from 1 (an error) and 2 (usage).
constexpr int kNotFound = 3;

// An unknown name raises EUsage, so RunLookup stops before it opens an index.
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
    // The kind is the index into this table, so the order matters: 3 gives "Hold". From 5 on the
    // result is an empty text, which keeps the access inside the table.
    static const char* const names[] = {"", "Hub", "Pvt", "Hold", "Down"};
    return kind < 5 ? names[kind] : "";
}

// All keys are written even when their values are empty; an ordinary entry has "kind":"". The
// speed is a bare number, not a quoted text.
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

// The nodelist's fields are outside text: their control characters are shown, not obeyed.
void PrintText(const std::string& addr, const TNodeData& d)
{
    const char* kind = KindName(d.NodeKind);
    std::printf("Address:  %s\n", addr.c_str());
    std::printf("Kind:     %s\n", *kind ? kind : "-");
    std::printf("Station:  %s\n", TermText(d.StationName).c_str());
    std::printf("Location: %s\n", TermText(d.Location).c_str());
    std::printf("SysOp:    %s\n", TermText(d.SysOpName).c_str());
    std::printf("Phone:    %s\n", TermText(d.Phone).c_str());
    std::printf("Speed:    %u\n", static_cast<unsigned>(d.Baud));
    std::printf("Flags:    %s\n", TermText(d.Flags).c_str());
}

// One line of a name search: the address and the fields, separated by tabs.
void PrintLine(const std::string& addr, const TNodeData& d)
{
    std::string s = addr + '\t' + TermText(d.SysOpName) + '\t' + TermText(d.StationName) + '\t' +
                    TermText(d.Location) + '\t' + TermText(d.Phone) + '\t' +
                    std::to_string(d.Baud) + '\t' + TermText(d.Flags) + '\n';
    std::fwrite(s.data(), 1, s.size(), stdout);
}

// A name given on the command line, as the raw index takes it: absolute, so that it does not
// depend on the folder of the nodelist.
std::string AbsoluteName(const std::string& name)
{
    return name.empty() || name[0] == '/' ? name : std::filesystem::absolute(name).string();
}

// Opens the raw lists of --raw and --points; lines of them that are no entries are warnings.
void OpenRaw(const TArgs& args, TNodeList& list)
{
    if (args.Has("--index") || args.Has("--path"))
        throw EUsage("--raw takes the place of --index and --path");
    const std::string raw = AbsoluteName(args.Require("--raw"));
    std::vector<std::string> names{raw};
    for (const std::string& p : args.All("--points")) names.push_back(AbsoluteName(p));
    list.SetIndexType(nliRaw);
    list.SetNodelistPath(ExtractFileDir(raw).empty() ? "/" : ExtractFileDir(raw));
    list.SetRawLists(names);
    list.SetRawWarning([](const std::string& text) {
        std::fprintf(stderr, "kestro-cli: warning: %s\n", TermText(text).c_str());
    });
    list.Open();
}

int RunLookup(const TArgs& args)
{
    const bool byName = args.Has("--name");
    args.ExpectPositional(byName ? 0 : 1, byName ? 0 : 1);
    BaseSettings(args);  // the common options are checked, though no base is read
    TNodeList list;
    if (byName || args.Has("--raw")) {
        OpenRaw(args, list);
    } else {
        if (args.Has("--points")) throw EUsage("--points goes with --raw");
        list.SetIndexType(ParseIndexType(args.Require("--index")));
        list.SetNodelistPath(args.Require("--path"));
    }
    if (byName) {
        const std::string text = args.Get("--name");
        if (text.empty()) throw EUsage("empty --name");
        const auto& index = static_cast<TRawNLIndex*>(list.Index())->Index();
        bool any = false;
        index.Search(text, TRawNodeIndex::sfSysOp | TRawNodeIndex::sfStation,
                     [&](TRawNodeIndex::TEntryRef ref) {
                         TNodeData d;
                         index.Entry(ref, d);
                         const std::string shown = TFidoAddr::CreateFromRec(d.Addr).AsString();
                         if (args.Has("--json"))
                             PrintJson(shown, d);
                         else
                             PrintLine(shown, d);
                         any = true;
                         return true;
                     });
        if (!any) {
            std::fprintf(stderr, "Name not found\n");
            return kNotFound;
        }
        return 0;
    }
    const std::string text = args.Positional[0];
    const std::optional<TFidoAddr> defaultAddr = DefaultAddress(args);
    const TFidoAddr addr = ParseAddress(text, "ADDR", defaultAddr ? &*defaultAddr : nullptr);
    if (addr.Zone < 0 || addr.Net < 0 || addr.Node < 0)
        throw EUsage("incomplete address " + text + " (give it in full or with --default-addr)");
    if (!list.IsOpen()) list.Open();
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

const TCommandRegistrar lookup(
    {"lookup",
     "--index tmail|sfmail|argus --path DIR ADDR [--json]\n"
     "  kestro-cli lookup --raw 'DIR/NODELIST.*' [--points FILE]... ADDR|--name TEXT [--json]",
     {"--json"},
     {"--index", "--path", "--raw", "--points", "--name"},
     RunLookup});

}  // namespace

}  // namespace cli
