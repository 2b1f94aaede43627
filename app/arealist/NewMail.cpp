/*
 * Turns reports of changed areas into recounts, and the counted rows into announcements of
 * personal mail. The watch's signal reaches Recount, which offers a scope to the StartRescan hook;
 * the scope's callbacks choose the areas and pass the counted rows to ScanCounted. Results cross
 * between threads in scanned_, guarded by scannedMutex_, and AnnounceScanned hands them to the
 * hooks. RescanEnded has to be called when a rescan finishes, or names held back by a refused
 * start wait until the next change is reported.
 */
#include "NewMail.h"

#include <QSet>

#include "AreaList.h"
#include "QtText.h"
#include "Session.h"

namespace kestro {

TNewMail::TNewMail(TSession& session, THooks hooks, QObject* parent)
    : QObject(parent), session_(session), hooks_(std::move(hooks))
{
    watch_ = new TMailWatch(session.MailWatch, this);
    connect(watch_, &TMailWatch::Recount, this, &TNewMail::Recount);
    connect(watch_, &TMailWatch::Notice, this, [this](const QString& text) {
        if (hooks_.Notice) hooks_.Notice(text);
    });
    // Queued, so the emit in ScanCounted returns at once and the hooks run later in this object's
    // own thread, not in the counting one.
    connect(this, &TNewMail::Scanned, this, &TNewMail::AnnounceScanned, Qt::QueuedConnection);
}

void TNewMail::SetAreas(const std::vector<TWatchedArea>& areas, const std::string& tosserLock)
{
    // Names still waiting belong to the former list, so they go before the new areas are set.
    waiting_.clear();
    waitingKnown_.clear();
    watch_->SetAreas(areas, tosserLock);
    std::vector<std::string> names;
    names.reserve(areas.size());
    for (const TWatchedArea& a : areas) names.push_back(a.Name);
    personal_.KeepOnly(names);
    if (hooks_.UnreadChanged) hooks_.UnreadChanged(personal_.UnreadCount());
}

void TNewMail::SetNames(std::vector<std::string> names)
{
    personal_.SetNames(std::move(names));
}

TRescanScope TNewMail::FullScope()
{
    TRescanScope scope;
    // The size and time of the files of the areas the timer checks are taken as they are
    // counted, so that its first check tells a change from none. A watched area needs none:
    // the system reports its changes.
    TMailWatch* watch = watch_;
    scope.Select = [watch](const ftn::TArea& area) {
        // Changed is called for what it records; its answer is dropped because a full count takes
        // the area either way.
        if (watch->Areas().Polled(area.Name)) watch->Areas().Changed(area.Name);
        return true;
    };
    scope.Counted = [this](std::span<const TRowCount> rows) { ScanCounted(rows, true); };
    return scope;
}

void TNewMail::Recount(const QStringList& names, const QStringList& known)
{
    // Names from a refused start are still here, so new ones are merged: A waiting plus A and B
    // reported gives A and B.
    for (const QString& n : names)
        if (!waiting_.contains(n)) waiting_.append(n);
    for (const QString& n : known)
        if (!waitingKnown_.contains(n)) waitingKnown_.append(n);
    TRescanScope scope;
    scope.Only = waiting_;
    const QSet<QString> sure(waitingKnown_.begin(), waitingKnown_.end());
    TMailWatch* watch = watch_;
    // On the rescan thread: a base the tosser is writing waits for its lock, and an area whose
    // files are as they were is not read.
    scope.Select = [this, watch, sure](const ftn::TArea& area) {
        const QString name = Q(area.Name);
        const std::optional<TWatchedArea> watched = watch->Areas().Find(area.Name);
        if (watched && TWatchSet::BaseLocked(*watched)) {
            // Posted to this object's thread, with the area's known mark kept for the retry;
            // returning false leaves the area out of this count.
            QMetaObject::invokeMethod(
                this,
                [this, name, sure] {
                    watch_->Retry({name}, sure.contains(name) ? QStringList{name} : QStringList{});
                },
                Qt::QueuedConnection);
            return false;
        }
        return watch->Areas().Changed(area.Name, sure.contains(name));
    };
    scope.Counted = [this](std::span<const TRowCount> rows) { ScanCounted(rows, false); };
    // A refused start leaves both lists filled, for RescanEnded to offer again.
    if (!hooks_.StartRescan || !hooks_.StartRescan(std::move(scope))) return;
    waiting_.clear();
    waitingKnown_.clear();
}

void TNewMail::RescanEnded()
{
    if (!waiting_.isEmpty()) Recount({}, {});
}

void TNewMail::ScanCounted(std::span<const TRowCount> rows, bool full)
{
    std::vector<TPersonalMsg> announce;
    int found = 0;
    bool first = false;
    for (const TRowCount& row : rows) {
        const ftn::TArea* area = session_.Areas->FindArea(row.Name.toStdString());
        if (!area) continue;
        TPersonalMail::TScanResult r = personal_.Scan(*area, &row.Result.Count);
        found += r.Found;
        first = first || r.FirstScan;
        for (TPersonalMsg& m : r.Announce) announce.push_back(std::move(m));
    }
    {
        const std::lock_guard<std::mutex> lock(scannedMutex_);
        // A first scan met in a partial recount does not ask for the summary.
        scanned_.push_back({std::move(announce), found, first && full});
    }
    emit Scanned();
}

void TNewMail::AnnounceScanned()
{
    std::vector<TScan> scans;
    {
        const std::lock_guard<std::mutex> lock(scannedMutex_);
        // Takes all waiting results at once, so a later queued signal may find none and do
        // nothing.
        scans.swap(scanned_);
    }
    for (const TScan& scan : scans) Announce(scan.Announce, scan.Found, scan.Summary);
}

void TNewMail::Announce(const std::vector<TPersonalMsg>& msgs, int found, bool first)
{
    // Comes before the enabled_ test, so the unread count stays current even with announcements
    // off.
    if (hooks_.UnreadChanged) hooks_.UnreadChanged(personal_.UnreadCount());
    // Only the first full count after the start is summed up; areas met later are counted.
    const bool summary = first && !summaryDone_;
    // Set even when nothing was found or announcements are off, so a later full count is not
    // summed up.
    if (first) summaryDone_ = true;
    if (!enabled_ || !hooks_.ShowMessage) return;
    if (summary && found > 0) {
        // With no area remembered, a click on the summary opens nothing.
        lastArea_.clear();
        hooks_.ShowMessage(QStringLiteral("Kestro"), Q(PersonalSummary(found)));
    }
    int shown = 0;
    for (const TPersonalMsg& m : msgs) {
        // With a limit of 3 and 5 messages, three are shown singly and the fourth pass sums up the
        // remaining 2. The remembered message stays the third, which a click then opens.
        if (++shown > MaxSingleAnnouncements) {
            const int rest = static_cast<int>(msgs.size()) - MaxSingleAnnouncements;
            hooks_.ShowMessage(QStringLiteral("Kestro"),
                               QStringLiteral("and ") + Q(PersonalSummary(rest)));
            break;
        }
        lastArea_ = Q(m.Area);
        lastId_ = m.StableId;
        lastNumber_ = m.Number;
        hooks_.ShowMessage(QStringLiteral("From %1 in %2").arg(Q(m.From), Q(m.Area)), Q(m.Subject));
    }
}

void TNewMail::LastReadMoved(const QString& area, int lastRead)
{
    personal_.SetLastRead(area.toStdString(), lastRead);
    if (hooks_.UnreadChanged) hooks_.UnreadChanged(personal_.UnreadCount());
}

void TNewMail::MessageClicked()
{
    if (lastArea_.isEmpty() || !hooks_.OpenMessage) return;
    hooks_.OpenMessage(lastArea_, lastId_, lastNumber_);
}

}  // namespace kestro
