// The reader's navigation without a window: the steps, the direction they leave, the messages
// the twit list hides, the reply links and the typed numbers, over a cursor of messages that
// behaves as an open base does, and once over a real base.
#include <gtest/gtest.h>

#include <set>

#include "MsgBase.h"
#include "MsgNavigator.h"
#include "TestUtil.h"

using namespace kestro;
using testutil::TTempDir;

namespace {

struct TFakeMsg {
    bool Twit = false;
    int ReplyTo = 0;
    std::vector<int> Replies;
};

// Messages 1..N; the position rules are those of an open base (0 before the first message).
class TFakeBase : public TNavBase {
public:
    // Message n sits at index n - 1. Tests set Cur directly, which lets a case begin at a position
    // that Go would refuse, such as 0.
    std::vector<TFakeMsg> Msgs;
    int Cur = 0;
    bool Open = true;

    bool IsOpen() const override { return Open; }
    // A closed base counts as empty, so with Cur at 0 it is at its end and at its beginning
    // together.
    int Count() const override { return Open ? int(Msgs.size()) : 0; }
    int Current() const override { return Cur; }
    bool AtEnd() const override { return Cur >= Count(); }
    bool AtBegin() const override { return Cur < 2; }
    void Next() override
    {
        // Throwing makes a navigator that steps without asking AtEnd first fail its test.
        if (AtEnd()) throw std::runtime_error("At end of message base");
        Cur = std::max(Cur, 0) + 1;
    }
    void Prev() override
    {
        if (AtBegin()) throw std::runtime_error("At beginning of message base");
        // A position past the end comes back to the last message: Cur 9 of 5 gives min(8, 5) = 5.
        Cur = std::min(Cur - 1, Count());
    }
    void Go(int n) override
    {
        if (n < 1 || n > Count()) throw std::runtime_error("Invalid message number");
        Cur = n;
    }
    // With Cur at 0 the cast wraps to a huge index and at() throws, so asking about no message
    // fails the test instead of reading outside the vector.
    bool CurrentIsTwit() override { return Msgs.at(size_t(Cur - 1)).Twit; }
    int CurrentReplyTo() override { return Msgs.at(size_t(Cur - 1)).ReplyTo; }
    std::vector<int> CurrentReplies() override { return Msgs.at(size_t(Cur - 1)).Replies; }
};

// `count` messages, those in `twits` hidden.
TFakeBase Area(int count, std::set<int> twits = {})
{
    TFakeBase b;
    for (int i = 1; i <= count; ++i) b.Msgs.push_back({twits.count(i) != 0, 0, {}});
    return b;
}

using TStep = TMsgNavigator::TOutcome (*)(TMsgNavigator&);

// One step from a given position and direction. Name becomes the test's suffix, so it must be
// unique in the table and made of letters and digits.
struct TStepCase {
    const char* Name;
    int Count;
    std::set<int> Twits;
    int From;      // the current number before the step
    bool Forward;  // the direction before the step
    TStep Step;
    TMsgNavigator::TOutcome Outcome;
    int At;  // the current number afterwards
    bool ForwardAfter;
};

void PrintTo(const TStepCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MsgNavigatorStep : public ::testing::TestWithParam<TStepCase> {};

// A table row holds a plain function pointer, which these small wrappers provide for the member
// functions of the same names.
TMsgNavigator::TOutcome Next(TMsgNavigator& n)
{
    return n.Next();
}
TMsgNavigator::TOutcome Prev(TMsgNavigator& n)
{
    return n.Prev();
}
TMsgNavigator::TOutcome First(TMsgNavigator& n)
{
    return n.First();
}
TMsgNavigator::TOutcome Last(TMsgNavigator& n)
{
    return n.Last();
}

constexpr auto kShow = TMsgNavigator::noShow;
constexpr auto kAsk = TMsgNavigator::noAskExit;
constexpr auto kNothing = TMsgNavigator::noNothing;

TEST_P(MsgNavigatorStep, MovesAndPassesOverHiddenMessages)
{
    const TStepCase& c = GetParam();
    TFakeBase base = Area(c.Count, c.Twits);
    base.Cur = c.From;
    // The navigator works on base itself, so base must outlive it, and base.Cur shows where the
    // step ended. The direction is set after construction to replace the initial one.
    TMsgNavigator nav(base);
    nav.GoingForward = c.Forward;
    EXPECT_EQ(c.Step(nav), c.Outcome);
    EXPECT_EQ(base.Cur, c.At);
    EXPECT_EQ(nav.GoingForward, c.ForwardAfter);
}

// Prev sets the direction by where it lands: from 5 to 4 it goes backward, from 2 to 1 forward.
// With 4 hidden, Prev from 5 passes 4 and shows 3. With 1 hidden, Prev from 2 reaches 1, turns,
// and shows 2 again. In an empty area First and Last still set the direction, forward and
// backward, though nothing is shown. Next at the end asks to leave, while Prev at the beginning
// does nothing.
INSTANTIATE_TEST_SUITE_P(
    Steps, MsgNavigatorStep,
    ::testing::Values(
        TStepCase{"NextShowsTheNext", 3, {}, 1, false, Next, kShow, 2, true},
        TStepCase{"NextAtTheEndAsksToLeave", 3, {}, 3, false, Next, kAsk, 3, true},
        TStepCase{"NextInAnEmptyAreaAsksToLeave", 0, {}, 0, false, Next, kAsk, 0, true},
        TStepCase{"NextPassesOverAHiddenMessage", 4, {2}, 1, false, Next, kShow, 3, true},
        // The base stands on the hidden last message; the shown one stays on the screen.
        TStepCase{"NextOntoAHiddenLastAsksToLeave", 3, {3}, 2, false, Next, kAsk, 3, true},
        TStepCase{"PrevShowsThePrevious", 5, {}, 5, true, Prev, kShow, 4, false},
        TStepCase{"PrevBelowThreeGoesForward", 5, {}, 2, false, Prev, kShow, 1, true},
        TStepCase{"PrevAtTheFirstDoesNothing", 5, {}, 1, false, Prev, kNothing, 1, true},
        TStepCase{"PrevPassesOverAHiddenMessageBackward", 5, {4}, 5, true, Prev, kShow, 3, false},
        // Stepping back from message 2 onto a hidden message 1 turns forward again.
        TStepCase{"PrevOntoAHiddenFirstTurnsForward", 3, {1}, 2, false, Prev, kShow, 2, true},
        TStepCase{"FirstGoesForward", 5, {}, 4, false, First, kShow, 1, true},
        TStepCase{"FirstPassesOverAHiddenFirst", 5, {1}, 4, false, First, kShow, 2, true},
        TStepCase{"LastGoesBackward", 5, {}, 1, true, Last, kShow, 5, false},
        TStepCase{"LastPassesOverAHiddenLast", 5, {5}, 1, true, Last, kShow, 4, false},
        TStepCase{"FirstInAnEmptyAreaDoesNothing", 0, {}, 0, false, First, kNothing, 0, true},
        TStepCase{"LastInAnEmptyAreaDoesNothing", 0, {}, 0, true, Last, kNothing, 0, false}),
    [](const ::testing::TestParamInfo<TStepCase>& info) { return info.param.Name; });

TEST(MsgNavigator, AllHiddenAreaEndsAtTheQuestionOrAtTheFirstMessage)
{
    TFakeBase base = Area(3, {1, 2, 3});
    TMsgNavigator nav(base);
    base.Cur = 1;
    // The search has to end even when no message can be shown: 2 and 3 are passed over, the end is
    // reached and the outcome is the question.
    EXPECT_EQ(nav.Next(), TMsgNavigator::noAskExit);
    EXPECT_EQ(base.Cur, 3);
    // Backward from the end the way turns at message 2 and runs forward to the end again.
    EXPECT_EQ(nav.Last(), TMsgNavigator::noAskExit);
    EXPECT_EQ(base.Cur, 3);
    EXPECT_TRUE(nav.GoingForward);
}

// An area that opens at its first message, or a topic step back onto it, when the twit list
// hides that message: the way turns there and goes on forward.
TEST(MsgNavigator, AHiddenFirstMessageIsPassedOverForward)
{
    const struct {
        const char* Name;
        std::set<int> Twits;
        TMsgNavigator::TOutcome Outcome;
        int At;
    } cases[] = {
        {"the next is shown", {1}, TMsgNavigator::noShow, 2},
        {"several are passed over", {1, 2}, TMsgNavigator::noShow, 3},
        {"all hidden asks to leave", {1, 2, 3}, TMsgNavigator::noAskExit, 3},
    };
    for (const auto& c : cases) {
        TFakeBase base = Area(3, c.Twits);
        TMsgNavigator nav(base);
        // The number given is the last one read, and true asks for the one after it, so 0 begins
        // at message 1.
        EXPECT_EQ(nav.Start(0, true), c.Outcome) << c.Name;
        EXPECT_EQ(base.Cur, c.At) << c.Name;
        EXPECT_TRUE(nav.GoingForward) << c.Name;
    }
    TFakeBase base = Area(3, {1});
    // Message 3 answers 1, which is hidden. PrevTopic lands on 1, turns there and shows 2.
    base.Msgs[2].ReplyTo = 1;
    base.Cur = 3;
    TMsgNavigator nav(base);
    nav.TakeLinks();
    EXPECT_EQ(nav.PrevTopic(), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 2);
    EXPECT_TRUE(nav.GoingForward);
}

TEST(MsgNavigator, PrevOfAClosedBaseLeavesTheDirection)
{
    TFakeBase base = Area(3);
    base.Open = false;
    TMsgNavigator nav(base);
    nav.GoingForward = false;
    // On an open base at message 1 the same step also does nothing, yet it turns the direction
    // forward; a closed base must leave it.
    EXPECT_EQ(nav.Prev(), TMsgNavigator::noNothing);
    EXPECT_FALSE(nav.GoingForward);
}

TEST(MsgNavigator, ReplyLinksNamingNoMessageAreNotFollowed)
{
    TFakeBase base = Area(5);
    // In an area of five messages 9 is past the end, and 0 and -1 number no message. The reply
    // target therefore becomes 0, and of the replies 2 and 4 remain, in their order.
    base.Msgs[2] = {false, 9, {2, 0, 9, 4, -1}};
    base.Cur = 3;
    TMsgNavigator nav(base);
    nav.TakeLinks();
    EXPECT_EQ(nav.ReplyTo(), 0);
    EXPECT_EQ(nav.Replies(), std::vector<int>({2, 4}));
    EXPECT_FALSE(nav.CanPrevTopic());
    EXPECT_TRUE(nav.CanNextTopic());
    EXPECT_EQ(nav.PrevTopic(), TMsgNavigator::noNothing);
    EXPECT_EQ(base.Cur, 3);
    EXPECT_FALSE(nav.GoingForward);
    // Two replies: the user chooses; the choice goes forward.
    EXPECT_EQ(nav.NextTopic(), TMsgNavigator::noChooseReply);
    EXPECT_EQ(base.Cur, 3);
    nav.GoingForward = false;
    EXPECT_EQ(nav.GoToReply(4), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 4);
    EXPECT_TRUE(nav.GoingForward);
    nav.ClearLinks();
    EXPECT_EQ(nav.NextTopic(), TMsgNavigator::noNothing);
}

TEST(MsgNavigator, TopicStepsFollowTheLinksAndSkipHiddenMessages)
{
    TFakeBase base = Area(5, {4});
    base.Msgs[1] = {false, 1, {4}};  // 2 replies to 1; its reply 4 is hidden
    base.Cur = 2;
    TMsgNavigator nav(base);
    nav.TakeLinks();
    EXPECT_EQ(nav.ReplyTo(), 1);
    EXPECT_EQ(nav.NextTopic(), TMsgNavigator::noShow);  // the only reply, passed over forward
    EXPECT_EQ(base.Cur, 5);
    base.Cur = 2;
    // The cursor was put back by hand, so the links of message 2 have to be taken anew before the
    // next topic step.
    nav.TakeLinks();
    EXPECT_EQ(nav.PrevTopic(), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 1);
    EXPECT_FALSE(nav.GoingForward);
}

TEST(MsgNavigator, TypedNumbersOutsideTheAreaAreIgnored)
{
    TFakeBase base = Area(3);
    base.Cur = 1;
    TMsgNavigator nav(base);
    // "0" and "4" lie just outside 1..3. Digits too many for an integer are refused without an
    // exception, and "2a" is not read as 2.
    for (const char* text : {"", "0", "4", "99999999999999999999", "2a"}) {
        EXPECT_EQ(nav.GoToTyped(text), TMsgNavigator::noNothing) << text;
        EXPECT_EQ(base.Cur, 1) << text;
    }
    nav.GoingForward = true;
    EXPECT_EQ(nav.GoToTyped("3"), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 3);
    EXPECT_TRUE(nav.GoingForward);  // a typed number keeps the direction
}

TEST(MsgNavigator, StartAndGoToStart)
{
    TFakeBase empty = Area(0);
    TMsgNavigator none(empty);
    EXPECT_EQ(none.Start(0, true), TMsgNavigator::noEmpty);
    EXPECT_EQ(none.GoToStart(3, true), TMsgNavigator::noNothing);

    TFakeBase base = Area(10);
    TMsgNavigator nav(base);
    // With true the reader starts after the given message, 5 + 1 = 6; with false it starts on
    // message 5 itself.
    EXPECT_EQ(nav.Start(5, true), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 6);
    EXPECT_EQ(nav.Start(5, false), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 5);
    base.Cur = 9;
    EXPECT_EQ(nav.GoToStart(0, true), TMsgNavigator::noNothing);  // nothing read yet
    EXPECT_EQ(base.Cur, 9);
    // A number past the ten messages is brought back to the last one instead of being refused.
    EXPECT_EQ(nav.GoToStart(12, true), TMsgNavigator::noShow);
    EXPECT_EQ(base.Cur, 10);
}

TEST(MsgNavigator, EnabledStates)
{
    // Prev and First are allowed from message 2 on, and Last until the final message is reached.
    // An empty area allows none of them.
    struct {
        int Count, Current;
        bool Prev, First, Last;
    } cases[] = {
        {0, 0, false, false, false},
        {3, 1, false, false, true},
        {3, 2, true, true, true},
        {3, 3, true, true, false},
    };
    for (const auto& c : cases) {
        TFakeBase base = Area(c.Count);
        base.Cur = c.Current;
        TMsgNavigator nav(base);
        EXPECT_EQ(nav.CanPrev(), c.Prev) << c.Current << " of " << c.Count;
        EXPECT_EQ(nav.CanFirst(), c.First) << c.Current << " of " << c.Count;
        EXPECT_EQ(nav.CanLast(), c.Last) << c.Current << " of " << c.Count;
    }
}

// The cursor over a real base: the twit list by name, origin address and subject, the replies.
TEST(MsgNavigator, ABaseCursorHidesTheTwitListsMessages)
{
    TTempDir dir;
    ftn::TMsgBase base;
    base.SetStyle(ftn::msSquish);
    base.SetPathName(dir / "area");
    base.SetAreaStyle(ftn::asEcho);
    base.Open();
    const struct {
        const char* From;
        const char* Subject;
        const char* Origin;
    } msgs[] = {
        {"Alice", "Hello", "1:2/3"}, {"Troll", "Hello", "1:2/3"}, {"Bob", "Spam", "1:2/3"},
        {"Carol", "Hello", "9:9/9"}, {"Dave", "Hello", "1:2/3"},
    };
    for (const auto& s : msgs) {
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = s.From;
        m->ToName = "All";
        m->Subject = s.Subject;
        // The address that the A entry is compared with comes from the parentheses of this origin
        // line; nothing else set here carries it.
        m->Lines = {"text", std::string(" * Origin: somewhere (") + s.Origin + ")"};
        base.WriteMsg();
    }
    // N matches the sender, S the subject and A the origin address. From 1, Next passes 2 (Troll),
    // 3 (Spam) and 4 (9:9/9) and shows 5.
    std::vector<std::string> twits = {"N|Troll", "S|Spam", "A|9:9/9"};
    // The cursor gets a function that returns the list, not the list itself, so clearing twits
    // takes effect at the next step: Prev then shows 4, which was hidden before. twits must
    // outlive the cursor.
    TMsgBaseNav cursor(base, [&twits] { return &twits; });
    TMsgNavigator nav(cursor);
    base.Rewind();
    base.GotoMsg(1);
    EXPECT_EQ(nav.Next(), TMsgNavigator::noShow);
    EXPECT_EQ(base.CurrentNo(), 5);
    EXPECT_EQ(base.Msg()->FromName, "Dave");
    twits.clear();
    EXPECT_EQ(nav.Prev(), TMsgNavigator::noShow);
    EXPECT_EQ(base.CurrentNo(), 4);
}

}  // namespace
