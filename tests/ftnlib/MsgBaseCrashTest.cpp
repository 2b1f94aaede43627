// A writer killed at every point where it changes a file: an append, a rewrite and a delete in
// each format, stopped (as a kill would stop it) before its first, second, ... change through the
// file layer's hook. After each, the base opens with every earlier message intact, and the next
// write leaves it consistent as other readers of the format check it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "FileIO.h"
#include "JamCheck.h"
#include "MsgBase.h"
#include "SquishCheck.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;

namespace {

// Runs one append, rewrite or delete against a copy of a four-message base, in a forked child
// whose file-change hook ends the process at a chosen change. A first run in the parent, with no
// limit, counts the changes, and that count sets how many kill points the loop visits. After each
// kill the parent reads the base back through ReadSubjects, compares it with the list taken
// before, then posts one more message and checks the base again. The two counters are shared by
// the hook and the test body, so they must be set before the hook is installed.
enum TOperation { opAppend, opRewrite, opDelete };

struct TCrashCase {
    const char* Name;
    TMsgBaseStyle Style;
    TOperation Op;
};
// GoogleTest finds this by argument lookup and prints the case name rather than the bytes of the
// struct.
void PrintTo(const TCrashCase& row, std::ostream* os)
{
    *os << row.Name;
}

// Changes still allowed before the stop. A negative start never meets the zero test in the hook,
// so -1 means count only.
std::atomic<int> changesLeft{-1};
std::atomic<int> changesSeen{0};

// Stops the process right before the change that would exceed the allowance.
void StopAtChange(const char*, const std::string&)
{
    ++changesSeen;
    // fetch_sub returns the value before the subtraction: from 2 the calls see 2, 1, 0, so two
    // changes go through and the third is stopped. _exit runs no destructors or exit handlers and
    // flushes no stdio buffers, so nothing gets tidied up on the way out.
    if (changesLeft.fetch_sub(1) == 0) _exit(0);
}

std::string BasePath(const std::string& dir, TMsgBaseStyle style)
{
    // For msFTS1 the directory itself is the base; the other styles take a file name stem inside
    // it.
    return style == msFTS1 ? dir : dir + "/area";
}

void Configure(TMsgBase& base, const std::string& dir, TMsgBaseStyle style)
{
    base.SetStyle(style);
    base.SetPathName(BasePath(dir, style));
    base.SetAreaStyle(asEcho);
    base.SetUserName("Crash Test");
}

void Post(TMsgBase& base, const std::string& subject, int lines)
{
    TMailMsg* m = base.NewMsg();
    m->FromName = "Writer";
    m->ToName = "All";
    m->Subject = subject;
    m->FromAddr = TFidoAddr::CreateFromString("2:5020/1", nullptr);
    m->Lines.clear();
    for (int i = 0; i < lines; ++i) m->Lines.push_back(subject + " line " + std::to_string(i));
    base.WriteMsg();
}

void RunOperation(const std::string& dir, const TCrashCase& tc)
{
    TMsgBase base;
    Configure(base, dir, tc.Style);
    base.Open();
    switch (tc.Op) {
        case opAppend:
            Post(base, "New", 3);
            break;
        case opRewrite: {
            TMailMsg* m = base.GotoMsg(2);
            m->GetLines();
            m->Subject = "Rewritten";
            // Message 2 was posted with 3 + 2 = 5 lines, so this drops the last three.
            m->GetLines().resize(2);  // shorter: a Squish frame never grows
            base.WriteMsg();
            break;
        }
        case opDelete:
            base.GotoMsg(2);
            base.DeleteMsg();
            break;
    }
}

// The subjects of the base, in order; every message's text read in full.
std::vector<std::string> ReadSubjects(const std::string& dir, TMsgBaseStyle style)
{
    TMsgBase base;
    Configure(base, dir, style);
    base.Open();
    std::vector<std::string> subjects;
    base.Rewind();
    while (!base.AtEnd()) {
        TMailMsg* m = base.NextMsg();
        const TStringList& lines = m->GetLines();
        std::string text;
        // Lines starting with \x01 are control lines, not text, and are left out of the
        // comparison.
        for (const std::string& l : lines)
            if (l.empty() || l[0] != '\x01') text += l + "|";
        subjects.push_back(m->Subject + ":" + text);
    }
    // The value is dropped; the call is made so that an exception while reading the mark reaches
    // the caller's ASSERT_NO_THROW.
    base.GetLastRead();
    return subjects;
}

class MsgBaseCrash : public ::testing::TestWithParam<TCrashCase> {};

TEST_P(MsgBaseCrash, AKilledWriteLeavesABaseThatOpensWithEveryEarlierMessage)
{
    const TCrashCase& tc = GetParam();
    TTempDir orig;
    {
        // The inner block destroys the writer's object before the files are read and copied.
        TMsgBase base;
        Configure(base, orig.Path, tc.Style);
        base.Open();
        for (int i = 1; i <= 4; ++i) Post(base, "Message " + std::to_string(i), 3 + i);
        base.SetLastRead(3);
    }
    const std::vector<std::string> before = ReadSubjects(orig.Path, tc.Style);
    ASSERT_EQ(before.size(), 4u);

    // The number of changes the whole operation makes.
    int changes = 0;
    {
        // The counting run works on its own copy, so orig stays the unchanged starting point for
        // each pass below.
        TTempDir work;
        testutil::CopyTree(orig.Path, work.Path);
        changesSeen = 0;
        changesLeft = -1;
        FileChangeHook = StopAtChange;
        RunOperation(work.Path, tc);
        FileChangeHook = nullptr;
        changes = changesSeen;
    }
    ASSERT_GT(changes, 0);

    // The upper bound is included: with 5 changes, 0 stops before the first, 4 before the fifth,
    // and 5 lets the operation finish.
    for (int stopAt = 0; stopAt <= changes; ++stopAt) {
        SCOPED_TRACE("killed before change " + std::to_string(stopAt + 1) + " of " +
                     std::to_string(changes));
        TTempDir work;
        testutil::CopyTree(orig.Path, work.Path);
        // The child gets its own copy of the counters and the hook, so setting them there leaves
        // the parent's untouched.
        const pid_t pid = ::fork();
        if (pid == 0) {
            changesLeft = stopAt;
            FileChangeHook = StopAtChange;
            try {
                RunOperation(work.Path, tc);
            } catch (...) {
                _exit(2);
            }
            // The child must not return into the test: it would run the rest of the loop and the
            // destructors of directories the parent still uses.
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A stop by the hook and a finished operation both give 0; an exception gives 2, and a
        // death by signal fails WIFEXITED.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";

        std::vector<std::string> after;
        ASSERT_NO_THROW(after = ReadSubjects(work.Path, tc.Style));
        switch (tc.Op) {
            case opAppend:
                // The new message is either absent or complete, depending on where the stop fell.
                ASSERT_TRUE(after.size() == 4 || after.size() == 5) << after.size();
                EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4), before);
                if (after.size() == 5) {
                    EXPECT_EQ(after[4], "New:New line 0|New line 1|New line 2|");
                }
                break;
            case opRewrite:
                ASSERT_EQ(after.size(), 4u);
                // Index 1 is the message being rewritten, so only its neighbours are compared.
                for (size_t i : {0u, 2u, 3u}) EXPECT_EQ(after[i], before[i]);
                break;
            case opDelete: {
                std::vector<std::string> deleted = before;
                deleted.erase(deleted.begin() + 1);
                // A delete shows either the full list or the list without message 2, nothing in
                // between.
                EXPECT_TRUE(after == before || after == deleted);
                break;
            }
        }
        // The next write mends what the kill left and leaves a consistent base.
        {
            TMsgBase base;
            Configure(base, work.Path, tc.Style);
            base.Open();
            ASSERT_NO_THROW(Post(base, "Next", 2));
        }
        const std::string path = BasePath(work.Path, tc.Style);
        if (tc.Style == msFTS1) {
            // The killed writer's temporary file of a new message went with the next write.
            for (const auto& [name, bytes] : testutil::TreeBytes(work.Path))
                EXPECT_NE(name.rfind(".kestro-", 0), 0u) << name;
        }
        if (tc.Style == msSquish) {
            EXPECT_EQ(testutil::SquishCheck(path), "");
        }
        if (tc.Style == msJAM) {
            EXPECT_EQ(testutil::JamCheck(path), "");
        }
        std::vector<std::string> last;
        ASSERT_NO_THROW(last = ReadSubjects(work.Path, tc.Style));
        // Only the last entry is compared, because the number before it depends on whether the
        // stopped operation took effect.
        EXPECT_EQ(last.back(), "Next:Next line 0|Next line 1|");
    }
}

// The case name becomes the test name suffix, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, MsgBaseCrash,
                         ::testing::Values(TCrashCase{"MsgAppend", msFTS1, opAppend},
                                           TCrashCase{"MsgRewrite", msFTS1, opRewrite},
                                           TCrashCase{"MsgDelete", msFTS1, opDelete},
                                           TCrashCase{"SquishAppend", msSquish, opAppend},
                                           TCrashCase{"SquishRewrite", msSquish, opRewrite},
                                           TCrashCase{"SquishDelete", msSquish, opDelete},
                                           TCrashCase{"JamAppend", msJAM, opAppend},
                                           TCrashCase{"JamRewrite", msJAM, opRewrite},
                                           TCrashCase{"JamDelete", msJAM, opDelete}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
