// The echo toss log: the file in which a message editor names the echo areas it wrote to, so
// that the tosser scans only those (the husky tosser's EchoTossLog, CrashMail's SCANLIST file).
// The tosser reads it and removes it; until then each area is named once.
#pragma once

#include <string>

namespace ftn {

// Names `areaTag` in the echo toss log at `logPath` unless the log names it already (in any
// letter case). The line is added with one write to the file opened for appending, so that it
// cannot interleave with a tosser's or another editor's lines; editors of this program take
// turns through an advisory lock while they look and append. If the tosser removed or replaced
// the log while the line went in, it is written again into the new file. Returns true when the
// line was added. Raises EInOutError when the log cannot be opened or written.
bool AppendEchoTossLog(const std::string& logPath, const std::string& areaTag);

// The echo toss log opened and locked before a message is stored, so that a log that cannot be
// written stops the store instead of leaving a message the tosser never scans out. The log
// must be a regular file (a device or a pipe named as the log is refused before it is read);
// one this opening created and that stays empty is removed again when it is closed.
class TEchoTossLog {
public:
    // Opens the log, creating it, and takes the lock. Raises EInOutError.
    explicit TEchoTossLog(const std::string& logPath);
    ~TEchoTossLog();
    TEchoTossLog(const TEchoTossLog&) = delete;
    TEchoTossLog& operator=(const TEchoTossLog&) = delete;
    // As AppendEchoTossLog, on the log held. Raises EInOutError.
    bool Append(const std::string& areaTag);

private:
    void Open();
    void Close();

    std::string path_;
    int fd_ = -1;
    bool created_ = false;
};

}  // namespace ftn
