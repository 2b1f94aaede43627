// Files as the message bases and readers use them: positioned reads and writes on a descriptor,
// names found whatever their case, one-byte locks shared with other FTN programs, and counters of
// the reads made (for the benchmarks).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ftn {

struct TIoStats {
    std::atomic<uint64_t> Opens{0};
    std::atomic<uint64_t> ReadWriteOpens{0};  // of the Opens, those for writing as well
    std::atomic<uint64_t> Reads{0};
    std::atomic<uint64_t> BytesRead{0};
    std::atomic<uint64_t> Writes{0};
    std::atomic<uint64_t> BytesWritten{0};
    std::atomic<uint64_t> Stats{0};      // lookups of a file by its path (stat)
    std::atomic<uint64_t> FileStats{0};  // questions about an open file (fstat)
    std::atomic<uint64_t> Listings{0};   // directories listed
    void Reset()
    {
        Opens = 0;
        ReadWriteOpens = 0;
        Reads = 0;
        BytesRead = 0;
        Writes = 0;
        BytesWritten = 0;
        Stats = 0;
        FileStats = 0;
        Listings = 0;
    }
};
// Process-wide counters of the file operations made through this unit.
extern TIoStats IoStats;

// Called before every operation that changes a file (a write, a size change, a rename, a link or
// an unlink made through this unit), with the operation's name and the path. Tests set it to
// stop a writer at a chosen point, as a kill would; empty in normal use.
using TFileChangeHook = void (*)(const char* operation, const std::string& path);
extern TFileChangeHook FileChangeHook;

class TFile {
public:
    enum TMode {
        fmRead,
        fmReadWrite,
        fmCreate /* read-write, created or truncated */,
        fmOpenOrCreate /* read-write, created when missing */
    };

    TFile() = default;
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;

    // Opens the file; false (with errno set) when it cannot be opened.
    bool Open(const std::string& path, TMode mode);
    // Opens an existing file for reading and writing, or for reading alone when the system
    // refuses writing (a base another user owns and shares with the group); false (with errno
    // set) when it cannot be opened at all. `readOnly` tells which it got.
    bool OpenForUpdate(const std::string& path, bool& readOnly);
    // Opens the existing file `base` + `ext` whatever the case of the extension: the name with the
    // extension in lower case, then in upper case, then whatever a listing of the folder finds
    // (so the usual names cost no lookup of their own). `forUpdate` opens as OpenForUpdate does,
    // otherwise for reading. False with errno ENOENT when there is no such file, with another
    // errno when it cannot be opened.
    bool OpenExt(const std::string& base, const std::string& ext, bool forUpdate, bool& readOnly);
    // As Open, but raises EInOutError with the system's text and the path.
    void OpenOrThrow(const std::string& path, TMode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    const std::string& Path() const { return path_; }

    int64_t Size() const;  // raises EInOutError
    // The size the file had when it was first asked for after the open (0 when the system cannot
    // tell), asked once: an open whose caller never needs the size asks the system nothing more.
    int64_t SizeAtOpen() const;
    // Reads up to `len` bytes at `offset`; returns the count read (short only at the end).
    size_t ReadAt(int64_t offset, void* buf, size_t len) const;
    // Read-ahead for a walk through the file: while it is on, a read that falls outside the
    // window reads the window again from where the read begins, and reads inside it are served
    // from it. The first window read is 256 KiB (at most `window`); each one after it doubles,
    // up to `window` bytes. A read as large as the piece the window would read goes to the file.
    // Writes made through this object update the window; taking the lock drops it, so that what is
    // read under the lock comes from the file. 0 turns it off and frees the window. The I/O
    // counters count the window's reads.
    void SetReadAhead(size_t window);
    size_t ReadAhead() const { return windowCap_; }
    // The `len` bytes at `offset` from the read-ahead window, read as ReadAt reads them, without
    // a copy: valid until the next read or write through this object. Empty (a null data
    // pointer) when the window does not serve the range: read-ahead off, a read as large as the
    // window's piece, or a range that reaches past the end of the file; ReadAt then answers.
    std::string_view ViewAt(int64_t offset, size_t len) const;
    // True when exactly `len` bytes were read.
    bool ReadExact(int64_t offset, void* buf, size_t len) const;
    // Writes all `len` bytes at `offset`; raises EInOutError on failure.
    void WriteAt(int64_t offset, const void* buf, size_t len);
    void SetSize(int64_t size);  // raises EInOutError
    void Sync();

    // Open-file-description write lock on byte 0, length 1. It conflicts with the classic fcntl
    // locks other FTN programs take on the same byte. TryLock does not wait; Lock retries for up
    // to `timeoutMs` milliseconds.
    bool TryLock();
    bool Lock(int timeoutMs);
    void Unlock();
    bool Locked() const { return locked_; }

private:
    size_t ReadDirect(int64_t offset, void* buf, size_t len) const;
    // Reads the window again from `offset` when it does not hold the `len` bytes there.
    void FillWindow(int64_t offset, size_t len) const;

    int fd_ = -1;
    bool locked_ = false;
    mutable int64_t sizeAtOpen_ = -1;  // -1 until asked
    std::string path_;
    // The read-ahead window: windowLen_ bytes of the file from windowStart_ on.
    std::unique_ptr<char[]> window_;
    static constexpr size_t kFirstFill = 256 * 1024;
    size_t windowCap_ = 0;
    mutable size_t windowFill_ = 0;  // the bytes the next read of the window asks for
    mutable int64_t windowStart_ = 0;
    mutable size_t windowLen_ = 0;
};

// The lock of a TFile for a scope, the file-level counterpart of TBaseLock (which cannot serve
// inside LockBase and UnlockBase themselves): made with a timeout it tries to take the lock
// (`Held` tells whether it got it), made without one it takes over a lock the file holds. The
// lock is given up when the scope is left, by an error too, unless Keep passed it on.
class TFileLock {
public:
    TFileLock(TFile& file, int timeoutMs) : file_(file.Lock(timeoutMs) ? &file : nullptr) {}
    explicit TFileLock(TFile& file) : file_(&file) {}
    ~TFileLock()
    {
        if (file_) file_->Unlock();
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    bool Held() const { return file_ != nullptr; }
    // The lock stays taken beyond the scope.
    void Keep() { file_ = nullptr; }

private:
    TFile* file_;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);
// Writes a whole file through a temporary file beside it that is renamed over the old one.
// Raises EInOutError.
void WriteFileAtomic(const std::string& path, const std::string& data);
// Gives the file `from` the second name `to`; false (errno set) when `to` exists or the link
// fails.
bool LinkFile(const std::string& from, const std::string& to);
// Removes a file; false (errno set) when it cannot be removed.
bool RemoveFile(const std::string& path);

bool FileExists(const std::string& path);  // a regular file
bool DirectoryExists(const std::string& path);
int64_t FileSizeOf(const std::string& path);  // -1 when missing
// Modification time in nanoseconds since the epoch, -1 when missing.
int64_t FileModTime(const std::string& path);

std::string ExtractFileDir(const std::string& path);  // "" when the path has no "/"
std::string ExtractFileName(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);

// The path of the file `name` in `dir` whatever the case of its letters: the exact name when it
// exists, else the first entry that matches without regard to ASCII case; "" when none does.
// The listing this takes is reused for the next names looked up in the same folder for as long
// as the folder's entries are unchanged (and a few seconds at most).
std::string FindFileNoCase(const std::string& dir, const std::string& name);
// The existing file `base` + `ext` whatever the case of the extension (and of the base's file
// name); else `base` + the extension in lower case, for creating.
std::string ResolveExt(const std::string& base, const std::string& ext);

// Calls `each` with the name of every regular file of a directory (no "." entries) without
// copying it; false (with errno set) when the directory cannot be read.
bool ForEachFile(const std::string& dir, const std::function<void(std::string_view)>& each);
// Names of the regular files in a directory (no "." entries); false when it cannot be read.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);

// The system's text for the last error number.
std::string SysErrorText(int err);

}  // namespace ftn
