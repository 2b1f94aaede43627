// The rescan thread: one rescan at a time, bases that are missing, last-read numbers beyond the
// end of an area, the hand-over in batches, and row clicks while it counts.
#include <QDeadlineTimer>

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
    const int before = home.S().RescanRuns;
    // The first thread to take the flag waits for this thread to hand over the rows, so the
    // second one always finds the flag taken.
    form->StartRescan();
    form->StartRescan();
    // Without events the first thread cannot get past its first hand-over, so it holds the flag
    // until the second one has found it taken and ended (a loaded machine may start the second
    // one late).
    QDeadlineTimer deadline(30000);
    while (!(home.S().RescanBusy && home.S().RescanPending == 1) && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(home.S().RescanPending, 1);
    WaitForRescan(home.S());
    EXPECT_EQ(home.S().RescanRuns - before, 1);
    EXPECT_FALSE(home.S().RescanBusy);
    // A later rescan runs again.
    form->StartRescan();
    WaitForRescan(home.S());
    EXPECT_EQ(home.S().RescanRuns - before, 2);
}

TEST_F(RescanThread, AMissingBaseShowsZeroAndNoMark)
{
    auto form = home.Start();
    const QModelIndex gone = form->AreaListModel->index(2, 0);
    ASSERT_EQ(Cell(gone, TFormMain::colEchoID), "GONE");
    EXPECT_EQ(Cell(gone, TFormMain::colMsgs), "0");
    EXPECT_EQ(Cell(gone, TFormMain::colNewLast), "0");
    EXPECT_FALSE(TFormMain::HasUnreadMark(gone));
    EXPECT_TRUE(TFormMain::HasUnreadMark(form->AreaListModel->index(0, 0)));
    EXPECT_FALSE(TFormMain::HasUnreadMark(form->AreaListModel->index(1, 0)));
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
    WaitForRescan(home.S());
    ftn::TArea* two = home.S().Areas->FindArea("TWO");
    ASSERT_NE(two->Info, nullptr);
    EXPECT_EQ(two->Info->MsgCount, 1);
    EXPECT_EQ(two->Info->LastRead, 1);
    const QModelIndex row = form->AreaListModel->index(1, 0);
    EXPECT_EQ(Cell(row, TFormMain::colMsgs), "1");
    EXPECT_EQ(Cell(row, TFormMain::colNewLast), "0");
    EXPECT_FALSE(TFormMain::HasUnreadMark(row));
}

TEST_F(RescanThread, AReloadOfTheAreasWaitsForARunningRescan)
{
    auto form = home.Start();
    form->StartRescan();
    // The reload frees the areas the thread counts; it must wait for the thread.
    form->AreasChanged = true;
    form->ApplySettings();
    ASSERT_EQ(form->AreaListModel->rowCount(), 3);
    WaitForRescan(home.S());
    EXPECT_EQ(Cell(form->AreaListModel->index(0, 0), TFormMain::colMsgs), "2");
}

// A window stand-in that records what the thread asks of it, and on which thread.
class TRecordingTarget : public TRescanTarget {
public:
    QStringList Names;
    std::vector<std::string> Calls;
    std::vector<size_t> Batches;
    size_t RowsApplied = 0;
    bool OffTheWindowThread = false;

    QStringList RescanRowNames() override
    {
        Note("names");
        return Names;
    }
    TCountSettings RescanSettings() override
    {
        Note("settings");
        TCountSettings s;
        s.SortType = "U";
        return s;
    }
    void RescanUpdateRows(std::span<const TRowCount> rows, int) override
    {
        Note("rows");
        Batches.push_back(rows.size());
        for (const TRowCount& r : rows) {
            EXPECT_EQ(r.Name, Names[r.Row]);
            EXPECT_EQ(r.Result.Count.MsgCount, r.Row % 3);
        }
        RowsApplied += rows.size();
    }
    void RescanSort(const TCountSettings& settings) override
    {
        Note("sort");
        EXPECT_EQ(settings.SortType, "U");
    }

private:
    void Note(const char* call)
    {
        if (QThread::currentThread() != qApp->thread()) OffTheWindowThread = true;
        if (Calls.empty() || Calls.back() != call) Calls.push_back(call);
    }
};

TEST(RescanThreadBatches, RowsAreHandedOverInBatchesAfterEveryRowIsCounted)
{
    TTestHome home;
    const std::string mail = home.Path + "mail/";
    std::string cfg;
    TRecordingTarget target;
    const int rows = 2 * TRescanThread::RowsPerHandOver + 50;
    for (int i = 0; i < rows; ++i) {
        const std::string name = "AREA" + std::to_string(i);
        cfg += "EchoArea " + name + " " + mail + name + "\n";
        MakeMsgArea(mail + name, i % 3, 0);
        target.Names.append(QString::fromStdString(name));
    }
    WriteText(mail + "SQUISH.CFG", cfg);
    auto form = home.Start();
    QObject window;
    auto* thread = new TRescanThread(home.S(), &window, &target);
    thread->start();
    WaitForRescan(home.S());
    EXPECT_FALSE(target.OffTheWindowThread);
    EXPECT_EQ(target.Calls, (std::vector<std::string>{"names", "settings", "rows", "sort"}));
    EXPECT_EQ(target.Batches, (std::vector<size_t>{TRescanThread::RowsPerHandOver,
                                                   TRescanThread::RowsPerHandOver, 50}));
    EXPECT_EQ(target.RowsApplied, static_cast<size_t>(rows));
}

// The thread and a row click count the same areas at once; each count lands in the area's Info
// on the window thread only, so the texts and counters end right (and a build with the thread
// sanitizer reports no race).
TEST(RescanThreadBatches, ClickingRowsWhileARescanRunsKeepsEveryCount)
{
    TTestHome home;
    const std::string mail = home.Path + "mail/";
    std::string cfg, defs;
    const int rows = 300;
    for (int i = 0; i < rows; ++i) {
        const std::string name = "AREA" + std::to_string(i);
        cfg += "EchoArea " + name + " " + mail + name + "\n";
        MakeMsgArea(mail + name, 1 + i % 4, i % 2);
        defs += "[" + name + "]\nTemplateName=T" + std::to_string(i) + ".tpl\n";
    }
    WriteText(mail + "SQUISH.CFG", cfg);
    WriteText(home.ProfileDir + "AreaDef.ini", defs);
    auto form = home.Start();
    int clicksWhileCounting = 0;
    for (int round = 0; round < 3; ++round) {
        form->StartRescan();
        // The thread takes the flag and then waits for this thread to take the rows' names, so
        // once the flag is seen taken the clicks below run while it counts.
        QDeadlineTimer deadline(30000);
        while (!home.S().RescanBusy && !deadline.hasExpired()) QThread::yieldCurrentThread();
        ASSERT_TRUE(home.S().RescanBusy) << "round " << round;
        for (int i = 0; home.S().RescanBusy || i == 0; ++i) {
            form->AreaListView->setCurrentIndex(form->AreaListModel->index(i % rows, 0));
            form->AreaClick();
            if (home.S().RescanBusy) ++clicksWhileCounting;
            QCoreApplication::processEvents();
        }
        WaitForRescan(home.S());
    }
    EXPECT_GT(clicksWhileCounting, 0);
    for (int i = 0; i < rows; ++i) {
        const std::string name = "AREA" + std::to_string(i);
        const ftn::TArea* area = home.S().Areas->FindArea(name);
        ASSERT_NE(area->Info, nullptr) << name;
        EXPECT_EQ(area->Info->MsgCount, 1 + i % 4) << name;
        EXPECT_EQ(area->Info->LastRead, i % 2) << name;
        EXPECT_EQ(area->Info->TemplateName, "T" + std::to_string(i) + ".tpl") << name;
    }
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

TEST_F(RescanThread, ARowOnScreenThatChangedIsRepainted)
{
    auto form = home.Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QPersistentModelIndex one = form->AreaListModel->index(0, 0);
    ASSERT_EQ(Cell(one, TFormMain::colMsgs), "2");
    // The cells change without a signal each; the view must still be told to paint them.
    MakeMsgArea(home.Path + "mail/one", 1, 0);
    TPaintCounter counter;
    form->AreaListView->viewport()->installEventFilter(&counter);
    ASSERT_TRUE(RunQueuedEvents());
    counter.Paints = 0;
    form->StartRescan();
    WaitForRescan(home.S());
    EXPECT_EQ(Cell(one, TFormMain::colMsgs), "3");
    EXPECT_TRUE(WaitFor([&] { return counter.Paints > 0; }));
}

}  // namespace
