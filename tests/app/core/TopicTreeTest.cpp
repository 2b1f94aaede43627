// The reply tree built from the reply links of a Squish base (up to nine replies per message).
#include <gtest/gtest.h>

#include "ByteCursor.h"
#include "FileIO.h"
#include "JAMMsg.h"
#include "SqMsg.h"
#include "TestUtil.h"
#include "TopicTree.h"

using namespace kestro;
using namespace ftn;
using testutil::TTempDir;

namespace {

struct TSpec {
    int ReplyTo = 0;
    std::vector<int> Replies;
};

// Writes the messages as described ("Subject n" from "From n" to "To n"), links the replies,
// then deletes the messages `deleted` (highest first), leaving the links to them dangling.
void MakeBase(TMsgBase& base, const std::string& path, const std::vector<TSpec>& specs,
              const std::vector<int>& deleted = {})
{
    base.SetStyle(msSquish);
    base.SetPathName(path);
    base.SetAreaStyle(asEcho);
    base.Open();
    for (size_t i = 0; i < specs.size(); ++i) {
        TMailMsg* m = base.NewMsg();
        const std::string n = std::to_string(i + 1);
        m->Subject = "Subject " + n;
        m->FromName = "From " + n;
        m->ToName = "To " + n;
        m->SetDateWritten(EncodeDateTime(2026, 3, 7, 12, 0, 0));
        m->Lines = {"Text " + n};
        base.WriteMsg();
    }
    for (size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].ReplyTo == 0 && specs[i].Replies.empty()) continue;
        TMailMsg* m = base.GotoMsg(static_cast<int>(i + 1));
        m->GetLines();
        if (specs[i].ReplyTo != 0) m->SetReplyTo(specs[i].ReplyTo);
        for (int r : specs[i].Replies) m->AddReply(r);
        base.WriteMsg();
    }
    for (int n : deleted) {
        base.GotoMsg(n);
        base.DeleteMsg();
    }
    base.Rewind();
}

// The tree as "number/parent number" pairs in node order, 0 for a root's parent.
std::vector<std::string> Shape(const std::vector<TTopicNode>& tree)
{
    std::vector<std::string> out;
    for (const TTopicNode& n : tree)
        out.push_back(std::to_string(n.MsgNo) + "/" +
                      (n.Parent < 0 ? "0" : std::to_string(tree[n.Parent].MsgNo)));
    return out;
}

struct TTreeCase {
    const char* Name;
    std::vector<TSpec> Specs;
    std::vector<int> Deleted;
    std::vector<std::string> Shape;
};
void PrintTo(const TTreeCase& row, std::ostream* os)
{
    *os << row.Name;
}

class TopicTree : public ::testing::TestWithParam<TTreeCase> {
protected:
    TTempDir dir;
};

TEST_P(TopicTree, FollowsTheReplyLinks)
{
    TMsgBase base;
    MakeBase(base, dir / "area", GetParam().Specs, GetParam().Deleted);
    EXPECT_EQ(Shape(BuildTopicTree(base)), GetParam().Shape);
}

INSTANTIATE_TEST_SUITE_P(
    Links, TopicTree,
    ::testing::Values(
        // Replies stand in the order of the reply list, depth first.
        TTreeCase{
            "Thread", {{0, {4, 2}}, {1, {3}}, {2, {}}, {1, {}}}, {}, {"1/0", "4/1", "2/1", "3/2"}},
        TTreeCase{"TwoRootsInBaseOrder", {{0, {}}, {0, {3}}, {2, {}}}, {}, {"1/0", "2/0", "3/2"}},
        // The base reads a link to a message that is gone as no link: the reply list passes
        // over it, and a reply whose original is gone stands as a root.
        TTreeCase{"DanglingLinks",
                  {{0, {3, 2}}, {1, {}}, {1, {}}, {0, {5}}, {4, {}}},
                  {4, 3},
                  {"1/0", "2/1", "3/0"}},
        // A circle of replies ends where it would enter a message already on the tree; a
        // circle that no root reaches stands nowhere.
        TTreeCase{"Cycle",
                  {{0, {2}}, {1, {3}}, {2, {2, 1}}, {5, {5}}, {4, {4}}},
                  {},
                  {"1/0", "2/1", "3/2"}},
        // A reply listed by two messages stands once, below the first that lists it; a root
        // listed as a reply of an earlier root is not a root again.
        TTreeCase{"SharedReply", {{0, {3, 2}}, {0, {3}}, {1, {}}}, {}, {"1/0", "3/1", "2/1"}},
        TTreeCase{"Empty", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

class TopicTreeBase : public ::testing::Test {
protected:
    TTempDir dir;
};

TEST_F(TopicTreeBase, CaptionsAndTheCurrentMessageKept)
{
    TMsgBase base;
    MakeBase(base, dir / "area", {{0, {2}}, {1, {}}, {0, {}}});
    TMailMsg* m = base.GotoMsg(3);
    m->Subject = "Tab\there\nand there";
    m->SetDateWritten(0);
    base.WriteMsg();
    base.GotoMsg(2);
    const std::vector<TTopicNode> tree = BuildTopicTree(base);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].Caption, "Subject 1  From 1  To 1  07 Mar 2026");
    EXPECT_EQ(tree[2].Caption, "Tabhereand there  From 3  To 3  ");
    EXPECT_EQ(base.CurrentNo(), 2);
    EXPECT_EQ(base.Msg()->Subject, "Subject 2");
}

TEST_F(TopicTreeBase, LongChainsAndNumbersBeyond65535ReadEachHeaderOnce)
{
    // 70,000 messages, the last 20,000 a chain of replies, each the only reply of the one
    // before.
    constexpr int kCount = 70000, kChain = 20000;
    std::vector<TSpec> specs(kCount);
    for (int i = kCount - kChain + 1; i < kCount; ++i) {
        specs[i].ReplyTo = i;
        specs[i - 1].Replies = {i + 1};
    }
    TMsgBase base;
    MakeBase(base, dir / "area", specs);
    IoStats.Reset();
    const std::vector<TTopicNode> tree = BuildTopicTree(base);
    const uint64_t reads = IoStats.Reads;
    ASSERT_EQ(tree.size(), size_t(kCount));
    EXPECT_EQ(tree.back().MsgNo, 70000);
    EXPECT_EQ(tree[tree.back().Parent].MsgNo, 69999);
    // A Squish header is one read of its frame; the index is read once.
    EXPECT_LE(reads, uint64_t(kCount) + 10) << reads;
}

// JAM keeps the replies as a chain through the replies' headers. The tree follows the chains
// from the links read in its one pass over the headers, as the base follows them: a chain that
// comes back to a reply it holds ends there, and no header is read twice.
TEST_F(TopicTreeBase, JamReplyChainsFromOnePass)
{
    TMsgBase base;
    base.SetStyle(msJAM);
    base.SetPathName(dir / "jam");
    base.SetAreaStyle(asEcho);
    base.Open();
    const int parents[] = {0, 1, 2, 1, 0, 5, 5};
    for (int i = 1; i <= 7; ++i) {
        TMailMsg* m = base.NewMsg();
        m->Subject = "Subject " + std::to_string(i);
        m->Lines = {"Text"};
        if (parents[i - 1]) m->SetReplyTo(parents[i - 1]);
        base.WriteMsg();
        if (parents[i - 1]) {
            TMailMsg* p = base.GotoMsg(parents[i - 1]);
            p->AddReply(i);
            p->WriteHeader();
        }
    }
    // The next-reply link of message 7 leads back to message 6.
    auto* jam = dynamic_cast<TJAMMsg*>(base.Msg());
    ASSERT_NE(jam, nullptr);
    uint8_t six[4];
    PutU32(six, jam->MsgNumOfPos(6));
    TFile jhr;
    ASSERT_TRUE(jhr.Open(jam->HdrFile.Path(), TFile::fmReadWrite));
    jhr.WriteAt(jam->HdrOfsOfMsgNum(jam->MsgNumOfPos(7)) + 32, six, sizeof six);
    EXPECT_EQ(base.GotoMsg(5)->GetReplyCount(), 2);

    base.GotoMsg(3);
    IoStats.Reset();
    const std::vector<TTopicNode> tree = BuildTopicTree(base);
    EXPECT_EQ(Shape(tree),
              (std::vector<std::string>{"1/0", "2/1", "3/2", "4/1", "5/0", "6/5", "7/5"}));
    // One window of the header file, and message 3 made current again.
    EXPECT_LE(IoStats.Reads, 2u);
    EXPECT_EQ(base.CurrentNo(), 3);
    EXPECT_FALSE(base.ReadAhead());
}

// A JAM or Squish tree takes its captions from the stored headers without reading the
// messages: each is the caption of the message as reading it gives it (names and subject in the
// set of its CHRS kludge, the subject cut at 72 characters, no date). A header that cannot be
// read stops the tree with the reading's error and leaves the current message as it was.
TEST_F(TopicTreeBase, StoredCaptionsAsReadAndADamagedHeaderStops)
{
    for (const TMsgBaseStyle style : {msJAM, msSquish}) {
        SCOPED_TRACE(style == msJAM ? "JAM" : "Squish");
        TMsgBase base;
        base.SetStyle(style);
        base.SetPathName(dir / (style == msJAM ? "jam" : "squish"));
        base.SetAreaStyle(asEcho);
        base.Open();
        struct TMsg {
            const TCodePage* Set;
            std::string From, Subject;
            TDateTime Written;
        };
        const std::vector<TMsg> msgs = {
            {&TCodePage::Default(), "Ivan", "Topic", EncodeDateTime(2026, 3, 7, 12, 0, 0)},
            {TCodePage::Find("LATIN-1"), "J\xC3\xBCrgen", "\xC3\x84rger", 0},
            {&TCodePage::Default(), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", std::string(80, 's'),
             EncodeDateTime(1999, 12, 31, 23, 59, 0)},
            {&TCodePage::Default(), "Ann", "Tab\tand\nline", EncodeDateTime(1999, 12, 31, 1, 0, 0)},
        };
        for (const TMsg& m : msgs) {
            base.SetCodePage(*m.Set);
            TMailMsg* msg = base.NewMsg();
            msg->FromName = m.From;
            msg->ToName = "All";
            msg->Subject = m.Subject;
            msg->Lines = {"Text"};
            base.WriteMsg();
            base.GotoMsg(base.MsgCount())->SetDateWritten(m.Written);
            base.Msg()->WriteHeader();
        }
        base.SetCodePage(TCodePage::Default());
        base.GotoMsg(1);
        const std::vector<TTopicNode> tree = BuildTopicTree(base);
        ASSERT_EQ(tree.size(), msgs.size());
        for (const TTopicNode& node : tree)
            EXPECT_EQ(node.Caption, TopicCaption(*base.GotoMsg(node.MsgNo))) << node.MsgNo;
        EXPECT_EQ(tree[1].Caption, "\xC3\x84rger  J\xC3\xBCrgen  All  ");
        EXPECT_EQ(tree[3].Caption, "Tabandline  Ann  All  31 Dec 1999");

        // The second message's header made unreadable.
        std::string path;
        int64_t at = 0;
        if (auto* jam = dynamic_cast<TJAMMsg*>(base.Msg())) {
            path = jam->HdrFile.Path();
            at = jam->HdrOfsOfMsgNum(jam->MsgNumOfPos(2));
        } else {
            auto* squish = dynamic_cast<TSquishMsg*>(base.GotoMsg(2));
            ASSERT_NE(squish, nullptr);
            path = squish->DataFile.Path();
            at = squish->FrameOfs;
        }
        TFile file;
        ASSERT_TRUE(file.Open(path, TFile::fmReadWrite));
        file.WriteAt(at, "XXXX", 4);
        file.Close();
        base.GotoMsg(3);
        EXPECT_THROW(BuildTopicTree(base), EMBError);
        EXPECT_EQ(base.CurrentNo(), 3);
    }
}

}  // namespace
