// Interoperation with a Unix tosser: CrashMail II tosses packets written by its crashwrite tool
// into a JAM area, and TJAMMsg reads every message as it was written. The JAM library of
// Debian's CrashMail 1.7 stores wrong CRCs, so nothing here relies on them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "CodePage.h"
#include "FileIO.h"
#include "JAMMsg.h"
#include "TestUtil.h"

using namespace ftn;
using namespace testutil;

namespace {

// Searches the folders of PATH from left to right and returns the first candidate that may be
// executed, or an empty string, which SetUp takes as not installed.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the end so that an empty last element is still looked at. With "/a:"
    // the second pass starts at 3, the length of the string, and takes the empty element, which
    // stands for the current folder.
    while (start <= dirs.size()) {
        const size_t colon = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = JoinPath(dir.empty() ? "." : dir, name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// Runs a program with its arguments (no shell); its output goes to `log`. Returns the exit code.
int RunProgram(const std::vector<std::string>& argv, const std::string& log)
{
    const pid_t pid = ::fork();
    // In the child. execv returns only when it fails, and _exit then ends the process with 127
    // without running the exit handlers and destructors inherited from the test program.
    if (pid == 0) {
        // Opened for appending because the runs of one test share a log. If it cannot be opened,
        // the program still runs and writes to the output of the test.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // execv wants a null-terminated array of non-const pointers. They point into the strings
        // of argv, which outlive the call.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // The test of pid comes first on purpose: waitpid with -1 would wait for some other child. A
    // failed fork or wait and a program ended by a signal all give -1, which no exit code can
    // equal.
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test goes through the same steps: WritePacket puts packets into the inbound folder, Toss
// lets CrashMail move them into the area, and OpenArea reads the result through TMsgBase.
// Everything lies below the temporary folder, so tests share neither bases nor dupe records.
class JamCrashMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrashMail = FindProgram("crashmail");
        CrashWrite = FindProgram("crashwrite");
        // Skipping inside SetUp also keeps the test body from running.
        if (CrashMail.empty() || CrashWrite.empty()) GTEST_SKIP() << "crashmail is not installed";
        for (const char* d : {"in", "out", "tmp", "msg", "pkt"})
            std::filesystem::create_directories(Dir / d);
        // The paths are absolute and lead into the temporary folder. The path of TEST.JAM has to
        // match the one in OpenArea, and the area name the one WritePacket passes to crashwrite;
        // the node 2:5020/100 is the address the packets are sent from.
        WriteFileBytes(Dir / "crashmail.prefs",
                       "SYSOP \"Test Sysop\"\n"
                       "LOGFILE \"" +
                           Dir / "crashmail.log" +
                           "\"\n"
                           "LOGLEVEL 3\n"
                           "DUPEFILE \"" +
                           Dir / "dupes" +
                           "\" 200\n"
                           "DUPEMODE IGNORE\n"
                           "DEFAULTZONE 2\n"
                           "INBOUND \"" +
                           Dir / "in" +
                           "\"\n"
                           "OUTBOUND \"" +
                           Dir / "out" +
                           "\"\n"
                           "TEMPDIR \"" +
                           Dir / "tmp" +
                           "\"\n"
                           "CREATEPKTDIR \"" +
                           Dir / "tmp" +
                           "\"\n"
                           "PACKETDIR \"" +
                           Dir / "out" +
                           "\"\n"
                           "STATSFILE \"" +
                           Dir / "stats" +
                           "\"\n"
                           "IMPORTSEENBY\n"
                           "AKA 2:5020/9999\n"
                           "DOMAIN \"FidoNet\"\n"
                           "NODE 2:5020/100.0 \"\" \"\"\n"
                           "JAM_LINK\n"
                           "NETMAIL \"NETMAIL\" 2:5020/9999 JAM \"" +
                           Dir / "msg/netmail" +
                           "\"\n"
                           "AREA \"BAD\" 2:5020/9999 JAM \"" +
                           Dir / "msg/bad" +
                           "\"\n"
                           "AREA \"TEST.JAM\" 2:5020/9999 JAM \"" +
                           Dir / "msg/test" +
                           "\"\n"
                           "EXPORT 2:5020/100.0\n");
    }

    // Writes one echomail packet into the inbound folder. The body lines are given with their
    // kludges; crashwrite adds its tearline and the origin line.
    void WritePacket(const std::string& fromName, const std::string& fromAddr,
                     const std::string& toName, const std::string& subject,
                     const std::string& origin, const std::string& body)
    {
        // Every packet gets a folder of its own, so the loop at the end finds just what this call
        // produced; the text file lies beside the folder, not in it. The counter also gives the
        // final name: the first packet becomes in/00001001.pkt.
        const std::string dir = Dir / ("pkt/" + std::to_string(++Packets));
        std::filesystem::create_directories(dir);
        WriteFileBytes(dir + ".txt", body);
        // NOMSGID keeps crashwrite from adding an identifier, so the expected lines hold a MSGID
        // only where the body brought one. A failed assertion here leaves this helper, not the
        // calling test.
        ASSERT_EQ(
            RunProgram(
                {CrashWrite,   "DIR",         dir,          "FROMNAME",  fromName,      "FROMADDR",
                 fromAddr,     "TONAME",      toName,       "TOADDR",    "2:5020/9999", "SUBJECT",
                 subject,      "AREA",        "TEST.JAM",   "ORIGIN",    origin,        "TEXT",
                 dir + ".txt", "PKTFROMADDR", "2:5020/100", "PKTTOADDR", "2:5020/9999", "NOMSGID"},
                Dir / "run.log"),
            0);
        // Packets are named after the time; each gets a name of its own in the inbound (the
        // tosser takes names of eight hexadecimal digits).
        for (const auto& e : std::filesystem::directory_iterator(dir))
            std::filesystem::rename(e.path(),
                                    Dir / ("in/" + Format("%08x", 0x1000 + Packets) + ".pkt"));
    }

    // Handles whatever lies in the inbound folder at that moment, so several packets written
    // before one call arrive together.
    void Toss()
    {
        ASSERT_EQ(RunProgram({CrashMail, "SETTINGS", Dir / "crashmail.prefs", "TOSS", "NOSECURITY"},
                             Dir / "run.log"),
                  0);
    }

    // Style, path and user have to be set before Open, and the user name selects the last-read
    // record. The caller owns the base, and the tests end its scope before they run the tosser
    // again.
    std::unique_ptr<TMsgBase> OpenArea()
    {
        auto base = std::make_unique<TMsgBase>();
        base->SetStyle(msJAM);
        base->SetPathName(Dir / "msg/test");
        base->SetAreaStyle(asEcho);
        base->SetUserName("Test Sysop");
        base->Open();
        return base;
    }

    // Compares a message in full, with its kludges, tearline, origin and control lines in stored
    // order. The lines are copied so that the tearline can be replaced without changing the
    // message.
    static void ExpectTossed(TMailMsg* m, const std::string& from, const std::string& fromAddr,
                             const std::string& to, const std::string& subject, TStringList lines)
    {
        EXPECT_EQ(m->FromName, from);
        EXPECT_EQ(m->ToName, to);
        EXPECT_EQ(m->Subject, subject);
        EXPECT_EQ(m->GetFromAddr().AsString(), fromAddr);
        // The attributes have to match exactly: a tossed message is marked as sent and carries
        // nothing else, in particular not the local flag.
        EXPECT_EQ(m->GetAttr(), (TMsgAttrs{maSent}));
        TStringList got = m->GetLines();
        // The tearline names the crashwrite version that is installed.
        const auto tear = std::find_if(got.begin(), got.end(), [](const std::string& l) {
            return l.rfind("--- CrashWrite II/", 0) == 0;
        });
        // Must be fatal, because the next statement writes through the iterator.
        ASSERT_NE(tear, got.end());
        *tear = "---";
        EXPECT_EQ(got, lines);
    }

    TTempDir Dir;
    std::string CrashMail, CrashWrite;
    int Packets = 0;
};

TEST_F(JamCrashMail, ReadsEveryTossedMessageAndSharesTheBaseWithTheTosser)
{
    // Taken before the packets are written and again after the toss; the stored date has to lie
    // between the two, give or take two seconds.
    const int64_t started = DateTimeToUnix(Now());
    WritePacket("Alice Peer", "2:5020/100", "All", "Tossed topic", "Uplink origin",
                "\x01MSGID: 2:5020/100 7A00BEEF\nHi All,\n\nFirst tossed line.\n");
    WritePacket("Bob Peer", "2:5020/200", "Alice Peer", "Re: Tossed topic", "Second node",
                "\x01MSGID: 2:5020/200 7a00bef0\n\x01REPLY: 2:5020/100 7A00BEEF\nHello Alice,\n\n"
                " AP> First tossed line.\n\nBob\n");
    const TCodePage& cp866 = TCodePage::Default();
    // The names and the text go to the tool as CP866 bytes and are expected back as UTF-8. The
    // kludge literal is split after \x01 because C is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    WritePacket(cp866.FromUtf8("Иван Петров"), "2:5020/300", cp866.FromUtf8("Всем"),
                cp866.FromUtf8("Привет"), "Third node",
                "\x01MSGID: 2:5020/300 7a00bef1\n\x01"
                "CHRS: CP866 2\n" +
                    cp866.FromUtf8("Съешь же ещё этих мягких французских булок.\n"));
    Toss();
    const int64_t tossed = DateTimeToUnix(Now());
    {
        // The block ends the use of the base before the second toss, so the reader and the tosser
        // take turns on the files.
        auto base = OpenArea();
        ASSERT_EQ(base->MsgCount(), 3);
        EXPECT_EQ(base->GetLastRead(), 0);
        TMailMsg* m = base->GotoMsg(1);
        ExpectTossed(m, "Alice Peer", "2:5020/100", "All", "Tossed topic",
                     {"\x01MSGID: 2:5020/100 7A00BEEF", "Hi All,", "", "First tossed line.", "---",
                      " * Origin: Uplink origin (2:5020/100.0)", "SEEN-BY: 5020/100 9999",
                      "\x01PATH: 5020/9999"});
        EXPECT_GE(DateTimeToUnix(m->GetDateWritten()), started - 2);
        EXPECT_LE(DateTimeToUnix(m->GetDateWritten()), tossed + 2);
        ExpectTossed(
            base->GotoMsg(2), "Bob Peer", "2:5020/200", "Alice Peer", "Re: Tossed topic",
            {"\x01MSGID: 2:5020/200 7a00bef0", "\x01REPLY: 2:5020/100 7A00BEEF", "Hello Alice,", "",
             " AP> First tossed line.", "", "Bob", "---", " * Origin: Second node (2:5020/200.0)",
             "SEEN-BY: 5020/100 9999", "\x01PATH: 5020/9999"});
        ExpectTossed(base->GotoMsg(3), "Иван Петров", "2:5020/300", "Всем", "Привет",
                     {"\x01MSGID: 2:5020/300 7a00bef1",
                      "\x01"
                      "CHRS: CP866 2",
                      "Съешь же ещё этих мягких французских булок.", "---",
                      " * Origin: Third node (2:5020/300.0)", "SEEN-BY: 5020/100 9999",
                      "\x01PATH: 5020/9999"});

        // Kestro writes into the tossed base, then the tosser appends after it.
        TMailMsg* mine = base->NewMsg();
        mine->FromName = "Test Sysop";
        mine->FromAddr = TFidoAddr::CreateFromString("2:5020/9999", nullptr);
        mine->ToName = "Bob Peer";
        mine->Subject = "Local reply";
        mine->Lines = {"\x01REPLY: 2:5020/200 7a00bef0", "Written by Kestro."};
        // Reply links are given as positions here, so 2 means Bob Peer's message.
        mine->SetReplyTo(2);
        base->WriteMsg();
        EXPECT_EQ(base->CurrentNo(), 4);
        // Stored before the tosser appends; the second open has to find it unchanged.
        base->SetLastRead(3);
    }
    WritePacket("Carol Peer", "2:5020/400", "All", "After the local one", "Fourth node", "Late.\n");
    Toss();
    auto base = OpenArea();
    // Three tossed messages, the local one at position 4 and the late one after it. A tosser that
    // misread the base written here would lose or overwrite some of them.
    ASSERT_EQ(base->MsgCount(), 5);
    EXPECT_EQ(base->GetLastRead(), 3);
    TMailMsg* mine = base->GotoMsg(4);
    EXPECT_EQ(mine->Subject, "Local reply");
    EXPECT_EQ(mine->GetReplyTo(), 2);
    EXPECT_EQ(mine->GetLines().back(), "Written by Kestro.");
    ExpectTossed(base->GotoMsg(5), "Carol Peer", "2:5020/400", "All", "After the local one",
                 {"Late.", "---", " * Origin: Fourth node (2:5020/400.0)", "SEEN-BY: 5020/100 9999",
                  "\x01PATH: 5020/9999"});
}

// A base that Kestro created takes the tosser's mail after its own. The tosser's JAM library
// takes a base without ".jlr" for a missing one and creates it afresh over Kestro's messages.
TEST_F(JamCrashMail, TossesIntoABaseKestroCreatedAndKeepsItsMessages)
{
    {
        // The area has no files yet, so WriteMsg below creates the base that the tosser then has
        // to accept.
        auto base = OpenArea();
        TMailMsg* m = base->NewMsg();
        m->FromName = "Test Sysop";
        m->ToName = "All";
        m->Subject = "Written first";
        m->Lines = {"Kestro created this area."};
        base->WriteMsg();
    }
    WritePacket("Alice Peer", "2:5020/100", "All", "Tossed after", "Uplink origin", "Hi.\n");
    Toss();
    auto base = OpenArea();
    // A count of 1 would mean that the tosser had started the base afresh over the first message.
    ASSERT_EQ(base->MsgCount(), 2);
    EXPECT_EQ(base->GotoMsg(1)->Subject, "Written first");
    EXPECT_EQ(base->Msg()->GetLines().back(), "Kestro created this area.");
    EXPECT_EQ(base->GotoMsg(2)->Subject, "Tossed after");
}

}  // namespace
