/*
 * Runs index updates on a thread of its own, started by the first request and then kept waiting
 * for more. Request and the destructor only set fields under the mutex and wake the thread; run
 * copies those fields out, works without the lock and reports by signals. Requests that arrive
 * during an update merge into one.
 */
#include "SearchIndexer.h"

#include <QMutexLocker>

namespace kestro {

TSearchIndexer::TSearchIndexer(QString file, QString identity, search::TBaseSetup setup,
                               QObject* parent)
    : QThread(parent),
      file_(std::move(file)),
      identity_(std::move(identity)),
      setup_(std::move(setup))
{
}

TSearchIndexer::~TSearchIndexer()
{
    {
        // The flags change under the mutex, so the thread cannot miss the wake-up between testing
        // them and starting to wait.
        QMutexLocker lock(&mutex_);
        stop_ = true;
        stopNow_ = true;
        wake_.wakeAll();
    }
    // Waits with the mutex released, since run needs it to see stop_ and return.
    wait();
}

void TSearchIndexer::Request(std::vector<search::TIndexArea> areas, search::TBaseSetup setup,
                             QStringList touched)
{
    {
        QMutexLocker lock(&mutex_);
        areas_ = std::move(areas);
        if (setup) setup_ = std::move(setup);
        for (const QString& t : touched)
            if (!touched_.contains(t)) touched_ << t;
        pending_ = true;
        wake_.wakeAll();
    }
    if (!isRunning()) start(QThread::LowestPriority);
}

bool TSearchIndexer::Busy() const
{
    QMutexLocker lock(&mutex_);
    return pending_ || working_;
}

void TSearchIndexer::run()
{
    std::unique_ptr<search::TSearchIndex> index;
    for (;;) {
        std::vector<search::TIndexArea> areas;
        search::TBaseSetup setup;
        QStringList touched;
        {
            QMutexLocker lock(&mutex_);
            while (!pending_ && !stop_) wake_.wait(&mutex_);
            if (stop_) return;
            areas = areas_;
            setup = setup_;
            // Swapping empties the shared list, so each name is touched in one update only.
            // pending_ and working_ then change under the same lock, which keeps Busy true from
            // request to end.
            touched.swap(touched_);
            pending_ = false;
            working_ = true;
        }
        QStringList skipped;
        QString notice;
        bool rebuilt = false;
        try {
            if (!index) {
                index = std::make_unique<search::TSearchIndex>(file_.toStdString(),
                                                               identity_.toStdString());
                // Batches the window's searches see soon.
                index->SetBatch(5000);
                index->SetStopFlag(&stopNow_);
            }
            index->SetBaseSetup(setup);
            for (const QString& t : touched) index->Touch(t.toStdString());
            const search::TUpdateReport r =
                index->Update(areas, false, [this](int done, int total) {
                    emit Progress(done, total);
                    QMutexLocker lock(&mutex_);
                    return !stop_;
                });
            for (const auto& [tag, error] : r.Skipped)
                skipped << QString::fromStdString(tag + ": " + error);
            notice = QString::fromStdString(index->Notice());
            rebuilt = r.Rebuilt;
        } catch (const std::exception& e) {
            notice = QString::fromUtf8(e.what());
            // The next request opens the index afresh instead of going on with one that has
            // thrown.
            index.reset();
        }
        {
            QMutexLocker lock(&mutex_);
            working_ = false;
        }
        // Sent after a failure too, with the error text as the notice. working_ is already false
        // and the mutex free, so a receiver may call Busy or Request.
        emit Updated(skipped, notice, rebuilt);
    }
}

}  // namespace kestro
