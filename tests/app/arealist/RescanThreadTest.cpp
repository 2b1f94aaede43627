// The rescan thread: one rescan at a time, bases that are missing, last-read numbers beyond the
// end of an area.
#include "AppTestUtil.h"
#include "RescanThread.h"

using namespace apptest;

namespace {

class RescanThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string mail = home.Path + "mail/";
        WriteText(mail + "SQUISH.CFG", "EchoArea ONE " + mail + "one\nEchoArea TWO " + mail +
                                           "two\n"
                                           "EchoArea GONE " +
                                           mail + "gone\n");
        MakeMsgArea(mail + "one", 2, 0);
        MakeMsgArea(mail + "two", 3, 3);
    }
    TTestHome home;
};

TEST_F(RescanThread, TwoRescansStartedTogetherRunOnce)
{
    auto form = home.Start();
    const int before = TRescanThread::WorkedRuns;
    // The first thread to take the flag waits for this thread to hand over the rows, so the
    // second one always finds the flag taken.
    form->StartRescan();
    form->StartRescan();
    QTest::qWait(50);
    WaitForRescan();
    EXPECT_EQ(TRescanThread::WorkedRuns - before, 1);
    EXPECT_FALSE(RescanBusy);
    // A later rescan runs again.
    form->StartRescan();
    WaitForRescan();
    EXPECT_EQ(TRescanThread::WorkedRuns - before, 2);
}

TEST_F(RescanThread, AMissingBaseShowsZeroAndNoMark)
{
    auto form = home.Start();
    QTreeWidgetItem* gone = form->AreaListView->topLevelItem(2);
    ASSERT_EQ(gone->text(TFormMain::colEchoID), "GONE");
    EXPECT_EQ(gone->text(TFormMain::colMsgs), "0");
    EXPECT_EQ(gone->text(TFormMain::colNewLast), "0");
    EXPECT_FALSE(TFormMain::HasUnreadMark(gone));
    EXPECT_TRUE(TFormMain::HasUnreadMark(form->AreaListView->topLevelItem(0)));
    EXPECT_FALSE(TFormMain::HasUnreadMark(form->AreaListView->topLevelItem(1)));
}

TEST_F(RescanThread, ALastReadNumberBeyondTheCountIsCutToTheCount)
{
    auto form = home.Start();
    // Two of the three messages of TWO go; its last-read number stays 3.
    std::vector<std::string> names;
    ftn::ListDirectory(home.Path + "mail/two", names);
    int removed = 0;
    for (const std::string& n : names)
        if (n != "lastread" && removed < 2 && std::filesystem::remove(home.Path + "mail/two/" + n))
            ++removed;
    ASSERT_EQ(removed, 2);
    form->StartRescan();
    WaitForRescan();
    ftn::TArea* two = Areas->FindArea("TWO");
    ASSERT_NE(two->Info, nullptr);
    EXPECT_EQ(two->Info->MsgCount, 1);
    EXPECT_EQ(two->Info->LastRead, 1);
    QTreeWidgetItem* row = form->AreaListView->topLevelItem(1);
    EXPECT_EQ(row->text(TFormMain::colMsgs), "1");
    EXPECT_EQ(row->text(TFormMain::colNewLast), "0");
    EXPECT_FALSE(TFormMain::HasUnreadMark(row));
}

TEST_F(RescanThread, AReloadOfTheAreasWaitsForARunningRescan)
{
    auto form = home.Start();
    form->StartRescan();
    // The reload frees the areas the thread counts; it must wait for the thread.
    form->AreasChanged = true;
    form->ApplySettings();
    ASSERT_EQ(form->AreaListView->topLevelItemCount(), 3);
    WaitForRescan();
    EXPECT_EQ(form->AreaListView->topLevelItem(0)->text(TFormMain::colMsgs), "2");
}

}  // namespace
