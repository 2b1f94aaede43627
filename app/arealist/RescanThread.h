// The background count of every listed area.
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <span>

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
    // Applies the counts of some rows to their areas and cells.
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
// and change of the list happens on the window's thread, handed over synchronously, the updates
// in batches of RowsPerHandOver rows. Of two threads started together only one works
// (RescanBusy); the other ends at once. The session counts the threads (RescanPending,
// RescanRuns).
class TRescanThread : public QThread {
    Q_OBJECT
public:
    // `window` lives on the user-interface thread and carries the hand-overs to it.
    TRescanThread(TSession& session, QObject* window, TRescanTarget* target,
                  TRescanScope scope = {});
    const TRescanScope& Scope() const { return scope_; }

    // Rows applied per synchronous call: enough that the hand-overs cost little beside the
    // counting, few enough that the window never stalls for long.
    static constexpr int RowsPerHandOver = 200;

protected:
    void run() override;

private:
    TSession& session_;
    QObject* window_;
    TRescanTarget* target_;
    TRescanScope scope_;
};

}  // namespace kestro
