// The reader's search over a Squish base: the rules of each field, the twit list, the start and
// the end of the area.
#include <gtest/gtest.h>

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

// Builds a base in a temporary directory with Make, then runs one search with Find. Messages are
// numbered from 1 in the order they are given, and message 1 is mostly a mere starting point, as
// the search begins after the current message.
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
             TMsgSearch::TTwitTest twit = {})
    {
        // The search takes its start from the base's current message, so this has to come before
        // it is constructed.
        base.GotoMsg(start);
        TMsgSearch search(base, options, showKludges, std::move(twit));
        // Step returns true once the search is over, with or without a hit. The small portion of 2
        // makes longer searches run over several calls, which checks that they resume properly.
        while (!search.Step(2)) {
        }
        // After a hit the base stays on the message found; after a failure the caller has to ask
        // for the way back.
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

}  // namespace
