// The reader's search: over the messages after the current one, in base order, up to the last
// message of the area (no wrap-around), passing over the messages of the twit list. A repeated
// search may also go backward, over the messages before the current one down to the first.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The folded search text prepared for the stored bytes of one character set, so that a body is
// tested before it is decoded: MayHold is false only for bytes whose decoded, folded lines
// cannot hold the text. In a single-byte set every byte is taken by the character it folds to;
// in UTF-8 (and for bytes taken as they are) the longest run of ASCII of the text is sought,
// since no other character folds to or from ASCII. With `showKludges` a 0x01 byte also stands
// for the "^" a kludge line is shown with.
//
// With `fold` off the text is sought as it is, for the fields compared in exact letter case: a
// byte then stands for the character it decodes to, and `text` is the text itself.
class TStoredNeedle {
public:
    // `set` nullptr: the stored bytes are taken as they are (no conversion), as UTF-8.
    TStoredNeedle(const std::string& text, const ftn::TCodePage* set, bool showKludges,
                  bool fold = true);
    bool MayHold(std::string_view stored) const;
    const ftn::TCodePage* Set() const { return set_; }

private:
    const ftn::TCodePage* set_;
    bool all_ = false;    // every text may hold it (nothing to seek)
    bool never_ = false;  // no text holds it (no byte stands for one of its characters)
    // Per position of the sought text, the bytes that stand for its character there.
    std::vector<std::array<bool, 256>> accept_;
    // Two positions are sought together, sixteen places at a time: the one the fewest bytes
    // stand for, and the next fewest as far from it as may be (the same one for a text of one
    // character); each with the one to four bytes that stand for it there (none: more do).
    size_t anchor_ = 0, second_ = 0;
    std::vector<uint8_t> anchors_, seconds_;
    // The two sets of bytes as the comparisons take them, made once; null when they are not
    // sought together.
    struct TLanes;
    std::shared_ptr<const TLanes> lanes_;
};

// A search under way over an open base. It moves the base's current message; the caller shows
// the hit, or calls ReturnToStart. While it runs, the base reads ahead; each message is looked
// at in its stored bytes first (TMailMsg::PeekStored) and read, tested against the twit list
// and decoded only when they may hold the text, so that the base's current message after a
// step is the last message that was read, not always the last one tested.
class TMsgSearch {
public:
    // True for a message to pass over without testing it (the twit list); may be empty.
    using TTwitTest = std::function<bool(ftn::TMailMsg&)>;

    // `backward`: from the message before the current one down to message 1.
    TMsgSearch(ftn::TMsgBase& base, TFindOptions options, bool showKludges, TTwitTest isTwit,
               bool backward = false);
    ~TMsgSearch();
    TMsgSearch(const TMsgSearch&) = delete;
    TMsgSearch& operator=(const TMsgSearch&) = delete;

    // Tests up to `limit` more messages. True when the search is over: a hit is the base's
    // current message (Found), or the last message (the first, backward) was passed.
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
    bool Test(ftn::TMailMsg& msg);
    bool BodyMatches(ftn::TMailMsg& msg);
    // False when the stored bytes of the message cannot hold the text in any asked field.
    bool MayMatch(const ftn::TStoredMsg& stored);
    const TStoredNeedle& NeedleFor(const ftn::TCodePage* set);
    const TStoredNeedle& ExactNeedleFor(const ftn::TCodePage* set);
    void EndReadAhead();

    ftn::TMsgBase& base_;
    bool readAheadBefore_;
    TFindOptions options_;
    std::string folded_;
    std::string stored_;
    std::vector<TStoredNeedle> needles_, exactNeedles_;
    ftn::TStoredMsg peek_;
    bool showKludges_;
    TTwitTest isTwit_;
    bool backward_;
    int start_ = 0;
    int position_ = 0;
    int count_ = 0;
    int found_ = 0;
    bool done_ = false;
};

}  // namespace kestro
