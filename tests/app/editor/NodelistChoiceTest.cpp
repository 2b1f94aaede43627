// The editor's To fields filled from the nodelist window (Alt+N), with the keys a user presses.
#include <QTreeView>

#include "EditorTestUtil.h"
#include "NodelistWindow.h"

using namespace apptest;

namespace {

class EditorNodelist : public TEditorTest {
protected:
    void OpenRawNodelist()
    {
        const std::string dir = home.Path + "nodelist/";
        WriteText(dir + "NODELIST.352",
                  "Zone,1,America,America,ZC,-Unpublished-,300,\r\n"
                  "Host,123,Net_123,Chicago,NC,-Unpublished-,300,\r\n"
                  ",500,Windy_City,Chicago,Sergey_Volkov,1-312-555-0500,33600,CM\r\n"
                  "Zone,2,Europe,Europe,ZC,-Unpublished-,300,\r\n"
                  "Host,5030,Piter_Net,Saint_Petersburg,NC,-Unpublished-,300,\r\n"
                  ",15,Teplaya,Saint_Petersburg,Sergey_Volkov,7-812-555-0015,33600,CM\r\n");
        ftn::TNodeList& list = *home.S().NodeList;
        list.SetIndexType(ftn::nliRaw);
        list.SetNodelistPath(dir);
        list.SetRawLists({"NODELIST.*"});
        list.SetCacheDir(home.Path + "cache/");
        list.Open();
    }
};

TEST_F(EditorNodelist, EnterPutsTheChosenNodeIntoTheToFields)
{
    OpenRawNodelist();
    Open(TEditorMode::New, "NETMAIL", {});
    Form->EditToName->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(Form->EditToName, "volkov");
    QStringList seen;
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* w = qobject_cast<TFormNodelist*>(d);
        ASSERT_TRUE(w);
        // The keys go to the active window: the dialog, once it is.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // The window searches for the name typed so far; Down and Up move through the nodes.
        seen << w->EditSearch->text() << QString::number(w->Model->rowCount());
        QTest::keyClick(w->EditSearch, Qt::Key_Down);
        QTest::keyClick(w->EditSearch, Qt::Key_Up);
        QTest::keyClick(w->EditSearch, Qt::Key_Return);
    });
    QTest::keyClick(Form->EditToName, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(seen, QStringList({"volkov", "2"}));
    EXPECT_EQ(Form->EditToName->text(), "Sergey Volkov");
    // The first, in zone 1: the From address follows the recipient's zone.
    EXPECT_EQ(Form->EditToAddr->text(), "1:123/500");
    EXPECT_EQ(Form->EditFromAddr->currentText(), "1:123/45.6");
    EXPECT_TRUE(home.Hooks().Dialogs.empty());

    // Alt+N again opens the window again on the name now in To; the other node is taken. A
    // window manager gives the editor the activation back when the window closes (so under Xvfb
    // with one); the offscreen platform leaves it with the hidden window, which would take the
    // keys, and the test hands it back.
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* w = qobject_cast<TFormNodelist*>(d);
        ASSERT_TRUE(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        seen << w->EditSearch->text() << QString::number(w->Model->rowCount());
        QTest::keyClick(w->EditSearch, Qt::Key_Down);
        QTest::keyClick(w->EditSearch, Qt::Key_Return);
    });
    QTest::keyClick(Form->EditSubj, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(seen, QStringList({"volkov", "2", "Sergey Volkov", "2"}));
    EXPECT_EQ(Form->EditToAddr->text(), "2:5030/15");
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    Form->done(QDialog::Rejected);
}

}  // namespace
