#include "TopicTree.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "FtnUtil.h"

namespace kestro {

namespace {

struct TLinks {
    int32_t ReplyTo = 0;
    std::vector<int32_t> Replies;
    std::string Caption;
};

// Makes message `no` current again (or none when it was 0) without hiding an earlier error.
void RestoreCurrent(ftn::TMsgBase& base, int no)
{
    if (no >= 1 && no <= base.MsgCount())
        base.GotoMsg(no);
    else
        base.Rewind();
}

}  // namespace

namespace {

std::string Caption(const std::string& subject, const std::string& from, const std::string& to,
                    ftn::TDateTime written)
{
    // The date as FormatDateTime writes "dd mmm yyyy", in one piece: the tree makes a caption
    // for every message of the area.
    char date[48] = "";
    if (written != 0) {
        const ftn::TDateParts p = ftn::DecodeDateTime(written);
        std::snprintf(date, sizeof date, "%02d %s %04d", p.Day, ftn::ShortMonthNames[p.Month - 1],
                      p.Year);
    }
    std::string out;
    out.reserve(subject.size() + from.size() + to.size() + 6 + 11);
    for (char c : subject)
        if (c != '\n' && c != '\t') out += c;
    out.append("  ").append(from).append("  ").append(to).append("  ").append(date);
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
    return Caption(msg.Subject, msg.FromName, msg.ToName, msg.GetDateWritten());
}

std::vector<TTopicNode> BuildTopicTree(ftn::TMsgBase& base)
{
    const int remembered = base.CurrentNo();
    const int count = base.MsgCount();
    // One pass over the headers, reading ahead, takes what the tree needs, so that walking the
    // replies reads nothing again. Where the replies are chained through their own headers
    // (JAM), each header gives its links into the chains, and the chains are followed here, as
    // the base follows them, instead of reading the replies' headers once more.
    std::vector<TLinks> links(static_cast<size_t>(count) + 1);
    std::vector<int32_t> firstReply, nextReply;
    const auto chains = [&] {
        if (firstReply.empty()) {
            firstReply.assign(static_cast<size_t>(count) + 1, 0);
            nextReply.assign(static_cast<size_t>(count) + 1, 0);
        }
    };
    try {
        // Where the format gives the links and the caption's fields from the stored header
        // alone (JAM), each header is only looked at; a message it cannot give so is read.
        ftn::TStoredMsg stored;
        const TReadAhead readAhead(base);
        ftn::TMailMsg* msg = count > 0 ? base.Msg() : nullptr;
        const bool peek =
            msg && msg->PeekStored(1, stored, ftn::TStoredMsg::pkLinks) && stored.Links;
        if (peek) {
            chains();
            for (int no = 1; no <= count; ++no) {
                TLinks& l = links[static_cast<size_t>(no)];
                if (no > 1 && !msg->PeekStored(no, stored, ftn::TStoredMsg::pkLinks)) {
                    ftn::TMailMsg* m = base.GotoMsg(no);
                    l.ReplyTo = m->GetReplyTo();
                    m->GetReplyLinks(firstReply[static_cast<size_t>(no)],
                                     nextReply[static_cast<size_t>(no)]);
                    l.Caption = TopicCaption(*m);
                    continue;
                }
                l.ReplyTo = stored.ReplyTo;
                firstReply[static_cast<size_t>(no)] = stored.FirstReply;
                nextReply[static_cast<size_t>(no)] = stored.NextReply;
                l.Caption =
                    Caption(stored.Decode(stored.Subject, ftn::kSubjectChars),
                            stored.Decode(stored.FromName, ftn::kNameChars),
                            stored.Decode(stored.ToName, ftn::kNameChars), stored.DateWritten);
            }
        }
        std::optional<ftn::TMsgWalk> walk;
        if (!peek) walk.emplace(base);
        while (ftn::TMailMsg* m = walk ? walk->Next() : nullptr) {
            const int no = walk->Number();
            if (no > count) break;
            TLinks& l = links[static_cast<size_t>(no)];
            l.ReplyTo = m->GetReplyTo();
            int first = 0, next = 0;
            if (m->GetReplyLinks(first, next)) {
                chains();
                firstReply[static_cast<size_t>(no)] = first;
                nextReply[static_cast<size_t>(no)] = next;
            } else {
                const int replies = m->GetReplyCount();
                l.Replies.reserve(static_cast<size_t>(replies));
                for (int i = 1; i <= replies; ++i) l.Replies.push_back(m->GetReply(i));
            }
            l.Caption = TopicCaption(*m);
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
        // A chain ends at a link to no message, or where it comes back to a reply it holds.
        std::vector<int32_t> inChainOf(static_cast<size_t>(count) + 1, 0);
        for (int no = 1; no <= count; ++no) {
            std::vector<int32_t>& replies = links[static_cast<size_t>(no)].Replies;
            for (int32_t p = firstReply[static_cast<size_t>(no)];
                 p >= 1 && p <= count && inChainOf[static_cast<size_t>(p)] != no;
                 p = nextReply[static_cast<size_t>(p)]) {
                inChainOf[static_cast<size_t>(p)] = no;
                replies.push_back(p);
            }
        }
    }

    std::vector<TTopicNode> tree;
    std::vector<bool> onTree(static_cast<size_t>(count) + 1, false);
    auto add = [&](int no, int parent) {
        onTree[static_cast<size_t>(no)] = true;
        tree.push_back({no, parent, std::move(links[static_cast<size_t>(no)].Caption)});
        return static_cast<int32_t>(tree.size() - 1);
    };
    // The walk keeps its own stack: a reply chain may be as long as the area.
    struct TFrame {
        int32_t No, Node;
        size_t Next;
    };
    std::vector<TFrame> stack;
    for (int root = 1; root <= count; ++root) {
        if (links[static_cast<size_t>(root)].ReplyTo != 0 || onTree[static_cast<size_t>(root)])
            continue;
        stack.push_back({root, add(root, -1), 0});
        while (!stack.empty()) {
            TFrame& top = stack.back();
            const std::vector<int32_t>& replies = links[static_cast<size_t>(top.No)].Replies;
            if (top.Next >= replies.size()) {
                stack.pop_back();
                continue;
            }
            const int32_t r = replies[top.Next++];
            if (r <= 0 || r > count || onTree[static_cast<size_t>(r)]) continue;
            const int32_t node = add(r, top.Node);
            stack.push_back({r, node, 0});
        }
    }
    return tree;
}

}  // namespace kestro
