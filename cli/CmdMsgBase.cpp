// The message base commands: dump, info, post, lastread, delete.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "Cli.h"
#include "EchoTossLog.h"
#include "EditorLogic.h"
#include "MsgMsg.h"
#include "PostDraft.h"
#include "TosserLock.h"

using namespace ftn;

namespace cli {

namespace {

// The PATH argument of a base of `style`. A folder of *.MSG messages must be one that can be an
// area; a Squish or JAM base path must name the base's files, not a folder or a device (the
// files would be made beside it, in "/" or in "/dev").
std::string BasePath(TMsgBaseStyle style, const std::string& path)
{
    if (path.empty()) throw EUsage("empty PATH");
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (style == msFTS1 || style == msOpus) {
        if (path.find_first_not_of('/') == std::string::npos)
            throw EUsage("PATH " + path + " is no message area folder");
        if (exists && !S_ISDIR(st.st_mode)) throw EUsage("PATH " + path + " is no folder");
    } else {
        if (path.back() == '/' || (exists && !S_ISREG(st.st_mode)))
            throw EUsage("PATH " + path + " names no message base (give the base's file name)");
    }
    return path;
}

// Opens the base named by the first two positional arguments. A command that only reads opens
// every file for reading alone: a tosser watching its folders sees no file closed after writing.
std::unique_ptr<TMsgBase> OpenBase(const TArgs& args, bool readOnly)
{
    auto base = std::make_unique<TMsgBase>();
    const TMsgBaseStyle style = ParseStyle(args.Positional.at(0));
    const std::string path = BasePath(style, args.Positional.at(1));
    const kestro::TBaseSettings settings = BaseSettings(args);
    kestro::SetUpBase(*base, {"", path, style, AreaStyleOption(args, asLocal)}, settings);
    base->SetOpenReadOnly(readOnly);
    base->Open();
    if (!base->BaseExists())
        std::fprintf(stderr, "kestro-cli: warning: no message base at %s\n",
                     TermText(args.Positional[1]).c_str());
    return base;
}

std::vector<std::string> AttrLabels(TMsgAttrs attrs)
{
    std::vector<std::string> labels;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (attrs.Has(static_cast<TMsgAttr>(i))) labels.emplace_back(MsgAttrInfo[i].Label);
    return labels;
}

std::vector<int> Replies(TMailMsg* m)
{
    std::vector<int> out;
    const int count = m->GetReplyCount();
    for (int i = 1; i <= count; ++i)
        if (int r = m->GetReply(i)) out.push_back(r);
    return out;
}

// Appends the message as one line of JSON to `out`. A dump writes one such line for every
// message of a base, so the line is built in place, without a text per field. With `bytes`
// (--codepage none) the texts are the stored bytes, each one of 0x80 and above escaped.
void AppendJson(std::string& out, int n, TMailMsg* m, bool bytes)
{
    const auto text = [&](std::string_view s) { AppendJsonString(out, s, bytes); };
    // The text is taken first: a Squish message then reads its control information (which
    // the attributes and addresses come from) together with the text, in one read.
    const TStringList& lines = m->GetLines();
    const TMsgAttrs attrs = m->GetAttr();
    out += "{\"n\":";
    out += std::to_string(n);
    out += ",\"from\":";
    text(m->FromName);
    out += ",\"fromAddr\":";
    text(m->GetFromAddr().AsString());
    out += ",\"to\":";
    text(m->ToName);
    out += ",\"toAddr\":";
    text(m->GetToAddr().AsString());
    out += ",\"subject\":";
    text(m->Subject);
    out += ",\"attrs\":[";
    bool first = true;
    for (int i = 0; i < kMsgAttrCount; ++i) {
        if (!attrs.Has(static_cast<TMsgAttr>(i))) continue;
        if (!first) out += ',';
        text(MsgAttrInfo[i].Label);
        first = false;
    }
    out += "],\"written\":";
    text(DateText(m->GetDateWritten()));
    out += ",\"arrived\":";
    text(DateText(m->GetDateArrived()));
    out += ",\"replyTo\":";
    out += std::to_string(m->GetReplyTo());
    out += ",\"replies\":[";
    first = true;
    const int replies = m->GetReplyCount();
    for (int i = 1; i <= replies; ++i) {
        const int r = m->GetReply(i);
        if (r == 0) continue;
        if (!first) out += ',';
        out += std::to_string(r);
        first = false;
    }
    out += "],\"timesRead\":";
    out += std::to_string(m->GetTimesRead());
    out += ",\"lines\":[";
    first = true;
    for (const std::string& l : lines) {
        if (!first) out += ',';
        text(l);
        first = false;
    }
    out += "]}\n";
}

// One message as text, built in `out` and written in one piece.
void DumpText(int n, TMailMsg* m, std::string& out)
{
    // The text first, as for the JSON lines.
    m->GetLines();
    out.clear();
    out += "Message ";
    out += std::to_string(n);
    // Everything from the base is outside text: its control characters are shown, not obeyed.
    out += "\nFrom:    ";
    AppendTermText(out, m->FromName);
    out += ", ";
    out += m->GetFromAddr().AsString();
    out += "\nTo:      ";
    AppendTermText(out, m->ToName);
    out += ", ";
    out += m->GetToAddr().AsString();
    out += "\nSubject: ";
    AppendTermText(out, m->Subject);
    out += "\nAttrs:   ";
    bool first = true;
    for (const std::string& l : AttrLabels(m->GetAttr())) {
        if (!first) out += ' ';
        out += l;
        first = false;
    }
    out += "\nWritten: ";
    out += DateText(m->GetDateWritten());
    out += '\n';
    const std::string arrived = DateText(m->GetDateArrived());
    if (!arrived.empty()) out += "Arrived: " + arrived + "\n";
    if (m->GetReplyTo()) out += "Reply to: " + std::to_string(m->GetReplyTo()) + "\n";
    first = true;
    for (int r : Replies(m)) {
        out += first ? "Replies: " : " ";
        out += std::to_string(r);
        first = false;
    }
    if (!first) out += '\n';
    out += '\n';
    for (const std::string& l : m->GetLines()) {
        if (!l.empty() && l[0] == '\x01') {
            out += '@';
            AppendTermText(out, std::string_view(l).substr(1));
        } else {
            AppendTermText(out, l);
        }
        out += '\n';
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
}

int RunDump(const TArgs& args)
{
    args.ExpectPositional(2, 2);
    auto base = OpenBase(args, true);
    base->Rewind();
    const bool json = args.Has("--json");
    const bool bytes = args.Get("--codepage") == "none";
    // Into a file or a pipe the output goes in large pieces; a terminal keeps its lines. The
    // buffer is ours: without one the C library keeps its own size.
    static char buffer[1 << 16];
    if (!::isatty(::fileno(stdout))) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::string line;
    // Every message in order: the base reads ahead.
    TMsgWalk walk(*base);
    while (TMailMsg* m = walk.Next()) {
        if (json) {
            line.clear();
            AppendJson(line, walk.Number(), m, bytes);
            std::fwrite(line.data(), 1, line.size(), stdout);
        } else {
            DumpText(walk.Number(), m, line);
        }
    }
    return 0;
}

int RunInfo(const TArgs& args)
{
    args.ExpectPositional(2, 2);
    auto base = OpenBase(args, true);
    std::printf("{\"count\":%d,\"lastRead\":%d}\n", base->MsgCount(), base->GetLastRead());
    return 0;
}

// post stored the message but could not name its area in the echo toss log.
constexpr int kExitStoredWithoutLog = 4;
// post stored the message but one of its crosspost copies failed.
constexpr int kExitCopyFailed = 5;

// The crosspost copies of `post`, in order: the areas of the configuration its crosspost lines
// name. A word that names no area, or a passthrough area, is passed over as the editor passes
// it over, with a warning: a script sees the copy it asked for is not made.
std::vector<const TArea*> ApplyCrosspost(kestro::TPost& post, const TAreaList& areas,
                                         const TArea& target)
{
    post.ApplyCrosspost(target.Name, [&areas](const std::string& word) {
        const TArea* a = areas.FindArea(word);
        if (!a)
            std::fprintf(stderr,
                         "kestro-cli: warning: crosspost line: no area %s in the configuration\n",
                         TermText(word).c_str());
        else if (a->Passthrough)
            std::fprintf(stderr, "kestro-cli: warning: crosspost line: %s\n",
                         TermText(PassthroughAreaError(a->Name)).c_str());
        return a && !a->Passthrough;
    });
    std::vector<const TArea*> copies;
    for (const std::string& name : post.CopyAreas()) copies.push_back(areas.FindArea(name));
    return copies;
}

int RunPost(const TArgs& args)
{
    // Everything the message needs is checked before the base is touched.
    auto base = std::make_unique<TMsgBase>();
    // The area is named either by STYLE PATH or by its tag in a tosser configuration, which
    // then gives its base, its kind, perhaps the echo toss log, and the areas that crosspost
    // lines name.
    const std::string tag = args.Get("--area");
    if (args.Has("--area") && tag.empty()) throw EUsage("empty --area");
    std::string tossLog = args.Get("--echotoss");
    if (args.Has("--echotoss") && tossLog.empty()) throw EUsage("empty --echotoss");
    bool logArea = false;
    std::string tosserLock;
    TAreaList areas;
    const TArea* area = nullptr;
    const kestro::TBaseSettings settings = BaseSettings(args);
    if (args.Has("--cfg-type")) {
        args.ExpectPositional(0, 0);
        if (tag.empty()) throw EUsage("missing option --area");
        LoadAreaList(args, areas);
        area = areas.FindArea(tag);
        if (!area) throw EUsage("no area " + tag + " in the configuration");
        // The tosser only forwards such an area's mail: a message stored for it would never
        // be sent, and there is no base of the tosser's to store it in.
        if (area->Passthrough) throw EUsage(PassthroughAreaError(area->Name));
        kestro::SetUpBase(*base,
                          {tag, area->Path, area->Style, AreaStyleOption(args, area->AreaStyle)},
                          settings);
        // Only echomail is scanned out through the log.
        logArea = base->AreaStyle() == asEcho;
        if (tossLog.empty()) tossLog = areas.EchoTossLog();
        tosserLock = areas.TosserLockFile();
    } else {
        args.ExpectPositional(2, 2);
        const TMsgBaseStyle style = ParseStyle(args.Positional[0]);
        const std::string path = BasePath(style, args.Positional[1]);
        kestro::SetUpBase(*base, {tag, path, style, AreaStyleOption(args, asLocal)}, settings);
        if (!tossLog.empty() && tag.empty()) throw EUsage("--echotoss needs --area");
        logArea = !tossLog.empty();
    }
    const std::string from = args.Require("--from");
    const std::string fromAddrText = args.Require("--from-addr");
    const std::string to = args.Require("--to");
    const std::string subject = args.Require("--subject");
    TFidoAddr fromAddr = ParseAddress(fromAddrText, "--from-addr", base->DefaultAka());
    TFidoAddr toAddr = TFidoAddr::CreateFromNumbers(0, 0, 0, 0, base->DefaultAka());
    const bool hasToAddr = args.Has("--to-addr");
    if (hasToAddr) toAddr = ParseAddress(args.Get("--to-addr"), "--to-addr", base->DefaultAka());
    TMsgAttrs attrs{maLocal};
    std::string list = args.Get("--attr");
    while (!list.empty()) {
        const std::string label = Trim(CutField(list, ','));
        if (label.empty()) continue;
        const int a = AttrFromLabel(label);
        if (a < 0) throw EUsage("unknown attribute " + label);
        attrs.Include(static_cast<TMsgAttr>(a));
    }
    kestro::TPostDraft draft;
    draft.FromName = from;
    draft.ToName = to;
    draft.Subject = subject;
    draft.FromAddr = fromAddr;
    draft.HasToAddr = hasToAddr;
    if (hasToAddr) draft.ToAddr = toAddr;
    draft.Attr = attrs;
    for (const std::string& k : args.All("--kludge")) {
        const size_t space = k.find(' ');
        // A line end in a kludge would start a line of its own in the stored message.
        if (k.empty() || space == 0 || k.find_first_of("\r\n") != std::string::npos)
            throw EUsage("invalid kludge " + k);
        // An address kludge that does not parse would make the stored message unreadable.
        try {
            TFidoAddr from, to;
            TMailMsg::ApplyAddressKludge(k, from, to, base->DefaultAka());
        } catch (const ftn::Exception& e) {
            throw EUsage("invalid kludge " + k + ": " + e.what());
        }
        draft.Kludges.emplace_back(k.substr(0, space),
                                   space == std::string::npos ? "" : k.substr(space + 1));
    }
    if (args.Has("--pid")) base->SetPID(args.Get("--pid"));
    if (args.Has("--utf8")) base->SetWriteUtf8(true);
    const int replyTo =
        args.Has("--reply-to") ? ParseNumber(args.Get("--reply-to"), "message number") : 0;

    kestro::TPostHooks hooks;
    // A script is not asked: the characters the base's set lacks are named, and written as "?".
    hooks.ConfirmLost = [](const TCodePage& charset, const std::string& lost) {
        std::fprintf(stderr, "kestro-cli: %s lacks these characters, written as \"?\": %s\n",
                     charset.Name(), lost.c_str());
        return true;
    };
    hooks.WaitingForTosser = [](int pid) {
        std::fprintf(stderr, "kestro-cli: waiting for the tosser to end (process %d)\n", pid);
    };
    kestro::TPost post(std::move(draft), std::move(hooks));
    // The log is opened and locked before the body is read and the message stored: one that
    // cannot be written stops the post, so that a script's retry does not store it twice.
    if (logArea && !tossLog.empty()) post.OpenEchoTossLog(tossLog);

    std::vector<std::string> body;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A stored text ends at its first zero byte: the rest of the body would be lost.
        if (line.find('\0') != std::string::npos)
            throw ftn::Exception("the message text holds a zero byte in line " +
                                 std::to_string(body.size() + 1));
        body.push_back(line);
    }

    post.Draft().Lines = std::move(body);
    // Crosspost lines name areas of the configuration; without one they would be stored as
    // text, which the editor never does.
    std::vector<const TArea*> copies;
    if (area) {
        copies = ApplyCrosspost(post, areas, *area);
    } else {
        const auto& lines = post.Draft().Lines;
        const auto xc = std::find_if(lines.begin(), lines.end(), kestro::IsCrosspostLine);
        if (xc != lines.end())
            throw EUsage("line " + std::to_string(xc - lines.begin() + 1) +
                         " is a crosspost line (XC:): crossposting takes the areas of a "
                         "configuration (--cfg-type)");
    }
    // The copies' echo areas are named in the log too: it is held before anything is stored.
    const auto logged = [&](const TArea* a) { return a->AreaStyle == asEcho; };
    const bool logCopies = !tossLog.empty() && std::any_of(copies.begin(), copies.end(), logged);
    if (logCopies && !post.HoldsEchoTossLog()) post.OpenEchoTossLog(tossLog);

    // Store waits for a running tosser of the configuration before it opens the base; the
    // number of the answered message is checked in the base as it is then.
    post.SetTosserLock(tosserLock);
    post.WaitForTosser();
    base->Open();
    if (replyTo < 0 || replyTo > base->MsgCount())
        throw EUsage("no message " + std::to_string(replyTo));
    post.Draft().ReplyTo = replyTo;
    post.Store(*base, tag);
    int number = base->CurrentNo();
    // The position is that of the area as listed when it was opened; another writer may have
    // added or removed files since. The number printed is the message's place in the area now.
    if (const auto* msg = dynamic_cast<const TMsgMsg*>(base->Msg())) {
        const int fileNo = msg->FileNoOf(number);
        base->Close();
        base->Open();
        number = dynamic_cast<const TMsgMsg*>(base->Msg())->PosOfFileNo(fileNo);
    }
    std::printf("%d\n", number);
    std::fflush(stdout);
    // The message is stored: a log that takes no line now is reported, and the copies are
    // still written.
    int status = 0;
    const auto noteEchoToss = [&](const std::string& areaTag) {
        try {
            post.NoteEchoToss(areaTag);
        } catch (const ftn::Exception& e) {
            std::fprintf(stderr,
                         "kestro-cli: stored as %d; the echo toss log could not be written: %s\n",
                         number, e.what());
            status = kExitStoredWithoutLog;
        }
    };
    if (logArea && !tossLog.empty()) noteEchoToss(tag);

    // A netmail copy goes to the recipient's address, else back to the sender's.
    const std::string copyTo = hasToAddr ? args.Get("--to-addr") : fromAddrText;
    for (const TArea* copyArea : copies) {
        try {
            TMsgBase copyBase;
            kestro::TBaseSettings copySettings = settings;
            // Without --default-addr a copy completes its addresses from its area's AKA.
            const TFidoAddr& aka = copyArea->Aka;
            if (!copySettings.Aka && (aka.Zone || aka.Net || aka.Node || aka.Point))
                copySettings.Aka = aka;
            copySettings.WriteUtf8 = base->WriteUtf8();
            kestro::SetUpBase(copyBase, *copyArea, copySettings);
            copyBase.SetPID(base->PID());
            post.StoreCopy(copyBase, copyArea->Name, copyTo);
            copyBase.Close();
        } catch (const std::exception& e) {
            // The copies before it stay, as in the editor; a post again would store the message
            // twice.
            std::fprintf(stderr, "kestro-cli: stored as %d; the copy into %s failed: %s\n", number,
                         TermText(copyArea->Name).c_str(), TermText(e.what()).c_str());
            return kExitCopyFailed;
        }
        if (logged(copyArea) && post.HoldsEchoTossLog()) noteEchoToss(copyArea->Name);
    }
    return status;
}

int RunLastRead(const TArgs& args)
{
    args.ExpectPositional(2, 3);
    // JAM keeps last-read records by user name: without one there is none to read or set.
    if (ParseStyle(args.Positional[0]) == msJAM && args.Get("--user-name").empty())
        throw EUsage("a JAM base keeps the last read by user: give --user-name");
    auto base = OpenBase(args, args.Positional.size() == 2);
    if (args.Positional.size() == 3) {
        const int n = ParseNumber(args.Positional[2], "message number");
        if (n < 0 || n > base->MsgCount()) throw EUsage("no message " + args.Positional[2]);
        base->SetLastRead(n);
    } else {
        std::printf("%d\n", base->GetLastRead());
    }
    return 0;
}

int RunDelete(const TArgs& args)
{
    // The numbers are those of the base before the delete; they go highest first (a Squish base
    // in one write).
    args.ExpectPositional(3, SIZE_MAX);
    std::vector<int> numbers;
    for (size_t i = 2; i < args.Positional.size(); ++i)
        numbers.push_back(ParseNumber(args.Positional[i], "message number"));
    std::sort(numbers.rbegin(), numbers.rend());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        throw EUsage("message " +
                     std::to_string(*std::adjacent_find(numbers.begin(), numbers.end())) +
                     " named twice");
    auto base = OpenBase(args, false);
    base->DeleteMsgs(numbers);
    return 0;
}

const TCommandRegistrar dump(
    {"dump", "msg|opus|squish|jam PATH [--json]", {"--json"}, {}, RunDump});
const TCommandRegistrar info({"info", "msg|opus|squish|jam PATH", {}, {}, RunInfo});
const TCommandRegistrar post({"post",
                              "msg|opus|squish|jam PATH [--area TAG --echotoss FILE] | "
                              "--cfg-type KIND [--cfg FILE] --area TAG [--echotoss FILE]   "
                              "--from NAME --from-addr ADDR --to NAME "
                              "[--to-addr ADDR] --subject TEXT [--attr LABEL,...] [--reply-to N] "
                              "[--kludge \"NAME: value\"]... [--pid TEXT] [--utf8]   (body on "
                              "stdin; its XC: lines crosspost into areas of --cfg-type)",
                              {"--utf8"},
                              {"--from", "--from-addr", "--to", "--to-addr", "--subject", "--attr",
                               "--reply-to", "--kludge", "--pid", "--area", "--echotoss",
                               "--cfg-type", "--cfg"},
                              RunPost});
const TCommandRegistrar lastread({"lastread", "msg|opus|squish|jam PATH [N]", {}, {}, RunLastRead});
const TCommandRegistrar del({"delete", "msg|opus|squish|jam PATH N...", {}, {}, RunDelete});

}  // namespace

}  // namespace cli
