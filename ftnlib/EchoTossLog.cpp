#include "EchoTossLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Exception.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace ftn {

namespace {

[[noreturn]] void Fail(const std::string& path)
{
    const int err = errno;
    throw EInOutError(
        Format("Cannot write file \"%s\". %s", path.c_str(), SysErrorText(err).c_str()));
}

// True when the log's text names the tag on a line of its own.
bool NamesTag(const std::string& text, const std::string& tag)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (SameTextAscii(Trim(text.substr(pos, end - pos)), tag)) return true;
        pos = end + 1;
    }
    return false;
}

// The whole content of an open file, read from its start.
std::string ReadAll(int fd)
{
    std::string text;
    char buf[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        offset += n;
    }
    return text;
}

}  // namespace

TEchoTossLog::TEchoTossLog(const std::string& logPath) : path_(logPath)
{
    Open();
}

TEchoTossLog::~TEchoTossLog()
{
    Close();
}

void TEchoTossLog::Open()
{
    struct stat st {};
    const bool existed = ::stat(path_.c_str(), &st) == 0;
    const auto notRegular = [&] {
        errno = EINVAL;
        throw EInOutError(
            Format("Cannot write file \"%s\". It is not a regular file", path_.c_str()));
    };
    if (existed && !S_ISREG(st.st_mode)) notRegular();
    // Without blocking: a pipe put in the log's place between the look and the open is refused
    // below instead of waiting for a reader.
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) Fail(path_);
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        notRegular();
    }
    created_ = !existed;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void TEchoTossLog::Close()
{
    if (fd_ < 0) return;
    // A log this opening made and nothing was written to is taken away again, if it is still
    // the file named so.
    struct stat held {
    }, named{};
    if (created_ && ::fstat(fd_, &held) == 0 && held.st_size == 0 &&
        ::stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    ::close(fd_);  // also releases the lock
    fd_ = -1;
    created_ = false;
}

bool TEchoTossLog::Append(const std::string& areaTag)
{
    const std::string tag = Trim(areaTag);
    if (tag.empty()) return false;
    // A tosser that takes the log between our look and our write removes the file we hold; the
    // line would then go nowhere. A few rounds follow the log to its new file.
    for (int round = 0; round < 5; ++round) {
        if (fd_ < 0) Open();
        bool added = false;
        const std::string text = ReadAll(fd_);
        if (!NamesTag(text, tag)) {
            // A last line without its line end (a log written by hand) must not run into ours.
            const std::string line = (text.empty() || text.back() == '\n' ? "" : "\n") + tag + "\n";
            ssize_t n;
            do {
                n = ::write(fd_, line.data(), line.size());
            } while (n < 0 && errno == EINTR);
            if (n != static_cast<ssize_t>(line.size())) {
                const int err = n < 0 ? errno : ENOSPC;
                Close();
                errno = err;
                Fail(path_);
            }
            added = true;
            created_ = false;
        }
        struct stat held {
        }, named{};
        const bool same = ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
                          held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        if (same) return added;
        Close();
    }
    return false;
}

bool AppendEchoTossLog(const std::string& logPath, const std::string& areaTag)
{
    if (Trim(areaTag).empty() || logPath.empty()) return false;
    TEchoTossLog log(logPath);
    return log.Append(areaTag);
}

}  // namespace ftn
