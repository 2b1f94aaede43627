// New mail as it arrives, for the area window: the watch of the bases' folders hands changed
// areas to the rescan, and every rescan's counts go through the personal mail scan, whose new
// messages to the user are announced through the tray icon.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "MailWatch.h"
#include "PersonalMail.h"
#include "RescanThread.h"

namespace kestro {

class TSession;

class TNewMail : public QObject {
    Q_OBJECT
public:
    // What the area window does for it.
    struct THooks {
        // Starts a rescan of the scope; false when another one works (it is asked again later).
        std::function<bool(TRescanScope)> StartRescan;
        // Shows a desktop notification (the tray icon's message).
        std::function<void(const QString& title, const QString& text)> ShowMessage;
        // Opens the area's reader on the message; false when it cannot.
        std::function<bool(const QString& area, uint32_t stableId, int number)> OpenMessage;
        // The count of unread messages to the user changed.
        std::function<void(int unread)> UnreadChanged;
        // Tells the user something once (the status bar).
        std::function<void(const QString& text)> Notice;
    };
    // The rescan's counts are scanned on its thread, with the areas of `session`.
    TNewMail(TSession& session, THooks hooks, QObject* parent = nullptr);

    // The listed areas (watched) and the tosser's lock file; the user's names.
    void SetAreas(const std::vector<TWatchedArea>& areas, const std::string& tosserLock);
    void SetNames(std::vector<std::string> names);
    // Announcements on or off (Preferences); the unread count is kept either way.
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }

    // The scope of a rescan of every row: its counts go through the personal mail scan.
    TRescanScope FullScope();
    // A rescan has ended: areas that waited for it are counted now.
    void RescanEnded();
    // A reader closed on the area with its last-read position there.
    void LastReadMoved(const QString& area, int lastRead);
    // The user clicked the last notification: its message is opened.
    void MessageClicked();

    int UnreadCount() const { return personal_.UnreadCount(); }
    TMailWatch& Watch() { return *watch_; }

    // At most this many messages of one scan are announced one by one; the rest in one line.
    static constexpr int MaxSingleAnnouncements = 5;

private:
    void Recount(const QStringList& names, const QStringList& known);
    // On the rescan thread: the personal scan of the rows counted.
    // `full`: the rescan counted every row (the first one after the start is summed up).
    void ScanCounted(std::span<const TRowCount> rows, bool full);
    void Announce(const std::vector<TPersonalMsg>& msgs, int found, bool first);
    // On the window thread: announces the scans handed over by the rescan thread.
    void AnnounceScanned();

signals:
    // A scan waits in scanned_ (queued to the window thread; it carries nothing, so that what
    // the two threads share is guarded by scannedMutex_ alone).
    void Scanned();

private:
    TSession& session_;
    THooks hooks_;
    TMailWatch* watch_;
    TPersonalMail personal_;
    bool enabled_ = true;
    bool summaryDone_ = false;  // the first scan after the start has been summed up
    QStringList waiting_, waitingKnown_;
    // The message of the last notification, opened by a click on it.
    QString lastArea_;
    uint32_t lastId_ = 0;
    int lastNumber_ = 0;
    // The scans the rescan thread made, not yet announced.
    struct TScan {
        std::vector<TPersonalMsg> Announce;
        int Found = 0;
        bool Summary = false;
    };
    std::mutex scannedMutex_;
    std::vector<TScan> scanned_;
};

}  // namespace kestro
