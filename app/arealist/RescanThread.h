// The background count of every listed area.
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "AreaCount.h"
#include "AreaList.h"

namespace kestro {

class TSession;

// One row's count, handed from the rescan thread to the window.
struct TRowCount {
    int Row;       // the row it was counted for, in the order the rows had when the rescan began
    QString Name;  // the row's EchoID cell
    TAreaCountResult Result;
};

// What the rescan needs of the area window. Every call is made on the window's thread.
class TRescanTarget {
public:
    virtual ~TRescanTarget() = default;
    // The EchoID cells of the rows in display order.
    virtual QStringList RescanRowNames() = 0;
    virtual TCountSettings RescanSettings() = 0;
    // Stores the counts of some rows in their areas, while the thread counts the next ones; the
    // rows themselves do not change yet.
    virtual void RescanStoreCounts(std::span<const TRowCount> rows) = 0;
    // After the last row was counted: brings the cells and marks of the rows counted up to date.
    virtual void RescanUpdateRows(std::span<const TRowCount> rows, int arealistType) = 0;
    // The last step: the rows are sorted again when the order depends on the counts.
    virtual void RescanSort(const TCountSettings& settings) = 0;
};

// What a rescan counts: every row, or the rows of some areas (those whose bases changed).
struct TRescanScope {
    // The rows to count, by EchoID (any case); empty: every row.
    QStringList Only;
    // Asked on the rescan thread before an area is counted; false leaves it out.
    std::function<bool(const ftn::TArea&)> Select;
    // Called on the rescan thread with the rows counted, after their cells were brought up to
    // date and before the rows are sorted.
    std::function<void(std::span<const TRowCount>)> Counted;
    bool Partial() const { return !Only.isEmpty(); }
};

// Counts all rows of the area window, then brings their cells and marks up to date. Every read
// and change of the list happens on the window's thread. The counts go over to the window thread
// while the thread counts on, RowsPerHandOver at a time, without waiting for the window to take
// them; the thread waits for the window only to read the rows before it counts and to update
// and sort them after the last count. Of two threads started together only one works
// (RescanBusy); the other ends at once. The session counts the threads (RescanPending,
// RescanRuns) and their waits for the window (RescanHandOvers, RescanBlockedNs).
class TRescanThread : public QThread {
    Q_OBJECT
public:
    // `window` lives on the user-interface thread and carries the hand-overs to it.
    TRescanThread(TSession& session, QObject* window, TRescanTarget* target,
                  TRescanScope scope = {});
    ~TRescanThread() override;
    const TRescanScope& Scope() const { return scope_; }

    // Rows counted per hand-over: few enough that the window takes each batch in a moment, and
    // that the counts are in the areas soon after they were made.
    static constexpr int RowsPerHandOver = 200;

signals:
    // Counts are ready for the window thread (queued to it).
    void CountsReady();
    // The rows are to be updated (queued to the window thread, which sends it again while
    // rows are left).
    void UpdateReady();
    // A step waits to run on the window thread (the thread waits for it).
    void StepReady();

protected:
    void run() override;

private:
    // Runs `step` on the window thread and waits for it.
    template <class F>
    void HandOver(F&& step);
    // On the rescan thread: the counts made so far may be taken.
    void Publish();
    // On the window thread: takes the counts published since the last take, all of them or a
    // batch.
    void TakeCounts(bool all);
    // On the window thread: updates the next batch of rows, and tells the rescan thread when
    // the last is done.
    void UpdateSome();
    // On the rescan thread, after the last count: has the rows updated and waits for it.
    void UpdateRows(int arealistType);

    TSession& session_;
    QObject* window_;
    TRescanTarget* target_;
    TRescanScope scope_;

    // The counts, in the order of the rows. Its room is made before the first count, so the
    // window thread reads the counts published while this thread appends the next ones.
    std::vector<TRowCount> counts_;
    const TRowCount* countsData_ = nullptr;
    // counts_[0, published_) may be read by the window thread; it has taken [0, taken_).
    std::atomic<size_t> published_{0};
    size_t taken_ = 0;
    // Whether a CountsReady is on its way and not yet taken: one at a time is enough, as a
    // take takes all that was published.
    std::atomic<bool> takePosted_{false};
    // The update after the last count: the list type, the rows done (window thread), and
    // the end, which the rescan thread waits for.
    std::atomic<int> arealistType_{0};
    size_t updated_ = 0;
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool updateDone_ = false;

    // The step a hand-over runs on the window thread, and the count of the steps done. Qt's
    // queue and semaphore order the two threads, but a race checker does not see into them:
    // it sees the order through these atomics.
    std::atomic<const std::function<void()>*> step_{nullptr};
    std::atomic<int> stepsDone_{0};
    // Set as run() ends: the object is deleted on the window thread once Qt has seen the end,
    // and this is how a race checker sees that order.
    std::atomic<bool> ended_{false};
};

}  // namespace kestro
