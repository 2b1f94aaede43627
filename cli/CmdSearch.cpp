// The index and search commands: the full-text index of a tosser configuration's areas, kept in
// the cache folder (one per configuration, shared with the program), and the search over it.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>

#include "AreaList.h"
#include "Cli.h"
#include "SearchIndex.h"

using namespace ftn;

namespace cli {

namespace {

// What both commands need from a configuration: the identity that selects its index file, and the
// areas that have a base to read.
struct TConfigAreas {
    std::string Identity;
    std::vector<search::TIndexArea> Areas;
};

// Both commands come through here, so the same --cfg-type and --cfg lead index and search to the
// same identity, and with it to the same index file.
TConfigAreas ReadConfig(const TArgs& args)
{
    TAreaList list;
    LoadAreaList(args, list);
    TConfigAreas c;
    // LoadAreaList has checked the options; the same path names the index.
    const std::string kind = args.Get("--cfg-type");
    // Whatever matches none of the names falls through to ctCrashMail. A new --cfg-type therefore
    // needs its own branch here too, or its index would be kept under the crashmail type.
    const int type = kind == "areasbbs"     ? ctAreasBbs
                     : kind == "fastecho"   ? ctFastEcho
                     : kind == "squish"     ? ctSquish
                     : kind == "echolist"   ? ctEcholist
                     : kind == "fidoconfig" ? ctFidoConfig
                                            : ctCrashMail;
    c.Identity = search::ConfigIdentity(type, ResolveCfgPath(args.Get("--cfg"), type));
    for (int i = 0; i < list.Count(); ++i) {
        const TArea& a = *list.GetArea(i);
        // A passthrough area has no base to index.
        if (a.Path.empty() || a.Passthrough) continue;
        c.Areas.push_back({a.Name, a.Path, a.Style, a.AreaStyle});
    }
    return c;
}

// Shared by both commands, so a message is decoded for a search snippet with the same settings
// rules as for indexing. Throws EUsage when no index file can be named.
std::unique_ptr<search::TSearchIndex> OpenIndex(const TArgs& args, const TConfigAreas& config)
{
    const std::string file = search::TSearchIndex::FileFor(config.Identity);
    if (file.empty()) throw EUsage("no cache folder: set XDG_CACHE_HOME or HOME");
    auto index = std::make_unique<search::TSearchIndex>(file, config.Identity);
    // The messages are read as the reading commands read them (--codepage, --ibmpc), and every
    // area as of the kind --area-style names when it is given.
    const kestro::TBaseSettings settings = BaseSettings(args);
    // Left empty without --area-style, in which case the setup below does not touch the style of a
    // base.
    const std::optional<TAreaStyle> kind =
        args.Has("--area-style") ? std::optional(AreaStyleOption(args, asEcho)) : std::nullopt;
    // The index keeps this callback and outlives the function, so settings and kind are captured
    // by value; references to these locals would dangle. The given style is set after the common
    // settings, so it has the last word.
    index->SetBaseSetup([settings, kind](const search::TIndexArea&, TMsgBase& base) {
        kestro::ApplyBaseSettings(base, settings);
        if (kind) base.SetAreaStyle(*kind);
        base.SetOpenReadOnly(true);
    });
    // Goes to stderr, which keeps the tab-separated or JSON hits on stdout free of warnings.
    if (!index->Notice().empty())
        std::fprintf(stderr, "kestro-cli: warning: %s\n", index->Notice().c_str());
    return index;
}

int RunIndex(const TArgs& args)
{
    args.ExpectPositional(0, 0);
    BaseSettings(args);  // the common options are checked before the configuration is read
    const TConfigAreas config = ReadConfig(args);
    auto index = OpenIndex(args, config);
    const bool terminal = ::isatty(2);
    // Redraws one line by returning to its start with \r. With 3 of 12 areas done, 3 * 40 / 12
    // gives 10 filled places and 30 blanks. A total of 0 gives a full bar and avoids dividing by
    // zero. When stderr is no terminal nothing is drawn, but the result is still true.
    const auto bar = [&](int done, int total) {
        if (!terminal) return true;
        const int width = 40;
        const int filled = total > 0 ? done * width / total : width;
        std::fprintf(stderr, "\rIndexing [%s%s] %d of %d areas", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), done, total);
        std::fflush(stderr);
        return true;
    };
    bar(0, static_cast<int>(config.Areas.size()));
    const search::TUpdateReport r = index->Update(config.Areas, args.Has("--rebuild"), bar);
    // The bar leaves the cursor on its own line, hence the leading line end.
    if (terminal)
        std::fprintf(stderr, "\n%d areas, %d read: %d messages added, %d removed, %d replaced\n",
                     r.Areas, r.Changed, r.Added, r.Removed, r.Replaced);
    // OpenIndex has already shown any notice from opening. This one is shown only when the update
    // rebuilt the index without being asked to.
    if (!index->Notice().empty() && r.Rebuilt && !args.Has("--rebuild"))
        std::fprintf(stderr, "kestro-cli: warning: %s\n", index->Notice().c_str());
    // Skipped areas are only warned about; the command still returns 0.
    for (const auto& [tag, error] : r.Skipped)
        std::fprintf(stderr, "kestro-cli: warning: %s skipped: %s\n", tag.c_str(), error.c_str());
    return 0;
}

// The snippet with the found words marked: bold on a terminal, else in brackets.
std::string Marked(const std::string& snippet, bool bold)
{
    std::string out;
    for (char c : snippet) {
        if (c == '\x02')
            out += bold ? "\x1b[1m" : "[";
        else if (c == '\x03')
            out += bold ? "\x1b[0m" : "]";
        else
            out += c;
    }
    return out;
}

// Tabs and line ends of a field would break the line of its hit.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

int RunSearch(const TArgs& args)
{
    args.ExpectPositional(1, 1000);
    BaseSettings(args);  // the common options are checked before the configuration is read
    std::string text;
    // The arguments are joined with single blanks, and --area becomes one more term of the query:
    // foo bar with --area NET* is parsed as "foo bar area:NET*".
    for (const std::string& p : args.Positional) text += (text.empty() ? "" : " ") + p;
    if (args.Has("--area")) {
        const std::string glob = args.Get("--area");
        if (glob.empty()) throw EUsage("empty --area");
        text += " area:" + glob;
    }
    const int limit = args.Has("--limit") ? ParseNumber(args.Get("--limit"), "limit") : 20;
    if (limit < 1) throw EUsage("invalid limit " + args.Get("--limit"));
    const std::string order = args.Get("--order", "newest");
    if (order != "newest" && order != "relevance")
        throw EUsage("unknown order " + order + " (newest or relevance)");
    // Parsed before the configuration is loaded, so a malformed query is reported as a usage error
    // without opening the index.
    search::TQuery query;
    try {
        query = search::ParseQuery(text);
    } catch (const search::EQueryError& e) {
        throw EUsage(e.what());
    }
    const TConfigAreas config = ReadConfig(args);
    auto index = OpenIndex(args, config);
    if (index->KnownAreas() == 0)
        std::fprintf(stderr,
                     "kestro-cli: warning: the index of this configuration is empty; "
                     "kestro-cli index builds it\n");
    // The pointers refer to elements of config.Areas, which must stay unchanged while the map is
    // in use. If a tag occurs twice, the later area wins.
    std::map<std::string, const search::TIndexArea*> areas;
    for (const search::TIndexArea& a : config.Areas) areas[a.Tag] = &a;
    const bool json = args.Has("--json");
    // Looks at stdout, where the hits go, while the progress bar looks at stderr. JSON gets
    // brackets even on a terminal.
    const bool bold = !json && ::isatty(1);
    const std::vector<search::THit> hits =
        index->Search(query, order == "relevance" ? search::soRelevance : search::soNewest, limit);
    for (const search::THit& h : hits) {
        // Stays empty when the hit's area is not among the configured ones; the hit is printed all
        // the same.
        std::string snippet;
        if (const auto it = areas.find(h.Area); it != areas.end())
            snippet = index->Snippet(query, h, index->HitText(*it->second, h), "\x02", "\x03");
        snippet = Marked(snippet, bold);
        std::string line;
        if (json) {
            // One object a line, with no enclosing array. JsonString adds the quotes and escapes
            // tabs and line ends, so OneLine is not needed here.
            line = "{\"area\":" + JsonString(h.Area) + ",\"number\":" + std::to_string(h.Number) +
                   ",\"id\":" + std::to_string(h.StableId) +
                   ",\"date\":" + JsonString(DateText(h.Date)) + ",\"from\":" + JsonString(h.From) +
                   ",\"fromAddr\":" + JsonString(h.FromAddr) + ",\"to\":" + JsonString(h.To) +
                   ",\"toAddr\":" + JsonString(h.ToAddr) + ",\"subject\":" + JsonString(h.Subject) +
                   ",\"snippet\":" + JsonString(snippet) + "}\n";
        } else {
            line = h.Area + "\t" + std::to_string(h.Number) + "\t" + DateText(h.Date) + "\t" +
                   OneLine(h.From) + "\t" + OneLine(h.To) + "\t" + OneLine(h.Subject) + "\t" +
                   OneLine(snippet) + "\n";
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

// Options without a value and options with one are listed apart: RunIndex only tests whether
// --rebuild is present, while the values of --cfg-type and --cfg are read.
const TCommandRegistrar indexCommand(
    {"index",
     "--cfg-type areasbbs|fastecho|squish|echolist|fidoconfig|crashmail --cfg PATH [--rebuild]"
     "   (builds or updates the search index of the configuration's areas)",
     {"--rebuild"},
     {"--cfg-type", "--cfg"},
     RunIndex});

const TCommandRegistrar searchCommand(
    {"search",
     "--cfg-type areasbbs|fastecho|squish|echolist|fidoconfig|crashmail --cfg PATH "
     "[--area GLOB] [--limit N] [--order newest|relevance] [--json] QUERY   (one hit a line: "
     "area, number, date, from, to, subject, snippet)",
     {"--json"},
     {"--cfg-type", "--cfg", "--area", "--limit", "--order"},
     RunSearch});

}  // namespace

}  // namespace cli
