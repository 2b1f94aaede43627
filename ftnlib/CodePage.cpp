/*
 * Converts message text between the stored character sets and the UTF-8 held in memory, and works
 * out which set a message uses. A name taken from a CHRS or CHARSET kludge is reduced to a
 * canonical form and looked up in a table sorted at compile time, which leads to one of the
 * constant page objects. Callers receive pointers or references to those objects and never own
 * them. Conversions from UTF-8, as well as the counting and cutting helpers, step through text
 * with Utf8Decode, which moves forward at least one byte even on malformed input, so their loops
 * end. The only mutable state kept between calls is a per-thread memo of the last kludge lookup.
 */
#include "CodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CodePageTables.h"

namespace ftn {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Names are matched in upper case without the separators that writers use inconsistently
// ("LATIN-1", "Latin1", "+7_FIDO", "KOI8 R"). Every known name is short: a longer one is
// no name (it is cut to a length that matches nothing).
struct TCanonical {
    // Not zero-terminated; Size gives the length. View points into this object, so the object has
    // to outlive the view.
    char Text[16];
    size_t Size = 0;
    std::string_view View() const { return std::string_view(Text, Size); }
};

// Turns "iso-8859-1" into "ISO88591". Only ASCII letters are folded, whatever the locale, and
// other bytes pass unchanged.
TCanonical Canonical(std::string_view name)
{
    TCanonical out;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
        // A seventeenth significant character ends the copy. The 16 kept cannot match, as the
        // longest entry of kNames has 11 characters.
        if (out.Size == sizeof out.Text) return out;
        out.Text[out.Size++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return out;
}

// The values index kPages, so both must keep the same order. A new set goes before pCount and
// needs an entry in kPages and in kAll; one left out of kAll would be a null pointer in the span
// that All returns.
enum TPageIndex {
    pCP437,
    pCP848,
    pCP850,
    pCP852,
    pCP866,
    pCP1250,
    pCP1251,
    pCP1252,
    pLatin1,
    pLatin2,
    pLatin5,
    pLatin9,
    pKOI8R,
    pKOI8U,
    pUTF8,
    pCount
};

// Constant data: other units' static initialisers may ask for a set, and nothing runs first.
constexpr TCodePage kPages[pCount] = {
    {"CP437", cptables::kCP437},
    {"CP848", cptables::kCP848},
    {"CP850", cptables::kCP850},
    {"CP852", cptables::kCP852},
    {"CP866", cptables::kCP866},
    {"CP1250", cptables::kCP1250},
    {"CP1251", cptables::kCP1251},
    {"CP1252", cptables::kCP1252},
    {"LATIN-1", cptables::kISO_8859_1},
    {"LATIN-2", cptables::kISO_8859_2},
    {"LATIN-5", cptables::kISO_8859_9},
    {"LATIN-9", cptables::kISO_8859_15},
    {"KOI8-R", cptables::kKOI8_R},
    {"KOI8-U", cptables::kKOI8_U},
    TCodePage("UTF-8"),
};

constexpr const TCodePage* kAll[pCount] = {
    &kPages[0],  &kPages[1],  &kPages[2],  &kPages[3],  &kPages[4],
    &kPages[5],  &kPages[6],  &kPages[7],  &kPages[8],  &kPages[9],
    &kPages[10], &kPages[11], &kPages[12], &kPages[13], &kPages[14],
};

const TCodePage* Page(TPageIndex i)
{
    return &kPages[static_cast<size_t>(i)];
}

struct TName {
    std::string_view Name;
    TPageIndex Page;
};

// Every accepted name, in canonical form, sorted when the program is compiled. The CHRS
// identifiers of the level 2 and 4 sets; the numbers, IBM, ISO and Windows names, and the
// aliases found in FTN mail. "IBMPC" is handled by the callers, since its meaning is a user
// setting.
constexpr auto kNames = [] {
    // The size must equal the number of entries. A larger one would add empty names that sort to
    // the front, and Find would then answer CP437 for an empty name.
    std::array<TName, 39> names = {{
        {"CP437", pCP437},        {"CP848", pCP848},        {"CP850", pCP850},
        {"CP852", pCP852},        {"CP866", pCP866},        {"CP1250", pCP1250},
        {"CP1251", pCP1251},      {"CP1252", pCP1252},      {"LATIN1", pLatin1},
        {"LATIN2", pLatin2},      {"LATIN5", pLatin5},      {"LATIN9", pLatin9},
        {"KOI8R", pKOI8R},        {"KOI8U", pKOI8U},        {"UTF8", pUTF8},
        {"437", pCP437},          {"IBM437", pCP437},       {"PC8", pCP437},
        {"848", pCP848},          {"IBM848", pCP848},       {"850", pCP850},
        {"IBM850", pCP850},       {"852", pCP852},          {"IBM852", pCP852},
        {"866", pCP866},          {"IBM866", pCP866},       {"+7FIDO", pCP866},
        {"+7", pCP866},           {"1250", pCP1250},        {"WINDOWS1250", pCP1250},
        {"1251", pCP1251},        {"WINDOWS1251", pCP1251}, {"1252", pCP1252},
        {"WINDOWS1252", pCP1252}, {"ISO88591", pLatin1},    {"ISO88592", pLatin2},
        {"ISO88599", pLatin5},    {"ISO885915", pLatin9},   {"KOI8", pKOI8R},
    }};
    // Find searches with the same byte-wise order, in which "+7" comes before "1250" and digits
    // before letters.
    std::sort(names.begin(), names.end(),
              [](const TName& a, const TName& b) { return a.Name < b.Name; });
    return names;
}();

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Only `s` is folded, so `prefix` must be given in upper case.
bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(s[i]) != prefix[i]) return false;
    return true;
}

// Strips control characters as well as spaces. The unsigned comparison keeps bytes from 0x80 up,
// which would be negative where char is signed.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

const TCodePage* TCodePage::Find(std::string_view name)
{
    const TCanonical canonical = Canonical(name);
    const std::string_view key = canonical.View();
    // IBMPC has a fixed meaning here. CharsetFromKludge checks for it before calling Find, so that
    // the user's choice wins there.
    if (key == "IBMPC") return Page(pCP437);
    const auto it = std::lower_bound(kNames.begin(), kNames.end(), key,
                                     [](const TName& n, std::string_view k) { return n.Name < k; });
    // The search gives the first name not less than the key, so equality still has to be checked:
    // "CP860" lands on "CP866" and is refused.
    return it == kNames.end() || it->Name != key ? nullptr : Page(it->Page);
}

const TCodePage& TCodePage::Default()
{
    return *Page(pCP866);
}

const TCodePage& TCodePage::Utf8()
{
    return *Page(pUTF8);
}

const TCodePage& TCodePage::Cp437()
{
    return *Page(pCP437);
}

std::span<const TCodePage* const> TCodePage::All()
{
    return kAll;
}

// Binary search, which relies on Reverse being sorted by code point. A UTF-8 page has no table, so
// callers test utf8_ first.
uint8_t TCodePage::ByteOf(char32_t cp) const
{
    const cptables::TByteOf* begin = table_->Reverse;
    const cptables::TByteOf* end = begin + table_->ReverseCount;
    const auto it = std::lower_bound(
        begin, end, cp, [](const cptables::TByteOf& e, char32_t c) { return e.CodePoint < c; });
    return it != end && it->CodePoint == cp ? it->Byte : 0;
}

// `lossy` is only ever set to true, never cleared, so the caller initialises it and may collect
// the result of several calls in one flag.
std::string TCodePage::ToUtf8(std::string_view stored, bool* lossy) const
{
    std::string out;
    if (utf8_) {
        // Well-formed text, the usual case, is taken as it is.
        out.reserve(stored.size());
        size_t pos = 0;
        while (pos < stored.size()) {
            const size_t start = pos;
            const char32_t cp = Utf8Decode(stored, pos);
            // The length tells a malformed byte from a real U+FFFD in the text, which decodes to
            // the same value but takes three bytes and is no loss.
            if (cp == 0xFFFD && pos - start == 1) {
                out += kReplacement;
                if (lossy) *lossy = true;
            } else {
                out.append(stored.data() + start, pos - start);
            }
        }
        return out;
    }
    out.reserve(stored.size() + stored.size() / 2);
    size_t pos = 0;
    while (pos < stored.size()) {
        // ASCII reads the same in every set and is most of any text: runs of it are copied in
        // one piece.
        size_t end = pos;
        // Tests eight bytes at once: the mask picks the top bit of each, which is clear in ASCII.
        // When one is set, the loop below finds the exact byte. The memcpy allows reading at an
        // unaligned position.
        for (uint64_t word; stored.size() - end >= sizeof word; end += sizeof word) {
            std::memcpy(&word, stored.data() + end, sizeof word);
            if (word & 0x8080808080808080ULL) break;
        }
        while (end < stored.size() && static_cast<unsigned char>(stored[end]) < 0x80) ++end;
        out.append(stored.data() + pos, end - pos);
        if (end == stored.size()) break;
        const unsigned char b = static_cast<unsigned char>(stored[end]);
        // The table covers bytes 0x80 to 0xFF, hence the offset. The fourth byte of an entry is
        // the length of the UTF-8 sequence at its start.
        const uint8_t* seq = table_->Utf8[b - 0x80];
        out.append(reinterpret_cast<const char*>(seq), seq[3]);
        if (lossy && table_->CodePoints[b - 0x80] == 0) *lossy = true;
        pos = end + 1;
    }
    return out;
}

std::string TCodePage::FromUtf8(std::string_view utf8) const
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const size_t start = pos;
        const char32_t cp = Utf8Decode(utf8, pos);
        const bool malformed = cp == 0xFFFD && pos - start == 1;
        if (utf8_) {
            if (malformed)
                out += '?';
            else
                out.append(utf8.data() + start, pos - start);
        } else {
            // Zero stands for both malformed and missing. It cannot hide a real mapping, since
            // ASCII, including the zero byte, was copied above.
            const uint8_t mapped = malformed ? 0 : ByteOf(cp);
            out += mapped ? static_cast<char>(mapped) : '?';
        }
    }
    return out;
}

// Malformed bytes are reported as U+FFFD, and just once, because duplicates are recognised by code
// point.
std::string TCodePage::MissingChars(std::string_view utf8) const
{
    std::string missing;
    std::vector<char32_t> seen;
    size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const size_t start = pos;
        const char32_t cp = Utf8Decode(utf8, pos);
        const bool malformed = cp == 0xFFFD && pos - start == 1;
        if (utf8_ ? !malformed : (!malformed && ByteOf(cp) != 0)) continue;
        if (std::find(seen.begin(), seen.end(), cp) != seen.end()) continue;
        seen.push_back(cp);
        Utf8Append(missing, cp);
    }
    return missing;
}

// The result is a view into `stored`. With the bytes 61 C3 A9 and a limit of 2, the first
// character ends at 1 and the second at 3, so only the first byte is kept.
std::string_view TCodePage::CutStored(std::string_view stored, size_t maxBytes) const
{
    if (stored.size() <= maxBytes) return stored;
    if (!utf8_) return stored.substr(0, maxBytes);
    size_t pos = 0, last = 0;
    while (pos < stored.size()) {
        Utf8Decode(stored, pos);
        if (pos > maxBytes) break;
        last = pos;
    }
    return stored.substr(0, last);
}

const TCodePage* CharsetFromKludge(std::string_view value, const TCodePage& ibmPc)
{
    value = TrimBlanks(value);
    // The identifier is the first word; the level after it is not needed to know the set
    // (writers disagree about it, "UTF-8 2" and "CP866 3" occur).
    size_t end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '\t') ++end;
    const std::string_view id = value.substr(0, end);
    if (id.empty()) return nullptr;
    // A base's messages mostly name one set: the last answer is kept for the next message.
    thread_local struct {
        std::string Id;
        const TCodePage* IbmPc = nullptr;
        const TCodePage* Page = nullptr;
    } last;
    // The address of `ibmPc` is part of the key because the answer for IBMPC depends on it. It
    // starts as null, so a thread's first call always does the lookup. Unknown names are
    // remembered too, as a null page.
    if (last.IbmPc == &ibmPc && last.Id == id) return last.Page;
    const TCodePage* page = Canonical(id).View() == "IBMPC" ? &ibmPc : TCodePage::Find(id);
    // The identifier is copied because `id` points into the caller's buffer.
    last.Id.assign(id);
    last.IbmPc = &ibmPc;
    last.Page = page;
    return page;
}

// The hyphen in names such as "LATIN-1" does no harm when the value is read back, since Canonical
// drops it.
std::string CharsetKludgeValue(const TCodePage& page)
{
    return std::string(page.Name()) + " " + std::to_string(page.Level());
}

// `value` is a view into `kludge` and is left untouched when the result is false.
bool IsCharsetKludge(std::string_view kludge, std::string_view* value)
{
    size_t skip = 0;
    // Most kludges are something else: the first letter tells.
    if (kludge.empty() || (kludge[0] != 'C' && kludge[0] != 'c')) return false;
    if (StartsNoCase(kludge, "CHRS:"))
        skip = 5;
    else if (StartsNoCase(kludge, "CHARSET:"))
        skip = 8;
    else
        return false;
    if (value) *value = TrimBlanks(kludge.substr(skip));
    return true;
}

// A kludge naming an unknown set does not end the search; a later one may still decide. The eight
// bytes tested first are the length of "CHARSET:", the longer of the two names.
const TCodePage* FindCharsetKludge(std::string_view stored, const TCodePage& ibmPc)
{
    size_t pos = 0;
    while ((pos = stored.find('\x01', pos)) != std::string_view::npos) {
        ++pos;
        // The names the kludge begins with hold no line end: only a line that begins with one
        // is looked at to its end.
        if (!IsCharsetKludge(stored.substr(pos, 8), nullptr)) continue;
        size_t end = pos;
        while (end < stored.size() && stored[end] != '\r' && stored[end] != '\n' &&
               stored[end] != '\0' && stored[end] != '\x01')
            ++end;
        std::string_view value;
        if (IsCharsetKludge(stored.substr(pos, end - pos), &value))
            if (const TCodePage* page = CharsetFromKludge(value, ibmPc)) return page;
        // `end` may rest on the 0x01 of the next kludge, so the search resumes on it and not after
        // it.
        pos = end;
    }
    return nullptr;
}

// `pos` must be less than the size of `s`. For E2 82 AC the lead byte gives 2, the next makes it
// 0x82 and the last 0x20AC, and `pos` moves by 3.
char32_t Utf8Decode(std::string_view s, size_t& pos)
{
    const unsigned char b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The ranges of the second byte follow the table of well-formed sequences of the Unicode
    // standard: they exclude overlong forms, surrogates and code points beyond U+10FFFF.
    size_t len = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text consumes only its lead byte; the bytes after it
    // are then judged on their own.
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (size_t i = 1; i < len; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[pos + i]);
        // The narrowed range applies to the second byte only. `pos` still points at the lead byte
        // here, so a failure skips just that one, and a valid character right after it is not
        // swallowed.
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

// The code point is not checked: a surrogate would be written as three bytes that Utf8Decode
// refuses. As an example, 0x416 takes the two-byte branch and gives D0 96.
void Utf8Append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t Utf8Length(std::string_view s)
{
    size_t n = 0, pos = 0;
    while (pos < s.size()) {
        Utf8Decode(s, pos);
        ++n;
    }
    return n;
}

// A character is one code point, so a combining mark counts by itself. A `start` past the end
// gives an empty string.
std::string Utf8Mid(std::string_view s, size_t start, size_t count)
{
    size_t pos = 0, idx = 0;
    while (pos < s.size() && idx < start) {
        Utf8Decode(s, pos);
        ++idx;
    }
    const size_t from = pos;
    size_t taken = 0;
    // Counting the characters taken, instead of comparing with start + count, avoids an overflow
    // when `count` is npos.
    while (pos < s.size() && taken < count) {
        Utf8Decode(s, pos);
        ++taken;
    }
    return std::string(s.substr(from, pos - from));
}

std::string Utf8Left(std::string_view s, size_t count)
{
    return Utf8Mid(s, 0, count);
}

std::string Utf8CutBytes(std::string_view s, size_t maxBytes)
{
    return std::string(TCodePage::Utf8().CutStored(s, maxBytes));
}

}  // namespace ftn
