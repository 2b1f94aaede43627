// The lock file of a running tosser, kept by a stand-in tosser: a child process that writes its
// id into the file and holds it the way the tossers do, until the test lets it end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "FileIO.h"
#include "MsgBase.h"
#include "TestUtil.h"
#include "TosserLock.h"

using namespace ftn;

namespace {

enum class THold { PidOnly, RecordLock, FileLock };

// A stand-in tosser keeping `path`; it ends when the test ends it or the test process goes.
class TStandIn {
public:
    TStandIn(const std::string& path, THold hold, bool writePid)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            if (hold == THold::RecordLock) {
                struct flock l {};
                l.l_type = F_WRLCK;
                l.l_whence = SEEK_SET;
                if (::fcntl(fd, F_SETLK, &l) != 0) ::_exit(1);
            } else if (hold == THold::FileLock) {
                if (::flock(fd, LOCK_EX) != 0) ::_exit(1);
            }
            if (writePid) {
                const std::string text = std::to_string(::getpid()) + "\n";
                if (::write(fd, text.data(), text.size()) < 0) ::_exit(1);
            }
            char c = 'r';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            ::close(release_[1]);
            (void)::read(release_[0], &c, 1);  // returns when the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
    }
    ~TStandIn() { End(); }
    // Ends the stand-in and waits for it, so that no zombie keeps its id alive.
    void End()
    {
        if (pid_ <= 0) return;
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int Pid() const { return pid_; }

private:
    int pid_ = 0;
    int release_[2] = {-1, -1};
};

struct TOwnerCase {
    const char* Name;
    THold Hold;
    bool WritePid;
    int Owner;  // 1: the stand-in's id, -1: held by an unnamed process, 0: stale
};
void PrintTo(const TOwnerCase& row, std::ostream* os)
{
    *os << row.Name;
}

class TosserLockOwner : public ::testing::TestWithParam<TOwnerCase> {};

TEST_P(TosserLockOwner, IsTheLiveProcessKeepingTheFile)
{
    testutil::TTempDir dir;
    const std::string path = dir / "hpt.lock";
    EXPECT_EQ(ftn::TosserLockOwner(path), 0) << "no file";
    TStandIn tosser(path, GetParam().Hold, GetParam().WritePid);
    const int want = GetParam().Owner == 1 ? tosser.Pid() : GetParam().Owner;
    EXPECT_EQ(ftn::TosserLockOwner(path), want);
    // The tosser ended without removing its file (killed): the file is stale.
    tosser.End();
    EXPECT_TRUE(ftn::FileExists(path));
    EXPECT_EQ(ftn::TosserLockOwner(path), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TosserLockOwner,
    ::testing::Values(TOwnerCase{"ItsIdInTheFile", THold::PidOnly, true, 1},
                      TOwnerCase{"ARecordLock", THold::RecordLock, false, 1},
                      TOwnerCase{"ALockOfTheFile", THold::FileLock, false, -1},
                      TOwnerCase{"ALockOfTheFileAndItsId", THold::FileLock, true, 1},
                      // CrashMail's LOCK command leaves an empty file that no process keeps.
                      TOwnerCase{"NeitherIdNorLock", THold::PidOnly, false, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TStandIn* gWaitedFor = nullptr;

TEST(TosserLock, AWriterWaitsUntilTheTosserEndsOrTheTimeRunsOut)
{
    testutil::TTempDir dir;
    const std::string path = dir / "hpt.lock";
    TStandIn tosser(path, THold::RecordLock, true);
    try {
        WaitForTosserLock(path, 100);
        ADD_FAILURE() << "did not wait";
    } catch (const EMBError& e) {
        EXPECT_EQ(std::string(e.what()), "The tosser is running (lock file " + path + ", process " +
                                             std::to_string(tosser.Pid()) + ")");
    }
    // The tosser ends while the writer waits for it.
    gWaitedFor = &tosser;
    EXPECT_NO_THROW(WaitForTosserLock(path, 60000, [](int) { gWaitedFor->End(); }));
    gWaitedFor = nullptr;
    // A stale file is not waited for.
    EXPECT_NO_THROW(WaitForTosserLock(path, 60000, [](int) { ADD_FAILURE() << "waited"; }));
}

}  // namespace
