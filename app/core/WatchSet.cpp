/*
 * Decides which message areas a change in a folder concerns and whether the files of an area
 * differ from the last look. Set stores the areas once and indexes them by upper-case name and by
 * folder; AreasOf and AreasIn answer from these indexes, and Changed compares fresh sizes and
 * times with the stored ones. One mutex guards the lists, the states and the polled flags.
 * FindLocked and AreasInLocked expect it to be held already, since std::mutex cannot be locked
 * twice by one thread.
 */
#include "WatchSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FileIO.h"
#include "FtnUtil.h"

namespace kestro {

namespace {

// The order matters: StateOf adds one entry per extension in this order, so the position in a
// state tells which file it belongs to. The extensions are lower case because AreasOf compares
// them with a lowered file name.
const std::vector<std::string>& ExtensionsOf(ftn::TMsgBaseStyle style)
{
    static const std::vector<std::string> squish{".sqd", ".sqi", ".sql"};
    static const std::vector<std::string> jam{".jhr", ".jdt", ".jdx", ".jlr"};
    static const std::vector<std::string> none;
    if (style == ftn::msSquish) return squish;
    if (style == ftn::msJAM) return jam;
    return none;
}

bool IsMsgStyle(ftn::TMsgBaseStyle style)
{
    return style == ftn::msFTS1 || style == ftn::msOpus;
}

// Changes ASCII letters alone; the bytes of a UTF-8 letter outside ASCII stay as they are, so such
// letters still differ by case.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Makes folder texts comparable as map keys: "/mail/" and "/mail//" both become "/mail". The size
// test keeps the root "/" from becoming empty.
std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A file that cannot be read gives -1, -1, which differs from an empty file with size 0. The time
// is in nanoseconds: 5 s and 20 ns give 5000000020.
std::pair<int64_t, int64_t> SizeAndTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {-1, -1};
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The name is left out because Set has already matched the two areas by it, ignoring ASCII case.
bool Same(const TWatchedArea& a, const TWatchedArea& b)
{
    return a.Path == b.Path && a.Style == b.Style;
}

}  // namespace

// The result is the key of byFolder_ and polled_, so it has to be spelled as WithoutSlash leaves
// it. A base path without a directory part belongs to ".".
std::string TWatchSet::FolderOf(const TWatchedArea& area)
{
    if (IsMsgStyle(area.Style)) return WithoutSlash(area.Path);
    const std::string dir = ftn::ExtractFileDir(area.Path);
    return dir.empty() ? std::string(".") : WithoutSlash(dir);
}

void TWatchSet::Set(const std::vector<TWatchedArea>& areas)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::unordered_map<std::string, TAreaFileState> kept;
    // The states to keep are picked while areas_ and byName_ still hold the old set, because
    // FindLocked reads both.
    for (const TWatchedArea& area : areas) {
        const std::string key = Upper(area.Name);
        const TWatchedArea* old = FindLocked(area.Name);
        const auto state = states_.find(key);
        if (old && Same(*old, area) && state != states_.end()) kept[key] = state->second;
    }
    states_ = std::move(kept);
    areas_.clear();
    // The polled flags are not carried over, so SetPolled has to be called again after each Set.
    polled_.clear();
    byName_.clear();
    folders_.clear();
    byFolder_.clear();
    for (const TWatchedArea& area : areas) {
        // Passthrough areas and areas without a base path have nothing to watch.
        if (area.Path.empty() || byName_.count(Upper(area.Name))) continue;
        // The index is taken before the push_back below, so it is the place the area is about to
        // get. Of two areas with the same name the first one stays.
        byName_[Upper(area.Name)] = areas_.size();
        const std::string folder = FolderOf(area);
        // byFolder_ has no order of its own, so a folder seen for the first time is also added to
        // folders_, which keeps the order of the areas.
        auto [it, added] = byFolder_.try_emplace(folder);
        if (added) folders_.push_back(folder);
        it->second.push_back(areas_.size());
        areas_.push_back(area);
    }
}

std::vector<std::string> TWatchSet::Folders() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return folders_;
}

// The pointer leads into areas_ and is good only until the next Set, so it must not be used after
// the lock is released. Find therefore hands out a copy.
const TWatchedArea* TWatchSet::FindLocked(const std::string& name) const
{
    const auto it = byName_.find(Upper(name));
    return it == byName_.end() ? nullptr : &areas_[it->second];
}

std::optional<TWatchedArea> TWatchSet::Find(const std::string& name) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const TWatchedArea* area = FindLocked(name);
    return area ? std::optional<TWatchedArea>(*area) : std::nullopt;
}

std::vector<std::string> TWatchSet::AreasIn(const std::string& folder) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return AreasInLocked(folder);
}

std::vector<std::string> TWatchSet::AreasInLocked(const std::string& folder) const
{
    std::vector<std::string> names;
    const auto it = byFolder_.find(WithoutSlash(folder));
    if (it != byFolder_.end())
        for (size_t i : it->second) names.push_back(areas_[i].Name);
    return names;
}

std::vector<std::string> TWatchSet::AreasOf(const std::string& folder,
                                            const std::string& fileName) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fileName.empty()) return AreasInLocked(folder);
    std::vector<std::string> names;
    const auto it = byFolder_.find(WithoutSlash(folder));
    if (it == byFolder_.end()) return names;
    const std::string file = Lower(fileName);
    for (size_t i : it->second) {
        const TWatchedArea& area = areas_[i];
        // The folder of a *.MSG area is the area, so a change of whatever file in it counts.
        if (IsMsgStyle(area.Style)) {
            names.push_back(area.Name);
            continue;
        }
        // Both sides are lowered: a report of "Echo.SQD" matches a Squish area with the path
        // "/mail/echo", since "echo" + ".sqd" equals the lowered name.
        const std::string base = Lower(ftn::ExtractFileName(area.Path));
        const auto& exts = ExtensionsOf(area.Style);
        if (std::any_of(exts.begin(), exts.end(),
                        [&](const std::string& ext) { return file == base + ext; }))
            names.push_back(area.Name);
    }
    return names;
}

TAreaFileState TWatchSet::StateOf(const TWatchedArea& area)
{
    TAreaFileState state;
    if (IsMsgStyle(area.Style)) {
        const std::string dir = WithoutSlash(area.Path);
        state.Files.push_back(SizeAndTime(dir));
        const std::string lastRead = ftn::FindFileNoCase(dir, "lastread");
        state.Files.push_back(lastRead.empty() ? std::pair<int64_t, int64_t>{-1, -1}
                                               : SizeAndTime(lastRead));
        return state;
    }
    for (const std::string& ext : ExtensionsOf(area.Style))
        state.Files.push_back(SizeAndTime(ftn::ResolveExt(area.Path, ext)));
    return state;
}

bool TWatchSet::Changed(const std::string& name, bool known)
{
    const std::optional<TWatchedArea> area = Find(name);
    if (!area) return true;
    // The files are read without the lock, so that a slow disk does not hold up the other threads.
    TAreaFileState now = StateOf(*area);
    const std::lock_guard<std::mutex> lock(mutex_);
    // With no state stored yet, the new one goes in and the answer is true. Otherwise the stored
    // state is left for the comparison below.
    auto [it, added] = states_.try_emplace(Upper(name), now);
    if (added) return true;
    // Equal states need no storing, and the caller's own knowledge decides the answer.
    if (it->second == now) return known;
    it->second = std::move(now);
    return true;
}

void TWatchSet::SetPolled(const std::string& folder, bool polled)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    polled_[WithoutSlash(folder)] = polled;
}

bool TWatchSet::Polled(const std::string& name) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const TWatchedArea* area = FindLocked(name);
    if (!area) return false;
    const auto it = polled_.find(FolderOf(*area));
    return it != polled_.end() && it->second;
}

// Only asks about the lock and never takes it, so the writer is not disturbed. A base that cannot
// be opened counts as not locked.
bool TWatchSet::BaseLocked(const TWatchedArea& area)
{
    const char* ext = area.Style == ftn::msSquish ? ".sqd" : area.Style == ftn::msJAM ? ".jhr" : "";
    if (!*ext) return false;
    const std::string path = ftn::ResolveExt(area.Path, ext);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The braces also zero l_pid, which the F_OFD commands require.
    struct flock lock {};
    // Asking for a write lock makes shared locks of others conflict as well as exclusive ones.
    // When nothing conflicts, the kernel sets l_type to F_UNLCK.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace kestro
