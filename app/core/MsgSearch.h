// The reader's search: over the messages after the current one, in base order, up to the last
// message of the area (no wrap-around), passing over the messages of the twit list.
#pragma once

#include <functional>
#include <string>

#include "MsgBase.h"

namespace kestro {

// What the find dialog asks for.
struct TFindOptions {
    std::string Text;
    bool FromName = false;
    bool ToName = false;
    bool Subject = true;
    bool MessageText = false;
};

// The tests of one message, each only when its field is asked for, in this order: the sender
// name, the recipient name, the subject (these three compare letter case exactly), and the body
// as the reader shows it (letter case ignored, Latin, Greek and Cyrillic alike; kludge lines,
// with "^" for their 0x01, and SEEN-BY lines only when `showKludges`). The body is loaded only
// when the header tests found nothing. An empty text matches nothing.
bool MatchesFind(ftn::TMailMsg& msg, const TFindOptions& options, bool showKludges);

// True when the body, as shown, holds `folded` (a text already folded by FoldText).
bool BodyHolds(const ftn::TStringList& lines, const std::string& folded, bool showKludges);
// The text with every character folded by ftn::FoldCase, in UTF-8, as BodyHolds takes it.
std::string FoldText(const std::string& text);

// A search under way over an open base. It moves the base's current message; the caller shows
// the hit, or calls ReturnToStart.
class TMsgSearch {
public:
    // True for a message to pass over without testing it (the twit list); may be empty.
    using TTwitTest = std::function<bool(ftn::TMailMsg&)>;

    TMsgSearch(ftn::TMsgBase& base, TFindOptions options, bool showKludges, TTwitTest isTwit);

    // Tests up to `limit` more messages. True when the search is over: a hit is the base's
    // current message (Found), or the last message was passed.
    bool Step(int limit);
    bool Done() const { return done_; }
    // The number of the message found, 0 while none is.
    int Found() const { return found_; }
    int StartNo() const { return start_; }
    // The number of the message tested last (the start number before the first step).
    int Position() const { return position_; }
    int Count() const { return count_; }
    // Makes the start message current again.
    void ReturnToStart();

private:
    ftn::TMsgBase& base_;
    TFindOptions options_;
    std::string folded_;
    bool showKludges_;
    TTwitTest isTwit_;
    int start_ = 0;
    int position_ = 0;
    int count_ = 0;
    int found_ = 0;
    bool done_ = false;
};

}  // namespace kestro
