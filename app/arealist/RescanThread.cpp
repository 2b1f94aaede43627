#include "RescanThread.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "AreaList.h"
#include "FtnUtil.h"
#include "Session.h"

namespace kestro {

namespace {

// The step a hand-over runs on the window thread, and the mark of its end. The slot that Qt
// carries to the window thread holds nothing: Qt's queue and semaphore order the two threads,
// but they are not built for a race checker, which sees the order through these atomics alone.
// Hand-overs run one at a time.
std::mutex handOverMutex;
std::atomic<const std::function<void()>*> handOverStep{nullptr};
std::atomic<int> handOverDone{0};

// Runs `step` on the window thread and waits for it.
template <class F>
void HandOver(QObject* window, F&& step)
{
    const std::lock_guard<std::mutex> one(handOverMutex);
    const std::function<void()> run = std::ref(step);
    handOverStep.store(&run, std::memory_order_release);
    QMetaObject::invokeMethod(
        window,
        [] {
            (*handOverStep.load(std::memory_order_acquire))();
            handOverDone.fetch_add(1, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)handOverDone.load(std::memory_order_acquire);
    handOverStep.store(nullptr, std::memory_order_relaxed);
}

}  // namespace

TRescanThread::TRescanThread(TSession& session, QObject* window, TRescanTarget* target,
                             TRescanScope scope)
    : session_(session), window_(window), target_(target), scope_(std::move(scope))
{
    ++session_.RescanPending;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRescanThread::run()
{
    struct TPendingGuard {
        std::atomic<int>& pending;
        ~TPendingGuard() { --pending; }
    } pendingGuard{session_.RescanPending};
    if (session_.RescanBusy.exchange(true)) return;
    // The flag is taken before the rows are read: from here on the areas stay where they are,
    // as a reload of the list waits for the flag.
    ++session_.RescanRuns;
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
            counts.reserve(scope_.Partial() ? static_cast<size_t>(scope_.Only.size())
                                            : static_cast<size_t>(names.size()));
            QSet<QString> only;
            for (const QString& name : scope_.Only) only.insert(name.toUpper());
            for (int row = 0; row < names.size(); ++row) {
                if (scope_.Partial() && !only.contains(names[row].toUpper())) continue;
                const ftn::TArea* area = session_.Areas->FindArea(names[row].toStdString());
                if (!area || (scope_.Select && !scope_.Select(*area))) continue;
                counts.push_back({row, names[row], CountArea(*area, settings)});
                ++session_.RescanAreasCounted;
            }
            for (size_t first = 0; first < counts.size(); first += RowsPerHandOver) {
                const std::span<const TRowCount> batch(
                    counts.data() + first,
                    std::min<size_t>(RowsPerHandOver, counts.size() - first));
                HandOver(window_, [&] { target_->RescanUpdateRows(batch, settings.ArealistType); });
            }
            if (scope_.Counted) scope_.Counted(counts);
            // Rows counted because their bases changed are sorted again only when some were.
            if (!scope_.Partial() || !counts.empty())
                HandOver(window_, [&] { target_->RescanSort(settings); });
        }
    } catch (const std::exception& e) {
        ftn::DebugLogFmt("Rescan stopped: %s", e.what());
    }
    session_.RescanBusy = false;
}

}  // namespace kestro
