// kestro-cli run as a program: exit statuses, usage, JSON dump keys, post and the other commands.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "TestUtil.h"

using namespace testutil;

namespace {

// Status is -1 when the shell did not exit normally.
struct TRun {
    int Status = -1;
    std::string Out, Err;
};

// Runs kestro-cli with the arguments (each single-quoted) and `input` on stdin.
TRun Cli(const std::string& args, const std::string& input = "")
{
    // Each run has its own folder for the three streams, apart from the folder under test, so
    // these files never count as changes there.
    TTempDir io;
    WriteFileBytes(io / "in", input);
    const std::string cmd = std::string("'") + KESTRO_CLI + "' " + args + " <'" + (io / "in") +
                            "' >'" + (io / "out") + "' 2>'" + (io / "err") + "'";
    const int raw = std::system(cmd.c_str());
    TRun r;
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = ReadFileBytes(io / "out");
    r.Err = ReadFileBytes(io / "err");
    return r;
}

// Puts the string in single quotes for the shell. Quotes inside are not escaped, so it must hold
// none.
std::string Q(const std::string& s)
{
    return "'" + s + "'";
}

TEST(Cli, UsageErrorsExitTwoAndLibraryErrorsExitOne)
{
    EXPECT_EQ(Cli("").Status, 2);
    EXPECT_EQ(Cli("frobnicate").Status, 2);
    // A known command without its arguments prints the usage of that command.
    TRun r = Cli("dump");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("Usage: kestro-cli dump"), std::string::npos) << r.Err;
    // The path does not exist either, but the unknown base type is refused first, with status 2
    // and not 1. In the next run the folder exists and only the code page is wrong.
    EXPECT_EQ(Cli("dump pkt /nonexistent").Status, 2);
    EXPECT_EQ(Cli("dump msg /tmp --codepage EBCDIC").Status, 2);
    TTempDir dir;
    // The command line is in order, but the empty folder has no message 1, so the error comes from
    // the library and the status is 1.
    r = Cli("delete msg " + Q(dir.Path) + " 1");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kestro-cli: Invalid message number\n");
    EXPECT_EQ(Cli("--help").Status, 0);
}

TEST(Cli, DumpsTheEchoFixtureAsJson)
{
    TRun r = Cli("dump msg " + Q(FixturePath("msg/echo")) + " --json --default-addr 2:5020/9999");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string first = r.Out.substr(0, r.Out.find('\n'));
    EXPECT_EQ(
        first,
        "{\"n\":1,\"from\":\"Alice "
        "Peer\",\"fromAddr\":\"2:0/0\",\"to\":\"All\",\"toAddr\":\"2:0/0\","
        "\"subject\":\"MSG echo topic\",\"attrs\":[\"Snt\"],\"written\":\"2024-06-06 10:00:00\","
        "\"arrived\":\"\",\"replyTo\":0,\"replies\":[],\"timesRead\":0,\"lines\":["
        "\"\\u0001MSGID: 2:5020/100 7b000001\",\"\\u0001PID: crashwrite\",\"Hi All,\",\"\","
        "\"This echo lives in a *.MSG directory.\",\"It was tossed by CrashMail II.\",\"\","
        "\"Alice\",\"--- CrashWrite II/Linux 1.7\",\" * Origin: Uplink origin (2:5020/100.0)\","
        "\"SEEN-BY: 5020/100 9999\",\"\\u0001PATH: 5020/9999\"]}");
    EXPECT_EQ(Cli("info msg " + Q(FixturePath("msg/echo"))).Out, "{\"count\":3,\"lastRead\":2}\n");
}

TEST(Cli, PostsReadsAndDeletes)
{
    TTempDir dir;
    const std::string area = Q(dir.Path);
    // The body mixes CRLF and LF line ends; the dump below must show two lines without either.
    TRun r =
        Cli("post msg " + area +
                " --area-style netmail --from 'Иван Петров' --from-addr 2:5020/100.7 --to Nick"
                " --to-addr 1:234/56 --subject Hello --attr Pvt,Dir --pid 'Kestro/lnx 1.0.3.11'"
                " --kludge 'CHRS: CP866 2'",
            "first line\r\nsecond line\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "1\n");
    // The message has number 1 but lies in 2.msg. The name comes in as UTF-8 and is stored with
    // one byte for each letter, so these four bytes are its first word.
    EXPECT_NE(ReadFileBytes(dir / "2.msg").find("\x88\xa2\xa0\xad"), std::string::npos)
        << "CP866 on disk";

    r = Cli("dump msg " + area + " --json --area-style netmail");
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The addresses are also written as control lines: INTL holds both without the point, and FMPT
    // holds the point 7. Dir appears twice, as an attribute and as the line FLAGS DIR, and Loc is
    // added without being asked for.
    for (const char* part :
         {"\"from\":\"Иван Петров\"", "\"fromAddr\":\"2:5020/100.7\"", "\"toAddr\":\"1:234/56\"",
          "\"attrs\":[\"Pvt\",\"Loc\",\"Dir\"]", "\\u0001INTL 1:234/56 2:5020/100", "\\u0001FMPT 7",
          "\\u0001PID: Kestro/lnx 1.0.3.11", "\\u0001FLAGS DIR", "\\u0001CHRS: CP866 2",
          "\"first line\",\"second line\"]"})
        EXPECT_NE(r.Out.find(part), std::string::npos) << part << "\n" << r.Out;

    // An address that does not parse is an error of the library (1), an unknown attribute one of
    // the command line (2).
    EXPECT_EQ(Cli("post msg " + area + " --from A --from-addr bad --to B --subject S").Status, 1);
    EXPECT_EQ(
        Cli("post msg " + area + " --from A --from-addr 2:5020/1 --to B --subject S --attr Xyz")
            .Status,
        2);
    EXPECT_EQ(Cli("info msg " + area).Out, "{\"count\":1,\"lastRead\":0}\n")
        << "nothing half-written";

    EXPECT_EQ(Cli("lastread msg " + area + " 1").Status, 0);
    EXPECT_EQ(Cli("lastread msg " + area).Out, "1\n");
    // With one message in the area, 5 is out of range and refused.
    EXPECT_EQ(Cli("lastread msg " + area + " 5").Status, 2);
    EXPECT_EQ(Cli("delete msg " + area + " 1").Status, 0);
    // The last read was 1; with its message deleted it is back at 0.
    EXPECT_EQ(Cli("info msg " + area).Out, "{\"count\":0,\"lastRead\":0}\n");
}

// A command line that makes no sense is refused before anything is written.
struct TNonsense {
    // Ends the name of the generated test, so it may hold only letters, digits and underscores.
    const char* Name;
    const char* Args;   // after "kestro-cli"; AREA is the area folder, BASE a base path in it
    // A std::string and not a const char*, because one row needs a zero byte inside the body.
    std::string Input;  // the body on stdin
    int Status;
    const char* Err;  // the first line of stderr
};
void PrintTo(const TNonsense& row, std::ostream* os)
{
    *os << row.Name;
}

class CliNonsense : public ::testing::TestWithParam<TNonsense> {};

// Runs one row of the table in an empty folder and expects the status, the first line of the error
// output and a folder that is still empty.
TEST_P(CliNonsense, IsRefusedAndWritesNothing)
{
    const TNonsense& tc = GetParam();
    TTempDir dir;
    std::string args = tc.Args;
    // Puts the quoted paths in place of the words before the shell sees them. The inner loop
    // searches again after each replacement, so a word may occur more than once.
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"AREA", Q(dir.Path)}, {"BASE", Q(dir / "base")}})
        for (size_t at; (at = args.find(word)) != std::string::npos;)
            args.replace(at, word.size(), value);
    const TRun r = Cli(args, tc.Input);
    EXPECT_EQ(r.Status, tc.Status) << r.Err;
    // Only the first line is compared, since more text may follow the message; without a line end
    // the whole output is taken.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), tc.Err);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path)) << "nothing written";
}

// The options post needs besides the one under test, so that a row is refused for the reason it
// names. It is joined to the literal before it, hence the leading space.
#define POST " --from A --to B --subject S"
// Bad usage gives 2; addresses and the zero byte in the body give 1. 99999 is beyond 65535, while
// 40000 would fit in sixteen bits without a sign but is over 32767 and refused too. The body with
// the zero byte is given its length of 9, as the string would otherwise end after "tw". In the
// kludge row the shell's printf makes a real carriage return, which the message shows as \x0d.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliNonsense,
    ::testing::Values(
        TNonsense{"UnknownOption", "info msg AREA --codpage CP866", "", 2,
                  "kestro-cli: unknown option --codpage"},
        TNonsense{"OptionOfAnotherCommand", "post jam BASE --from-addr 2:5020/1 --count" POST, "",
                  2, "kestro-cli: unknown option --count"},
        TNonsense{"AddressBeyondSixteenBits",
                  "post msg AREA --from-addr 99999:99999/99999.99999" POST, "", 1,
                  "kestro-cli: Invalid address 99999:99999/99999.99999"},
        TNonsense{"AddressTheBasesCannotStore", "post jam BASE --from-addr 2:5020/40000" POST, "",
                  1, "kestro-cli: Invalid address 2:5020/40000"},
        TNonsense{"NegativeAddress", "post squish BASE --from-addr 2:-5/1" POST, "", 1,
                  "kestro-cli: Invalid address 2:-5/1"},
        TNonsense{"EmptyFromAddress", "post msg AREA --from-addr ''" POST, "", 2,
                  "kestro-cli: empty --from-addr"},
        TNonsense{"EmptyToAddress", "post msg AREA --from-addr 2:5020/1 --to-addr ''" POST, "", 2,
                  "kestro-cli: empty --to-addr"},
        TNonsense{"ZeroByteInTheBody", "post msg AREA --from-addr 2:5020/1" POST,
                  std::string("one\ntw\0o\n", 9), 1,
                  "kestro-cli: the message text holds a zero byte in line 2"},
        TNonsense{"LineEndInAKludge",
                  "post msg AREA --from-addr 2:5020/1 --kludge \"$(printf 'X: a\\rb')\"" POST, "",
                  2, "kestro-cli: invalid kludge X: a\\x0db"},
        TNonsense{"AddressKludgeThatDoesNotParse",
                  "post msg AREA --from-addr 2:5020/1 --kludge 'FMPT x'" POST, "", 2,
                  "kestro-cli: invalid kludge FMPT x: 'x' is not a valid integer value"},
        TNonsense{"EmptyCodePage", "info squish BASE --codepage ''", "", 2,
                  "kestro-cli: empty --codepage"},
        TNonsense{"UnknownAreaStyle", "areas --cfg-type areasbbs --cfg BASE --area-style mail", "",
                  2, "kestro-cli: unknown area style mail (netmail, local or echo)"},
        TNonsense{"JamLastReadWithoutUser", "lastread jam BASE 0", "", 2,
                  "kestro-cli: a JAM base keeps the last read by user: give --user-name"},
        TNonsense{"EmptyPath", "post squish '' --from-addr 2:5020/1" POST, "", 2,
                  "kestro-cli: empty PATH"},
        TNonsense{"RootAsArea", "post msg / --from-addr 2:5020/1" POST, "", 2,
                  "kestro-cli: PATH / is no message area folder"},
        TNonsense{"FolderAsSquishBase", "post squish /tmp/ --from-addr 2:5020/1" POST, "", 2,
                  "kestro-cli: PATH /tmp/ names no message base (give the base's file name)"},
        TNonsense{"DeviceAsBase", "post jam /dev/null --from-addr 2:5020/1" POST, "", 2,
                  "kestro-cli: PATH /dev/null names no message base (give the base's file name)"}),
    [](const auto& info) { return std::string(info.param.Name); });
#undef POST

// The names of the files in `dir` closed after an open for writing since the watch began.
std::vector<std::string> ClosedAfterWriting(int watch)
{
    std::vector<std::string> names;
    // The buffer is read through inotify_event pointers and needs that type's alignment; 4096
    // bytes have room for an event with the longest file name.
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    // The watch does not block: with no event left, read returns -1 and the loop ends. Events are
    // used up by reading, so the next call gives only later ones.
    while ((n = ::read(watch, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->mask & IN_CLOSE_WRITE) names.emplace_back(e->len ? e->name : "");
            // Events differ in length: the fixed part is followed by len bytes of name and
            // padding. With len 0 there is no name to read.
            p += sizeof(inotify_event) + e->len;
        }
    }
    return names;
}

// A tosser may watch its areas' folders for files closed after writing; the commands that only
// read must not open a base's file for writing at all.
TEST(Cli, ReadingCommandsOpenNoFileForWriting)
{
    // An empty Base means that the fixture is a folder of messages; otherwise it is the file name
    // the base's files share, without extension.
    struct TCase {
        const char *Style, *Fixture, *Base;
    };
    for (const TCase& c : {TCase{"msg", "msg/echo", ""}, TCase{"squish", "squish/basic", "basic"},
                           TCase{"jam", "jam/basic", "basic"}}) {
        SCOPED_TRACE(c.Style);
        TTempDir dir;
        if (*c.Base == '\0') {
            CopyTree(FixturePath(c.Fixture), dir.Path);
        } else {
            // The fixture folder may hold other bases, so only files with the right stem are
            // copied, whatever their extension.
            for (const auto& e : std::filesystem::directory_iterator(
                     std::filesystem::path(FixturePath(c.Fixture)).parent_path()))
                if (e.path().stem() == c.Base) {
                    const std::string to = dir / e.path().filename().string();
                    std::filesystem::copy_file(e.path(), to);
                    // The copy takes over the permissions of the fixture. Without the right to
                    // write, setting the last read below could fail.
                    std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                                 std::filesystem::perm_options::add);
                }
        }
        // JAM keeps the last read by user and refuses lastread without a name; the option is given
        // to all styles alike.
        const std::string path = Q(*c.Base ? dir / c.Base : dir.Path) + " --user-name Sysop";
        // The watch starts after the copying, or the copies themselves would be reported as
        // written files.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.Path.c_str(), IN_CLOSE_WRITE), 0);
        for (const std::string command : {"dump", "info", "lastread"}) {
            const TRun r = Cli(command + " " + c.Style + " " + path);
            EXPECT_EQ(r.Status, 0) << command << ": " << r.Err;
        }
        // Cli returns after the program has ended, so its events are already waiting here.
        EXPECT_EQ(ClosedAfterWriting(watch), std::vector<std::string>());
        // The watch sees a write: setting the last read is one.
        EXPECT_EQ(Cli(std::string("lastread ") + c.Style + " " + path + " 1").Status, 0);
        // Shows that the empty list above means something: the same watch does report a file once
        // a command writes.
        EXPECT_FALSE(ClosedAfterWriting(watch).empty());
        ::close(watch);
    }
}

}  // namespace
