// Watching the folders of the profile's bases, so that new mail is counted as it arrives.
//
// The kernel's inotify reports every write into a watched folder's files (Qt's file system
// watcher reports only files that come and go in a folder, not the in-place writes of a Squish
// or JAM base, so inotify is used directly). A change marks the areas whose files it names;
// once the folder has been quiet for a moment (a tosser writes a message in several steps, and
// a burst of messages is counted once) and the tosser's lock file is gone, the marked areas are
// handed on to be counted. Folders the system will not watch (its limit of watches is reached)
// and folders on file systems that report no changes (network mounts) are checked by the size
// and time of their areas' files every few seconds instead; a folder that is removed is
// watched again when it comes back.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <string>
#include <unordered_map>
#include <vector>

#include "WatchSet.h"

class QSocketNotifier;
class QTimer;

namespace kestro {

class TMailWatch : public QObject {
    Q_OBJECT
public:
    explicit TMailWatch(TMailWatchOptions options = {}, QObject* parent = nullptr);
    ~TMailWatch() override;

    // Watches the folders of these areas, in place of those watched before. `tosserLock` is the
    // tosser's lock file ("" for none): while it is kept, marked areas wait.
    void SetAreas(const std::vector<TWatchedArea>& areas, const std::string& tosserLock);
    // The areas, with the size and time of their files (used on the counting thread).
    TWatchSet& Areas() { return set_; }

    // Marks areas again that could not be counted now (their base was locked, or a rescan
    // was running); they are handed on after a short wait. `known` as in Recount.
    void Retry(const QStringList& names, const QStringList& known = {});

    // No area is marked and waiting to be handed on.
    bool Idle() const;
    int WatchCount() const { return static_cast<int>(folderOfWatch_.size()); }
    // The folders checked by the timer: refused by the system, on a file system that reports
    // nothing, or missing.
    QStringList PolledFolders() const;
    bool LimitReached() const { return limitReached_; }

    const TMailWatchOptions& Options() const { return options_; }
    // Whether the file system of the folder reports changes made by other machines; network
    // file systems and FUSE mounts do not.
    static bool ReportsChanges(const std::string& folder);

signals:
    // Areas to count, by name. `known` names the *.MSG areas that certainly changed (a message
    // file came or went); the others are counted only when their files' size or time differs.
    void Recount(const QStringList& names, const QStringList& known);
    // Something the user should know once (the system's limit of watches was reached).
    void Notice(const QString& text);

private:
    void ReadEvents();
    void Mark(const std::vector<std::string>& names, bool known);
    void HandOn();
    void Poll();
    // Watches the folder; false when it is polled instead (and says why once).
    bool WatchFolder(const std::string& folder);
    void RemoveWatches();

    TMailWatchOptions options_;
    TWatchSet set_;
    std::string tosserLock_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::unordered_map<int, std::string> folderOfWatch_;
    std::unordered_map<std::string, int> watchOfFolder_;
    QStringList polled_;   // watched by the timer: refused or reporting nothing
    QStringList missing_;  // not there; watched again when they come back
    bool limitReached_ = false;
    bool limitTold_ = false;
    QSet<QString> marked_;
    QSet<QString> known_;
    QElapsedTimer firstMark_;
    QTimer* quiet_;
    QTimer* poll_;
};

}  // namespace kestro
