// The message editor driven as the reader drives it: opening in the modes, the header fields,
// the text built from the template, saving into every base format, crossposting and failures.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QTextBlock>

#include "EditorTestUtil.h"
#include "SqMsg.h"

using namespace apptest;

namespace {

using Editor = TEditorTest;

// Opens the editor with given header fields, enters the text area so that the text is built from
// the template, saves, and reads the message base again to see what was stored. Saving is possible
// only after the text exists, so the tests enter the text area before they trigger it. One form
// serves several messages in a test, which also shows what passes from one to the next through the
// context and the settings. Tests of failures queue the answers to the message boxes first and
// then check that the window, the text and the bases are as they should be.
TEST_F(Editor, OpensNetmailWithTheAddressFieldAndEchomailWithAllAndWithout)
{
    Open(TEditorMode::New, "NETMAIL", {});
    EXPECT_EQ(Form->windowTitle(), "NETMAIL - New message");
    EXPECT_TRUE(Form->EditToAddr->isVisible());
    EXPECT_EQ(Form->EditToName->width(), 310);
    EXPECT_EQ(Form->EditToName->text(), "");
    // Without a recipient the focus starts in the To name field.
    EXPECT_EQ(QApplication::focusWidget(), Form->EditToName);
    EXPECT_EQ(Form->EditFromName->currentText(), "Ivan Petrov");
    EXPECT_EQ(Form->EditFromAddr->currentText(), "2:5020/1042.7");
    EXPECT_EQ(Form->EditFromName->count(), 2);
    EXPECT_EQ(Form->EditFromAddr->count(), 3);
    EXPECT_EQ(Form->StatusPanels[0]->text(), "  1:  1");
    EXPECT_EQ(Form->StatusPanels[1]->text(), "Insert");
    EXPECT_FALSE(Form->MessageSave->isEnabled());
    Form->done(QDialog::Rejected);

    Open(TEditorMode::New, "FIDO.TECH", {});
    EXPECT_EQ(Form->windowTitle(), "FIDO.TECH - New message");
    EXPECT_FALSE(Form->EditToAddr->isVisible());
    // The name field is wider than in netmail because the address field beside it is hidden.
    EXPECT_EQ(Form->EditToName->width(), 468);
    EXPECT_EQ(Form->EditToName->text(), "All");
    // "All" already fills the recipient, so the focus starts one field further on.
    EXPECT_EQ(QApplication::focusWidget(), Form->EditSubj);
    Form->done(QDialog::Rejected);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
}

TEST_F(Editor, CaptionsOfTheModes)
{
    const std::pair<TEditorMode, const char*> cases[] = {
        {TEditorMode::Change, "SU.MSG - Change message"},
        {TEditorMode::Reply, "SU.MSG - Reply"},
        {TEditorMode::Comment, "SU.MSG - Comment"},
        {TEditorMode::ReplyOtherArea, "SU.MSG - Reply in another area"},
        {TEditorMode::CommentOtherArea, "SU.MSG - Comment in another area"},
        {TEditorMode::Forward, "SU.MSG - Forward message"},
    };
    for (const auto& [mode, caption] : cases) {
        // Prepare alone sets the caption; the window need not be shown.
        Form->Prepare(mode, Area("SU.MSG"), {"Me", "2:1/1", "Anna", "", "Subj"}, {});
        EXPECT_EQ(Form->windowTitle(), caption);
        Form->done(QDialog::Rejected);
    }
}

TEST_F(Editor, ChangeModeKeepsTheSenderAndStartsWithTheSourceAttributes)
{
    TOrigMsgInfo orig;
    orig.SrcAttr = ftn::TMsgAttrs{ftn::maPrivate, ftn::maHold};
    orig.SrcFromMe = true;
    orig.SrcText = {"old text"};
    Form->Prepare(TEditorMode::Change, Area("NETMAIL"),
                  {"Ivan P.", "2:463/10.1", "Anna", "2:463/10", "Subj"}, orig);
    // The sender given in the fields wins over the profile's "Ivan Petrov".
    EXPECT_EQ(Form->EditFromName->currentText(), "Ivan P.");
    EXPECT_EQ(Form->EditFromAddr->currentText(), "2:463/10.1");
    EXPECT_EQ(Form->FormAttr->Attributes, orig.SrcAttr);
    Form->done(QDialog::Rejected);
    // Outside Change mode the attributes start as the configured default.
    Form->Prepare(TEditorMode::New, Area("NETMAIL"), {}, orig);
    // The same source information is passed again, but its Private and Hold are ignored in this
    // mode.
    EXPECT_EQ(Form->FormAttr->Attributes, ftn::TMsgAttrs{ftn::maLocal});
    Form->done(QDialog::Rejected);
}

// The AKA chosen at opening: in a netmail reply the recipient's address decides, elsewhere the
// area's AKA.
TEST_F(Editor, AkaChoiceAtOpening)
{
    // Two AKAs lie in zone 2, so the net has to decide there: 2:463/55 takes 2:463/10.1 and not
    // 2:5020/1042.7. A new netmail to zone 1 still starts with the area's own AKA.
    struct {
        TEditorMode Mode;
        const char* Area;
        const char* ToAddr;
        const char* Expected;
    } cases[] = {
        {TEditorMode::Reply, "NETMAIL", "1:123/99", "1:123/45.6"},
        {TEditorMode::Comment, "NETMAIL", "2:463/55", "2:463/10.1"},
        {TEditorMode::New, "NETMAIL", "1:123/99", "2:5020/1042.7"},
        {TEditorMode::New, "NET.ONE", "", "1:123/45.6"},
        {TEditorMode::Reply, "FIDO.TECH", "", "2:5020/1042.7"},
    };
    for (const auto& c : cases) {
        Form->Prepare(c.Mode, Area(c.Area), {"", "", "Anna", c.ToAddr, "S"}, {});
        EXPECT_EQ(Form->EditFromAddr->currentText(), c.Expected) << c.Area << " " << c.ToAddr;
        EXPECT_EQ(home.S().Context->FromAddr, c.Expected);
        Form->done(QDialog::Rejected);
    }
    // No address in the recipient's zone keeps the one chosen before.
    home.S().Context->FromAddr = "2:463/10.1";
    // The last case left 2:5020/1042.7 in the context, so the address expected here can come only
    // from the one set by hand.
    Form->Prepare(TEditorMode::Reply, Area("NETMAIL"), {"", "", "Anna", "3:1/1", "S"}, {});
    EXPECT_EQ(Form->EditFromAddr->currentText(), "2:463/10.1");
    Form->done(QDialog::Rejected);
}

TEST_F(Editor, EnteringTheTextAreaBuildsTheTextOnceAndPlacesTheCaret)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "Anna Karenina", "", "Hello"});
    EnterText();
    const QStringList expected{"Hello Anna!",   "",
                               "Bye, Ivan",     "",
                               "--- test tear", " * Origin: Test origin (2:5020/1042.7)"};
    EXPECT_EQ(Text(), expected);
    // The caret stands where @Position was.
    EXPECT_EQ(Form->CaretLine, 1);
    EXPECT_EQ(Form->StatusPanels[0]->text(), "  2:  1");
    EXPECT_TRUE(Form->MessageSave->isEnabled());
    QTest::keyClicks(Form->Editor, "typed");
    Form->EditSubj->setFocus(Qt::TabFocusReason);
    EnterText();
    // Entering the text area a second time must not build the text anew, or the typed word would
    // be lost.
    EXPECT_EQ(Text()[1], "typed");
    Form->done(QDialog::Rejected);
}

TEST_F(Editor, TheTextAreaWithoutARecipientSendsTheFocusBack)
{
    Open(TEditorMode::New, "NETMAIL", {});
    EnterText();
    // The focus may come back only after further events have run, so the test waits for it.
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == Form->EditToName; }));
    // No text is built without a recipient, so the next entry can still build it with the right
    // name.
    EXPECT_FALSE(Form->HasLines());
    Form->done(QDialog::Rejected);
}

// A reply written through the editor into every base format and read back with the library.
class EditorReply : public TEditorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EditorReply, IsStoredWithLinkKludgesOriginAndTearline)
{
    const char* areaName = GetParam();
    const TOrigMsgInfo orig = WriteSource(areaName);
    // The REPLY kludge is compared with this MSGID below; two empty strings would match and prove
    // nothing.
    ASSERT_FALSE(orig.SrcMsgId.empty());
    Open(TEditorMode::Reply, areaName,
         {"", "", Q(orig.SrcFromName), Q(orig.SrcFromAddr), Q(orig.SrcSubject)}, orig);
    EnterText();
    // The quote prefix is made of the initials of Anna Karenina.
    ASSERT_TRUE(Text().contains(" AK> First line")) << Text().join('|').toStdString();
    QTest::keyClicks(Form->Editor, "My answer");
    Form->MessageSave->trigger();
    EXPECT_TRUE(Form->MsgSaved);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    // The parameter may be a netmail or an echo area, and either flag will do here.
    EXPECT_TRUE(home.S().EchomailPending || home.S().NetmailPending);

    auto base = OpenBase(areaName);
    ASSERT_EQ(base->MsgCount(), 2);
    // Number 1 is the source message, so the reply is number 2.
    ftn::TMailMsg* m = base->GotoMsg(2);
    EXPECT_EQ(m->FromName, "Ivan Petrov");
    EXPECT_EQ(m->ToName, "Anna Karenina");
    EXPECT_EQ(m->Subject, "Question");
    EXPECT_EQ(m->GetReplyTo(), 1);
    EXPECT_EQ(m->GetKludge("REPLY"), orig.SrcMsgId);
    // The answered message lists the reply.
    EXPECT_EQ(base->GotoMsg(1)->GetReplyCount(), 1);
    // Msg() gives the message the base stands on, here number 1 after the GotoMsg above.
    EXPECT_EQ(base->Msg()->GetReply(1), 2);
    // The base was moved to message 1 for the link check, so the reply is fetched again before
    // more of it is read.
    m = base->GotoMsg(2);
    // A netmail reply goes out from the AKA nearest the recipient.
    const std::string aka = std::string(areaName) == "NETMAIL" ? "2:463/10.1" : "2:5020/1042.7";
    EXPECT_TRUE(m->GetKludge("MSGID").starts_with(aka + " ")) << m->GetKludge("MSGID");
    EXPECT_EQ(m->GetKludge("PID"), "Kestro/lnx 1.0.3.11");
    EXPECT_EQ(m->GetOrigin(), "Test origin (" + aka + ")");
    ftn::TStringList text;
    m->GetText(&text, false);
    EXPECT_NE(std::find(text.begin(), text.end(), "--- test tear"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), " AK> First line"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), "Hello Anna!"), text.end());
    EXPECT_TRUE(m->GetAttr().Has(ftn::maLocal));
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorReply,
                         ::testing::Values("NETMAIL", "SU.MSG", "FIDO.TECH", "RU.JAM"),
                         [](const auto& info) {
                             // Test names may not contain dots, so SU.MSG becomes SUMSG.
                             std::string name = info.param;
                             std::erase(name, '.');
                             return name;
                         });

// With the setting on, the answered message's own tearline and origin are quoted in the marked
// form; the reply's own closing lines stay as they are.
TEST_F(Editor, QuotedTearlineAndOriginAreMarkedWhenSoSet)
{
    const TOrigMsgInfo orig =
        WriteSource("FIDO.TECH", "Anna Karenina", "2:463/10",
                    {"Hello", "--- Peer 1.0", " * Origin: Far away (2:463/10)"});
    // Both settings run over the same source message, so the marks are the only difference
    // expected in the quotes.
    for (const bool mark : {false, true}) {
        SCOPED_TRACE(mark ? "marked" : "as written");
        home.S().Configuration->SetBool(settings::MarkQuotedTearOrigin, mark);
        Form->Editor->clear();
        Open(TEditorMode::Reply, "FIDO.TECH",
             {"", "", Q(orig.SrcFromName), Q(orig.SrcFromAddr), Q(orig.SrcSubject)}, orig);
        EnterText();
        const QStringList text = Text();
        EXPECT_TRUE(text.contains(mark ? " AK> -+- Peer 1.0" : " AK> --- Peer 1.0"))
            << text.join('|').toStdString();
        EXPECT_TRUE(text.contains(mark ? " AK>  + Origin: Far away (2:463/10)"
                                       : " AK>  * Origin: Far away (2:463/10)"));
        ASSERT_GE(text.size(), 2);
        // These are the reply's own closing lines, unquoted and the same in both rounds.
        EXPECT_EQ(text.mid(text.size() - 2),
                  QStringList({"--- test tear", " * Origin: Test origin (2:5020/1042.7)"}));
        Form->done(QDialog::Rejected);
    }
}

TEST_F(Editor, NetmailKeepsBothAddressesAndMarksNetmailPending)
{
    Open(TEditorMode::New, "NETMAIL", {"", "", "Anna", "2:463/10", "Hi"});
    EnterText();
    Form->MessageSave->trigger();
    ASSERT_TRUE(Form->MsgSaved);
    EXPECT_TRUE(home.S().NetmailPending);
    // Only the kind of mail that was written is marked as pending.
    EXPECT_FALSE(home.S().EchomailPending);
    auto base = OpenBase("NETMAIL");
    ftn::TMailMsg* m = base->GotoMsg(1);
    EXPECT_EQ(m->GetToAddr().AsString(), "2:463/10");
    // This is a new message, not a reply, so it keeps the area's AKA although 2:463/10.1 is nearer
    // to the recipient.
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/1042.7");
    // FMPT holds the point number of the sender, the 7 of 2:5020/1042.7.
    EXPECT_EQ(m->GetKludge("FMPT"), "7");
}

}  // namespace

namespace {

using EditorSave = TEditorTest;

// Replaces the whole text, the template's tearline and origin included. Call it after EnterText,
// because the first entry into the text area builds the text.
void SetText(TFormEditor& form, const QStringList& lines)
{
    form.Editor->setPlainText(lines.join('\n'));
}

TEST_F(EditorSave, CrosspostLinesWriteOneCopyPerAreaInTheirOrder)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "News"});
    EnterText();
    // An unknown word is passed over; an area named twice, and the target area itself, get no
    // second copy.
    SetText(*Form,
            {"Hello", "xc: nosuch ru.jam SU.MSG", "XC:SU.MSG", "XC: su.msg fido.tech", "Bye"});
    Form->MessageSave->trigger();
    ASSERT_TRUE(Form->MsgSaved);
    EXPECT_EQ(CountOf("FIDO.TECH"), 1);
    EXPECT_EQ(CountOf("RU.JAM"), 1);
    EXPECT_EQ(CountOf("SU.MSG"), 1);
    auto base = OpenBase("FIDO.TECH");
    ftn::TStringList text;
    base->GotoMsg(1)->GetText(&text, false);
    // The notices stand where the first crosspost line was: the target area first, then the
    // copies, not in the order typed. Area names match in any case. "XC:SU.MSG" has no space after
    // the colon, so it is no crosspost line and stays in the text.
    EXPECT_EQ(text,
              ftn::TStringList({"Hello", "* Crossposted in FIDO.TECH", "* Crossposted in SU.MSG",
                                "* Crossposted in RU.JAM", "XC:SU.MSG", "Bye"}));
    auto copy = OpenBase("RU.JAM");
    ftn::TMailMsg* m = copy->GotoMsg(1);
    EXPECT_EQ(m->Subject, "News");
    EXPECT_FALSE(m->GetKludge("MSGID").empty());
    EXPECT_TRUE(home.S().EchomailPending);
}

TEST_F(EditorSave, AFailedWriteKeepsTheTextSaysWhyAndWritesNoCopy)
{
    // The base must already exist for its file to be locked; this message also makes the count at
    // the end 2 and not 1.
    WriteSource("FIDO.TECH");
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "News"});
    EnterText();
    SetText(*Form, {"Hello", "XC: RU.JAM"});
    // Another program holds the base's lock.
    ftn::TFile lock;
    ASSERT_TRUE(
        lock.Open(ftn::ResolveExt(Area("FIDO.TECH")->Path, ".sqd"), ftn::TFile::fmReadWrite));
    ASSERT_TRUE(lock.TryLock());
    auto* squish = dynamic_cast<ftn::TSquishMsg*>(Form->MB.Msg());
    ASSERT_NE(squish, nullptr);
    // Shortens the wait for the lock, so the save gives up after 50 ms.
    squish->LockTimeoutMs = 50;
    // The first answer closes the error box; the second refuses to drop the message, which keeps
    // the window open for another try.
    home.Hooks().Boxes.Answers = {QMessageBox::Ok, QMessageBox::Cancel};
    Form->MessageSave->trigger();
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 2);
    EXPECT_EQ(home.Hooks().Boxes.Shown[0],
              "Error writing to message base\nThe Squish message base is locked");
    EXPECT_EQ(home.Hooks().Boxes.Shown[1], "Drop this message?");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->MsgSaved);
    // The crosspost line is back as typed and not as notices, so a second save can still make the
    // copy.
    EXPECT_EQ(Text(), QStringList({"Hello", "XC: RU.JAM"}));
    // The target area is written before the copies, so a failure there leaves the other areas
    // untouched.
    EXPECT_EQ(CountOf("RU.JAM"), 0);
    EXPECT_FALSE(home.S().EchomailPending);

    // Once the lock is gone the same message is written, with its copy.
    lock.Unlock();
    Form->MessageSave->trigger();
    EXPECT_TRUE(Form->MsgSaved);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(CountOf("FIDO.TECH"), 2);
    EXPECT_EQ(CountOf("RU.JAM"), 1);
}

TEST_F(EditorSave, TheCloseQueryAsksOnlyForAnUnsavedText)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "News"});
    // The header is filled in, but the text area was never entered, so there is nothing to ask
    // about.
    Form->reject();
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
    EXPECT_FALSE(Form->isVisible());

    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "News"});
    EnterText();
    home.Hooks().Boxes.Answers = {QMessageBox::Cancel};
    // The queued Cancel keeps the window; the same action without a queued answer closes it below.
    Form->FileExitItem->trigger();
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Drop this message?"}));
    EXPECT_TRUE(Form->isVisible());
    Form->FileExitItem->trigger();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(CountOf("FIDO.TECH"), 0);
}

TEST_F(EditorSave, AnAddressThatIsNoAddressStopsBeforeTheWrite)
{
    // The address has a zone and a net but no node.
    Open(TEditorMode::New, "NETMAIL", {"", "", "Anna", "2:463", "Hi"});
    EnterText();
    Form->MessageSave->trigger();
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].startsWith("Invalid address"))
        << home.Hooks().Boxes.Shown[0].toStdString();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->MsgSaved);
    Form->done(QDialog::Rejected);
}

// The echo toss log is opened before the store: one that cannot be written stops the save
// with nothing stored (a later save would store the message twice), as in kestro-cli post.
TEST_F(EditorSave, AnEchoTossLogThatCannotBeOpenedStopsTheSaveBeforeTheStore)
{
    // A folder stands where the log file should be, so opening it for writing must fail.
    std::filesystem::create_directories(Mail + "log-is-a-folder");
    home.S().Configuration->Ini().WriteString("Path", "EchoTossLog", Mail + "log-is-a-folder");
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "News"});
    EnterText();
    Form->MessageSave->trigger();
    EXPECT_EQ(home.Hooks().Boxes.Shown.size(), 1u);
    EXPECT_FALSE(Form->MsgSaved);
    EXPECT_TRUE(Form->isVisible());
    // Since nothing was stored, a second save after the path is corrected gives one message and
    // not two.
    EXPECT_EQ(CountOf("FIDO.TECH"), 0);
    Form->done(QDialog::Rejected);
}

TEST_F(EditorSave, EchomailIsNamedInTheEchoTossLogOncePerArea)
{
    home.Configure([this](TConfiguration& c) {
        c.Ini().WriteString("Path", "EchoTossLog", Mail + "echotoss.log");
    });
    home.S().Configuration->Ini().WriteString("Path", "EchoTossLog", Mail + "echotoss.log");
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "News"});
    EnterText();
    SetText(*Form, {"Hello", "XC: RU.JAM"});
    Form->MessageSave->trigger();
    ASSERT_TRUE(Form->MsgSaved);
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "More"});
    EnterText();
    Form->MessageSave->trigger();
    const std::string log = ReadText(Mail + "echotoss.log");
    EXPECT_NE(log.find("FIDO.TECH"), std::string::npos);
    EXPECT_NE(log.find("RU.JAM"), std::string::npos);
    // The first and the last occurrence are the same, so the area is listed once although two
    // messages were written to it.
    EXPECT_EQ(log.find("FIDO.TECH"), log.rfind("FIDO.TECH"));
    EXPECT_EQ(log.find("NETMAIL"), std::string::npos);
}

}  // namespace

namespace {

// With the area window running: the row of the area written to is recounted, and the area
// window's timer runs the editor's clock while the editor is in front.
TEST(EditorWithAreaWindow, RecountsTheRowAndShowsTheClock)
{
    TTestHome home;
    const std::string mail = home.Path + "mail/";
    // The area list is read at the start, so the configuration has to be written before
    // home.Start(); "-$" marks a Squish base.
    WriteText(mail + "SQUISH.CFG", "EchoArea FIDO.TECH " + mail + "fidotech -$\n");
    MakeMsgArea(mail + "unused", 0, 0);
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    ASSERT_EQ(Column(form->AreaListView, TFormMain::colMsgs), QStringList({"0"}));
    auto editor = std::make_unique<TFormEditor>(home.S());
    editor->Prepare(TEditorMode::New, home.S().Areas->FindArea("FIDO.TECH"),
                    {"", "", "All", "", "Hi"}, {});
    editor->show();
    editor->activateWindow();
    // The clock is shown for the editor in front, so its window must be active before the timer
    // runs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->Editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(editor->HasLines());
    ftn::SetNowOverride(ftn::EncodeDateTime(2026, 12, 21, 2, 4, 1));
    // The timer's handler is called directly, so the test does not wait for a tick and the clock
    // shows exactly the time set above.
    form->TimerMainTimer();
    // Switched off at once, so that the save below is dated by the real clock.
    ftn::SetNowOverride(0);
    EXPECT_EQ(editor->StatusPanels[3]->text(), "02:04:01");
    editor->MessageSave->trigger();
    ASSERT_TRUE(editor->MsgSaved);
    // The row went from 0 to 1 through the save alone; the test does not ask for a recount.
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs), QStringList({"1"}));
    editor.reset();
}

}  // namespace

namespace {

using EditorModes = TEditorTest;

TEST_F(EditorModes, AnswersInAnotherAreaCarryTheReplyKludgeButNoLink)
{
    // The source has a REPLY kludge of its own, so that a reply and a comment lead to different
    // values.
    const TOrigMsgInfo orig = WriteSource("SU.MSG", "Anna Karenina", "2:463/10",
                                          {"\x01REPLY: 2:463/1 0badcafe", "First line"});
    ASSERT_EQ(orig.SrcReplyId, "2:463/1 0badcafe");
    // A reply points to the source message, so it carries the source's MSGID. A comment points to
    // the message which the source answers, so it carries the source's own REPLY.
    struct {
        TEditorMode Mode;
        std::string Reply;
    } cases[] = {{TEditorMode::CommentOtherArea, orig.SrcReplyId},
                 {TEditorMode::ReplyOtherArea, orig.SrcMsgId},
                 {TEditorMode::Comment, orig.SrcReplyId}};
    int written = 0;
    for (const auto& c : cases) {
        const char* target = c.Mode == TEditorMode::Comment ? "SU.MSG" : "FIDO.TECH";
        Open(c.Mode, target, {"", "", "Anna", "", "Question"}, orig);
        EnterText();
        Form->MessageSave->trigger();
        ASSERT_TRUE(Form->MsgSaved);
        auto base = OpenBase(target);
        // FIDO.TECH gets two messages in this loop, so the one just written is the last and not a
        // fixed number.
        ftn::TMailMsg* m = base->GotoMsg(base->MsgCount());
        EXPECT_EQ(m->GetKludge("REPLY"), c.Reply);
        // The link is a message number and has a meaning only inside one base: number 1 of SU.MSG
        // would be some other message in FIDO.TECH.
        EXPECT_EQ(m->GetReplyTo(), c.Mode == TEditorMode::Comment ? 1 : 0);
        ++written;
    }
    EXPECT_EQ(written, 3);
}

TEST_F(EditorModes, ClosingKeepsTheSenderNameAndTheWordWrapForTheNextMessage)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    Form->EditFromName->setEditText("Ivan P.");
    Form->MessageWordWrap->trigger();
    Form->done(QDialog::Rejected);
    // Closing stores the sender and the word wrap even when the message is dropped.
    EXPECT_EQ(home.S().Context->FromName, "Ivan P.");
    EXPECT_TRUE(home.S().Settings->ReadBool("TFormEditor", "WordWrap", false));
    EXPECT_TRUE(home.S().Settings->ValueExists("TFormEditor", "NormPos"));
    // Turned off by hand, so the checked state after the next opening can come only from the
    // stored settings.
    Form->MessageWordWrap->setChecked(false);
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EXPECT_EQ(Form->EditFromName->currentText(), "Ivan P.");
    EXPECT_TRUE(Form->MessageWordWrap->isChecked());
    EXPECT_EQ(Form->Editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    Form->done(QDialog::Rejected);
}

TEST_F(EditorModes, AnAreasOwnSenderAndTemplateAndTheChosenTemplate)
{
    home.S().AreaDefs->WriteString("FIDO.TECH", "SysOpName", "Tech Sysop");
    home.S().AreaDefs->WriteString("FIDO.TECH", "TemplateName", "tech.tpl");
    WriteText(home.ProfileDir + "tech.tpl", "Tech template for @TName\n");
    WriteText(home.ProfileDir + "choice.tpl", "Chosen template\n");
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EXPECT_EQ(Form->TemplateName, "tech.tpl");
    EXPECT_EQ(Form->EditFromName->currentText(), "Tech Sysop");
    EnterText();
    EXPECT_EQ(Text().value(0), "Tech template for All");
    Form->done(QDialog::Rejected);
    // The area's own name is not carried to the next message.
    EXPECT_EQ(home.S().Context->FromName, "Ivan Petrov");

    // The chosen template goes before the area's own tech.tpl, which is still set.
    Form->TemplateChoice = "choice.tpl";
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    EXPECT_EQ(Text().value(0), "Chosen template");
    Form->done(QDialog::Rejected);
    Form->TemplateChoice.clear();
    Open(TEditorMode::New, "SU.MSG", {"", "", "All", "", "S"});
    // SU.MSG names no template of its own and nothing is chosen now, so the default one is taken.
    EXPECT_EQ(Form->TemplateName, "Kestro.Tpl");
    Form->done(QDialog::Rejected);
}

TEST_F(EditorModes, ExecuteRunsModallyAndAnswersWhetherTheMessageWasWritten)
{
    // Execute returns only when the dialog has closed, so the typing and the save are queued
    // beforehand as a hook.
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* editor = qobject_cast<TFormEditor*>(d);
        ASSERT_NE(editor, nullptr);
        editor->activateWindow();
        // The focus can be set reliably only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        editor->Editor->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(editor->Editor, "Hello");
        QTest::keyClick(editor, Qt::Key_F2);
    });
    EXPECT_EQ(Form->Execute(TEditorMode::New, Area("FIDO.TECH"), {"", "", "All", "", "S"}, {}),
              QDialog::Accepted);
    EXPECT_EQ(CountOf("FIDO.TECH"), 1);
    // Escape comes before the text area is entered, so the editor closes without asking and the
    // count stays at 1.
    home.Hooks().Dialogs.push_back([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(Form->Execute(TEditorMode::New, Area("FIDO.TECH"), {"", "", "All", "", "S"}, {}),
              QDialog::Rejected);
    EXPECT_EQ(CountOf("FIDO.TECH"), 1);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
}

}  // namespace
