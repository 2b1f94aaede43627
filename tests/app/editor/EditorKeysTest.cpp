// The editor's header fields and the keys of its text area, pressed as a user presses them.
// The nodelist images come first: they name a variable as Qt names a keyword.
// clang-format off
#include "NodeListImages.h"
// clang-format on

#include <QAction>
#include <QFileDialog>
#include <QTextBlock>

#include "EditorTestUtil.h"

using namespace apptest;

namespace {

// Types into the header fields and the text area of an editor window and checks the fields, the
// focus, the message boxes and the text that result. The header tests type into a field and leave
// it, since leaving is what starts the address and name lookups; those that need a nodelist open
// it before the message. The key tests enter the text area first, which builds the template text,
// then replace it with fixed lines and place the caret by number. The file tests queue the answer
// to the file dialog before they trigger the menu action.
class EditorFields : public TEditorTest {
protected:
    // An Argus nodelist index that knows 2:5020/100 with its sysop.
    void OpenNodelist()
    {
        const std::string dir = home.Path + "nodelist/";
        const nlimage::TArgusImage image = nlimage::BuildArgus(
            {{2, 5020, {{100, 0, "Station", "Boris Boss", 9600, "7-095", "CM", "Moscow"}}}});
        WriteText(dir + "nodelist.bin", image.Bytes);
        // Open takes no arguments, so the image must be on disk and the type and path set before
        // it is called.
        home.S().NodeList->SetIndexType(ftn::nliArgus);
        home.S().NodeList->SetNodelistPath(dir);
        home.S().NodeList->Open();
    }

    // Types into a field and leaves it with Tab.
    void TypeAndLeave(QWidget* field, const QString& text)
    {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        // Runs what leaving the field has queued, so that the test reads settled fields and the
        // final focus.
        ASSERT_TRUE(RunQueuedEvents());
    }
};

TEST_F(EditorFields, AnAddressTypedAsNameBecomesTheAddressAndTheSysOpsName)
{
    OpenNodelist();
    Open(TEditorMode::New, "NETMAIL", {});
    TypeAndLeave(Form->EditToName, "5020/100");
    EXPECT_EQ(Form->EditToAddr->text(), "2:5020/100");
    EXPECT_EQ(Form->EditToName->text(), "Boris Boss");
    // The focus passes over the To address, which the lookup has already filled.
    EXPECT_EQ(QApplication::focusWidget(), Form->EditSubj);
    Form->done(QDialog::Rejected);

    // Not in the nodelist: "SysOp"; and the From address follows the recipient's zone.
    Open(TEditorMode::New, "NETMAIL", {});
    TypeAndLeave(Form->EditToName, "1:2/3");
    EXPECT_EQ(Form->EditToAddr->text(), "1:2/3");
    EXPECT_EQ(Form->EditToName->text(), "SysOp");
    EXPECT_EQ(Form->EditFromAddr->currentText(), "1:123/45.6");
    // The context keeps the new sender address too; a later message falls back on it when no AKA
    // suits its recipient.
    EXPECT_EQ(home.S().Context->FromAddr, "1:123/45.6");
    Form->done(QDialog::Rejected);

    // In an echo area the address does not stay.
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "", "", ""});
    Form->EditToName->clear();
    TypeAndLeave(Form->EditToName, "2:5020/100");
    // The lookup still supplies the name, but echomail has no recipient address to keep.
    EXPECT_EQ(Form->EditToAddr->text(), "");
    EXPECT_EQ(Form->EditToName->text(), "Boris Boss");
    Form->done(QDialog::Rejected);
}

TEST_F(EditorFields, WithoutANodelistTheLookupSaysSo)
{
    Open(TEditorMode::New, "NETMAIL", {});
    // Cleared so that only the box raised by the lookup is counted.
    home.Hooks().Boxes.Shown.clear();
    TypeAndLeave(Form->EditToName, "5020/100");
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Nodelist not opened"}));
    // Completing the zone needs no nodelist; only the name is lost and becomes "SysOp".
    EXPECT_EQ(Form->EditToAddr->text(), "2:5020/100");
    EXPECT_EQ(Form->EditToName->text(), "SysOp");
    Form->done(QDialog::Rejected);
}

TEST_F(EditorFields, LeavingTheToAddressCompletesItAndFindsTheName)
{
    OpenNodelist();
    Open(TEditorMode::New, "NETMAIL", {});
    TypeAndLeave(Form->EditToAddr, "5020/100");
    EXPECT_EQ(Form->EditToAddr->text(), "2:5020/100");
    EXPECT_EQ(Form->EditToName->text(), "Boris Boss");
    // Letters cannot be typed into an address field.
    Form->EditToAddr->clear();
    TypeAndLeave(Form->EditToAddr, "2:46x3/1");
    // The "x" is swallowed while typing, so "2:46x3/1" arrives as 2:463/1.
    EXPECT_EQ(Form->EditToAddr->text(), "2:463/1");
    // This address is not in the nodelist, and the name already there is kept instead of turning
    // into "SysOp".
    EXPECT_EQ(Form->EditToName->text(), "Boris Boss");
    EXPECT_EQ(Form->EditFromAddr->currentText(), "2:463/10.1");
    // An address that is no address is reported and stays as typed.
    Form->EditToAddr->clear();
    // Every character here is allowed in the field, so the mistake shows only when the whole
    // address is parsed on leaving.
    TypeAndLeave(Form->EditToAddr, "2:5020:1");
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].startsWith("Invalid address"));
    EXPECT_EQ(Form->EditToAddr->text(), "2:5020:1");
    Form->done(QDialog::Rejected);
}

TEST_F(EditorFields, ANameWithAtGoesThroughTheInternetGate)
{
    Open(TEditorMode::New, "NETMAIL", {});
    TypeAndLeave(Form->EditToName, "anna@example.org");
    // The name is no FTN address, so the message is addressed to the gate, and the focus goes on
    // to the subject.
    EXPECT_EQ(Form->EditToAddr->text(), "2:5020/49");
    EXPECT_EQ(QApplication::focusWidget(), Form->EditSubj);
    Form->done(QDialog::Rejected);
    home.S().Configuration->SetBool(settings::EnableInternet, false);
    Open(TEditorMode::New, "NETMAIL", {});
    TypeAndLeave(Form->EditToName, "anna@example.org");
    // With the gate switched off the same name is plain text and brings no address.
    EXPECT_EQ(Form->EditToAddr->text(), "");
    Form->done(QDialog::Rejected);
}

TEST_F(EditorFields, EnterMovesOnInTheHeader)
{
    Open(TEditorMode::New, "NETMAIL", {"", "", "", "", ""});
    ASSERT_EQ(QApplication::focusWidget(), Form->EditToName);
    QTest::keyClicks(Form->EditToName, "Anna");
    QTest::keyClick(Form->EditToName, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Form->EditToAddr);
    QTest::keyClicks(Form->EditToAddr, "2:463/10");
    QTest::keyClick(Form->EditToAddr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Form->EditSubj);
    QTest::keyClick(Form->EditSubj, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Form->Editor);
    // Entering the text area with Enter builds the text just as Tab or a click would need to: a
    // recipient is present by now.
    EXPECT_TRUE(Form->HasLines());
    Form->done(QDialog::Rejected);
}

using EditorKeys = TEditorTest;

// Puts the caret at a line and column of the text area.
void Caret(TFormEditor& form, int line, int column)
{
    // Lines count from 0. The column must not exceed the line's length, because moving right past
    // the end goes on into the next line.
    QTextCursor c(form.Editor->document()->findBlockByNumber(line));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    form.Editor->setTextCursor(c);
}

TEST_F(EditorKeys, CtrlYThreeTimesThenCtrlUThreeTimesRestoresTheLines)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText("a\nb\nc\nd\ne");
    Caret(*Form, 1, 0);
    for (int i = 0; i < 3; ++i) QTest::keyClick(Form->Editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringList({"a", "e"}));
    EXPECT_EQ(Form->DeletedLines, QStringList({"d", "c", "b"}));
    for (int i = 0; i < 3; ++i) QTest::keyClick(Form->Editor, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(Form->DeletedLines.isEmpty());
    EXPECT_EQ(Form->Editor->textCursor().blockNumber(), 1);
    Form->done(QDialog::Rejected);
}

TEST_F(EditorKeys, DeleteAtTheEndOfAQuotedLineJoinsTheQuote)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText(" AB> first part\n AB> second part\n CD> other");
    // Column 15 is the end of the line: five characters of prefix and ten of "first part".
    Caret(*Form, 0, 15);
    QTest::keyClick(Form->Editor, Qt::Key_Delete);
    // The second line loses its own " AB> " and is joined with a single space.
    EXPECT_EQ(Text(), QStringList({" AB> first part second part", " CD> other"}));
    // Lines of different quotes join as plain text.
    Caret(*Form, 0, 27);
    QTest::keyClick(Form->Editor, Qt::Key_Delete);
    // The quote marks differ, so " CD> " stays in the joined line as ordinary text.
    EXPECT_EQ(Text(), QStringList({" AB> first part second part CD> other"}));
    Form->done(QDialog::Rejected);
}

TEST_F(EditorKeys, EnterInAQuoteContinuesItsPrefix)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText(" AB> hello world\nplain text");
    // Column 10 lies just after "hello", five characters of prefix and five of the word.
    Caret(*Form, 0, 10);
    QTest::keyClick(Form->Editor, Qt::Key_Return);
    // The space before "world" moves down with it, which is why two spaces follow the new prefix.
    EXPECT_EQ(Text(), QStringList({" AB> hello", " AB>  world", "plain text"}));
    // The caret stands after the five characters of the repeated prefix, ready for typing.
    EXPECT_EQ(Form->Editor->textCursor().positionInBlock(), 5);
    Caret(*Form, 2, 5);
    QTest::keyClick(Form->Editor, Qt::Key_Return);
    EXPECT_EQ(Text().mid(2), QStringList({"plain", " text"}));
    Form->done(QDialog::Rejected);
}

TEST_F(EditorKeys, InsertSwitchesOverwriteAndTheStatusPanel)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText("abc");
    Caret(*Form, 0, 0);
    QTest::keyClick(Form->Editor, Qt::Key_Insert);
    EXPECT_EQ(Form->StatusPanels[1]->text(), "Overwrite");
    QTest::keyClicks(Form->Editor, "X");
    EXPECT_EQ(Text(), QStringList({"Xbc"}));
    // The panel counts from 1: after one typed letter the caret is at column index 1 and shows as
    // 2.
    EXPECT_EQ(Form->StatusPanels[0]->text(), "  1:  2");
    QTest::keyClick(Form->Editor, Qt::Key_Insert);
    EXPECT_EQ(Form->StatusPanels[1]->text(), "Insert");
    QTest::keyClicks(Form->Editor, "Y");
    EXPECT_EQ(Text(), QStringList({"XYbc"}));
    Form->done(QDialog::Rejected);
}

TEST_F(EditorKeys, ShiftTabLeavesAndTwoCyrillicLettersBecomeLatin)
{
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText("");
    // Typed letters as a Cyrillic keyboard layout delivers them.
    for (const QChar c : QString::fromUtf8("Нрн")) {
        // The event carries the letter only as text, with no usable key code, so the replacement
        // has to work from the text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Form->Editor, &press);
    }
    // The first two letters have Latin look-alikes and are replaced; the last has none and stays
    // Cyrillic.
    EXPECT_EQ(Text(), QStringList({QString::fromUtf8("Hpн")}));
    QTest::keyClick(Form->Editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), Form->Editor);
    // Shift+Tab moves the focus and leaves no tab character in the text.
    EXPECT_EQ(Text(), QStringList({QString::fromUtf8("Hpн")}));
    Form->done(QDialog::Rejected);
}

// With the Preferences switch off, the letters stay as typed.
TEST_F(EditorKeys, WithTheSwitchOffCyrillicLettersStayAsTyped)
{
    home.S().Configuration->SetBool(settings::ReplaceTypedCyrillic, false);
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText("");
    for (const QChar c : QString::fromUtf8("Нр")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Form->Editor, &press);
    }
    EXPECT_EQ(Text(), QStringList({QString::fromUtf8("Нр")}));
    Form->done(QDialog::Rejected);
}

using EditorFiles = TEditorTest;

// Answers the next file dialog with a file.
void ChooseFile(TUiHooks& hooks, const std::string& path)
{
    // The path is copied into the hook, which runs only when the dialog opens.
    hooks.Dialogs.push_back([path](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(path));
        // QFileDialog makes accept protected; through the QDialog type it can be called, and being
        // virtual it still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST_F(EditorFiles, AttachSetsTheSubjectAndTheAttributeAndRefusesAPathASubjectCannotHold)
{
    const std::string file = home.Path + "out/report.zip";
    WriteText(file, "zip");
    Open(TEditorMode::New, "NETMAIL", {"", "", "Anna", "2:463/10", "Old"});
    ChooseFile(home.Hooks(), file);
    Form->FileAttach->trigger();
    EXPECT_EQ(Form->EditSubj->text(), Q(file));
    EXPECT_TRUE(Form->FormAttr->Attributes.Has(ftn::maFileAttached));

    // The folder name alone has 80 characters, so the path is beyond the limit of 72 wherever the
    // home lies.
    const std::string longFile = home.Path + std::string(80, 'd') + "/report.zip";
    WriteText(longFile, "zip");
    // The first attachment set this attribute; without removing it the check below could not tell
    // whether the refused one set it again.
    Form->FormAttr->Attributes.Exclude(ftn::maFileAttached);
    ChooseFile(home.Hooks(), longFile);
    Form->FileAttach->trigger();
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].contains("longer than the 72 characters"));
    EXPECT_EQ(Form->EditSubj->text(), Q(file));
    EXPECT_FALSE(Form->FormAttr->Attributes.Has(ftn::maFileAttached));
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    Form->done(QDialog::Rejected);
}

TEST_F(EditorFiles, InsertPutsTheFilesLinesBeforeTheCaretLine)
{
    const std::string file = home.Path + "insert.txt";
    // One line ends in CR LF and the other in LF. Both must come in without their endings, and the
    // final LF must not add an empty line.
    WriteText(file, "one\r\ntwo\n");
    Open(TEditorMode::New, "FIDO.TECH", {"", "", "All", "", "S"});
    EnterText();
    Form->Editor->setPlainText("first\nsecond");
    // The caret is inside "second", yet the word is not split: the lines go in above the whole
    // line.
    Caret(*Form, 1, 3);
    ChooseFile(home.Hooks(), file);
    Form->FileInsert->trigger();
    EXPECT_EQ(Text(), QStringList({"first", "one", "two", "second"}));
    // A cancelled choice inserts nothing.
    home.Hooks().Dialogs.push_back([](QDialog* d) { d->reject(); });
    Form->FileInsert->trigger();
    EXPECT_EQ(Text().size(), 4);
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
    Form->done(QDialog::Rejected);
}

}  // namespace
