/*
 * Turns inotify events on the bases' folders into debounced requests to count areas again.
 * SetAreas drops all old state and calls WatchFolder for each folder, which sorts it into watched,
 * polled or missing. ReadEvents and Poll both feed Mark, which collects area names and starts the
 * single-shot quiet_ timer; when that fires, HandOn emits Recount, or waits longer while the
 * tosser's lock is held. A receiver that could not count passes the names back through Retry. The
 * marks, the folder maps and the two timers are shared by these methods without locking, so they
 * belong to the object's own thread.
 */
#include "MailWatch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "FileIO.h"
#include "FtnUtil.h"
#include "TosserLock.h"

namespace kestro {

namespace {

// What a tosser's writing causes: data written, files made, removed or renamed, their times
// set; and the folder itself removed or moved away.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Writes and time changes are left out on purpose: they do not alter how many message files a
// folder holds.
constexpr uint32_t kComeOrGo = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool IsMsgFile(const std::string& name)
{
    // At least one character must precede the extension: "1.msg" (5) passes, ".msg" (4) does not.
    // The check also keeps size() - 4 from wrapping round for shorter names.
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".msg";
}

}  // namespace

bool TMailWatch::ReportsChanges(const std::string& folder)
{
    struct statfs fs {};
    // An unanswered statfs counts as reporting, so WatchFolder still tries inotify and lets that
    // call decide.
    if (::statfs(folder.c_str(), &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE (sshfs and the like)
        case 0x01021997UL:  // 9P
        case 0x5346414FUL:  // AFS
        case 0x73757245UL:  // Coda
        case 0x564C5546UL:  // (newer) ncpfs
        case 0x47504653UL:  // GPFS
        case 0x00C36400UL:  // Ceph
        case 0x013111A8UL:  // IBRIX
        case 0x6B414653UL:  // kAFS
            return false;
        default:
            return true;
    }
}

TMailWatch::TMailWatch(TMailWatchOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    quiet_ = new QTimer(this);
    quiet_->setSingleShot(true);
    connect(quiet_, &QTimer::timeout, this, &TMailWatch::HandOn);
    poll_ = new QTimer(this);
    connect(poll_, &QTimer::timeout, this, &TMailWatch::Poll);
    // IN_NONBLOCK is essential: ReadEvents and SetAreas read until nothing is left, and a blocking
    // descriptor would hang them there. If this call fails, fd_ stays negative and WatchFolder
    // polls every existing folder instead.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TMailWatch::ReadEvents);
    } else {
        ftn::DebugLogFmt("No folder watches: %s", ftn::SysErrorText(errno).c_str());
    }
}

TMailWatch::~TMailWatch()
{
    // The notifier goes before the descriptor is closed; otherwise it would still be monitoring a
    // number that is closed or already reused.
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void TMailWatch::RemoveWatches()
{
    if (fd_ >= 0)
        for (const auto& [wd, folder] : folderOfWatch_) ::inotify_rm_watch(fd_, wd);
    folderOfWatch_.clear();
    watchOfFolder_.clear();
    polled_.clear();
    missing_.clear();
}

void TMailWatch::SetAreas(const std::vector<TWatchedArea>& areas, const std::string& tosserLock)
{
    RemoveWatches();
    if (fd_ >= 0) {
        // Events still queued name watches that are gone.
        char drain[4096];
        while (::read(fd_, drain, sizeof drain) > 0) {
        }
    }
    marked_.clear();
    known_.clear();
    // Marks not yet handed on refer to the replaced areas, so their timer is dropped along with
    // them.
    quiet_->stop();
    set_.Set(areas);
    tosserLock_ = tosserLock;
    limitReached_ = false;
    for (const std::string& folder : set_.Folders()) WatchFolder(folder);
    // limitReached_ is worked out anew on each call, but limitTold_ stays set, so the user gets
    // the notice once in the life of this object.
    if (limitReached_ && !limitTold_) {
        limitTold_ = true;
        emit Notice(QStringLiteral("The system's limit of folder watches is reached: new mail in "
                                   "%1 folders shows within %2 seconds")
                        .arg(polled_.size())
                        .arg(options_.PollMs / 1000));
    }
    if (!polled_.isEmpty() || !missing_.isEmpty())
        poll_->start(options_.PollMs);
    else
        poll_->stop();
}

// A folder that is not there goes to missing_, and Poll tries to watch it again; one that is
// refused or reports nothing goes to polled_ and stays there until the next SetAreas.
bool TMailWatch::WatchFolder(const std::string& folder)
{
    struct stat st {};
    // Polled is assumed first, so that each early return leaves the right state; only a successful
    // watch takes it back.
    set_.SetPolled(folder, true);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        missing_.append(Q(folder));
        return false;
    }
    if (fd_ < 0 || !ReportsChanges(folder)) {
        polled_.append(Q(folder));
        return false;
    }
    const int wd = options_.AddWatch ? options_.AddWatch(fd_, folder, kWatchMask)
                                     : ::inotify_add_watch(fd_, folder.c_str(), kWatchMask);
    if (wd < 0) {
        // Saved at once, because the logging below may change errno. A function given as AddWatch
        // must therefore set errno on failure too.
        const int err = errno;
        if (err == ENOSPC) limitReached_ = true;
        ftn::DebugLogFmt("Cannot watch %s: %s", folder.c_str(), ftn::SysErrorText(err).c_str());
        (err == ENOENT ? missing_ : polled_).append(Q(folder));
        return false;
    }
    // Two paths of one folder (a link) give one watch; the first path names it.
    if (!folderOfWatch_.count(wd)) folderOfWatch_[wd] = folder;
    watchOfFolder_[folder] = wd;
    set_.SetPolled(folder, false);
    return true;
}

bool TMailWatch::Idle() const
{
    return marked_.isEmpty() && !quiet_->isActive();
}

QStringList TMailWatch::PolledFolders() const
{
    return polled_ + missing_;
}

void TMailWatch::ReadEvents()
{
    // One read can return many events of varying length; the alignment allows the bytes to be
    // viewed as inotify_event.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            // Stepping on before the checks lets every "continue" below reach the next event. len
            // is the padded size of the name: a 16-byte header with len 16 advances 32 bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            // Tested before the lookup, since an overflow event carries the watch number -1 and
            // would be skipped as unknown.
            if (ev->mask & IN_Q_OVERFLOW) {
                // The kernel dropped events: every watched folder may have changed.
                for (const auto& [wd, folder] : folderOfWatch_) Mark(set_.AreasIn(folder), false);
                continue;
            }
            const auto it = folderOfWatch_.find(ev->wd);
            if (it == folderOfWatch_.end()) continue;
            // A copy, not a reference: the erase below destroys the map's string while the name is
            // still needed.
            const std::string folder = it->second;
            if (ev->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) {
                // The folder is gone: its areas count empty now, and it is watched again
                // when it comes back.
                if (!(ev->mask & IN_IGNORED)) ::inotify_rm_watch(fd_, ev->wd);
                // Removing a watch makes the kernel queue an IN_IGNORED for it; with the entry
                // erased, that later event finds nothing and is not handled twice.
                folderOfWatch_.erase(ev->wd);
                for (auto w = watchOfFolder_.begin(); w != watchOfFolder_.end();)
                    w = w->second == ev->wd ? watchOfFolder_.erase(w) : std::next(w);
                for (const std::string& f : set_.Folders())
                    if (f == folder && !missing_.contains(Q(f))) missing_.append(Q(f));
                set_.SetPolled(folder, true);
                Mark(set_.AreasIn(folder), true);
                // The timer may be stopped when all folders were watched, and only Poll notices
                // the folder's return.
                if (!poll_->isActive()) poll_->start(options_.PollMs);
                continue;
            }
            // Events without a name concern the folder itself, and those of subfolders touch no
            // base file.
            if (ev->len == 0 || (ev->mask & IN_ISDIR)) continue;
            const std::string name(ev->name);
            const std::vector<std::string> areas = set_.AreasOf(folder, name);
            if (areas.empty()) continue;
            // A *.MSG message that came or went changes the count whatever the folder's time
            // shows; the files of the other formats tell by their size and time.
            Mark(areas, (ev->mask & kComeOrGo) && IsMsgFile(name));
        }
    }
}

// Each mark restarts the quiet period, but never past MaxWaitMs after the first mark, so steady
// writing cannot delay the count forever. With QuietMs 1000 and MaxWaitMs 5000, a mark at 4600 ms
// waits 400 ms; one after 5000 ms waits 0.
void TMailWatch::Mark(const std::vector<std::string>& names, bool known)
{
    if (names.empty()) return;
    if (marked_.isEmpty()) firstMark_.start();
    for (const std::string& name : names) {
        marked_.insert(Q(name));
        if (known) known_.insert(Q(name));
    }
    const qint64 left = options_.MaxWaitMs - firstMark_.elapsed();
    quiet_->start(static_cast<int>(std::clamp<qint64>(left, 0, options_.QuietMs)));
}

void TMailWatch::Retry(const QStringList& names, const QStringList& known)
{
    if (names.isEmpty()) return;
    if (marked_.isEmpty()) firstMark_.start();
    for (const QString& n : names) marked_.insert(n);
    for (const QString& n : known) known_.insert(n);
    // A running timer is left alone: it will hand on these names as well.
    if (!quiet_->isActive()) quiet_->start(options_.LockRetryMs);
}

void TMailWatch::HandOn()
{
    if (marked_.isEmpty()) return;
    if (!tosserLock_.empty() && ftn::TosserLockOwner(tosserLock_) != 0) {
        // The tosser runs: its bases are counted when it has ended.
        quiet_->start(options_.LockRetryMs);
        return;
    }
    // Copied and cleared before the signal, so that a directly connected receiver can call Retry
    // without its marks being wiped afterwards. Sorting gives a stable order, which QSet does not.
    QStringList names(marked_.begin(), marked_.end());
    QStringList known(known_.begin(), known_.end());
    names.sort();
    known.sort();
    marked_.clear();
    known_.clear();
    emit Recount(names, known);
}

void TMailWatch::Poll()
{
    // Iterates over a copy, because the body removes from missing_ and WatchFolder may append to
    // it again.
    for (const QString& folder : QStringList(missing_)) {
        const std::string f = folder.toStdString();
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        missing_.removeAll(folder);
        WatchFolder(f);
        // Back again: whatever its bases hold now is counted.
        Mark(set_.AreasIn(f), true);
    }
    // Marked on every tick without looking at the files; known is false, so the receiver has to
    // compare size and time.
    for (const QString& folder : polled_) Mark(set_.AreasIn(folder.toStdString()), false);
    if (polled_.isEmpty() && missing_.isEmpty()) poll_->stop();
}

}  // namespace kestro
