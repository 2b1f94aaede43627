// The character sets, the CHRS kludge table and UTF-8 validation.
#include <gtest/gtest.h>

#include "CodePage.h"

using namespace ftn;

namespace {

// One row of the kludge table. IbmPcIs866 has a default, so a row that leaves it out runs with
// IBMPC read as CP437.
struct TChrsCase {
    const char* Name;
    const char* Value;  // of the CHRS kludge
    const char* Set;    // expected set, nullptr for none
    bool IbmPcIs866 = false;
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const TChrsCase& row, std::ostream* os)
{
    *os << row.Name;
}

class CharsetKludge : public ::testing::TestWithParam<TChrsCase> {};

TEST_P(CharsetKludge, NamesTheSet)
{
    const TChrsCase& c = GetParam();
    // The second argument of CharsetFromKludge settles what IBMPC stands for: the same value
    // "IBMPC 2" gives CP437 in one row and CP866 in the row that sets the flag.
    const TCodePage& ibmPc = c.IbmPcIs866 ? TCodePage::Default() : TCodePage::Cp437();
    const TCodePage* page = CharsetFromKludge(c.Value, ibmPc);
    // A row without a set expects no page at all, and must return here because the checks below
    // dereference the page.
    if (!c.Set) {
        EXPECT_EQ(page, nullptr) << c.Value;
        return;
    }
    ASSERT_NE(page, nullptr) << c.Value;
    EXPECT_STREQ(page->Name(), c.Set);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, CharsetKludge,
    ::testing::Values(
        TChrsCase{"Cp437", "CP437 2", "CP437"}, TChrsCase{"Cp848", "CP848 2", "CP848"},
        TChrsCase{"Cp850", "CP850 2", "CP850"}, TChrsCase{"Cp852", "CP852 2", "CP852"},
        TChrsCase{"Cp866", "CP866 2", "CP866"}, TChrsCase{"Cp1250", "CP1250 2", "CP1250"},
        TChrsCase{"Cp1251", "CP1251 2", "CP1251"}, TChrsCase{"Cp1252", "CP1252 2", "CP1252"},
        TChrsCase{"Latin1", "LATIN-1 2", "LATIN-1"}, TChrsCase{"Latin2", "LATIN-2 2", "LATIN-2"},
        TChrsCase{"Latin5", "LATIN-5 2", "LATIN-5"}, TChrsCase{"Latin9", "LATIN-9 2", "LATIN-9"},
        TChrsCase{"Koi8r", "KOI8-R 2", "KOI8-R"}, TChrsCase{"Koi8u", "KOI8-U 2", "KOI8-U"},
        TChrsCase{"Utf8", "UTF-8 4", "UTF-8"},
        // What writers put there besides the identifiers of the standard.
        TChrsCase{"MissingLevel", "CP866", "CP866"}, TChrsCase{"LowerCase", "utf-8 4", "UTF-8"},
        TChrsCase{"WrongLevel", "UTF-8 2", "UTF-8"}, TChrsCase{"Blanks", "  KOI8-R   2 ", "KOI8-R"},
        TChrsCase{"Fido7", "+7_FIDO 2", "CP866"}, TChrsCase{"IsoName", "ISO-8859-1 2", "LATIN-1"},
        TChrsCase{"Koi8", "KOI8 2", "KOI8-R"}, TChrsCase{"IbmPcIs437", "IBMPC 2", "CP437"},
        TChrsCase{"IbmPcMapped", "IBMPC 2", "CP866", true},
        TChrsCase{"Unknown", "EBCDIC 2", nullptr}, TChrsCase{"Empty", "", nullptr},
        // 7-bit national sets are not kept: their messages read in the area's set.
        TChrsCase{"Ascii", "ASCII 1", nullptr}, TChrsCase{"German", "GERMAN 1", nullptr}),
    [](const auto& info) { return info.param.Name; });

TEST(CodePage, FindsTheCharsetKludgeInStoredBytes)
{
    // None of the kludges below says IBMPC, so this argument does not decide the results.
    const TCodePage& ibm = TCodePage::Cp437();
    // The literal is split before CHRS because a hex escape takes every hex digit that follows:
    // "\x01C" would be one character, 0x1C, and the kludge would be lost. MSGID and PID need no
    // split, as M and P are not hex digits.
    EXPECT_STREQ(FindCharsetKludge("\x01MSGID: 1:2/3 4\r\x01"
                                   "CHRS: LATIN-1 2\rtext",
                                   ibm)
                     ->Name(),
                 "LATIN-1");
    // Squish control information has no line ends between its kludges.
    EXPECT_STREQ(FindCharsetKludge("\x01PID: x\x01"
                                   "CHARSET: KOI8-R\x01TZUTC: 0300",
                                   ibm)
                     ->Name(),
                 "KOI8-R");
    // The kludge name matches in lower case too, and the value may run to the end of the text with
    // no line end after it.
    EXPECT_STREQ(FindCharsetKludge("\x01"
                                   "chrs: utf-8 4",
                                   ibm)
                     ->Name(),
                 "UTF-8");
    // An unknown set gives way to a later known one; a text line is no kludge.
    EXPECT_STREQ(FindCharsetKludge("\x01"
                                   "CHRS: MAC 2\r\x01"
                                   "CHARSET: CP850\r",
                                   ibm)
                     ->Name(),
                 "CP850");
    // The first line lacks the \x01 that makes a kludge, and the second has a name that merely
    // begins with CHRS, so neither counts.
    EXPECT_EQ(FindCharsetKludge("CHRS: CP437 2\r\x01"
                                "CHRSX: CP437 2\r",
                                ibm),
              nullptr);
    // The value to write is the set's name, a blank and its level: 2 for CP866, 4 for UTF-8.
    EXPECT_EQ(CharsetKludgeValue(TCodePage::Default()), "CP866 2");
    EXPECT_EQ(CharsetKludgeValue(TCodePage::Utf8()), "UTF-8 4");
}

// One byte of each table against the character the set's definition gives it.
TEST(CodePage, TablesHoldTheCharactersOfTheirSets)
{
    struct {
        const char* Set;
        char Byte;
        const char* Utf8;
    } cases[] = {
        {"CP437", '\x9B', "¢"},   {"CP848", '\xF2', "Ґ"},   {"CP850", '\x9B', "ø"},
        {"CP852", '\xA5', "ą"},   {"CP866", '\x80', "А"},   {"CP1250", '\x8A', "Š"},
        {"CP1251", '\xC0', "А"},  {"CP1252", '\x80', "€"},  {"LATIN-1", '\xE9', "é"},
        {"LATIN-2", '\xA1', "Ą"}, {"LATIN-5", '\xF0', "ğ"}, {"LATIN-9", '\xA4', "€"},
        {"KOI8-R", '\xC1', "а"},  {"KOI8-U", '\xA4', "є"},
    };
    for (const auto& c : cases) {
        const TCodePage* page = TCodePage::Find(c.Set);
        ASSERT_NE(page, nullptr) << c.Set;
        // Each pair is checked both ways, so a table that decodes well but encodes badly is
        // caught. In CP866 the byte 0x80 must give the Cyrillic capital А, which is two bytes in
        // UTF-8, and that letter must give 0x80 back.
        EXPECT_EQ(page->ToUtf8(std::string(1, c.Byte)), c.Utf8) << c.Set;
        EXPECT_EQ(page->FromUtf8(c.Utf8), std::string(1, c.Byte)) << c.Set;
        EXPECT_EQ(page->Level(), 2);
    }
    // The 14 single-byte sets listed above and UTF-8 make 15; a set added to the code needs this
    // number raised and should get a row above.
    EXPECT_EQ(TCodePage::All().size(), 15u);
    // Addresses are compared, so a lookup by another spelling has to return the very object that
    // Utf8() returns, not an equal copy.
    EXPECT_EQ(TCodePage::Find("utf8"), &TCodePage::Utf8());
    EXPECT_EQ(TCodePage::Find("windows-1251")->Name(), std::string("CP1251"));
}

TEST(CodePage, InvalidBytesBecomeReplacementCharacters)
{
    const TCodePage& utf8 = TCodePage::Utf8();
    const std::string fffd = "\xEF\xBF\xBD";
    // Each byte that cannot be part of a well-formed sequence gives one U+FFFD. ED A0 80 would
    // encode a surrogate, and A0 may not follow ED, so all three bytes are replaced one by one.
    // After E9 a continuation byte is due, but "!" is none: only E9 is replaced and "!" stays.
    struct {
        const char* Name;
        std::string Stored;
        std::string Read;
    } cases[] = {
        {"lone continuation", "a\x80z", "a" + fffd + "z"},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"cut at the end", "Ж\xD0", "Ж" + fffd},
        {"Latin-1 read as UTF-8", "caf\xE9!", "caf" + fffd + "!"},
    };
    for (const auto& c : cases) {
        bool lossy = false;
        EXPECT_EQ(utf8.ToUtf8(c.Stored, &lossy), c.Read) << c.Name;
        EXPECT_TRUE(lossy) << c.Name;
    }
    bool lossy = false;
    // A U+FFFD that was stored as such is valid text, so the flag has to come from the decoding
    // and not from a search of the result for that character.
    EXPECT_EQ(utf8.ToUtf8("Жук \xF0\x9F\x90\x9E " + fffd, &lossy), "Жук 🐞 " + fffd);
    EXPECT_FALSE(lossy) << "well-formed text, a stored U+FFFD included";

    // A byte a single-byte set leaves undefined.
    const TCodePage& cp1252 = *TCodePage::Find("CP1252");
    // The flag is still false from the check above, so it is this call that has to set it.
    EXPECT_EQ(cp1252.ToUtf8("\x81", &lossy), fffd);
    EXPECT_TRUE(lossy);
}

TEST(CodePage, LongTextDecodesAsItsBytesDoOneByOne)
{
    // ASCII runs are taken in pieces of eight bytes: an 8-bit byte at any place of such a piece,
    // and a text that ends inside one, read as they do byte by byte.
    const TCodePage& cp866 = *TCodePage::Find("CP866");
    // Offsets 0 to 17 put the two 8-bit bytes at each place of the first two pieces and into the
    // third, and the tail of at % 11 letters varies where the text ends. With at = 7 the bytes lie
    // on both sides of the first border, and the text is 7 + 2 + 7 = 16 bytes long.
    for (size_t at = 0; at <= 17; ++at) {
        const std::string stored = std::string(at, 'a') + "\x8f\xe0" + std::string(at % 11, 'b');
        std::string oneByOne;
        for (char c : stored) oneByOne += cp866.ToUtf8(std::string(1, c));
        EXPECT_EQ(cp866.ToUtf8(stored), oneByOne) << at;
    }
}

TEST(CodePage, ReportsTheCharactersASetLacks)
{
    const std::string text = "Привет, café € ✓ €\n";
    // Each missing character is named once, in the order of first appearance, although € occurs
    // twice; the conversion below still puts a "?" for every occurrence, four in all.
    EXPECT_EQ(TCodePage::Default().MissingChars(text), "é€✓");
    EXPECT_EQ(TCodePage::Default().FromUtf8(text),
              TCodePage::Default().FromUtf8("Привет, caf? ? ? ?\n"));
    EXPECT_EQ(TCodePage::Find("LATIN-9")->MissingChars(text), "Привет✓");
    EXPECT_EQ(TCodePage::Utf8().MissingChars(text), "");
    EXPECT_EQ(TCodePage::Utf8().FromUtf8(text), text);
}

TEST(CodePage, CutsStoredTextAtACharacterBoundary)
{
    const std::string name = "Ж" + std::string(35, 'a');  // 37 bytes in UTF-8
    EXPECT_EQ(TCodePage::Utf8().CutStored(name, 36), "Ж" + std::string(34, 'a'));
    const std::string cyrillic = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";  // 19 letters, 38 bytes
    EXPECT_EQ(TCodePage::Utf8().CutStored(cyrillic, 36), "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
    // Byte 35 is the first half of the 18th letter, so the whole letter goes and 17 letters, 34
    // bytes, remain.
    EXPECT_EQ(TCodePage::Utf8().CutStored(cyrillic, 35), "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
    // Bytes of a single-byte set are characters; an accidental UTF-8 pattern is no sequence.
    std::string text;
    // In CP866 this pair is E0 A0, which looks like the start of a three-byte UTF-8 sequence. The
    // 38 bytes must still be cut at exactly 36, with nothing dropped to reach a supposed boundary.
    for (int i = 0; i < 19; ++i) text += "ра";
    const std::string cp866 = TCodePage::Default().FromUtf8(text);
    EXPECT_EQ(TCodePage::Default().CutStored(cp866, 36).size(), 36u);
}

}  // namespace
