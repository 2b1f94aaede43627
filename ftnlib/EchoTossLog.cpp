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

bool AppendEchoTossLog(const std::string& logPath, const std::string& areaTag)
{
    const std::string tag = Trim(areaTag);
    if (tag.empty() || logPath.empty()) return false;
    // A tosser that takes the log between our look and our write removes the file we hold; the
    // line would then go nowhere. A few rounds follow the log to its new file.
    for (int round = 0; round < 5; ++round) {
        const int fd = ::open(logPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) Fail(logPath);
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        bool added = false;
        const std::string text = ReadAll(fd);
        if (!NamesTag(text, tag)) {
            // A last line without its line end (a log written by hand) must not run into ours.
            const std::string line = (text.empty() || text.back() == '\n' ? "" : "\n") + tag + "\n";
            ssize_t n;
            do {
                n = ::write(fd, line.data(), line.size());
            } while (n < 0 && errno == EINTR);
            if (n != static_cast<ssize_t>(line.size())) {
                ::close(fd);
                Fail(logPath);
            }
            added = true;
        }
        struct stat held {
        }, named{};
        const bool same = ::fstat(fd, &held) == 0 && ::stat(logPath.c_str(), &named) == 0 &&
                          held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        ::close(fd);  // also releases the lock
        if (same) return added;
    }
    return false;
}

}  // namespace ftn
