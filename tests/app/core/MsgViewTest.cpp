// What the reader shows of a message: line classes, header texts, the start message, the twit
// list, the marked messages and the addresses found in a line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "MsgView.h"

using namespace kestro;

namespace {

// One row of the classification table. Text is compared only when Shown is true, so a row for a
// hidden line can leave it empty.
struct TLineCase {
    const char* Name;
    std::string Line;
    bool ShowKludges;
    TLineClass Class;
    bool Shown;
    std::string Text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would print the raw bytes of the row instead of its name.
void PrintTo(const TLineCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgViewLine : public ::testing::TestWithParam<TLineCase> {};

TEST_P(MsgViewLine, ClassifiesInOrderLaterTestsWinning)
{
    const TLineCase& c = GetParam();
    const TViewLine v = ClassifyLine(c.Line, c.ShowKludges);
    // The class is checked for hidden lines too: a SEEN-BY line that is not shown stays
    // lcNormalText and becomes lcKludges only when kludges are shown.
    EXPECT_EQ(v.Class, c.Class);
    EXPECT_EQ(v.Shown, c.Shown);
    if (c.Shown) {
        EXPECT_EQ(v.Text, c.Text);
    }
}

// The position of the first quote mark decides a quote: in "1234567> x" it is character 8 and
// counts, in "12345678> x" it is character 9 and does not. A leading \x01 is shown as ^. The last
// argument names each case, and GoogleTest accepts only unique names of letters, digits and
// underscores. A hex escape takes in every hex digit after it, so a kludge text starting with A to
// F needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    Lines, MsgViewLine,
    ::testing::Values(
        TLineCase{"Plain", "Hello", false, lcNormalText, true, "Hello"},
        TLineCase{"Kludge", "\x01MSGID: 2:5020/77 1a2b3c4d", true, lcKludges, true,
                  "^MSGID: 2:5020/77 1a2b3c4d"},
        TLineCase{"SeenByHidden", "SEEN-BY: 5020/77 100", false, lcNormalText, false, ""},
        TLineCase{"SeenByShown", "SEEN-BY: 5020/77 100", true, lcKludges, true,
                  "SEEN-BY: 5020/77 100"},
        TLineCase{"QuoteWithInitials", "  AB> text", false, lcQuoting, true, "  AB> text"},
        TLineCase{"QuoteAtOne", ">text", false, lcQuoting, true, ">text"},
        TLineCase{"QuoteAtEight", "1234567> x", false, lcQuoting, true, "1234567> x"},
        TLineCase{"NoQuoteAtNine", "12345678> x", false, lcNormalText, true, "12345678> x"},
        // Positions count characters: two Cyrillic initials take four bytes.
        TLineCase{"CyrillicInitials", " \xD0\x98\xD0\x9F> \xD1\x82", false, lcQuoting, true,
                  " \xD0\x98\xD0\x9F> \xD1\x82"},
        TLineCase{"CyrillicNoQuoteAtNine",
                  "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7> x", false,
                  lcNormalText, true,
                  "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7> x"},
        TLineCase{"Origin", " * Origin: Home (2:5020/77)", false, lcOrigin, true,
                  " * Origin: Home (2:5020/77)"},
        TLineCase{"OriginWithoutBlank", "* Origin: Home (2:5020/77)", false, lcNormalText, true,
                  "* Origin: Home (2:5020/77)"},
        // An origin line wins over the quote test, a quote over the kludge class.
        TLineCase{"OriginAfterQuote", ">* Origin: x", false, lcOrigin, true, ">* Origin: x"},
        TLineCase{"KludgeWithQuote", "\x01X>y", true, lcQuoting, true, "^X>y"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MsgView, HeaderTexts)
{
    EXPECT_EQ(AttrLabels({}), "");
    EXPECT_EQ(AttrLabels({ftn::maPrivate, ftn::maLocal, ftn::maNPD}), "Pvt  Loc  NPD");
    // The mask sets the low 25 bits, one for each of the 25 labels expected, joined by two blanks
    // in bit order. A new attribute needs both the shift and the text extended.
    EXPECT_EQ(AttrLabels(ftn::TMsgAttrs((1u << 25) - 1)),
              "Pvt  Cra  Rcv  Snt  Att  Trs  Orp  K/s  Loc  Hld  Frq  RRq  RRc  ARq  URq  A/s  "
              "Dir  Zon  Imm  Kfs  Tfs  Cfm  Scn  Lok  NPD");
    // Zero stands for a missing date and gives an empty text, not a formatted zero time.
    EXPECT_EQ(MsgDateLabel(0), "");
    EXPECT_EQ(MsgDateLabel(ftn::EncodeDateTime(1998, 1, 1, 0, 0, 0)), "01 Jan 1998  00:00:00");
    EXPECT_EQ(MsgDateLabel(ftn::EncodeDateTime(2026, 12, 5, 19, 51, 8)), "05 Dec 2026  19:51:08");
    // Control characters are dropped, not turned into blanks. In the next case the blank in "Re:
    // line" is the one that already followed the line break.
    EXPECT_EQ(SubjectLabel("a\tb"), "ab");
    EXPECT_EQ(SubjectLabel("Re:\n line"), "Re: line");
    EXPECT_EQ(FirstWord("2:5020/77 1a2b3c4d"), "2:5020/77");
    EXPECT_EQ(FirstWord("  2:5020/77"), "2:5020/77");
    EXPECT_EQ(FirstWord(""), "");
}

TEST(MsgView, StartMessage)
{
    // Messages count from 1, and 0 is the answer for an empty area whatever was read. At 5 of 10
    // the reader opens 6 with AutoNext and 5 without. The result stays within the area: 10 of 10
    // remains 10, and a stale pointer of 12 falls back to 10. With nothing read it is 1 in both
    // modes.
    struct {
        int LastRead, Count;
        bool AutoNext;
        int Expected;
    } cases[] = {
        {0, 0, true, 0},    {3, 0, true, 0},     {0, 10, true, 1},
        {0, 10, false, 1},  {5, 10, true, 6},    {5, 10, false, 5},
        {10, 10, true, 10}, {12, 10, false, 10}, {9, 10, true, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartMessage(c.LastRead, c.Count, c.AutoNext), c.Expected)
            << c.LastRead << " of " << c.Count << " autoNext " << c.AutoNext;
}

TEST(MsgView, NextAreaWithUnreadGoesRoundTheListedOrder)
{
    ftn::TAreaList areas;
    // name, last read, count (-1: never counted), passthrough
    const struct {
        const char* Name;
        int LastRead, Count;
        bool Passthrough;
    } rows[] = {{"A", 0, 3, false},  {"B", 5, 5, false}, {"C", 2, 4, true},
                {"D", 0, -1, false}, {"E", 1, 2, false}, {"F", 0, 0, false}};
    for (const auto& r : rows) {
        auto area = std::make_unique<ftn::TArea>();
        area->Name = r.Name;
        area->Passthrough = r.Passthrough;
        // A count of -1 leaves Info null, the state of an area nobody has counted yet, so the
        // search has to test the pointer before it compares numbers.
        if (r.Count >= 0) {
            area->Info = std::make_unique<ftn::TAreaInfo>();
            area->Info->LastRead = r.LastRead;
            area->Info->MsgCount = r.Count;
        }
        areas.Add(std::move(area));
    }
    // The reverse of the order in which the areas were added, so the results show that this list
    // sets the order and not the area list. After F comes E here, while the order of adding would
    // wrap round to A.
    const std::vector<std::string> listed = {"F", "E", "D", "C", "B", "A"};
    // From E the search passes D (no count), C (passthrough) and B (5 of 5 read) and stops at A,
    // with 0 of 3 read. The "b" row tells a match without regard to case from no match at all: an
    // unknown name would start at the top and give E.
    struct {
        const char* Current;
        const char* Next;
    } cases[] = {
        {"F", "E"},  // the next row with unread mail
        {"E", "A"},  // the passthrough, the uncounted and the read areas are passed over
        {"A", "E"},  // going round past the end of the list
        {"b", "A"},  // names compare as the area list compares them
        {"X", "E"},  // an area that is not listed: from the top
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextAreaWithUnread(listed, c.Current, areas), c.Next) << c.Current;
    // The only area with unread mail is the current one: there is no next.
    EXPECT_EQ(NextAreaWithUnread({"A", "B"}, "A", areas), "");
}

TEST(MsgView, TwitListMatchesExactFieldsByKind)
{
    // N entries are compared with both names, A entries with an address and S entries with the
    // subject. The values differ from field to field, so a match under the wrong kind would be
    // noticed.
    TTwitFields f{"Bad Guy", "All", "2:5020/666", "", "Flame"};
    EXPECT_FALSE(IsTwit({}, f));
    EXPECT_TRUE(IsTwit({"N|Bad Guy"}, f));
    EXPECT_TRUE(IsTwit({"N|All"}, f));
    EXPECT_FALSE(IsTwit({"N|bad guy"}, f)) << "case-sensitive";
    EXPECT_FALSE(IsTwit({"N|Bad"}, f)) << "whole field";
    EXPECT_TRUE(IsTwit({"A|2:5020/666"}, f));
    EXPECT_TRUE(IsTwit({"S|Flame"}, f));
    // The values here do occur in the message, but under the wrong kind, under an unknown kind or
    // with no kind at all, and none of these may match.
    EXPECT_FALSE(IsTwit({"S|Bad Guy", "A|Flame", "X|Flame", "Flame"}, f));
    // One matching entry is enough, and an entry that fails before it does not end the search.
    EXPECT_TRUE(IsTwit({"S|Other", "N|Bad Guy"}, f));
}

TEST(MsgView, MarkedMsgsKeepPaddedSortedNumbers)
{
    TMarkedMsgs marks;
    // Padding to six digits makes the text order follow the number order: as plain text "12" would
    // sort before "3". A longer number is kept whole, not cut.
    EXPECT_EQ(TMarkedMsgs::Key(12), "000012");
    EXPECT_EQ(TMarkedMsgs::Key(1234567), "1234567");
    marks.Add(12);
    marks.Add(3);
    // Adding a number twice must leave one mark, which is where Add differs from Toggle: a second
    // Toggle would take the mark away.
    marks.Add(12);
    EXPECT_EQ(marks.Count(), 2);
    EXPECT_TRUE(marks.Has(12));
    EXPECT_EQ(marks.Numbers(), (std::vector<int>{3, 12}));
    marks.Toggle(3);
    EXPECT_FALSE(marks.Has(3));
}

// Found and Targets run in parallel: entry i of Targets is what would be opened for entry i of
// Found. They differ where a scheme has to be added.
struct TUrlCase {
    const char* Name;
    std::string Line;
    std::vector<std::string> Found;  // the texts found
    std::vector<std::string> Targets;
};
void PrintTo(const TUrlCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgViewUrl : public ::testing::TestWithParam<TUrlCase> {};

TEST_P(MsgViewUrl, FindsWebAndMailAddressesOnly)
{
    const TUrlCase& c = GetParam();
    std::vector<std::string> found, targets;
    for (const TUrlSpan& s : FindUrls(c.Line)) {
        // Start and Length are used as byte positions in the original line, so a span can be cut
        // out of it directly.
        found.push_back(c.Line.substr(s.Start, s.Length));
        targets.push_back(s.Target);
        // Ties the finder to the check for opening: whatever FindUrls offers must also pass
        // IsOpenableUrl, so a new kind of address has to be added to both.
        EXPECT_TRUE(IsOpenableUrl(s.Target)) << s.Target;
    }
    EXPECT_EQ(found, c.Found);
    EXPECT_EQ(targets, c.Targets);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MsgViewUrl,
    ::testing::Values(
        TUrlCase{"Http",
                 "see http://example.org/a?b=1.",
                 {"http://example.org/a?b=1"},
                 {"http://example.org/a?b=1"}},
        TUrlCase{"HttpsInParens",
                 "(https://x.org/wiki/A_(b))",
                 {"https://x.org/wiki/A_(b)"},
                 {"https://x.org/wiki/A_(b)"}},
        TUrlCase{"Ftp",
                 "ftp://ftp.fido.org/pub",
                 {"ftp://ftp.fido.org/pub"},
                 {"ftp://ftp.fido.org/pub"}},
        TUrlCase{"Www", "at www.fidonet.org, or", {"www.fidonet.org"}, {"http://www.fidonet.org"}},
        TUrlCase{"Mailto",
                 "mailto:ivan@example.org",
                 {"mailto:ivan@example.org"},
                 {"mailto:ivan@example.org"}},
        TUrlCase{"BareMail",
                 "write to <ivan.petrov@mail.example.ru>!",
                 {"ivan.petrov@mail.example.ru"},
                 {"mailto:ivan.petrov@mail.example.ru"}},
        TUrlCase{"Two",
                 "http://a.org and b@c.org",
                 {"http://a.org", "b@c.org"},
                 {"http://a.org", "mailto:b@c.org"}},
        TUrlCase{"FileUrl", "open file:///etc/passwd now", {}, {}},
        TUrlCase{"FilePath", "/home/ivan/run.sh and C:\\TOOLS\\X.EXE", {}, {}},
        TUrlCase{"PathWithAt", "/srv/ivan@host.example.org/x", {}, {}},
        TUrlCase{"FtnDomain", "2:5020/77@fidonet", {}, {}},
        TUrlCase{"OtherScheme", "javascript:alert(1) telnet://bbs.example.org", {}, {}},
        TUrlCase{"GluedToWord", "xhttp://a.org", {}, {}},
        TUrlCase{"SchemeOnly", "http:// and www.", {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MsgView, OnlyWebAndMailTargetsAreOpenable)
{
    EXPECT_TRUE(IsOpenableUrl("https://example.org"));
    EXPECT_TRUE(IsOpenableUrl("mailto:a@b.org"));
    EXPECT_FALSE(IsOpenableUrl("file:///etc/passwd"));
    EXPECT_FALSE(IsOpenableUrl("/usr/bin/xterm"));
    // A permitted scheme alone is not enough: something must follow it, and the next case shows
    // that a blank rules the target out.
    EXPECT_FALSE(IsOpenableUrl("http://"));
    EXPECT_FALSE(IsOpenableUrl("http://a b"));
}

}  // namespace

// The record the editor gets reads the message as the reader shows it: the origin's address for
// the sender, in echomail the REPLY kludge's address for the recipient.
TEST(MsgView, OrigMsgInfoReadsTheMessageAsShown)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's message base.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kestro_orig_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);
    // Declared before the base, so the pointer given to SetDefaultAka stays valid for as long as
    // the base lives.
    const ftn::TFidoAddr aka = ftn::TFidoAddr::CreateFromString("2:5020/1042.7", nullptr);
    ftn::TMsgBase base;
    base.SetPathName(dir);
    base.SetStyle(ftn::msFTS1);
    base.SetDefaultAka(&aka);
    base.Open();
    // The message is filled in between NewMsg and WriteMsg. WriteMsg takes no argument, so it
    // works on the message the base itself is holding.
    ftn::TMailMsg* m = base.NewMsg();
    m->FromName = "Anna Karenina";
    m->ToName = "Ivan Petrov";
    m->Subject = "Re:\tthe\nmeeting";
    // Header, origin and REPLY carry different addresses, so the expected values show which source
    // was used: 2:463/10 here against 2:463/10.5 in the origin, and 2:463/20 against 2:5020/77 in
    // the kludge.
    m->FromAddr = ftn::TFidoAddr::CreateFromString("2:463/10", &aka);
    m->ToAddr = ftn::TFidoAddr::CreateFromString("2:463/20", &aka);
    m->Lines = {"\x01REPLY: 2:5020/77 1a2b3c4d", "Hello", " * Origin: Home (2:463/10.5)"};
    m->SetDateWritten(ftn::EncodeDateTime(2026, 12, 5, 19, 51, 8));
    base.WriteMsg();
    // The same stored message is read twice, with only the area kind and the kludge switch
    // changing between the runs.
    for (const auto kind : {ftn::asEcho, ftn::asNetmail}) {
        const TOrigMsgInfo info =
            MakeOrigMsgInfo(*base.GotoMsg(1), "TEST", 1, kind, true, kind == ftn::asNetmail);
        EXPECT_EQ(info.SrcArea, "TEST");
        EXPECT_EQ(info.SrcMsgNum, 1);
        EXPECT_TRUE(info.SrcFromMe);
        EXPECT_EQ(info.SrcFromName, "Anna Karenina");
        EXPECT_EQ(info.SrcFromAddr, "2:463/10.5");
        EXPECT_EQ(info.SrcToAddr, kind == ftn::asEcho ? "2:5020/77" : "2:463/20");
        // The tab and the line break vanish without a blank in their place, which joins the three
        // words.
        EXPECT_EQ(info.SrcSubject, "Re:themeeting");
        EXPECT_EQ(info.SrcWritten, "05 Dec 2026  19:51:08");
        EXPECT_EQ(info.SrcReplyId, "2:5020/77 1a2b3c4d");
        EXPECT_FALSE(info.SrcMsgId.empty());
        // The kludge lines come along only when asked for.
        ASSERT_GE(info.SrcText.size(), 2u);
        // With kludges the text starts with a \x01 line. Without them exactly "Hello" and the
        // origin remain. The netmail run has no exact count, because it includes kludges beyond
        // the ones this test sets.
        EXPECT_EQ(info.SrcText.front()[0] == '\x01', kind == ftn::asNetmail);
        if (kind == ftn::asEcho) {
            EXPECT_EQ(info.SrcText.size(), 2u);
        }
        EXPECT_EQ(info.SrcText.back(), " * Origin: Home (2:463/10.5)");
    }
    base.Close();
    std::filesystem::remove_all(dir);
}
