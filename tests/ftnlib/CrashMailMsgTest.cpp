// *.MSG areas shared with a real tosser: mail that CrashMail II tosses is read back exactly, and
// mail that Kestro writes is scanned out by CrashMail into packets holding the same message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CodePage.h"
#include "FileIO.h"
#include "MsgMsg.h"
#include "PktReader.h"
#include "TestUtil.h"

using namespace ftn;
using namespace testutil;

namespace {

// The shell returns 0 only when both programs are found, since the tests use one to make packets
// and the other to toss and scan.
bool HaveCrashMail()
{
    return std::system(
               "command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") ==
           0;
}

// Makes one shell word of a path with blanks or other special characters. The text itself must not
// contain a single quote, which would end the word.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// Gives each test a fresh folder with a complete CrashMail setup in it: the tosser is 2:5020/9999
// and its one linked node is 2:5020/100. Nothing is kept between tests, so each can count on empty
// areas and outbound folders.
class CrashMailMsg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!HaveCrashMail()) GTEST_SKIP() << "crashmail is not installed";
        for (const char* d : {"in", "out", "tmp", "pkt", "netmail", "echo", "bad", "made"})
            std::filesystem::create_directories(dir / d);
        const std::string p = dir.Path;
        std::string cfg;
        cfg += "SYSOP \"Peer Sysop\"\nLOGFILE \"" + p + "/cm.log\"\nLOGLEVEL 1\n";
        cfg += "DUPEFILE \"" + p + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n";
        cfg += "INBOUND \"" + p + "/in\"\nOUTBOUND \"" + p + "/out\"\nTEMPDIR \"" + p + "/tmp\"\n";
        cfg += "CREATEPKTDIR \"" + p + "/tmp\"\nPACKETDIR \"" + p + "/pkt\"\n";
        cfg += "STATSFILE \"" + p + "/stats\"\nAKA 2:5020/9999\nNODE 2:5020/100 \"\" \"\"\n";
        // Netmail to any address leaves by way of 2:5020/100, so the message to its point
        // 2:5020/100.7 ends up in a packet that can be read here.
        cfg += "ROUTE \"*:*/*.*\" \"2:5020/100\" 2:5020/9999\n";
        cfg += "NETMAIL \"NETMAIL\" 2:5020/9999 MSG \"" + p + "/netmail\"\n";
        cfg += "AREA \"BAD\" 2:5020/9999 MSG \"" + p + "/bad\"\n";
        // EXPORT belongs to the AREA line before it and names the node that receives the echo;
        // without it a scan would have nobody to pack the messages for.
        cfg += "AREA \"TEST.ECHO\" 2:5020/9999 MSG \"" + p + "/echo\"\nEXPORT 2:5020/100\n";
        WriteFileBytes(dir / "cm.prefs", cfg);
        // The message bases are given a pointer to this member, so it has to live as long as they
        // do.
        def = TFidoAddr::CreateFromNumbers(2, 5020, 9999, 0, nullptr);
    }

    // The output goes to run.log, overwritten by each command, and is shown only when the command
    // fails. An ASSERT ends just the function it stands in, so after a failure the calling test
    // goes on to its next statement.
    void Run(const std::string& command)
    {
        ASSERT_EQ(std::system((command + " >" + Quote(dir / "run.log") + " 2>&1").c_str()), 0)
            << command << "\n"
            << ReadFileBytes(dir / "run.log");
    }
    void CrashMail(const std::string& args)
    {
        Run("crashmail SETTINGS " + Quote(dir / "cm.prefs") + " " + args);
    }
    // Every packet the tosser left in the outbound and packet folders.
    std::vector<TPktMessage> OutgoingMessages()
    {
        // Both folders are read because a packet may be waiting in either one, and other files
        // found there are passed over. A packet that does not parse is reported with EXPECT, as
        // ASSERT cannot be used in a function that returns a value.
        std::vector<TPktMessage> all;
        for (const char* sub : {"out", "pkt"})
            for (auto& e : std::filesystem::directory_iterator(dir / sub)) {
                const std::string ext = e.path().extension().string();
                if (ext != ".pkt" && ext != ".out") continue;
                bool ok = false;
                TPacket p = ParsePacket(ReadFileBytes(e.path().string()), ok);
                EXPECT_TRUE(ok) << e.path();
                all.insert(all.end(), p.Messages.begin(), p.Messages.end());
            }
        return all;
    }

    TTempDir dir;
    TFidoAddr def;
};

TEST_F(CrashMailMsg, TossedMailReadsBackExactly)
{
    WriteFileBytes(dir / "body.txt", "Hello there,\n\nthis came through a tosser.\n");
    // The first message is echomail, made so by AREA; the second has a TOADDR instead and is
    // netmail, sent from point 7 to cover an address with a point.
    Run("crashwrite DIR " + Quote(dir / "made") +
        " FROMNAME 'Alice Peer' FROMADDR 2:5020/100 TONAME All SUBJECT 'Echo topic' "
        "AREA TEST.ECHO ORIGIN 'Uplink origin' TEXT " +
        Quote(dir / "body.txt"));
    Run("crashwrite DIR " + Quote(dir / "made") +
        " FROMNAME 'Dave Point' FROMADDR 2:5020/100.7 TONAME 'Peer Sysop' TOADDR 2:5020/9999 "
        "SUBJECT 'Netmail from a point' TEXT " +
        Quote(dir / "body.txt"));
    // Keep what the packets held before the tosser consumes them.
    std::vector<TPktMessage> sent;
    for (auto& e : std::filesystem::directory_iterator(dir / "made")) {
        bool ok = false;
        TPacket p = ParsePacket(ReadFileBytes(e.path().string()), ok);
        ASSERT_TRUE(ok);
        sent.insert(sent.end(), p.Messages.begin(), p.Messages.end());
    }
    // Also keeps the loop below from passing without having checked anything.
    ASSERT_EQ(sent.size(), 2u);
    CrashMail("TOSSDIR " + Quote(dir / "made") + " NOSECURITY");

    for (const TPktMessage& p : sent) {
        // In a packet, echomail differs from netmail by its first line, which names the area;
        // rfind with position 0 tests for a prefix.
        const bool echo = !p.Lines.empty() && p.Lines[0].rfind("AREA:", 0) == 0;
        TMsgBase base;
        base.SetPathName(dir / (echo ? "echo" : "netmail"));
        base.SetAreaStyle(echo ? asEcho : asNetmail);
        base.SetDefaultAka(&def);
        base.Open();
        // Each folder was empty before the toss, and each of the two messages goes to a different
        // one.
        ASSERT_EQ(base.MsgCount(), 1);
        TMailMsg* m = base.GotoMsg(1);
        EXPECT_EQ(m->FromName, p.From);
        EXPECT_EQ(m->ToName, p.To);
        EXPECT_EQ(m->Subject, p.Subject);
        // The packet holds the date as text, so the stored date is put back into that form for the
        // comparison.
        EXPECT_EQ(TMailMsg::MsgDateText(m->GetDateWritten()), p.Date);
        // The tosser drops the AREA line and appends its SEEN-BY and PATH lines.
        std::vector<std::string> expected(p.Lines.begin() + (echo ? 1 : 0), p.Lines.end());
        // The tosser's own lines are left out of what was read, and the AREA line out of what was
        // sent; the rest must agree in content and order.
        std::vector<std::string> got;
        for (const std::string& l : m->GetLines())
            if (l.rfind("SEEN-BY:", 0) != 0 && l.rfind("\x01PATH:", 0) != 0) got.push_back(l);
        EXPECT_EQ(got, expected);
        if (echo) {
            EXPECT_EQ(m->GetOriginAddr()->AsString(), "2:5020/100");
            // The first 13 characters are the address, written with its zero point, and the blank
            // after it; the serial number that follows is not checked.
            EXPECT_EQ(m->GetKludge("MSGID").substr(0, 13), "2:5020/100.0 ");
        } else {
            EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100.7");
            EXPECT_EQ(m->GetToAddr().AsString(), "2:5020/9999");
        }
    }
}

TEST_F(CrashMailMsg, WrittenMailIsScannedOutAndMarkedSent)
{
    struct {
        const char* Area;
        TAreaStyle Style;
        const char* To;
        const char* ToAddr;
    } posts[] = {{"netmail", asNetmail, "Dave Point", "2:5020/100.7"},
                 {"echo", asEcho, "Alice Peer", ""}};
    // Each base goes out of scope at the end of its turn, before the tosser runs on the same
    // folders.
    for (auto& post : posts) {
        TMsgBase base;
        base.SetPathName(dir / post.Area);
        base.SetAreaStyle(post.Style);
        base.SetPID("Kestro/lnx 1.0.3.11");
        base.SetDefaultAka(&def);
        base.Open();
        TMailMsg* m = base.NewMsg();
        m->FromName = "Peer Sysop";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/9999", nullptr);
        m->ToName = post.To;
        // The echo post has an empty address here, since echomail goes to an area and not to one
        // node.
        if (*post.ToAddr) m->ToAddr = TFidoAddr::CreateFromString(post.ToAddr, nullptr);
        m->Subject = std::string("Written in ") + post.Area;
        if (post.Style == asNetmail) m->Attr.Include(maPrivate);
        // The lines include a kludge and an empty line, to show that neither is lost or moved on
        // the way through the tosser.
        m->Lines = {"\x01REPLY: 2:5020/100 7b000001", "Hello,", "", "a line of text.", "--- Kestro",
                    " * Origin: Home (2:5020/9999)"};
        base.WriteMsg();
    }
    // One scan covers both areas, which is why two messages are expected below.
    CrashMail("SCAN");

    std::vector<TPktMessage> out = OutgoingMessages();
    ASSERT_EQ(out.size(), 2u);
    for (auto& post : posts) {
        TMsgBase base;
        base.SetPathName(dir / post.Area);
        base.SetAreaStyle(post.Style);
        base.SetDefaultAka(&def);
        // The base is opened anew after the scan, so the attributes read here are those CrashMail
        // left in the file.
        base.Open();
        TMailMsg* m = base.GotoMsg(1);
        EXPECT_TRUE(m->GetAttr().Has(maSent)) << post.Area << ": the tosser marks what it sent";
        // The order in which a folder lists its packets is not defined, so each message is found
        // by its subject, which names its area.
        const TPktMessage* p = nullptr;
        for (const TPktMessage& x : out)
            if (x.Subject == m->Subject) p = &x;
        ASSERT_NE(p, nullptr) << post.Area;
        EXPECT_EQ(p->From, "Peer Sysop");
        EXPECT_EQ(p->To, post.To);
        EXPECT_EQ(p->Date, TMailMsg::MsgDateText(m->GetDateWritten()));
        EXPECT_EQ(p->OrigNet, 5020);
        EXPECT_EQ(p->OrigNode, 9999);
        // Every line Kestro stored travels, in order; the tosser adds AREA, SEEN-BY, PATH, Via.
        std::vector<std::string> got;
        for (const std::string& l : p->Lines)
            if (l.rfind("AREA:", 0) != 0 && l.rfind("SEEN-BY:", 0) != 0 &&
                l.rfind("\x01PATH:", 0) != 0 && l.rfind("\x01Via", 0) != 0)
                got.push_back(l);
        // The comparison is with the lines as stored, not with those set above, so kludges that
        // were added while writing must have travelled too.
        EXPECT_EQ(got, m->GetLines());
        if (post.Style == asNetmail) {
            // The packet's address fields hold net and node only; point 7 travels in the TOPT
            // kludge, checked below.
            EXPECT_EQ(p->DestNet, 5020);
            EXPECT_EQ(p->DestNode, 100);
            EXPECT_EQ(p->Attr & 1, 1) << "private";
            // INTL gives the destination first and then the sender, both without a point.
            EXPECT_EQ(m->GetKludge("INTL"), "2:5020/100 2:5020/9999");
            EXPECT_EQ(m->GetKludge("TOPT"), "7");
        } else {
            EXPECT_EQ(p->Lines.at(0), "AREA:TEST.ECHO");
        }
        EXPECT_EQ(m->GetKludge("PID:"), "Kestro/lnx 1.0.3.11");
    }
}

// Mail written in each character set leaves through the tosser as it was stored: the names,
// the subject and the text in the set's bytes, and the CHRS kludge that names the set.
TEST_F(CrashMailMsg, MailInEachCharsetTravelsWithItsKludge)
{
    struct {
        const char* Set;
        const char* Name;
        const char* Text;
    } posts[] = {
        {"CP866", "Иван Петров", "Съешь же ещё этих булок"},
        {"CP437", "Jürgen Groß", "½ ± ░▒▓"},
        {"LATIN-1", "François", "naïve café"},
        {"KOI8-R", "Ёжик", "Привет"},
        {"UTF-8", "Ёжик Jürgen", "€ ✓ 🐞"},
    };
    for (const auto& post : posts) {
        const TCodePage* set = TCodePage::Find(post.Set);
        ASSERT_NE(set, nullptr);
        TMsgBase base;
        base.SetPathName(dir / "echo");
        base.SetAreaStyle(asEcho);
        // UTF-8 is not set as the code page of the base: it is switched on by SetWriteUtf8, beside
        // an ordinary single-byte set. The other sets are given directly, with the switch off.
        base.SetCodePage(set->IsUtf8() ? TCodePage::Default() : *set);
        base.SetWriteUtf8(set->IsUtf8());
        base.SetDefaultAka(&def);
        base.Open();
        TMailMsg* m = base.NewMsg();
        m->FromName = post.Name;
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/9999", nullptr);
        m->ToName = "All";
        // The name of the set in front makes each subject unique, so that the message can be found
        // again among the five in the same area.
        m->Subject = std::string(post.Set) + ": " + post.Text;
        m->Lines = {post.Text, " * Origin: Home (2:5020/9999)"};
        base.WriteMsg();
    }
    CrashMail("SCAN");
    const std::vector<TPktMessage> out = OutgoingMessages();
    ASSERT_EQ(out.size(), std::size(posts));
    for (const auto& post : posts) {
        const TCodePage& set = *TCodePage::Find(post.Set);
        // The parsed packet holds the bytes as they travelled, so the expected text is converted
        // to the set before it is compared. In CP437, for example, "½" has to be the single byte
        // AB.
        const std::string subject = set.FromUtf8(std::string(post.Set) + ": " + post.Text);
        const TPktMessage* p = nullptr;
        for (const TPktMessage& x : out)
            if (x.Subject == subject) p = &x;
        ASSERT_NE(p, nullptr) << post.Set;
        EXPECT_EQ(p->From, set.FromUtf8(post.Name)) << post.Set;
        // The literal is split for the same reason as in any kludge starting with a hex digit:
        // "\x01C" would be read as one character. For CP866 the line is \x01 followed by "CHRS:
        // CP866 2".
        const std::string chrs =
            "\x01"
            "CHRS: " +
            CharsetKludgeValue(set);
        // A count of exactly one shows both that the kludge survived the tosser and that it was
        // not written twice.
        EXPECT_EQ(std::count(p->Lines.begin(), p->Lines.end(), chrs), 1) << post.Set;
        EXPECT_EQ(std::count(p->Lines.begin(), p->Lines.end(), set.FromUtf8(post.Text)), 1)
            << post.Set;
    }
}

}  // namespace
