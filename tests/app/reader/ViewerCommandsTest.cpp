// The reader's commands driven through the reader with real keys: deletion with and without
// marks, marking, the export file, copy and move between formats, the template menu, and every
// writing command opening the editor with its mode and fields.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <fstream>

#include "AreasList.h"
#include "Editor.h"
#include "MainUnit.h"
#include "MsgsList.h"
#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

// A key on the body once the events are through, as a user presses it after a dialog closed.
void Key(TFormViewer* v, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QCoreApplication::processEvents();
    Press(v, key, mods);
}

// The number of the message shown, from LabelMsgNum.
int Shown(TFormViewer* v)
{
    // "4 of 9" gives 4. A text without a leading number, such as the "<no label>" of a missing
    // label, gives 0.
    return Label(v, "LabelMsgNum").section(' ', 0, 0).toInt();
}

// Counts through a base object of its own, so the number comes from the files and not from what a
// reader holds in memory.
int CountOf(const std::string& path, ftn::TMsgBaseStyle style)
{
    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetStyle(style);
    base.Open();
    return base.MsgCount();
}

// Queues the choice of `area` in the next run of the area chooser.
void ChooseArea(TUiHooks& hooks, const QString& area)
{
    // The area is captured by value because the handler runs later, when the command opens its
    // dialog. The cast is unchecked: the handler must stand in the queue exactly where the area
    // chooser comes up.
    hooks.Dialogs.push_back([area](QDialog* d) {
        auto* chooser = static_cast<TFormAreasList*>(d);
        chooser->ListAreas->setCurrentIndex(FindRow(chooser->ListAreas, 0, area));
        QTest::keyClick(chooser->ListAreas, Qt::Key_Return);
    });
}

// Fixture of the command tests. Each test adds its areas first, then calls OpenArea, and closes
// its readers itself.
class ViewerCommands : public ::testing::Test {
protected:
    // Starts the application and opens the reader at message `at`; 0 leaves it where it opened.
    // Call it once per test, after the last AddArea, since starting writes AREAS.BBS. A second
    // reader is opened with home.Open on the same form.
    TFormViewer* OpenArea(const QString& tag, int at)
    {
        form = home.Start();
        TFormViewer* v = home.Open(*form, tag);
        EXPECT_TRUE(v);
        if (v && at > 0) {
            v->DisplayMsg(v->MB.GotoMsg(at));
            EXPECT_EQ(Shown(v), at);
        }
        return v;
    }

    TReaderHome home;
    std::unique_ptr<TFormMain> form;
};

TEST_F(ViewerCommands, DeleteWithoutMarksShowsTheMessageBefore)
{
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, Plain(10));
    TFormViewer* v = OpenArea("FIDO.TEST", 5);
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    Key(v, Qt::Key_Delete);
    EXPECT_EQ(home.Hooks().Boxes.Shown.value(0), "Delete this message?");
    // Message 5 of 10 is gone, so nine are left and the reader steps back to 4.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "4 of 9");
    EXPECT_EQ(BodyLines(v), QStringList({"Text of message 4"}));
    // The first message deleted: the new first one is shown.
    v->DisplayMsg(v->MB.GotoMsg(1));
    Key(v, Qt::Key_Delete);
    // There is no message before the first, so the reader stays at number 1, which is now the
    // former message 2.
    EXPECT_EQ(BodyLines(v), QStringList({"Text of message 2"}));
    // No answers a "No".
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Key(v, Qt::Key_Delete);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 8");
    v->close();
    // Ten less the two confirmed deletions, read from the files after the reader closed.
    EXPECT_EQ(CountOf(path, ftn::msSquish), 8);
}

TEST_F(ViewerCommands, MarkedDeletionLeavesTheReaderOnTheMessageItStoodOn)
{
    home.AddArea("FIDO.TEST", ftn::msJAM, Plain(10));
    TFormViewer* v = OpenArea("FIDO.TEST", 2);
    // Space marks the message on the screen, so each one is shown before the key is pressed.
    for (int n : {2, 4, 9}) {
        v->DisplayMsg(v->MB.GotoMsg(n));
        Key(v, Qt::Key_Space);
        EXPECT_TRUE(Part<QLabel>(v, "LabelSelected")->isVisible());
    }
    v->DisplayMsg(v->MB.GotoMsg(6));
    // No answer is set for this question, so the test relies on the hooks confirming a box by
    // themselves.
    Key(v, Qt::Key_Delete);
    EXPECT_EQ(home.Hooks().Boxes.Shown.value(0), "Delete selected message(s)?");
    // Marked messages 2 and 4 stood before message 6, which moves up to 4; message 9 stood after
    // it and changes only the total, 10 - 3 = 7.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "4 of 7");
    EXPECT_EQ(BodyLines(v), QStringList({"Text of message 6"}));
    EXPECT_EQ(v->MarkedMsgs.Count(), 0);
    v->close();
}

// The bytes of a Squish base's three files.
std::string SquishBytes(const std::string& path)
{
    // All three files are joined into one string, so a single comparison shows whether anything in
    // the base changed.
    return ReadText(path + ".sqd") + "|" + ReadText(path + ".sqi") + "|" + ReadText(path + ".sql");
}

// The last body line of each message of a base, in order.
std::vector<std::string> Texts(const std::string& path, ftn::TMsgBaseStyle style)
{
    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetStyle(style);
    base.Open();
    std::vector<std::string> texts;
    // Message numbers run from 1. The last line is taken because control lines the writers add
    // stand ahead of the text; back() needs each message to have at least one line.
    for (int n = 1; n <= base.MsgCount(); ++n) texts.push_back(base.GotoMsg(n)->GetLines().back());
    return texts;
}

// The marked messages of a Squish area go as one batch: the others stay, and a batch the base
// refuses at its second delete (two index records naming one frame) writes nothing at all, not
// even the delete before the refused one.
TEST_F(ViewerCommands, AMarkedDeleteInASquishBaseIsOneBatch)
{
    const std::string good = home.AddArea("FIDO.TEST", ftn::msSquish, Plain(6));
    const std::string bad = home.AddArea("FIDO.BAD", ftn::msSquish, Plain(4));
    {
        // Message 3's index record names message 2's frame.
        const std::string sqi = ReadText(bad + ".sqi");
        // The stream lives in a block of its own, so the changed bytes are flushed to the file
        // before a reader opens the base.
        std::fstream f(bad + ".sqi", std::ios::binary | std::ios::in | std::ios::out);
        // An index record takes 12 bytes and begins with the 4-byte frame offset. Record 3 starts
        // at byte 24 and receives the offset from record 2, which starts at byte 12.
        f.seekp(2 * 12);
        f.write(sqi.data() + 12, 4);
    }
    // Marks the given messages, then goes to message 1 before deleting. Message 1 is in neither
    // list, so the reader stands on a message that has to stay.
    const auto markAndDelete = [](TFormViewer* v, std::initializer_list<int> marks) {
        for (int n : marks) {
            v->DisplayMsg(v->MB.GotoMsg(n));
            Key(v, Qt::Key_Space);
        }
        v->DisplayMsg(v->MB.GotoMsg(1));
        QCoreApplication::processEvents();
        Key(v, Qt::Key_Delete);
    };

    TFormViewer* v = OpenArea("FIDO.TEST", 1);
    markAndDelete(v, {2, 3, 5});
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Delete selected message(s)?"}));
    // Nothing before message 1 was deleted, so it keeps its number, and 6 - 3 = 3 are left.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 3");
    v->close();
    EXPECT_EQ(
        Texts(good, ftn::msSquish),
        (std::vector<std::string>{"Text of message 1", "Text of message 4", "Text of message 6"}));

    // The list of shown boxes grows over the whole test, so it is emptied before the second area's
    // boxes are counted.
    home.Hooks().Boxes.Shown.clear();
    v = home.Open(*form, "FIDO.BAD");
    ASSERT_TRUE(v);
    // Taken with the reader already open, so a write made by opening the base can't be mistaken
    // for one made by the batch.
    const std::string before = SquishBytes(bad);
    markAndDelete(v, {2, 4});
    // Two boxes: the question, then the error that reports the refused batch.
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 2);
    EXPECT_EQ(home.Hooks().Boxes.Shown[0], "Delete selected message(s)?");
    EXPECT_TRUE(home.Hooks().Boxes.Shown[1].contains("Message base is corrupted"))
        << home.Hooks().Boxes.Shown[1].toStdString();
    EXPECT_TRUE(SquishBytes(bad) == before) << "the refused batch wrote";
    // The reader still stands on its message and counts all four.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 4");
    v->close();
}

TEST_F(ViewerCommands, SpaceTwiceLeavesTheMessageUnmarked)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3));
    TFormViewer* v = OpenArea("FIDO.TEST", 2);
    Key(v, Qt::Key_Space);
    EXPECT_TRUE(v->MarkedMsgs.Has(2));
    EXPECT_TRUE(Part<QLabel>(v, "LabelSelected")->isVisible());
    Key(v, Qt::Key_Space);
    EXPECT_FALSE(v->MarkedMsgs.Has(2));
    EXPECT_FALSE(Part<QLabel>(v, "LabelSelected")->isVisible());
    // All, toggle, unmark through the Selection menu's actions.
    Action(v, "MsgSelAll")->trigger();
    EXPECT_EQ(v->MarkedMsgs.Count(), 3);
    // With all three messages marked, toggling leaves none.
    Action(v, "MsgSelToggle")->trigger();
    EXPECT_EQ(v->MarkedMsgs.Count(), 0);
    Action(v, "MsgSelNew")->trigger();
    // The reader stands on message 2 of 3. This command marks the messages after it and not the
    // one shown, so just 3 is marked.
    EXPECT_EQ(v->MarkedMsgs.Numbers(), (std::vector<int>{3}));
    Action(v, "MsgSelUnmark")->trigger();
    EXPECT_EQ(v->MarkedMsgs.Count(), 0);
    EXPECT_FALSE(Part<QLabel>(v, "LabelSelected")->isVisible());
    v->close();
}

// The area window's count of an area, as its row shows it.
int RowCount(TFormMain& form, const QString& tag)
{
    if (const QModelIndex row = FindRow(form.AreaListView, TFormMain::colEchoID, tag);
        row.isValid())
        return Cell(row, TFormMain::colMsgs).toInt();
    // -1 tells a missing row from an area that is listed with 0 messages.
    return -1;
}

TEST_F(ViewerCommands, MarksShowInTheOpenListAndTheAreaWindowCountsEveryDeletion)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(5));
    home.AddArea("FIDO.JAM", ftn::msJAM, Plain(1));
    TFormViewer* v = OpenArea("FIDO.TEST", 2);
    Key(v, Qt::Key_L);
    QCoreApplication::processEvents();
    ASSERT_TRUE(v->FormMsgsList && v->FormMsgsList->isVisible());
    TMsgsListModel* model = v->FormMsgsList->Model;
    // Rows count from 0, so message n is in row n - 1.
    auto checked = [model](int row) {
        return model->data(model->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    // Each marking command tells the list which check boxes to paint again.
    QSignalSpy repaints(model, &QAbstractItemModel::dataChanged);
    Key(v, Qt::Key_Space);
    // Marking one message repaints one row: message 2 is row 1.
    ASSERT_EQ(repaints.count(), 1);
    EXPECT_EQ(repaints[0][0].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(checked(1));
    // Unmark comes last on purpose: with no marks left, the deletion and the move below act on the
    // shown message alone.
    for (QAction* command :
         {Action(v, "MsgSelAll"), Action(v, "MsgSelToggle"), Action(v, "MsgSelNew"),
          Action(v, "MsgSelOld"), Action(v, "MsgSelUnmark")}) {
        // Cleared for each command, so the count of 1 belongs to that command.
        repaints.clear();
        command->trigger();
        ASSERT_EQ(repaints.count(), 1) << command->objectName().toStdString();
        EXPECT_EQ(repaints[0][0].value<QModelIndex>().row(), 0);
        // The one signal covers rows 0 to 4, the whole list, however few marks the command
        // changes.
        EXPECT_EQ(repaints[0][1].value<QModelIndex>().row(), 4);
    }
    // Deleting and moving count the area again at once, not only when the reader closes.
    EXPECT_EQ(RowCount(*form, "FIDO.TEST"), 5);
    // Takes the one message shown, 5 to 4. The move after it takes one more, 4 to 3, and raises
    // FIDO.JAM from 1 to 2.
    Key(v, Qt::Key_Delete);
    EXPECT_EQ(RowCount(*form, "FIDO.TEST"), 4);
    ChooseArea(home.Hooks(), "FIDO.JAM");
    Key(v, Qt::Key_M);
    EXPECT_EQ(RowCount(*form, "FIDO.TEST"), 3);
    EXPECT_EQ(RowCount(*form, "FIDO.JAM"), 2);
    v->close();
}

TEST_F(ViewerCommands, DeletingTheLastMessageEmptiesTheViewWithTheHeaderInPlace)
{
    home.AddArea("FIDO.TEST", ftn::msJAM, Plain(2));
    TFormViewer* v = OpenArea("FIDO.TEST", 1);
    v->resize(640, 480);
    QCoreApplication::processEvents();
    // Measured after the resize has been processed, so it is the settled place that the header
    // must still have once the body is hidden.
    const int headerTop = Part<QWidget>(v, "PanelHeader")->geometry().top();
    // Marks both messages, so one Delete empties the area.
    Action(v, "MsgSelAll")->trigger();
    Key(v, Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ(Label(v, "LabelMsgNum"), "0 of 0");
    // An empty area hides the body and disables deletion, while writing a new message stays
    // possible.
    EXPECT_FALSE(Body(v)->isVisible());
    EXPECT_FALSE(Action(v, "ActionDeleteMsg")->isEnabled());
    EXPECT_TRUE(Action(v, "MsgNew")->isEnabled());
    // Like every command but New, the template choice needs a message.
    EXPECT_FALSE(Action(v, "ChangeTemplateItem")->isEnabled());
    EXPECT_EQ(Part<QWidget>(v, "PanelHeader")->geometry().top(), headerTop);
    EXPECT_EQ(RowCount(*form, "FIDO.TEST"), 0);
    v->close();
}

TEST_F(ViewerCommands, AMoveIntoTheSameAreaPutsTheMessageLastAndLosesNothing)
{
    for (ftn::TMsgBaseStyle style : {ftn::msOpus, ftn::msSquish, ftn::msJAM}) {
        SCOPED_TRACE(int(style));
        // Each format gets a home of its own, so every round starts with the same three messages
        // in an area of the same name.
        TReaderHome own;
        const std::string path = own.AddArea("FIDO.TEST", style, Plain(3));
        std::unique_ptr<TFormMain> main = own.Start();
        TFormViewer* v = own.Open(*main, "FIDO.TEST");
        ASSERT_TRUE(v);
        // Taking the middle message makes the new order show the move: had the last one been
        // moved, the order would look unchanged.
        v->DisplayMsg(v->MB.GotoMsg(2));
        ChooseArea(own.Hooks(), "FIDO.TEST");
        Key(v, Qt::Key_M);
        EXPECT_TRUE(own.Hooks().Boxes.Shown.isEmpty())
            << own.Hooks().Boxes.Shown.join("|").toStdString();
        v->close();
        ftn::TMsgBase base;
        base.SetPathName(path);
        base.SetStyle(style);
        base.Open();
        std::vector<std::string> texts;
        for (int n = 1; n <= base.MsgCount(); ++n)
            texts.push_back(base.GotoMsg(n)->GetLines().back());
        // The moved message goes to the end and its old place is gone: 1, 2, 3 becomes 1, 3, 2.
        EXPECT_EQ(texts, (std::vector<std::string>{"Text of message 1", "Text of message 3",
                                                   "Text of message 2"}));
        own.Hooks().Boxes.Shown.clear();
    }
}

TEST_F(ViewerCommands, ACopyThatWouldLoseCharactersAsksFirst)
{
    // The area starts empty, because WriteArea has no way to ask for UTF-8; its one message is
    // written by hand below.
    const std::string utf8 = home.AddArea("FIDO.UTF8", ftn::msSquish, {});
    const std::string target = home.AddArea("FIDO.TEST", ftn::msJAM, Plain(1));
    {
        // A message stored in UTF-8 with letters that CP866, the target's set, lacks.
        ftn::TMsgBase base;
        base.SetPathName(utf8);
        base.SetStyle(ftn::msSquish);
        base.SetAreaStyle(ftn::asEcho);
        // Set before the message is written, so the letters are stored as they are instead of
        // being converted to a smaller character set.
        base.SetWriteUtf8(true);
        base.Open();
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Laura Brandt";
        m->ToName = "All";
        m->Subject = "Caf\u00e9";
        m->Lines = {"Caf\u00e9 \u20ac"};
        base.WriteMsg();
    }
    TFormViewer* v = OpenArea("FIDO.UTF8", 1);
    ASSERT_EQ(Label(v, "LabelSubj"), QStringLiteral("Caf\u00e9"));
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    ChooseArea(home.Hooks(), "FIDO.TEST");
    Key(v, Qt::Key_M);
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_EQ(home.Hooks().Boxes.Shown[0],
              QStringLiteral("The character set CP866 lacks these characters, which would be "
                             "written as \"?\": \u00e9\u20ac\nWrite the message?"));
    // No: nothing written, nothing moved.
    EXPECT_EQ(CountOf(target, ftn::msJAM), 1);
    // The refused move must leave the source message where it was as well.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 1");
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    ChooseArea(home.Hooks(), "FIDO.TEST");
    Key(v, Qt::Key_C);
    // Answered with Yes, the copy is written in spite of the lost letters: 1 + 1 = 2.
    EXPECT_EQ(CountOf(target, ftn::msJAM), 2);
    v->close();
}

TEST_F(ViewerCommands, SaveWritesTheMessageAsShownInUtf8WithCrLf)
{
    std::vector<TMsgSpec> msgs(1);
    msgs[0].From = "Иван Петров";
    msgs[0].Subject = "Тема";
    // The SEEN-BY line is in the message but not in the expected file, since the reader doesn't
    // show it; the origin line is shown and stays.
    msgs[0].Lines = {"Привет", "SEEN-BY: 5020/1", " * Origin: Home (2:5020/77)"};
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    const std::string file = home.Home.Path + "saved.txt";
    // The file exists already with other text, so the comparison at the end also proves that
    // saving replaces it and doesn't append.
    WriteText(file, "an older file\n");
    TFormViewer* v = OpenArea("FIDO.TEST", 1);
    QString title;
    // Capturing by reference works here because the dialog runs inside the key press below, while
    // `title` and `file` still exist.
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Text files (*.txt)", "All files (*.*)"}));
        dialog->selectFile(QString::fromStdString(file));
        // accept() is protected in QFileDialog and public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    Key(v, Qt::Key_W);
    EXPECT_EQ(title, "Save message to file");
    const std::string text = ReadText(file);
    const std::string caption = "FIDO.TEST (2:5020/1042.7)";
    // The title line is 79 characters wide: "- ", the caption and a space, then dashes. The
    // caption has 25 characters, so 79 - 3 - 25 = 51 dashes follow. Dates, flags and numbers are
    // taken from the labels, so the file is held against what the reader shows.
    const std::string expected =
        "- " + caption + " " + std::string(79 - 3 - caption.size(), '-') + "\r\n" +
        "Msg  : " + Label(v, "LabelMsgNum").toStdString() + std::string(26, ' ') +
        Label(v, "LabelFlags").toStdString() + "\r\n" + "From : Иван Петров  2:5020/77  " +
        Label(v, "LabelMsgWritten").toStdString() + "\r\n" + "To   : All  " +
        Label(v, "LabelToAddr").toStdString() + "  " + Label(v, "LabelMsgArrived").toStdString() +
        "\r\n" + "Subj : Тема\r\n" + std::string(79, '-') + "\r\n" +
        "Привет\r\n * Origin: Home (2:5020/77)\r\n";
    EXPECT_EQ(text, expected);
    v->close();
}

TEST_F(ViewerCommands, CopyIntoNetmailAddressesTheSenderAndMoveDeletesTheSource)
{
    std::vector<TMsgSpec> msgs = Plain(3);
    msgs[1].Subject = "To be copied";
    const std::string echo = home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    const std::string jam = home.AddArea("FIDO.JAM", ftn::msJAM, Plain(1));
    const std::string net = home.AddArea("NETMAIL", ftn::msOpus, {});
    TFormViewer* v = OpenArea("FIDO.TEST", 2);
    ChooseArea(home.Hooks(), "NETMAIL");
    Key(v, Qt::Key_C);
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    // A copy leaves the source alone, so the reader keeps both its place and its total.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "2 of 3");
    {
        ftn::TMsgBase base;
        base.SetPathName(net);
        base.SetStyle(ftn::msOpus);
        // The base is opened as netmail, the kind AddArea gave it.
        base.SetAreaStyle(ftn::asNetmail);
        base.Open();
        ASSERT_EQ(base.MsgCount(), 1);
        ftn::TMailMsg* m = base.GotoMsg(1);
        EXPECT_EQ(m->Subject, "To be copied");
        EXPECT_EQ(m->ToAddr.AsString(), "2:5020/77");  // the sender's address
        EXPECT_EQ(m->GetLines().back(), "Text of message 2");
    }
    ChooseArea(home.Hooks(), "FIDO.JAM");
    Key(v, Qt::Key_M);
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    // An empty queue proves that both area choosers came up and used their handlers.
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    // The move deletes message 2 from the source, and the reader steps back to 1, as it does after
    // a plain deletion.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 2");
    EXPECT_EQ(CountOf(jam, ftn::msJAM), 2);
    v->close();
    EXPECT_EQ(CountOf(echo, ftn::msSquish), 2);
}

TEST_F(ViewerCommands, AMoveIntoALockedBaseLosesNothing)
{
    const std::string echo = home.AddArea("FIDO.TEST", ftn::msSquish, Plain(2));
    const std::string target = home.AddArea("FIDO.OTHER", ftn::msSquish, Plain(1));
    TFormViewer* v = OpenArea("FIDO.TEST", 2);
    // Another process's tosser holds the target's lock for the whole move.
    int fds[2];
    // The pipe lets the child tell the test when it has made its lock call.
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open((target + ".sqd").c_str(), O_RDWR);
        struct flock lock {};
        // An exclusive lock on a single byte, the first one of the .sqd file.
        lock.l_type = F_WRLCK;
        lock.l_start = 0;
        lock.l_len = 1;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        char ready = 1;
        (void)!::write(fds[1], &ready, 1);
        ::pause();
        ::_exit(0);
    }
    char ready = 0;
    // Waits for the child's byte, which it sends after the lock call. Without the wait the move
    // could run before the lock is there.
    ASSERT_EQ(::read(fds[0], &ready, 1), 1);
    ChooseArea(home.Hooks(), "FIDO.OTHER");
    Key(v, Qt::Key_M);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child is ended before the checks, because a failed ASSERT leaves the test at once and
    // the child would go on waiting. The one box is the report that the move failed.
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "2 of 2");
    v->close();
    // The source keeps both messages and the target its one: when the target can't be written, the
    // source must not be deleted.
    EXPECT_EQ(CountOf(echo, ftn::msSquish), 2);
    EXPECT_EQ(CountOf(target, ftn::msSquish), 1);
}

TEST_F(ViewerCommands, ChangeTemplateListsTheProfilesTemplatesAndSetsTheChoice)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(1));
    home.AddArea("FIDO.OTHER", ftn::msSquish, Plain(1));
    TFormViewer* v = OpenArea("FIDO.TEST", 1);
    // The templates are written after the reader has opened, so they can be listed only if the
    // folder is read later than that.
    WriteText(home.Home.ProfileDir + "Kestro.Tpl", "@Hello\n");
    WriteText(home.Home.ProfileDir + "short.tpl", "@Bye\n");
    WriteText(home.Home.ProfileDir + "notes.txt", "no template\n");
    QTest::keyClick(Body(v), Qt::Key_T, Qt::ControlModifier);
    // The menu opens at a fixed place inside the body, 5 pixels from its left edge and 43 from its
    // top.
    EXPECT_EQ(Menu(v, "TemplateMenu")->pos(), Body(v)->mapToGlobal(QPoint(5, 43)));
    QStringList items;
    for (QAction* a : Menu(v, "TemplateMenu")->actions()) items << a->text();
    // Sorted, so the test doesn't depend on the order of the listing. The extension counts in
    // either case of letters, and notes.txt is left out.
    items.sort();
    EXPECT_EQ(items, QStringList({"Kestro.Tpl", "short.tpl"}));
    for (QAction* a : Menu(v, "TemplateMenu")->actions())
        if (a->text() == "short.tpl") a->trigger();
    // Triggering an action from code doesn't close the popup, so it is closed by hand.
    Menu(v, "TemplateMenu")->close();
    EXPECT_EQ(TFormEditor::Instance(home.S())->TemplateChoice, "short.tpl");
    // Opened again, the menu shows the choice with a check mark.
    QTest::keyClick(Body(v), Qt::Key_T, Qt::ControlModifier);
    for (QAction* a : Menu(v, "TemplateMenu")->actions())
        EXPECT_EQ(a->isChecked(), a->text() == "short.tpl") << a->text().toStdString();
    Menu(v, "TemplateMenu")->close();
    // The choice holds for that reader's messages only: opening a reader clears it.
    TFormViewer* other = home.Open(*form, "FIDO.OTHER");
    ASSERT_TRUE(other);
    // The choice is kept in the session's one editor and not in a reader, so opening another
    // reader is enough to clear it.
    EXPECT_EQ(TFormEditor::Instance(home.S())->TemplateChoice, "");
    other->close();
    // Press is used here because the other reader has just closed and this window may have to
    // become active again before the shortcut works.
    Press(v, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Menu(v, "TemplateMenu")->actions().size(), 2);
    for (QAction* a : Menu(v, "TemplateMenu")->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    Menu(v, "TemplateMenu")->close();
    TFormEditor::Instance(home.S())->TemplateChoice.clear();
    v->close();
}

// What the editor was opened with, read off the window while it runs.
struct TOpened {
    TEditorMode Mode = TEditorMode::New;
    QString Target, Caption, ToName, ToAddr, Subject, FromName;
    std::vector<std::string> SrcText;
};

// Queues a handler that notes what the editor shows and answers Cancel.
void NoteEditor(TUiHooks& hooks, TOpened& opened)
{
    // Holds a reference to `opened`, which must live until the editor has run. Rejecting the
    // editor writes nothing, so the next command finds the base unchanged.
    hooks.Dialogs.push_back([&opened](QDialog* d) {
        auto* editor = static_cast<TFormEditor*>(d);
        opened.Mode = editor->Mode;
        opened.Target = editor->TargetArea;
        opened.Caption = editor->windowTitle();
        opened.ToName = editor->EditToName->text();
        opened.ToAddr = editor->EditToAddr->text();
        opened.Subject = editor->EditSubj->text();
        opened.FromName = editor->EditFromName->currentText();
        opened.SrcText = editor->OrigMsg.SrcText;
        editor->reject();
    });
}

TEST_F(ViewerCommands, EachWritingCommandOpensTheEditorWithItsModeAndFields)
{
    std::vector<TMsgSpec> msgs(1);
    msgs[0].From = "Anna Smirnova";
    msgs[0].FromAddr = "2:5020/77";
    msgs[0].To = "Boris Orlov";
    msgs[0].Subject = "Question";
    // The writers put their MSGID before the last line of the kludge block.
    msgs[0].Lines = {
        "\x01"
        "AREA:FIDO.OTHER",
        "\x01"
        "TZUTC: 0300",
        "Text"};
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    home.AddArea("FIDO.OTHER", ftn::msJAM, Plain(1));
    home.AddArea("NETMAIL", ftn::msOpus, {});
    TFormViewer* v = OpenArea("FIDO.TEST", 1);

    // One row for each command. Replies go to the sender, Anna; comments go to the addressee,
    // Boris; the forward leaves the name empty for the user to fill in. The subject is carried
    // over in all but New.
    struct Row {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        const char* Chosen;  // the area chosen in the area chooser, nullptr for none
        TEditorMode Mode;
        const char* Target;
        const char* ToName;
        const char* Subject;
    } rows[] = {
        {"New", Qt::Key_Insert, Qt::NoModifier, nullptr, TEditorMode::New, "FIDO.TEST", "All", ""},
        {"Reply", Qt::Key_Q, Qt::NoModifier, nullptr, TEditorMode::Reply, "FIDO.TEST",
         "Anna Smirnova", "Question"},
        {"Comment", Qt::Key_G, Qt::NoModifier, nullptr, TEditorMode::Comment, "FIDO.TEST",
         "Boris Orlov", "Question"},
        {"ReplyAnother", Qt::Key_N, Qt::NoModifier, "FIDO.OTHER", TEditorMode::ReplyOtherArea,
         "FIDO.OTHER", "Anna Smirnova", "Question"},
        {"CommentAnother", Qt::Key_B, Qt::NoModifier, "FIDO.OTHER", TEditorMode::CommentOtherArea,
         "FIDO.OTHER", "Boris Orlov", "Question"},
        {"ForwardToNetmail", Qt::Key_F, Qt::NoModifier, "NETMAIL", TEditorMode::Forward, "NETMAIL",
         "", "Question"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The handlers are used in the order they were queued, and the area chooser comes up
        // before the editor.
        if (row.Chosen) ChooseArea(home.Hooks(), row.Chosen);
        TOpened opened;
        NoteEditor(home.Hooks(), opened);
        Key(v, row.Key, row.Mods);
        // Proves that the editor did open. Otherwise `opened` would keep its defaults, and the
        // mode New would match the first row by chance.
        EXPECT_TRUE(home.Hooks().Dialogs.empty())
            << home.Hooks().Boxes.Shown.join("|").toStdString();
        EXPECT_EQ(opened.Mode, row.Mode);
        EXPECT_EQ(opened.Target, row.Target);
        EXPECT_EQ(opened.ToName, row.ToName);
        EXPECT_EQ(opened.Subject, row.Subject);
    }
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty())
        << home.Hooks().UnexpectedDialogs.join(",").toStdString();

    // With kludges shown the "^AREA:" line sends the reply to that area.
    Key(v, Qt::Key_K, Qt::ControlModifier);
    // The control byte 0x01 at the start of a kludge line is shown as "^".
    ASSERT_EQ(BodyLines(v).value(0), "^AREA:FIDO.OTHER");
    TOpened opened;
    NoteEditor(home.Hooks(), opened);
    Key(v, Qt::Key_Q);
    // The same key on the same message gave a plain Reply into FIDO.TEST in the table above, where
    // the kludges were hidden.
    EXPECT_EQ(opened.Mode, TEditorMode::ReplyOtherArea);
    EXPECT_EQ(opened.Target, "FIDO.OTHER");
    EXPECT_FALSE(opened.SrcText.empty());
    // The source text keeps the real 0x01 byte, not the "^" of the screen. The literal is split
    // because "A" is a hex digit and would otherwise become part of the escape.
    EXPECT_EQ(opened.SrcText.front(),
              "\x01"
              "AREA:FIDO.OTHER");
    v->close();
}

TEST_F(ViewerCommands, ChangeAsksForAnothersMessageAndCancelKeepsIt)
{
    std::vector<TMsgSpec> msgs(2);
    msgs[0].From = "Ivan Petrov";  // the user's own, from the user's address
    msgs[0].FromAddr = "2:5020/1042.7";
    msgs[0].Subject = "Mine";
    msgs[1].From = "Anna Smirnova";
    msgs[1].Subject = "Hers";
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    TFormViewer* v = OpenArea("FIDO.TEST", 1);

    TOpened opened;
    NoteEditor(home.Hooks(), opened);
    Key(v, Qt::Key_C, Qt::AltModifier);
    // The user's own message opens in the editor without a question.
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    EXPECT_EQ(opened.Mode, TEditorMode::Change);
    EXPECT_EQ(opened.FromName, "Ivan Petrov");
    EXPECT_EQ(opened.Subject, "Mine");

    v->DisplayMsg(v->MB.GotoMsg(2));
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Key(v, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(home.Hooks().Boxes.Shown.value(0),
              "This message isn't from you. Do you want to change this message?");
    // No editor handler is queued for this press, so an editor opened in spite of the No would be
    // listed here.
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());

    TOpened again;
    NoteEditor(home.Hooks(), again);
    // This time both are ready: the Yes for the question and the handler for the editor that
    // follows it.
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    Key(v, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(again.Subject, "Hers");
    v->close();
    EXPECT_EQ(CountOf(path, ftn::msSquish), 2);  // Cancel in the editor kept both
}

// Queues a handler that enters the editor's text, types a line and saves.
void WriteInEditor(TUiHooks& hooks, const QString& typed)
{
    // The text is captured by value, since the handler runs after this function has returned. The
    // focus must be in the text before the keys are sent, so the events are processed in between.
    // Saving ends the dialog.
    hooks.Dialogs.push_back([typed](QDialog* d) {
        auto* editor = static_cast<TFormEditor*>(d);
        editor->Editor->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QTest::keyClicks(editor->Editor, typed);
        editor->MessageSave->trigger();
    });
}

struct TFormatCase {
    const char* Name;
    ftn::TMsgBaseStyle Style;
};
// GoogleTest finds this function by the argument's type and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TFormatCase& row, std::ostream* os)
{
    *os << row.Name;
}

// Adds a base format as the parameter to the command fixture, so each TEST_P below runs once per
// format with the same home and OpenArea.
class ViewerReply : public ViewerCommands, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(ViewerReply, AReplyThroughTheReaderAndTheEditorIsLinkedToItsMessage)
{
    const TFormatCase& c = GetParam();
    std::vector<TMsgSpec> msgs(1);
    msgs[0].From = "Anna Smirnova";
    msgs[0].FromAddr = "2:5020/77";
    msgs[0].To = "Ivan Petrov";
    msgs[0].ToAddr = "2:5020/1042.7";
    msgs[0].Subject = "Question";
    msgs[0].Lines = {"How are you?"};
    // The format also decides the kind of area: AddArea makes the *.MSG folder a netmail area and
    // the other two echo areas. That is why the message has a ToAddr.
    const std::string path = home.AddArea("AREA.TEST", c.Style, msgs);
    TFormViewer* v = OpenArea("AREA.TEST", 1);
    // Copied before the reply is written, because the reader reads its base afresh afterwards.
    const std::string msgId = v->MB.Msg()->GetKludge("MSGID");
    ASSERT_FALSE(msgId.empty());
    WriteInEditor(home.Hooks(), "Fine, thanks");
    Key(v, Qt::Key_Q);
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    // The reader reads its base afresh and stays on the answered message.
    EXPECT_EQ(Label(v, "LabelMsgNum").section(' ', 0, 2), "1 of 2");
    // The answered message lists its reply at once.
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 2  +2");
    v->close();

    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetStyle(c.Style);
    base.Open();
    ASSERT_EQ(base.MsgCount(), 2);
    ftn::TMailMsg* reply = base.GotoMsg(2);
    EXPECT_EQ(reply->ToName, "Anna Smirnova");
    EXPECT_EQ(reply->Subject, "Question");
    // The link must hold in both directions: the reply names message 1, and message 1 lists
    // message 2 as its first reply. Replies are counted from 1.
    EXPECT_EQ(reply->GetReplyTo(), 1);
    EXPECT_EQ(reply->GetKludge("REPLY"), msgId);
    EXPECT_EQ(base.GotoMsg(1)->GetReplyCount(), 1);
    EXPECT_EQ(base.Msg()->GetReply(1), 2);
    // Reading message 1 has moved the base away from the reply, so the reply is fetched again
    // before more is read from it.
    reply = base.GotoMsg(2);
    EXPECT_FALSE(reply->GetKludge("MSGID").empty());
    ftn::TStringList text;
    reply->GetText(&text, false);
    // The typed line is looked for anywhere in the text, because the editor may put other lines
    // around it.
    EXPECT_NE(std::find(text.begin(), text.end(), "Fine, thanks"), text.end()) << text.size();
}

INSTANTIATE_TEST_SUITE_P(Formats, ViewerReply,
                         ::testing::Values(TFormatCase{"Squish", ftn::msSquish},
                                           TFormatCase{"Jam", ftn::msJAM},
                                           TFormatCase{"Msg", ftn::msOpus}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ViewerCommands, ChangeWithOkReplacesTheMessage)
{
    std::vector<TMsgSpec> msgs = Plain(2);
    // Name and address are the user's own, so Change opens the editor without asking first.
    msgs[0].From = "Ivan Petrov";
    msgs[0].FromAddr = "2:5020/1042.7";
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, msgs);
    TFormViewer* v = OpenArea("FIDO.TEST", 1);
    WriteInEditor(home.Hooks(), "Changed");
    Key(v, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    v->close();
    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetStyle(ftn::msSquish);
    base.Open();
    ASSERT_EQ(base.MsgCount(), 2);
    // The changed message is stored at the end and the old one removed, so the untouched message 2
    // moves up to number 1.
    EXPECT_EQ(base.GotoMsg(1)->Subject, "Message 2");
    EXPECT_EQ(base.GotoMsg(2)->Subject, "Message 1");
}

TEST_P(ViewerReply, ChangeWithOkReplacesTheMessageAndShowsTheChangedOne)
{
    // With the middle message of three, the old place isn't empty after the change: number 2 then
    // holds "Message 3", and a reader that stayed there would show the wrong message.
    std::vector<TMsgSpec> msgs = Plain(3);
    msgs[1].From = "Ivan Petrov";
    msgs[1].FromAddr = "2:5020/1042.7";
    const std::string path = home.AddArea("FIDO.TEST", GetParam().Style, msgs);
    TFormViewer* v = OpenArea("FIDO.TEST", 2);
    WriteInEditor(home.Hooks(), "Changed");
    Key(v, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    // The changed message, now the last one, is shown; not the one after the old place.
    EXPECT_EQ(Label(v, "LabelMsgNum").section(' ', 0, 2), "3 of 3");
    EXPECT_EQ(Label(v, "LabelSubj"), "Message 2");
    EXPECT_TRUE(BodyLines(v).join("\n").contains("Changed"));
    v->close();
    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetStyle(GetParam().Style);
    base.Open();
    // The total stays at three, since the changed message takes the place of the old one and isn't
    // added to it.
    ASSERT_EQ(base.MsgCount(), 3);
    EXPECT_EQ(base.GotoMsg(1)->Subject, "Message 1");
    EXPECT_EQ(base.GotoMsg(2)->Subject, "Message 3");
    EXPECT_EQ(base.GotoMsg(3)->Subject, "Message 2");
}

}  // namespace
