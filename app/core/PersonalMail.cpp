/*
 * Finds mail addressed to the user by keeping, for each area, the message count, the highest
 * stable id, the ids already announced and the unread list of the last scan. Scan compares the
 * base with that state, reads the headers beyond it and stores the new state, while SetLastRead
 * trims the unread lists that UnreadCount adds up. One mutex guards the names and the area map,
 * but a scan releases it while it reads the base, so slow disk work holds up no other caller.
 */
#include "PersonalMail.h"

#include <algorithm>

#include "FtnUtil.h"

namespace kestro {

void TPersonalMail::SetNames(std::vector<std::string> names)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    names_ = std::move(names);
}

bool TPersonalMail::IsMine(const std::string& name) const
{
    // Takes no lock itself: the caller must hold mutex_, which is not recursive, so locking here
    // would deadlock IsPersonal.
    return std::any_of(names_.begin(), names_.end(),
                       [&](const std::string& n) { return ftn::SameTextUtf8(n, name); });
}

bool TPersonalMail::IsPersonal(const std::string& from, const std::string& to) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return IsMine(to) && !IsMine(from);
}

TPersonalMail::TScanResult TPersonalMail::Scan(const ftn::TArea& area,
                                               const ftn::TAreaCount* counted)
{
    TScanResult r;
    std::vector<std::string> names;
    const std::string key = ftn::UpperAscii(area.Name);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The copy lets the whole scan work with one set of names after the lock is released.
        names = names_;
        // Nothing came or went since the last scan: only the last-read position may have moved.
        const auto it = areas_.find(key);
        if (counted && it != areas_.end() && counted->MsgCount == it->second.Count && true) {
            std::erase_if(it->second.Unread,
                          [&](const TPersonalMsg& m) { return m.Number <= counted->LastRead; });
            return r;
        }
    }
    int count = 0, lastRead = 0;
    uint32_t high = 0;
    ftn::TMsgBase base;
    base.SetUserNo(0);
    base.SetUserName(names.empty() ? std::string() : names.front());
    if (!area.Passthrough) try {
            base.SetPathName(area.Path);
            base.SetStyle(area.Style);
            base.SetOpenReadOnly(true);
            base.Open();
            base.SetAreaStyle(area.AreaStyle);
            count = base.MsgCount();
            // A stored position past the end is cut to the count: 120 in a base of 100 messages
            // gives 100, so nothing counts as unread.
            lastRead = std::clamp(base.GetLastRead(), 0, count);
            high = count > 0 ? ftn::StableIdOf(base, count) : 0;
        } catch (const std::exception&) {
            // A failure may come after count was set; zeros keep the loop below from reading a
            // base that did not open fully.
            count = lastRead = 0;
            high = 0;
        }

    bool known = false;
    int countBefore = 0;
    uint32_t highBefore = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = areas_.find(key);
        if (it != areas_.end()) {
            known = true;
            countBefore = it->second.Count;
            highBefore = it->second.HighId;
        }
    }
    // Messages went away or the base was made anew: its unread range is read again, and only
    // what lies beyond the highest id seen before is new.
    const bool anew = !known || count < countBefore || high < highBefore;
    // With last read 7, 10 messages before and 12 now, reading starts at 11; when the range is
    // read anew it starts at 8.
    const int from = anew ? lastRead + 1 : std::max(lastRead, countBefore) + 1;
    std::vector<TPersonalMsg> found;
    auto isMine = [&](const std::string& name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return ftn::SameTextUtf8(n, name); });
    };
    for (int p = from; p <= count; ++p) try {
            ftn::TMailMsg* m = base.GotoMsg(p);
            if (!isMine(m->ToName) || isMine(m->FromName)) continue;
            found.push_back(
                {area.Name, ftn::StableIdOf(base, p), p, m->FromName, m->ToName, m->Subject});
        } catch (const std::exception&) {
            // A message that cannot be read is nobody's mail; the reader shows why.
        }
    if (base.IsOpen()) base.Close();

    const std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again because KeepOnly may have erased the entry while the lock was released.
    TAreaState& st = areas_[key];
    // A base that is gone or renumbered keeps none of its old ids.
    if (count == 0 || high < highBefore) st.Announced.clear();
    if (!known) {
        r.FirstScan = true;
        r.Found = static_cast<int>(found.size());
        for (const TPersonalMsg& m : found) st.Announced.insert(m.StableId);
    } else {
        // After a renewed read with 500 as the highest earlier id, message 480 is listed as unread
        // again but not announced, while 510 is. The insert fails for an id announced before,
        // which keeps it from being announced twice.
        for (const TPersonalMsg& m : found)
            if ((!anew || m.StableId > highBefore) && st.Announced.insert(m.StableId).second)
                r.Announce.push_back(m);
    }
    // A renewed read covered the whole unread range, so its result replaces the list; otherwise it
    // holds just the additions.
    if (anew) {
        st.Unread = std::move(found);
    } else {
        std::erase_if(st.Unread, [&](const TPersonalMsg& m) { return m.Number <= lastRead; });
        st.Unread.insert(st.Unread.end(), found.begin(), found.end());
    }
    st.Count = count;
    st.HighId = high;
    return r;
}

void TPersonalMail::SetLastRead(const std::string& area, int lastRead)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = areas_.find(ftn::UpperAscii(area));
    if (it == areas_.end()) return;
    std::erase_if(it->second.Unread, [&](const TPersonalMsg& m) { return m.Number <= lastRead; });
}

int TPersonalMail::UnreadCount() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [name, st] : areas_) n += st.Unread.size();
    return static_cast<int>(n);
}

// An area dropped here and scanned later counts as a first scan again, so its unread mail is
// summed up rather than announced.
void TPersonalMail::KeepOnly(const std::vector<std::string>& names)
{
    std::set<std::string> keep;
    for (const std::string& n : names) keep.insert(ftn::UpperAscii(n));
    const std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(areas_, [&](const auto& entry) { return !keep.count(entry.first); });
}

std::string PersonalSummary(int count)
{
    return std::to_string(count) + (count == 1 ? " new message to you" : " new messages to you");
}

}  // namespace kestro
