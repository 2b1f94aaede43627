#include "RescanThread.h"

#include <algorithm>
#include <vector>

#include "Common.h"
#include "FtnUtil.h"

namespace kestro {

std::atomic<int> TRescanThread::WorkedRuns{0};

namespace {

// Runs `step` on the window thread and waits for it. Qt orders the two threads through its own
// semaphore; the release and acquire steps state the same order where a race checker sees it
// (Qt itself is not built for one).
template <class F>
void HandOver(QObject* window, F&& step)
{
    std::atomic<int> stage{0};
    stage.store(1, std::memory_order_release);
    QMetaObject::invokeMethod(
        window,
        [&] {
            (void)stage.load(std::memory_order_acquire);
            step();
            stage.store(2, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)stage.load(std::memory_order_acquire);
}

}  // namespace
std::atomic<int> TRescanThread::Pending{0};

TRescanThread::TRescanThread(QObject* window, TRescanTarget* target)
    : window_(window), target_(target)
{
    ++Pending;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRescanThread::run()
{
    struct TPendingGuard {
        ~TPendingGuard() { --Pending; }
    } pendingGuard;
    if (RescanBusy.exchange(true)) return;
    // The flag is taken before the rows are read: from here on the areas stay where they are,
    // as a reload of the list waits for the flag.
    ++WorkedRuns;
    try {
        QStringList names;
        TCountSettings settings;
        HandOver(window_, [&] {
            names = target_->RescanRowNames();
            if (!names.isEmpty()) settings = target_->RescanSettings();
        });
        if (!names.isEmpty()) {
            // Every row is counted before any is updated. The counts go into results of their
            // own: a row click may count the same area meanwhile on the window thread, and only
            // that thread writes the areas' Info.
            std::vector<TRowCount> counts;
            counts.reserve(static_cast<size_t>(names.size()));
            for (int row = 0; row < names.size(); ++row)
                if (const ftn::TArea* area = Areas->FindArea(names[row].toStdString()))
                    counts.push_back({row, names[row], CountArea(*area, settings)});
            for (size_t first = 0; first < counts.size(); first += RowsPerHandOver) {
                const std::span<const TRowCount> batch(
                    counts.data() + first,
                    std::min<size_t>(RowsPerHandOver, counts.size() - first));
                HandOver(window_, [&] { target_->RescanUpdateRows(batch, settings.ArealistType); });
            }
            HandOver(window_, [&] { target_->RescanSort(settings); });
        }
    } catch (const std::exception& e) {
        ftn::DebugLogFmt("Rescan stopped: %s", e.what());
    }
    RescanBusy = false;
}

}  // namespace kestro
