// kestro-cli on Squish bases: every command on a copy of a reference base and on a new one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "SquishCheck.h"
#include "TestUtil.h"

using namespace testutil;

namespace {

// Status is -1 when the shell did not exit normally.
struct TSquishRun {
    int Status = -1;
    std::string Out, Err;
};

// Runs kestro-cli with `args` (quoted by the caller) and `input` on stdin.
TSquishRun RunCli(const std::string& args, const std::string& input = "")
{
    // The folder with the three stream files goes away on return, so both outputs are read into
    // the result before that.
    TTempDir io;
    WriteFileBytes(io / "in", input);
    const std::string cmd = std::string("'") + KESTRO_CLI + "' " + args + " <'" + (io / "in") +
                            "' >'" + (io / "out") + "' 2>'" + (io / "err") + "'";
    const int raw = std::system(cmd.c_str());
    TSquishRun r;
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = ReadFileBytes(io / "out");
    r.Err = ReadFileBytes(io / "err");
    return r;
}

class CliSquish : public ::testing::Test {
protected:
    // A writable copy of a reference base; returns its base path, quoted for the shell.
    std::string CopyBase(const std::string& name)
    {
        // A base need not have all three files; one that the fixture lacks is left out of the
        // copy.
        for (const char* ext : {".sqd", ".sqi", ".sql"}) {
            const std::string src = FixturePath("squish/" + name + ext);
            if (std::ifstream(src).good()) WriteFileBytes(dir / (name + ext), ReadFileBytes(src));
        }
        // The member keeps the plain path for file access, while the returned one is quoted for
        // use in a command.
        path = dir / name;
        return "'" + path + "'";
    }
    TTempDir dir;
    std::string path;
};

// The reported fault: dump and info of a base whose data file was gone created an empty one and
// truncated the surviving index.
TEST_F(CliSquish, ReadingAPartlyPresentBaseFailsAndChangesNothing)
{
    const std::string base = CopyBase("basic");
    std::remove((path + ".sqd").c_str());
    // Taken after the data file is removed, so the comparison at the end shows a .sqd created anew
    // as well as a changed index.
    const auto before = TreeBytes(dir.Path);
    for (const char* command : {"info", "dump"}) {
        const TSquishRun r = RunCli(std::string(command) + " squish " + base);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, "kestro-cli: Cannot open Squish message base file " + path + ".sqd\n");
    }
    EXPECT_EQ(TreeBytes(dir.Path), before);
}

TEST_F(CliSquish, InfoAndDumpReadTheReferenceBase)
{
    const std::string base = CopyBase("basic");
    EXPECT_EQ(RunCli("info squish " + base).Out, "{\"count\":5,\"lastRead\":3}\n");
    // The last read is kept by user: number 1 has read up to 5, while the run without --user-no
    // gives 3.
    EXPECT_EQ(RunCli("info squish " + base + " --user-no 1").Out, "{\"count\":5,\"lastRead\":5}\n");
    const TSquishRun r = RunCli("dump squish " + base + " --json");
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The JSON dump has one message in each line. The comparison stops before "lines", so it fixes
    // the header's keys and their order but not the body.
    const std::string first = r.Out.substr(0, r.Out.find('\n'));
    EXPECT_EQ(
        first.substr(0, first.find(",\"lines\"")),
        "{\"n\":1,\"from\":\"Alice "
        "Peer\",\"fromAddr\":\"2:5020/100\",\"to\":\"All\",\"toAddr\":\"0/0\","
        "\"subject\":\"Fixture topic\",\"attrs\":[\"Snt\",\"Loc\"],\"written\":\"2024-06-01 "
        "09:00:00\","
        "\"arrived\":\"2024-06-01 09:00:00\",\"replyTo\":0,\"replies\":[2,4],\"timesRead\":0");
    const TSquishRun text = RunCli("dump squish " + base + " --default-addr 2:5020/1");
    EXPECT_NE(text.Out.find("Message 5\nFrom:    Erik Peer, 2:5020/400\n"), std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("@MSGID: 2:5020/100 5a000001\n"), std::string::npos);
}

TEST_F(CliSquish, PostLastReadAndDeleteKeepTheBaseValid)
{
    const std::string base = CopyBase("deleted");
    // The base holds four messages, so the new one is printed as number 5.
    TSquishRun r =
        RunCli("post squish " + base +
                   " --from 'Paul Point' --from-addr 2:5020/1234.5 --to 'Alice Peer' "
                   "--subject 'Re: Fixture topic' --reply-to 1 --pid 'kestro-cli' --attr Pvt",
               "First line\nSecond line\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "5\n");
    // SquishCheck gives an empty string when it finds nothing to report; it is called after
    // changes to the base, as a wrong link between records may not show in a dump.
    EXPECT_EQ(SquishCheck(path), "");
    r = RunCli("dump squish " + base + " --json");
    // The text from the fifth message to the end of the output, so the checks below cannot match
    // an earlier message.
    const std::string last = r.Out.substr(r.Out.rfind("{\"n\":5"));
    // Only Pvt was asked for; Loc is added by posting.
    EXPECT_NE(last.find("\"attrs\":[\"Pvt\",\"Loc\"]"), std::string::npos) << last;
    EXPECT_NE(last.find("\"replyTo\":1"), std::string::npos) << last;
    EXPECT_NE(last.find("\"\\u0001PID: kestro-cli\","), std::string::npos) << last;
    EXPECT_NE(last.find("\",\"First line\",\"Second line\"]}"), std::string::npos) << last;

    EXPECT_EQ(RunCli("lastread squish " + base).Out, "2\n")
        << "UMSGID 3 is gone; 1 and 2 stay read";
    EXPECT_EQ(RunCli("lastread squish " + base + " 4").Status, 0);
    EXPECT_EQ(RunCli("lastread squish " + base).Out, "4\n");
    // Deleting the message that was last read moves the mark back to the one before it, from 4 to
    // 3.
    EXPECT_EQ(RunCli("delete squish " + base + " 4").Status, 0);
    EXPECT_EQ(RunCli("info squish " + base).Out, "{\"count\":4,\"lastRead\":3}\n");
    EXPECT_EQ(SquishCheck(path), "");
    // Several numbers, as the base stood before: 1 and 3 go, 2 and 4 stay.
    EXPECT_EQ(RunCli("delete squish " + base + " 3 1 3").Status, 2);
    EXPECT_EQ(RunCli("delete squish " + base + " 1 5").Status, 1) << "no message 5";
    // Still four: the repeated 3 is refused as bad usage, and "1 5" fails without deleting message
    // 1, so the numbers are checked before the first deletion.
    EXPECT_EQ(RunCli("info squish " + base).Out.substr(0, 11), "{\"count\":4,");
    EXPECT_EQ(RunCli("delete squish " + base + " 1 3").Status, 0);
    // The first 11 characters end after the count, so the last read plays no part.
    EXPECT_EQ(RunCli("info squish " + base).Out.substr(0, 11), "{\"count\":2,");
    EXPECT_EQ(SquishCheck(path), "");
}

TEST_F(CliSquish, CreatesABaseAndReportsACorruptOne)
{
    path = dir / "new";
    const std::string base = "'" + path + "'";
    // A base with no files at all counts as empty and gives zeros, unlike one that has lost only
    // its data file.
    EXPECT_EQ(RunCli("info squish " + base).Out, "{\"count\":0,\"lastRead\":0}\n");
    EXPECT_EQ(
        RunCli("post squish " + base + " --from A --from-addr 2:5020/1 --to B --subject S", "x\n")
            .Out,
        "1\n");
    EXPECT_EQ(SquishCheck(path), "");
    std::string sqd = ReadFileBytes(path + ".sqd");
    // One byte is changed in a base that was just found valid, so the error can only come from the
    // header.
    sqd[1] = 0;  // header length 0
    WriteFileBytes(path + ".sqd", sqd);
    const TSquishRun r = RunCli("dump squish " + base);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kestro-cli: Squish message base header is corrupt\n");
}

}  // namespace
