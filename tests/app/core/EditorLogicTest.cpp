// The editor's rules without a window: crosspost lines, the AKA choice, the list settings and
// their cache, and the line rules for quoted text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "EditorLogic.h"
#include "FidoAddr.h"
#include "FtnUtil.h"
#include "KestroCfg.h"

using namespace kestro;
using Lines = std::vector<std::string>;

namespace {

// Exercises the editor's decisions as plain function calls on strings and small structs. The
// crosspost cases are a table run through one parameterized test; address choice, quote handling
// and typed letters are checked by direct calls with literal input. The list file tests share a
// fixture with a temporary directory and one TListFileCache, whose Reads counter shows whether the
// disk was touched. The last test passes one writing context through two PrepareDraft calls in
// turn, so its steps depend on their order.
struct TCrosspostCase {
    const char* Name;
    Lines Text;
    Lines Expected;
    Lines Copies;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const TCrosspostCase& row, std::ostream* os)
{
    *os << row.Name;
}

class Crosspost : public ::testing::TestWithParam<TCrosspostCase> {};

TEST_P(Crosspost, LinesAndCopies)
{
    const std::set<std::string> known{"A", "B", "C", "TARGET"};
    const TCrosspostCase& c = GetParam();
    // The callback receives the word as typed; upper-casing it here is what lets "b" match the
    // known area B.
    const TCrosspost result = ApplyCrosspost(c.Text, "TARGET", [&](const std::string& word) {
        return known.count(ftn::UpperAscii(word)) > 0;
    });
    EXPECT_EQ(result.Lines, c.Expected);
    EXPECT_EQ(result.CopyAreas, c.Copies);
}

// The lines for all areas go where the first crosspost line stood, and later crosspost lines
// disappear. Within one line the words are taken from last to first: "XC: A B" followed by "XC: C"
// gives B, A, C. TARGET heads the list but never appears among the copies, even when a line names
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Crosspost,
    ::testing::Values(
        TCrosspostCase{"UnknownWordIgnoredLowerCaseCounts",
                       {"Hi", "xc: nosuch b", "Bye"},
                       {"Hi", "* Crossposted in TARGET", "* Crossposted in B", "Bye"},
                       {"B"}},
        TCrosspostCase{"NoBlankAfterTheColonIsNoCrosspostLine", {"Hi", "XC:B"}, {"Hi", "XC:B"}, {}},
        TCrosspostCase{"TwoLinesGiveTheUpperLinesLastWordFirst",
                       {"XC: A B", "text", "XC: C"},
                       {"* Crossposted in TARGET", "* Crossposted in B", "* Crossposted in A",
                        "* Crossposted in C", "text"},
                       {"B", "A", "C"}},
        TCrosspostCase{
            "ALineNamingNoAreaIsRemovedOnly", {"Hi", "XC: X Y", "Bye"}, {"Hi", "Bye"}, {}},
        TCrosspostCase{"AnAreaNamedTwiceAndTheTargetGetOneCopyEach",
                       {"XC: A a TARGET", "XC: A"},
                       {"* Crossposted in TARGET", "* Crossposted in A"},
                       {"A"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BestAka, FirstAddressOfTheHighestLevelWins)
{
    const ftn::TFidoAddr home = ftn::TFidoAddr::CreateFromString("2:5020/1042", nullptr);
    // The result is an index into this list, so the empty and the unreadable entry are skipped but
    // still count: 2:463/55.2 is number 5.
    const Lines addresses{"",           "2:5020/1042.7", "nonsense",
                          "1:123/45.6", "2:463/10.1",    "2:463/55.2"};
    EXPECT_EQ(BestAka(addresses, "2:463/55", &home), 5);  // node agrees
    EXPECT_EQ(BestAka(addresses, "2:463/77", &home), 4);  // net agrees, the first of two
    EXPECT_EQ(BestAka(addresses, "1:1/1", &home), 3);     // only the zone
    EXPECT_EQ(BestAka(addresses, "3:1/1", &home), -1);    // no zone in common
    EXPECT_EQ(BestAka(addresses, "", &home), -1);         // nothing to answer
    EXPECT_EQ(BestAka(addresses, "no address", &home), -1);
    // With the default address "/55" becomes 2:5020/55, which shares its net with entry 1; without
    // a default there is nothing to complete it from.
    EXPECT_EQ(BestAka(addresses, "/55", &home), 1) << "completed from the default address";
    EXPECT_EQ(BestAka(addresses, "/55", nullptr), -1);
}

class ListFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time out of each other's
        // directory. The closing slash is needed because file names are appended directly.
        dir = (std::filesystem::temp_directory_path() /
               ("kestro_editorlogic_" + std::to_string(::getpid())))
                  .string() +
              "/";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the line ends exactly as the test gives them.
        std::ofstream(dir + name, std::ios::binary | std::ios::trunc) << text;
    }
    std::string dir;
    TListFileCache cache;
};

TEST_F(ListFiles, SettingGivesEmptyOneLineOrTheFilesLines)
{
    Write("tags.txt", "One\r\nTwo\n");
    Lines list{"old"};
    LoadListSetting("", dir, list, cache);
    EXPECT_TRUE(list.empty());
    LoadListSetting("Just this", dir, list, cache);
    EXPECT_EQ(list, Lines{"Just this"});
    LoadListSetting("!tags.txt", dir, list, cache);
    EXPECT_EQ(list, Lines({"One", "Two"}));
    // A full path after the exclamation mark is used as it is; the directory passed along does not
    // matter.
    LoadListSetting("!" + dir + "tags.txt", "/elsewhere/", list, cache);
    EXPECT_EQ(list, Lines({"One", "Two"}));
    // A file that cannot be read leaves the list as it was.
    LoadListSetting("!missing.txt", dir, list, cache);
    EXPECT_EQ(list, Lines({"One", "Two"}));
}

TEST_F(ListFiles, CacheReadsAFileOnceUntilItChanges)
{
    Write("Kestro.Tpl", "Hello\n");
    Lines lines;
    ASSERT_TRUE(cache.Load(dir + "Kestro.Tpl", lines));
    // Spoils the caller's list to show that the second load fills it again from the cache: Hello
    // returns while Reads stays 1.
    lines = {"written by someone else"};
    ASSERT_TRUE(cache.Load(dir + "Kestro.Tpl", lines));
    EXPECT_EQ(lines, Lines{"Hello"});
    EXPECT_EQ(cache.Reads, 1);
    // The new text also differs in size, 12 bytes against 6, so the change does not show in the
    // file time alone.
    Write("Kestro.Tpl", "Hello again\n");
    ASSERT_TRUE(cache.Load(dir + "Kestro.Tpl", lines));
    EXPECT_EQ(lines, Lines{"Hello again"});
    EXPECT_EQ(cache.Reads, 2);
}

TEST(QuoteLines, DeleteAtTheEndJoinsLinesOfTheSameQuote)
{
    // When a join applies, the upper line ends in exactly one blank and the lower line loses its
    // quote prefix. Two equal lines without a quote join as well, but two empty ones do not.
    struct {
        std::string Line, Next;
        bool Applies;
        std::string LineAfter, NextAfter;
    } cases[] = {
        {" AB> first part", " AB> second part", true, " AB> first part ", "second part"},
        {" AB> ends with blank ", " AB> x y", true, " AB> ends with blank ", "x y"},
        {" AB> quoted", " CD> other", false, " AB> quoted", " CD> other"},
        {"plain", "other", false, "plain", "other"},
        {"same", "same", true, "same ", "same"},
        {"", "", false, "", ""},
    };
    for (auto& c : cases) {
        // PrepareQuoteJoin changes both strings in place, so it works on copies and c.Line stays
        // intact for the failure message.
        std::string line = c.Line, next = c.Next;
        EXPECT_EQ(PrepareQuoteJoin(line, next), c.Applies) << c.Line;
        EXPECT_EQ(line, c.LineAfter);
        EXPECT_EQ(next, c.NextAfter);
    }
}

TEST(QuoteLines, EnterContinuesAQuoteWithItsPrefix)
{
    // The prefix runs through the last quote sign and the blank after it; a sign inside a word, as
    // in "a>b", makes no quote.
    EXPECT_EQ(QuoteContinuation(" AB> some text"), " AB> ");
    EXPECT_EQ(QuoteContinuation(" AB>> text"), " AB>> ");
    EXPECT_EQ(QuoteContinuation("no quote here"), "");
    EXPECT_EQ(QuoteContinuation("a>b"), "");
}

TEST(TypedLetters, CyrillicEnAndErBecomeLatin)
{
    EXPECT_EQ(ReplaceTypedLetter(0x041D), U'H');
    EXPECT_EQ(ReplaceTypedLetter(0x0440), U'p');
    // The small En has no Latin look-alike and stays, unlike the capital one above.
    EXPECT_EQ(ReplaceTypedLetter(0x043D), char32_t(0x043D));
    EXPECT_EQ(ReplaceTypedLetter(U'x'), U'x');
}

}  // namespace

namespace {

// The decisions of opening the editor, with the writing context they leave behind.
TEST(PrepareDraft, ChoosesTemplateAttributesRecipientAndSender)
{
    const std::vector<std::string> names = {"Ivan Petrov", "Ivan P."};
    const std::vector<std::string> addresses = {"2:5020/1042.7", "1:123/45.6", "2:463/10.1"};
    // The requests hold only a pointer to this address, so it must outlive them.
    const ftn::TFidoAddr aka = ftn::TFidoAddr::CreateFromString("2:5020/1042.7", nullptr);
    const ftn::TMsgAttrs defaults{ftn::maLocal, ftn::maPrivate};
    TDraftRequest echo;
    echo.AreaStyle = ftn::asEcho;
    echo.Aka = &aka;
    echo.AreaTemplate = "Echo.tpl";
    TExtCfg context;
    // Counted from 0, so this picks the second name, "Ivan P.".
    context.NameNo = 1;
    TDraftStart start = PrepareDraft(echo, names, addresses, defaults, &context);
    EXPECT_EQ(start.TemplateName, "Echo.tpl");
    EXPECT_EQ(start.Attr, defaults);
    EXPECT_EQ(start.ToName, "All");
    EXPECT_TRUE(start.FocusSubject);
    EXPECT_EQ(start.FromName, "Ivan P.");
    EXPECT_EQ(start.FromAddr, "2:5020/1042.7");
    EXPECT_EQ(context.FromName, "Ivan P.");

    // A netmail answer takes the address nearest the recipient and keeps it for the next one;
    // the reader's template choice and the area's own sender name come first.
    TDraftRequest reply;
    reply.Mode = TEditorMode::Reply;
    reply.AreaStyle = ftn::asNetmail;
    reply.Aka = &aka;
    reply.TemplateChoice = "Chosen.tpl";
    reply.AreaTemplate = "Echo.tpl";
    reply.AreaSysOpName = "SysOp";
    // Of the three addresses only 1:123/45.6 shares zone 1 with this recipient, so it displaces
    // the area's own 2:5020/1042.7.
    reply.ToAddr = "1:2/3";
    start = PrepareDraft(reply, names, addresses, defaults, &context);
    EXPECT_EQ(start.TemplateName, "Chosen.tpl");
    EXPECT_EQ(start.ToName, "");
    EXPECT_FALSE(start.FocusSubject);
    EXPECT_EQ(start.FromName, "SysOp");
    EXPECT_EQ(start.FromAddr, "1:123/45.6");
    EXPECT_EQ(context.FromAddr, "1:123/45.6");

    // A change keeps the sender and the attributes of the message; without a context nothing
    // else chooses a sender.
    TDraftRequest change = reply;
    change.Mode = TEditorMode::Change;
    // With both the choice and the area's template empty, the name falls back to Kestro.Tpl.
    change.TemplateChoice.clear();
    change.AreaTemplate.clear();
    // The copied request still carries the area's sender name SysOp; in Change mode the message's
    // own sender wins over it.
    change.FromName = "Old Name";
    change.FromAddr = "2:463/10.1";
    change.SrcAttr = ftn::TMsgAttrs{ftn::maCrash};
    start = PrepareDraft(change, names, addresses, defaults, nullptr);
    EXPECT_EQ(start.TemplateName, "Kestro.Tpl");
    EXPECT_EQ(start.Attr, change.SrcAttr);
    EXPECT_EQ(start.FromName, "Old Name");
    EXPECT_EQ(start.FromAddr, "2:463/10.1");
    // The request still holds Old Name and its address, but a new message does not take them over.
    // With no context and no area sender name, both results stay without a value.
    change.Mode = TEditorMode::New;
    change.AreaSysOpName.clear();
    start = PrepareDraft(change, names, addresses, defaults, nullptr);
    EXPECT_FALSE(start.FromName);
    EXPECT_FALSE(start.FromAddr);
}

}  // namespace
