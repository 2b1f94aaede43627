/*
 * Moves a message cursor through an area and reports an outcome that tells the window what to do.
 * A step sets or keeps the direction, moves the base, then lets Settle walk on while the twit test
 * hides the current message. TakeLinks reads the reply links of the message the cursor stands on,
 * and PrevTopic and NextTopic then use those stored links, so it has to run after each message
 * shown.
 */
#include "MsgNavigator.h"

#include <memory>

#include "MsgView.h"

namespace kestro {

bool IsTwitMsg(const std::vector<std::string>& twitList, ftn::TMailMsg& msg)
{
    if (twitList.empty()) return false;
    TTwitFields f;
    f.FromName = msg.FromName;
    f.ToName = msg.ToName;
    const std::unique_ptr<ftn::TFidoAddr> origin = msg.GetOriginAddr();
    // The origin address, when the message has one, takes the place of the sender address in the
    // test.
    f.FromAddr = origin ? origin->AsString() : msg.GetFromAddr().AsString();
    f.ToAddr = msg.GetToAddr().AsString();
    f.Subject = msg.Subject;
    return IsTwit(twitList, f);
}

bool TMsgBaseNav::CurrentIsTwit()
{
    // The getter is asked at every test, so a changed list counts from the next message on.
    const std::vector<std::string>* list = twitList_ ? twitList_() : nullptr;
    return list && IsTwitMsg(*list, *base_.Msg());
}

std::vector<int> TMsgBaseNav::CurrentReplies()
{
    ftn::TMailMsg* msg = base_.Msg();
    std::vector<int> replies;
    const int count = msg->GetReplyCount();
    for (int i = 1; i <= count; ++i) replies.push_back(msg->GetReply(i));
    return replies;
}

TMsgNavigator::TOutcome TMsgNavigator::Settle()
{
    while (base_.CurrentIsTwit()) {
        if (GoingForward) {
            if (base_.Count() > 0 && !base_.AtEnd()) {
                base_.Next();
                continue;
            }
            return noAskExit;
        }
        // Backward from below message 3 there is nothing left to pass over to: the way turns,
        // and from the first message it goes on forward at once.
        GoingForward = base_.Current() < 3;
        // With message 1 hidden the direction is now forward, so the next round takes the branch
        // above. Going back from 3 with 1 to 3 hidden visits 2, 1, 2, 3, 4.
        if (base_.AtBegin()) continue;
        base_.Prev();
    }
    return noShow;
}

TMsgNavigator::TOutcome TMsgNavigator::GoAndSettle(int n)
{
    base_.Go(n);
    return Settle();
}

TMsgNavigator::TOutcome TMsgNavigator::Next()
{
    GoingForward = true;
    if (base_.Count() > 0 && !base_.AtEnd()) {
        base_.Next();
        return Settle();
    }
    return noAskExit;
}

TMsgNavigator::TOutcome TMsgNavigator::Prev()
{
    if (!base_.IsOpen()) return noNothing;
    GoingForward = base_.Current() < 3;
    if (base_.AtBegin()) return noNothing;
    base_.Prev();
    return Settle();
}

TMsgNavigator::TOutcome TMsgNavigator::First()
{
    GoingForward = true;
    return base_.Count() > 0 ? GoAndSettle(1) : noNothing;
}

TMsgNavigator::TOutcome TMsgNavigator::Last()
{
    GoingForward = false;
    return base_.Count() > 0 ? GoAndSettle(base_.Count()) : noNothing;
}

TMsgNavigator::TOutcome TMsgNavigator::PrevTopic()
{
    GoingForward = false;
    // The range is tested again because the count may have shrunk since TakeLinks stored the link.
    if (replyTo_ >= 1 && replyTo_ <= base_.Count()) return GoAndSettle(replyTo_);
    return noNothing;
}

TMsgNavigator::TOutcome TMsgNavigator::NextTopic()
{
    GoingForward = true;
    if (replies_.empty()) return noNothing;
    if (replies_.size() == 1) return GoAndSettle(replies_.front());
    // The cursor has not moved yet; GoToReply completes the step with the chosen number.
    return noChooseReply;
}

TMsgNavigator::TOutcome TMsgNavigator::GoToReply(int n)
{
    GoingForward = true;
    return GoAndSettle(n);
}

TMsgNavigator::TOutcome TMsgNavigator::GoToTyped(const std::string& text)
{
    // Eighteen digits always fit in a long long, so the sum below cannot overflow.
    if (text.empty() || text.size() > 18) return noNothing;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return noNothing;
        n = n * 10 + (c - '0');
    }
    if (n > 0 && n <= base_.Count()) return GoAndSettle(int(n));
    return noNothing;
}

TMsgNavigator::TOutcome TMsgNavigator::Start(int lastRead, bool autoNext)
{
    const int count = base_.Count();
    if (count == 0) return noEmpty;
    return GoAndSettle(StartMessage(lastRead, count, autoNext));
}

TMsgNavigator::TOutcome TMsgNavigator::GoToStart(int lastRead, bool autoNext)
{
    if (base_.Count() == 0 || lastRead == 0) return noNothing;
    return Start(lastRead, autoNext);
}

void TMsgNavigator::TakeLinks()
{
    const int count = base_.Count();
    auto valid = [count](int n) { return n >= 1 && n <= count; };
    // 0 stands for no link. With 10 messages, replies 0, 4 and 12 leave only 4.
    replyTo_ = base_.CurrentReplyTo();
    if (!valid(replyTo_)) replyTo_ = 0;
    replies_.clear();
    for (int r : base_.CurrentReplies())
        if (valid(r)) replies_.push_back(r);
}

void TMsgNavigator::ClearLinks()
{
    replyTo_ = 0;
    replies_.clear();
}

}  // namespace kestro
