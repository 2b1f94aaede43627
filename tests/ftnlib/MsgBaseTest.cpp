// The format-independent message model, exercised through *.MSG areas in temporary folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "MsgBase.h"
#include "MsgMsg.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;

namespace {

// Failures here are not fatal, so the calling test goes on after a missing error or a wrong text.
// An exception of another type is not caught here and fails the test through gtest.
void ExpectMBError(const std::function<void()>& f, const char* text)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

// A *.MSG area with `n` messages numbered 1..n, subjects "Subject i".
void FillArea(TMsgBase& base, int n)
{
    // Subject and text carry the message's original number, so a test can still tell which message
    // it got after a deletion has moved the positions.
    for (int i = 1; i <= n; ++i) {
        TMailMsg* m = base.NewMsg();
        m->FromName = "Sender";
        m->ToName = "All";
        m->Subject = "Subject " + std::to_string(i);
        m->Lines = {"Text " + std::to_string(i)};
        base.WriteMsg();
    }
}

// dir is declared before base because members are destroyed in reverse order: the base goes first,
// while its folder still exists.
class MsgModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        base.SetPathName(dir.Path);
        base.SetAreaStyle(asNetmail);
        base.Open();
    }
    TTempDir dir;
    TMsgBase base;
};

TEST_F(MsgModel, NavigationAndItsErrors)
{
    FillArea(base, 10);
    ExpectMBError([&] { base.Open(); }, "Message base is already open!");
    // Rewind puts the position before message 1, so NextMsg returns message 1 and not 2.
    base.Rewind();
    EXPECT_EQ(base.NextMsg()->Subject, "Subject 1");
    ExpectMBError([&] { base.PrevMsg(); }, "At beginning of message base");
    EXPECT_EQ(base.GotoMsg(10)->Subject, "Subject 10");
    ExpectMBError([&] { base.NextMsg(); }, "At end of message base");
    ExpectMBError([&] { base.GotoMsg(0); }, "Invalid message number");
    ExpectMBError([&] { base.GotoMsg(11); }, "Invalid message number");

    // Deleting message 5 steps the position back to 4, so NextMsg goes to position 5, which now
    // holds the old message 6. A loop that deletes while it walks forward skips nothing.
    base.GotoMsg(5);
    base.DeleteMsg();
    EXPECT_EQ(base.CurrentNo(), 4);
    EXPECT_EQ(base.MsgCount(), 9);
    EXPECT_EQ(base.NextMsg()->Subject, "Subject 6");

    base.Close();
    ExpectMBError([&] { base.MsgCount(); }, "Message base not open");
    ExpectMBError([&] { base.NewMsg(); }, "Message base not open");
    ExpectMBError([&] { base.DeleteMsg(); }, "Message base not open");
    ExpectMBError([&] { base.GetLastRead(); }, "Message base not open");
    ExpectMBError([&] { base.SetLastRead(1); }, "Message base not open");
    ExpectMBError([&] { base.NextMsg(); }, "Message base not open");
    ExpectMBError([&] { base.WriteMsg(); }, "Message base not open");

    // Open refuses these styles, not SetStyle. The base was closed above, so IsOpen shows that the
    // failed Open did not leave it open.
    for (TMsgBaseStyle s : {msPkt, msHudson}) {
        base.SetStyle(s);
        EXPECT_THROW(base.Open(), EMBError);
        EXPECT_FALSE(base.IsOpen());
    }
}

TEST_F(MsgModel, NewMessageDefaults)
{
    // Only the zone of the default address reaches a new message: 2:5020/100 gives 2:0/0 for both
    // sender and addressee.
    TFidoAddr def = TFidoAddr::CreateFromNumbers(2, 5020, 100, 0, nullptr);
    base.SetDefaultAka(&def);
    def.Zone = 3;  // the base keeps a copy
    SetNowOverride(EncodeDateTime(2026, 3, 4, 5, 6, 8));
    TMailMsg* m = base.NewMsg();
    SetNowOverride(0);
    EXPECT_EQ(m->MsgNo, 1);
    EXPECT_EQ(m->State, ftn::stNew);
    EXPECT_EQ(m->GetAttr(), TMsgAttrs{maLocal});
    EXPECT_TRUE(m->FromName.empty() && m->ToName.empty() && m->Subject.empty());
    EXPECT_EQ(m->FromAddr.AsString(), "2:0/0");
    EXPECT_EQ(m->ToAddr.AsString(), "2:0/0");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), "2026-03-04 05:06:08");
}

TEST_F(MsgModel, SetKludgePlacesNewLinesBeforeTheLastLeadingKludge)
{
    // An existing FMPT line is replaced where it stands, even below the text. With kludges alone
    // and no text after them, the new line goes to the top. The literals are split after \x01
    // because a hex escape takes in all the hex digits that follow, so the F of FMPT would become
    // part of it.
    struct {
        TStringList Body;
        TStringList Expected;
    } cases[] = {
        {{"\x01REPLY: x", "text"},
         {"\x01"
          "FMPT 5",
          "\x01REPLY: x", "text"}},
        {{"\x01MSGID: a", "\x01REPLY: b", "text"},
         {"\x01MSGID: a",
          "\x01"
          "FMPT 5",
          "\x01REPLY: b", "text"}},
        {{"text",
          "\x01"
          "FMPT 3"},
         {"text",
          "\x01"
          "FMPT 5"}},
        {{},
         {"\x01"
          "FMPT 5"}},
        {{"\x01MSGID: a", "\x01PID: b"},
         {"\x01"
          "FMPT 5",
          "\x01MSGID: a", "\x01PID: b"}},
    };
    TMailMsg* m = base.NewMsg();
    for (auto& c : cases) {
        m->Lines = c.Body;
        m->SetKludge("FMPT", "5");
        EXPECT_EQ(m->Lines, c.Expected);
    }
    m->Lines = {"\x01MSGID: 2:5020/100 12345678", "\x01REPLYADDR x",
                "\x01"
                "FLAGS"};
    EXPECT_EQ(m->GetKludge("MSGID"), "2:5020/100 12345678");
    EXPECT_EQ(m->GetKludge("FLAGS"), "FLAGS") << "a kludge without a space yields its own text";
    EXPECT_EQ(m->GetKludge("REPLY"), "x") << "prefix match, as the readers ask without colon";
    EXPECT_EQ(m->GetKludge("TZUTC"), "");
}

TEST_F(MsgModel, ControlKludgesOfNetmailAndEchomail)
{
    base.SetPID("Kestro/lnx 1.0.3.11");
    TMailMsg* m = base.NewMsg();
    m->FromAddr = TFidoAddr::CreateFromString("2:5020/100.7", nullptr);
    m->ToAddr = TFidoAddr::CreateFromString("1:1/1.3", nullptr);
    m->Attr.Include(maDirect);
    m->Attr.Include(maImmediate);
    m->Lines = {"\x01REPLY: 1:1/1 abcdef01", "Hello"};
    // WriteMsg puts the control lines into the message object itself, so the pointer from before
    // the write shows them: seven added lines and the two of the body make nine.
    base.WriteMsg();
    const TStringList& l = m->GetLines();
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0], "\x01INTL 1:1/1 2:5020/100");
    EXPECT_EQ(l[1],
              "\x01"
              "FMPT 7");
    EXPECT_EQ(l[2], "\x01TOPT 3");
    const std::string msgid = "\x01MSGID: 2:5020/100.7 ";
    // The serial is new for each message, so only the text before it and its length of 8 are
    // checked.
    EXPECT_EQ(l[3].substr(0, msgid.size()), msgid);
    EXPECT_EQ(l[3].size(), msgid.size() + 8);
    EXPECT_EQ(l[4], "\x01PID: Kestro/lnx 1.0.3.11");
    EXPECT_EQ(l[5],
              "\x01"
              "FLAGS DIR IMM");
    EXPECT_EQ(l[6],
              "\x01"
              "CHRS: CP866 2");
    EXPECT_EQ(l[7], "\x01REPLY: 1:1/1 abcdef01");

    // Reading back applies INTL, FMPT, TOPT and FLAGS.
    TMailMsg* r = base.GotoMsg(1);
    EXPECT_EQ(r->GetFromAddr().AsString(), "2:5020/100.7");
    EXPECT_EQ(r->GetToAddr().AsString(), "1:1/1.3");
    EXPECT_TRUE(r->GetAttr().Has(maDirect) && r->GetAttr().Has(maImmediate));

    // A rewrite adds no second MSGID.
    base.WriteMsg();
    int msgids = 0;
    for (const std::string& line : base.GotoMsg(1)->GetLines())
        msgids += line.rfind("\x01MSGID:", 0) == 0;
    EXPECT_EQ(msgids, 1);

    // The style changes while the base is open and counts for the next message. The sender is a
    // point here too, so the missing FMPT is due to the area style and not to the address.
    base.SetAreaStyle(asEcho);
    m = base.NewMsg();
    m->FromAddr = TFidoAddr::CreateFromString("2:5020/100.7", nullptr);
    m->Attr.Include(maScanned);
    m->Lines = {"Echo"};
    base.WriteMsg();
    for (const std::string& line : m->GetLines()) {
        // With start 0, rfind can match only at the beginning of the line, so a result other than
        // 0 means that the line does not start with this kludge.
        EXPECT_NE(line.rfind("\x01INTL", 0), 0u);
        EXPECT_NE(line.rfind("\x01"
                             "FMPT",
                             0),
                  0u);
        EXPECT_NE(line.rfind("\x01"
                             "FLAGS",
                             0),
                  0u)
            << "scanned has no FLAGS name";
    }
}

TEST_F(MsgModel, StoredBodiesSplitAtCarriageReturns)
{
    TMailMsg* m = base.NewMsg();
    // A carriage return ends a line, a last line without one still counts, and a line feed stays
    // in the text. An empty buffer gives one empty line, not none. The last case passes its length
    // of 7 because a string made from the literal alone would stop at the zero byte, and the test
    // needs bytes after it to show that they are dropped.
    struct {
        std::string Buffer;
        TStringList Lines;
    } cases[] = {
        {"a\rb\r", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"", {""}},
        {"\r", {""}},
        {"a\r\rb", {"a", "", "b"}},
        {"x\ny\r", {"x\ny"}},
        {std::string("a\rb\0c\rd", 7), {"a", "b"}},
    };
    for (auto& c : cases) {
        m->Lines.clear();
        m->SetTextFromBuffer(c.Buffer);
        EXPECT_EQ(m->Lines, c.Lines);
    }
}

TEST_F(MsgModel, DateTextYearWindowAndFailures)
{
    // The century depends on the clock: in 2026 the year 45 lies 19 years ahead and reads as 2045,
    // while 46 would lie 20 ahead and reads as 1946.
    SetNowOverride(EncodeDateTime(2026, 7, 1, 12, 0, 0));
    auto year = [](const char* text) { return DecodeDateTime(TMailMsg::StrToMsgDate(text)).Year; };
    EXPECT_EQ(year("01 Jun 45  10:00:00"), 2045);
    EXPECT_EQ(year("01 Jun 46  10:00:00"), 1946);
    // A lower-case month, an impossible day and a missing time yield the current time instead of
    // an error. The fixed clock lets the results be compared exactly.
    EXPECT_EQ(TMailMsg::StrToMsgDate("01 jun 24  10:00:00"), Now());
    EXPECT_EQ(TMailMsg::StrToMsgDate("31 Feb 24  10:00:00"), Now());
    EXPECT_EQ(TMailMsg::StrToMsgDate("01 Jun 24"), Now());
    EXPECT_EQ(TMailMsg::MsgDateText(EncodeDateTime(2024, 6, 1, 9, 5, 7)), "01 Jun 24  09:05:07");
    SetNowOverride(0);
}

TEST_F(MsgModel, OriginAddresses)
{
    TMailMsg* m = base.NewMsg();
    // The address is the last word inside the last pair of parentheses: "(1 2 2:5020/100.4)"
    // yields 2:5020/100.4. Without the closing parenthesis there is no address.
    struct {
        const char* Origin;
        const char* Addr;  // nullptr: none
        const char* Domain;
    } cases[] = {
        {" * Origin: Home (2:5020/100)", "2:5020/100", ""},
        {" * Origin: Home (fidonet 2:5020/100)  ", "2:5020/100", "fidonet"},
        {" * Origin: A (b) (1 2 2:5020/100.4)", "2:5020/100.4", ""},
        {" * Origin: Home (2:5020/100", nullptr, ""},
        {" * Origin: Home (not an address)", nullptr, ""},
        {"No origin", nullptr, ""},
    };
    for (auto& c : cases) {
        // The case's line comes last, below an older origin line. An origin line without a usable
        // address gives nullptr and does not fall back to 1:1/1; the older line counts only if the
        // last one is no origin line at all.
        m->Lines = {" * Origin: older (1:1/1)", "SEEN-BY: 5020/1", c.Origin};
        auto a = m->GetOriginAddr();
        if (!c.Addr) {
            if (std::string(c.Origin) == "No origin")
                ASSERT_NE(a, nullptr);  // the earlier line counts
            else
                EXPECT_EQ(a, nullptr) << c.Origin;
            continue;
        }
        ASSERT_NE(a, nullptr) << c.Origin;
        EXPECT_EQ(a->AsString(), c.Addr);
        EXPECT_EQ(a->Domain, c.Domain);
    }
    m->Lines = {"\x01MSGID: x", "Body", "SEEN-BY: 5020/1", "\x01PATH: 5020/1"};
    TStringList text;
    // With false, the lines that start with \x01 are dropped and SEEN-BY stays. The second call
    // yields 4 lines, not 6, so GetText replaces what the list held.
    m->GetText(&text, false);
    EXPECT_EQ(text, (TStringList{"Body", "SEEN-BY: 5020/1"}));
    m->GetText(&text, true);
    EXPECT_EQ(text.size(), 4u);
    EXPECT_THROW(m->GetText(nullptr, true), EAssertionFailed);
}

TEST(MsgModelSerial, EightUpperCaseHexDigitsThatAdvance)
{
    const std::string a = TMailMsg::MakeMsgIdSerial();
    const std::string b = TMailMsg::MakeMsgIdSerial();
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(a, b);
}

// Serials that `processes` processes issue at once, all in the same second.
std::vector<std::string> SerialsOfProcesses(int processes, int each)
{
    std::vector<int> pipes;
    std::vector<pid_t> pids;
    for (int p = 0; p < processes; ++p) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The child writes its serials in one go, 9 bytes each. It leaves by _exit so that it
            // does not return into the test, whose destructors would remove the temporary folder
            // that the others still use.
            std::string out;
            for (int i = 0; i < each; ++i) out += TMailMsg::MakeMsgIdSerial() + "\n";
            if (::write(fds[1], out.data(), out.size()) < 0) _exit(2);
            _exit(0);
        }
        ::close(fds[1]);
        pipes.push_back(fds[0]);
        pids.push_back(pid);
    }
    std::vector<std::string> serials;
    for (size_t p = 0; p < pipes.size(); ++p) {
        std::string text;
        char buf[4096];
        // read returns 0 only when no process holds the write end any more. The parent closed its
        // copy before the next fork, so later children have not inherited it and the loop ends
        // when this child exits.
        for (ssize_t n; (n = ::read(pipes[p], buf, sizeof buf)) > 0;) text.append(buf, n);
        ::close(pipes[p]);
        ::waitpid(pids[p], nullptr, 0);
        // A record is 8 digits and a newline, hence the step of 9. A cut-off record is left out
        // and shows up as a wrong count.
        for (size_t at = 0; at + 9 <= text.size(); at += 9) serials.push_back(text.substr(at, 8));
    }
    return serials;
}

// The reported fault: two kestro-cli posts in one second wrote the same MSGID, and a tosser's
// dupe check dropped the second message.
TEST(MsgModelSerial, UniqueAcrossProcessesWithAndWithoutTheSerialFile)
{
    TTempDir dir;
    // Set before the fork, so the children inherit the same fixed second and the time cannot tell
    // their serials apart.
    SetNowOverride(EncodeDateTime(2026, 3, 1, 12, 0, 0));
    for (const std::string& file : {dir / kMsgIdSerialName, std::string()}) {
        SetMsgIdSerialFile(file);
        const std::vector<std::string> serials = SerialsOfProcesses(4, 100);
        ASSERT_EQ(serials.size(), 400u);
        EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 400u)
            << (file.empty() ? "without" : "with") << " the serial file";
    }
    // The file holds the last serial issued; the next one is above it even when the clock
    // says less.
    SetMsgIdSerialFile(dir / kMsgIdSerialName);
    testutil::WriteFileBytes(dir / kMsgIdSerialName, "FFFFFFF0\n");
    EXPECT_EQ(TMailMsg::MakeMsgIdSerial(), "FFFFFFF1");
    EXPECT_EQ(testutil::ReadFileBytes(dir / kMsgIdSerialName), "FFFFFFF1\n");
    // Both settings hold for the whole process, so they are put back for the tests that follow.
    SetMsgIdSerialFile("");
    SetNowOverride(0);
}

// A base that is only partly present is damaged: opening it names the missing file and creates,
// truncates or changes nothing.
struct TPartialBase {
    // It also becomes part of the gtest test name, so it must be unique and free of spaces and
    // punctuation.
    const char* Name;
    TMsgBaseStyle Style;
    const char* Removed;  // the extension taken away from a base with messages
    const char* Error;    // the error, followed by the path of the removed file
};
// gtest finds this overload by argument-dependent lookup and shows the name instead of the raw
// bytes of the row.
void PrintTo(const TPartialBase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgBaseOpen : public ::testing::TestWithParam<TPartialBase> {};

TEST_P(MsgBaseOpen, APartlyPresentBaseIsRefusedAndLeftAsItIs)
{
    const TPartialBase& tc = GetParam();
    TTempDir dir;
    const std::string path = dir / "area";
    {
        // The scope ends this base before a file is taken away. Two messages and a last-read entry
        // give the later Open something it could damage.
        TMsgBase base;
        base.SetStyle(tc.Style);
        base.SetPathName(path);
        base.SetUserName("Me");
        base.Open();
        FillArea(base, 2);
        base.SetLastRead(1);
    }
    std::filesystem::remove(path + tc.Removed);
    // Taken after the removal, so an equal tree at the end proves that Open neither recreated the
    // missing file nor touched the remaining ones.
    const auto before = testutil::TreeBytes(dir.Path);
    TMsgBase base;
    base.SetStyle(tc.Style);
    base.SetPathName(path);
    ExpectMBError([&] { base.Open(); }, (tc.Error + path + tc.Removed).c_str());
    EXPECT_FALSE(base.IsOpen());
    EXPECT_EQ(testutil::TreeBytes(dir.Path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, MsgBaseOpen,
    ::testing::Values(
        TPartialBase{"SquishWithoutData", msSquish, ".sqd",
                     "Cannot open Squish message base file "},
        TPartialBase{"SquishWithoutIndex", msSquish, ".sqi",
                     "Cannot open Squish message base index file "},
        TPartialBase{"JamWithoutHeaders", msJAM, ".jhr",
                     "Cannot open JAM message base header file "},
        TPartialBase{"JamWithoutIndex", msJAM, ".jdx", "Cannot open JAM message base index file "},
        TPartialBase{"JamWithoutText", msJAM, ".jdt", "Cannot open JAM message base text file "}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MsgBaseOpen, AMissingAreaFolderOrAFileInItsPlaceIsAnError)
{
    TTempDir dir;
    testutil::WriteFileBytes(dir / "file", "not a folder");
    for (TMsgBaseStyle style : {msFTS1, msOpus}) {
        TMsgBase base;
        base.SetStyle(style);
        // One object goes through three failed opens: each leaves it closed, so the path can be
        // set anew and Open tried again.
        base.SetPathName(dir / "missing");
        ExpectMBError([&] { base.Open(); },
                      ("The message area folder " + (dir / "missing") + " does not exist").c_str());
        base.SetPathName(dir / "file");
        ExpectMBError([&] { base.Open(); },
                      ("The message area " + (dir / "file") + " is not a folder").c_str());
        base.SetPathName("");
        EXPECT_THROW(base.Open(), EMBError) << "the current folder is no area";
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
