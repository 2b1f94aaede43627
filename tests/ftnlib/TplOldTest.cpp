/*
 * Checks a template engine that replaces @name tokens in lines of text with what registered
 * handlers return. Tokens are registered first, then the template lines are set, then Expand
 * appends the result to a list, parsing by itself if the lines changed since the last parse.
 * Parsing turns a known token into byte 0x02 and a one-byte token number. The limit of 255 tokens,
 * the errors for bad numbers and the confusion with marker bytes in plain text all follow from
 * that form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TplOld.h"

using namespace ftn;

namespace {

// Shared by both handlers and not reset between tests, so a test that reads it must set it to zero
// first.
int g_calls = 0;

// Puts the name it receives in angle brackets, so an expected value shows which token was called
// and that the name arrives in upper case, however it was registered or written.
void NameHandler(TTpl&, const std::string& name, std::string& result)
{
    ++g_calls;
    result = "<" + name + ">";
}

void EmptyHandler(TTpl&, const std::string&, std::string& result)
{
    ++g_calls;
    result.clear();
}

// The order fixes the numbers: CName is 1, OName 2 and Empty 3. The tests with raw marker bytes
// depend on this.
const TTokenParams kTokens[] = {
    {"CName", NameHandler},
    {"OName", NameHandler},
    {"Empty", EmptyHandler},
};

// Uses a fresh TTpl per call, so no tokens or parse state carry over from one call to the next.
std::vector<std::string> ExpandLines(const std::vector<std::string>& lines)
{
    TTpl tpl;
    tpl.AddTokens(kTokens);
    tpl.Lines() = lines;
    std::vector<std::string> out;
    tpl.Expand(out);
    return out;
}

struct TExpandCase {
    const char* Name;
    const char* Line;
    const char* Expected;
};
void PrintTo(const TExpandCase& row, std::ostream* os)
{
    *os << row.Name;
}

class TplOldExpand : public ::testing::TestWithParam<TExpandCase> {};

TEST_P(TplOldExpand, ExpandsOneLine)
{
    const TExpandCase& c = GetParam();
    EXPECT_EQ(ExpandLines({c.Line}), std::vector<std::string>{c.Expected});
}

// A name is the whole run of ASCII letters after the @. @CNamex therefore looks up CNamex, finds
// nothing and stays as written, while a digit, an underscore, another @ or a non-ASCII byte ends
// the name and lets @CName match.
INSTANTIATE_TEST_SUITE_P(
    Cases, TplOldExpand,
    ::testing::Values(
        TExpandCase{"NoToken", "plain text, nothing else", "plain text, nothing else"},
        TExpandCase{"AtAtEnd", "mail me @", "mail me @"}, TExpandCase{"AtBlank", "a @ b", "a @ b"},
        TExpandCase{"AtAt", "@@", "@@"}, TExpandCase{"AtDigit", "@1", "@1"},
        TExpandCase{"LowerCase", "Hello @cname!", "Hello <CNAME>!"},
        TExpandCase{"MixedCase", "@cNaMe", "<CNAME>"},
        TExpandCase{"FollowedByDigit", "@CName1", "<CNAME>1"},
        TExpandCase{"FollowedByLetter", "@CNamex", "@CNamex"},
        TExpandCase{"FollowedByUnderscore", "@CName_x", "<CNAME>_x"},
        TExpandCase{"FollowedByToken", "@CName@OName", "<CNAME><ONAME>"},
        TExpandCase{"TwiceOnALine", "@CName and @CName", "<CNAME> and <CNAME>"},
        TExpandCase{"UnknownWordKeepsAt", "@Quoted @OName", "@Quoted <ONAME>"},
        TExpandCase{"MailAddress", "user@example.org", "user@example.org"},
        TExpandCase{"MailAddressWithTokenDomain", "user@OName.org", "user<ONAME>.org"},
        TExpandCase{"NonAsciiEndsName", "@CNameЖ", "<CNAME>Ж"},
        TExpandCase{"NonAsciiAfterAt", "@Жуков", "@Жуков"},
        TExpandCase{"EmptyResult", "[@Empty]", "[]"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TplOld, CallsTheHandlerOncePerOccurrence)
{
    g_calls = 0;
    ExpandLines({"@CName @OName @CName", "@Empty"});
    // Three calls for the first line and one for the second: the repeated @CName calls its handler
    // again.
    EXPECT_EQ(g_calls, 4);
}

TEST(TplOld, GivesOneOutputLinePerTemplateLine)
{
    EXPECT_TRUE(ExpandLines({}).empty());
    EXPECT_EQ(ExpandLines({"", "@Empty", "x"}), (std::vector<std::string>{"", "", "x"}));
}

TEST(TplOld, AppendsToTheOutputList)
{
    TTpl tpl;
    tpl.AddTokens(kTokens);
    tpl.Lines() = {"@OName"};
    std::vector<std::string> out{"before"};
    tpl.Expand(out);
    EXPECT_EQ(out, (std::vector<std::string>{"before", "<ONAME>"}));
}

TEST(TplOld, ExpandsLinesLongerThan255CharactersInFull)
{
    // The text is over 255 characters on both sides of the token, so a length kept in one byte
    // would cut either part.
    const std::string longText(400, 'x');
    const std::string tail(300, '.');
    const auto out = ExpandLines({longText + "@CName" + tail});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], longText + "<CNAME>" + tail);
}

TEST(TplOld, ParsesTokensToMarkerAndNumber)
{
    TTpl tpl;
    tpl.AddTokens(kTokens);
    tpl.Lines() = {"a@oname b @x"};
    EXPECT_FALSE(tpl.Parsed());
    tpl.Parse();
    EXPECT_TRUE(tpl.Parsed());
    // @oname is token 2 and shrinks to two bytes; @x is not registered and stays text. The space
    // after the second \x02 also ends the hex escape, which would otherwise take in the b.
    EXPECT_EQ(tpl.ParsedLines(), std::vector<std::string>{std::string("a\x02\x02 b @x")});
}

TEST(TplOld, ChangingLinesClearsParsedAndExpandParsesAgain)
{
    TTpl tpl;
    tpl.AddTokens(kTokens);
    tpl.Lines() = {"@CName"};
    tpl.Parse();
    tpl.Lines().push_back("@OName");
    EXPECT_FALSE(tpl.Parsed());
    std::vector<std::string> out;
    tpl.Expand(out);
    EXPECT_TRUE(tpl.Parsed());
    EXPECT_EQ(out, (std::vector<std::string>{"<CNAME>", "<ONAME>"}));
}

TEST(TplOld, TokensRegisteredAfterParsingAreNotSeenUntilParsedAgain)
{
    TTpl tpl;
    tpl.AddToken("CName", NameHandler);
    tpl.Lines() = {"@OName"};
    tpl.Parse();
    tpl.AddToken("OName", NameHandler);
    // Registering a token leaves the parsed form valid, so the next Expand still sees @OName as
    // the plain text it was when parsed.
    EXPECT_TRUE(tpl.Parsed());
    std::vector<std::string> out;
    tpl.Expand(out);
    EXPECT_EQ(out, std::vector<std::string>{"@OName"});
    tpl.Parse();
    // Expand appends, so the earlier result has to go first.
    out.clear();
    tpl.Expand(out);
    EXPECT_EQ(out, std::vector<std::string>{"<ONAME>"});
}

TEST(TplOld, NumbersTokensInRegistrationOrderAndFindsAnyCase)
{
    TTpl tpl;
    // The second argument is the index of the last record to take, not a count: 1 takes records 0
    // and 1.
    tpl.AddTokens(kTokens, 1);  // the first two records only
    EXPECT_EQ(tpl.TokenCount(), 2u);
    EXPECT_EQ(tpl.FindToken("cname"), 1u);
    EXPECT_EQ(tpl.FindToken("ONAME"), 2u);
    // Zero means not found, which is why numbering starts at 1.
    EXPECT_EQ(tpl.FindToken("Empty"), 0u);
    EXPECT_EQ(tpl.Token(2).Name, "ONAME");
}

TEST(TplOld, RejectsDuplicateAndEmptyNames)
{
    TTpl tpl;
    tpl.AddToken("CName", NameHandler);
    try {
        tpl.AddToken("cNAME", NameHandler);
        FAIL() << "duplicate accepted";
    } catch (const ETplError& e) {
        EXPECT_STREQ(e.what(), "Duplicate token cNAME");
    }
    try {
        tpl.AddToken("", NameHandler);
        FAIL() << "empty name accepted";
    } catch (const ETplError& e) {
        EXPECT_STREQ(e.what(), "Invalid TplToken name");
    }
    EXPECT_EQ(tpl.TokenCount(), 1u);
}

// Writes i in base 26 with A as zero, behind a fixed T: 0 gives TA, 26 gives TBA and 254, being 9
// * 26 + 20, gives TJU.
std::string TokenName(size_t i)
{
    // Letters only, so that every name is a valid token name: A, B, ..., Z, BA, BB, ...
    std::string name;
    // The test comes last so that zero still yields a letter.
    do {
        name.insert(name.begin(), static_cast<char>('A' + i % 26));
        i /= 26;
    } while (i != 0);
    return "T" + name;
}

TEST(TplOld, Accepts255TokensAndRejectsThe256th)
{
    TTpl tpl;
    for (size_t i = 0; i < 255; ++i) tpl.AddToken(TokenName(i), NameHandler);
    EXPECT_EQ(tpl.TokenCount(), 255u);
    try {
        tpl.AddToken("Another", NameHandler);
        FAIL() << "256th token accepted";
    } catch (const ETplError& e) {
        EXPECT_STREQ(e.what(), "Maximum of 255 tokens reached");
    }
    EXPECT_EQ(tpl.TokenCount(), 255u);

    // The last token's number, 255, survives the one-byte marker form.
    tpl.Lines() = {"@" + TokenName(254) + " @" + TokenName(0)};
    std::vector<std::string> out;
    tpl.Expand(out);
    // The numbers are 255 and 1. A marker byte read back as a signed char would turn 255 into -1.
    EXPECT_EQ(out, std::vector<std::string>{"<" + TokenName(254) + "> <" + TokenName(0) + ">"});
}

// Line is a std::string because one case holds a zero byte, at which a C string would end.
struct TMarkerCase {
    const char* Name;
    std::string Line;
};
void PrintTo(const TMarkerCase& row, std::ostream* os)
{
    *os << row.Name;
}

class TplOldMarkerInText : public ::testing::TestWithParam<TMarkerCase> {};

TEST_P(TplOldMarkerInText, RaisesAndKeepsEarlierLines)
{
    TTpl tpl;
    tpl.AddTokens(kTokens);
    tpl.Lines() = {"first @CName", GetParam().Line, "never reached"};
    std::vector<std::string> out;
    try {
        tpl.Expand(out);
        FAIL() << "marker byte accepted";
    } catch (const ETplError& e) {
        EXPECT_STREQ(e.what(), "Invalid token number in parsed template");
    }
    // Lines are appended as they are finished, so the error in the second leaves the first in
    // place and the third untouched.
    EXPECT_EQ(out, std::vector<std::string>{"first <CNAME>"});
}

// The explicit length 4 keeps the zero byte and the b after it. With three tokens registered, 4 is
// the first number out of range, and the last case has no number byte at all.
INSTANTIATE_TEST_SUITE_P(Cases, TplOldMarkerInText,
                         ::testing::Values(TMarkerCase{"NumberZero", std::string("a\x02\0b", 4)},
                                           TMarkerCase{"NumberAboveCount", "a\x02\x04"},
                                           TMarkerCase{"AtLineEnd", "a\x02"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TplOld, MarkerByteWithAValidNumberCallsThatToken)
{
    // The parsed form cannot tell a marker in the template text from one it wrote itself.
    EXPECT_EQ(ExpandLines({"x\x02\x01y"}), std::vector<std::string>{"x<CNAME>y"});
}

}  // namespace
