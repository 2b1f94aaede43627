// The reader's search over a Squish base: the rules of each field, the twit list, the start and
// the end of the area.
#include <gtest/gtest.h>

#include <filesystem>

#include "MsgSearch.h"
#include "TestUtil.h"

using namespace kestro;
using namespace ftn;
using testutil::TTempDir;

namespace {

// The parts of a message that the search can look at, in the order used by the brace lists below.
struct TMsgSpec {
    std::string From, To, Subject;
    TStringList Lines;
};

class MsgSearch : public ::testing::Test {
protected:
    void Make(const std::vector<TMsgSpec>& msgs)
    {
        // Format, path and kind of area are set before Open, which works with them.
        base.SetStyle(msSquish);
        base.SetPathName(dir / "area");
        base.SetAreaStyle(asEcho);
        base.Open();
        for (const TMsgSpec& s : msgs) {
            // The message belongs to the base: the test fills it through the pointer, and WriteMsg
            // then stores it.
            TMailMsg* m = base.NewMsg();
            m->FromName = s.From;
            m->ToName = s.To;
            m->Subject = s.Subject;
            m->Lines = s.Lines;
            base.WriteMsg();
        }
    }

    // Searches from message `start` to the end; the number found, 0 for none.
    int Find(int start, const TFindOptions& options, bool showKludges = false,
             TMsgSearch::TTwitTest twit = {}, bool backward = false)
    {
        base.GotoMsg(start);
        TMsgSearch search(base, options, showKludges, std::move(twit), backward);
        while (!search.Step(2)) {
        }
        if (!search.Found()) search.ReturnToStart();
        return search.Found();
    }

    static TFindOptions Only(const std::string& text, bool from, bool to, bool subject, bool body)
    {
        return {text, from, to, subject, body};
    }

    // Declared before base, so base is destroyed first and the folder is removed after that.
    TTempDir dir;
    TMsgBase base;
};

TEST_F(MsgSearch, HeaderFieldsCompareLetterCaseExactlyAndTheBodyIgnoresIt)
{
    Make({{"Start", "All", "Start", {"nothing"}},
          {"Ivan Petrov", "All", "Hello", {"line one", "A PETROV SAYS HI"}},
          {"ivan petrov", "Anna", "Petrov again", {"text"}},
          {"Boris", "Привет Мир", "Cyrillic", {"ПРИВЕТ всем"}}});
    // Skips "Ivan Petrov" in message 2, because the sender is compared with its letter case.
    EXPECT_EQ(Find(1, Only("ivan", true, false, false, false)), 3);
    EXPECT_EQ(Find(1, Only("Ivan", true, false, false, false)), 2);
    // The body of message 2 has PETROV in capitals and still matches.
    EXPECT_EQ(Find(1, Only("petrov", false, false, false, true)), 2);
    EXPECT_EQ(Find(1, Only("Petrov", false, false, true, false)), 3);
    EXPECT_EQ(Find(1, Only("Anna", false, true, false, false)), 3);
    EXPECT_EQ(Find(1, Only("привет", false, false, false, true)), 4);
    // The recipient is "Привет Мир" with a capital, so this header search fails, although the same
    // text was found in the body just above.
    EXPECT_EQ(Find(1, Only("привет", false, true, false, false)), 0);
    // Each field is tested only when it is asked for.
    EXPECT_EQ(Find(1, Only("Hello", true, true, false, true)), 0);
    // An empty search text finds nothing, though it is contained in any string.
    EXPECT_EQ(Find(1, Only("", true, true, true, true)), 0);
}

TEST_F(MsgSearch, TheBodyIsSearchedAsShown)
{
    Make({{"Start", "All", "Start", {}},
          {"A", "B", "Kludges", {"\x01MSGID: 2:5020/1 12345678", "SEEN-BY: 5020/1", "body"}}});
    // The control character that starts a kludge line is searched as the caret the reader shows.
    // With kludges hidden, the MSGID and SEEN-BY lines cannot be found at all.
    EXPECT_EQ(Find(1, Only("^msgid", false, false, false, true), true), 2);
    EXPECT_EQ(Find(1, Only("msgid", false, false, false, true), false), 0);
    EXPECT_EQ(Find(1, Only("seen-by", false, false, false, true), false), 0);
    EXPECT_EQ(Find(1, Only("seen-by", false, false, false, true), true), 2);
}

TEST_F(MsgSearch, StartsAfterTheCurrentMessageAndEndsAtTheLast)
{
    Make({{"A", "B", "word", {}}, {"A", "B", "other", {}}, {"A", "B", "word", {}}});
    // The current message is never a hit, and the search does not wrap around.
    EXPECT_EQ(Find(1, Only("word", false, false, true, false)), 3);
    // Starting on the last message leaves nothing to test, although that message itself has the
    // word.
    EXPECT_EQ(Find(3, Only("word", false, false, true, false)), 0);
    EXPECT_EQ(base.CurrentNo(), 3);
    // Nothing found: back on the start message.
    EXPECT_EQ(Find(2, Only("none", false, false, true, false)), 0);
    EXPECT_EQ(base.CurrentNo(), 2);
    // The content has to be that of message 2 again, not just the number.
    EXPECT_EQ(base.Msg()->Subject, "other");
}

TEST_F(MsgSearch, BackwardStartsBeforeTheCurrentMessageAndEndsAtTheFirst)
{
    Make({{"A", "B", "word", {}},
          {"Twit", "B", "word", {}},
          {"A", "B", "other", {}},
          {"A", "B", "word", {}},
          {"A", "B", "other", {}}});
    const auto twit = [](TMailMsg& m) { return m.FromName == "Twit"; };
    const TFindOptions word = Only("word", false, false, true, false);
    struct TCase {
        int Start, Found, StandsOn;
    };
    // The nearest hit before the start; twits passed over; from message 1 there is nothing
    // before, and nothing found leaves the base on the start message.
    for (const TCase c : {TCase{5, 4, 4}, TCase{4, 1, 1}, TCase{1, 0, 1}, TCase{3, 1, 1}}) {
        EXPECT_EQ(Find(c.Start, word, false, twit, true), c.Found) << "from " << c.Start;
        EXPECT_EQ(base.CurrentNo(), c.StandsOn) << "from " << c.Start;
    }
    EXPECT_EQ(Find(3, Only("none", false, false, true, false), false, twit, true), 0);
    EXPECT_EQ(base.CurrentNo(), 3);
}

TEST_F(MsgSearch, TwitsArePassedOverWithoutATest)
{
    Make({{"A", "B", "start", {}}, {"Twit", "B", "word", {}}, {"C", "B", "word", {}}});
    std::vector<int> asked;
    const int found = Find(1, Only("word", false, false, true, false), false, [&](TMailMsg& m) {
        // The base is already on the message being asked about, so CurrentNo can be recorded here.
        asked.push_back(base.CurrentNo());
        return m.FromName == "Twit";
    });
    EXPECT_EQ(found, 3);
    // The start message is not asked about, and message 2 is passed over although its subject
    // matches.
    EXPECT_EQ(asked, std::vector<int>({2, 3}));
}

TEST_F(MsgSearch, StepsAMessageAtATimeAndLoadsNoBodyForAHeaderHit)
{
    Make({{"A", "B", "start", {"x"}}, {"A", "B", "miss", {"x"}}, {"A", "B", "hit", {"x"}}});
    base.GotoMsg(1);
    TMsgSearch search(base, Only("hit", false, false, true, true), false, {});
    EXPECT_EQ(search.Position(), 1);
    // One step tests message 2 and finds no match; false means there is more to search.
    EXPECT_FALSE(search.Step(1));
    EXPECT_EQ(search.Position(), 2);
    // The hit on message 3 ends the search before the five allowed steps are used.
    EXPECT_TRUE(search.Step(5));
    EXPECT_EQ(search.Found(), 3);
    EXPECT_EQ(base.CurrentNo(), 3);
    // Subject and body were both asked for. The header is tested first, and a hit there must not
    // cost loading the text.
    EXPECT_FALSE(base.Msg()->TextLoaded);
}

// The scan of stored bytes takes a text in pieces of 32 and 16 places and the last places in
// a piece that overlaps those done: the text is seen at every place of a stored text of every
// length, and nothing is seen past the end of the bytes given.
TEST(StoredNeedle, SeesTheTextAtEveryPlaceAndNothingPastTheEnd)
{
    struct TCase {
        const char* Text;      // as searched, UTF-8
        const TCodePage* Set;  // the stored bytes' set
        std::string Stored;    // the text as stored
        bool ShowKludges, Fold;
    } const cases[] = {
        {"kestrel", &TCodePage::Default(), "KeStReL", false, true},
        {"Kestrel", &TCodePage::Default(), "Kestrel", false, false},
        {"x", &TCodePage::Default(), "X", false, true},
        {"\xD0\xB6\xD0\xB0", &TCodePage::Default(),
         TCodePage::Default().FromUtf8("\xD0\x96\xD0\xB0"), false, true},
        {"^ab^", &TCodePage::Default(),
         "\x01"
         "ab^",
         true, true},
        {"caf\xC3\xA9 kes", nullptr, "CAF\xC3\x89 KES", false, true},
    };
    for (const TCase& c : cases) {
        const TStoredNeedle needle(c.Text, c.Set, c.ShowKludges, c.Fold);
        const size_t n = c.Stored.size();
        for (size_t len = 0; len <= 100; ++len) {
            const std::string filler(len, '.');
            EXPECT_FALSE(needle.MayHold(filler)) << c.Text << " in " << len;
            for (size_t at = 0; at + n <= len; ++at) {
                const std::string stored = filler.substr(0, at) + c.Stored + filler.substr(at + n);
                EXPECT_TRUE(needle.MayHold(stored)) << c.Text << " at " << at << " of " << len;
                // Cut short by its last byte, the text is not there, though the bytes after the
                // end would complete it.
                if (at + n == len) {
                    EXPECT_FALSE(needle.MayHold(std::string_view(stored).substr(0, len - 1)))
                        << c.Text << " cut at " << len;
                }
            }
        }
    }
}

// The body is sought in its stored bytes before it is decoded; the answer must be that of the
// test on the decoded lines for every message, whatever set it is stored in, in every format
// that keeps its stored bytes apart, with and without kludges shown.
struct TStoredCase {
    const char* Name;
    TMsgBaseStyle Style;
    TAreaStyle Area;
};
void PrintTo(const TStoredCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgSearchStored : public ::testing::TestWithParam<TStoredCase> {};

TEST_P(MsgSearchStored, FindsWhatTheDecodedLinesHold)
{
    TTempDir dir;
    if (GetParam().Style == msOpus) std::filesystem::create_directories(dir / "area");
    TMsgBase base;
    base.SetStyle(GetParam().Style);
    base.SetPathName(dir / "area");
    base.SetAreaStyle(GetParam().Area);
    base.Open();
    struct TBody {
        const TCodePage* Set;  // written in; nullptr for UTF-8
        TStringList Lines;
    };
    const std::vector<TBody> bodies = {
        {&TCodePage::Default(), {"nothing here"}},
        {&TCodePage::Default(), {"Привет, ВСЕМ", "a second line"}},
        {nullptr, {"ПРИВЕТ in UTF-8", "Ärger und Übel"}},
        {TCodePage::Find("LATIN-1"), {"ärger", "caf\xC3\xA9 HELLO"}},
        {&TCodePage::Default(), {"\x01MSGID: 2:5020/1 abcd0001", "body", "SEEN-BY: 5020/1 2"}},
        {&TCodePage::Default(),
         {"text",
          "\x01"
          "FAKE: kludge in the text",
          "seen-by words"}},
        {&TCodePage::Default(), {"ёЁ and Ђ", "Hello World"}},
    };
    for (const TBody& b : bodies) {
        base.SetWriteUtf8(b.Set == nullptr);
        if (b.Set) base.SetCodePage(*b.Set);
        TMailMsg* m = base.NewMsg();
        m->FromName = "From";
        m->ToName = "To";
        m->Subject = "Subject";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/1.3", nullptr);
        m->ToAddr = TFidoAddr::CreateFromString("2:5020/2", nullptr);
        m->Lines = b.Lines;
        base.WriteMsg();
    }
    base.SetWriteUtf8(false);
    base.SetCodePage(TCodePage::Default());
    const char* const texts[] = {"привет", "ВСЕМ",  "ärger",   "übel",     "Café", "hello",
                                 "^msgid", "^fake", "seen-by", "5020/1 2", "ёё",   "ђ",
                                 "o w",    "^",     "zzz",     "intl",     "t, в"};
    for (bool kludges : {false, true})
        for (const char* text : texts) {
            const TFindOptions options{text, false, false, false, true};
            for (int start = 1; start < base.MsgCount(); ++start) {
                int expected = 0;
                for (int n = start + 1; n <= base.MsgCount() && !expected; ++n)
                    if (MatchesFind(*base.GotoMsg(n), options, kludges)) expected = n;
                base.GotoMsg(start);
                TMsgSearch search(base, options, kludges, {});
                while (!search.Step(3)) {
                }
                EXPECT_EQ(search.Found(), expected)
                    << text << " from " << start << (kludges ? " with kludges" : "");
            }
        }
}

// The messages that the stored bytes alone cannot rule out are read and tested as decoded:
// what only looks like a hit in the stored bytes (a word split over two lines, a kludge or a
// SEEN-BY line while they are hidden, the end of a subject beyond its 72 characters, a name
// in another letter case) is none.
TEST_P(MsgSearchStored, WhatOnlyTheStoredBytesHoldIsNoHit)
{
    TTempDir dir;
    if (GetParam().Style == msOpus) std::filesystem::create_directories(dir / "area");
    TMsgBase base;
    base.SetStyle(GetParam().Style);
    base.SetPathName(dir / "area");
    base.SetAreaStyle(GetParam().Area);
    base.Open();
    struct TMsg {
        const TCodePage* Set;
        std::string From, Subject;
        TStringList Lines;
    };
    const std::string longSubject = std::string(70, 'a') + "Kestrel";
    const std::vector<TMsg> msgs = {
        {&TCodePage::Default(), "Start", "Start", {"nothing"}},
        {&TCodePage::Default(), "B", "split", {"the word Kes", "trel is split"}},
        {&TCodePage::Default(), "C", "kludge", {"\x01KESTREL: in a kludge", "plain text"}},
        {&TCodePage::Default(), "D", longSubject, {"text"}},
        {TCodePage::Find("LATIN-1"), "\xC3\x84rger", "set", {"text"}},
        {&TCodePage::Default(), "F", "seen-by", {"body", "SEEN-BY: 5020/7777"}},
        {&TCodePage::Default(), "G", "Kestrel", {"a kestrel at last"}},
    };
    for (const TMsg& m : msgs) {
        base.SetCodePage(*m.Set);
        TMailMsg* msg = base.NewMsg();
        msg->FromName = m.From;
        msg->ToName = "To";
        msg->Subject = m.Subject;
        msg->FromAddr = TFidoAddr::CreateFromString("2:5020/1", nullptr);
        msg->ToAddr = TFidoAddr::CreateFromString("2:5020/2", nullptr);
        msg->Lines = m.Lines;
        base.WriteMsg();
    }
    base.SetCodePage(TCodePage::Default());
    struct TCase {
        const char* Text;
        bool From, Subject, Body, Kludges;
        int Expected;
    };
    const TCase cases[] = {
        {"kestrel", false, false, true, false, 7},
        {"kes trel", false, false, true, false, 0},
        {"kestrel", false, false, true, true, 3},
        {"^kestrel", false, false, true, true, 3},
        {"5020/7777", false, false, true, false, 0},
        {"5020/7777", false, false, true, true, 6},
        {"Kestrel", false, true, false, false, 7},
        {"aaKe", false, true, false, false, 4},
        {"\xC3\x84rger", true, false, false, false, 5},
        {"\xC3\xA4rger", true, false, false, false, 0},
    };
    for (const TCase& c : cases) {
        const TFindOptions options{c.Text, c.From, false, c.Subject, c.Body};
        base.GotoMsg(1);
        TMsgSearch search(base, options, c.Kludges, {});
        while (!search.Step(2)) {
        }
        EXPECT_EQ(search.Found(), c.Expected) << c.Text << (c.Kludges ? " with kludges" : "");
        int decoded = 0;
        for (int n = 2; n <= base.MsgCount() && !decoded; ++n)
            if (MatchesFind(*base.GotoMsg(n), options, c.Kludges)) decoded = n;
        EXPECT_EQ(decoded, c.Expected) << c.Text << " decoded";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MsgSearchStored,
                         ::testing::Values(TStoredCase{"SquishEcho", msSquish, asEcho},
                                           TStoredCase{"SquishNetmail", msSquish, asNetmail},
                                           TStoredCase{"JamEcho", msJAM, asEcho},
                                           TStoredCase{"MsgNetmail", msOpus, asNetmail}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
