#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "EchoTossLog.h"
#include "Exception.h"
#include "TestUtil.h"

using namespace ftn;

namespace {

TEST(EchoTossLog, NamesEachAreaOncePerRunOfTheLog)
{
    testutil::TTempDir dir;
    const std::string log = dir / "echotoss.log";
    EXPECT_TRUE(AppendEchoTossLog(log, "SU.KESTRO"));
    EXPECT_TRUE(AppendEchoTossLog(log, "ua.linux"));
    EXPECT_FALSE(AppendEchoTossLog(log, "su.kestro"));
    EXPECT_FALSE(AppendEchoTossLog(log, "UA.LINUX"));
    EXPECT_EQ(testutil::ReadFileBytes(log), "SU.KESTRO\nua.linux\n");
    // The tosser scanned the areas and removed the log: the next write starts a new run.
    ::unlink(log.c_str());
    EXPECT_TRUE(AppendEchoTossLog(log, "su.kestro"));
    EXPECT_EQ(testutil::ReadFileBytes(log), "su.kestro\n");
    // A log the tosser left with Windows line ends and no last line end is still understood;
    // the new line goes after whatever is there.
    testutil::WriteFileBytes(log, "A.B\r\nC.D");
    EXPECT_FALSE(AppendEchoTossLog(log, "c.d"));
    EXPECT_TRUE(AppendEchoTossLog(log, "E.F"));
    EXPECT_EQ(testutil::ReadFileBytes(log), "A.B\r\nC.D\nE.F\n");
    EXPECT_THROW(AppendEchoTossLog(dir / "no/such/dir/log", "A.B"), EInOutError);
}

// The log held open across a store that then failed leaves no empty log it made; one that was
// there stays as it was.
TEST(EchoTossLog, ALogHeldForAStoreThatFailedIsLeftAsItWas)
{
    testutil::TTempDir dir;
    const std::string log = dir / "echotoss.log";
    {
        TEchoTossLog held(log);
    }
    EXPECT_FALSE(std::filesystem::exists(log));
    testutil::WriteFileBytes(log, "");
    {
        TEchoTossLog held(log);
    }
    EXPECT_TRUE(std::filesystem::exists(log));
    {
        TEchoTossLog held(log);
        EXPECT_TRUE(held.Append("A.B"));
    }
    EXPECT_EQ(testutil::ReadFileBytes(log), "A.B\n");
}

TEST(EchoTossLog, TwoProcessesAppendingAtOnceLoseAndMixNothing)
{
    testutil::TTempDir dir;
    const std::string log = dir / "echotoss.log";
    constexpr int kOwn = 200, kShared = 50;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // Each writes its own areas and the same shared ones, interleaved.
            for (int i = 0; i < kOwn; ++i) {
                AppendEchoTossLog(log, "OWN" + std::to_string(c) + ".AREA." + std::to_string(i));
                if (i < kShared) AppendEchoTossLog(log, "SHARED.AREA." + std::to_string(i));
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<std::string, int> seen;
    std::istringstream in(testutil::ReadFileBytes(log));
    std::string line;
    while (std::getline(in, line)) ++seen[line];
    EXPECT_EQ(seen.size(), size_t(2 * kOwn + kShared));
    for (const auto& [tag, n] : seen) {
        EXPECT_EQ(n, 1) << tag;
        EXPECT_TRUE(tag.rfind("OWN0.AREA.", 0) == 0 || tag.rfind("OWN1.AREA.", 0) == 0 ||
                    tag.rfind("SHARED.AREA.", 0) == 0)
            << tag;
    }
}

}  // namespace
