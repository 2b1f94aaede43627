// Character sets of stored text, the CHRS kludge that names them, and UTF-8 text helpers.
//
// Message bases and tosser files hold text in a character set of their own: a single-byte code
// page (CP866, CP437, LATIN-1, ...) or UTF-8. In memory the library holds UTF-8. A message names
// its set in a CHRS kludge ("CHRS: CP866 2"); one without a known CHRS is in the set its area
// is configured with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ftn {

namespace cptables {
struct TTable;
}

class TCodePage {
public:
    // The set of that name, in any letter case, with or without "-" and "_": the identifiers a
    // CHRS kludge uses ("CP866", "LATIN-1", "KOI8-R", "UTF-8"), the numbers and IBM names
    // ("866", "IBM866"), the ISO and Windows names ("ISO-8859-1", "WINDOWS-1251"), and the
    // aliases FTN software writes ("IBMPC" for CP437, "+7_FIDO" for CP866). nullptr when unknown.
    static const TCodePage* Find(std::string_view name);
    static const TCodePage& Default();  // CP866, the set of Russian-speaking nets
    static const TCodePage& Utf8();
    static const TCodePage& Cp437();
    // Every set, single-byte ones first in the order of their names, UTF-8 last.
    static std::span<const TCodePage* const> All();

    // The identifier written into a CHRS kludge, e.g. "CP866", "LATIN-1", "UTF-8".
    const char* Name() const { return name_; }
    // The CHRS level: 2 for an 8-bit set, 4 for UTF-8.
    int Level() const { return utf8_ ? 4 : 2; }
    bool IsUtf8() const { return utf8_; }

    // Stored bytes to UTF-8. A byte the set leaves undefined, and in UTF-8 every byte of a
    // malformed sequence, becomes U+FFFD; `lossy` (when given) is set when that happened, so
    // that the caller can keep the stored bytes for writing the text back unchanged.
    std::string ToUtf8(std::string_view stored, bool* lossy = nullptr) const;
    // UTF-8 to stored bytes; a character the set lacks becomes "?", as does a malformed byte.
    std::string FromUtf8(std::string_view utf8) const;
    // The characters of a UTF-8 text that the set lacks (and that FromUtf8 writes as "?"), each
    // once, in the order they first occur; empty when the set holds all of them.
    std::string MissingChars(std::string_view utf8) const;
    // The longest prefix of stored bytes of at most `maxBytes` bytes that does not split a
    // character (in UTF-8, a sequence).
    std::string_view CutStored(std::string_view stored, size_t maxBytes) const;

    // The sets are constant data (CodePageTables.h): nothing is built when the program starts.
    constexpr TCodePage(const char* name, const cptables::TTable& table)
        : name_(name), table_(&table)
    {
    }
    constexpr explicit TCodePage(const char* name) : name_(name), utf8_(true) {}

private:
    // The stored byte of a code point of the upper half, or 0 when the set lacks it.
    uint8_t ByteOf(char32_t cp) const;

    const char* name_;
    bool utf8_ = false;
    const cptables::TTable* table_ = nullptr;  // of a single-byte set
};

// The set named by the value of a CHRS or CHARSET kludge, "<identifier> [<level>]" in any
// letter case ("CP866 2", "utf-8 4", "LATIN-1"); nullptr when it names no known set. IBMPC is
// ambiguous in practice: it stands for `ibmPc` (CP437 unless the user says otherwise).
const TCodePage* CharsetFromKludge(std::string_view value, const TCodePage& ibmPc);
// The value of the CHRS kludge that names `page`: "CP866 2", "UTF-8 4".
std::string CharsetKludgeValue(const TCodePage& page);
// Whether a kludge line (its text after the 0x01) is a CHRS or CHARSET kludge, in any case;
// `value` (when given) receives what follows the colon, blanks removed.
bool IsCharsetKludge(std::string_view kludge, std::string_view* value = nullptr);
// The set named by the first CHRS or CHARSET kludge in stored message bytes (kludge lines begin
// with 0x01 and end at a carriage return, a line feed, a zero byte or the next 0x01) that names
// a known set; nullptr when there is none. The names are ASCII in every set, so the bytes are
// searched before they are decoded.
const TCodePage* FindCharsetKludge(std::string_view stored, const TCodePage& ibmPc);

// Number of characters of a UTF-8 text (malformed bytes count one each).
size_t Utf8Length(std::string_view s);
// The first `count` characters of a UTF-8 text.
std::string Utf8Left(std::string_view s, size_t count);
// Characters from the 0-based character index `start`, at most `count` of them.
std::string Utf8Mid(std::string_view s, size_t start, size_t count = std::string::npos);
// The longest prefix of `s` of at most `maxBytes` bytes that does not cut a character.
std::string Utf8CutBytes(std::string_view s, size_t maxBytes);
// Decodes one character at `pos` (advancing it). Only well-formed UTF-8 is taken: a byte that
// does not begin a complete, shortest-form sequence of a code point up to U+10FFFF outside the
// surrogates gives U+FFFD and advances by one.
char32_t Utf8Decode(std::string_view s, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);

}  // namespace ftn
