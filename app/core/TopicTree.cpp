/*
 * Turns the reply links of an open message base into a flat, depth-first list of nodes. One pass
 * over the headers copies links and captions into a table indexed by message number, and the walk
 * then uses that table alone, so the base is put back on its former message before the walk
 * begins. A flag per message keeps it from being entered twice.
 */
#include "TopicTree.h"

#include <utility>

#include "FtnUtil.h"

namespace kestro {

namespace {

// Slot `no` of the table belongs to message `no`; slot 0 stays empty, because messages are
// numbered from 1.
struct TLinks {
    int32_t ReplyTo = 0;
    std::vector<int32_t> Replies;
    std::string Caption;
};

std::string WithoutLineFeedsAndTabs(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\t') out += c;
    return out;
}

// Makes message `no` current again (or none when it was 0) without hiding an earlier error.
void RestoreCurrent(ftn::TMsgBase& base, int no)
{
    if (no >= 1 && no <= base.MsgCount())
        base.GotoMsg(no);
    else
        base.Rewind();
}

}  // namespace

std::string TopicCaption(ftn::TMailMsg& msg)
{
    const ftn::TDateTime written = msg.GetDateWritten();
    return WithoutLineFeedsAndTabs(msg.Subject) + "  " + msg.FromName + "  " + msg.ToName + "  " +
           (written == 0 ? std::string() : ftn::FormatDateTime("dd mmm yyyy", written));
}

std::vector<TTopicNode> BuildTopicTree(ftn::TMsgBase& base)
{
    const int remembered = base.CurrentNo();
    const int count = base.MsgCount();
    // One pass over the headers takes what the tree needs, so that walking the replies reads
    // nothing again.
    std::vector<TLinks> links(static_cast<size_t>(count) + 1);
    try {
        for (int no = 1; no <= count; ++no) {
            ftn::TMailMsg* m = base.GotoMsg(no);
            TLinks& l = links[static_cast<size_t>(no)];
            l.ReplyTo = m->GetReplyTo();
            const int replies = m->GetReplyCount();
            l.Replies.reserve(static_cast<size_t>(replies));
            for (int i = 1; i <= replies; ++i) l.Replies.push_back(m->GetReply(i));
            l.Caption = TopicCaption(*m);
        }
    } catch (...) {
        // An error while restoring is swallowed, so that the rethrow below passes on the read
        // error that came first.
        try {
            RestoreCurrent(base, remembered);
        } catch (...) {
        }
        throw;
    }
    RestoreCurrent(base, remembered);

    std::vector<TTopicNode> tree;
    std::vector<bool> onTree(static_cast<size_t>(count) + 1, false);
    auto add = [&](int no, int parent) {
        onTree[static_cast<size_t>(no)] = true;
        // The caption can be moved out of the table, since `onTree` lets each message be added
        // once.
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
            // The index advances before the child is pushed, so the frame later resumes at its
            // next reply. When 1 lists 2 and 4, and 2 lists 3, the nodes are 1, 2, 3, 4 with
            // parents -1, 0, 1, 0.
            const int32_t r = replies[top.Next++];
            if (r <= 0 || r > count || onTree[static_cast<size_t>(r)]) continue;
            const int32_t node = add(r, top.Node);
            // `top` may dangle after this push, so nothing reads it afterwards.
            stack.push_back({r, node, 0});
        }
    }
    return tree;
}

}  // namespace kestro
