/*
 * Expands a message template with the values of a TTemplateSource record and, on request, adds a
 * tagline, tearline and origin line. FillFromProfile sets the profile's share of the record, and
 * the caller supplies the message-specific rest, such as the recipient and the original message.
 * BuildTemplateText then loads the lines into an engine tied to that record, registers the macro
 * table, parses and expands. During expansion the engine calls the handlers, which read the record
 * through SourceOf, so the record must stay alive and complete until the call returns.
 */
#include "MyTpl.h"

#include <chrono>
#include <random>

#include "AreaList.h"
#include "CodePage.h"
#include "FtnUtil.h"
#include "KestroCfg.h"

namespace kestro {

namespace {

using ftn::TTpl;

// The engine the builder uses: it carries the source that the handlers read. Handlers are plain
// routines that receive only the engine, so they reach the source through it.
class TMacroTpl : public TTpl {
public:
    // Holds a reference, not a copy, so the source must outlive the engine; BuildTemplateText
    // meets this by keeping the engine local.
    explicit TMacroTpl(const TTemplateSource& source) : Source(source) {}
    const TTemplateSource& Source;
};

const TTemplateSource& SourceOf(TTpl& tpl)
{
    // The macro table is public; an engine without a source behind it is a programming error.
    const TMacroTpl* macroTpl = dynamic_cast<const TMacroTpl*>(&tpl);
    FTN_ASSERT(macroTpl != nullptr, "MyTpl");
    return macroTpl->Source;
}

// Falls back to the tag as the name, with an empty description, when no lookup is set or the tag
// is unknown, so an area macro still gives readable text. The fallback is built afresh and ignores
// whatever a failed lookup left in area.
TAreaRef LookUpArea(const TTemplateSource& s, const std::string& tag)
{
    TAreaRef area;
    if (s.FindArea && s.FindArea(tag, area)) return area;
    return TAreaRef{tag, ""};
}

// Each macro handler yields one value of the source at the moment of expansion.
#define KESTRO_MACRO(fn, expr)                                  \
    void fn(TTpl& tpl, const std::string&, std::string& result) \
    {                                                           \
        const TTemplateSource& s = SourceOf(tpl);               \
        result = (expr);                                        \
    }

// The macro gives the handlers the one signature the token table needs; their unnamed middle
// argument is ignored. A new handler also needs a row in kMacroTokens.
KESTRO_MACRO(CName, s.FromName)
KESTRO_MACRO(CFName, FirstWordOf(s.FromName))
KESTRO_MACRO(CLName, SecondWordOf(s.FromName))
KESTRO_MACRO(CAddr, s.FromAddr)

void CDate(TTpl&, const std::string&, std::string& result)
{
    // The clock is read at expansion, so the date is that of building the text, not of filling the
    // source.
    result = ftn::FormatDateTime("dd mmm yyyy", ftn::Now());
}

void CTime(TTpl&, const std::string&, std::string& result)
{
    result = ftn::FormatDateTime("hh:nn", ftn::Now());
}

KESTRO_MACRO(CEcho, LookUpArea(s, s.TargetArea).Name)
KESTRO_MACRO(CDesc, LookUpArea(s, s.TargetArea).Description)
KESTRO_MACRO(OName, s.OrigMsg.SrcFromName)
KESTRO_MACRO(OFName, FirstWordOf(s.OrigMsg.SrcFromName))
KESTRO_MACRO(OLName, SecondWordOf(s.OrigMsg.SrcFromName))
KESTRO_MACRO(OAddr, s.OrigMsg.SrcFromAddr)
KESTRO_MACRO(ODate, WrittenDate(s.OrigMsg.SrcWritten))
KESTRO_MACRO(OTime, WrittenTime(s.OrigMsg.SrcWritten))
KESTRO_MACRO(OEcho, LookUpArea(s, s.OrigMsg.SrcArea).Name)
KESTRO_MACRO(ODesc, LookUpArea(s, s.OrigMsg.SrcArea).Description)
KESTRO_MACRO(DName, s.OrigMsg.SrcToName)
KESTRO_MACRO(DFName, FirstWordOf(s.OrigMsg.SrcToName))
KESTRO_MACRO(DLName, SecondWordOf(s.OrigMsg.SrcToName))
KESTRO_MACRO(DAddr, s.OrigMsg.SrcToAddr)
KESTRO_MACRO(TName, s.ToName)
KESTRO_MACRO(TFName, FirstWordOf(s.ToName))
KESTRO_MACRO(TLName, SecondWordOf(s.ToName))
KESTRO_MACRO(TAddr, s.ToAddr)
KESTRO_MACRO(TSubj, s.Subject)
KESTRO_MACRO(Subject, s.OrigMsg.SrcSubject)
KESTRO_MACRO(PID, s.Version.ProductName)
KESTRO_MACRO(LongPID, s.Version.FileDescription)
KESTRO_MACRO(Version, s.Version.FileVersion)

#undef KESTRO_MACRO

constexpr ftn::TTokenParams kMacroTokens[] = {
    {"CName", CName},     {"CFName", CFName},   {"CLName", CLName}, {"CAddr", CAddr},
    {"CDate", CDate},     {"CTime", CTime},     {"CEcho", CEcho},   {"CDesc", CDesc},
    {"OName", OName},     {"OFName", OFName},   {"OLName", OLName}, {"OAddr", OAddr},
    {"ODate", ODate},     {"OTime", OTime},     {"OEcho", OEcho},   {"ODesc", ODesc},
    {"DName", DName},     {"DFName", DFName},   {"DLName", DLName}, {"DAddr", DAddr},
    {"TName", TName},     {"TFName", TFName},   {"TLName", TLName}, {"TAddr", TAddr},
    {"TSubj", TSubj},     {"Subject", Subject}, {"PID", PID},       {"LongPID", LongPID},
    {"Version", Version},
};
// Catches a row lost or added by accident; the number has to change together with the table.
static_assert(std::size(kMacroTokens) == 29);

// The word of the given 0-based number; words are separated by runs of blanks.
std::string NthWord(const std::string& text, int wanted)
{
    size_t i = 0;
    // The loop needs no condition, as each round either returns or moves past one word. For "one
    // two" and wanted 1, the first round stops at index 3, the second skips to 5 and returns
    // "two".
    for (int n = 0;; ++n) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) return std::string();
        const size_t end = text.find(' ', i);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (n == wanted) return text.substr(i, stop - i);
        i = stop;
    }
}

// 0-based character index of the first colon, or -1.
long FirstColonChar(const std::string& written)
{
    const size_t byte = written.find(':');
    if (byte == std::string::npos) return -1;
    // The search gives a byte offset, while Utf8Left and Utf8Mid count characters, so the offset
    // is converted.
    return static_cast<long>(ftn::Utf8Length(std::string_view(written).substr(0, byte)));
}

}  // namespace

void FillFromProfile(TTemplateSource& source, const TExtCfg& context,
                     const TConfiguration& configuration, const ftn::TAreaList& areas)
{
    source.FromName = context.FromName;
    source.FromAddr = context.FromAddr;
    source.TemplateLines = context.TemplateLines;
    source.Taglines = context.Taglines;
    source.Origins = context.Origins;
    source.Tearline = configuration.Text(settings::Tearline);
    source.RobotNames = configuration.RobotNames;
    source.MarkQuotedTearOrigin = configuration.Bool(settings::MarkQuotedTearOrigin);
    // The lambda keeps a reference to areas, so the area list must outlive the source and its
    // copies. The result is written only when the area exists.
    source.FindArea = [&areas](const std::string& tag, TAreaRef& found) {
        const ftn::TArea* area = areas.FindArea(tag);
        if (area == nullptr) return false;
        found = TAreaRef{area->Name, area->Description};
        return true;
    };
}

// The span views a static table and stays valid for the whole run. Apart from the date and time
// handlers, these need an engine that SourceOf accepts; another one trips its assertion.
std::span<const ftn::TTokenParams> MacroTokens()
{
    return kMacroTokens;
}

std::string FirstWordOf(const std::string& text)
{
    return NthWord(text, 0);
}

// Gives the middle word of a three-word name, and an empty text for a single word.
std::string SecondWordOf(const std::string& text)
{
    return NthWord(text, 1);
}

std::string WrittenDate(const std::string& written)
{
    const long colon = FirstColonChar(written);
    // Four characters before the colon are dropped: two hour digits and two blanks. In the
    // MsgDateLabel format the colon has index 15, which leaves the 11 characters of the date. The
    // test covers both a missing colon and a text too short to hold a date.
    if (colon < 5) return std::string();
    return ftn::Utf8Left(written, static_cast<size_t>(colon - 4));
}

std::string WrittenTime(const std::string& written)
{
    const long colon = FirstColonChar(written);
    if (colon < 0) return std::string();
    // Starts two characters before the colon and takes five, hours and minutes without the
    // seconds. With fewer than two characters before it the start is held at 0, as a negative
    // value would wrap in the cast.
    return ftn::Utf8Mid(written, static_cast<size_t>(colon >= 2 ? colon - 2 : 0), 5);
}

std::string OriginLine(const std::string& origin, const std::string& address)
{
    const size_t addrLength = ftn::Utf8Length(address);
    std::string text = origin;
    // The 3 stands for the blank and parentheses around the address. With a 10-character address
    // an origin keeps up to 55 characters, giving 11 + 55 + 3 + 10 = 79 for the whole line. The
    // text is shortened, never the address, and an address of 65 or more characters leaves no
    // origin text, which also keeps 65 - addrLength from wrapping.
    if (ftn::Utf8Length(origin) + addrLength + 3 > 67)
        text = addrLength >= 65 ? std::string() : ftn::Utf8Left(origin, 65 - addrLength);
    return " * Origin: " + text + " (" + address + ")";
}

std::vector<std::string> BuildTemplateText(const TTemplateSource& source, bool includeTemplate,
                                           bool addClosingLines)
{
    TMacroTpl tpl(source);
    // A reference to the engine's own list, so everything added below is parsed and expanded too,
    // macros in taglines and origins included.
    std::vector<std::string>& lines = tpl.Lines();
    if (includeTemplate) lines = source.TemplateLines;
    if (addClosingLines) {
        lines.emplace_back();
        // Each text draws its tagline and origin anew; the default generator is seeded from the
        // clock for every call, so two messages do not repeat the same choice by construction.
        std::mt19937 generator(static_cast<std::mt19937::result_type>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()));
        // The count must be above zero, or count - 1 wraps; both callers test for an empty list
        // first. A Random function in the source replaces the generator, and its result is checked
        // before it's used as an index.
        const auto draw = [&](size_t count) -> size_t {
            if (source.Random) {
                const size_t n = source.Random(count);
                FTN_ASSERT(n < count, "MyTpl");
                return n;
            }
            return std::uniform_int_distribution<size_t>(0, count - 1)(generator);
        };
        // Without the template, as for robots, the tagline is left out, but the tearline and
        // origin line are still added.
        if (includeTemplate && !source.Taglines.empty())
            lines.push_back("... " + source.Taglines[draw(source.Taglines.size())]);
        lines.push_back("--- " + source.Tearline);
        // An empty origin list still gives an origin line, holding just the address.
        const std::string origin =
            source.Origins.empty() ? std::string() : source.Origins[draw(source.Origins.size())];
        lines.push_back(OriginLine(origin, source.FromAddr));
    }
    // Tokens are registered before parsing, and expansion comes last because it calls the
    // handlers.
    tpl.AddTokens(MacroTokens());
    tpl.Parse();
    std::vector<std::string> out;
    out.reserve(lines.size());
    tpl.Expand(out);
    return out;
}

}  // namespace kestro
