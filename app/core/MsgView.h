// What the reader window shows of a message, worked out without a window: the class of each body
// line, the header texts (attributes, dates, subject, the recipient address of an echomail
// message), the twit test, the message an area opens at, the marked messages and the web and
// mail addresses found in a line.
//
// Texts are UTF-8 std::string as in the library; character positions count characters, not bytes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "AreaList.h"
#include "FtnUtil.h"
#include "MsgBase.h"
#include "OrigMsgInfo.h"

namespace kestro {

// The colour classes of the body, named as the Colors entries that give their colours.
enum TLineClass { lcNormalText, lcKludges, lcQuoting, lcOrigin };
// "NormalText", "Kludges", "Quoting", "Origin".
const char* LineClassColorName(TLineClass c);

// A body line as the reader shows it.
struct TViewLine {
    TLineClass Class = lcNormalText;
    bool Shown = true;  // false for a SEEN-BY line while kludges are hidden
    std::string Text;   // a kludge line with "^" in place of its 0x01
};
// Classifies a body line. The tests run in this order, a later match overriding an earlier
// one: kludge (first character 0x01), SEEN-BY (left out unless kludges are shown), quote (the
// first ">" at character position 1 to 8), origin ("* Origin:" first found at position 2).
TViewLine ClassifyLine(const std::string& line, bool showKludges);

// The labels of the attributes set, in bit order, separated by two blanks.
std::string AttrLabels(ftn::TMsgAttrs attrs);
// "dd mmm yyyy  hh:nn:ss" with English month names; empty for the date-time 0.
std::string MsgDateLabel(ftn::TDateTime value);
// The subject without its line feeds and tabs.
std::string SubjectLabel(const std::string& subject);
// The first blank-delimited word of a REPLY kludge's value (the address of the answered message).
std::string FirstWord(const std::string& text);

// The header of a message as the reader shows it: the sender address is the origin line's when
// the message has one, the recipient address of an echomail message the first word of its REPLY
// kludge; the date written as MsgDateLabel, the subject as SubjectLabel.
struct THeaderTexts {
    std::string FromName, FromAddr, ToName, ToAddr, Subject, Written;
};
THeaderTexts HeaderTexts(ftn::TMailMsg& msg, ftn::TAreaStyle areaStyle);

// The record the editor gets of the message `msg`, number `msgNo` of the area `areaTag` (of the
// kind `areaStyle`): its header as the reader shows it, its MSGID and REPLY values, attributes
// and body lines, with the kludge lines when `withKludges`. `fromMe` says whether the user wrote
// it.
TOrigMsgInfo MakeOrigMsgInfo(ftn::TMailMsg& msg, const std::string& areaTag, int msgNo,
                             ftn::TAreaStyle areaStyle, bool fromMe, bool withKludges);

// The message an area opens at: 0 for an empty area; the first message when nothing was read;
// the last when the last-read number is at or beyond the count; else the one after the last read
// (`autoNext`) or the last read itself.
int StartMessage(int lastRead, int count, bool autoNext);

// Reading on past the end of an area: of the areas in `listed` (the order the area window shows
// them), the first after `current`, going round, whose counters show unread mail (its last-read
// number below its count); `current` itself and passthrough areas are passed over. Empty when
// there is none. `areas` finds an area by name.
std::string NextAreaWithUnread(const std::vector<std::string>& listed, const std::string& current,
                               const ftn::TAreaList& areas);

// The header texts the twit list is matched against.
struct TTwitFields {
    std::string FromName, ToName;
    std::string FromAddr;  // of the origin line, else the sender address
    std::string ToAddr;
    std::string Subject;
};
// True when an entry "N|name", "A|address" or "S|subject" of the list equals the field
// (exactly, case-sensitive); entries of other kinds match nothing.
bool IsTwit(const std::vector<std::string>& twitList, const TTwitFields& fields);

// The reader's marked messages: message numbers kept as six-digit zero-padded texts in a sorted
// list without duplicates (a number of more than six digits stays unpadded).
class TMarkedMsgs {
public:
    static std::string Key(int msgNo);
    bool Has(int msgNo) const { return items_.count(Key(msgNo)) != 0; }
    void Add(int msgNo) { items_.insert(Key(msgNo)); }
    void Remove(int msgNo) { items_.erase(Key(msgNo)); }
    void Toggle(int msgNo) { Has(msgNo) ? Remove(msgNo) : Add(msgNo); }
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    // The texts in list order.
    const std::set<std::string>& Items() const { return items_; }
    // The numbers in list order.
    std::vector<int> Numbers() const;

private:
    std::set<std::string> items_;
};

// A web or mail address found in a line: its bytes in the line and what opening it asks for.
struct TUrlSpan {
    size_t Start = 0, Length = 0;
    std::string Target;  // "http://", "https://", "ftp://" or "mailto:" and the rest
};
// The web addresses (http://, https://, ftp://, www.) and mail addresses (mailto:, user@host)
// of a line, in order. Nothing else counts: a file path or a file: URL is no address.
std::vector<TUrlSpan> FindUrls(const std::string& line);
// True for a target FindUrls can give: an http, https, ftp or mailto URL with something after
// the scheme and no blank or control character.
bool IsOpenableUrl(const std::string& target);

}  // namespace kestro
