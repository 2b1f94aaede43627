#include "TopicTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "FtnUtil.h"

namespace kestro {

namespace {

// Makes message `no` current again (or none when it was 0) without hiding an earlier error.
void RestoreCurrent(ftn::TMsgBase& base, int no)
{
    if (no >= 1 && no <= base.MsgCount())
        base.GotoMsg(no);
    else
        base.Rewind();
}

// The date of a caption as FormatDateTime writes "dd mmm yyyy". Messages of an area come a
// day after another, so the text of the last day is kept.
class TCaptionDate {
public:
    std::string_view Of(ftn::TDateTime written)
    {
        if (written == 0) return {};
        // The day as DecodeDateTime counts it.
        const int64_t totalMs = static_cast<int64_t>(std::floor(written * 86400000.0 + 0.5));
        const int64_t day = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
        if (day != day_ || length_ < 0) {
            const ftn::TDateParts p = ftn::DecodeDateTime(written);
            length_ = std::snprintf(text_, sizeof text_, "%02d %s %04d", p.Day,
                                    ftn::ShortMonthNames[p.Month - 1], p.Year);
            length_ = std::clamp(length_, 0, static_cast<int>(sizeof text_) - 1);
            day_ = day;
        }
        return {text_, static_cast<size_t>(length_)};
    }

private:
    int64_t day_ = 0;
    int length_ = -1;
    char text_[48] = "";
};

void AppendCaption(std::string& out, std::string_view subject, std::string_view from,
                   std::string_view to, std::string_view date)
{
    // Written in place: the tree makes a caption for every message of the area.
    const size_t at = out.size();
    out.resize(at + subject.size() + from.size() + to.size() + 6 + date.size());
    char* w = out.data() + at;
    for (char c : subject)
        if (c != '\n' && c != '\t') *w++ = c;
    for (const std::string_view part : {from, to, date}) {
        *w++ = ' ';
        *w++ = ' ';
        if (!part.empty()) std::memcpy(w, part.data(), part.size());
        w += part.size();
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

bool Ascii(std::string_view s)
{
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A stored field as TStoredMsg::Decode gives it: text in ASCII alone reads the same in every
// set and takes a byte for each character, so it is taken as it is stored.
std::string_view StoredField(const ftn::TStoredMsg& stored, std::string_view field, size_t maxChars,
                             std::string& decoded)
{
    if (Ascii(field)) return field.substr(0, maxChars);
    decoded = stored.Decode(field, maxChars);
    return decoded;
}

std::string StoredCaption(const ftn::TStoredMsg& stored, TCaptionDate& dates)
{
    std::string decoded[3], out;
    AppendCaption(out, StoredField(stored, stored.Subject, ftn::kSubjectChars, decoded[0]),
                  StoredField(stored, stored.FromName, ftn::kNameChars, decoded[1]),
                  StoredField(stored, stored.ToName, ftn::kNameChars, decoded[2]),
                  dates.Of(stored.DateWritten));
    return out;
}

// Read-ahead on for a scope, put back as it was found.
class TReadAhead {
public:
    explicit TReadAhead(ftn::TMsgBase& base) : base_(base), before_(base.ReadAhead())
    {
        base_.SetReadAhead(true);
    }
    ~TReadAhead()
    {
        if (base_.IsOpen()) base_.SetReadAhead(before_);
    }
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

private:
    ftn::TMsgBase& base_;
    bool before_;
};

}  // namespace

std::string TopicCaption(ftn::TMailMsg& msg)
{
    TCaptionDate dates;
    std::string out;
    AppendCaption(out, msg.Subject, msg.FromName, msg.ToName, dates.Of(msg.GetDateWritten()));
    return out;
}

std::vector<TTopicNode> BuildTopicTree(ftn::TMsgBase& base)
{
    const int remembered = base.CurrentNo();
    const int count = base.MsgCount();
    const size_t slots = static_cast<size_t>(std::max(count, 0)) + 1;
    // One pass over the headers, reading ahead, takes what the tree needs, so that walking the
    // replies reads nothing again. Where the replies are chained through their own headers
    // (JAM), each header gives its links into the chains, and the chains are followed here, as
    // the base follows them, instead of reading the replies' headers once more. The replies a
    // message lists itself (Squish) go into one vector, message after message.
    struct TLinks {
        int32_t ReplyTo = 0;
        uint32_t Begin = 0, Count = 0;  // its replies in `replies`
    };
    std::vector<TLinks> links(slots);
    std::vector<int32_t> replies, firstReply, nextReply;
    std::vector<std::string> captions(slots);
    const auto chains = [&] {
        if (firstReply.empty()) {
            firstReply.assign(slots, 0);
            nextReply.assign(slots, 0);
        }
    };
    const auto listed = [&](TLinks& l, int n, auto reply) {
        l.Begin = static_cast<uint32_t>(replies.size());
        l.Count = static_cast<uint32_t>(std::max(n, 0));
        for (int i = 1; i <= n; ++i) replies.push_back(reply(i));
    };
    try {
        // Where the format gives the links and the caption's fields from the stored header
        // alone (JAM, Squish), each header is only looked at; a message it cannot give so is
        // read.
        ftn::TStoredMsg stored;
        TCaptionDate dates;
        const TReadAhead readAhead(base);
        ftn::TMailMsg* msg = count > 0 ? base.Msg() : nullptr;
        const bool peek =
            msg && msg->PeekStored(1, stored, ftn::TStoredMsg::pkLinks) && stored.Links;
        const auto read = [&](int no, ftn::TMailMsg& m) {
            TLinks& l = links[static_cast<size_t>(no)];
            l.ReplyTo = m.GetReplyTo();
            int first = 0, next = 0;
            if (m.GetReplyLinks(first, next)) {
                chains();
                firstReply[static_cast<size_t>(no)] = first;
                nextReply[static_cast<size_t>(no)] = next;
            } else {
                listed(l, m.GetReplyCount(), [&](int i) { return m.GetReply(i); });
            }
            captions[static_cast<size_t>(no)] = TopicCaption(m);
        };
        if (peek) {
            replies.reserve(slots);
            for (int no = 1; no <= count; ++no) {
                if (no > 1 && !msg->PeekStored(no, stored, ftn::TStoredMsg::pkLinks)) {
                    read(no, *base.GotoMsg(no));
                    continue;
                }
                TLinks& l = links[static_cast<size_t>(no)];
                l.ReplyTo = stored.ReplyTo;
                if (stored.FirstReply != 0 || stored.NextReply != 0) {
                    chains();
                    firstReply[static_cast<size_t>(no)] = stored.FirstReply;
                    nextReply[static_cast<size_t>(no)] = stored.NextReply;
                }
                listed(l, stored.ReplyCount,
                       [&](int i) { return stored.Replies[static_cast<size_t>(i - 1)]; });
                captions[static_cast<size_t>(no)] = StoredCaption(stored, dates);
            }
        }
        std::optional<ftn::TMsgWalk> walk;
        if (!peek) walk.emplace(base);
        while (ftn::TMailMsg* m = walk ? walk->Next() : nullptr) {
            const int no = walk->Number();
            if (no > count) break;
            read(no, *m);
        }
    } catch (...) {
        try {
            RestoreCurrent(base, remembered);
        } catch (...) {
        }
        throw;
    }
    RestoreCurrent(base, remembered);
    if (!firstReply.empty()) {
        // Each message's listed replies, then its chain. A chain ends at a link to no message,
        // or where it comes back to a reply it holds.
        std::vector<int32_t> all;
        all.reserve(replies.size() + slots);
        std::vector<int32_t> inChainOf(slots, 0);
        for (int no = 1; no <= count; ++no) {
            TLinks& l = links[static_cast<size_t>(no)];
            const auto own = replies.begin() + l.Begin;
            l.Begin = static_cast<uint32_t>(all.size());
            all.insert(all.end(), own, own + l.Count);
            for (int32_t p = firstReply[static_cast<size_t>(no)];
                 p >= 1 && p <= count && inChainOf[static_cast<size_t>(p)] != no;
                 p = nextReply[static_cast<size_t>(p)]) {
                inChainOf[static_cast<size_t>(p)] = no;
                all.push_back(p);
            }
            l.Count = static_cast<uint32_t>(all.size() - l.Begin);
        }
        replies = std::move(all);
    }

    std::vector<TTopicNode> tree;
    tree.reserve(slots - 1);
    std::vector<uint8_t> onTree(slots, 0);
    auto add = [&](int no, int parent) {
        onTree[static_cast<size_t>(no)] = 1;
        tree.push_back({no, parent, std::move(captions[static_cast<size_t>(no)])});
        return static_cast<int32_t>(tree.size() - 1);
    };
    // The walk keeps its own stack: a reply chain may be as long as the area.
    struct TFrame {
        int32_t No, Node;
        uint32_t Next, End;  // in `replies`
    };
    std::vector<TFrame> stack;
    for (int root = 1; root <= count; ++root) {
        const TLinks& l = links[static_cast<size_t>(root)];
        if (l.ReplyTo != 0 || onTree[static_cast<size_t>(root)]) continue;
        stack.push_back({root, add(root, -1), l.Begin, l.Begin + l.Count});
        while (!stack.empty()) {
            TFrame& top = stack.back();
            if (top.Next >= top.End) {
                stack.pop_back();
                continue;
            }
            const int32_t r = replies[top.Next++];
            if (r <= 0 || r > count || onTree[static_cast<size_t>(r)]) continue;
            const int32_t node = add(r, top.Node);
            const TLinks& rl = links[static_cast<size_t>(r)];
            stack.push_back({r, node, rl.Begin, rl.Begin + rl.Count});
        }
    }
    return tree;
}

}  // namespace kestro
