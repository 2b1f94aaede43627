#include "RescanThread.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <functional>

#include "AreaList.h"
#include "FtnUtil.h"
#include "Session.h"

namespace kestro {

TRescanThread::TRescanThread(TSession& session, QObject* window, TRescanTarget* target,
                             TRescanScope scope)
    : session_(session), window_(window), target_(target), scope_(std::move(scope))
{
    ++session_.RescanPending;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // Both are made here, on the window thread, before the thread runs: the signals carry
    // nothing, so all the two threads share is in this object.
    connect(
        this, &TRescanThread::CountsReady, window_, [this] { TakeCounts(false); },
        Qt::QueuedConnection);
    connect(
        this, &TRescanThread::UpdateReady, window_, [this] { UpdateSome(); }, Qt::QueuedConnection);
    // A window that goes without updating the rows leaves no rescan waiting for it.
    connect(
        window_, &QObject::destroyed, this,
        [this] {
            const std::lock_guard<std::mutex> lock(doneMutex_);
            updateDone_ = true;
            doneChanged_.notify_all();
        },
        Qt::DirectConnection);
    connect(
        this, &TRescanThread::StepReady, window_,
        [this] {
            (*step_.load(std::memory_order_acquire))();
            stepsDone_.fetch_add(1, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
}

TRescanThread::~TRescanThread()
{
    (void)ended_.load(std::memory_order_acquire);
}

template <class F>
void TRescanThread::HandOver(F&& step)
{
    QElapsedTimer clock;
    clock.start();
    const std::function<void()> run = std::ref(step);
    step_.store(&run, std::memory_order_release);
    emit StepReady();
    (void)stepsDone_.load(std::memory_order_acquire);
    step_.store(nullptr, std::memory_order_relaxed);
    ++session_.RescanHandOvers;
    session_.RescanBlockedNs += clock.nsecsElapsed();
}

void TRescanThread::Publish()
{
    published_.store(counts_.size(), std::memory_order_release);
    // A take on its way takes these too; otherwise one is sent.
    if (!takePosted_.exchange(true, std::memory_order_acq_rel)) emit CountsReady();
}

void TRescanThread::TakeCounts(bool all)
{
    // Cleared before the counts are looked at: what is published after this sends another.
    takePosted_.exchange(false, std::memory_order_acq_rel);
    const size_t published = published_.load(std::memory_order_acquire);
    if (published <= taken_) return;
    // A batch at a time, as they came, when the window thread was slow to take them: the rest
    // goes after the events that waited meanwhile.
    const size_t upTo = all ? published : std::min(published, taken_ + RowsPerHandOver);
    if (upTo < published && !takePosted_.exchange(true, std::memory_order_acq_rel))
        emit CountsReady();
    // Taken before the window stores them: a take from inside the store takes only the rest.
    const size_t from = taken_;
    taken_ = upTo;
    target_->RescanStoreCounts(std::span<const TRowCount>(countsData_ + from, upTo - from));
}

void TRescanThread::UpdateSome()
{
    TakeCounts(true);
    const size_t total = published_.load(std::memory_order_acquire);
    const size_t from = updated_;
    updated_ = std::min(total, from + RowsPerHandOver);
    if (updated_ > from)
        target_->RescanUpdateRows(std::span<const TRowCount>(countsData_ + from, updated_ - from),
                                  arealistType_.load(std::memory_order_relaxed));
    // The next batch after the events that waited meanwhile.
    if (updated_ < total) {
        emit UpdateReady();
        return;
    }
    const std::lock_guard<std::mutex> lock(doneMutex_);
    updateDone_ = true;
    doneChanged_.notify_all();
}

void TRescanThread::UpdateRows(int arealistType)
{
    QElapsedTimer clock;
    clock.start();
    arealistType_.store(arealistType, std::memory_order_relaxed);
    published_.store(counts_.size(), std::memory_order_release);
    emit UpdateReady();
    std::unique_lock<std::mutex> lock(doneMutex_);
    doneChanged_.wait(lock, [this] { return updateDone_; });
    ++session_.RescanHandOvers;
    session_.RescanBlockedNs += clock.nsecsElapsed();
}

void TRescanThread::run()
{
    struct TPendingGuard {
        std::atomic<int>& pending;
        std::atomic<bool>& ended;
        ~TPendingGuard()
        {
            ended.store(true, std::memory_order_release);
            --pending;
        }
    } pendingGuard{session_.RescanPending, ended_};
    if (session_.RescanBusy.exchange(true)) return;
    // The flag is taken before the rows are read: from here on the areas stay where they are,
    // as a reload of the list waits for the flag.
    ++session_.RescanRuns;
    try {
        QStringList names;
        TCountSettings settings;
        HandOver([&] {
            names = target_->RescanRowNames();
            if (!names.isEmpty()) settings = target_->RescanSettings();
        });
        if (!names.isEmpty()) {
            // The counts go into results of their own: a row click may count the same area
            // meanwhile on the window thread, and only that thread writes the areas' Info.
            QSet<QString> only;
            for (const QString& name : scope_.Only) only.insert(name.toUpper());
            std::vector<int> rows;
            rows.reserve(scope_.Partial() ? static_cast<size_t>(only.size())
                                          : static_cast<size_t>(names.size()));
            for (int row = 0; row < names.size(); ++row)
                if (!scope_.Partial() || only.contains(names[row].toUpper())) rows.push_back(row);
            // No count moves once made: the window thread reads the first while the next are
            // appended.
            counts_.reserve(rows.size());
            countsData_ = counts_.data();
            try {
                for (const int row : rows) {
                    const ftn::TArea* area = session_.Areas->FindArea(names[row].toStdString());
                    if (!area || (scope_.Select && !scope_.Select(*area))) continue;
                    counts_.push_back({row, names[row], CountArea(*area, settings)});
                    ++session_.RescanAreasCounted;
                    if (counts_.size() % RowsPerHandOver == 0) Publish();
                }
            } catch (...) {
                // What was counted goes into the areas, and the window thread is done with the
                // counts before the thread ends.
                published_.store(counts_.size(), std::memory_order_release);
                HandOver([&] { TakeCounts(true); });
                throw;
            }
            // Every row is counted before any is updated.
            UpdateRows(settings.ArealistType);
            if (scope_.Counted) scope_.Counted(counts_);
            // Rows counted because their bases changed are sorted again only when some were.
            if (!scope_.Partial() || !counts_.empty())
                HandOver([&] { target_->RescanSort(settings); });
            // The window thread is done with the counts: they go before the end is seen.
            std::vector<TRowCount>().swap(counts_);
        }
    } catch (const std::exception& e) {
        ftn::DebugLogFmt("Rescan stopped: %s", e.what());
    }
    session_.RescanBusy = false;
}

}  // namespace kestro
