// Mail written through the reader and the editor, scanned out by the real CrashMail tosser: the
// packets carry the headers and kludges a peer expects.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>

#include "../../ftnlib/PktReader.h"
#include "Editor.h"
#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

// The shell's `command -v` exits with 0 only when it finds the program on the PATH, so a machine
// without the tosser skips the test instead of failing it.
bool HaveCrashMail()
{
    return std::system("command -v crashmail >/dev/null 2>&1") == 0;
}

// Single quotes stop the shell from splitting or expanding the path. The string must not hold a
// single quote itself, since that would end the quoting early.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// Fills the editor's To fields and text and saves.
void WriteInEditor(TUiHooks& hooks, const QString& toName, const QString& toAddr,
                   const QString& subject, const QString& typed)
{
    // Nothing is typed yet: the handler waits in the queue for the editor to open, so this call
    // must come before the key press that opens it. Capturing by value keeps the strings alive
    // until then.
    hooks.Dialogs.push_back([=](QDialog* d) {
        // The cast is unchecked, so the next dialog to appear has to be the editor.
        auto* editor = static_cast<TFormEditor*>(d);
        // A null string leaves what the editor filled in by itself, which is how the reply keeps
        // its own name and subject. An empty string that is not null would overwrite the field.
        if (!toName.isNull()) editor->EditToName->setText(toName);
        if (!toAddr.isNull()) editor->EditToAddr->setText(toAddr);
        if (!subject.isNull()) editor->EditSubj->setText(subject);
        editor->Editor->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QTest::keyClicks(editor->Editor, typed);
        editor->MessageSave->trigger();
    });
}

TEST(ViewerTosser, CrashMailScansOutTheReplyAndTheNetmailWithTheirKludges)
{
    if (!HaveCrashMail()) GTEST_SKIP() << "crashmail is not installed";
    TTestHome home;
    const std::string p = home.Path + "fido";
    for (const char* d : {"in", "out", "tmp", "pkt", "netmail", "bad", "echo"})
        std::filesystem::create_directories(p + "/" + d);
    std::string cfg;
    cfg += "SYSOP \"Ivan Petrov\"\nLOGFILE \"" + p + "/cm.log\"\nLOGLEVEL 1\n";
    cfg += "DUPEFILE \"" + p + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n";
    cfg += "INBOUND \"" + p + "/in\"\nOUTBOUND \"" + p + "/out\"\nTEMPDIR \"" + p + "/tmp\"\n";
    cfg += "CREATEPKTDIR \"" + p + "/tmp\"\nPACKETDIR \"" + p + "/pkt\"\n";
    cfg += "STATSFILE \"" + p + "/stats\"\nAKA 2:5020/9999\nNODE 2:5020/100 \"\" \"\"\n";
    // The route sends netmail for every address through 2:5020/100, the same node the echo is
    // exported to, so one destination check covers both kinds of packet.
    cfg += "ROUTE \"*\" 2:5020/100 2:5020/9999\n";
    cfg += "NETMAIL \"NETMAIL\" 2:5020/9999 MSG \"" + p + "/netmail\"\n";
    cfg += "AREA \"BAD\" 2:5020/9999 MSG \"" + p + "/bad\"\n";
    cfg += "AREA \"TEST.ECHO\" 2:5020/9999 MSG \"" + p + "/echo\"\nEXPORT 2:5020/100\n";
    WriteText(p + "/cm.prefs", cfg);
    home.Configure([&](TConfiguration& c) {
        c.SetInt(settings::CfgType, 5);
        // The program reads the very file the tosser is later run with, so both work on the same
        // areas and message bases.
        c.SetText(settings::CfgPath, p + "/cm.prefs");
        c.Addresses = {"2:5020/9999"};
    });

    // A message that arrived from the uplink, already sent on.
    std::vector<TMsgSpec> msgs(1);
    msgs[0].From = "Anna Smirnova";
    msgs[0].FromAddr = "2:5020/77";
    msgs[0].Subject = "Question";
    msgs[0].Lines = {"How are you?", " * Origin: Anna's point (2:5020/77)"};
    // The sent mark keeps this message out of the scan; the check for exactly one echo message
    // below depends on it.
    msgs[0].Attr = {ftn::maSent};
    WriteArea(p + "/echo", ftn::msFTS1, ftn::asEcho, msgs, 0);

    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    TFormViewer* v = OpenReader(*form, "TEST.ECHO");
    ASSERT_TRUE(v);
    // Read before replying, while the original is the current message: the reply's REPLY line must
    // repeat this id.
    const std::string msgId = v->MB.Msg()->GetKludge("MSGID");
    WriteInEditor(home.Hooks(), QString(), QString(), QString(), "Fine, thanks");
    QCoreApplication::processEvents();
    Press(v, Qt::Key_Q);
    // An empty queue shows that the editor did open. A handler left over would otherwise run in
    // the netmail editor further down.
    ASSERT_TRUE(home.Hooks().Dialogs.empty());
    v->close();
    TFormViewer* net = OpenReader(*form, "NETMAIL");
    ASSERT_TRUE(net);
    WriteInEditor(home.Hooks(), "Boris Orlov", "2:5020/100", "Routing", "Hello Boris");
    QCoreApplication::processEvents();
    Press(net, Qt::Key_Insert);
    ASSERT_TRUE(home.Hooks().Dialogs.empty());
    net->close();
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();

    const std::string cmd = "crashmail SETTINGS " + Quote(p + "/cm.prefs") + " SCAN >" +
                            Quote(p + "/run.log") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(p + "/run.log");

    std::vector<testutil::TPktMessage> echo, netmail;
    // Both directories are searched, so the test does not depend on where the tosser leaves its
    // packets.
    for (const char* sub : {"out", "pkt"})
        for (auto& e : std::filesystem::directory_iterator(p + "/" + sub)) {
            bool ok = false;
            const testutil::TPacket pkt = testutil::ParsePacket(ReadText(e.path().string()), ok);
            // Other files may lie beside the packets; they are skipped, and the counts below catch
            // a missing packet.
            if (!ok) continue;
            EXPECT_EQ(pkt.DestNode, 100);
            // Echomail is told from netmail by its first line, which names the area.
            for (const testutil::TPktMessage& m : pkt.Messages)
                (!m.Lines.empty() && m.Lines[0].starts_with("AREA:") ? echo : netmail).push_back(m);
        }
    ASSERT_EQ(echo.size(), 1u) << ReadText(p + "/cm.log");
    const auto has = [](const testutil::TPktMessage& m, const std::string& line) {
        return std::find(m.Lines.begin(), m.Lines.end(), line) != m.Lines.end();
    };
    EXPECT_EQ(echo[0].Lines[0], "AREA:TEST.ECHO");
    EXPECT_EQ(echo[0].To, "Anna Smirnova");
    EXPECT_EQ(echo[0].From, "Ivan Petrov");
    EXPECT_EQ(echo[0].Subject, "Question");
    // The \x01 escape ends before the R because R is not a hex digit.
    EXPECT_TRUE(has(echo[0], "\x01REPLY: " + msgId));
    EXPECT_TRUE(has(echo[0], "Fine, thanks"));
    // Only the start is compared, since the serial number differs on each run. The space after the
    // address rules out a longer one such as 2:5020/9999.1.
    EXPECT_TRUE(std::any_of(echo[0].Lines.begin(), echo[0].Lines.end(), [](const std::string& l) {
        return l.starts_with("\x01MSGID: 2:5020/9999 ");
    }));

    ASSERT_EQ(netmail.size(), 1u) << ReadText(p + "/cm.log");
    EXPECT_EQ(netmail[0].To, "Boris Orlov");
    EXPECT_EQ(netmail[0].Subject, "Routing");
    EXPECT_EQ(netmail[0].DestNode, 100);
    EXPECT_EQ(netmail[0].DestNet, 5020);
    EXPECT_TRUE(has(netmail[0], "Hello Boris"));
    // INTL names the destination first, with its zone.
    EXPECT_TRUE(
        std::any_of(netmail[0].Lines.begin(), netmail[0].Lines.end(),
                    [](const std::string& l) { return l.starts_with("\x01INTL 2:5020/100"); }));
}

}  // namespace
