#include "JsonText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace cli {

namespace {

// The bytes copied as they are: printable ASCII but the quote and the backslash. Most text is
// made of them, and runs of them are copied in one piece.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

// Whether the eight bytes of `word` are all plain (see kPlain): none below 0x20, none of 0x7F or
// above, no quote and no backslash. Exact, so that runs are copied eight bytes at a time.
bool AllPlain(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;
    return !(below | (word & kHighs) | hasZero(word ^ (kOnes * 0x7F)) |
             hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\')));
}

// The length of the valid UTF-8 sequence at s[i] (a byte of 0x80 or more), 0 when the byte there
// starts none.
size_t Utf8SequenceAt(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (len > s.size() - i) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are no valid UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendEscape(std::string& out, unsigned char c)
{
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
    out.append(escape, sizeof escape);
}

// The bytes a terminal shows as they are: printable ASCII, the tab and the line end.
constexpr std::array<bool, 256> kTermPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = true;
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

// Whether the eight bytes of `word` are all printable ASCII (0x20 to 0x7E).
bool AllPrintable(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;
    const uint64_t del = word ^ (kOnes * 0x7F);
    return !(below | (word & kHighs) | ((del - kOnes) & ~del & kHighs));
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s, bool bytes)
{
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        size_t end = i;
        for (uint64_t word; s.size() - end >= sizeof word; end += sizeof word) {
            std::memcpy(&word, s.data() + end, sizeof word);
            if (!AllPlain(word)) break;
        }
        while (end < s.size() && kPlain[static_cast<unsigned char>(s[end])]) ++end;
        out.append(s.data() + i, end - i);
        if (end == s.size()) break;
        i = end;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 && !bytes) {
            if (const size_t len = Utf8SequenceAt(s, i)) {
                out.append(s.data() + i, len);
                i += len;
                continue;
            }
        }
        AppendEscape(out, c);
        ++i;
    }
    out += '"';
}

std::string JsonString(std::string_view s, bool bytes)
{
    std::string out;
    out.reserve(s.size() + 2);
    AppendJsonString(out, s, bytes);
    return out;
}

std::string TermText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    AppendTermText(out, s);
    return out;
}

void AppendTermText(std::string& out, std::string_view s)
{
    static const char* const kHex = "0123456789abcdef";
    for (size_t i = 0; i < s.size();) {
        // Runs of what stays as it is are copied in one piece, eight bytes at a time.
        size_t end = i;
        for (uint64_t word; s.size() - end >= sizeof word; end += sizeof word) {
            std::memcpy(&word, s.data() + end, sizeof word);
            if (!AllPrintable(word)) break;
        }
        while (end < s.size() && kTermPlain[static_cast<unsigned char>(s[end])]) ++end;
        out.append(s.data() + i, end - i);
        if (end == s.size()) break;
        i = end;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t len = Utf8SequenceAt(s, i);
            if (len == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                const auto cp = static_cast<unsigned char>(s[i + 1]);
                out += "\\u00";
                out += kHex[cp >> 4];
                out += kHex[cp & 0xF];
            } else if (len == 0 && c < 0xA0) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out.append(s.substr(i, len == 0 ? 1 : len));
            }
            i += len == 0 ? 1 : len;
            continue;
        }
        if (c == 0x1B) {
            out += "^[";
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
}

}  // namespace cli
