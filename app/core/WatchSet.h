// Which areas a change in a watched folder concerns, and whether their files really changed.
//
// The area window watches the folders of the profile's bases: one watch per folder that holds
// Squish or JAM bases (so thousands of areas in a few folders cost a few watches) and one per
// *.MSG area, whose folder is the area. A change the system reports names a folder and, mostly, a
// file in it; this set maps that to the areas whose files it may be, and keeps the size and time
// of each area's files from the last time they were asked, so that only areas whose files differ
// are counted again.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "MsgBase.h"

namespace kestro {

// How the watch of the bases' folders waits: the quiet time after the last change before the
// areas are handed on, the longest wait after the first change of a burst, the wait while the
// tosser's lock is kept, and the interval of the checks of the folders that are not watched
// (milliseconds). `AddWatch` adds a watch in place of inotify_add_watch when set (tests put a
// refusal there).
struct TMailWatchOptions {
    int QuietMs = 200;
    int MaxWaitMs = 700;
    int LockRetryMs = 100;
    int PollMs = 3000;
    std::function<int(int fd, const std::string& path, uint32_t mask)> AddWatch;
};

// One area as the watch sees it.
struct TWatchedArea {
    std::string Name;
    std::string Path;  // the *.MSG folder, or the base path without extension
    ftn::TMsgBaseStyle Style = ftn::msOpus;
};

// The size and modification time of the files that stand for an area: the base's files (a
// missing one as -1, -1), or for a *.MSG area its folder (whose time changes when a message
// file comes or goes) and its "lastread" file.
struct TAreaFileState {
    std::vector<std::pair<int64_t, int64_t>> Files;
    bool operator==(const TAreaFileState&) const = default;
};

class TWatchSet {
public:
    // Every operation may be called from any thread.

    // Replaces the areas. The states stored for areas that stay (same name, path and style) are
    // kept; those of the others are dropped.
    void Set(const std::vector<TWatchedArea>& areas);

    // The folders to watch, each once, in the order of the areas.
    std::vector<std::string> Folders() const;
    // The folder that holds the area's files (a *.MSG area's folder is its own path).
    static std::string FolderOf(const TWatchedArea& area);

    // The areas (by name) whose files a change of the file `fileName` in `folder` may have
    // touched: for Squish and JAM the base whose name and extension it has (any case), for
    // *.MSG the area of the folder. An empty name stands for the folder itself (it was removed,
    // created, or the system lost its events): every area of the folder.
    std::vector<std::string> AreasOf(const std::string& folder, const std::string& fileName) const;
    // Every area whose files lie in `folder`.
    std::vector<std::string> AreasIn(const std::string& folder) const;
    std::optional<TWatchedArea> Find(const std::string& name) const;

    // The current state of the area's files.
    static TAreaFileState StateOf(const TWatchedArea& area);
    // Compares the area's files with the state stored at the last call and stores the new one;
    // true when they differ, when nothing was stored yet, and for an area not in the set.
    // `known`: the caller knows that the area changed (a *.MSG file came or went, which the
    // folder's time does not always show within its resolution); the state is stored and the
    // answer is true.
    bool Changed(const std::string& name, bool known = false);

    // The folder is checked by the timer (not watched): its areas' states are wanted from the
    // first count on, so that the first check tells a change from none.
    void SetPolled(const std::string& folder, bool polled);
    bool Polled(const std::string& name) const;

    // True when another process holds the lock of the area's Squish or JAM base (byte 0 of
    // ".sqd" or ".jhr") now, as the tosser does while it writes. *.MSG bases have no lock.
    static bool BaseLocked(const TWatchedArea& area);

private:
    const TWatchedArea* FindLocked(const std::string& name) const;
    std::vector<std::string> AreasInLocked(const std::string& folder) const;

    mutable std::mutex mutex_;
    std::vector<TWatchedArea> areas_;
    std::unordered_map<std::string, size_t> byName_;  // upper-case name
    std::vector<std::string> folders_;
    std::unordered_map<std::string, std::vector<size_t>> byFolder_;
    std::unordered_map<std::string, TAreaFileState> states_;  // upper-case name
    std::unordered_map<std::string, bool> polled_;            // by folder
};

}  // namespace kestro
