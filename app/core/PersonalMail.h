// Mail to the user as it arrives: which new messages of an area are addressed to one of the
// user's names, which of them have been announced, and how many such messages are unread.
//
// Each area is scanned after it was counted. The first scan of an area reads the headers of its
// unread messages and only notes the ones to the user (they make the summary shown after the
// start); later scans read only what came after the messages already looked at, and every
// message to the user found there is announced once, kept by area and stable id (the UMSGID of
// a Squish base, the message number of a JAM base, the file number of a *.MSG file).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AreaList.h"

namespace kestro {

struct TPersonalMsg {
    std::string Area;  // the area's name
    uint32_t StableId = 0;
    int Number = 0;  // its position in the base when it was found
    std::string From, To, Subject;
};

class TPersonalMail {
public:
    // The user's names (compared without regard to case); the first is the one whose last-read
    // pointer tells what is unread. Safe to call while a scan runs: it takes effect at the next.
    void SetNames(std::vector<std::string> names);
    // Addressed to one of the user's names and not written under one of them.
    bool IsPersonal(const std::string& from, const std::string& to) const;

    struct TScanResult {
        std::vector<TPersonalMsg> Announce;  // new messages to the user, not announced before
        int Found = 0;  // unread messages to the user found by the first scan of the area
        bool FirstScan = false;
    };
    // Opens the area's base for reading and reads the headers it has not looked at yet (see
    // above). A base that cannot be opened reads as empty. `counted`, when given, is the count
    // just made of the area: a count unchanged since the last scan needs no reading. Runs on
    // any thread; scans of different areas may run at once.
    TScanResult Scan(const ftn::TArea& area, const ftn::TAreaCount* counted = nullptr);

    // The user's last-read position in the area moved (a reader closed on it): unread messages
    // up to it are no longer counted.
    void SetLastRead(const std::string& area, int lastRead);
    // Unread messages to the user in all areas scanned.
    int UnreadCount() const;
    // Forgets the areas that are not among `names` (after the area list was read again).
    void KeepOnly(const std::vector<std::string>& names);

private:
    struct TAreaState {
        int Count = 0;        // the base's message count at the last scan
        uint32_t HighId = 0;  // the highest stable id then
        std::set<uint32_t> Announced;
        std::vector<TPersonalMsg> Unread;
    };
    bool IsMine(const std::string& name) const;

    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, TAreaState> areas_;  // upper-case name
};

// The summary after the start: "3 new messages to you" ("1 new message to you").
std::string PersonalSummary(int count);

}  // namespace kestro
