// The thread that keeps the search index of the profile's areas current: it runs at low
// priority, is asked to update after each rescan and after the program's own writes, and works
// in batches that a search beside it sees as they are committed. The window thread never waits
// for it: a request only hands over the areas and wakes the thread.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <vector>

#include "SearchIndex.h"

namespace kestro {

class TSearchIndexer : public QThread {
    Q_OBJECT
public:
    // The index at `file` for `identity` (see search::TSearchIndex); `setup` configures each
    // base before it is read.
    TSearchIndexer(QString file, QString identity, search::TBaseSetup setup,
                   QObject* parent = nullptr);
    // Stops the update under way (what is indexed stays) and ends the thread.
    ~TSearchIndexer() override;

    // Asks for an update over these areas; a request made while one runs is done after it,
    // with the newest areas. `setup` (when given) replaces the configuration of the bases, taken
    // on the caller's thread; `touched` names areas read again whatever their signature says.
    void Request(std::vector<search::TIndexArea> areas, search::TBaseSetup setup = {},
                 QStringList touched = {});
    // Whether an update is under way or asked for.
    bool Busy() const;

    const QString& File() const { return file_; }
    const QString& Identity() const { return identity_; }

signals:
    // After each area of an update.
    void Progress(int done, int total);
    // An update ended: the areas skipped (tag and reason) and the index's notice, if any.
    void Updated(QStringList skipped, QString notice, bool rebuilt);

protected:
    void run() override;

private:
    QString file_, identity_;
    search::TBaseSetup setup_;
    mutable QMutex mutex_;
    QWaitCondition wake_;
    bool pending_ = false;
    bool working_ = false;
    bool stop_ = false;
    std::atomic<bool> stopNow_{false};  // stops the update within its area
    std::vector<search::TIndexArea> areas_;
    QStringList touched_;
};

}  // namespace kestro
