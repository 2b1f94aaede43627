// The JSON strings of kestro-cli: plain text copied in runs, the escapes JSON needs, and bytes
// that are no UTF-8 escaped one by one, so that the output is valid UTF-8 whatever a base holds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "JsonText.h"

namespace {

struct TJsonCase {
    const char* Name;
    std::string Text;
    std::string Json;  // without the quotes around it
};
void PrintTo(const TJsonCase& row, std::ostream* os)
{
    *os << row.Name;
}

class JsonText : public ::testing::TestWithParam<TJsonCase> {};

TEST_P(JsonText, QuotesAndEscapes)
{
    const TJsonCase& c = GetParam();
    EXPECT_EQ(cli::JsonString(c.Text), "\"" + c.Json + "\"");
    // Appending keeps what the buffer held.
    std::string out = "[1,";
    cli::AppendJsonString(out, c.Text);
    EXPECT_EQ(out, "[1,\"" + c.Json + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonText,
    ::testing::Values(
        TJsonCase{"Empty", "", ""}, TJsonCase{"Plain", "Hello, All!", "Hello, All!"},
        TJsonCase{"QuoteAndBackslash", "say \"C:\\\"", "say \\\"C:\\\\\\\""},
        TJsonCase{"ShortEscapes", "a\tb\rc\nd", "a\\tb\\rc\\nd"},
        TJsonCase{"OtherControlsAndDel", std::string("\x01MSGID\x1f\x7f\0", 9),
                  "\\u0001MSGID\\u001f\\u007f\\u0000"},
        TJsonCase{"Utf8KeptBetweenEscapes", "\"Жук\" 🐞\t€", "\\\"Жук\\\" 🐞\\t€"},
        TJsonCase{"RawByteAmongText", "2:5020/1 \x8f\xe0 end", "2:5020/1 \\u008f\\u00e0 end"},
        TJsonCase{"LoneContinuation", "\x80", "\\u0080"},
        TJsonCase{"SequenceCutAtTheEnd", "ok \xD0", "ok \\u00d0"},
        TJsonCase{"FourByteSequenceCutShort", "\xF0\x9F\x90", "\\u00f0\\u009f\\u0090"},
        TJsonCase{"Overlong", "\xC0\xAF \xE0\x80\xAF", "\\u00c0\\u00af \\u00e0\\u0080\\u00af"},
        TJsonCase{"Surrogate", "\xED\xA0\x80", "\\u00ed\\u00a0\\u0080"},
        TJsonCase{"BeyondUnicode", "\xF4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"}),
    [](const ::testing::TestParamInfo<TJsonCase>& info) { return std::string(info.param.Name); });

TEST(JsonTextRuns, ABytePlacedAnywhereInALongTextIsEscapedAsOnItsOwn)
{
    // Plain text is taken in pieces of eight bytes; a byte that needs care must be found at
    // every place of such a piece, and a text may end inside one.
    for (const char c : {'"', '\\', '\x1f', '\x7f', '\x80', '\xff', ' ', '~', '!', '#', '[', ']'}) {
        const std::string alone = cli::JsonString(std::string(1, c));
        for (size_t at = 0; at <= 17; ++at) {
            const std::string head(at, 'a'), tail(at % 11, 'z');
            EXPECT_EQ(cli::JsonString(head + c + tail),
                      "\"" + head + alone.substr(1, alone.size() - 2) + tail + "\"")
                << int(static_cast<unsigned char>(c)) << " at " << at;
        }
    }
}

TEST(TermTextRuns, AControlPlacedAnywhereInALongTextIsShownAsOnItsOwn)
{
    // What a terminal shows as it is goes in pieces of eight bytes too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x1b", "^["},    {"\x07", "\\x07"},       {"\x7f", "\\x7f"}, {"\r", "\\x0d"},
        {"\x80", "\\x80"}, {"\xc2\x9b", "\\u009b"}, {"\t", "\t"},      {"\n", "\n"},
        {"~", "~"},        {"\xd0\x96", "\xd0\x96"}};
    for (const auto& [c, shown] : cases) {
        EXPECT_EQ(cli::TermText(c), shown);
        for (size_t at = 0; at <= 17; ++at) {
            const std::string head(at, 'a'), tail(at % 11, 'z');
            EXPECT_EQ(cli::TermText(head + c + tail), head + shown + tail) << shown << " at " << at;
        }
    }
}

}  // namespace
