#include "FidoConfig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "AreaList.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace ftn {

namespace {

// Every keyword of fidoconfig 1.9, in lower case and in order, as its parser's own token table
// holds them. The parser compares keywords without regard to case, and also takes any of them
// after "areafix" or "filefix" (areafixKillRequests, filefixPwd). The reader acts on the area
// lines, the defaults and groups, Address, SysOp and EchoTossLog; the others say nothing about
// the message areas and are passed over. The preprocessor's words (set, include, if, ...,
// commentChar) are handled before a line gets here.
constexpr std::string_view kKeywords[] = {
    "accessgrp",
    "adddlc",
    "address",
    "addtoseen",
    "advancedareafix",
    "advisorylock",
    "advstatisticsfile",
    "afterunpack",
    "aka",
    "allowemptypktpwd",
    "allowpktaddrdiffer",
    "allowremotecontrol",
    "annaddrfrom",
    "annaddrto",
    "annareatag",
    "annexclude",
    "annfileorigin",
    "annfilerfrom",
    "annfrom",
    "anninclude",
    "annmessflags",
    "annorigin",
    "announcespool",
    "annsubj",
    "annto",
    "arcmailsize",
    "arcnetmail",
    "areafix",
    "areafixfrompkt",
    "areafixpwd",
    "areagroup",
    "areagroupdefaults",
    "areasfilenamecase",
    "areasmaxdupeage",
    "autoareacreatesubdirs",
    "autoareapause",
    "autocreate",
    "autocreatedefaults",
    "autocreatefile",
    "autocreateflag",
    "autofilecreatesubdirs",
    "autopassive",
    "autopause",
    "autosubscribe",
    "availlist",
    "badarea",
    "badfilesdir",
    "bbsarea",
    "bbspwd",
    "beforepack",
    "bundlenamestyle",
    "busyfiledir",
    "carbonaddr",
    "carbonandquit",
    "carboncopy",
    "carbondelete",
    "carbonexcludefwdfrom",
    "carbonextern",
    "carbonfrom",
    "carbonfromarea",
    "carbongroups",
    "carbonkeepsb",
    "carbonkludge",
    "carbonmove",
    "carbonout",
    "carbonreason",
    "carbonrule",
    "carbonsubj",
    "carbontext",
    "carbonto",
    "convertlongnames",
    "convertshortnames",
    "createadduplink",
    "createareascase",
    "createdirs",
    "createfwdnonpass",
    "dailybundles",
    "dailynodelist",
    "defarcmailsize",
    "defaultzone",
    "delapplieddiff",
    "delnotreceivedtic",
    "denyfwdreqaccess",
    "denyrescan",
    "denyuncondfwdreqaccess",
    "diffupdate",
    "disablekludgerescanned",
    "disablepid",
    "disabletid",
    "dlcdigits",
    "dupearea",
    "dupebasetype",
    "dupehistorydir",
    "echoarea",
    "echoareadefaults",
    "echolimit",
    "echomailflavour",
    "echotosslog",
    "email",
    "emailencoding",
    "emailfrom",
    "emailsubj",
    "excludepassthroughcarbon",
    "execonfile",
    "export",
    "fidouserlist",
    "filearclist",
    "filearea",
    "fileareabasedir",
    "fileareacreateperms",
    "fileareadefaults",
    "fileareaslog",
    "filebox",
    "fileboxalways",
    "fileboxesdir",
    "filecheckdest",
    "filedescname",
    "filedescpos",
    "filedescription",
    "filedirumask",
    "filedupelist",
    "fileechoflavour",
    "filefileumask",
    "filefix",
    "filefixfsc87subset",
    "filefixpwd",
    "fileldescstring",
    "filelist",
    "filelocalpwd",
    "filemaxdupeage",
    "filenewareaslog",
    "filepasslist",
    "filesingledescline",
    "flavour",
    "forwardpkts",
    "forwardrequests",
    "forwardrequesttimeout",
    "fromname",
    "fullupdate",
    "fwddenyfile",
    "fwddenymask",
    "fwdfile",
    "fwdmask",
    "fwdpriority",
    "grpdesc",
    "handle",
    "helpfile",
    "hptperlfile",
    "idlepassthrutimeout",
    "ignorecapword",
    "ignoreseen",
    "import",
    "importlog",
    "inbound",
    "intab",
    "keeptrsfiles",
    "keeptrsmail",
    "killedrequesttimeout",
    "killrequests",
    "kludgeareanetmail",
    "level",
    "link",
    "linkbundlenamestyle",
    "linkdefaults",
    "linkfilebasedir",
    "linkgrp",
    "linkmsgbasedir",
    "linkwithimportlog",
    "listinbound",
    "localarea",
    "localinbound",
    "location",
    "lockfile",
    "logdateformat",
    "logechotoscreen",
    "logfiledir",
    "loglevels",
    "logowner",
    "logperm",
    "longdirnames",
    "longnamelist",
    "magic",
    "mandatory",
    "manual",
    "maxticlinelength",
    "maxunpackednetmail",
    "mindiskfreespace",
    "msgbasedir",
    "msgsize",
    "name",
    "netarea",
    "netmailarea",
    "netmailextern",
    "netmailflag",
    "netmailflavour",
    "newarearefusefile",
    "nodelist",
    "nodelistdir",
    "nodelistformat",
    "noprocessbundles",
    "norules",
    "notic",
    "notvalidfilenamechars",
    "optgrp",
    "origin",
    "origininannounce",
    "ouraka",
    "outbound",
    "outtab",
    "pack",
    "packaka",
    "packer",
    "packnetmail",
    "packnetmailonscan",
    "passfileareadir",
    "password",
    "pause",
    "pktpwd",
    "pktsize",
    "processpkt",
    "protinbound",
    "public",
    "publicgroup",
    "queryreports",
    "queuefile",
    "readonly",
    "recodemsgbase",
    "reducedseenby",
    "remap",
    "reportrequester",
    "reportsattr",
    "reportto",
    "reqidxdir",
    "rescangrp",
    "rescanlimit",
    "robot",
    "robotnames",
    "robotorigin",
    "robotsarea",
    "route",
    "routefile",
    "routemail",
    "rulesdir",
    "savetic",
    "screenloglevels",
    "semadir",
    "sendmailcmd",
    "sendnotifymessages",
    "separatebundles",
    "seqdir",
    "seqoutrun",
    "sessionpwd",
    "setconsoletitle",
    "sortecholist",
    "splitdirs",
    "splitstr",
    "statlog",
    "syslogfacility",
    "sysop",
    "tearline",
    "tempdir",
    "tempinbound",
    "tempoutbound",
    "tickerpacktobox",
    "ticoutbound",
    "ticpwd",
    "tossingext",
    "unpack",
    "unsubscribeonareadelete",
    "uueechogroup",
    "version",
    "writeonly",
};

static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

bool IsKeyword(std::string_view lower)
{
    const auto known = [](std::string_view w) {
        return std::binary_search(std::begin(kKeywords), std::end(kKeywords), w);
    };
    if (known(lower)) return true;
    for (std::string_view robot : {"areafix", "filefix"})
        if (lower.size() > robot.size() && lower.substr(0, robot.size()) == robot &&
            known(lower.substr(robot.size())))
            return true;
    return false;
}

// Area options that take the next word as their value (-d takes a description, see
// TakeDescription); every other known option stands alone.
const std::set<std::string>& ValueOptions()
{
    static const std::set<std::string> words =
        CfgWordSet("a b g p $m lr lw tooold toonew dupecheck dupehistory scan");
    return words;
}

// Area options without a value, and the options of a link that follows a link's address.
const std::set<std::string>& FlagOptions()
{
    static const std::set<std::string> words = CfgWordSet(
        "$ 0 autoareapause ccoff ccon crc debug def diz dosfile h hide k keepsb keepunread kill "
        "killread killsb link mandatory manual mn noautoareapause noccoff nocrc nodebug nodiz "
        "nodosfile nohide nokeepsb nokeepunread nokill nokillread nokillsb nolink nomandatory "
        "nomanual nopack nopause norename noreplace nosbkeepall nosendorig notinysb pack pause "
        "paused r rename replace sbkeepall sendorig tinysb w");
    return words;
}

// The message base an area takes: none named yet (Squish, as the parser makes it), or one.
enum TBaseKind { bkNone, bkMsg, bkSquish, bkJam, bkPassthrough };

// What EchoAreaDefaults, an AreaGroupDefaults or an area line set.
struct TAreaDefs {
    TBaseKind Base = bkNone;
    std::optional<std::string> Aka;  // as written
    std::optional<std::string> Group;
    std::optional<std::string> Description;
};

struct TAreaGroup {
    std::string Name;
    std::vector<std::string> Patterns;
    // Until AreaGroupDefaults names some, nothing: an area of the group then takes none of
    // the EchoAreaDefaults either.
    TAreaDefs Defaults;
};

// One open if block. For a false "if" followed by a true "elseif" and an "else", Active goes
// false, true, false and Taken goes false, true, true, so at most one branch is read. When
// ParentActive is false no branch becomes active, whatever its condition says.
struct TCond {
    bool ParentActive;  // the lines around the block are read
    bool Active;        // the lines of the current branch are read
    bool Taken;         // a branch of this block was taken already
    int Line;
};

constexpr size_t kMaxIncludeDepth = 64;
// Files that include another one several times multiply; no real configuration reads this many.
constexpr int kMaxIncludes = 1000;
// The characters commentChar accepts.
constexpr std::string_view kCommentChars = "!#$%;";

// Checks existence first and reports either failure as false, which HandleInclude turns into a
// warning.
bool DefaultReadFile(const std::string& path, std::string& data)
{
    return FileExists(path) && ReadWholeFile(path, data);
}

bool DefaultGetEnv(const std::string& name, std::string& value)
{
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    value = v;
    return true;
}

std::string DefaultWorkDir()
{
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

std::string StripQuotes(const std::string& s)
{
    // Removes one pair of quotes, and only if both are there. The size check keeps a lone quote
    // character from counting as both ends.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Cuts the first blank-separated word off a line; `rest` gets what follows, trimmed.
std::string CutKeyword(const std::string& line, std::string& rest)
{
    size_t i = 0;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    rest = Trim(line.substr(i));
    return line.substr(0, i);
}

// The words of a line between runs of blanks. The parser knows no quotes here: only a
// description (-d) joins words again, and an area tag loses the quotes around it.
std::vector<std::string> BlankWords(const std::string& line, const char* separators = " \t")
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        i = line.find_first_not_of(separators, i);
        if (i == std::string::npos) break;
        const size_t end = std::min(line.find_first_of(separators, i), line.size());
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// "*" and "?" wildcards, without regard to case; backtracks over the last "*".
bool WildMatch(const std::string& textIn, const std::string& patternIn)
{
    const std::string text = LowerAscii(textIn), pattern = LowerAscii(patternIn);
    size_t s = 0, p = 0, star = std::string::npos, mark = 0;
    while (s < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[s])) {
            ++s;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (star != std::string::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The description that starts at words[i]: one word, or, when it starts with a double quote,
// the words up to the one that ends with a double quote (or the last), joined by one space and
// without the two quotes. `i` ends on the last word taken. False when there is no word.
bool TakeDescription(const std::vector<std::string>& words, size_t& i, std::string& out)
{
    if (i >= words.size()) return false;
    std::string text;
    bool quoted = false;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        text += w + " ";
        if (!quoted && w[0] == '"') {
            quoted = true;
            if (w.size() == 1) continue;
        }
        if (!quoted || w.back() == '"') break;
    }
    if (i == words.size()) --i;
    text.pop_back();
    // The parser takes off the first character and the last, which is a quote unless the
    // closing one is missing.
    if (quoted) {
        text.erase(0, 1);
        if (!text.empty()) text.pop_back();
    }
    out = text;
    return true;
}

class TParser {
public:
    TParser(TTosserConfig& out, const TFidoConfigOptions& options) : out_(out), opt_(options)
    {
        if (!opt_.ReadFile) opt_.ReadFile = DefaultReadFile;
        if (!opt_.GetEnv) opt_.GetEnv = DefaultGetEnv;
        if (opt_.WorkDir.empty()) opt_.WorkDir = DefaultWorkDir();
        // The husky tools define these for every program; "ifdef MODULE" holds everywhere. The
        // names of one character stand for themselves, so that [[] writes a "[".
        vars_["module"] = opt_.Module;
        vars_["os"] = "UNIX";
        for (const char* c : {"[", "`", "\"", "'", "#"}) vars_[c] = c;
    }

    void ParseFile(const std::string& text, const std::string& fileName);

private:
    void Warn(int line, const std::string& text) { AddCfgWarning(out_, file_, line, text); }
    std::string StripComment(const std::string& line) const;
    bool HandleConditional(const std::string& keyword, const std::string& rest, int line,
                           std::vector<TCond>& conds);
    bool Evaluate(const std::string& expr, int line);
    bool IsDefined(const std::string& name);
    // Puts in the values of [NAME]. A pair of backticks asks for the output of a shell
    // command in its place; `command` is then set and nothing is returned.
    std::string Expand(const std::string& line, int lineNo, bool& command);
    // `word` is the keyword as written, `keyword` the same in lower case.
    void HandleLine(const std::string& word, const std::string& keyword, const std::string& rest,
                    int line);
    void HandleSet(const std::string& rest, int line);
    void HandleInclude(const std::string& rest, int line);
    void HandleArea(const std::string& word, const std::string& keyword, const std::string& rest,
                    int line);
    void HandleAreaGroup(const std::string& rest, int line);
    void HandleAreaGroupDefaults(const std::string& rest, int line);
    // Reads options, links and (in defaults) the word "passthrough" from words[from] on into
    // `defs`. Returns false, with `badBase` set, for a -b that names no base type.
    bool ParseOptions(const std::vector<std::string>& words, size_t from, bool defaults, int line,
                      TAreaDefs& defs, std::string& badBase);

    TTosserConfig& out_;
    TFidoConfigOptions opt_;
    std::map<std::string, std::string> vars_;  // keys in lower case
    char commentChar_ = '#';
    std::vector<std::string> chain_;  // the files being read, outermost first, canonical
    std::string file_;                // the file of the current line
    std::string mainDir_;             // the folder of the file the reading started with
    int includes_ = 0;                // include lines followed so far
    bool tooLong_ = false;            // the last Expand refused a line grown too long
    TAreaDefs echoDefaults_;
    std::vector<TAreaGroup> groups_;  // in the order they were defined
};

std::string TParser::StripComment(const std::string& line) const
{
    if (!line.empty() && line[0] == commentChar_) return "";
    // Elsewhere the comment character starts a comment only as a word of its own, so that
    // "C#" or a path with the character in it stays as written.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != commentChar_) continue;
        const bool blankBefore = IsBlank(line[i - 1]);
        const bool blankAfter = i + 1 == line.size() || IsBlank(line[i + 1]);
        if (blankBefore && blankAfter) return TrimRight(line.substr(0, i));
    }
    return line;
}

// A variable of the file (any case) or, when there is none, of the environment (exact case).
bool TParser::IsDefined(const std::string& name)
{
    // A variable set to an empty value still counts as defined. The environment is asked only when
    // the configuration has no such variable.
    if (vars_.count(LowerAscii(name))) return true;
    std::string value;
    return opt_.GetEnv(name, value);
}

// Variables whose values name each other twice over double at every step ("set B=[A][A]"); a
// line that grows beyond this when expanded is refused, so that no value can grow without end.
constexpr size_t kMaxExpandedLine = 64 * 1024;

std::string TParser::Expand(const std::string& line, int lineNo, bool& command)
{
    command = false;
    tooLong_ = false;
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (out.size() > kMaxExpandedLine) {
            Warn(lineNo, Format("line longer than %d bytes with its variables expanded; skipped",
                                static_cast<int>(kMaxExpandedLine)));
            tooLong_ = true;
            return "";
        }
        const char c = line[i];
        if (c == '`' && line.find('`', i + 1) != std::string::npos) {
            command = true;
            return "";
        }
        const size_t close = c == '[' ? line.find(']', i + 1) : std::string::npos;
        if (close == std::string::npos) {
            out += c;
            continue;
        }
        const std::string name = line.substr(i + 1, close - i - 1);
        auto it = vars_.find(LowerAscii(name));
        std::string value;
        if (it != vars_.end())
            out += it->second;
        else if (opt_.GetEnv(name, value))
            out += value;
        else
            Warn(lineNo, Format("variable %s is not set", name.c_str()));
        i = close;
    }
    if (out.size() > kMaxExpandedLine) {
        Warn(lineNo, Format("line longer than %d bytes with its variables expanded; skipped",
                            static_cast<int>(kMaxExpandedLine)));
        tooLong_ = true;
        return "";
    }
    return out;
}

// "a==b", "a!=b" (case-insensitive), "a=~pattern", "a!~pattern" (with * and ?), each side
// optionally in double quotes, the whole optionally after "not".
bool TParser::Evaluate(const std::string& exprText, int line)
{
    std::string expr = Trim(exprText);
    bool negate = false;
    if (expr.size() > 4 && SameTextAscii(expr.substr(0, 4), "not ")) {
        negate = true;
        expr = Trim(expr.substr(4));
    }
    size_t op = std::string::npos;
    bool inQuote = false;
    for (size_t i = 0; i + 1 < expr.size(); ++i) {
        if (expr[i] == '"') inQuote = !inQuote;
        if (!inQuote && (expr[i] == '=' || expr[i] == '!') &&
            (expr[i + 1] == '=' || expr[i + 1] == '~')) {
            op = i;
            break;
        }
    }
    if (op == std::string::npos) {
        Warn(line, Format("bad if expression %s", exprText.c_str()));
        return false;
    }
    const bool notEqual = expr[op] == '!';
    const bool pattern = expr[op + 1] == '~';
    const std::string left = StripQuotes(Trim(expr.substr(0, op)));
    const std::string right = StripQuotes(Trim(expr.substr(op + 2)));
    bool result = pattern ? WildMatch(left, right) : SameTextAscii(left, right);
    if (notEqual) result = !result;
    return negate ? !result : result;
}

// Keeps the stack of conditional blocks; true when the line was one of the conditional words.
bool TParser::HandleConditional(const std::string& keyword, const std::string& rest, int line,
                                std::vector<TCond>& conds)
{
    const bool active = conds.empty() || conds.back().Active;
    // The argument with its variables put in; nullopt when it would run a command.
    auto argument = [&]() -> std::optional<std::string> {
        bool command = false;
        std::string arg = Expand(rest, line, command);
        if (tooLong_) return std::nullopt;
        if (!command) return arg;
        Warn(line, "command substitution is not run; condition taken as false");
        return std::nullopt;
    };
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        TCond c{active, false, false, line};
        if (active) {
            if (const auto arg = argument()) {
                if (keyword == "if")
                    c.Active = Evaluate(*arg, line);
                else
                    c.Active = IsDefined(Trim(*arg)) == (keyword == "ifdef");
            }
        }
        c.Taken = c.Active;
        conds.push_back(c);
        return true;
    }
    if (keyword == "elseif" || keyword == "elif") {
        if (conds.empty()) {
            Warn(line, Format("%s without if", keyword.c_str()));
            return true;
        }
        TCond& c = conds.back();
        c.Active = false;
        if (c.ParentActive && !c.Taken) {
            if (const auto arg = argument()) c.Active = Evaluate(*arg, line);
            c.Taken = c.Active;
        }
        return true;
    }
    if (keyword == "else") {
        if (conds.empty()) {
            Warn(line, "else without if");
            return true;
        }
        TCond& c = conds.back();
        c.Active = c.ParentActive && !c.Taken;
        c.Taken = true;
        return true;
    }
    if (keyword == "endif") {
        if (conds.empty())
            Warn(line, "endif without if");
        else
            conds.pop_back();
        return true;
    }
    return false;
}

void TParser::ParseFile(const std::string& text, const std::string& fileName)
{
    std::error_code ec;
    chain_.push_back(std::filesystem::weakly_canonical(fileName, ec).string());
    if (chain_.size() == 1) mainDir_ = ExtractFileDir(fileName);
    std::vector<TCond> conds;
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int lineNo = 0;
    // The next line of the file without its line end; false at the end.
    auto nextLine = [&](std::string& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        line.assign(text, pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        ++lineNo;
        return true;
    };
    std::string raw, more;
    while (nextLine(raw)) {
        const int startLine = lineNo;
        // A line that ends in a blank and a backslash goes on in the next one: the backslash
        // goes, the blank stays. This happens before comments are cut, as the parser does it.
        while (raw.size() >= 2 && raw.back() == '\\' && raw[raw.size() - 2] == ' ' &&
               nextLine(more)) {
            raw.pop_back();
            raw += more;
        }
        // An include may have changed the current file; the line belongs to this one.
        file_ = fileName;

        std::string line = Trim(raw);
        if (line.empty()) continue;
        std::string rest;
        std::string keyword = LowerAscii(CutKeyword(line, rest));
        // commentChar changes the comment character from the next line on; its own argument may
        // be the old one, so this line is not cut at a comment.
        if (keyword == "commentchar") {
            if (conds.empty() || conds.back().Active) {
                const std::string arg = StripQuotes(rest);
                if (arg.empty()) {
                    Warn(startLine, "commentChar needs a character");
                } else if (kCommentChars.find(arg[0]) == std::string_view::npos) {
                    Warn(startLine, Format("commentChar %c is no comment character (one of %s)",
                                           arg[0], std::string(kCommentChars).c_str()));
                } else {
                    vars_.erase(std::string(1, commentChar_));
                    commentChar_ = arg[0];
                    vars_[std::string(1, commentChar_)] = std::string(1, commentChar_);
                }
            }
            continue;
        }
        line = StripComment(line);
        if (line.empty()) continue;
        keyword = LowerAscii(CutKeyword(line, rest));
        if (HandleConditional(keyword, rest, startLine, conds)) continue;
        if (!conds.empty() && !conds.back().Active) continue;
        // The file is outside input, and reading a configuration must never run a program.
        bool command = false;
        const std::string expanded = Expand(line, startLine, command);
        if (command) {
            Warn(startLine, "command substitution is not run; line skipped");
            continue;
        }
        if (tooLong_) continue;
        const std::string word = CutKeyword(expanded, rest);
        HandleLine(word, LowerAscii(word), rest, startLine);
    }
    file_ = fileName;
    for (auto it = conds.rbegin(); it != conds.rend(); ++it)
        AddCfgWarning(out_, fileName, it->Line, "if without endif");
    chain_.pop_back();
}

void TParser::HandleLine(const std::string& word, const std::string& keyword,
                         const std::string& rest, int line)
{
    if (keyword == "set") {
        HandleSet(rest, line);
    } else if (keyword == "include") {
        HandleInclude(rest, line);
    } else if (keyword == "netmailarea" || keyword == "netarea" || keyword == "badarea" ||
               keyword == "dupearea" || keyword == "localarea" || keyword == "echoarea") {
        HandleArea(word, keyword, rest, line);
    } else if (keyword == "echoareadefaults") {
        // Any EchoAreaDefaults line, OFF included, ends the Squish default of the area lines
        // that follow: from here on an area without -b is *.MSG unless the defaults name one.
        echoDefaults_ = TAreaDefs();
        echoDefaults_.Base = bkMsg;
        if (rest.empty() || SameTextAscii(rest.substr(0, 3), "off")) return;
        std::string badBase;
        if (!ParseOptions(BlankWords(rest), 0, true, line, echoDefaults_, badBase))
            Warn(line, badBase);
    } else if (keyword == "areagroup") {
        HandleAreaGroup(rest, line);
    } else if (keyword == "areagroupdefaults") {
        HandleAreaGroupDefaults(rest, line);
    } else if (keyword == "address") {
        const std::vector<std::string> words = BlankWords(rest);
        if (words.empty()) {
            Warn(line, "Address needs an address");
            return;
        }
        try {
            TFidoAddr a;
            a.ParseAddr(words[0], false, nullptr);
            out_.Addresses.push_back(a);
        } catch (const EAddrError&) {
            Warn(line, Format("invalid address %s", words[0].c_str()));
        }
    } else if (keyword == "sysop") {
        if (out_.Sysop.empty()) out_.Sysop = StripQuotes(rest);
    } else if (keyword == "echotosslog") {
        const std::vector<std::string> words = BlankWords(rest);
        if (!words.empty()) out_.EchoTossLog = words[0];
    } else if (keyword == "lockfile") {
        const std::vector<std::string> words = BlankWords(rest);
        if (!words.empty()) out_.LockFile = words[0];
    } else if (!IsKeyword(keyword)) {
        Warn(line, Format("unknown keyword %s", word.c_str()));
    }
}

void TParser::HandleSet(const std::string& rest, int line)
{
    const size_t eq = rest.find('=');
    const std::string name = Trim(eq == std::string::npos ? rest : rest.substr(0, eq));
    if (eq == std::string::npos || name.empty()) {
        Warn(line, "set needs NAME=VALUE");
        return;
    }
    std::string value = TrimLeft(rest.substr(eq + 1));
    // A value in double quotes ends at the first quote that no backslash stands before; what
    // follows it is dropped, and the backslashes stay.
    if (!value.empty() && value[0] == '"') {
        size_t close = 1;
        while ((close = value.find('"', close)) != std::string::npos && value[close - 1] == '\\')
            ++close;
        value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // "set NAME=" with nothing after the sign removes the variable, so that [NAME] is looked up
    // in the environment again.
    if (value.empty())
        vars_.erase(LowerAscii(name));
    else
        vars_[LowerAscii(name)] = value;
}

void TParser::HandleInclude(const std::string& rest, int line)
{
    const std::string name = StripQuotes(Trim(rest));
    if (name.empty()) {
        Warn(line, "include needs a file name");
        return;
    }
    if (chain_.size() >= kMaxIncludeDepth || includes_ >= kMaxIncludes) {
        Warn(line, Format("include %s: too many includes", name.c_str()));
        return;
    }
    // The husky tools open a relative name from the working folder. A desktop program is
    // started anywhere, so when the file is not there it is looked for beside the file that
    // includes it, and then beside the main configuration, with a warning.
    std::vector<std::string> candidates;
    if (name[0] == '/') {
        candidates.push_back(name);
    } else {
        for (const std::string& dir : {opt_.WorkDir, ExtractFileDir(file_), mainDir_}) {
            const std::string path = dir.empty() ? name : JoinPath(dir, name);
            if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
                candidates.push_back(path);
        }
    }
    ++includes_;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const std::string& path = candidates[k];
        std::error_code ec;
        const std::string canonical = std::filesystem::weakly_canonical(path, ec).string();
        if (std::find(chain_.begin(), chain_.end(), canonical) != chain_.end()) {
            Warn(line, Format("include %s: the file includes itself", path.c_str()));
            return;
        }
        std::string data;
        if (!opt_.ReadFile(path, data)) continue;
        if (k > 0)
            Warn(line, Format("include %s: not in the working folder %s; %s is read", name.c_str(),
                              opt_.WorkDir.c_str(), path.c_str()));
        ParseFile(data, path);
        return;
    }
    Warn(line, Format("include %s: cannot open the file", candidates.front().c_str()));
}

void TParser::HandleAreaGroup(const std::string& rest, int line)
{
    std::string patterns;
    const std::string name = CutKeyword(rest, patterns);
    if (name.empty() || patterns.empty()) {
        Warn(line, "AreaGroup needs a name and area tag patterns");
        return;
    }
    // Patterns are separated by blanks or commas; a group named again takes more of them.
    const std::vector<std::string> list = BlankWords(patterns, " \t,");
    for (TAreaGroup& g : groups_) {
        if (SameTextAscii(g.Name, name)) {
            g.Patterns.insert(g.Patterns.end(), list.begin(), list.end());
            return;
        }
    }
    groups_.push_back(TAreaGroup{name, list, TAreaDefs()});
}

void TParser::HandleAreaGroupDefaults(const std::string& rest, int line)
{
    std::string params;
    const std::string name = CutKeyword(rest, params);
    if (name.empty() || params.empty()) {
        Warn(line, "AreaGroupDefaults needs a group name and area options");
        return;
    }
    auto g = std::find_if(groups_.begin(), groups_.end(),
                          [&](const TAreaGroup& x) { return SameTextAscii(x.Name, name); });
    if (g == groups_.end()) {
        Warn(line, Format("AreaGroupDefaults: group %s is not defined by AreaGroup before",
                          name.c_str()));
        return;
    }
    // The group's defaults start from the EchoAreaDefaults as they stand now.
    g->Defaults = echoDefaults_;
    if (SameTextAscii(params.substr(0, 3), "off")) return;
    std::string badBase;
    if (!ParseOptions(BlankWords(params), 0, true, line, g->Defaults, badBase)) Warn(line, badBase);
}

bool TParser::ParseOptions(const std::vector<std::string>& words, size_t from, bool defaults,
                           int line, TAreaDefs& defs, std::string& badBase)
{
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (defaults && SameTextAscii(w, "passthrough")) {
            defs.Base = bkPassthrough;
            continue;
        }
        // Words that are no options are the area's links.
        if (w.size() < 2 || w[0] != '-') continue;
        const std::string name = LowerAscii(w.substr(1));
        if (name == "d") {
            std::string text;
            if (!TakeDescription(words, ++i, text)) {
                Warn(line, "option -d needs a description");
                break;
            }
            defs.Description = text;
        } else if (name == "pass") {
            defs.Base = bkPassthrough;
        } else if (ValueOptions().count(name)) {
            if (i + 1 >= words.size()) {
                if (name == "b") {
                    badBase = "option -b needs a value";
                    return false;
                }
                Warn(line, Format("option %s needs a value", w.c_str()));
                break;
            }
            const std::string& value = words[++i];
            if (name == "b") {
                // A passthrough area stays one, whatever base type a later -b names.
                if (defs.Base == bkPassthrough) continue;
                const std::string t = LowerAscii(value);
                if (t == "squish") {
                    defs.Base = bkSquish;
                } else if (t == "jam") {
                    defs.Base = bkJam;
                } else if (t == "msg") {
                    defs.Base = bkMsg;
                } else {
                    badBase = Format("unknown base type %s", value.c_str());
                    return false;
                }
            } else if (name == "a") {
                defs.Aka = value;
            } else if (name == "g") {
                defs.Group = value;
            }
        } else if (StartsWith(name, "sbadd(") || StartsWith(name, "sbign(") ||
                   StartsWith(name, "sbkeep(") || StartsWith(name, "sbstrip(")) {
            // A list of nodes in parentheses, perhaps with blanks in it.
            while (words[i].find(')') == std::string::npos && i + 1 < words.size()) ++i;
        } else if (!FlagOptions().count(name)) {
            Warn(line, Format("unknown option %s", w.c_str()));
        }
    }
    return true;
}

void TParser::HandleArea(const std::string& word, const std::string& keyword,
                         const std::string& rest, int line)
{
    const std::vector<std::string> words = BlankWords(rest);
    if (words.empty()) {
        Warn(line, Format("%s without an area tag", word.c_str()));
        return;
    }
    const std::string& tagWord = words[0];
    const std::string tag = tagWord.size() > 2 && tagWord.front() == '"' && tagWord.back() == '"'
                                ? tagWord.substr(1, tagWord.size() - 2)
                                : tagWord;
    const bool netmail = keyword == "netmailarea" || keyword == "netarea";
    const bool local = keyword == "localarea";
    // Echo, bad and dupe areas start from the EchoAreaDefaults, or, when an AreaGroup's
    // patterns match the tag, from that group's defaults (the first group defined that does).
    // Netmail and local areas start from nothing.
    TAreaDefs d;
    if (!netmail && !local) {
        d = echoDefaults_;
        for (const TAreaGroup& g : groups_) {
            const bool match =
                std::any_of(g.Patterns.begin(), g.Patterns.end(),
                            [&](const std::string& p) { return WildMatch(tagWord, p); });
            if (match) {
                d = g.Defaults;
                break;
            }
        }
    }
    d.Description.reset();

    TCfgArea a;
    a.Name = tag;
    size_t next = 1;
    if (words.size() < 2) {
        // Passthrough by default: an area line may name nothing but the tag.
        if (d.Base != bkPassthrough) {
            Warn(line, Format("area %s has no path", tag.c_str()));
            return;
        }
    } else if (SameTextAscii(words[1], "passthrough")) {
        d.Base = bkPassthrough;
        next = 2;
    } else if (words[1].find('/') != std::string::npos) {
        a.Path = words[1];
        next = 2;
    } else if (d.Base != bkPassthrough) {
        // A word without a "/" is no path to the parser.
        Warn(line, Format("area %s has no path", tag.c_str()));
        return;
    }
    std::string badBase;
    if (next < words.size() && !ParseOptions(words, next, false, line, d, badBase)) {
        Warn(line, Format("%s; area %s skipped", badBase.c_str(), tag.c_str()));
        return;
    }
    // An area without a description of its own takes the EchoAreaDefaults' one, whatever its
    // kind (but not one that names nothing beyond its tag).
    if (!d.Description && words.size() >= 2) d.Description = echoDefaults_.Description;

    switch (d.Base) {
        case bkNone:
        case bkSquish:
            a.Style = msSquish;
            break;
        case bkJam:
            a.Style = msJAM;
            break;
        case bkMsg:
            a.Style = msOpus;  // the husky *.MSG layout: binary dates at bytes 176-183
            break;
        case bkPassthrough:
            a.Passthrough = true;
            break;
    }
    a.AreaStyle = netmail ? asNetmail : (keyword == "echoarea" ? asEcho : asLocal);
    if (d.Group) a.Group = *d.Group;
    if (d.Description) a.Description = *d.Description;
    if (d.Aka) {
        try {
            a.Aka.ParseAddr(*d.Aka, false, nullptr);
            a.HasAka = true;
        } catch (const EAddrError&) {
            Warn(line, Format("invalid address %s; area %s takes the main address", d.Aka->c_str(),
                              tag.c_str()));
        }
    }
    out_.Areas.push_back(std::move(a));
}

}  // namespace

TTosserConfig ParseFidoConfig(const std::string& text, const std::string& fileName,
                              const TFidoConfigOptions& options)
{
    TTosserConfig cfg;
    TParser parser(cfg, options);
    parser.ParseFile(text, fileName);
    // Must follow the whole parse, because Address lines may stand after the areas or in an
    // included file.
    cfg.ResolveAkas();
    return cfg;
}

TTosserConfig ReadFidoConfig(const std::string& fileName, const TFidoConfigOptions& options)
{
    // The main file is read directly from disk; the ReadFile callback of the options serves only
    // the include lines.
    std::string data;
    if (!FileExists(fileName) || !ReadWholeFile(fileName, data))
        throw EAreaListError(Format("Cannot open %s", fileName.c_str()));
    return ParseFidoConfig(data, fileName, options);
}

std::string FidoConfigDefaultPath()
{
    // A non-empty FIDOCONFIG is returned without checking that the file exists, so a wrong setting
    // shows up as an error in ReadFidoConfig instead of silently falling back to another file.
    if (const char* env = std::getenv("FIDOCONFIG"); env && *env) return env;
    for (const char* p : {"/etc/fido/config", "/usr/local/etc/fido/config"})
        if (FileExists(p)) return p;
    // Empty means that no configuration was found.
    return "";
}

}  // namespace ftn
