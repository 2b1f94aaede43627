// kestro-cli on the Linux tossers' own configurations: the areas of a fidoconfig and of a
// CrashMail II configuration, the warnings of their readers, and posting echomail that the
// echo toss log names, scanned out by the real CrashMail tosser.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "PktReader.h"
#include "TestUtil.h"

using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

// Status keeps -1 when the pipe cannot be opened or the shell does not exit normally, so such a
// run matches none of the statuses 0, 1 and 2 that the tests expect.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Makes one shell word of a text. A single quote inside it closes the string, adds an escaped
// quote and opens the string again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kestro-cli with the arguments (shell words), `env` before it and `input` on stdin.
TRun RunCli(const TTempDir& dir, const std::string& arguments, const std::string& input = "",
            const std::string& env = "")
{
    // stdin comes from a file even when the input is empty, so a program that reads it meets the
    // end of input at once instead of waiting on the terminal of the test run.
    WriteFileBytes(dir / "stdin.txt", input);
    // `env` stands before the program, so the shell takes NAME=value as an assignment for this one
    // command. The arguments go in unquoted because they hold several shell words; callers pass
    // paths through Quote themselves.
    const std::string cmd = env + " " + Quote(KESTRO_CLI) + " " + arguments + " <" +
                            Quote(dir / "stdin.txt") + " 2>" + Quote(dir / "stderr.txt");
    TRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    // pclose waits for the child, so stderr.txt is complete when it is read below. The pipe is
    // read to its end first, because a child with more output than the pipe holds would block.
    const int status = ::pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Err = testutil::ReadFileBytes(dir / "stderr.txt");
    return r;
}

// Begins with a space so that it can be appended straight to the argument before it.
const char* const kPostArgs =
    " --from 'Olga Nodeop' --from-addr 2:463/77 --to All --subject 'Kestro was here'";

class CliFidoConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string p = dir.Path;
        std::filesystem::create_directories(dir / "mail/netmail");
        WriteFileBytes(dir / "fido/config", "set MAIL=" + p +
                                                "/mail\nAddress 2:463/77\nEchoTossLog " + p +
                                                "/toss.log\ninclude " + p + "/fido/areas\n");
        WriteFileBytes(dir / "fido/areas",
                       "NetmailArea NetMail [MAIL]/netmail -b Msg\n"
                       "EchoArea UA.GENERAL [mail]/ua.general -b Jam -g U -d \"General talk\"\n"
                       "EchoArea UA.BROKEN [MAIL]/broken -b Hudson\n"
                       "LocalArea Notes [MAIL]/notes -b Squish\n");
    }
    TTempDir dir;
};

TEST_F(CliFidoConfig, ListsTheAreasWithTheWarningsOnStderr)
{
    // The columns are name, description, path, base format, kind, group and address, with a tab
    // between them. An empty column keeps its tab, hence the two tabs after NetMail. The format
    // Msg is listed as opus.
    const std::string want =
        "NetMail\t\t" + dir.Path + "/mail/netmail\topus\tnetmail\t\t2:463/77\n" +
        "UA.GENERAL\tGeneral talk\t" + dir.Path + "/mail/ua.general\tjam\techo\tU\t2:463/77\n" +
        "Notes\t\t" + dir.Path + "/mail/notes\tsquish\tlocal\t\t2:463/77\n";
    const std::string warning = "kestro-cli: warning: " + dir.Path +
                                "/fido/areas:3: unknown base type Hudson; area " +
                                "UA.BROKEN skipped\n";
    // A skipped area is a warning and not a failure: the status stays 0, and stdout holds the
    // other three areas without a trace of the fourth.
    const TRun r = RunCli(dir, "areas --cfg-type fidoconfig --cfg " + Quote(dir / "fido/config"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, want);
    EXPECT_EQ(r.Err, warning);
    // Without --cfg the file is found through $FIDOCONFIG, as the husky tools find it.
    const TRun env =
        RunCli(dir, "areas --cfg-type fidoconfig", "", "FIDOCONFIG=" + Quote(dir / "fido/config"));
    ASSERT_EQ(env.Status, 0) << env.Err;
    EXPECT_EQ(env.Out, want);

    const TRun missing = RunCli(dir, "areas --cfg-type fidoconfig --cfg " + Quote(dir / "none"));
    // A configuration that cannot be opened ends with status 1, while a call that names no usable
    // file or type ends with 2.
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, "kestro-cli: Cannot open " + dir / "none" + "\n");
    // The empty assignment hides a CMCONFIGFILE that the environment of the test run may carry.
    EXPECT_EQ(RunCli(dir, "areas --cfg-type crashmail", "", "CMCONFIGFILE=").Status, 2);
    EXPECT_EQ(RunCli(dir, "areas --cfg-type squish").Status, 2);
}

TEST_F(CliFidoConfig, PostingEchomailNamesTheAreaInTheEchoTossLogOnce)
{
    const std::string cfg = " --cfg-type fidoconfig --cfg " + Quote(dir / "fido/config");
    // SetUp makes no JAM base, so the first round creates it. The program prints the number of the
    // new message: 1, then 2.
    for (int i = 0; i < 2; ++i) {
        const TRun r = RunCli(dir, "post" + cfg + " --area ua.general" + kPostArgs, "Hello\n");
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, std::to_string(i + 1) + "\n");
    }
    // Netmail and local areas are not scanned through the log.
    ASSERT_EQ(RunCli(dir, "post" + cfg + " --area Notes" + kPostArgs, "Note\n").Status, 0);
    // Two posts leave one line. It has the spelling of the command line, ua.general, and not the
    // UA.GENERAL of the configuration.
    EXPECT_EQ(testutil::ReadFileBytes(dir / "toss.log"), "ua.general\n");
    // An explicit --echotoss wins over the configuration's log.
    ASSERT_EQ(RunCli(dir,
                     "post" + cfg + " --area UA.GENERAL --echotoss " + Quote(dir / "mine.log") +
                         kPostArgs,
                     "Again\n")
                  .Status,
              0);
    EXPECT_EQ(testutil::ReadFileBytes(dir / "mine.log"), "UA.GENERAL\n");

    const TRun unknown = RunCli(dir, "post" + cfg + " --area NO.SUCH" + kPostArgs, "x\n");
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_NE(unknown.Err.find("no area NO.SUCH in the configuration"), std::string::npos);
    const TRun noArea = RunCli(
        dir, "post jam " + Quote(dir / "j") + " --echotoss " + Quote(dir / "x.log") + kPostArgs,
        "x\n");
    EXPECT_EQ(noArea.Status, 2);
    EXPECT_NE(noArea.Err.find("--echotoss needs --area"), std::string::npos);
    // The refusal must come before the base is created, so no JAM header file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "j.jhr"));
}

// Crosspost lines name areas of the configuration: each gets a copy (an echo area named in the
// echo toss log even when the post's own area is no echo area), a word that names no area is
// passed over with a warning, and a copy that cannot be made gives a status of its own once the
// message and the copies before it are stored. Without a configuration a crosspost line is
// refused before anything is written.
TEST_F(CliFidoConfig, PostsTheCrosspostCopiesTheLinesName)
{
    WriteFileBytes(dir / "fido/areas",
                   "EchoArea UA.GENERAL [MAIL]/ua.general -b Jam\n"
                   "LocalArea Notes [MAIL]/notes -b Squish\n"
                   "EchoArea UA.NOWHERE [MAIL]/no/such/folder/ua.nowhere -b Jam\n");
    const std::string cfg = " --cfg-type fidoconfig --cfg " + Quote(dir / "fido/config");
    const auto dump = [&](const std::string& base) {
        const TRun r = RunCli(dir, "dump " + base + " --json");
        EXPECT_EQ(r.Status, 0) << r.Err;
        return r.Out;
    };
    const char* const kCrossposted =
        "\"* Crossposted in Notes\",\"* Crossposted in UA.GENERAL\",\"Bye\"]}\n";

    const TRun posted = RunCli(dir, "post" + cfg + " --area Notes" + kPostArgs,
                               "Hello\nxc: no.such ua.general notes\nBye\n");
    ASSERT_EQ(posted.Status, 0) << posted.Err;
    EXPECT_EQ(posted.Out, "1\n");
    EXPECT_EQ(posted.Err,
              "kestro-cli: warning: crosspost line: no area NO.SUCH in the "
              "configuration\n");
    const std::string notes = dump("squish " + Quote(dir / "mail/notes"));
    const std::string general = dump("jam " + Quote(dir / "mail/ua.general"));
    EXPECT_NE(notes.find(std::string("\"Hello\",") + kCrossposted), std::string::npos) << notes;
    EXPECT_NE(general.find(std::string("\"Hello\",") + kCrossposted), std::string::npos) << general;
    EXPECT_EQ(testutil::ReadFileBytes(dir / "toss.log"), "UA.GENERAL\n");

    const TRun failed =
        RunCli(dir, "post" + cfg + " --area Notes" + kPostArgs, "XC: UA.NOWHERE UA.GENERAL\nBye\n");
    EXPECT_EQ(failed.Status, 5);
    EXPECT_EQ(failed.Out, "2\n");
    EXPECT_NE(failed.Err.find("kestro-cli: stored as 2; the copy into UA.NOWHERE failed: "),
              std::string::npos)
        << failed.Err;
    EXPECT_NE(dump("jam " + Quote(dir / "mail/ua.general")).find("\"n\":2,"), std::string::npos);

    std::filesystem::create_directories(dir / "plain");
    const TRun refused =
        RunCli(dir, "post msg " + Quote(dir / "plain") + kPostArgs, "Hello\nXC: UA.GENERAL\n");
    EXPECT_EQ(refused.Status, 2);
    EXPECT_NE(refused.Err.find("kestro-cli: line 2 is a crosspost line (XC:)"), std::string::npos)
        << refused.Err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "plain"));
}

// An echo toss log that cannot be written: a post that could not name its area there would
// leave a message the tosser never scans out, and a script that retries would store it twice.
// A log that cannot be opened, or is no regular file, stops the post before anything is stored;
// a log that takes no more lines after the store (here: a file size limit) gives a status of its
// own and names the number stored.
struct TLogCase {
    const char* Name;
    const char* Log;  // under the test's folder, unless absolute
    const char* Env;
    int Status;
    const char* Err;
};
void PrintTo(const TLogCase& row, std::ostream* os)
{
    *os << row.Name;
}

class CliEchoTossLog : public ::testing::TestWithParam<TLogCase> {
protected:
    TTempDir dir;
};

TEST_P(CliEchoTossLog, IsWrittenOrTheStatusSaysWhatWasStored)
{
    const TLogCase& row = GetParam();
    const std::string log = row.Log[0] == '/' ? std::string(row.Log) : dir / row.Log;
    // Lines beyond the size limit of the last case.
    if (row.Env[0] != '\0') WriteFileBytes(log, std::string(4000, '#') + "\n");
    std::filesystem::create_directories(dir / "echo");
    const TRun r = RunCli(dir,
                          "post msg " + Quote(dir / "echo") + " --area-style echo --area A.B" +
                              " --echotoss " + Quote(log) + kPostArgs,
                          "Hello\n", row.Env);
    EXPECT_EQ(r.Status, row.Status) << r.Err;
    EXPECT_NE(r.Err.find(row.Err), std::string::npos) << r.Err;
    const bool stored = !std::filesystem::is_empty(dir / "echo");
    EXPECT_EQ(stored, row.Status == 4);
    EXPECT_EQ(r.Out, stored ? "1\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliEchoTossLog,
    ::testing::Values(
        TLogCase{"NoRegularFile", "/dev/zero", "", 1,
                 "kestro-cli: Cannot write file \"/dev/zero\". It is not a regular file"},
        TLogCase{"FolderMissing", "no/such/echotoss.log", "", 1, "No such file or directory"},
        TLogCase{"AppendFailsAfterTheStore", "echotoss.log", "trap '' XFSZ; ulimit -f 1;", 4,
                 "kestro-cli: stored as 1; the echo toss log could not be written: Cannot write "
                 "file"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The tosser keeps no base for a passthrough area: it is listed as such, without counts, and a
// post into it is refused before anything is written.
TEST_F(CliFidoConfig, PassthroughAreasAreListedAndNeverWritten)
{
    WriteFileBytes(dir / "fido/areas",
                   "EchoArea UA.GENERAL [MAIL]/ua.general -b Jam\n"
                   "EchoAreaDefaults passthrough\n"
                   "EchoArea UA.FORWARD [MAIL]/ua.forward -b Squish -d \"Only forwarded\"\n"
                   "EchoAreaDefaults off\n"
                   "EchoArea UA.PASS [MAIL]/ua.pass -b Jam -pass\n");
    const std::string cfg = " --cfg-type fidoconfig --cfg " + Quote(dir / "fido/config");
    const TRun areas = RunCli(dir, "areas --count" + cfg);
    ASSERT_EQ(areas.Status, 0) << areas.Err;
    const std::string p = dir.Path;
    EXPECT_EQ(areas.Out,
              "UA.GENERAL\t\t" + p + "/mail/ua.general\tjam\techo\t\t2:463/77\t0\t0\t0\n" +
                  "UA.FORWARD\tOnly forwarded\t" + p +
                  "/mail/ua.forward\tpassthrough\techo\t\t2:463/77\t\t\t\n" + "UA.PASS\t\t" + p +
                  "/mail/ua.pass\tpassthrough\techo\t\t2:463/77\t\t\t\n");
    EXPECT_EQ(areas.Err,
              "kestro-cli: warning: UA.GENERAL: no message base at " + p + "/mail/ua.general\n");
    const TRun json = RunCli(dir, "areas --count --json" + cfg);
    EXPECT_NE(json.Out.find("\"name\":\"UA.PASS\",\"description\":\"\",\"path\":\"" + p +
                            "/mail/ua.pass\",\"style\":\"passthrough\",\"areaStyle\":"
                            "\"echo\",\"group\":\"\",\"aka\":\"2:463/77\"}\n"),
              std::string::npos)
        << json.Out;

    const auto listing = [&] {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir / "mail"))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    for (const char* tag : {"ua.forward", "UA.PASS"}) {
        const TRun r = RunCli(dir, "post" + cfg + " --area " + tag + kPostArgs, "Hello\n");
        EXPECT_EQ(r.Status, 2) << tag;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')),
                  std::string("kestro-cli: area ") + (tag[1] == 'a' ? "UA.FORWARD" : "UA.PASS") +
                      " is a passthrough area");
    }
    EXPECT_EQ(listing(), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "toss.log"));
}

// Control characters of outside text reach the terminal as visible escapes: a message's header
// and lines in the dump, a configuration line in a warning. Otherwise a message could clear the
// screen (ESC [2J), set the window title (ESC ]0;...BEL) or write the clipboard (ESC ]52;...).
TEST(CliTerminal, ShowsTheControlCharactersOfOutsideTextAsEscapes)
{
    TTempDir dir;
    std::filesystem::create_directories(dir / "echo");
    const TRun post =
        RunCli(dir,
               "post msg " + Quote(dir / "echo") +
                   " --utf8 --from 'Olga Nodeop' --from-addr 2:463/77 --to All --subject " +
                   Quote("\x1b]0;Title\x07"),
               "\x1b[2JClear\tscreen\x08\x7f\n\xc2\x9b"
               "1m and \xd0\x96\n");
    ASSERT_EQ(post.Status, 0) << post.Err;
    const TRun dump = RunCli(dir, "dump msg " + Quote(dir / "echo"));
    ASSERT_EQ(dump.Status, 0) << dump.Err;
    EXPECT_NE(dump.Out.find("Subject: ^[]0;Title\\x07\n"), std::string::npos) << dump.Out;
    EXPECT_NE(dump.Out.find("\n^[[2JClear\tscreen\\x08\\x7f\n\\u009b1m and \xd0\x96\n"),
              std::string::npos)
        << dump.Out;
    EXPECT_EQ(dump.Out.find('\x1b'), std::string::npos);

    WriteFileBytes(dir / "config", "Frob\x1b]52;c;aGk=\x07 x\nEchoArea A " + dir / "a" + "\n");
    const TRun areas = RunCli(dir, "areas --cfg-type fidoconfig --cfg " + Quote(dir / "config"));
    EXPECT_EQ(areas.Status, 0) << areas.Err;
    EXPECT_NE(areas.Err.find("unknown keyword Frob^[]52;c;aGk=\\x07"), std::string::npos)
        << areas.Err;
    EXPECT_EQ(areas.Err.find('\x1b'), std::string::npos);
}

// A tosser of the configuration is running (a stand-in keeps its LockFile with its process id
// and ends once the post says that it waits): the post waits and then stores. The file a killed
// tosser left, naming a process that is gone, is not waited for.
TEST_F(CliFidoConfig, PostingWaitsWhileTheTosserRuns)
{
    const std::string lock = dir / "hpt.lock";
    WriteFileBytes(dir / "fido/config",
                   testutil::ReadFileBytes(dir / "fido/config") + "LockFile " + lock + "\n");
    const std::string cfg = " --cfg-type fidoconfig --cfg " + Quote(dir / "fido/config");
    // It gives up after half a minute, so that it never outlives a failed test for long.
    const std::string standIn =
        "sh -c 'echo $$ >" + lock + "; i=0; until grep -q waiting " + dir / "stderr.txt" +
        " 2>/dev/null || [ $i -ge 1500 ]; do sleep 0.02; i=$((i+1)); " + "done' &";
    ASSERT_EQ(std::system(standIn.c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testutil::ReadFileBytes(lock).find('\n') == std::string::npos)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stand-in did not start";
    const TRun waited = RunCli(dir, "post" + cfg + " --area ua.general" + kPostArgs, "Hello\n");
    EXPECT_EQ(waited.Status, 0) << waited.Err;
    EXPECT_EQ(waited.Out, "1\n");
    EXPECT_NE(waited.Err.find("kestro-cli: waiting for the tosser to end (process "),
              std::string::npos)
        << waited.Err;

    const TRun stale = RunCli(dir, "post" + cfg + " --area ua.general" + kPostArgs, "Again\n");
    EXPECT_EQ(stale.Status, 0) << stale.Err;
    EXPECT_EQ(stale.Out, "2\n");
    EXPECT_EQ(stale.Err.find("waiting"), std::string::npos) << stale.Err;
}

// ---------------------------------------------------------------- with the real CrashMail

bool HaveCrashMail()
{
    return std::system("command -v crashmail >/dev/null 2>&1") == 0;
}

// Runs the whole way from a post to a packet: kestro-cli writes messages and the log, crashmail
// scans the areas named in that log, and the packets it leaves are parsed to see which messages
// went out.
TEST(CliCrashMail, TheTosserScansOutTheAreasTheEchoTossLogNames)
{
    if (!HaveCrashMail()) GTEST_SKIP() << "crashmail is not installed";
    TTempDir dir;
    for (const char* d : {"in", "out", "tmp", "pkt", "netmail", "bad", "echo", "other"})
        std::filesystem::create_directories(dir / d);
    const std::string p = dir.Path;
    std::string cfg;
    cfg += "SYSOP \"Olga Nodeop\"\nLOGFILE \"" + p + "/cm.log\"\nLOGLEVEL 1\n";
    cfg += "DUPEFILE \"" + p + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n";
    cfg += "INBOUND \"" + p + "/in\"\nOUTBOUND \"" + p + "/out\"\nTEMPDIR \"" + p + "/tmp\"\n";
    cfg += "CREATEPKTDIR \"" + p + "/tmp\"\nPACKETDIR \"" + p + "/pkt\"\n";
    cfg += "STATSFILE \"" + p + "/stats\"\nAKA 2:5020/9999\nNODE 2:5020/100 \"\" \"\"\n";
    cfg += "NETMAIL \"NETMAIL\" 2:5020/9999 MSG \"" + p + "/netmail\"\n";
    cfg += "AREA \"BAD\" 2:5020/9999 MSG \"" + p + "/bad\"\n";
    // Both echo areas export to the same node, so a full scan would send out OTHER.ECHO as well.
    // What keeps it out of the packets is its absence from the log.
    cfg += "AREA \"TEST.ECHO\" 2:5020/9999 MSG \"" + p + "/echo\"\nEXPORT 2:5020/100\n";
    cfg += "DESCRIPTION \"The test echo\"\nGROUP T\n";
    cfg += "AREA \"OTHER.ECHO\" 2:5020/9999 MSG \"" + p + "/other\"\nEXPORT 2:5020/100\n";
    WriteFileBytes(dir / "cm.prefs", cfg);

    const std::string cm = " --cfg-type crashmail --cfg " + Quote(dir / "cm.prefs");
    const TRun areas = RunCli(dir, "areas" + cm);
    ASSERT_EQ(areas.Status, 0) << areas.Err;
    EXPECT_EQ(areas.Err, "");
    // BAD has no EXPORT line and is listed as local; the two areas with one are listed as echo.
    // DESCRIPTION and GROUP belong to the AREA before them, so TEST.ECHO shows them and OTHER.ECHO
    // does not.
    EXPECT_EQ(areas.Out, "NETMAIL\t\t" + p + "/netmail\tmsg\tnetmail\t\t2:5020/9999\n" + "BAD\t\t" +
                             p + "/bad\tmsg\tlocal\t\t2:5020/9999\n" +
                             "TEST.ECHO\tThe test echo\t" + p +
                             "/echo\tmsg\techo\tT\t2:5020/9999\n" + "OTHER.ECHO\t\t" + p +
                             "/other\tmsg\techo\t\t2:5020/9999\n");
    // Without --cfg, the file CrashMail itself would take.
    const TRun env =
        RunCli(dir, "areas --cfg-type crashmail", "", "CMCONFIGFILE=" + Quote(dir / "cm.prefs"));
    EXPECT_EQ(env.Out, areas.Out) << env.Err;

    const std::string log = dir / "echotoss.log";
    // Ends with the option --subject and a space; each post appends its own quoted subject.
    const std::string args = " --echotoss " + Quote(log) +
                             " --from 'Olga Nodeop' --from-addr 2:5020/9999 --to All --subject ";
    ASSERT_EQ(
        RunCli(dir, "post" + cm + " --area TEST.ECHO" + args + "'Logged topic'", "First.\n").Status,
        0);
    // The lower-case name must reach the same area and must also count as already logged, so the
    // log still holds the single line TEST.ECHO afterwards.
    ASSERT_EQ(RunCli(dir, "post" + cm + " --area test.echo" + args + "'Second topic'", "Second.\n")
                  .Status,
              0);
    // Written without the log, so the tosser does not look at it in this run.
    ASSERT_EQ(RunCli(dir,
                     "post msg " + Quote(dir / "other") + " --area-style echo" +
                         " --from Olga --from-addr 2:5020/9999 --to All --subject Unlogged",
                     "Not scanned.\n")
                  .Status,
              0);
    EXPECT_EQ(testutil::ReadFileBytes(log), "TEST.ECHO\n");

    const std::string cmd = "crashmail SETTINGS " + Quote(dir / "cm.prefs") + " SCANLIST " +
                            Quote(log) + " >" + Quote(dir / "run.log") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testutil::ReadFileBytes(dir / "run.log");

    std::vector<std::string> subjects;
    // The packet is looked for in both the outbound and the packet folder, so the test does not
    // depend on where the tosser leaves it.
    for (const char* sub : {"out", "pkt"})
        for (auto& e : std::filesystem::directory_iterator(dir / sub)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".pkt" && ext != ".out") continue;
            bool ok = false;
            const testutil::TPacket pkt =
                testutil::ParsePacket(testutil::ReadFileBytes(e.path().string()), ok);
            ASSERT_TRUE(ok) << e.path();
            for (const testutil::TPktMessage& m : pkt.Messages) {
                // The next line reads the first text line, so an empty message has to end the test
                // here.
                ASSERT_FALSE(m.Lines.empty());
                EXPECT_EQ(m.Lines[0], "AREA:TEST.ECHO");
                subjects.push_back(m.Subject);
            }
        }
    // A directory is listed in no fixed order, so the subjects are sorted before the comparison.
    // Comparing the whole list also rules out the subject Unlogged and a message exported twice.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"Logged topic", "Second topic"}));
}

// Without --cfg and $CMCONFIGFILE the configuration is looked for where CrashMail looks:
// /etc/ftn/crashmail.prefs, then crashmail.prefs in the working folder.
TEST(CliCrashMail, WithoutCfgTheDefaultPlacesAreTried)
{
    if (std::filesystem::exists("/etc/ftn/crashmail.prefs"))
        GTEST_SKIP() << "this machine has a CrashMail configuration of its own";
    TTempDir dir;
    WriteFileBytes(dir / "crashmail.prefs",
                   "AKA 2:5020/9\nAREA \"HERE\" 2:5020/9 JAM \"/ftn/here\"\n");
    const TRun here = RunCli(dir, "areas --cfg-type crashmail", "",
                             "cd " + Quote(dir.Path) + " && CMCONFIGFILE=");
    ASSERT_EQ(here.Status, 0) << here.Err;
    EXPECT_EQ(here.Out, "HERE\t\t/ftn/here\tjam\techo\t\t2:5020/9\n");
    const TRun none = RunCli(dir, "areas --cfg-type crashmail", "",
                             "cd " + Quote(dir / "..") + " && CMCONFIGFILE=");
    EXPECT_EQ(none.Status, 2);
    EXPECT_NE(none.Err.find("/etc/ftn/crashmail.prefs"), std::string::npos) << none.Err;
}

}  // namespace
