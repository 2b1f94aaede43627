#include "FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Exception.h"

namespace ftn {

TIoStats IoStats;
TFileChangeHook FileChangeHook = nullptr;

namespace {

void BeforeChange(const char* operation, const std::string& path)
{
    if (FileChangeHook) FileChangeHook(operation, path);
}

// Compares two names without regard to ASCII case.
int CompareNoCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The names of a folder as one listing found them. A count of many areas in one folder looks up
// several names that do not exist (last-read files of areas never read), and listing a folder of
// thousands of files for each of them would cost more than the whole count; a listing is reused
// while the folder is unchanged. The program keeps the listings of its area folders, so they are
// kept in about the room their names take: one after the other, each ended by a zero byte, with
// where each begins in the order of their lower-case forms (names that differ in case only in
// the order the listing found them), for a binary search.
struct TFolderListing {
    dev_t Dev = 0;
    ino_t Ino = 0;
    timespec MTime{};
    timespec CTime{};
    std::chrono::steady_clock::time_point Taken;
    std::string Names;
    std::vector<uint32_t> Starts;

    std::string_view At(uint32_t start) const { return std::string_view(Names.data() + start); }
    // The first name equal to `name` without regard to case; empty when there is none.
    std::string_view Find(std::string_view name) const
    {
        const auto it = std::lower_bound(
            Starts.begin(), Starts.end(), name,
            [this](uint32_t start, std::string_view n) { return CompareNoCase(At(start), n) < 0; });
        return it != Starts.end() && CompareNoCase(At(*it), name) == 0 ? At(*it) : "";
    }
};

std::mutex listingsMutex;
std::unordered_map<std::string, TFolderListing> listings;
constexpr size_t kMaxListings = 16;
// A folder on a network file system may report an unchanged time for a while after a change
// elsewhere; no listing is kept longer than this.
constexpr auto kListingLife = std::chrono::seconds(5);

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entry of `dir` whose name equals `name` without regard to ASCII case, joined to `dir`;
// "" when there is none. Every change of a folder's entries changes its modification and
// status-change times, so a kept listing serves while both are as they were when it was taken.
// A listing is kept only of a folder whose entries last changed a second or more before the
// listing began: a change made while it ran, or just after within the clock's step, could
// leave the folder's modification time as it was.
std::string ListedName(const std::string& dir, const std::string& name)
{
    const std::string folder = dir.empty() ? "." : dir;
    struct stat ds {};
    ++IoStats.Stats;
    if (::stat(folder.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return "";
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(listingsMutex);
        const auto it = listings.find(folder);
        if (it != listings.end()) {
            const TFolderListing& l = it->second;
            if (l.Dev == ds.st_dev && l.Ino == ds.st_ino && SameTime(l.MTime, ds.st_mtim) &&
                SameTime(l.CTime, ds.st_ctim) && now - l.Taken < kListingLife) {
                const std::string_view found = l.Find(name);
                return found.empty() ? "" : JoinPath(dir, std::string(found));
            }
            listings.erase(it);
        }
    }
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return "";
    ++IoStats.Listings;
    TFolderListing l;
    l.Dev = ds.st_dev;
    l.Ino = ds.st_ino;
    l.MTime = ds.st_mtim;
    l.CTime = ds.st_ctim;
    l.Taken = now;
    while (dirent* e = ::readdir(d)) {
        l.Starts.push_back(static_cast<uint32_t>(l.Names.size()));
        l.Names.append(e->d_name).push_back('\0');
    }
    ::closedir(d);
    std::stable_sort(l.Starts.begin(), l.Starts.end(),
                     [&l](uint32_t a, uint32_t b) { return CompareNoCase(l.At(a), l.At(b)) < 0; });
    l.Names.shrink_to_fit();
    l.Starts.shrink_to_fit();
    const std::string_view found = l.Find(name);
    std::string result = found.empty() ? "" : JoinPath(dir, std::string(found));
    if (ds.st_mtim.tv_sec + 1 < started.tv_sec) {
        std::lock_guard<std::mutex> lock(listingsMutex);
        if (listings.size() >= kMaxListings) listings.clear();
        listings[folder] = std::move(l);
    }
    return result;
}

}  // namespace

TFile::~TFile()
{
    Close();
}

TFile::TFile(TFile&& other) noexcept
    : fd_(other.fd_),
      locked_(other.locked_),
      sizeAtOpen_(other.sizeAtOpen_),
      path_(std::move(other.path_)),
      window_(std::move(other.window_)),
      windowCap_(other.windowCap_),
      windowFill_(other.windowFill_),
      windowStart_(other.windowStart_),
      windowLen_(other.windowLen_)
{
    other.fd_ = -1;
    other.locked_ = false;
    other.windowCap_ = 0;
    other.windowLen_ = 0;
}

TFile& TFile::operator=(TFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        locked_ = other.locked_;
        sizeAtOpen_ = other.sizeAtOpen_;
        path_ = std::move(other.path_);
        window_ = std::move(other.window_);
        windowCap_ = other.windowCap_;
        windowFill_ = other.windowFill_;
        windowStart_ = other.windowStart_;
        windowLen_ = other.windowLen_;
        other.fd_ = -1;
        other.locked_ = false;
        other.windowCap_ = 0;
        other.windowLen_ = 0;
    }
    return *this;
}

bool TFile::Open(const std::string& path, TMode mode)
{
    Close();
    if (mode == fmCreate || mode == fmOpenOrCreate) BeforeChange("create", path);
    int flags = O_CLOEXEC;
    switch (mode) {
        case fmRead:
            flags |= O_RDONLY;
            break;
        case fmReadWrite:
            flags |= O_RDWR;
            break;
        case fmCreate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case fmOpenOrCreate:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    // A folder cannot be opened for writing; one opened for reading fails at its first read
    // ("Is a directory"), so that the open asks the system nothing beyond the open itself.
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) return false;
    sizeAtOpen_ = -1;
    path_ = path;
    ++IoStats.Opens;
    if (mode != fmRead) ++IoStats.ReadWriteOpens;
    return true;
}

bool TFile::OpenForUpdate(const std::string& path, bool& readOnly)
{
    readOnly = false;
    if (Open(path, fmReadWrite)) return true;
    if (errno != EACCES && errno != EROFS && errno != EPERM) return false;
    readOnly = true;
    return Open(path, fmRead);
}

bool TFile::OpenExt(const std::string& base, const std::string& ext, bool forUpdate, bool& readOnly)
{
    readOnly = !forUpdate;
    std::string lower, upper;
    for (char c : ext) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    const auto attempt = [&](const std::string& path) {
        return forUpdate ? OpenForUpdate(path, readOnly) : Open(path, fmRead);
    };
    if (attempt(base + lower)) return true;
    if (errno != ENOENT) return false;
    if (upper != lower) {
        if (attempt(base + upper)) return true;
        if (errno != ENOENT) return false;
    }
    // Both usual names are known to be missing; only a listing can find another case.
    const std::string found = ListedName(ExtractFileDir(base), ExtractFileName(base + lower));
    if (found.empty()) {
        errno = ENOENT;
        return false;
    }
    return attempt(found);
}

void TFile::OpenOrThrow(const std::string& path, TMode mode)
{
    if (!Open(path, mode))
        throw EInOutError(
            Format("Cannot open file \"%s\". %s", path.c_str(), SysErrorText(errno).c_str()));
}

void TFile::Close()
{
    if (fd_ >= 0) {
        if (locked_) Unlock();
        ::close(fd_);
        fd_ = -1;
    }
    SetReadAhead(0);
}

int64_t TFile::SizeAtOpen() const
{
    if (sizeAtOpen_ < 0) {
        struct stat st {};
        ++IoStats.FileStats;
        sizeAtOpen_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    }
    return sizeAtOpen_;
}

void TFile::SetReadAhead(size_t window)
{
    if (window == windowCap_) return;
    window_.reset();
    if (window > 0) window_ = std::make_unique_for_overwrite<char[]>(window);
    windowCap_ = window;
    windowFill_ = std::min(window, kFirstFill);
    windowStart_ = 0;
    windowLen_ = 0;
}

int64_t TFile::Size() const
{
    struct stat st {};
    ++IoStats.FileStats;
    if (::fstat(fd_, &st) != 0) throw EInOutError("Cannot read file size: " + SysErrorText(errno));
    return st.st_size;
}

size_t TFile::ReadAt(int64_t offset, void* buf, size_t len) const
{
    if (windowCap_ == 0 || len >= windowFill_ || offset < 0) return ReadDirect(offset, buf, len);
    FillWindow(offset, len);
    const size_t from = static_cast<size_t>(offset - windowStart_);
    const size_t n = from >= windowLen_ ? 0 : std::min(len, windowLen_ - from);
    std::memcpy(buf, window_.get() + from, n);
    return n;
}

std::string_view TFile::ViewAt(int64_t offset, size_t len) const
{
    if (windowCap_ == 0 || len >= windowFill_ || offset < 0) return {};
    FillWindow(offset, len);
    const size_t from = static_cast<size_t>(offset - windowStart_);
    if (from > windowLen_ || windowLen_ - from < len) return {};
    return {window_.get() + from, len};
}

void TFile::FillWindow(int64_t offset, size_t len) const
{
    const int64_t end = offset + static_cast<int64_t>(len);
    if (offset < windowStart_ || end > windowStart_ + static_cast<int64_t>(windowLen_)) {
        // The window is read again from where this read begins. A window that ended short of
        // the read (the end of the file when it was read) is read again too: a tosser may have
        // appended since.
        windowStart_ = offset;
        windowLen_ = 0;
        windowLen_ = ReadDirect(offset, window_.get(), windowFill_);
        // A walk that goes on reads in larger pieces, up to the whole window; a short one (a
        // search that stops at the next message) reads little more than it needs.
        windowFill_ = std::min(windowCap_, windowFill_ * 2);
    }
}

size_t TFile::ReadDirect(int64_t offset, void* buf, size_t len) const
{
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    ++IoStats.Reads;
    while (done < len) {
        const ssize_t n = ::pread(fd_, p + done, len - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError("Read error: " + SysErrorText(errno));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    IoStats.BytesRead += done;
    return done;
}

bool TFile::ReadExact(int64_t offset, void* buf, size_t len) const
{
    return ReadAt(offset, buf, len) == len;
}

void TFile::WriteAt(int64_t offset, const void* buf, size_t len)
{
    BeforeChange("write", path_);
    size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    ++IoStats.Writes;
    while (done < len) {
        const ssize_t n = ::pwrite(fd_, p + done, len - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(
                Format("Write error on \"%s\": %s", path_.c_str(), SysErrorText(errno).c_str()));
        }
        done += static_cast<size_t>(n);
    }
    IoStats.BytesWritten += done;
    // What this object writes is in the window at once.
    if (windowLen_ > 0) {
        const int64_t from = std::max(offset, windowStart_);
        const int64_t to = std::min(offset + static_cast<int64_t>(len),
                                    windowStart_ + static_cast<int64_t>(windowLen_));
        if (from < to)
            std::memcpy(window_.get() + (from - windowStart_), p + (from - offset),
                        static_cast<size_t>(to - from));
    }
}

void TFile::SetSize(int64_t size)
{
    BeforeChange("truncate", path_);
    if (::ftruncate(fd_, size) != 0)
        throw EInOutError(Format("Cannot set the size of \"%s\": %s", path_.c_str(),
                                 SysErrorText(errno).c_str()));
    if (windowLen_ > 0 && windowStart_ + static_cast<int64_t>(windowLen_) > size)
        windowLen_ = size > windowStart_ ? static_cast<size_t>(size - windowStart_) : 0;
}

void TFile::Sync()
{
    ::fdatasync(fd_);
}

bool TFile::TryLock()
{
    if (locked_) return true;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
        locked_ = true;
        // Under the lock the file is read as it is now.
        windowLen_ = 0;
        return true;
    }
    return false;
}

bool TFile::Lock(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TryLock()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void TFile::Unlock()
{
    if (!locked_) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
    locked_ = false;
}

bool ReadWholeFile(const std::string& path, std::string& data)
{
    TFile f;
    if (!f.Open(path, TFile::fmRead)) return false;
    struct stat st {};
    ++IoStats.FileStats;
    if (::fstat(f.Handle(), &st) != 0 || S_ISDIR(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : errno;
        return false;
    }
    const int64_t size = st.st_size;
    data.resize(static_cast<size_t>(size));
    data.resize(f.ReadAt(0, data.data(), data.size()));
    return true;
}

void WriteFileAtomic(const std::string& path, const std::string& data)
{
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        TFile f;
        if (!f.Open(tmp, TFile::fmCreate))
            throw EInOutError(
                Format("Cannot create file \"%s\". %s", path.c_str(), SysErrorText(errno).c_str()));
        try {
            f.WriteAt(0, data.data(), data.size());
            f.Sync();
        } catch (...) {
            f.Close();
            ::unlink(tmp.c_str());
            throw;
        }
    }
    BeforeChange("rename", path);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw EInOutError(
            Format("Cannot write file \"%s\". %s", path.c_str(), SysErrorText(err).c_str()));
    }
}

bool LinkFile(const std::string& from, const std::string& to)
{
    BeforeChange("link", to);
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path)
{
    BeforeChange("unlink", path);
    return ::unlink(path.c_str()) == 0;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    ++IoStats.Stats;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    ++IoStats.Stats;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSizeOf(const std::string& path)
{
    struct stat st {};
    ++IoStats.Stats;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

int64_t FileModTime(const std::string& path)
{
    struct stat st {};
    ++IoStats.Stats;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::string ExtractFileDir(const std::string& path)
{
    const size_t pos = path.rfind('/');
    if (pos == std::string::npos) return "";
    return pos == 0 ? "/" : path.substr(0, pos);
}

std::string ExtractFileName(const std::string& path)
{
    const size_t pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name)
{
    const std::string exact = JoinPath(dir, name);
    struct stat st {};
    ++IoStats.Stats;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    return ListedName(dir, name);
}

std::string ResolveExt(const std::string& base, const std::string& ext)
{
    std::string lowerExt;
    for (char c : ext) lowerExt += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const std::string want = base + lowerExt;
    if (FileExists(want)) return want;
    const std::string found = FindFileNoCase(ExtractFileDir(base), ExtractFileName(want));
    return found.empty() ? want : found;
}

bool ForEachFile(const std::string& dir, const std::function<void(std::string_view)>& each)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    ++IoStats.Listings;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' &&
            (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            ++IoStats.Stats;
            regular = ::stat(JoinPath(dir, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) each(e->d_name);
    }
    ::closedir(d);
    return true;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names)
{
    return ForEachFile(dir, [&](std::string_view name) { names.emplace_back(name); });
}

std::string SysErrorText(int err)
{
    return std::strerror(err);
}

}  // namespace ftn
