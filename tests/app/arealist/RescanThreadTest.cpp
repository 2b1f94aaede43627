// The rescan thread: one rescan at a time, bases that are missing, last-read numbers beyond the
// end of an area, the counts handed over while it counts on, and row clicks while it counts.
#include <QDeadlineTimer>
#include <atomic>
#include <functional>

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
    std::vector<size_t> StoreBatches;
    size_t RowsStored = 0, RowsUpdated = 0;
    bool OffTheWindowThread = false;
    // Runs inside the first store, on the window thread.
    std::function<void()> OnFirstStore;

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
    void RescanStoreCounts(std::span<const TRowCount> rows) override
    {
        Note("store");
        EXPECT_FALSE(rows.empty());
        StoreBatches.push_back(rows.size());
        for (const TRowCount& r : rows) {
            EXPECT_EQ(r.Name, Names[r.Row]);
            EXPECT_EQ(r.Result.Count.MsgCount, r.Row % 3);
            // In the order of the rows, each once.
            EXPECT_EQ(r.Row, static_cast<int>(RowsStored));
            ++RowsStored;
        }
        if (StoreBatches.size() == 1 && OnFirstStore) OnFirstStore();
    }
    void RescanUpdateRows(std::span<const TRowCount> rows, int) override
    {
        Note("rows");
        // Every row was counted and stored before any is updated.
        EXPECT_EQ(RowsStored, static_cast<size_t>(Names.size()));
        RowsUpdated += rows.size();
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

// A home whose tosser configuration lists `rows` *.MSG areas, area i with i % 3 messages; the
// target gets their names.
void MakeAreas(TTestHome& home, int rows, TRecordingTarget& target)
{
    const std::string mail = home.Path + "mail/";
    std::string cfg;
    for (int i = 0; i < rows; ++i) {
        const std::string name = "AREA" + std::to_string(i);
        cfg += "EchoArea " + name + " " + mail + name + "\n";
        MakeMsgArea(mail + name, i % 3, 0);
        target.Names.append(QString::fromStdString(name));
    }
    WriteText(mail + "SQUISH.CFG", cfg);
}

// Two batches and a part: the counts go over in batches while the thread counts on, the rows
// are updated once every row was counted, then sorted.
TEST(RescanThreadBatches, CountsGoOverWhileCountingAndRowsChangeAfterTheLast)
{
    TTestHome home;
    TRecordingTarget target;
    const int rows = 2 * TRescanThread::RowsPerHandOver + 50;
    MakeAreas(home, rows, target);
    auto form = home.Start();
    const int countedBefore = home.S().RescanAreasCounted;
    const int handOversBefore = home.S().RescanHandOvers;
    // The thread stops before the first row after a batch until the window has taken the
    // batch; the window then holds on to it until the thread has counted every row: a thread
    // that waited for the window to take it would never get there.
    std::atomic<bool> firstStored{false};
    bool countedOn = false;
    TRescanScope scope;
    const std::string stopAt = "AREA" + std::to_string(TRescanThread::RowsPerHandOver);
    scope.Select = [&](const ftn::TArea& area) {
        QDeadlineTimer deadline(30000);
        while (area.Name == stopAt && !firstStored && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        return true;
    };
    target.OnFirstStore = [&] {
        firstStored = true;
        QDeadlineTimer deadline(30000);
        while (home.S().RescanAreasCounted - countedBefore < rows && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        countedOn = home.S().RescanAreasCounted - countedBefore == rows;
    };
    QObject window;
    auto* thread = new TRescanThread(home.S(), &window, &target, std::move(scope));
    thread->start();
    WaitForRescan(home.S());
    EXPECT_TRUE(countedOn);
    EXPECT_FALSE(target.OffTheWindowThread);
    EXPECT_EQ(target.Calls,
              (std::vector<std::string>{"names", "settings", "store", "rows", "sort"}));
    EXPECT_GE(target.StoreBatches.size(), 2u);
    EXPECT_EQ(target.StoreBatches.front(), static_cast<size_t>(TRescanThread::RowsPerHandOver));
    EXPECT_EQ(target.RowsStored, static_cast<size_t>(rows));
    EXPECT_EQ(target.RowsUpdated, static_cast<size_t>(rows));
    // It waited for the window only to read the rows, to update them and to sort them.
    EXPECT_EQ(home.S().RescanHandOvers - handOversBefore, 3);
}

// The hand-over belongs to each rescan: while one session's window holds on to its counts, the
// rescan of another session runs to its end.
TEST(RescanThreadBatches, TwoSessionsRescanSideBySide)
{
    TTestHome homeA;
    TRecordingTarget targetA;
    MakeAreas(homeA, TRescanThread::RowsPerHandOver + 10, targetA);
    auto formA = homeA.Start();
    TTestHome homeB;
    TRecordingTarget targetB;
    MakeAreas(homeB, 30, targetB);
    auto formB = homeB.Start();

    QObject windowA, windowB;
    bool bEnded = false;
    targetA.OnFirstStore = [&] {
        auto* threadB = new TRescanThread(homeB.S(), &windowB, &targetB);
        threadB->start();
        bEnded =
            WaitFor([&] { return !homeB.S().RescanBusy && homeB.S().RescanPending == 0; }, 30000);
    };
    auto* threadA = new TRescanThread(homeA.S(), &windowA, &targetA);
    threadA->start();
    WaitForRescan(homeA.S());
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(targetB.RowsUpdated, 30u);
    EXPECT_EQ(targetA.RowsUpdated, static_cast<size_t>(TRescanThread::RowsPerHandOver + 10));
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
