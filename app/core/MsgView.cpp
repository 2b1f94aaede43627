/*
 * Turns stored messages, and single lines of them, into what a reader displays and what the editor
 * starts from. HeaderTexts cleans the subject, formats the date and picks the addresses;
 * MakeOrigMsgInfo builds on it, so a reply's template macros see the same texts as the reader.
 * Body lines take two separate paths: ClassifyLine gives a line its colour class by character
 * position, while FindUrls gives byte spans and the targets to open, which IsOpenableUrl tests
 * again from the text alone. Apart from the set inside TMarkedMsgs, nothing here keeps state
 * between calls.
 */
#include "MsgView.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "KestroCfg.h"

namespace kestro {

namespace {

// The 1-based character position of the byte at `byteIndex` of a UTF-8 text.
size_t CharPosition(const std::string& text, size_t byteIndex)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter
    // followed by ">" puts the ">" at byte 2 but at character position 2, not 3.
    size_t chars = 0;
    for (size_t i = 0; i < byteIndex; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
    return chars + 1;
}

char Lower(char c)
{
    // std::tolower is undefined for negative values, which bytes above 127 are where char is
    // signed, hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Folds the text but not the prefix, so prefixes have to be passed in lower case.
bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (at + n > text.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[at + i]) != prefix[i]) return false;
    return true;
}

// Tests ASCII ranges instead of calling std::isalnum, so the result doesn't depend on the locale.
// Bytes of Cyrillic and other non-ASCII letters count as non-alphanumeric, and an address directly
// after such a letter still begins at a word start for FindUrls.
bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters a web address may hold in a message text: printable ASCII without blanks, quotes
// and angle brackets (which end an address written as <http://...> or "http://...").
bool IsUrlChar(char c)
{
    // Bytes above 126 end an address, so a span never cuts through a multi-byte character.
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && c != '"' && c != '<' && c != '>' && c != '\'' && c != '`' &&
           c != '{' && c != '}' && c != '|' && c != '\\' && c != '^';
}

// Leaves out ":", "/" and "=", so the backward scan in FindUrls stops at them and the character
// found there decides whether the address counts.
bool IsMailLocalChar(char c)
{
    return IsAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool IsHostChar(char c)
{
    return IsAsciiAlnum(c) || c == '.' || c == '-';
}

// The end of an address that begins at `start` with its scheme or "www.": trailing punctuation
// belongs to the sentence, a closing parenthesis only when the address opened none.
size_t UrlEnd(const std::string& line, size_t start)
{
    size_t end = start;
    while (end < line.size() && IsUrlChar(line[end])) ++end;
    // Trimming repeats because one removal can expose another. An address ending in "/a_(b))."
    // loses the dot, then the outer parenthesis, since one "(" stands against two ")", and keeps
    // the balanced inner pair. The result may fall inside the prefix itself, so the caller must
    // check the length.
    while (end > start) {
        const char c = line[end - 1];
        // strchr would also match a zero byte, but c has passed IsUrlChar and can't be one.
        if (std::strchr(".,;:!?", c)) {
            --end;
        } else if (c == ')' && std::count(line.begin() + start, line.begin() + end, '(') <
                                   std::count(line.begin() + start, line.begin() + end, ')')) {
            --end;
        } else {
            break;
        }
    }
    return end;
}

// A host name with at least one dot and a last label of two or more letters.
bool IsMailHost(const std::string& host)
{
    const size_t dot = host.rfind('.');
    // An empty host has no dot and leaves at the first test, before front() is called on it.
    if (dot == std::string::npos || dot == 0 || host.front() == '-') return false;
    const std::string tld = host.substr(dot + 1);
    return tld.size() >= 2 && std::all_of(tld.begin(), tld.end(), [](char c) {
               return std::isalpha(static_cast<unsigned char>(c));
           });
}

}  // namespace

// The switch has no default, so a compiler can warn when a new class is left out; a value outside
// the enumeration falls through to "NormalText".
const char* LineClassColorName(TLineClass c)
{
    switch (c) {
        case lcKludges:
            return "Kludges";
        case lcQuoting:
            return "Quoting";
        case lcOrigin:
            return "Origin";
        case lcNormalText:
            break;
    }
    return "NormalText";
}

TViewLine ClassifyLine(const std::string& line, bool showKludges)
{
    TViewLine v;
    v.Text = line;
    if (!line.empty() && line[0] == '\x01') {
        v.Class = lcKludges;
        // Changes the copy alone; the tests below go on reading the original line, so the "^"
        // can't influence them.
        v.Text[0] = '^';
    }
    if (line.compare(0, 7, "SEEN-BY") == 0) {
        if (!showKludges) {
            // A hidden line leaves before the quote and origin tests and keeps the class it has so
            // far.
            v.Shown = false;
            return v;
        }
        v.Class = lcKludges;
    }
    const size_t quote = line.find('>');
    if (quote != std::string::npos) {
        const size_t pos = CharPosition(line, quote);
        if (pos >= 1 && pos <= 8) v.Class = lcQuoting;
    }
    // Runs last so that it wins over quoting: in ">* Origin:" the ">" is at position 1 and the "*"
    // at position 2, which makes the line an origin line.
    const size_t origin = line.find("* Origin:");
    if (origin != std::string::npos && CharPosition(line, origin) == 2) v.Class = lcOrigin;
    return v;
}

std::string AttrLabels(ftn::TMsgAttrs attrs)
{
    std::string text;
    // The bit number serves both as the TMsgAttr value and as the index into MsgAttrInfo, so the
    // two must keep the same order.
    for (int bit = 0; bit < ftn::kMsgAttrCount; ++bit) {
        if (!attrs.Has(ftn::TMsgAttr(bit))) continue;
        if (!text.empty()) text += "  ";
        text += ftn::MsgAttrInfo[bit].Label;
    }
    return text;
}

std::string MsgDateLabel(ftn::TDateTime value)
{
    if (value == 0) return std::string();
    // WrittenDate and WrittenTime take this text apart again by its first colon, relying on two
    // hour digits and the two blanks before them; a change of the format must be matched there.
    return ftn::FormatDateTime("dd mmm yyyy  hh:nn:ss", value);
}

std::string SubjectLabel(const std::string& subject)
{
    std::string text;
    text.reserve(subject.size());
    for (char c : subject)
        if (c != '\n' && c != '\t') text += c;
    return text;
}

std::string FirstWord(const std::string& text)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    const size_t end = text.find(' ', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int StartMessage(int lastRead, int count, bool autoNext)
{
    if (count <= 0) return 0;
    if (lastRead <= 0) return 1;
    // Past this test lastRead is below count, so lastRead + 1 still names an existing message: 5
    // read of 9 opens at 6.
    if (lastRead >= count) return count;
    return autoNext ? lastRead + 1 : lastRead;
}

std::string NextAreaWithUnread(const std::vector<std::string>& listed, const std::string& current,
                               const ftn::TAreaList& areas)
{
    const ftn::TArea* here = areas.FindArea(current);
    // listed.size() stands for "current isn't in the list". Areas are compared as pointers from
    // FindArea, so it's the area that counts, not the spelling of its name.
    size_t start = listed.size();
    for (size_t i = 0; i < listed.size() && here; ++i)
        if (areas.FindArea(listed[i]) == here) start = i;
    for (size_t step = 1; step <= listed.size(); ++step) {
        // With four areas and start 2 the visit order is 3, 0, 1, 2, and the final step lands on
        // the current area, which the test below passes over. Without a start the list is walked
        // from its beginning.
        const size_t i = start == listed.size() ? step - 1 : (start + step) % listed.size();
        const ftn::TArea* area = areas.FindArea(listed[i]);
        // An area without Info has no counters to compare and is skipped; the null tests come
        // first because the lines after them dereference both pointers.
        if (!area || area == here || area->Passthrough || !area->Info) continue;
        if (area->Info->LastRead < area->Info->MsgCount) return area->Name;
    }
    return {};
}

bool IsTwit(const std::vector<std::string>& twitList, const TTwitFields& f)
{
    for (const std::string& item : twitList) {
        const TTwitEntry e = SplitTwitEntry(item);
        switch (e.Kind) {
            // Name and address entries are compared with both sides of a message, so mail written
            // to a listed person matches as well as mail from them.
            case 'N':
                if (e.Text == f.FromName || e.Text == f.ToName) return true;
                break;
            case 'A':
                if (e.Text == f.FromAddr || e.Text == f.ToAddr) return true;
                break;
            case 'S':
                if (e.Text == f.Subject) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// Zero padding makes the text order of the set equal to numeric order up to 999999: 42 becomes
// "000042" and sorts before "000100". A negative number stays unpadded, because zeros in front of
// its sign would no longer parse as a number.
std::string TMarkedMsgs::Key(int msgNo)
{
    std::string digits = std::to_string(msgNo);
    if (msgNo >= 0 && digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return digits;
}

std::vector<int> TMarkedMsgs::Numbers() const
{
    std::vector<int> numbers;
    numbers.reserve(items_.size());
    for (const std::string& key : items_) numbers.push_back(ftn::StrToIntDef(key, 0));
    return numbers;
}

// Walks the line once, trying the written prefixes at each word start and then, at an "@", a bare
// mail address around it. Spans come out sorted and without overlap, as byte offsets.
std::vector<TUrlSpan> FindUrls(const std::string& line)
{
    std::vector<TUrlSpan> spans;
    // Most lines hold no address at all; they cost one scan for the characters that start one.
    if (line.find_first_of(":.@") == std::string::npos) return spans;
    // Prefixes are in lower case for StartsWithNoCase. None is the beginning of another, so their
    // order doesn't matter.
    static const struct {
        const char* Prefix;
        const char* Scheme;  // put in front of what was written
        size_t MinRest;      // characters that must follow the prefix
    } kPrefixes[] = {
        {"https://", "", 1},    {"http://", "", 1}, {"ftp://", "", 1},
        {"www.", "http://", 3}, {"mailto:", "", 3},
    };
    size_t i = 0;
    while (i < line.size()) {
        const bool wordStart = i == 0 || !IsAsciiAlnum(line[i - 1]);
        bool found = false;
        if (wordStart) {
            for (const auto& p : kPrefixes) {
                if (!StartsWithNoCase(line, i, p.Prefix)) continue;
                const size_t end = UrlEnd(line, i);
                // Rejects a prefix with too little after it, including one UrlEnd has trimmed
                // into: "mailto:" alone loses its colon. It also protects the subtraction of 7
                // below from wrapping. The break leaves the prefix loop only, and the scan goes on
                // at this position.
                if (end < i + std::strlen(p.Prefix) + p.MinRest) break;
                std::string target = std::string(p.Scheme) + line.substr(i, end - i);
                if (std::strcmp(p.Prefix, "mailto:") == 0) {
                    // A mailto: whose host part fails the test, for example because a query
                    // follows it, isn't lost: found stays false, and the scan later reaches the
                    // "@" and can accept the bare address, as ":" is allowed before it.
                    const std::string rest = line.substr(i + 7, end - i - 7);
                    const size_t at = rest.find('@');
                    if (at == 0 || at == std::string::npos || !IsMailHost(rest.substr(at + 1)))
                        break;
                }
                spans.push_back({i, end - i, target});
                i = end;
                found = true;
                break;
            }
        }
        if (found) continue;
        if (line[i] == '@' && i > 0) {
            // The scan has already passed the local part when it meets the "@", so the start is
            // found by going backwards.
            size_t start = i;
            while (start > 0 && IsMailLocalChar(line[start - 1])) --start;
            size_t end = i + 1;
            while (end < line.size() && IsHostChar(line[end])) ++end;
            while (end > i + 1 && (line[end - 1] == '.' || line[end - 1] == '-')) --end;
            // An address glued to a word of other characters (a path, a kludge value) is none.
            const bool cleanStart =
                start == 0 || !IsUrlChar(line[start - 1]) || std::strchr("(,;:", line[start - 1]);
            // The last condition matters because the backward scan can run into bytes that the
            // previous span covers.
            if (start < i && line[start] != '.' && cleanStart &&
                IsMailHost(line.substr(i + 1, end - i - 1)) &&
                (spans.empty() || spans.back().Start + spans.back().Length <= start)) {
                spans.push_back({start, end - start, "mailto:" + line.substr(start, end - start)});
                i = end;
                continue;
            }
        }
        ++i;
    }
    return spans;
}

bool IsOpenableUrl(const std::string& target)
{
    static const char* const kSchemes[] = {"http://", "https://", "ftp://", "mailto:"};
    size_t rest = 0;
    for (const char* scheme : kSchemes)
        if (StartsWithNoCase(target, 0, scheme)) rest = std::strlen(scheme);
    if (rest == 0 || rest >= target.size()) return false;
    // Bytes above 127 pass, although FindUrls never yields them; the cast keeps them from looking
    // like control characters.
    return std::all_of(target.begin(), target.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 32 && c != 127; });
}

THeaderTexts HeaderTexts(ftn::TMailMsg& msg, ftn::TAreaStyle areaStyle)
{
    THeaderTexts t;
    t.FromName = msg.FromName;
    const std::unique_ptr<ftn::TFidoAddr> origin = msg.GetOriginAddr();
    // The origin address is null when the message yields none, and then the header's sender
    // address is used.
    t.FromAddr = origin ? origin->AsString() : msg.GetFromAddr().AsString();
    t.ToName = msg.ToName;
    // In echomail without a REPLY kludge value the recipient address stays empty.
    t.ToAddr =
        areaStyle == ftn::asEcho ? FirstWord(msg.GetKludge("REPLY")) : msg.GetToAddr().AsString();
    t.Subject = SubjectLabel(msg.Subject);
    t.Written = MsgDateLabel(msg.GetDateWritten());
    return t;
}

TOrigMsgInfo MakeOrigMsgInfo(ftn::TMailMsg& msg, const std::string& areaTag, int msgNo,
                             ftn::TAreaStyle areaStyle, bool fromMe, bool withKludges)
{
    const THeaderTexts header = HeaderTexts(msg, areaStyle);
    TOrigMsgInfo info;
    info.SrcArea = areaTag;
    info.SrcMsgNum = msgNo;
    info.SrcFromMe = fromMe;
    info.SrcFromName = header.FromName;
    info.SrcFromAddr = header.FromAddr;
    info.SrcToName = header.ToName;
    info.SrcToAddr = header.ToAddr;
    info.SrcSubject = header.Subject;
    info.SrcWritten = header.Written;
    // The full kludge values are kept here, whereas header.ToAddr holds at most the first word of
    // REPLY.
    info.SrcMsgId = msg.GetKludge("MSGID");
    info.SrcReplyId = msg.GetKludge("REPLY");
    info.SrcAttr = msg.GetAttr();
    // Kludge lines keep their 0x01 in SrcText; BuildMessageText turns it into "@" for quotes and
    // forwards and leaves it alone for changes.
    msg.GetText(&info.SrcText, withKludges);
    return info;
}

}  // namespace kestro
