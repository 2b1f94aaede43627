// The areas command: the areas of a tosser configuration, optionally counted the way the area
// window counts them.
#include <cstdio>

#include "AreaList.h"
#include "Cli.h"

using namespace ftn;

namespace cli {

namespace {

// Names match exactly and in lower case, so "Squish" raises EUsage just as an unknown word does. A
// new kind needs its name here, in the error text and in the usage line of the registrar below.
TCfgType ParseCfgType(const std::string& text)
{
    if (text == "areasbbs") return ctAreasBbs;
    if (text == "fastecho") return ctFastEcho;
    if (text == "squish") return ctSquish;
    if (text == "echolist") return ctEcholist;
    if (text == "fidoconfig") return ctFidoConfig;
    if (text == "crashmail") return ctCrashMail;
    throw EUsage("unknown configuration type " + text +
                 " (areasbbs, fastecho, squish, echolist, fidoconfig or crashmail)");
}

// Counts the area as the area window does (user number 0 unless --user-no says other), reading
// with the common options' `settings`. A base that cannot be opened or does not exist counts 0,
// with a warning on stderr.
TAreaCount Count(const TArea& area, const kestro::TBaseSettings& settings)
{
    TMsgBase base;
    kestro::ApplyBaseSettings(base, settings);
    const TAreaCount count = CountArea(area, base);
    if (!count.Opened)
        std::fprintf(stderr, "kestro-cli: warning: %s: %s\n", TermText(area.Name).c_str(),
                     TermText(count.Error).c_str());
    else if (!count.Exists)
        std::fprintf(stderr, "kestro-cli: warning: %s: no message base at %s\n",
                     TermText(area.Name).c_str(), TermText(area.Path).c_str());
    return count;
}

// The area's AKA as text; an area without one (all parts 0) shows an empty text.
std::string AkaText(const TFidoAddr& aka)
{
    // One part other than 0 is enough to show the address: zone 2 with net, node and point 0 is
    // still printed.
    if (aka.Zone == 0 && aka.Net == 0 && aka.Node == 0 && aka.Point == 0) return "";
    return aka.AsString();
}

}  // namespace

void LoadAreaList(const TArgs& args, TAreaList& areas)
{
    const TCfgType kind = ParseCfgType(args.Require("--cfg-type"));
    if (args.Has("--cfg") && args.Get("--cfg").empty()) throw EUsage("empty --cfg");
    const std::string cfg = ResolveCfgPath(args.Get("--cfg"), kind);
    if (cfg.empty() && kind == ctFidoConfig)
        throw EUsage(
            "missing option --cfg (no $FIDOCONFIG, /etc/fido/config or "
            "/usr/local/etc/fido/config)");
    if (cfg.empty() && kind == ctCrashMail)
        throw EUsage(
            "missing option --cfg (no $CMCONFIGFILE, /etc/ftn/crashmail.prefs or "
            "./crashmail.prefs)");
    if (cfg.empty()) throw EUsage("missing option --cfg");
    if (args.Has("--codepage")) areas.SetCodePage(ParseCodePage(args));
    const std::optional<TFidoAddr> defaultAddr = DefaultAddress(args);
    areas.SetDefaultAka(defaultAddr ? &*defaultAddr : nullptr);
    areas.LoadConfig(cfg, kind);
    // The warnings quote the configuration's lines: their control characters are shown.
    for (const std::string& w : areas.Warnings())
        std::fprintf(stderr, "kestro-cli: warning: %s\n", TermText(w).c_str());
}

namespace {

int RunAreas(const TArgs& args)
{
    args.ExpectPositional(0, 0);
    if (args.Has("--echolist") && args.Get("--echolist").empty()) throw EUsage("empty --echolist");
    // The options are read once, not again for every area counted.
    const kestro::TBaseSettings settings = BaseSettings(args);

    TAreaList areas;
    LoadAreaList(args, areas);
    if (args.Has("--echolist")) areas.LoadConfig(args.Get("--echolist"), ctEcholist);

    const bool json = args.Has("--json");
    const bool count = args.Has("--count");
    for (int i = 0; i < areas.Count(); ++i) {
        const TArea& a = *areas.GetArea(i);
        // A passthrough area has no base: its kind says so, and it has no counts.
        const char* style = a.Passthrough ? "passthrough" : StyleName(a.Style);
        const bool counted = count && !a.Passthrough;
        TAreaCount info;
        if (counted) info = Count(a, settings);
        const int unread = info.MsgCount - info.LastRead;
        std::string line;
        if (json) {
            line = "{\"name\":" + JsonString(a.Name) +
                   ",\"description\":" + JsonString(a.Description) +
                   ",\"path\":" + JsonString(a.Path) + ",\"style\":" + JsonString(style) +
                   ",\"areaStyle\":" + JsonString(AreaStyleName(a.AreaStyle)) +
                   ",\"group\":" + JsonString(a.Group) + ",\"aka\":" + JsonString(AkaText(a.Aka));
            if (counted)
                line += ",\"msgs\":" + std::to_string(info.MsgCount) +
                        ",\"lastRead\":" + std::to_string(info.LastRead) +
                        ",\"unread\":" + std::to_string(unread);
            line += "}\n";
        } else {
            line = TermText(a.Name) + "\t" + TermText(a.Description) + "\t" + TermText(a.Path) +
                   "\t" + style + "\t" + AreaStyleName(a.AreaStyle) + "\t" + TermText(a.Group) +
                   "\t" + AkaText(a.Aka);
            if (counted)
                line += "\t" + std::to_string(info.MsgCount) + "\t" +
                        std::to_string(info.LastRead) + "\t" + std::to_string(unread);
            else if (count)
                line += "\t\t\t";
            line += "\n";
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

const TCommandRegistrar areas({"areas",
                               "--cfg-type areasbbs|fastecho|squish|echolist|fidoconfig|"
                               "crashmail --cfg PATH "
                               "[--echolist PATH] [--count] [--json]   (one area a line: name, "
                               "description, path, style or passthrough, area kind, group, AKA[, "
                               "msgs, last read, unread])",
                               {"--count", "--json"},
                               {"--cfg-type", "--cfg", "--echolist"},
                               RunAreas});

}  // namespace

}  // namespace cli
