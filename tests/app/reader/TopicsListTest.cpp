// The topic window, opened with T from a reader: the tree of the reply links, choosing a node,
// and the tree kept until a reader closes.
#include <QAction>

#include "ReaderTestUtil.h"
#include "UnitTopicsList.h"

using namespace readertest;

namespace {

// Fixture of all the topic window tests: one JAM area of five linked messages, its reader `v` and
// the session's topic window `w`. Each test gets a fresh home, so no tree built by one test
// reaches the next.
class TopicsList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 1 (no links), 2 replies to 1, 3 to 2, 4 to 1; 5 replies to nothing.
        std::vector<TMsgSpec> msgs = Plain(5);
        // The vector counts from 0 and ReplyTo holds message numbers from 1: msgs[1] is message 2,
        // and it answers message 1.
        msgs[1].ReplyTo = 1;
        msgs[2].ReplyTo = 2;
        msgs[3].ReplyTo = 1;
        msgs[1].From = "Boris";
        msgs[1].To = "Anna";
        home.AddArea("FIDO.TEST", ftn::msJAM, msgs, 0);
        form = home.Start();
        v = home.Open(*form, "FIDO.TEST");
        ASSERT_TRUE(v);
        w = FormTopicsList(home.S());
    }
    void TearDown() override
    {
        if (w->isVisible()) w->close();
        // A test that closes the reader itself sets `v` to null, so it isn't closed a second time
        // here.
        if (v) v->close();
        // No event loop runs between tests, so objects queued with deleteLater are deleted here,
        // while the form and the home still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void ShowTree()
    {
        v->activateWindow();
        QCoreApplication::processEvents();
        Press(v, Qt::Key_T);
        QCoreApplication::processEvents();
    }
    // The tree as "number/parent number", 0 for the parent of a root, in display order.
    static QStringList Shape(QTreeWidgetItem* item, int parent, QStringList out = {})
    {
        // The node goes in before its children, so a whole branch comes before the next sibling:
        // 3/2 stands ahead of 4/1.
        out << QString("%1/%2").arg(TFormTopicsList::MsgNoOf(item)).arg(parent);
        for (int i = 0; i < item->childCount(); ++i)
            out = Shape(item->child(i), TFormTopicsList::MsgNoOf(item), out);
        return out;
    }
    QStringList Shape()
    {
        QStringList out;
        for (int i = 0; i < w->TreeTopics->topLevelItemCount(); ++i)
            out = Shape(w->TreeTopics->topLevelItem(i), 0, out);
        return out;
    }
    QTreeWidgetItem* Node(int msgNo)
    {
        for (QTreeWidgetItemIterator it(w->TreeTopics); *it; ++it)
            if (TFormTopicsList::MsgNoOf(*it) == msgNo) return *it;
        return nullptr;
    }

    // Declared before the form, so it is destroyed after it.
    TReaderHome home;
    std::unique_ptr<TFormMain> form;
    TFormViewer* v = nullptr;
    TFormTopicsList* w = nullptr;
};

TEST_F(TopicsList, ShowsTheReplyTreeWithItsCaptions)
{
    ShowTree();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Topics list");
    EXPECT_EQ(w->TreeTopics->indentation(), 19);
    EXPECT_EQ(Shape(), QStringList({"1/0", "2/1", "3/2", "4/1", "5/0"}));
    EXPECT_EQ(Node(2)->text(0), "Message 2  Boris  Anna  14 Dec 2026");
    // Node 2 has message 3 under it, so here the expanded half must hold.
    EXPECT_TRUE(Node(2)->isExpanded() || Node(2)->childCount() == 0);
    // Building the tree left the reader on its message.
    EXPECT_EQ(v->MB.CurrentNo(), 1);
    EXPECT_EQ(v->MB.Msg()->Subject, "Message 1");
    SaveShot(w, "topics-list");
}

TEST_F(TopicsList, EnterShowsTheNodesMessageInTheReaderAndEscCloses)
{
    ShowTree();
    w->TreeTopics->setCurrentItem(Node(3));
    QTest::keyClick(w->TreeTopics, Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Label(v, "LabelMsgNum").section(' ', 0, 0), "3");

    ShowTree();
    ASSERT_TRUE(w->isVisible());
    QTest::keyClick(w->TreeTopics, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Label(v, "LabelMsgNum").section(' ', 0, 0), "3");

    // A double click on a node chooses it as Enter does.
    ShowTree();
    // The rectangle is in viewport coordinates, so both mouse events go to the viewport. A real
    // double click begins with a single one, which is sent first.
    const QRect r = w->TreeTopics->visualItemRect(Node(4));
    QTest::mouseClick(w->TreeTopics->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(w->TreeTopics->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Label(v, "LabelMsgNum").section(' ', 0, 0), "4");
}

TEST_F(TopicsList, TheTreeStaysUntilAReaderCloses)
{
    ShowTree();
    QTest::keyClick(w->TreeTopics, Qt::Key_Escape);
    // Cleared after the tree was built, so the counter covers the second showing alone.
    ftn::IoStats.Reset();
    ShowTree();
    EXPECT_TRUE(w->HasNodes());
    EXPECT_EQ(ftn::IoStats.Reads, 0u) << "the tree is shown again as it was built";
    EXPECT_EQ(w->Builder(), v);
    v->close();
    v = nullptr;
    EXPECT_FALSE(w->HasNodes());
    EXPECT_FALSE(w->isVisible());
}

}  // namespace
