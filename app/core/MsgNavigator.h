// The reader's way through an area, without a window: the current message, the direction of the
// last step, passing over the messages the twit list hides, going to a number, to the start
// message and along the reply links, and which of these steps are possible now.
//
// The navigator moves a message cursor (TNavBase: the reader's open base) and tells the window
// what to do afterwards: show the message the cursor stands on, ask whether to leave the area, let
// the user choose one of several replies, or nothing. Errors of the base pass through.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MsgBase.h"

namespace kestro {

// What the navigation needs of the open base: its 1-based current number and count, the steps,
// and the twit test and reply links of the current message.
class TNavBase {
public:
    virtual ~TNavBase() = default;
    virtual bool IsOpen() const = 0;
    virtual int Count() const = 0;
    virtual int Current() const = 0;
    // At or beyond the last message / before the second message (the base's own tests: another
    // program may have removed messages since the position was taken).
    virtual bool AtEnd() const = 0;
    virtual bool AtBegin() const = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    // Makes message n (1..Count) current.
    virtual void Go(int n) = 0;
    virtual bool CurrentIsTwit() = 0;
    // The reply links of the current message as stored (unchecked).
    virtual int CurrentReplyTo() = 0;
    virtual std::vector<int> CurrentReplies() = 0;
};

// The cursor of a reader: its open message base and the twit list it checks against now (none
// when the getter gives null).
class TMsgBaseNav : public TNavBase {
public:
    using TTwitListGetter = std::function<const std::vector<std::string>*()>;
    TMsgBaseNav(ftn::TMsgBase& base, TTwitListGetter twitList)
        : base_(base), twitList_(std::move(twitList))
    {
    }

    bool IsOpen() const override { return base_.IsOpen(); }
    int Count() const override { return base_.IsOpen() ? base_.MsgCount() : 0; }
    int Current() const override { return base_.IsOpen() ? base_.CurrentNo() : 0; }
    bool AtEnd() const override { return base_.AtEnd(); }
    bool AtBegin() const override { return base_.AtBegin(); }
    void Next() override { base_.NextMsg(); }
    void Prev() override { base_.PrevMsg(); }
    void Go(int n) override { base_.GotoMsg(n); }
    bool CurrentIsTwit() override;
    int CurrentReplyTo() override { return base_.Msg()->GetReplyTo(); }
    std::vector<int> CurrentReplies() override;

private:
    ftn::TMsgBase& base_;
    TTwitListGetter twitList_;
};

// True when the message matches the twit list (names, the origin or sender address and the
// recipient address, the subject; IsTwit of MsgView.h).
bool IsTwitMsg(const std::vector<std::string>& twitList, ftn::TMailMsg& msg);

class TMsgNavigator {
public:
    // What the window does after a step.
    enum TOutcome {
        noNothing,      // the shown message stays
        noEmpty,        // the area holds no message: an empty view
        noShow,         // show the current message of the base
        noAskExit,      // at the end of the area: ask "Exit area?"
        noChooseReply,  // several replies: let the user choose one of Replies()
    };

    explicit TMsgNavigator(TNavBase& base) : base_(base) {}

    // The direction of the last step; a hidden message is passed over this way.
    bool GoingForward = false;

    // The steps. Each sets the direction first, moves the base and passes over hidden messages.
    TOutcome Next();
    TOutcome Prev();
    TOutcome First();
    TOutcome Last();
    TOutcome PrevTopic();
    TOutcome NextTopic();
    // A reply chosen from the replies: forward.
    TOutcome GoToReply(int n);
    // A number typed by the user: the message when it is 1..count, else nothing (the direction
    // stays).
    TOutcome GoToTyped(const std::string& text);
    // The message the area opens at (StartMessage of MsgView.h) from the last-read number;
    // noEmpty for an empty area.
    TOutcome Start(int lastRead, bool autoNext);
    // "Go to start message": nothing when the area is empty or nothing was read yet.
    TOutcome GoToStart(int lastRead, bool autoNext);

    // Passes over hidden messages from the current one in the direction of the last step: forward
    // to the next until the end (then noAskExit), backward to the previous; below message 3 the
    // direction turns forward, and a hidden first message is passed over forward. noShow when
    // the cursor stands on a message to show.
    TOutcome Settle();

    // After a message is shown: its reply links that name messages of the base, kept for the
    // header and the topic steps.
    void TakeLinks();
    // The area is empty or closed: no links.
    void ClearLinks();
    int ReplyTo() const { return replyTo_; }
    const std::vector<int>& Replies() const { return replies_; }

    // Which steps are possible now (the actions' enabled states).
    bool CanPrev() const { return base_.Current() >= 2; }
    bool CanFirst() const { return base_.Current() >= 2 && base_.Count() > 0; }
    bool CanLast() const { return base_.Current() != base_.Count() && base_.Count() > 0; }
    bool CanPrevTopic() const { return base_.Count() > 0 && replyTo_ != 0; }
    bool CanNextTopic() const { return base_.Count() > 0 && !replies_.empty(); }

private:
    TOutcome GoAndSettle(int n);

    TNavBase& base_;
    int replyTo_ = 0;
    std::vector<int> replies_;
};

}  // namespace kestro
