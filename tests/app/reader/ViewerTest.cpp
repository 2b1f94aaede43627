// The reader window, opened from the area window and driven with real keys: where it opens, the
// header and the coloured body, navigation and its enabled states, the twit list, going to a
// number, the replies menu, and what closing stores.
#include <QAction>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolBar>

#include "ByteCursor.h"
#include "IPopup.h"
#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

// The colour a header label is drawn in.
QColor Colour(TFormViewer* v, const char* label)
{
    return Part<QLabel>(v, label)->palette().color(QPalette::WindowText);
}

// The tests build message areas in a temporary home, open the reader through the main window and
// drive it with key presses and menu actions, then check labels, body, stored settings and
// launched programs. Areas and configuration changes come before Start, which loads them; a few
// tests alter the live Profile or Configuration afterwards. Message boxes and dialogs are answered
// through MessageBoxHook and DialogHooks, filled before the key or action that needs them. Tests
// of this fixture share its home and form, while the parameterised suites make their own.
class Viewer : public ::testing::Test {
protected:
    TReaderHome home;

    // Starts the program and keeps its main window in form, then opens the area from it. A failed
    // opening is recorded but does not stop the test, so callers assert the pointer before using
    // it. To open an area a second time the tests call home.Open with the same form, as this would
    // start the program again.
    TFormViewer* OpenArea(const QString& tag)
    {
        form = home.Start();
        TFormViewer* v = home.Open(*form, tag);
        EXPECT_TRUE(v) << tag.toStdString();
        return v;
    }
    // The number of the message shown, from LabelMsgNum.
    int Shown(TFormViewer* v) { return Label(v, "LabelMsgNum").section(' ', 0, 0).toInt(); }

    // Declared after home, so it is destroyed first and the main window is gone before its home
    // directory.
    std::unique_ptr<TFormMain> form;
};

struct TStartCase {
    const char* Name;
    // The number stored in the base before the reader opens; 0 stands for nothing read.
    int LastRead;
    bool AutoNext;
    int Shown;
};
void PrintTo(const TStartCase& row, std::ostream* os)
{
    *os << row.Name;
}

class ViewerStart : public ::testing::TestWithParam<TStartCase> {};

TEST_P(ViewerStart, OpensAtTheLastReadPosition)
{
    const TStartCase& c = GetParam();
    TReaderHome home;
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(10), c.LastRead);
    home.Home.Configure(
        [&](TConfiguration& cfg) { cfg.SetBool(settings::DispAutoNext, c.AutoNext); });
    auto form = home.Start();
    TFormViewer* v = home.Open(*form, "FIDO.TEST");
    ASSERT_TRUE(v);
    EXPECT_EQ(Label(v, "LabelMsgNum"), QString("%1 of 10").arg(c.Shown));
    EXPECT_EQ(BodyLines(v), QStringList({QString("Text of message %1").arg(c.Shown)}));
    EXPECT_EQ(v->windowTitle(), "FIDO.TEST (2:5020/1042.7)");
    EXPECT_TRUE(Body(v)->hasFocus());
    // Ctrl+S comes back to where the area opened; with nothing read it does nothing.
    Press(v, Qt::Key_End, Qt::ControlModifier);
    Press(v, Qt::Key_Left);
    Press(v, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Label(v, "LabelMsgNum"), QString("%1 of 10").arg(c.LastRead == 0 ? 9 : c.Shown));
    v->close();
}

// AutoNext opens one past the last-read number, so 5 gives 6, but 10 of 10 has no next message and
// stays at 10. With nothing read the area opens at 1 rather than 0.
INSTANTIATE_TEST_SUITE_P(Cases, ViewerStart,
                         ::testing::Values(TStartCase{"NothingRead", 0, true, 1},
                                           TStartCase{"AutoNext", 5, true, 6},
                                           TStartCase{"NoAutoNext", 5, false, 5},
                                           TStartCase{"AllRead", 10, true, 10}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Viewer, NetmailHeaderShowsEveryLabel)
{
    std::vector<TMsgSpec> msgs(3);
    msgs[0].Subject = "Question";
    msgs[1].From = "Ivan Petrov";
    msgs[1].FromAddr = "2:5020/1042.7";
    msgs[1].To = "Anna Smirnova";
    msgs[1].ToAddr = "2:5020/77";
    msgs[1].Subject = "Re:\tQuestion";
    msgs[1].Attr = {ftn::maPrivate, ftn::maLocal, ftn::maSent};
    msgs[1].ReplyTo = 1;
    msgs[1].Written = ftn::EncodeDateTime(2026, 12, 14, 19, 40, 12);
    msgs[2].To = "Ivan Petrov";
    msgs[2].ToAddr = "2:5020/1042.7";
    msgs[2].ReplyTo = 2;
    home.AddArea("NETMAIL", ftn::msOpus, msgs, 1);
    TFormViewer* v = OpenArea("NETMAIL");
    ASSERT_TRUE(v);
    // *.MSG keeps one reply link per message: the reply to message 2 is message 3.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "2 of 3  -1  +3");
    EXPECT_EQ(Label(v, "LabelFromName"), "Ivan Petrov");
    EXPECT_EQ(Label(v, "LabelFromAddr"), "2:5020/1042.7");
    EXPECT_EQ(Label(v, "LabelToName"), "Anna Smirnova");
    EXPECT_EQ(Label(v, "LabelToAddr"), "2:5020/77");
    EXPECT_TRUE(Part<QLabel>(v, "LabelToAddr")->isVisible());
    EXPECT_EQ(Label(v, "LabelMsgWritten"), "14 Dec 2026  19:40:12");
    EXPECT_EQ(Label(v, "LabelFlags"), "Pvt  Snt  Loc");
    EXPECT_EQ(Label(v, "LabelSubj"), "Re:Question");
    EXPECT_FALSE(Part<QLabel>(v, "LabelSelected")->isVisible());
    // The user's own name at the user's own address is red; another's stays black.
    EXPECT_EQ(Colour(v, "LabelFromName"), QColor(Qt::red));
    EXPECT_EQ(Colour(v, "LabelFromAddr"), QColor(Qt::red));
    EXPECT_EQ(Colour(v, "LabelToName"), QColor(Qt::black));
    EXPECT_TRUE(v->SenderIsMe());
    EXPECT_EQ(Colour(v, "LabelMsgNum"), QColor(0x80, 0, 0));
    EXPECT_TRUE(Part<QLabel>(v, "LabelFromName")->font().bold());
    // Showing a message counts a reading of it.
    EXPECT_EQ(v->MB.Msg()->GetTimesRead(), 1);

    Press(v, Qt::Key_Right);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "3 of 3  -2");
    EXPECT_EQ(Colour(v, "LabelFromName"), QColor(Qt::black));
    EXPECT_EQ(Colour(v, "LabelToName"), QColor(Qt::red));
    EXPECT_FALSE(v->SenderIsMe());
    v->close();
}

TEST_F(Viewer, EchomailTakesOriginAndReplyAddresses)
{
    std::vector<TMsgSpec> msgs(1);
    msgs[0].FromAddr = "2:5020/1042.7";  // the header's address; the origin line wins
    msgs[0].Lines = {"\x01REPLY: 2:5030/15 1a2b3c4d", "Hello", " * Origin: Far away (2:280/464)"};
    msgs[0].To = "Sergey";
    home.AddArea("RU.CHAT", ftn::msJAM, msgs);
    TFormViewer* v = OpenArea("RU.CHAT");
    ASSERT_TRUE(v);
    EXPECT_EQ(Label(v, "LabelFromAddr"), "2:280/464");
    EXPECT_EQ(Label(v, "LabelToAddr"), "2:5030/15");
    EXPECT_FALSE(Part<QLabel>(v, "LabelToAddr")->isVisible());
    v->close();
}

TEST_F(Viewer, BodyLinesTakeTheirColourClassesAndKludgesToggle)
{
    std::vector<TMsgSpec> msgs(1);
    msgs[0].Lines = {"\x01MSGID: 2:5020/77 1a2b3c4d",
                     "Hello",
                     "  AB> quoted",
                     "--- Kestro",
                     " * Origin: Home (2:5020/77)",
                     "SEEN-BY: 5020/77 100",
                     "\x01PATH: 5020/77"};
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    home.Home.Configure([](TConfiguration& c) { c.Colors.SetValue("Quoting", "255"); });
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    EXPECT_EQ(BodyLines(v),
              QStringList({"Hello", "  AB> quoted", "--- Kestro", " * Origin: Home (2:5020/77)"}));
    EXPECT_EQ(LineColor(v, 0), QColor(Qt::black));
    EXPECT_EQ(LineColor(v, 1), QColor(255, 0, 0)) << "the configured Quoting colour";
    EXPECT_EQ(LineColor(v, 2), QColor(Qt::black));
    EXPECT_EQ(LineColor(v, 3), QColor(0, 0x80, 0));
    EXPECT_FALSE(Action(v, "ActionKludge")->isChecked());

    Press(v, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(Action(v, "ActionKludge")->isChecked());
    // The writer may add kludges of its own (CHRS); each shown line is looked up by its text.
    const QStringList lines = BodyLines(v);
    const int msgId = int(lines.indexOf(QRegularExpression("^\\^MSGID: 2:5020/77 .*")));
    const int seenBy = int(lines.indexOf("SEEN-BY: 5020/77 100"));
    const int path = int(lines.indexOf("^PATH: 5020/77"));
    ASSERT_GE(msgId, 0) << lines.join("|").toStdString();
    ASSERT_GE(seenBy, 0);
    ASSERT_GE(path, 0);
    EXPECT_EQ(lines.size(), 7 + lines.filter(QRegularExpression("^\\^CHRS")).size());
    for (int line : {msgId, seenBy, path}) EXPECT_EQ(LineColor(v, line), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 1");
    v->close();
    // The choice is kept for the next reader window.
    EXPECT_TRUE(home.S().Settings->ReadBool("TFormViewer", "Kludge", false));
}

TEST_F(Viewer, NpdMessagesUseTheVariableFont)
{
    std::vector<TMsgSpec> msgs(2);
    msgs[1].Attr = {ftn::maNPD};
    home.AddArea("FIDO.TEST", ftn::msJAM, msgs);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    home.S().Profile.FixedFont.Font = QFont("Monospace", 11);
    home.S().Profile.VariableFont.Font = QFont("Sans Serif", 13);
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Body(v)->font().pointSize(), 13);
    Press(v, Qt::Key_Left);
    EXPECT_EQ(Body(v)->font().pointSize(), 11);
    v->close();
}

TEST_F(Viewer, NavigationKeysAndEnabledStates)
{
    std::vector<TMsgSpec> msgs = Plain(5);
    msgs[2].ReplyTo = 1;  // 3 answers 1
    msgs[3].ReplyTo = 1;  // 4 answers 1
    home.AddArea("FIDO.TEST", ftn::msJAM, msgs);
    // Page Down only scrolls here; reading on with it has tests of its own.
    home.Home.Configure([](TConfiguration& c) { c.SetBool(settings::PageDownReadsOn, false); });
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 5  +3  +4");
    EXPECT_FALSE(Action(v, "MessagesPrev")->isEnabled());
    EXPECT_FALSE(Action(v, "MessagesFirst")->isEnabled());
    EXPECT_TRUE(Action(v, "MessagesLast")->isEnabled());
    EXPECT_FALSE(Action(v, "MessagesPrevTopic")->isEnabled());
    EXPECT_TRUE(Action(v, "MessagesNextTopic")->isEnabled());

    Press(v, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Shown(v), 5);
    EXPECT_FALSE(Action(v, "MessagesLast")->isEnabled());
    EXPECT_TRUE(Action(v, "MessagesFirst")->isEnabled());
    EXPECT_FALSE(v->Nav.GoingForward);
    Press(v, Qt::Key_Left);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "4 of 5  -1");
    Press(v, Qt::Key_Minus);  // prev topic: the answered message
    EXPECT_EQ(Shown(v), 1);
    Press(v, Qt::Key_Home, Qt::ControlModifier);  // at message 1 nothing moves
    EXPECT_EQ(Shown(v), 1);
    Press(v, Qt::Key_Right);
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Shown(v), 3);
    Press(v, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Shown(v), 1);
    EXPECT_TRUE(v->Nav.GoingForward);
    // Keypad minus is "prev topic" too; a message that answers nothing stays.
    Press(v, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(Shown(v), 1);
    // The other keys of the table scroll the body and pass no further.
    Press(v, Qt::Key_Down);
    Press(v, Qt::Key_PageDown);
    EXPECT_EQ(Shown(v), 1);
    // Two replies: keypad plus opens the replies menu.
    Press(v, Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_TRUE(Menu(v, "RepliesMenu")->isVisible());
    Menu(v, "RepliesMenu")->hide();
    v->close();
}

TEST_F(Viewer, EmptyAreaShowsNothingAndAsksToExit)
{
    home.AddArea("FIDO.EMPTY", ftn::msSquish, {});
    TFormViewer* v = OpenArea("FIDO.EMPTY");
    ASSERT_TRUE(v);
    QPointer<TFormViewer> guard(v);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "0 of 0");
    EXPECT_EQ(Label(v, "LabelFromName"), "");
    EXPECT_EQ(Label(v, "LabelSubj"), "");
    EXPECT_FALSE(Body(v)->isVisible());
    for (QAction* a :
         {Action(v, "MessagesPrev"), Action(v, "MessagesFirst"), Action(v, "MessagesLast"),
          Action(v, "MessagesPrevTopic"), Action(v, "MessagesNextTopic"),
          Action(v, "ActionNdlLookupOrigin"), Action(v, "ActionNdlLookupDest")})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(Action(v, "MessagesNext")->isEnabled());
    // Kludges and the start message have nothing to show.
    Action(v, "ActionKludge")->trigger();
    Action(v, "GoToStartItem")->trigger();
    EXPECT_EQ(Label(v, "LabelMsgNum"), "0 of 0");

    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Action(v, "MessagesNext")->trigger();
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Exit area?"}));
    EXPECT_TRUE(v->isVisible());
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    Action(v, "MessagesNext")->trigger();
    EXPECT_FALSE(guard && guard->isVisible());
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(home.S().OpenViewers.Count(), 0);
}

TEST_F(Viewer, NextAtTheEndAsksExitAreaAndYesCloses)
{
    home.AddArea("FIDO.TEST", ftn::msOpus, Plain(2), 2);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    QPointer<TFormViewer> guard(v);
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Press(v, Qt::Key_Right);
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Exit area?"}));
    EXPECT_EQ(Shown(v), 2);
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    Press(v, Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

struct TTwitCase {
    const char* Name;
    std::vector<int> Twits;  // message numbers whose sender is a twit
    int Start;               // last-read number (DispAutoNext off)
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Shown;      // the message shown afterwards
    bool AsksExit;  // "Exit area?" was asked
};
void PrintTo(const TTwitCase& row, std::ostream* os)
{
    *os << row.Name;
}

class ViewerTwit : public ::testing::TestWithParam<TTwitCase> {};

TEST_P(ViewerTwit, SkipsTwitsInTheDirectionOfTheStep)
{
    const TTwitCase& c = GetParam();
    std::vector<TMsgSpec> msgs = Plain(6);
    for (int n : c.Twits) msgs[n - 1].From = "Bad Guy";
    TReaderHome home;
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs, c.Start);
    home.Home.Configure([](TConfiguration& cfg) {
        cfg.SetBool(settings::DispAutoNext, false);
        cfg.TwitList = {"N|Bad Guy"};
    });
    auto form = home.Start();
    TFormViewer* v = home.Open(*form, "FIDO.TEST");
    ASSERT_TRUE(v);
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Press(v, c.Key, c.Mods);
    EXPECT_EQ(Label(v, "LabelMsgNum").section(' ', 0, 0).toInt(), c.Shown);
    EXPECT_EQ(home.Hooks().Boxes.Shown.contains("Exit area?"), c.AsksExit);
    v->close();
}

// Right from 2 meets twits 3 and 4 and stops at 5. Right from 5 meets twit 6 with nothing behind
// it, so the reader asks to exit and, after No, is still at 5. The jumps do the same: End lands on
// twit 6, passes 5 and stops at 4, while Home lands on twit 1, passes 2 and stops at 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerTwit,
    ::testing::Values(
        TTwitCase{"ForwardOverTwo", {3, 4}, 2, Qt::Key_Right, Qt::NoModifier, 5, false},
        TTwitCase{"BackwardOverTwo", {3, 4}, 5, Qt::Key_Left, Qt::NoModifier, 2, false},
        // Below message 3 the direction turns forward: back from 2 onto twit 1 goes on to 2.
        TTwitCase{"BackOntoFirstTurnsForward", {1}, 2, Qt::Key_Left, Qt::NoModifier, 2, false},
        TTwitCase{"TwitAtTheEndAsksExit", {6}, 5, Qt::Key_Right, Qt::NoModifier, 5, true},
        TTwitCase{"LastIsTwitGoesBack", {5, 6}, 2, Qt::Key_End, Qt::ControlModifier, 4, false},
        TTwitCase{"FirstIsTwitGoesOn", {1, 2}, 4, Qt::Key_Home, Qt::ControlModifier, 3, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Viewer, AHiddenFirstMessageOpensOnTheNextShown)
{
    std::vector<TMsgSpec> msgs = Plain(3);
    msgs[0].From = "Bad Guy";
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    home.Home.Configure([](TConfiguration& cfg) { cfg.TwitList = {"N|Bad Guy"}; });
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "2 of 3");
    v->close();
}

TEST_F(Viewer, ThousandsOfTwitsInARowAreSkippedWithoutRecursion)
{
    std::vector<TMsgSpec> msgs = Plain(5002);
    // Indexes 1 to 5000 are messages 2 to 5001, which leaves 1 and 5002 as the ordinary messages
    // at either end. One key press has to cross the whole run, so a nested call for each twit
    // would go 5000 deep.
    for (int i = 1; i <= 5000; ++i) msgs[i].From = "Bad Guy";
    home.AddArea("FIDO.FLOOD", ftn::msJAM, msgs);
    home.Home.Configure([](TConfiguration& cfg) { cfg.TwitList = {"N|Bad Guy"}; });
    TFormViewer* v = OpenArea("FIDO.FLOOD");
    ASSERT_TRUE(v);
    EXPECT_EQ(Shown(v), 1);
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Shown(v), 5002);
    Press(v, Qt::Key_Left);
    EXPECT_EQ(Shown(v), 1);
    v->close();
}

TEST_F(Viewer, GoToMsgTakesDigitsOnly)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(12));
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    auto* edit = v->findChild<QLineEdit*>("EditMsgNum");
    Press(v, Qt::Key_G, Qt::AltModifier);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_FALSE(Part<QLabel>(v, "LabelMsgNum")->isVisible());
    EXPECT_EQ(edit->text(), "1");
    // Letters (the reply key among them) and arrows are discarded; digits are typed.
    QTest::keyClicks(edit, "1q1x");
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->text(), "11");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(Part<QLabel>(v, "LabelMsgNum")->isVisible());
    EXPECT_EQ(Shown(v), 11);

    struct {
        const char* Typed;
        Qt::Key End;
        int Shown;
    } cases[] = {{"0", Qt::Key_Return, 11},
                 {"13", Qt::Key_Return, 11},
                 {"", Qt::Key_Return, 11},
                 {"4", Qt::Key_Escape, 11},
                 {"4", Qt::Key_Enter, 4}};
    for (const auto& c : cases) {
        QTest::mouseDClick(Part<QLabel>(v, "LabelMsgNum"), Qt::LeftButton);
        ASSERT_TRUE(edit->isVisible()) << c.Typed;
        edit->clear();
        QTest::keyClicks(edit, c.Typed);
        QTest::keyClick(edit, c.End);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Shown(v), c.Shown) << c.Typed;
        EXPECT_TRUE(v->isVisible()) << "Esc in the field does not close the window";
    }
    // Previewed keys work again.
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Shown(v), 5);
    v->close();
}

TEST_F(Viewer, RepliesMenuListsRepliesAndShowsTheChosenOne)
{
    std::vector<TMsgSpec> msgs = Plain(4);
    msgs[1].From = "Bob & Co";
    msgs[1].FromAddr = "2:5020/200";
    msgs[1].ReplyTo = 1;
    msgs[1].Written = ftn::EncodeDateTime(2024, 6, 1, 10, 15, 30);
    msgs[3].From = "Carol";
    msgs[3].Lines = {"Text", " * Origin: Carol's (2:5020/300.1)"};
    msgs[3].ReplyTo = 1;
    msgs[3].Written = ftn::EncodeDateTime(2024, 6, 2, 8, 0, 0);
    home.AddArea("FIDO.TEST", ftn::msJAM, msgs);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    Press(v, Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_TRUE(Menu(v, "RepliesMenu")->isVisible());
    // The menu opens 5 and 43 pixels into the body.
    EXPECT_EQ(Menu(v, "RepliesMenu")->pos(), Body(v)->mapToGlobal(QPoint(5, 43)));
    QStringList captions;
    for (QAction* a : Menu(v, "RepliesMenu")->actions()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"+ 2 : Bob && Co (2:5020/200)  01 Jun 2024  10:15:30",
                                     "+ 4 : Carol (2:5020/300.1)  02 Jun 2024  08:00:00"}));
    // Building the menu leaves the shown message current.
    EXPECT_EQ(v->MB.CurrentNo(), 1);
    Menu(v, "RepliesMenu")->actions().at(1)->trigger();
    Menu(v, "RepliesMenu")->hide();
    EXPECT_EQ(Label(v, "LabelMsgNum"), "4 of 4  -1");
    v->close();
}

TEST_F(Viewer, ClosingStoresTheShownNumberAndRecountsTheRow)
{
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, Plain(10), 6);
    home.Home.Configure([](TConfiguration& c) {
        c.SetInt(settings::ScanExecTime, setAfterEchoExit);
        c.SetText(settings::EchoProg, "toss-echo");
        c.SetText(settings::NetProg, "toss-net");
    });
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    EXPECT_EQ(Shown(v), 7);
    for (int i = 0; i < 4; ++i) Press(v, Qt::Key_Left);
    EXPECT_EQ(Shown(v), 3);
    home.S().EchomailPending = true;
    home.Home.Launched.clear();
    QPointer<TFormViewer> guard(v);
    Press(v, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetStyle(ftn::msSquish);
    base.Open();
    EXPECT_EQ(base.GetLastRead(), 3);
    base.Close();
    const QModelIndex row = form->AreaListView->currentIndex();
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(Cell(row, TFormMain::colNewLast), "7");
    // "After echo exit": only the pending kind runs.
    EXPECT_EQ(home.Home.Launched, QStringList({"program:toss-echo"}));
    EXPECT_FALSE(home.S().EchomailPending);
}

TEST_F(Viewer, ReopeningAnOpenAreaRestoresItsWindow)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3));
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    v->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(home.Open(*form, "FIDO.TEST"), v);
    EXPECT_FALSE(v->isMinimized());
    EXPECT_EQ(home.S().OpenViewers.Count(), 1);
    // Closing the area window closes the reader first, keeping its last-read number.
    QPointer<TFormViewer> guard(v);
    form->close();
    EXPECT_FALSE(guard && guard->isVisible());
}

// Message 2's frame says its data is shorter than its header: its header reads, its text does
// not. Its header must not stand over message 1's text, and answering it (Q) shows the error
// instead of ending the program.
TEST_F(Viewer, AMessageWhoseTextCannotBeReadShowsNoTextAndIsNotAnswered)
{
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3));
    std::string sqi = ReadText(path + ".sqi"), sqd = ReadText(path + ".sqd");
    const uint32_t frame = ftn::GetU32(reinterpret_cast<const uint8_t*>(sqi.data()) + 12);
    ftn::PutU32(reinterpret_cast<uint8_t*>(sqd.data()) + frame + 16, 100);  // msg_length
    WriteText(path + ".sqd", sqd);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    ASSERT_EQ(BodyLines(v), QStringList({"Text of message 1"}));
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Shown(v), 2);
    ASSERT_FALSE(home.Hooks().Boxes.Shown.isEmpty());
    const QString error = home.Hooks().Boxes.Shown.back();
    EXPECT_TRUE(error.startsWith("Invalid frame length")) << error.toStdString();
    EXPECT_FALSE(BodyLines(v).contains("Text of message 1"));
    home.Hooks().Boxes.Shown.clear();
    Press(v, Qt::Key_Q);
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({error}));
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    v->close();
}

// A line without blanks is laid out in a time that grows with the square of its length when
// wrapped. The view breaks it into pieces of a bounded length; the stored line stays whole.
TEST_F(Viewer, ALongLineWithoutBlanksIsShownInBoundedPieces)
{
    TMsgSpec longLine;
    longLine.Lines = {std::string(200000, 'x'), "short line"};
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, {longLine});
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    if (!Action(v, "WordWrapItem")->isChecked()) Press(v, Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(Action(v, "WordWrapItem")->isChecked());
    const QStringList lines = BodyLines(v);
    ASSERT_FALSE(lines.isEmpty());
    qsizetype longest = 0, xs = 0;
    for (const QString& l : lines) {
        longest = std::max(longest, l.size());
        xs += l.count(QLatin1Char('x'));
    }
    EXPECT_LE(longest, 1000);
    EXPECT_EQ(xs, 200000);
    EXPECT_EQ(lines.back(), "short line");
    v->close();
    ftn::TMsgBase base;
    base.SetStyle(ftn::msSquish);
    base.SetPathName(path);
    base.Open();
    const ftn::TStringList stored = base.GotoMsg(1)->GetLines();
    EXPECT_TRUE(std::find(stored.begin(), stored.end(), std::string(200000, 'x')) != stored.end());
}

TEST_F(Viewer, BaseThatCannotBeOpenedLeavesAnEmptyWindow)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(2));
    const std::string sqd = home.Home.Path + "mail/FIDO.TEST.sqd";
    WriteText(sqd, "broken");
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_FALSE(home.Hooks().Boxes.Shown.front().isEmpty());
    EXPECT_EQ(Label(v, "LabelMsgNum"), "0 of 0");
    EXPECT_FALSE(Body(v)->isVisible());
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Press(v, Qt::Key_Right);
    EXPECT_TRUE(v->isVisible());
    v->close();
}

TEST_F(Viewer, WebAndMailAddressesOpenThroughTheDesktopOnly)
{
    std::vector<TMsgSpec> msgs(1);
    msgs[0].Lines = {"See https://example.org/page and file:///etc/passwd or ivan@example.org"};
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    QStringList anchors;
    for (QTextBlock b = Body(v)->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(anchors, QStringList({"https://example.org/page", "mailto:ivan@example.org"}));
    home.Home.Launched.clear();
    emit Body(v)->anchorClicked(QUrl("https://example.org/page"));
    emit Body(v)->anchorClicked(QUrl("file:///etc/passwd"));
    EXPECT_EQ(home.Home.Launched, QStringList({"url:https://example.org/page"}));
    v->close();

    // Without DetectURL nothing is marked.
    home.S().Configuration->SetBool(settings::DetectURL, false);
    v = home.Open(*form, "FIDO.TEST");
    ASSERT_TRUE(v);
    bool anyAnchor = false;
    for (QTextBlock b = Body(v)->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            anyAnchor |= it.fragment().charFormat().isAnchor();
    EXPECT_FALSE(anyAnchor);
    v->close();
}

TEST_F(Viewer, ContextMenuIsTheActionsMenu)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(1));
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    EXPECT_EQ(Part<TIndirectPopupMenu>(v, "ViewerPopup")->MenuItem, Menu(v, "ActionsMenu"));
    EXPECT_EQ(Part<TIndirectPopupMenu>(v, "ViewerPopup")->Items(), 0);
    emit Body(v)->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(Part<TIndirectPopupMenu>(v, "ViewerPopup")->Shown(), Menu(v, "ActionsMenu"));
    EXPECT_TRUE(Menu(v, "ActionsMenu")->actions().contains(Action(v, "MsgReply")));
    Menu(v, "ActionsMenu")->hide();
    v->close();
}

TEST_F(Viewer, MenusAndToolbarsCarryTheCommands)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(1));
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    QStringList menus;
    for (QMenu* m : {Menu(v, "MessageMenu"), Menu(v, "ActionsMenu"), Menu(v, "SelectionMenu"),
                     Menu(v, "NodelistMenu"), Menu(v, "OptionsMenu")})
        menus << m->title();
    EXPECT_EQ(menus, QStringList({"&Message", "&Actions", "&Selection", "&Nodelist", "&Options"}));
    for (QToolBar* bar :
         {Part<QToolBar>(v, "ToolBarMessages"), Part<QToolBar>(v, "ToolBarActions")})
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
    EXPECT_EQ(Action(v, "MessagesPrev")->toolTip(), "Prev (Left)");
    EXPECT_EQ(Action(v, "MsgReply")->shortcut(), QKeySequence(Qt::Key_Q));
    EXPECT_TRUE(Action(v, "MsgReply")->isEnabled());  // the area holds messages
    EXPECT_EQ(Action(v, "WordWrapItem")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_W));
    Press(v, Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(Body(v)->lineWrapMode(), QTextEdit::WidgetWidth);
    v->close();
    EXPECT_TRUE(home.S().Settings->ReadBool("TFormViewer", "WordWrap", false));
}

TEST_F(Viewer, ChangedHeaderFontIsAppliedAndKept)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(1));
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* fonts = qobject_cast<QFontDialog*>(d);
        ASSERT_TRUE(fonts);
        QFont f = fonts->currentFont();
        f.setPointSize(17);
        fonts->setCurrentFont(f);
        d->accept();
    });
    Action(v, "ActionChangeHeaderFont")->trigger();
    EXPECT_EQ(Part<QLabel>(v, "LabelMsgNum")->font().pointSize(), 17);
    EXPECT_EQ(Part<QLabel>(v, "LabelSubj")->font().pointSize(), 17);
    EXPECT_TRUE(Part<QLabel>(v, "LabelSubj")->font().bold());
    EXPECT_FALSE(Part<QLabel>(v, "LabelFrom")->font().bold());
    // The value labels are as tall as their font and keep the room of a full date.
    QLabel* written = Part<QLabel>(v, "LabelMsgWritten");
    EXPECT_GE(written->width(), QFontMetrics(written->font()).horizontalAdvance(written->text()));
    v->close();
    EXPECT_NE(home.S().Settings->ReadString("TFormViewer", "HeaderFont", "").find(",17,"),
              std::string::npos);

    TFormViewer* again = home.Open(*form, "FIDO.TEST");
    ASSERT_TRUE(again);
    EXPECT_EQ(Part<QLabel>(again, "LabelMsgNum")->font().pointSize(), 17);
    again->close();
}

// What the reader reads, counted by the library: opening reads the index and the last-read
// record, each step one message, however large the area.
struct TIoCase {
    const char* Name;
    ftn::TMsgBaseStyle Style;
    // For *.MSG these are file names inside the area's folder; for the other formats they are
    // extensions put on the base's path.
    std::vector<const char*> IndexFiles;
};
void PrintTo(const TIoCase& row, std::ostream* os)
{
    *os << row.Name;
}

class ViewerIo : public ::testing::TestWithParam<TIoCase> {};

TEST_P(ViewerIo, ReadsTheIndexAndTheShownMessageOnly)
{
    const TIoCase& c = GetParam();
    TReaderHome home;
    std::vector<TMsgSpec> msgs = Plain(2000);
    for (int i = 1; i < 2000; i += 10) msgs[i].ReplyTo = i;
    const std::string path = home.AddArea("FIDO.BIG", c.Style, msgs, 1000);
    auto form = home.Start();
    int64_t index = 0;
    for (const char* file : c.IndexFiles)
        index += ftn::FileSizeOf(c.Style == ftn::msOpus ? ftn::JoinPath(path, file)
                                                        : ftn::ResolveExt(path, file));
    // The reader alone: the area window's own count of the row is not the reader's.
    ftn::IoStats.Reset();
    auto* v = new TFormViewer(form->Session, home.S().Areas->FindArea("FIDO.BIG"));
    v->show();
    v->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Label(v, "LabelMsgNum").startsWith("1001 of 2000"));
    // The base holds well over 100 kB; its header, the message and the replies' headers take
    // a few.
    EXPECT_LE(int64_t(ftn::IoStats.BytesRead), index + 4096);
    for (int step = 0; step < 5; ++step) {
        ftn::IoStats.Reset();
        Press(v, Qt::Key_Right);
        // The message's header and text, and the headers of its replies.
        EXPECT_LE(int64_t(ftn::IoStats.BytesRead), 2048) << "step " << step;
        EXPECT_LE(int64_t(ftn::IoStats.Reads), 6) << "step " << step;
    }
    ftn::IoStats.Reset();
    v->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(int64_t(ftn::IoStats.BytesRead) > 0, true) << "the area window recounts the row";
}

// The same limits hold for three formats; only the index size added to the opening limit differs.
INSTANTIATE_TEST_SUITE_P(Formats, ViewerIo,
                         ::testing::Values(TIoCase{"Msg", ftn::msOpus, {"lastread"}},
                                           TIoCase{"Squish", ftn::msSquish, {".sqi", ".sql"}},
                                           TIoCase{"Jam", ftn::msJAM, {".jdx", ".jlr"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
