#include "CodePage.h"

#include <array>
#include <map>

#include "CodePageTables.h"

namespace ftn {

namespace {

const TCodePage cp437("CP437", cptables::kCP437);
const TCodePage cp850("CP850", cptables::kCP850);
const TCodePage cp866("CP866", cptables::kCP866);
const TCodePage koi8r("KOI8-R", cptables::kKOI8_R);
const TCodePage latin1("ISO-8859-1", cptables::kISO_8859_1);
const TCodePage cp1251("CP1251", cptables::kCP1251);

std::string Canonical(std::string_view name)
{
    std::string s;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return s;
}

}  // namespace

const TCodePage* TCodePage::Find(std::string_view name)
{
    static const std::map<std::string, const TCodePage*> byName = {
        {"CP437", &cp437},   {"437", &cp437},     {"IBM437", &cp437}, {"CP850", &cp850},
        {"850", &cp850},     {"IBM850", &cp850},  {"CP866", &cp866},  {"866", &cp866},
        {"IBM866", &cp866},  {"KOI8R", &koi8r},   {"KOI8", &koi8r},   {"ISO88591", &latin1},
        {"LATIN1", &latin1}, {"CP1251", &cp1251}, {"1251", &cp1251},  {"WINDOWS1251", &cp1251},
    };
    auto it = byName.find(Canonical(name));
    return it == byName.end() ? nullptr : it->second;
}

const TCodePage& TCodePage::Default()
{
    return cp866;
}

std::string TCodePage::ToUtf8(std::string_view oem) const
{
    std::string out;
    out.reserve(oem.size() + oem.size() / 2);
    for (unsigned char b : oem) {
        if (b < 0x80)
            out += static_cast<char>(b);
        else
            Utf8Append(out, upper_[b - 0x80] ? upper_[b - 0x80] : 0xFFFD);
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
        const char32_t cp = Utf8Decode(utf8, pos);
        char mapped = '?';
        if (cp != 0xFFFD) {
            for (int i = 0; i < 128; ++i)
                if (upper_[i] == cp) {
                    mapped = static_cast<char>(0x80 + i);
                    break;
                }
        }
        out += mapped;
    }
    return out;
}

char32_t Utf8Decode(std::string_view s, size_t& pos)
{
    const unsigned char b0 = static_cast<unsigned char>(s[pos]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<size_t>(len) > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += static_cast<size_t>(len);
    return cp;
}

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

std::string Utf8Mid(std::string_view s, size_t start, size_t count)
{
    size_t pos = 0, idx = 0;
    while (pos < s.size() && idx < start) {
        Utf8Decode(s, pos);
        ++idx;
    }
    const size_t from = pos;
    size_t taken = 0;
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
    if (s.size() <= maxBytes) return std::string(s);
    size_t pos = 0, last = 0;
    while (pos < s.size()) {
        Utf8Decode(s, pos);
        if (pos > maxBytes) break;
        last = pos;
    }
    return std::string(s.substr(0, last));
}

}  // namespace ftn
