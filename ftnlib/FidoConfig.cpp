/*
 * Reads a husky-style fidoconfig text line by line into a TTosserConfig: areas, addresses, sysop
 * name and echotoss log. Each line passes through comment stripping, the if/else blocks, variable
 * expansion and then dispatch by keyword. An include line parses another file recursively with the
 * same parser, so variables, the comment character and the echo area defaults carry across files
 * and act strictly in reading order, while conditional blocks stay within one file. Problems in
 * the text become warnings and reading goes on; an exception is raised just when the main file
 * cannot be read. AKAs are resolved once everything is parsed.
 */
#include "FidoConfig.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "AreaList.h"
#include "FileIO.h"
#include "FtnUtil.h"

// POSIX leaves this declaration to the program. It has to stand outside namespace ftn, or it would
// name a different variable from the one in the C library.
extern char** environ;

namespace ftn {

namespace {

// Keywords of fidoconfig 1.9 that say nothing about the message areas. They are passed over
// without a warning; a keyword outside this list and the ones the reader acts on is reported.
const std::set<std::string>& IgnoredKeywords()
{
    // Built on the first call and shared afterwards. Lookups pass a lower-case keyword, so new
    // entries must be written in lower case too.
    static const std::set<std::string> words = CfgWordSet(
        "aacflag accessgrp addtoseen advancedareafix advisorylock afixflag afterunpack aka "
        "allowemptypktpwd allowpktaddrdiffer annadrfrom annadrto annaddrfrom annaddrto "
        "annareatag annexclude annfrom anninclude annmessflags annorigin annsubj annto "
        "announcespool arcmailsize arcnetmail areafix areafixautocreate areafixecholimit "
        "areafixfromname areafixfromnative areafixfrompkt areafixhelp areafixkillreports "
        "areafixkillrequests areafixmsgsize areafixnames areafixorigin areafixpwd "
        "areafixqueryreports areafixqueuefile areafixreportsattr areafixreportsflags "
        "areafixsplitstr areasfilenamecase areasmaxdupeage autoareacreate "
        "autoareacreatedefaults autoareacreatefile autoareacreateflag autoareacreatesubdirs "
        "autofilecreate autofilecreatedefaults autofilecreatefile autofilecreateflag "
        "autofilecreatesubdirs autopassive autopause availlist badfilesdir bbsarea bbspwd "
        "beforepack bundlenamestyle busyfiledir carbonaddr carbonandquit carboncopy "
        "carbondelete carbonextern carbonfrom carbonfromarea carbongroups carbonkeepsb "
        "carbonkludge carbonmove carbonout carbonreason carbonsubj carbontext carbonto "
        "convertlongnames convertshortnames createdirs createfwdnonpass dailynodelist "
        "defaultzone delapplieddiff delnotreceivedtic denyfwdfile denyfwdmask "
        "denyfwdreqaccess denyuncondfwdreqaccess diffupdate disablekludgerescanned disablepid "
        "disabletid dldescpos dupebasetype dupehistorydir echomailflavour email emailencoding "
        "emailfrom emailsubj excludepassthroughcarbon execonfile export fidouserlist filearea "
        "fileareabasedir fileareadefaults filebox fileboxalways fileboxesdir filecheckdest "
        "filedescname filedescpos filedupelst fileechoflavour filefix filefixfilelimit "
        "filefixfromname filefixhelp filefixkillreports filefixkillrequests filefixnames "
        "filefixorigin filefixpwd fileldescstring filelongdescstring filesingledescline "
        "flavour forwardareapriority forwardfilepriority forwardfilerequestfile "
        "forwardfilerequests forwardpkts forwardrequestfile forwardrequestmask "
        "forwardrequests forwardrequesttimeout fromname fullupdate fwddenymask fwdfilemask "
        "fwdmask handle helpfile hptperlfile idlepassthrutimeout ignorecapword ignoreseen "
        "import importlog inbound intab keeptrsfiles keeptrsmail killedrequesttimeout "
        "killrequests kludgeareanetmail level link linkbbsbasedir linkbundlenamestyle "
        "linkdefaults linkfilebasedir linkgrp linkmsgbasedir linkwithimportlog listinbound "
        "localinbound location lockfile logechotoss logfiledir loglevels logowner logperm "
        "longdirnames magic mandatory manual maxticlinelength maxunpackednetmail "
        "mindiskfreespace msgbasedir msgsize name names netmailextern netmailflag "
        "netmailflavour nodelist nodelistdir nodelistformat norules notic optgrp origin "
        "origininannounce ouraka outbound outtab pack packer packnetmail passfileareadir "
        "password pause pktpwd pktsize processbundles protinbound publicgroup queuefile "
        "recodemsgbase reducedseenby remap remotefilerobotname remoterobotname reportsattr "
        "reportsflags robot robotsarea route routefile routemail rulesdir screenloglevels "
        "semadir sendmailcmd sendnotifymessages separatebundles seqdir seqoutrun sessionpwd "
        "setconsoletitle splitdirs splitstr statlog syslogfacility tearline tempinbound "
        "tempoutbound ticoutbound ticpwd tickerpacktobox tossingext unpack "
        "unsubscribeonareadelete version");
    return words;
}

// Area options that take a value; every other known option stands alone.
const std::set<std::string>& ValueOptions()
{
    // ParseOptions takes the word after each of these as its value, even where the value is then
    // dropped. An option missing here would leave its value to be read as a link or as another
    // option.
    static const std::set<std::string> words =
        CfgWordSet("a b d g p $m lr lw dupecheck dupehistory fperm uid gid rgrp wgrp");
    return words;
}

const std::set<std::string>& FlagOptions()
{
    // Known options without a value. They change nothing in the result; being listed just keeps
    // ParseOptions from warning about them.
    static const std::set<std::string> words = CfgWordSet(
        "$ autoareapause ccoff debug def dosfile h hide keepsb keepunread killread killsb "
        "mandatory manual mn noautoareapause noccoff nodebug nodosfile nohide nokeepsb "
        "nokeepunread nokillread nokillsb nolink nolinks nomandatory nomanual nopack nopause "
        "noscan notinysb pause r scan tinysb w");
    return words;
}

// What the options of an area line (or of EchoAreaDefaults) set.
struct TAreaOpts {
    // The optionals tell an option that was not given from one given with an empty value; only the
    // former is filled from the defaults.
    std::optional<std::string> BaseType;  // as written
    std::optional<std::string> Aka;
    std::optional<std::string> Group;
    std::optional<std::string> Description;

    // The area's own options win and the defaults fill the gaps. With defaults "-b jam -g A" and
    // an area line "-g B", the result is base type jam and group B.
    void MergeOver(const TAreaOpts& defaults)
    {
        if (!BaseType) BaseType = defaults.BaseType;
        if (!Aka) Aka = defaults.Aka;
        if (!Group) Group = defaults.Group;
        if (!Description) Description = defaults.Description;
    }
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

// Bounds the recursion of ParseFile. The outermost file counts, so at most 64 files are open in
// one chain.
constexpr size_t kMaxIncludeDepth = 64;
// Files that include another one several times multiply; no real configuration reads this many.
constexpr int kMaxIncludes = 1000;

// Checks existence first and reports either failure as false, which HandleInclude turns into a
// warning.
bool DefaultReadFile(const std::string& path, std::string& data)
{
    return FileExists(path) && ReadWholeFile(path, data);
}

// Looks for the exact name first and then for one that differs only in case, because names in the
// configuration are case-insensitive while those in the environment are not. With several such
// variants the first in the environment block wins.
bool DefaultGetEnv(const std::string& name, std::string& value)
{
    if (const char* v = std::getenv(name.c_str())) {
        value = v;
        return true;
    }
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        // Splits at the first "=", so a value may contain further ones: "A=b=c" gives "b=c".
        const size_t eq = entry.find('=');
        if (eq != std::string::npos && SameTextAscii(entry.substr(0, eq), name)) {
            value = entry.substr(eq + 1);
            return true;
        }
    }
    return false;
}

std::string StripQuotes(const std::string& s)
{
    // Removes one pair of quotes, and only if both are there. The size check keeps a lone quote
    // character from counting as both ends.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Cuts the first blank-separated word off a line; `rest` gets what follows, trimmed.
std::string CutKeyword(const std::string& line, std::string& rest)
{
    // Expects a line without leading blanks; with one, the word would come out empty. A line of a
    // single word leaves `rest` empty.
    size_t i = 0;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    rest = Trim(line.substr(i));
    return line.substr(0, i);
}

class TParser {
public:
    // Keeps a reference to `out`, which must outlive the parser, but copies the options, so the
    // missing callbacks can be filled in here without touching the caller's object.
    TParser(TTosserConfig& out, const TFidoConfigOptions& options) : out_(out), opt_(options)
    {
        if (!opt_.ReadFile) opt_.ReadFile = DefaultReadFile;
        if (!opt_.GetEnv) opt_.GetEnv = DefaultGetEnv;
        // The husky tools define these two for every program; "ifdef MODULE" holds everywhere.
        vars_["module"] = opt_.Module;
        // Both are ordinary variables: a later "set" line can replace or remove them, and they
        // take precedence over environment variables of the same name.
        vars_["os"] = "UNIX";
    }

    void ParseFile(const std::string& text, const std::string& fileName);

private:
    void Warn(int line, const std::string& text) { AddCfgWarning(out_, file_, line, text); }
    std::string StripComment(const std::string& line) const;
    bool HandleConditional(const std::string& keyword, const std::string& rest, int line,
                           std::vector<TCond>& conds);
    bool Evaluate(const std::string& expr, int line);
    bool IsDefined(const std::string& name);
    std::string Expand(const std::string& line, int lineNo);
    // `word` is the keyword as written, `keyword` the same in lower case.
    void HandleLine(const std::string& word, const std::string& keyword, const std::string& rest,
                    int line);
    void HandleSet(const std::string& rest, int line);
    void HandleInclude(const std::string& rest, int line);
    void HandleArea(const std::string& word, const std::string& keyword, const std::string& rest,
                    int line);
    // `badBase` gets the warning for a -b without a value or with one that names no base type.
    TAreaOpts ParseOptions(const std::vector<std::string>& words, size_t from, int line,
                           std::string& badBase);

    TTosserConfig& out_;
    // After the constructor both callbacks are set, so the other methods call them without a
    // check.
    TFidoConfigOptions opt_;
    std::map<std::string, std::string> vars_;  // keys in lower case
    char commentChar_ = '#';
    // Holds only the files still open, so including the same file twice in sequence is allowed and
    // only a cycle is refused.
    std::vector<std::string> chain_;  // the files being read, outermost first, canonical
    // Warn reports it and HandleInclude resolves relative names against it, so it must be right
    // before each line is handled.
    std::string file_;                // the file of the current line
    int includes_ = 0;                // include lines followed so far
    // Separate from defaults_, because "EchoAreaDefaults off" leaves the defaults empty and still
    // changes the base type of later areas.
    bool defaultsSeen_ = false;
    TAreaOpts defaults_;
};

std::string TParser::StripComment(const std::string& line) const
{
    // At the very start of a line the character needs no blank after it: "#text" is a comment
    // there, while in the middle of a line it is not.
    if (!line.empty() && line[0] == commentChar_) return "";
    // Elsewhere the comment character starts a comment only as a word of its own, so that
    // "C#" or a path with the character in it stays as written.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != commentChar_) continue;
        const bool blankBefore = line[i - 1] == ' ' || line[i - 1] == '\t';
        const bool blankAfter = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t';
        // "Origin C# board # note" becomes "Origin C# board": the first # follows a letter, the
        // second has blanks on both sides.
        if (blankBefore && blankAfter) return TrimRight(line.substr(0, i));
    }
    return line;
}

bool TParser::IsDefined(const std::string& name)
{
    // A variable set to an empty value still counts as defined. The environment is asked only when
    // the configuration has no such variable.
    if (vars_.count(LowerAscii(name))) return true;
    std::string value;
    return opt_.GetEnv(name, value);
}

std::string TParser::Expand(const std::string& line, int lineNo)
{
    // Replaces each [name] by its value, taken from vars_ first and from the environment second.
    // The search goes on behind the closing bracket, so brackets inside a value are not expanded
    // again and a value that mentions its own name cannot loop.
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        const size_t open = line.find('[', i);
        if (open == std::string::npos) break;
        const size_t close = line.find(']', open + 1);
        // Without a closing bracket the rest of the line is kept as written, the "[" included.
        if (close == std::string::npos) break;
        out += line.substr(i, open - i);
        const std::string name = line.substr(open + 1, close - open - 1);
        auto it = vars_.find(LowerAscii(name));
        std::string value;
        if (it != vars_.end()) {
            out += it->second;
        } else if (opt_.GetEnv(name, value)) {
            out += value;
        } else {
            // An unset variable expands to nothing and the line is still used: "[x]/msg" becomes
            // "/msg".
            Warn(lineNo, Format("variable %s is not set", name.c_str()));
        }
        i = close + 1;
    }
    return out + line.substr(i);
}

// "a==b", "a!=b" (case-insensitive), "a=~pattern", "a!~pattern" (with * and ?), each side
// optionally in double quotes, the whole optionally after "not".
bool TParser::Evaluate(const std::string& exprText, int line)
{
    std::string expr = Trim(exprText);
    bool negate = false;
    // More than four characters are required so that an operand follows the "not ".
    if (expr.size() > 4 && SameTextAscii(expr.substr(0, 4), "not ")) {
        negate = true;
        expr = Trim(expr.substr(4));
    }
    // Finds the first operator outside double quotes, so a quoted operand may contain "==" itself.
    // For `"a==b"==c` the operator found is the one after the closing quote.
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
    // The block is not read in this case, not even after "not", since the negation is applied only
    // at the end.
    if (op == std::string::npos) {
        Warn(line, Format("bad if expression %s", exprText.c_str()));
        return false;
    }
    const bool notEqual = expr[op] == '!';
    const bool pattern = expr[op + 1] == '~';
    // Both sides are lowered, so patterns ignore case as well. Blanks outside the quotes are
    // dropped and those inside are kept: `UNIX == "unix"` is true.
    const std::string left = LowerAscii(StripQuotes(Trim(expr.substr(0, op))));
    const std::string right = LowerAscii(StripQuotes(Trim(expr.substr(op + 2))));
    bool result;
    if (pattern) {
        // Wildcard match with backtracking over the last "*".
        size_t s = 0, p = 0, star = std::string::npos, mark = 0;
        // Each "*" first matches nothing; on a mismatch the last one takes one character more and
        // matching resumes behind it. For "abcbd" against "a*bd", the "b" at index 1 fits but "c"
        // does not fit "d", so the star grows to "bc" and the remaining "bd" matches.
        while (s < left.size()) {
            if (p < right.size() && (right[p] == '?' || right[p] == left[s])) {
                ++s;
                ++p;
            } else if (p < right.size() && right[p] == '*') {
                star = p++;
                mark = s;
            } else if (star != std::string::npos) {
                p = star + 1;
                s = ++mark;
            } else {
                break;
            }
        }
        while (p < right.size() && right[p] == '*') ++p;
        // Both must be used up: text left over or a pattern character other than a trailing "*"
        // means no match.
        result = s == left.size() && p == right.size();
    } else {
        result = left == right;
    }
    if (notEqual) result = !result;
    return negate ? !result : result;
}

// Keeps the stack of conditional blocks; true when the line was one of the conditional words.
bool TParser::HandleConditional(const std::string& keyword, const std::string& rest, int line,
                                std::vector<TCond>& conds)
{
    // Whether the lines at this point are read, before the current word changes the stack.
    const bool active = conds.empty() || conds.back().Active;
    // True, with a warning, when the condition holds a pair of backticks. The branch then counts
    // as not taken, so a following "else" is read.
    auto usesCommand = [&] {
        if (rest.find('`') != std::string::npos &&
            rest.find('`', rest.find('`') + 1) != std::string::npos) {
            Warn(line, "command substitution is not run; condition taken as false");
            return true;
        }
        return false;
    };
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        // The block is pushed even where the surrounding lines are skipped, so that its "endif"
        // closes this block and not an outer one.
        TCond c{active, false, false, line};
        // In a skipped region the condition is neither expanded nor evaluated, so it causes no
        // warnings about unset variables or bad expressions.
        if (active && !usesCommand()) {
            const std::string arg = Expand(rest, line);
            if (keyword == "if")
                c.Active = Evaluate(arg, line);
            else
                c.Active = IsDefined(Trim(arg)) == (keyword == "ifdef");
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
        // Cleared first, because the branch above has ended whether or not this condition holds.
        // After a taken branch the condition is not even looked at.
        c.Active = false;
        if (c.ParentActive && !c.Taken && !usesCommand()) {
            c.Active = Evaluate(Expand(rest, line), line);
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
        // Set even if this branch is not read, so that a further "elseif" or "else" in the same
        // block stays inactive.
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
    // The overload with an error code does not throw when the path cannot be resolved.
    std::error_code ec;
    // Pushed before the first line is read so that an include in this file can see it, and removed
    // at the end. HandleInclude makes its path canonical the same way, so different spellings of
    // one file compare equal.
    chain_.push_back(std::filesystem::weakly_canonical(fileName, ec).string());
    // Local to this call: a block opened in one file cannot be closed in a file it includes, nor
    // the other way round.
    std::vector<TCond> conds;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first keyword.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a line feed; `pos` then ends up beyond the text and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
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
                if (rest.empty())
                    Warn(lineNo, "commentChar needs a character");
                else
                    commentChar_ = StripQuotes(rest)[0];
            }
            continue;
        }
        line = StripComment(line);
        if (line.empty()) continue;
        // Cut again because the comment is gone now; the first cut served only to recognize
        // commentChar.
        keyword = LowerAscii(CutKeyword(line, rest));
        // Conditional words are handled before the check for skipped lines, or the "else" and
        // "endif" of an inactive block would be skipped with it and the block would never end.
        if (HandleConditional(keyword, rest, lineNo, conds)) continue;
        if (!conds.empty() && !conds.back().Active) continue;
        // A pair of backticks asks for the output of a shell command in its place. The file is
        // outside input, and reading a configuration must never run a program.
        const size_t tick = line.find('`');
        if (tick != std::string::npos && line.find('`', tick + 1) != std::string::npos) {
            Warn(lineNo, "command substitution is not run; line skipped");
            continue;
        }
        // Expansion comes after the skip check, so variables in skipped lines give no warnings.
        // The keyword is cut once more from the result, since a variable may supply the keyword
        // itself.
        const std::string expanded = Expand(line, lineNo);
        const std::string word = CutKeyword(expanded, rest);
        HandleLine(word, LowerAscii(word), rest, lineNo);
    }
    file_ = fileName;
    // Each unclosed block is reported at the line that opened it, innermost first.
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
        defaultsSeen_ = true;
        // Each line replaces the earlier defaults as a whole: after "-b jam -g A", a line with
        // only "-g B" leaves no base type.
        defaults_ = TAreaOpts();
        const std::vector<std::string> words = SplitCfgWords(rest);
        if (words.empty() || SameTextAscii(words[0], "off")) return;
        std::string badBase;
        defaults_ = ParseOptions(words, 0, line, badBase);
        // A bad base type costs only that one default; the other options of the line stay in
        // force. On an area line the same mistake drops the area.
        if (!badBase.empty()) Warn(line, badBase);
    } else if (keyword == "address") {
        const std::vector<std::string> words = SplitCfgWords(rest);
        if (words.empty()) {
            Warn(line, "Address needs an address");
            return;
        }
        try {
            TFidoAddr a;
            // Parsed with no default address, so the result does not depend on where DefaultAddr
            // points at the moment.
            a.ParseAddr(words[0], false, nullptr);
            out_.Addresses.push_back(a);
        } catch (const EAddrError&) {
            Warn(line, Format("invalid address %s", words[0].c_str()));
        }
    } else if (keyword == "sysop") {
        // The first name that is not empty wins, whereas for EchoTossLog below the last line wins.
        if (out_.Sysop.empty()) out_.Sysop = StripQuotes(rest);
    } else if (keyword == "echotosslog") {
        const std::vector<std::string> words = SplitCfgWords(rest);
        if (!words.empty()) out_.EchoTossLog = words[0];
    } else if (!IgnoredKeywords().count(keyword)) {
        Warn(line, Format("unknown keyword %s", word.c_str()));
    }
}

void TParser::HandleSet(const std::string& rest, int line)
{
    const size_t eq = rest.find('=');
    const std::string name = Trim(eq == std::string::npos ? rest : rest.substr(0, eq));
    if (name.empty()) {
        Warn(line, "set needs a variable name");
        return;
    }
    if (eq == std::string::npos) {
        // "set NAME" without a value removes the variable.
        vars_.erase(LowerAscii(name));
        return;
    }
    // The line was expanded before it came here, so the value is fixed now: after "set dir=/fido"
    // and "set msg=[dir]/msg", msg stays "/fido/msg" even if dir changes later.
    vars_[LowerAscii(name)] = StripQuotes(Trim(rest.substr(eq + 1)));
}

void TParser::HandleInclude(const std::string& rest, int line)
{
    std::string name = StripQuotes(Trim(rest));
    if (name.empty()) {
        Warn(line, "include needs a file name");
        return;
    }
    // A relative name starts from the folder of the file that includes it, wherever the program
    // was started.
    if (name[0] != '/') {
        // In "/etc/fido/config", "include areas" reads "/etc/fido/areas". If the including file
        // was named without a folder, the name stays relative to the working directory.
        const std::string dir = ExtractFileDir(file_);
        if (!dir.empty()) name = JoinPath(dir, name);
    }
    std::error_code ec;
    const std::string canonical = std::filesystem::weakly_canonical(name, ec).string();
    // Compares with every open file, so a cycle through several files is caught as well as a
    // direct one.
    for (const std::string& f : chain_) {
        if (f == canonical) {
            Warn(line, Format("include %s: the file includes itself", name.c_str()));
            return;
        }
    }
    if (chain_.size() >= kMaxIncludeDepth || includes_ >= kMaxIncludes) {
        Warn(line, Format("include %s: too many includes", name.c_str()));
        return;
    }
    // Counted before reading, so files that cannot be opened use up the limit too.
    ++includes_;
    std::string data;
    if (!opt_.ReadFile(name, data)) {
        Warn(line, Format("include %s: cannot open the file", name.c_str()));
        return;
    }
    // Runs to the end of the included file before the next line of the current one, so what it
    // sets applies to the lines after the include.
    ParseFile(data, name);
}

TAreaOpts TParser::ParseOptions(const std::vector<std::string>& words, size_t from, int line,
                                std::string& badBase)
{
    // Collects what the options say without applying defaults. A repeated option overrides the
    // earlier one, and options the result has no field for are checked and passed over.
    TAreaOpts o;
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Words that are no options are the area's links.
        if (w.size() < 2 || w[0] != '-') continue;
        // Option names are case-insensitive: "-B" and "-b" are the same.
        const std::string name = LowerAscii(w.substr(1));
        if (ValueOptions().count(name)) {
            if (i + 1 >= words.size()) {
                if (name == "b")
                    badBase = "option -b needs a value";
                else
                    Warn(line, Format("option %s needs a value", w.c_str()));
                break;
            }
            // Moves past the value, so a value that begins with "-" is not read as an option.
            const std::string& value = words[++i];
            if (name == "b") {
                // Kept in lower case, because HandleArea compares it with lower-case words.
                const std::string t = LowerAscii(value);
                if (t == "squish" || t == "jam" || t == "msg" || t == "passthrough") {
                    o.BaseType = t;
                } else {
                    // Handed to the caller instead of being reported here, because an area line
                    // adds the tag and the skipping to the message.
                    badBase = Format("unknown base type %s", value.c_str());
                }
            } else if (name == "a") {
                o.Aka = value;
            } else if (name == "g") {
                o.Group = value;
            } else if (name == "d") {
                o.Description = value;
            }
        } else if (StartsWith(name, "sbadd(") || StartsWith(name, "sbign(")) {
            // A list of nodes in parentheses, perhaps with blanks in it.
            while (words[i].find(')') == std::string::npos && i + 1 < words.size()) ++i;
        } else if (!FlagOptions().count(name)) {
            Warn(line, Format("unknown option %s", w.c_str()));
        }
    }
    return o;
}

void TParser::HandleArea(const std::string& word, const std::string& keyword,
                         const std::string& rest, int line)
{
    const std::vector<std::string> words = SplitCfgWords(rest);
    if (words.empty()) {
        Warn(line, Format("%s without an area tag", word.c_str()));
        return;
    }
    const std::string& tag = words[0];
    const bool netmail = keyword == "netmailarea" || keyword == "netarea";
    const bool local = keyword == "localarea";
    // The defaults apply to the echo, bad and dupe areas that follow them.
    const bool useDefaults = !netmail && !local;
    // The second word must be the path. An option in its place means the path was left out; a lone
    // "-" still counts as a path.
    if (words.size() < 2 || (words[1][0] == '-' && words[1].size() > 1)) {
        Warn(line, Format("area %s has no path", tag.c_str()));
        return;
    }
    std::string badBase;
    TAreaOpts o = ParseOptions(words, 2, line, badBase);
    // Checked before the defaults are merged in, so a mistyped base type is not silently replaced
    // by the default one, which could open the area in the wrong format.
    if (!badBase.empty()) {
        Warn(line, Format("%s; area %s skipped", badBase.c_str(), tag.c_str()));
        return;
    }
    if (useDefaults) o.MergeOver(defaults_);
    const std::string& path = words[1];
    // Checked after the merge, so a default of "-b passthrough" also drops the areas that name no
    // base type of their own. No entry and no warning results.
    if (SameTextAscii(path, "passthrough") || o.BaseType == "passthrough") return;

    TCfgArea a;
    a.Name = tag;
    a.Path = path;
    // "EchoArea X /p" is Squish before any EchoAreaDefaults line, *.MSG after "EchoAreaDefaults
    // off" and JAM after "EchoAreaDefaults -b jam". Netmail and local areas without -b are Squish
    // in all three cases.
    if (!o.BaseType)
        a.Style = useDefaults && defaultsSeen_ ? msOpus : msSquish;
    else if (*o.BaseType == "squish")
        a.Style = msSquish;
    else if (*o.BaseType == "jam")
        a.Style = msJAM;
    else
        a.Style = msOpus;  // the husky *.MSG layout: binary dates at bytes 176-183
    // Bad and dupe areas are listed as local, like those of LocalArea.
    a.AreaStyle = netmail ? asNetmail : (keyword == "echoarea" ? asEcho : asLocal);
    if (o.Group) a.Group = *o.Group;
    if (o.Description) a.Description = *o.Description;
    if (o.Aka) {
        try {
            a.Aka.ParseAddr(*o.Aka, false, nullptr);
            // Reached only if the address was parsed; otherwise the area is still added, with
            // HasAka left as it was.
            a.HasAka = true;
        } catch (const EAddrError&) {
            Warn(line, Format("invalid address %s; area %s takes the main address", o.Aka->c_str(),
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
