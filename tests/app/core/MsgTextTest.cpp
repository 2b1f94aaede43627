/*
 * Checks how the starting text of a message is built from a template, a source message and an
 * editor mode, and how source lines are quoted. Most tests fill a TTemplateSource through
 * Source(), change the fields the case is about, call BuildMessageText and compare the lines and
 * the caret with exact expectations. The pieces those expectations share, the quoted source and
 * the closing lines, are kept as constants and put together with Join. Initials, QuotePrefix and
 * QuoteLines are also tested directly, with tables of cases. The last fixture runs the Kestro.Tpl
 * from the data directory under a fixed clock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FtnUtil.h"
#include "MsgText.h"

using namespace kestro;
using Lines = std::vector<std::string>;

namespace {

// One template that uses every section and marker word, and a source message with a kludge
// line and a line quoted already.
TTemplateSource Source(TEditorMode mode)
{
    TTemplateSource s;
    s.Mode = mode;
    s.FromName = "Ivan Sidorov";
    s.FromAddr = "2:5020/1";
    s.ToName = "Oblonsky";
    // Words such as @Quoted or @Forward at the start of a line tie it to certain modes, so one
    // template yields a different text for each kind of message. The line starting with a
    // semicolon appears in none of the expected results.
    s.TemplateLines = {
        "; a comment line",
        "Hello @TFName!",
        "@Quoted @OName wrote:",
        "@Comment @OName wrote in @OEcho:",
        "@Forward Forwarded by @CName",
        "@Changed Changed by @CName",
        "@Quote",
        "@Message",
        "@Position",
        "Bye",
    };
    // With a single tagline and a single origin the choice between them is settled, which lets
    // kClosing be a constant.
    s.Taglines = {"Tag"};
    s.Origins = {"O"};
    s.Tearline = "t";
    s.OrigMsg.SrcArea = "SU.GENERAL";
    s.OrigMsg.SrcFromName = "Anna Karenina";
    // Three kinds of line that quoting treats differently: plain text gets the prefix, the \x01 of
    // a kludge turns into "@", and a line quoted already gains one more ">".
    s.OrigMsg.SrcText = {"First line", "\x01MSGID: 2:463/10 1234abcd", " AK> old"};
    return s;
}

// The end of the text in every mode but Change: an empty line, tagline, tearline and origin. A
// robot recipient gets it without the tagline.
const Lines kClosing{"", "... Tag", "--- t", " * Origin: O (2:5020/1)"};

// The first list is taken by value, so appending to it leaves the shared constants unchanged.
Lines Join(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Source()'s three lines as quoted with the initials of Anna Karenina. The empty string at the end
// belongs to the quote: it is there even when the source has no lines.
const Lines kQuoted{" AK> First line", " AK> @MSGID: 2:463/10 1234abcd", " AK>> old", ""};

// Caret line and column count from 0. SrcFromMe makes a difference here in Change mode, where it
// decides whether the "Changed by" line is put in.
struct TModeCase {
    const char* Name;
    TEditorMode Mode;
    bool SrcFromMe;
    Lines Expected;
    size_t CaretLine, CaretCol;
};
// gtest finds this overload through the namespace of TModeCase, so it has to stay beside the type.
// It makes a failure show the case's name instead of the raw bytes of the struct.
void PrintTo(const TModeCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgTextMode : public ::testing::TestWithParam<TModeCase> {};

TEST_P(MsgTextMode, SortsTheTemplateAndPlacesSourceAndCaret)
{
    const TModeCase& c = GetParam();
    TTemplateSource s = Source(c.Mode);
    s.OrigMsg.SrcFromMe = c.SrcFromMe;
    const TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, c.Expected);
    EXPECT_EQ(text.CaretLine, c.CaretLine);
    EXPECT_EQ(text.CaretCol, c.CaretCol);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MsgTextMode,
    ::testing::Values(
        TModeCase{"New", TEditorMode::New, false, Join({"Hello Oblonsky!", "", "Bye"}, kClosing), 1,
                  0},
        TModeCase{"Reply", TEditorMode::Reply, false,
                  Join(Join({"Hello Oblonsky!", " Anna Karenina wrote:"}, kQuoted),
                       Join({"", "Bye"}, kClosing)),
                  6, 0},
        TModeCase{"ReplyOtherArea", TEditorMode::ReplyOtherArea, false,
                  Join(Join({"Hello Oblonsky!", " Anna Karenina wrote:"}, kQuoted),
                       Join({"", "Bye"}, kClosing)),
                  6, 0},
        TModeCase{"Comment", TEditorMode::Comment, false,
                  Join(Join({"Hello Oblonsky!", " Anna Karenina wrote in SU.GENERAL:"}, kQuoted),
                       Join({"", "Bye"}, kClosing)),
                  6, 0},
        TModeCase{"CommentOtherArea", TEditorMode::CommentOtherArea, false,
                  Join(Join({"Hello Oblonsky!", " Anna Karenina wrote in SU.GENERAL:"}, kQuoted),
                       Join({"", "Bye"}, kClosing)),
                  6, 0},
        TModeCase{"Forward", TEditorMode::Forward, false,
                  Join({"Hello Oblonsky!", " Forwarded by Ivan Sidorov", "First line",
                        "@MSGID: 2:463/10 1234abcd", " AK> old", "", "", "Bye"},
                       kClosing),
                  6, 0},
        TModeCase{
            "ChangeOthersMessage",
            TEditorMode::Change,
            false,
            {" Changed by Ivan Sidorov", "First line", "\x01MSGID: 2:463/10 1234abcd", " AK> old"},
            0,
            0},
        TModeCase{"ChangeOwnMessage",
                  TEditorMode::Change,
                  true,
                  {"First line", "\x01MSGID: 2:463/10 1234abcd", " AK> old"},
                  0,
                  0}),
    [](const auto& info) { return std::string(info.param.Name); });

// "Hello Мария!" has 12 characters and its line end counts as one more, giving 13. Counting UTF-8
// bytes would give 18, as each of the five Cyrillic letters takes two.
TEST(MsgText, CaretOffsetCountsCharactersAndOneForEachLineEnd)
{
    TTemplateSource s = Source(TEditorMode::New);
    s.ToName = "Мария";
    const TMessageText text = BuildMessageText(s);
    ASSERT_EQ(text.Lines[0], "Hello Мария!");
    EXPECT_EQ(text.CaretLine, 1u);
    EXPECT_EQ(text.CaretOffset, 13u);
}

TEST(MsgText, NewWithoutPositionPutsCaretAtTheEnd)
{
    TTemplateSource s = Source(TEditorMode::New);
    s.TemplateLines = {"Hello"};
    const TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, Join({"Hello"}, kClosing));
    EXPECT_EQ(text.CaretLine, 4u);
    EXPECT_EQ(text.CaretCol, kClosing.back().size());
    // "Hello", the empty line, "... Tag" and "--- t", each with its line end, take 6, 1, 8 and 6;
    // the whole origin line comes on top, since the caret stands behind it.
    EXPECT_EQ(text.CaretOffset, 6 + 1 + 8 + 6 + kClosing.back().size());
}

TEST(MsgText, MarkerScanIgnoresCaseAndEmptiesTheWholeLine)
{
    // A lower-case "@position" is no section word, so it passes the sorting; the scan empties it.
    TTemplateSource s = Source(TEditorMode::New);
    s.TemplateLines = {"Hi", "text @position here", "end"};
    TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, Join({"Hi", "", "end"}, kClosing));
    EXPECT_EQ(text.CaretLine, 1u);
    EXPECT_EQ(text.CaretOffset, 3u);

    s.Mode = TEditorMode::Reply;
    s.OrigMsg.SrcText = {"x"};
    text = BuildMessageText(s);
    // There is no @Quote line in this template, so the quote with its empty line goes before
    // everything else.
    EXPECT_EQ(text.Lines, Join({" AK> x", "", "Hi", "", "end"}, kClosing));
}

// The section word is cut off but the blank after it stays, hence the leading blank in " Hello
// Stepan". In New mode both template lines drop out and the closing alone is left.
TEST(MsgText, QuotedLineOfTheTemplateInReplyAndNew)
{
    TTemplateSource s = Source(TEditorMode::Reply);
    s.TemplateLines = {"@Quoted Hello @TFName", "@Quote"};
    s.ToName = "Stepan Oblonsky";
    EXPECT_EQ(BuildMessageText(s).Lines.front(), " Hello Stepan");
    s.Mode = TEditorMode::New;
    EXPECT_EQ(BuildMessageText(s).Lines, kClosing);
}

TEST(MsgText, ReplyWithoutQuoteMarkerPutsTheQuoteFirst)
{
    TTemplateSource s = Source(TEditorMode::Reply);
    s.TemplateLines = {"Hello"};
    s.OrigMsg.SrcText.clear();
    const TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, Join({"", "Hello"}, kClosing));
    // Without @Position a reply puts the caret just after the quote, here on "Hello", unlike New,
    // which puts it at the very end.
    EXPECT_EQ(text.CaretLine, 1u);
}

// AreaFix counts as a robot although the test sets no RobotNames up to that point; FileFix is then
// matched from the list regardless of letter case. The source is still quoted for a robot, but
// greeting, "Bye" and tagline are gone.
TEST(MsgText, RobotRecipientGetsNoTemplateAndCaretAtStart)
{
    TTemplateSource s = Source(TEditorMode::Reply);
    s.ToName = "AreaFix";
    TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, Join(kQuoted, {"", "--- t", " * Origin: O (2:5020/1)"}));
    EXPECT_EQ(text.CaretLine, 0u);
    EXPECT_EQ(text.CaretOffset, 0u);

    s.Mode = TEditorMode::New;
    s.RobotNames = {"FileFix"};
    s.ToName = "filefix";
    text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, (Lines{"", "--- t", " * Origin: O (2:5020/1)"}));
    EXPECT_EQ(text.CaretOffset, 0u);

    // Letter case is folded for Cyrillic names too; a longer name is no robot.
    EXPECT_TRUE(IsRobotName({"Робот"}, "РОБОТ"));
    EXPECT_FALSE(IsRobotName({"areafix"}, "areafix2"));
}

// The source is put in below the caret's line, so the caret must not be moved down by the lines
// added.
TEST(MsgText, ForwardCaretBeforeTheMessageStaysWhereItIs)
{
    TTemplateSource s = Source(TEditorMode::Forward);
    s.TemplateLines = {"@Position", "@Message"};
    const TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines,
              Join({"", "First line", "@MSGID: 2:463/10 1234abcd", " AK> old", ""}, kClosing));
    EXPECT_EQ(text.CaretLine, 0u);
}

TEST(MsgText, EngineErrorLeavesBeforeAnyText)
{
    TTemplateSource s = Source(TEditorMode::New);
    s.TemplateLines = {"bad \x02"};
    EXPECT_THROW(BuildMessageText(s), ftn::ETplError);
}

struct TInitialsCase {
    const char* Name;
    const char* Initials;
};
void PrintTo(const TInitialsCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgTextInitials : public ::testing::TestWithParam<TInitialsCase> {};

// A word gives its first character, in the case it was written, if that is a letter the code
// accepts; "2nd", "_x", ".y" and "Élan" give nothing. An empty name therefore has the prefix " >
// ".
TEST_P(MsgTextInitials, TakesLettersOfWords)
{
    EXPECT_EQ(Initials(GetParam().Name), GetParam().Initials);
    EXPECT_EQ(QuotePrefix(GetParam().Name), std::string(" ") + GetParam().Initials + "> ");
}

// No name generator is passed here, because these names hold blanks and Cyrillic, which gtest does
// not accept in test names. The other suites use their Name field for that, so those must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Names, MsgTextInitials,
    ::testing::Values(TInitialsCase{"First Second", "FS"},
                      TInitialsCase{"  anna   karenina ", "ak"},
                      TInitialsCase{"Сергей Жуков", "СЖ"}, TInitialsCase{"юрий яковлев", "юя"},
                      TInitialsCase{"Ёлкин Андрей", "А"},  // U+0401 is not among the letters
                      TInitialsCase{"R2D2 2nd _x .y Élan", "R"}, TInitialsCase{"", ""},
                      TInitialsCase{"123", ""}));

struct TQuoteCase {
    const char* Name;
    std::string Line;
    Lines Expected;
};
void PrintTo(const TQuoteCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgTextQuote : public ::testing::TestWithParam<TQuoteCase> {};

TEST_P(MsgTextQuote, QuotesOneSourceLine)
{
    EXPECT_EQ(QuoteLines({GetParam().Line}, "First Second"), GetParam().Expected);
}

// Words of four letters and a blank: character n (1-based) is a blank when n is a multiple of 5.
std::string Words(size_t length)
{
    std::string s;
    for (size_t i = 1; i <= length; ++i) s += i % 5 == 0 ? ' ' : 'w';
    return s;
}

// The same pattern with two-byte letters: a wrap that counted bytes would cut these lines much too
// early.
std::string CyrillicWords(size_t length)
{
    std::string s;
    for (size_t i = 1; i <= length; ++i) s += i % 5 == 0 ? " " : "ж";
    return s;
}

// The blank at a cut is dropped: Words(100) is cut at character 75, leaving 74 characters and then
// 25. With no blank among the first 75 the line stays whole, even if one comes later. A ">" within
// the first seven characters, counted as characters and not bytes, marks a line as quoted already;
// it then gets another ">" but no new initials, and is not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Lines, MsgTextQuote,
    ::testing::Values(
        TQuoteCase{"Plain", "text", {" FS> text"}}, TQuoteCase{"Empty", "", {" FS> "}},
        TQuoteCase{"Exactly75", Words(75), {" FS> " + Words(75)}},
        // 100 characters: the last blank at or before 75 is character 75 itself.
        TQuoteCase{"HundredOfShortWords", Words(100), {" FS> " + Words(74), " FS> " + Words(25)}},
        TQuoteCase{
            "TwoCuts", Words(200), {" FS> " + Words(74), " FS> " + Words(74), " FS> " + Words(50)}},
        TQuoteCase{"NoBlankInFirst75",
                   std::string(80, 'x') + " " + std::string(9, 'y'),
                   {" FS> " + std::string(80, 'x') + " " + std::string(9, 'y')}},
        TQuoteCase{"CyrillicCountsCharacters",
                   CyrillicWords(80),
                   {" FS> " + CyrillicWords(74), " FS> " + CyrillicWords(5)}},
        TQuoteCase{"AlreadyQuoted", " AB> text", {" AB>> text"}},
        TQuoteCase{"AlreadyQuotedWithoutBlank", "AB> text", {" AB>> text"}},
        TQuoteCase{"AlreadyQuotedTwice", " AB>> text", {" AB>>> text"}},
        TQuoteCase{"AlreadyQuotedLongIsNotWrapped", " AB> " + Words(100), {" AB>> " + Words(100)}},
        TQuoteCase{"GreaterAtSeventh", "123456> x", {" 123456>> x"}},
        TQuoteCase{"GreaterAtEighthIsText", "1234567> x", {" FS> 1234567> x"}},
        TQuoteCase{"CyrillicInitialsCountAsCharacters", "ЖУКОВ> x", {" ЖУКОВ>> x"}},
        TQuoteCase{"Kludge", "\x01PID: x", {" FS> @PID: x"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// With the setting on, the source's own tearline and origin are quoted in the marked form;
// lines that only resemble them, and lines quoted already, stay as they are.
TEST(MsgText, QuotedTearlineAndOriginAreMarkedWhenAsked)
{
    // A tearline is exactly "---" or "---" followed by a blank, and an origin needs its leading
    // blank; "-----", "---text" and "* Origin:" fail these tests.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--- Kestro/lnx 1.0.3.11", " FS> -+- Kestro/lnx 1.0.3.11"},
        {"---", " FS> -+-"},
        {" * Origin: Home (2:5020/1)", " FS>  + Origin: Home (2:5020/1)"},
        {"-----", " FS> -----"},
        {"---text", " FS> ---text"},
        {"* Origin: not one", " FS> * Origin: not one"},
        {" AB> --- x", " AB>> --- x"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(QuoteLines({line}, "First Second", true), Lines{expected}) << line;
        // Off (the default), only the prefix is added.
        if (line.find('>') == std::string::npos) {
            // A line quoted already is left out because it gains a ">" instead of the prefix
            // expected here.
            EXPECT_EQ(QuoteLines({line}, "First Second"), Lines{" FS> " + line}) << line;
        }
    }
}

TEST(MsgText, QuoteKeepsLineOrderAcrossWrappedLines)
{
    EXPECT_EQ(QuoteLines({Words(80), "b", " XY> c"}, "Сергей Жуков"),
              (Lines{" СЖ> " + Words(74), " СЖ> " + Words(5), " СЖ> b", " XY>> c"}));
}

}  // namespace

namespace {

// A file that can't be opened gives an empty list and no error, which is why SetUp asserts that
// the template has lines before any test relies on it.
Lines ReadTemplate(const std::string& path)
{
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MsgTextDefaultTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        s = Source(TEditorMode::New);
        s.TemplateLines = ReadTemplate(std::string(KESTRO_DATA_DIR) + "/Kestro.Tpl");
        ASSERT_FALSE(s.TemplateLines.empty());
        s.ToName = "Stepan Oblonsky";
        s.OrigMsg.SrcToName = "All";
        s.OrigMsg.SrcWritten = "21 Dec 2026  02:04:01";
        s.OrigMsg.SrcText = {"Hi all"};
        // The forward and change headers print the current time, so the clock is fixed to make
        // their text predictable.
        ftn::SetNowOverride(ftn::EncodeDateTime(2026, 12, 22, 9, 30));
    }
    // The override is global to the process and would otherwise carry over into later tests; 0
    // takes it off.
    void TearDown() override { ftn::SetNowOverride(0); }
    TTemplateSource s;
};

TEST_F(MsgTextDefaultTemplate, GreetsAndPlacesTheCaret)
{
    const TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, Join({"Hello Stepan!", "", "", "", "Regards, Ivan"}, kClosing));
    EXPECT_EQ(text.CaretLine, 2u);
}

TEST_F(MsgTextDefaultTemplate, RepliesWithDateAndSender)
{
    s.Mode = TEditorMode::Reply;
    const TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines,
              Join({"Hello Stepan!", "", " On 21 Dec 2026 at 02:04 Anna Karenina wrote to All:",
                    " AK> Hi all", "", "", "", "Regards, Ivan"},
                   kClosing));
    EXPECT_EQ(text.CaretLine, 5u);
}

TEST_F(MsgTextDefaultTemplate, ForwardsAndChanges)
{
    s.Mode = TEditorMode::Forward;
    s.OrigMsg.SrcFromAddr = "2:463/10";
    s.OrigMsg.SrcSubject = "News";
    TMessageText text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, Join({"Hello Stepan!", "",
                                " * Forwarded by Ivan Sidorov (2:5020/1) on 22 Dec 2026 at 09:30",
                                " * Originally from Anna Karenina (2:463/10) to All",
                                " * Area SU.GENERAL, written 21 Dec 2026 at 02:04",
                                " * Subject: News", "", "Hi all", "", "", "", "Regards, Ivan"},
                               kClosing));
    EXPECT_EQ(text.CaretLine, 9u);

    // The same source is used again with another mode. The greeting and closing disappear, the
    // source stays unquoted below the "Changed by" line, and the caret goes to the start.
    s.Mode = TEditorMode::Change;
    text = BuildMessageText(s);
    EXPECT_EQ(text.Lines, (Lines{" * Changed by Ivan Sidorov (2:5020/1) on 22 Dec 2026 at 09:30",
                                 "", "Hi all"}));
    EXPECT_EQ(text.CaretLine, 0u);
}

}  // namespace
