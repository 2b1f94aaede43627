/*
 * Runs kestro-cli through the shell and compares the output, warnings and exit status of its
 * `areas` command with expected text. The fixture first fills a temporary directory with a small
 * *.MSG area, a list that also names two bases that do not exist, and a file of descriptions.
 * Tests that need other input overwrite areas.bbs or write another configuration beside it before
 * the run. Standard output comes back through a pipe and standard error through a file in that
 * directory, so the two are checked apart.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "MsgBase.h"
#include "TestUtil.h"

using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

// Status stays -1 when the shell cannot be started or the program does not exit normally, so it
// matches none of the statuses the tests expect (0, 1 or 2).
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

std::string Quote(const std::string& s)
{
    // Inside single quotes the shell takes everything literally except the quote itself, so each
    // one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `arguments` reaches the shell as written: callers must quote paths and names themselves, and may
// add a redirection such as </dev/null.
TRun RunCli(const TTempDir& dir, const std::string& arguments)
{
    const std::string errFile = dir / "stderr.txt";
    const std::string cmd = Quote(KESTRO_CLI) + " " + arguments + " 2>" + Quote(errFile);
    TRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    // The pipe is read to its end first, so the program cannot block on a full pipe while pclose
    // waits for it. The error file is read only after pclose, when the program has finished
    // writing.
    const int status = ::pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Err = testutil::ReadFileBytes(errFile);
    return r;
}

// A *.MSG area with `count` messages and the last-read number of user 0.
void MakeMsgArea(const std::string& dir, int count, int lastRead)
{
    for (int i = 1; i <= count; ++i) {
        // The header is 190 bytes, with the sender at 0, the recipient at 36 and the subject at
        // 72. The zero fill ends each of these strings and leaves the other fields zero; the text
        // follows and needs its own closing zero.
        std::string msg(190, '\0');
        std::memcpy(msg.data(), "Sender", 6);
        std::memcpy(msg.data() + 36, "All", 3);
        std::memcpy(msg.data() + 72, "Subject", 7);
        msg += "Text\r";
        msg += '\0';
        WriteFileBytes(dir + "/" + std::to_string(i) + ".msg", msg);
    }
    // The file holds a single 16-bit entry, so only user 0 has a number here and `lastRead` must
    // fit in 16 bits.
    std::string lr;
    testutil::AppendU16(lr, static_cast<uint16_t>(lastRead));
    WriteFileBytes(dir + "/lastread", lr);
}

class CliAreasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three messages with number 2 read last give the 3, 2 and 1 unread that the counting
        // tests expect.
        MakeMsgArea(dir / "netmail", 3, 2);
        // The mark before the path chooses the format: none gives opus, $ squish and ! jam. The
        // line starting with a semicolon yields no area.
        WriteFileBytes(dir / "areas.bbs", "; areas\n" + (dir / "netmail") + " NETMAIL\n$" +
                                              (dir / "missing") + " TEST.ECHO\n!" + (dir / "jam") +
                                              " JAM.ECHO 2:5020/1\n");
        // The order differs from that of areas.bbs, so descriptions must be matched by name.
        // JAM.ECHO has no entry and its description stays empty; the quotes in the first one test
        // the escaping in JSON.
        WriteFileBytes(dir / "echolist.txt", "TEST.ECHO Test \"quoted\" area\nNETMAIL Netmail\n");
    }
    TTempDir dir;
};

TEST_F(CliAreasTest, PrintsTheAreasInListOrder)
{
    // Here --cfg names the directory with a closing slash, and areas.bbs is found in it. The
    // second column is empty because no --echolist is given, and --default-addr fills the last
    // one.
    const TRun r = RunCli(dir, "areas --cfg-type areasbbs --cfg " + Quote(dir.Path + "/") +
                                   " --default-addr 2:5020/100.1");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "NETMAIL\t\t" + (dir / "netmail") +
                         "\topus\tnetmail\tA\t2:5020/100.1\n"
                         "TEST.ECHO\t\t" +
                         (dir / "missing") +
                         "\tsquish\techo\tA\t2:5020/100.1\n"
                         "JAM.ECHO\t\t" +
                         (dir / "jam") + "\tjam\techo\tA\t2:5020/100.1\n");
}

TEST_F(CliAreasTest, CountsAndWritesJson)
{
    const TRun r =
        RunCli(dir, "areas --cfg-type areasbbs --cfg " + Quote(dir / "areas.bbs") + " --echolist " +
                        Quote(dir / "echolist.txt") + " --count --json --user-name 'Ivan Petrov'");
    ASSERT_EQ(r.Status, 0) << r.Err;
    // One JSON object is printed per line, in list order. Without --default-addr `aka` is empty,
    // and a base that does not exist counts as 0 messages while the command still succeeds.
    EXPECT_EQ(
        r.Out,
        "{\"name\":\"NETMAIL\",\"description\":\"Netmail\",\"path\":\"" + (dir / "netmail") +
            "\",\"style\":\"opus\",\"areaStyle\":\"netmail\",\"group\":\"A\",\"aka\":\"\","
            "\"msgs\":3,\"lastRead\":2,\"unread\":1}\n"
            "{\"name\":\"TEST.ECHO\",\"description\":\"Test \\\"quoted\\\" area\",\"path\":\"" +
            (dir / "missing") +
            "\",\"style\":\"squish\",\"areaStyle\":\"echo\",\"group\":\"A\",\"aka\":\"\","
            "\"msgs\":0,\"lastRead\":0,\"unread\":0}\n"
            "{\"name\":\"JAM.ECHO\",\"description\":\"\",\"path\":\"" +
            (dir / "jam") +
            "\",\"style\":\"jam\",\"areaStyle\":\"echo\",\"group\":\"A\",\"aka\":\"\","
            "\"msgs\":0,\"lastRead\":0,\"unread\":0}\n");
    // Counting creates no base: a mistyped path in a configuration leaves no files behind.
    EXPECT_EQ(r.Err, "kestro-cli: warning: TEST.ECHO: no message base at " + (dir / "missing") +
                         "\nkestro-cli: warning: JAM.ECHO: no message base at " + (dir / "jam") +
                         "\n");
    for (const char* file : {"missing.sqd", "missing.sqi", "jam.jhr", "jam.jdt", "jam.jdx"})
        EXPECT_FALSE(std::filesystem::exists(dir / file)) << file;
}

TEST_F(CliAreasTest, SquishCfgWithCountAsText)
{
    // The options show up in the output columns: -p as the address, -$g as the group N and -$N as
    // the description. --count then appends messages, last read and unread: 3, 2, 1.
    WriteFileBytes(dir / "squish.cfg", "NetArea NETMAIL " + (dir / "netmail") +
                                           " -p2:5020/100.2 -$gN -$N\"My netmail\"\n");
    const TRun r =
        RunCli(dir, "areas --cfg-type squish --cfg " + Quote(dir / "squish.cfg") + " --count");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "NETMAIL\tMy netmail\t" + (dir / "netmail") +
                         "\topus\tnetmail\tN\t2:5020/100.2\t3\t2\t1\n");
}

TEST_F(CliAreasTest, CountsSquishAndJamBasesForTheUser)
{
    for (const char* style : {"squish", "jam"}) {
        const std::string base = dir / (std::string(style) + "base");
        for (int i = 0; i < 3; ++i) {
            // `post` takes the message text from standard input, so </dev/null gives it an empty
            // body instead of the input of the test run.
            const TRun r = RunCli(dir, std::string("post ") + style + " " + Quote(base) +
                                           " --from Sender --from-addr 2:5020/1 --to All"
                                           " --subject Hello --area-style echo </dev/null");
            ASSERT_EQ(r.Status, 0) << r.Err;
        }
        // Sets the last-read number to 1 of 3 for this user, which leaves 2 unread.
        const TRun r = RunCli(dir, std::string("lastread ") + style + " " + Quote(base) +
                                       " 1 --user-name 'Ivan Petrov'");
        ASSERT_EQ(r.Status, 0) << r.Err;
    }
    // Replaces the fixture's list, so only the two bases just built are printed.
    WriteFileBytes(dir / "areas.bbs",
                   "$" + (dir / "squishbase") + " SQ.ECHO\n!" + (dir / "jambase") + " JAM.ECHO\n");
    const std::string args =
        "areas --cfg-type areasbbs --cfg " + Quote(dir / "areas.bbs") + " --count";
    TRun r = RunCli(dir, args + " --user-name 'Ivan Petrov'");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "SQ.ECHO\t\t" + (dir / "squishbase") + "\tsquish\techo\tA\t\t3\t1\t2\n" +
                         "JAM.ECHO\t\t" + (dir / "jambase") + "\tjam\techo\tA\t\t3\t1\t2\n");
    // JAM keeps last-read numbers by user name, Squish by user number (0 for both names).
    r = RunCli(dir, args + " --user-name 'Somebody Else'");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\tsquish\techo\tA\t\t3\t1\t2\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\tjam\techo\tA\t\t3\t0\t3\n"), std::string::npos) << r.Out;
}

// Counts beyond 65,535 are printed in full (not as their low 16 bits: 34464 for 100,000).
TEST_F(CliAreasTest, CountsALargeAreaInFull)
{
    // Writes through the library in this process, keeping one base open for all the messages. It
    // is closed before kestro-cli opens it.
    ftn::TMsgBase base;
    base.SetStyle(ftn::msSquish);
    base.SetPathName(dir / "big");
    base.Open();
    for (int i = 0; i < 100000; ++i) {
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Sender";
        m->ToName = "All";
        m->Subject = "Subject";
        m->GetLines() = {"Text"};
        base.WriteMsg();
    }
    // The last-read number is also above 65,535; cut to 16 bits it would be 4464. Unread is 100000
    // - 70000 = 30000.
    base.SetLastRead(70000);
    base.Close();
    WriteFileBytes(dir / "areas.bbs", "$" + (dir / "big") + " BIG\n");
    const TRun r = RunCli(
        dir, "areas --cfg-type areasbbs --cfg " + Quote(dir / "areas.bbs") + " --count --json");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"msgs\":100000,\"lastRead\":70000,\"unread\":30000}"), std::string::npos)
        << r.Out;
}

TEST_F(CliAreasTest, ErrorsAndUsage)
{
    // Status 1 stands for a configuration that cannot be read, status 2 for a wrong command line.
    TRun r = RunCli(dir, "areas --cfg-type fastecho --cfg " + Quote(dir.Path + "/"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kestro-cli: Cannot open " + dir.Path + "/FASTECHO.CFG\n");
    // The length 2 is given because the literal holds a zero byte, at which the string would
    // otherwise end. The two bytes, low one first, are read as revision 5.
    WriteFileBytes(dir / "FASTECHO.CFG", std::string("\x05\x00", 2) + std::string(5000, '\0'));
    r = RunCli(dir, "areas --cfg-type fastecho --cfg " + Quote(dir.Path + "/"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kestro-cli: Unknown FASTECHO.CFG revision 5\n");

    r = RunCli(dir, "areas --cfg-type gecho --cfg " + Quote(dir / "areas.bbs"));
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("unknown configuration type gecho"), std::string::npos);
    r = RunCli(dir, "areas --cfg-type areasbbs");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("missing option --cfg"), std::string::npos);
}

}  // namespace
