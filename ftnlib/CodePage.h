// Single-byte OEM code pages and UTF-8 text helpers.
//
// Message bases and tosser files hold text in a single-byte code page; in memory the library
// holds UTF-8. Conversion keeps the character count: one byte on disk is one character in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ftn {

class TCodePage {
public:
    // The code page of that name ("CP866", "cp437", "KOI8-R", "ISO-8859-1", "CP1251", "CP850",
    // also "866", "IBM866", "LATIN1"); nullptr when unknown.
    static const TCodePage* Find(std::string_view name);
    static const TCodePage& Default();  // CP866

    const char* Name() const { return name_; }
    // Bytes of this code page to UTF-8. Bytes below 0x80 pass unchanged; an undefined byte
    // becomes U+FFFD.
    std::string ToUtf8(std::string_view oem) const;
    // UTF-8 to bytes of this code page; a character the code page lacks becomes "?", as does a
    // malformed UTF-8 sequence.
    std::string FromUtf8(std::string_view utf8) const;

    TCodePage(const char* name, const uint16_t* upper) : name_(name), upper_(upper) {}

private:
    const char* name_;
    const uint16_t* upper_;  // code points of bytes 0x80..0xFF
};

// Number of characters of a UTF-8 text (malformed bytes count one each).
size_t Utf8Length(std::string_view s);
// The first `count` characters of a UTF-8 text.
std::string Utf8Left(std::string_view s, size_t count);
// Characters from the 0-based character index `start`, at most `count` of them.
std::string Utf8Mid(std::string_view s, size_t start, size_t count = std::string::npos);
// The longest prefix of `s` of at most `maxBytes` bytes that does not cut a character.
std::string Utf8CutBytes(std::string_view s, size_t maxBytes);
// Decodes one character at `pos` (advancing it); malformed bytes give U+FFFD and advance by one.
char32_t Utf8Decode(std::string_view s, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);

}  // namespace ftn
