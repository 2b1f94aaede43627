#include "TosserLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Exception.h"
#include "FtnUtil.h"
#include "MsgBase.h"

namespace ftn {

namespace {

// A process that ended but was not yet waited for (a zombie) lives no more.
bool ProcessLives(long pid)
{
    if (pid <= 0 || pid > 0x7FFFFFFF) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // The files of /proc give no size: read as far as they go.
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    const std::string stat(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

}  // namespace

int TosserLockOwner(const std::string& path)
{
    if (path.empty()) return 0;
    // Opened for reading only: the tosser's file is never changed or created here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    int owner = 0;
    // A record lock (the husky tosser's advisory lock) names its process.
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0)
        owner = probe.l_pid;
    // A lock of the whole file (flock) is seen when a shared one cannot be had.
    const bool flocked = owner == 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (owner == 0 && !flocked) ::flock(fd, LOCK_UN);
    if (owner == 0) {
        char buf[32] = {};
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        const long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
        if (ProcessLives(pid))
            owner = static_cast<int>(pid);
        else if (flocked)
            owner = -1;  // held, by a process that does not say which
    }
    ::close(fd);
    return owner;
}

void WaitForTosserLock(const std::string& path, int timeoutMs,
                       const std::function<void(int pid)>& waiting)
{
    int owner = TosserLockOwner(path);
    if (owner == 0) return;
    if (waiting) waiting(owner);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // The tosser says nothing when it ends; the file is looked at again every 50 ms.
    while (owner != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        owner = TosserLockOwner(path);
    }
    if (owner != 0)
        throw EMBError(
            Format("The tosser is running (lock file %s, process %d)", path.c_str(), owner));
}

}  // namespace ftn
