// The lock file of a running tosser: fidoconfig's LockFile (the husky tosser keeps it while it
// runs, with its process id in it, and holds a lock on it when AdvisoryLock is set) and
// CrashMail's "<configuration>.busy". A tosser that writes *.MSG areas takes its message numbers
// from its own listing of the folder, so a message stored while it tosses may be overwritten;
// writers wait for it to end instead.
#pragma once

#include <functional>
#include <string>

namespace ftn {

// The process that keeps the lock file `path`: one holding a lock on it, else the live process
// whose id the file holds. 0 when the file does not exist or is stale (its process is gone,
// or it names none and nobody holds a lock on it).
int TosserLockOwner(const std::string& path);

// Waits while the lock file `path` is kept by a live process, up to `timeoutMs`; `waiting` is
// called once, with the process id, when the wait begins. Does nothing for an empty path.
// Raises EMBError "The tosser is running (lock file %s, process %d)" when the time runs out.
void WaitForTosserLock(const std::string& path, int timeoutMs,
                       const std::function<void(int pid)>& waiting = nullptr);

}  // namespace ftn
