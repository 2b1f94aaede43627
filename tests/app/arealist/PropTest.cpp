// The Preferences dialog: what OK writes and in which order, what Cancel leaves, the area
// definitions written at once, and the editing handlers.
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <sstream>

#include "AppTestUtil.h"
#include "AreaCharsets.h"
#include "AreaDef.h"
#include "HelpView.h"
#include "InputBox.h"
#include "MsgBoxes.h"
#include "Prop.h"
#include "UnitAttr.h"

using namespace apptest;

namespace {

// "Section/Key" of every key line of an ini file, in file order.
QStringList KeysInOrder(const std::string& text)
{
    // Lines are taken one by one with the last section header carried along, so a key found before
    // a header would come out as "/Key". Repeated keys are listed again each time, which lets an
    // exact comparison catch a key written twice.
    QStringList keys;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        // getline splits at the line feed only, so a file with CRLF endings leaves the carriage
        // return on the line. Without this step a blank line would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The text starts after the bracket, hence the length of one less than the position of
            // the closing one: in "[Names]" it stands at 6, and 5 characters from position 1 give
            // "Names".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The first equals sign ends the key, so a value may contain more of them. A line without
        // one is skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys.append(QString::fromStdString(section + "/" + line.substr(0, eq)));
    }
    return keys;
}

// Takes the texts in row order, because the tests below compare the order of a list as well as its
// contents.
QStringList Items(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
    return items;
}

// Fixture for the dialog tests. GoogleTest builds a new object for each test, so each gets its own
// home and main form, and a dialog under test is built on that form's session.
class Prop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tosser configuration with two echo areas is on disk before home.Start creates the
        // main form.
        const std::string mail = home.Path + "mail/";
        WriteText(mail + "SQUISH.CFG",
                  "EchoArea ONE " + mail + "one\nEchoArea TWO " + mail + "two\n");
        form = home.Start({}, false);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a form whose
        // start was aborted is not used any further.
        ASSERT_FALSE(form->StartAborted);
        // The flag is cleared after the start so that a test begins with nothing changed. The
        // Cancel test relies on this when it expects AreasChanged() to be false on a freshly
        // filled dialog.
        form->AreasChanged = false;
    }
    // Reads the file from disk at each call, so a comparison shows what was really written and not
    // what the configuration object holds in memory.
    std::string ConfigText() { return ReadText(home.ProfileDir + "kestro.ini"); }

    // Members are destroyed in reverse order, so the form goes first, while the home that started
    // it still exists. Keep this order of declaration.
    TTestHome home;
    std::unique_ptr<TFormMain> form;
};

TEST_F(Prop, OkWritesTheKeysInTheirOrder)
{
    // A file with the names and addresses only, so that every key is added by the dialog.
    WriteText(home.ProfileDir + "kestro.ini",
              "[Names]\n0=Ivan Petrov\n[Addresses]\n0=2:5020/1042.7\n");
    // The configuration loaded at the start still holds the earlier keys, so it is replaced by one
    // loaded from the short file. This has to come after WriteText and before the dialog is built,
    // which fills its controls from the session's configuration.
    home.S().Configuration = std::make_unique<TConfiguration>(home.ProfileDir + "kestro.ini");
    home.S().Configuration->Load();
    TFormProp prop(form->Session, form.get());
    prop.show();
    prop.accept();
    EXPECT_EQ(prop.result(), QDialog::Accepted);
    // The single values go to the file as they are set; the lists, colours and attributes follow
    // with Save, each list section written anew at the end.
    const QStringList expected = {"Path/CfgType",
                                  "Path/CfgPath",
                                  "Path/EchoTossLog",
                                  "Path/NdlIndexType",
                                  "Path/NdlPath",
                                  "Path/NdlLists",
                                  "MsgReader/DispLocalHigh",
                                  "MsgReader/DispAutoNext",
                                  "MsgReader/OutputFile",
                                  "MsgReader/DetectURL",
                                  "MsgReader/PageDownReadsOn",
                                  "MsgReader/ReadOnNextArea",
                                  "MsgEditor/MarkQuotedTearOrigin",
                                  "MsgEditor/ReplaceTypedCyrillic",
                                  "MsgEditor/DefAttr",
                                  "Templates/Tagline",
                                  "Templates/Tearline",
                                  "Templates/Origin",
                                  "Internet/EnableInternet",
                                  "Internet/InternetGate",
                                  "Exec/ScanExecTime",
                                  "Exec/NetProg",
                                  "Exec/EchoProg",
                                  "Exec/RescanFlag",
                                  "AreaList/ShowIcons",
                                  "AreaList/NotifyPersonal",
                                  "AreaList/ArealistType",
                                  "AreaList/SortType",
                                  "Charset/CodePage",
                                  "Charset/IBMPC",
                                  "Names/0",
                                  "Addresses/0",
                                  "RobotNames/0",
                                  "RobotNames/1",
                                  "Colors/NormalText",
                                  "Colors/Kludges",
                                  "Colors/Quoting",
                                  "Colors/Origin",
                                  "Colors/Background",
                                  "Colors/AreaListText",
                                  "Colors/AreaListBG",
                                  "Main/Version"};
    // The whole list is compared, so a missing, additional or moved key fails the test. A new
    // setting written by the dialog needs its place in the list above. On failure the complete
    // file is printed.
    EXPECT_EQ(KeysInOrder(ConfigText()), expected) << ConfigText();
    // The short file had neither of these two values, so what is read here does not come from the
    // user's settings.
    EXPECT_EQ(home.S().Configuration->Text(settings::Version), "1.0.3.11");
    EXPECT_EQ(home.S().Configuration->Int(settings::ArealistType), 2);
}

TEST_F(Prop, ReadingOnIsOnAtFirstAndItsSecondStepFollowsTheFirst)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    EXPECT_TRUE(prop.Reader->CheckBoxReadOn->isChecked());
    EXPECT_TRUE(prop.Reader->CheckBoxReadOnNextArea->isChecked());
    EXPECT_TRUE(prop.Reader->CheckBoxReadOnNextArea->isEnabled());
    // Space on the focused box, as the user switches it.
    prop.Reader->CheckBoxReadOn->setFocus();
    // A real key press runs the same path as the user's. In Qt setChecked would send toggled but
    // not clicked, so a handler tied to the click would be passed over.
    QTest::keyClick(prop.Reader->CheckBoxReadOn, Qt::Key_Space);
    EXPECT_FALSE(prop.Reader->CheckBoxReadOnNextArea->isEnabled());
    prop.accept();
    EXPECT_FALSE(home.S().Configuration->Bool(settings::PageDownReadsOn));
    // The second box is disabled but keeps its tick, and the tick is what gets stored. Turning the
    // first step on again therefore brings back the earlier choice for the second.
    EXPECT_TRUE(home.S().Configuration->Bool(settings::ReadOnNextArea));

    // A new dialog filled from the stored values has to work out the disabled state by itself, as
    // nobody has toggled the first box in it.
    TFormProp again(form->Session, form.get());
    again.show();
    EXPECT_FALSE(again.Reader->CheckBoxReadOn->isChecked());
    EXPECT_FALSE(again.Reader->CheckBoxReadOnNextArea->isEnabled());
    // A disabled box can still be changed from code. The false stored below shows that OK goes by
    // the tick, whether the box is enabled or not.
    again.Reader->CheckBoxReadOnNextArea->setChecked(false);
    again.accept();
    EXPECT_FALSE(home.S().Configuration->Bool(settings::ReadOnNextArea));
}

TEST_F(Prop, CancelWritesNothingButAChangedCfgPathStillReloadsTheAreas)
{
    // Both files are read before the dialog is built, so a write made while it is constructed,
    // shown or filled would be noticed as well as one made by Cancel.
    const std::string before = ConfigText();
    const std::string defsBefore = ReadText(home.ProfileDir + "AreaDef.ini");
    TFormProp prop(form->Session, form.get());
    prop.show();
    EXPECT_FALSE(prop.AreasChanged());  // filling the controls is no change
    // One edit on each of three pages: a path, a list entry and a check box. None of them may
    // reach the files.
    prop.Echolist->EditCfgPath->setText("/somewhere/else/");
    prop.General->NamesListBox->addItem("Somebody");
    prop.Arealist->CheckBoxShowIcons->setChecked(false);
    QTest::mouseClick(prop.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(prop.result(), QDialog::Rejected);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(ReadText(home.ProfileDir + "AreaDef.ini"), defsBefore);
    EXPECT_TRUE(prop.AreasChanged());
}

TEST_F(Prop, OkWithoutANameStaysOpenWithAnError)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    prop.General->NamesListBox->clear();
    QTest::mouseClick(prop.ButtonOK, Qt::LeftButton);
    EXPECT_TRUE(prop.isVisible());
    // Comparing the complete list of shown boxes also proves that the message came up only once.
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"SysOp name and/or address not found"}));
}

TEST_F(Prop, SortModesShowTheStoredOrderAndWriteItBack)
{
    home.Configure([](TConfiguration& c) { c.SetText(settings::SortType, "DU"); });
    // The dialog fills its lists from the session's live configuration, so the value has to be in
    // that object too.
    home.S().Configuration->SetText(settings::SortType, "DU");
    TFormProp prop(form->Session, form.get());
    prop.show();
    // The stored text holds one letter per mode, and its order is the sort order: "DU" gives
    // Description, then Unread messages. The four modes not named in it are offered in the other
    // list.
    EXPECT_EQ(Items(prop.Arealist->ListBoxAST2),
              QStringList({"Sort by Description", "Sort by Unread messages"}));
    EXPECT_EQ(Items(prop.Arealist->ListBoxAST1),
              QStringList({"Sort by AKA", "Sort by EchoID", "Sort by Group",
                           "Sort by Type (net, local, echo)"}));
    prop.accept();
    EXPECT_EQ(home.S().Configuration->Text(settings::SortType), "DU");
}

TEST_F(Prop, SortModeButtonsAndDropsMoveModes)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    // The lower row is selected first on purpose. The modes arrive as EchoID, Type, so the button
    // moves them in row order and not in the order of selection.
    prop.Arealist->ListBoxAST1->item(4)->setSelected(true);  // Type
    prop.Arealist->ListBoxAST1->item(2)->setSelected(true);  // EchoID
    QTest::mouseClick(prop.Arealist->ButtonAddSort, Qt::LeftButton);
    EXPECT_EQ(Items(prop.Arealist->ListBoxAST2),
              QStringList({"Sort by EchoID", "Sort by Type (net, local, echo)"}));
    EXPECT_TRUE(prop.AreasChanged());
    // A mode dragged from "Available" onto entry 1 goes after it; onto entry 0 before it.
    prop.Arealist->ListBoxAST1->setCurrentRow(0);  // AKA
    EXPECT_TRUE(prop.Arealist->ListBoxAST2->DropFrom(prop.Arealist->ListBoxAST1, 1));
    prop.Arealist->ListBoxAST1->setCurrentRow(0);  // Description
    EXPECT_TRUE(prop.Arealist->ListBoxAST2->DropFrom(prop.Arealist->ListBoxAST1, 0));
    EXPECT_EQ(Items(prop.Arealist->ListBoxAST2),
              QStringList({"Sort by Description", "Sort by EchoID",
                           "Sort by Type (net, local, echo)", "Sort by AKA"}));
    // "Selected" takes drops only over an entry; "Available" only from "Selected".
    prop.Arealist->ListBoxAST1->setCurrentRow(0);
    EXPECT_FALSE(prop.Arealist->ListBoxAST2->DropFrom(prop.Arealist->ListBoxAST1, -1));
    EXPECT_FALSE(prop.Arealist->ListBoxAST1->DropFrom(prop.Arealist->ListBoxAST1, 0));
    // A drop from the list onto itself reorders it: AKA is last, at row 3, and goes before entry
    // 0, giving AKA, Description, EchoID, Type.
    prop.Arealist->ListBoxAST2->setCurrentRow(3);
    EXPECT_TRUE(prop.Arealist->ListBoxAST2->DropFrom(prop.Arealist->ListBoxAST2, 0));
    EXPECT_EQ(Items(prop.Arealist->ListBoxAST2).first(), "Sort by AKA");
    // Available holds Group and Unread at this point. The four removed modes are appended in their
    // order, which makes Group, Unread, AKA, Description, EchoID, Type. Adding them all back keeps
    // that sequence, hence "GUADET" below.
    QTest::mouseClick(prop.Arealist->ButtonRemoveAllSort, Qt::LeftButton);
    EXPECT_EQ(prop.Arealist->ListBoxAST2->count(), 0);
    QTest::mouseClick(prop.Arealist->ButtonAddAllSort, Qt::LeftButton);
    prop.accept();
    EXPECT_EQ(home.S().Configuration->Text(settings::SortType),
              "GUADET");  // "<<" put the four behind Group and Unread
}

TEST_F(Prop, AreaDefinitionsAreWrittenAtOnce)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    // The handler is queued before the click, because the area dialog opens and closes inside the
    // click's processing. By the time mouseClick returns, the new definition can be checked.
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* def = qobject_cast<TFormAreaDef*>(d);
        // In a lambda a failed ASSERT leaves only the lambda. The test itself goes on, and the
        // checks after the click report the rest.
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->ComboBoxTemplate->currentText(), "Kestro.Tpl");
        // Both names are entered in lower case and come back in upper case, as TEST.ECHO in the
        // list and the section name and as NET in the value.
        def->ComboBoxAreaName->setCurrentText("test.echo");
        def->ComboBoxReplyTo->setCurrentText("net");
        def->accept();
    });
    QTest::mouseClick(prop.AreaDefs->ButtonAreaAdd, Qt::LeftButton);
    EXPECT_EQ(Items(prop.AreaDefs->ListBoxAreas), QStringList({"TEST.ECHO"}));
    // Just one key is written: the template was left at Kestro.Tpl, the default, and fields left
    // empty add no key to a new definition.
    EXPECT_EQ(KeysInOrder(ReadText(home.ProfileDir + "AreaDef.ini")),
              QStringList({"TEST.ECHO/AreaReplyTo"}));
    EXPECT_EQ(home.S().AreaDefs->ReadString("TEST.ECHO", "AreaReplyTo", ""), "NET");
    EXPECT_TRUE(prop.AreasChanged());

    // Edit keeps keys left empty; a template other than the default is written.
    WriteText(home.ProfileDir + "Other.tpl", "");
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* def = qobject_cast<TFormAreaDef*>(d);
        EXPECT_EQ(def->ComboBoxReplyTo->currentText(), "NET");
        // In a combo box that is not editable, setCurrentText can only select an item that is
        // there, so the item is added first.
        def->ComboBoxTemplate->addItem("Other.tpl");
        def->ComboBoxTemplate->setCurrentText("Other.tpl");
        // The reply area is emptied here, yet NET is still expected after the edit, since an empty
        // field leaves an existing key alone.
        def->ComboBoxReplyTo->setCurrentText("");
        def->EditSysOpName->setText("Ivan");
        def->accept();
    });
    // Edit works on the current row, so a row has to be chosen before the button is pressed.
    prop.AreaDefs->ListBoxAreas->setCurrentRow(0);
    QTest::mouseClick(prop.AreaDefs->ButtonAreaEdit, Qt::LeftButton);
    EXPECT_EQ(home.S().AreaDefs->ReadString("TEST.ECHO", "AreaReplyTo", ""), "NET");
    EXPECT_EQ(home.S().AreaDefs->ReadString("TEST.ECHO", "TemplateName", ""), "Other.tpl");
    EXPECT_EQ(home.S().AreaDefs->ReadString("TEST.ECHO", "SysOpName", ""), "Ivan");

    // Cancel does not take the definition back, because it was stored when the area dialog was
    // accepted and not when this one is.
    QTest::mouseClick(prop.ButtonCancel, Qt::LeftButton);
    EXPECT_TRUE(home.S().AreaDefs->SectionExists("TEST.ECHO"));
    TFormProp again(form->Session, form.get());
    again.show();
    ASSERT_EQ(Items(again.AreaDefs->ListBoxAreas), QStringList({"TEST.ECHO"}));
    again.AreaDefs->ListBoxAreas->setCurrentRow(0);
    // Deleting takes effect at once too: the section is gone while this second dialog is still
    // open, before OK or Cancel.
    QTest::mouseClick(again.AreaDefs->ButtonAreaDelete, Qt::LeftButton);
    EXPECT_FALSE(home.S().AreaDefs->SectionExists("TEST.ECHO"));
    EXPECT_EQ(again.AreaDefs->ListBoxAreas->count(), 0);
}

TEST_F(Prop, UncheckingEveryExcludedAreaEmptiesTheListAndReloads)
{
    // Set on the live configuration before the dialog is built, with the two names in different
    // case, so that the list is filled with two entries.
    home.S().Configuration->ExcludedAreas = {"one", "TWO"};
    TFormProp prop(form->Session, form.get());
    prop.show();
    QTreeWidget* list = prop.Exclude->ListViewExcludedAreas;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    // Filling the list sets the check marks from code, and a tree widget reports such changes like
    // the user's own. They must not count as an edit.
    EXPECT_FALSE(prop.Exclude->ExcludedEdited);
    for (int i = 0; i < 2; ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(prop.Exclude->ExcludedEdited);
    prop.accept();
    EXPECT_TRUE(home.S().Configuration->ExcludedAreas.empty());
    EXPECT_TRUE(prop.AreasChanged());
    // A second configuration object reads the file afresh, so the check covers what was stored and
    // not just the emptied list in memory.
    TConfiguration stored(home.ProfileDir + "kestro.ini");
    stored.Load();
    EXPECT_TRUE(stored.ExcludedAreas.empty());
}

TEST_F(Prop, NamesAreAddedAndEditedThroughTheInputDialog)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* input = qobject_cast<TInputForm*>(d);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), "Enter Data");
        EXPECT_EQ(input->Label1->text(), "&Enter Address:");
        // The address is typed and confirmed with Return, so the input box's own key handling is
        // tested along with the list. The name below takes the shorter way through setText and
        // accept.
        QTest::keyClicks(input->Edit1, "2:5020/9");
        QTest::keyClick(input->Edit1, Qt::Key_Return);
    });
    QTest::mouseClick(prop.General->ButtonAddrAdd, Qt::LeftButton);
    EXPECT_EQ(Items(prop.General->AddressesListBox), QStringList({"2:5020/1042.7", "2:5020/9"}));
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* input = qobject_cast<TInputForm*>(d);
        EXPECT_EQ(input->Label1->text(), "&Enter Name:");
        // Editing starts from the text of the current row and replaces that row. The list still
        // has one entry afterwards.
        EXPECT_EQ(input->Edit1->text(), "Ivan Petrov");
        input->Edit1->setText("Ivan P.");
        input->accept();
    });
    prop.General->NamesListBox->setCurrentRow(0);
    QTest::mouseClick(prop.General->ButtonNameEdit, Qt::LeftButton);
    EXPECT_EQ(Items(prop.General->NamesListBox), QStringList({"Ivan P."}));
    // A rejected input box adds nothing: the robot names remain the two that were there.
    home.Hooks().Dialogs.push_back([](QDialog* d) { qobject_cast<TInputForm*>(d)->reject(); });
    QTest::mouseClick(prop.Editor->ButtonRobotAdd, Qt::LeftButton);
    EXPECT_EQ(Items(prop.Editor->ListBoxRobotNames), QStringList({"areafix", "allfix"}));
}

TEST_F(Prop, InternetGateTakesOnlyAddressCharacters)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    // The box is switched off and then on, so both directions are seen whatever its state was at
    // the start.
    prop.Internet->CheckBoxEnableInternet->setChecked(false);
    EXPECT_FALSE(prop.Internet->PanelInternet->isEnabled());
    prop.Internet->CheckBoxEnableInternet->setChecked(true);
    EXPECT_TRUE(prop.Internet->PanelInternet->isEnabled());
    prop.Internet->EditInternetGate->clear();
    // The letters and the space are dropped while typing: "2:5020/a1x.9 " leaves "2:5020/1.9".
    // Backspace must still pass the filter, and it takes off the 9, so "2:5020/1." remains.
    QTest::keyClicks(prop.Internet->EditInternetGate, "2:5020/a1x.9 ");
    QTest::keyClick(prop.Internet->EditInternetGate, Qt::Key_Backspace);
    EXPECT_EQ(prop.Internet->EditInternetGate->text(), "2:5020/1.");
}

TEST_F(Prop, FolderFieldsGetATrailingSlashWhenLeft)
{
    // The slash is added once only, so leaving a field repeatedly does not lengthen the path. An
    // empty field stays empty, for a slash alone would name the root folder.
    EXPECT_EQ(TFormProp::FixPath("/etc/fido"), "/etc/fido/");
    EXPECT_EQ(TFormProp::FixPath("/etc/fido/"), "/etc/fido/");
    EXPECT_EQ(TFormProp::FixPath(""), "");
    TFormProp prop(form->Session, form.get());
    prop.show();
    prop.Echolist->EditNodelistPath->setText("/var/nodelist");
    // The event is sent to the field directly, so the test does not depend on the window system
    // giving or taking focus. setText alone would not run the handler for leaving the field.
    QEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(prop.Echolist->EditNodelistPath, &focusOut);
    EXPECT_EQ(prop.Echolist->EditNodelistPath->text(), "/var/nodelist/");
}

TEST_F(Prop, LinuxTosserKindsTakeAFileAndTheOthersAnEchoTossLog)
{
    // The file has to exist, because the chooser below runs in ExistingFile mode and would not
    // accept a missing one.
    const QString config = QString::fromStdString(home.Path + "fido/config");
    WriteText(config.toStdString(), "EchoArea A /a\n");
    TFormProp prop(form->Session, form.get());
    prop.show();
    EXPECT_TRUE(prop.Echolist->EditEchoTossLog->isEnabled());
    prop.findChild<QRadioButton*>("RadioGroupCfgType4")->click();
    EXPECT_EQ(prop.findChild<QRadioButton*>("RadioGroupCfgType4")->text(), "fidoconfig");
    EXPECT_EQ(prop.findChild<QRadioButton*>("RadioGroupCfgType5")->text(), "CrashMail");
    // A fidoconfig names its own log.
    EXPECT_FALSE(prop.Echolist->EditEchoTossLog->isEnabled());
    // The page is made current first, so that it is the one in the picture.
    prop.PageControl->setCurrentWidget(prop.findChild<QWidget*>("EcholistAndNodelist"));
    SaveShot(&prop, "prefs-echolist");
    home.Hooks().Dialogs.push_back([config](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(config);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(prop.findChild<QToolButton*>("EditCfgPathBrowse"), Qt::LeftButton);
    // Leaving the field must not add a slash here, since this kind takes a file. The path is
    // expected back exactly as it was chosen.
    QEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(prop.Echolist->EditCfgPath, &focusOut);
    EXPECT_EQ(prop.Echolist->EditCfgPath->text(), config);

    // This kind takes a file as well but has no log of its own in it, so the field for the log
    // becomes available again.
    prop.findChild<QRadioButton*>("RadioGroupCfgType5")->click();
    EXPECT_TRUE(prop.Echolist->EditEchoTossLog->isEnabled());
    prop.Echolist->EditEchoTossLog->setText("/var/spool/ftn/echotoss.log");
    prop.accept();
    EXPECT_EQ(home.S().Configuration->Int(settings::CfgType), ftn::ctCrashMail);
    EXPECT_EQ(home.S().Configuration->Text(settings::CfgPath), config.toStdString());
    EXPECT_EQ(home.S().Configuration->Text(settings::EchoTossLog), "/var/spool/ftn/echotoss.log");
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty())
        << home.Hooks().UnexpectedDialogs.join(", ").toStdString();

    // The log the editor names its echo areas in: a fidoconfig's own, the setting for the others.
    ftn::TAreaList areas;
    // The stored kind is CrashMail and the area list is still empty, so the path comes from the
    // setting.
    EXPECT_EQ(EchoTossLogPath(*home.S().Configuration, areas), "/var/spool/ftn/echotoss.log");
    WriteText(config.toStdString(), "EchoTossLog /fido/toss.log\n");
    areas.LoadConfig(config.toStdString(), ftn::ctFidoConfig);
    // Both parts are needed for the other case: the area list with a fidoconfig loaded, and the
    // kind in the configuration. The setting still holds the earlier path, so the result shows
    // that the file's own entry wins.
    home.S().Configuration->SetInt(settings::CfgType, ftn::ctFidoConfig);
    EXPECT_EQ(EchoTossLogPath(*home.S().Configuration, areas), "/fido/toss.log");
}

TEST_F(Prop, ColourAndFolderChoosersRunAsTheProgramsDialogs)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* dialog = qobject_cast<QColorDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog->accept();
    });
    QTest::mouseClick(prop.Colors->ColorQuoting, Qt::LeftButton);
    // The stored number has blue in the high byte and red in the low one. Red 0x10, green 0x20 and
    // blue 0x30 make 0x302010, which the control gives as the decimal text 3153936.
    EXPECT_EQ(prop.Colors->ColorQuoting->ColorNumber(), QString::number(0x302010));
    const QString folder = QString::fromStdString(home.Path + "mail");
    home.Hooks().Dialogs.push_back([folder](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(prop.findChild<QToolButton*>("EditNodelistPathBrowse"), Qt::LeftButton);
    // The chooser returns the folder without a slash at its end, and the field gets it with one,
    // as it does when a typed path is left.
    EXPECT_EQ(prop.Echolist->EditNodelistPath->text(), folder + "/");
    // The flag file is made by the tosser later: a name that does not exist yet is taken.
    const QString flag = folder + "/rescan.flag";
    home.Hooks().Dialogs.push_back([flag](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        dialog->selectFile(flag);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(prop.findChild<QToolButton*>("EditRescanFlagBrowse"), Qt::LeftButton);
    // This field names a file, so the chosen path goes in unchanged.
    EXPECT_EQ(prop.Exec->EditRescanFlag->text(), flag);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty())
        << home.Hooks().UnexpectedDialogs.join(", ").toStdString();
}

TEST_F(Prop, HelpOpenedBeforeComesUnderTheModalDialog)
{
    // A QPointer becomes null when its object is deleted. The check after the click therefore
    // shows that the view opened earlier was moved to the dialog and not replaced by another.
    QPointer<THelpView> help = form->Session.ShowHelp(form.get());
    TFormProp prop(form->Session, form.get());
    // The dialog is made modal but opened with show, which returns at once. exec would hold the
    // test until the dialog was closed.
    prop.setWindowModality(Qt::ApplicationModal);
    prop.show();
    QTest::mouseClick(prop.ButtonHelp, Qt::LeftButton);
    ASSERT_FALSE(help.isNull());
    // Only the dialog's own windows take input while it runs.
    EXPECT_EQ(help->parentWidget(), &prop);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->Browser->source().toString().endsWith("preferences.html"));
    help->close();
}

TEST_F(Prop, ListsSitUnderTheirTitlesAndShowWholeSortModes)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    const struct {
        const char* title;
        QWidget* list;
    } rows[] = {{"Names", prop.General->NamesListBox},
                {"Robot names:", prop.Editor->ListBoxRobotNames},
                {"Templates:", prop.Templates->ListBoxTpl},
                {"Manual area definitions", prop.AreaDefs->ListBoxAreas}};
    for (const auto& row : rows) {
        QWidget* page = row.list->parentWidget();
        // A page that is not current has not been laid out yet. Showing it and handling the
        // pending events gives the geometry read below its real values.
        prop.PageControl->setCurrentWidget(page);
        QCoreApplication::processEvents();
        QLabel* title = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text() == row.title) title = label;
        // Titles are matched by their exact text, so a reworded label ends the test here, naming
        // the row, before the null pointer is used.
        ASSERT_NE(title, nullptr) << row.title;
        // The label's text is centred in its cell: it must stand right above the list.
        EXPECT_LE(row.list->geometry().top() - title->geometry().center().y(),
                  title->sizeHint().height() + 6)
            << row.title;
    }
    // The page must be on show for the next check to mean something, as a scroll bar on a hidden
    // page is not visible in any case.
    prop.PageControl->setCurrentWidget(prop.Arealist->ListBoxAST1->parentWidget());
    QCoreApplication::processEvents();
    EXPECT_FALSE(prop.Arealist->ListBoxAST1->horizontalScrollBar()->isVisible());
}

TEST_F(Prop, TreeNodesShowTheirPages)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    QTreeWidget* tree = prop.TreeViewCategory;
    int nodes = 0;
    // The iterator goes down into a node's children before the next sibling, so the six pages
    // under "Messages" follow it directly. "Semaphore files" is tenth in this list but has index 3
    // among the top-level nodes.
    QTreeWidgetItemIterator it(tree);
    QStringList texts;
    for (; *it; ++it, ++nodes) texts.append((*it)->text(0));
    EXPECT_EQ(texts, QStringList({"Name and addresses", "Echolists and nodelists", "Messages",
                                  "Reader", "Editor", "Templates", "Fonts and colors", "Twit",
                                  "Internet features", "Semaphore files", "Arealist options",
                                  "Areas", "Exclude areas", "Area definitions"}));
    EXPECT_EQ(prop.PageControl->currentWidget()->objectName(), "General");
    tree->setCurrentItem(tree->topLevelItem(3));  // Semaphore files
    EXPECT_EQ(prop.PageControl->currentWidget()->objectName(), "Exec");
    tree->setCurrentItem(tree->topLevelItem(2));  // Messages: a parent shows nothing new
    EXPECT_EQ(prop.PageControl->currentWidget()->objectName(), "Exec");
}

// The editor's two switches: marked quoted tearlines and origins (off by default) and the Latin
// letters for the Cyrillic EN and ER (on by default), toggled with Space on the Editor page.
TEST_F(Prop, EditorPageSwitchesQuotedTearlinesAndTheCyrillicLetters)
{
    // The reference stays valid because the session keeps the same configuration object through
    // both dialogs. A test that replaces the object, as the one for the key order does, would have
    // to fetch it again.
    TConfiguration& c = *home.S().Configuration;
    EXPECT_FALSE(c.Bool(settings::MarkQuotedTearOrigin));
    EXPECT_TRUE(c.Bool(settings::ReplaceTypedCyrillic));
    // The first pass switches both boxes away from their defaults, the second switches them back.
    // Each pass builds a new dialog, so it also shows that the values stored by the pass before
    // are read in.
    for (const bool after : {true, false}) {
        TFormProp prop(form->Session, form.get());
        prop.show();
        QTreeWidget* tree = prop.TreeViewCategory;
        tree->setCurrentItem(tree->topLevelItem(2)->child(1));  // Messages / Editor
        ASSERT_EQ(prop.PageControl->currentWidget()->objectName(), "MessageEditor");
        EXPECT_EQ(prop.Editor->CheckBoxMarkQuotedTearOrigin->isChecked(), !after);
        EXPECT_EQ(prop.Editor->CheckBoxReplaceTypedCyrillic->isChecked(), after);
        for (QCheckBox* box : {prop.Editor->CheckBoxMarkQuotedTearOrigin,
                               prop.Editor->CheckBoxReplaceTypedCyrillic}) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        prop.accept();
        EXPECT_EQ(c.Bool(settings::MarkQuotedTearOrigin), after);
        EXPECT_EQ(c.Bool(settings::ReplaceTypedCyrillic), !after);
    }
}

TEST_F(Prop, DefaultAttributesComeFromTheAttributesDialog)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* attr = qobject_cast<TFormAttr*>(d);
        ASSERT_NE(attr, nullptr);
        // Local is already set in the default attributes. Hold is added to it, so both are
        // expected in the stored text.
        EXPECT_TRUE(attr->CheckBoxes[ftn::maLocal]->isChecked());
        attr->CheckBoxes[ftn::maHold]->setChecked(true);
        QTest::keyClick(attr, Qt::Key_Escape);  // closing applies the boxes
    });
    QTest::mouseClick(prop.Editor->ButtonDefaultAttr, Qt::LeftButton);
    // The page's own attribute form carries the choice until OK. Only accept puts it into the
    // configuration.
    EXPECT_TRUE(prop.Editor->FormAttr->Attributes.Has(ftn::maHold));
    prop.accept();
    // Read as raw text to pin the stored form, in which each attribute's short name has a comma in
    // front, the first one included.
    EXPECT_EQ(home.S().Configuration->Ini().ReadString("MsgEditor", "DefAttr", ""), ",Loc,Hld");
}

TEST_F(Prop, ASizeThatIsNoNumberStopsOkWithTheConversionError)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    prop.Colors->SizeFixed->setCurrentText("big");
    // The tagline is written before the size is converted, so it marks how far OK had come when
    // the conversion failed.
    prop.Templates->EditTagline->setText("Tagged");
    prop.accept();
    EXPECT_TRUE(prop.isVisible());
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_EQ(home.Hooks().Boxes.Shown[0], "'big' is not a valid integer value");
    // What was written before that point stays written.
    EXPECT_EQ(home.S().Configuration->Text(settings::Tagline), "Tagged");
}

TEST_F(Prop, AColourThatIsNoNumberIsReportedAndKeptUnlessAColourIsChosen)
{
    // Two colours are spoiled to show that only one box appears. It names 'green', although
    // "AreaListText" was set first, because Quoting is reached earlier when the colours are read.
    home.S().Configuration->Colors.SetValue("AreaListText", "blue");
    home.S().Configuration->Colors.SetValue("Quoting", "green");
    {
        TFormProp prop(form->Session, form.get());
        prop.show();
        // One box with the conversion message of the first, as the area window shows it.
        ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
        EXPECT_EQ(home.Hooks().Boxes.Shown[0], "'green' is not a valid integer value");
        EXPECT_EQ(prop.Colors->ColorArealistText->text(), "blue");
        // The user chooses a colour for one of the two.
        home.Hooks().Dialogs.push_back([](QDialog* d) {
            auto* dialog = qobject_cast<QColorDialog*>(d);
            dialog->setCurrentColor(QColor(0, 0, 255));
            dialog->accept();
        });
        QTest::mouseClick(prop.Colors->ColorQuoting, Qt::LeftButton);
        prop.accept();
    }
    TConfiguration stored(home.ProfileDir + "kestro.ini");
    stored.Load();
    EXPECT_EQ(stored.Colors.Value("AreaListText"), "blue");
    // Blue alone is 0xFF0000 in the stored byte order, which is 16711680 in decimal. The other
    // colour was not touched and goes back to the file as the word it was.
    EXPECT_EQ(stored.Colors.Value("Quoting"), "16711680");
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Stand-ins for the desktop's programs, found on PATH as the real ones would be.
class PropTemplateEdit : public Prop {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the folder for the programs is made inside its home.
        Prop::SetUp();
        bin = home.Path + "bin/";
        std::filesystem::create_directories(bin);
        // The variables are kept as byte arrays, where a null value stands for one that was not
        // set. TearDown uses this to tell it from a variable set to nothing.
        oldPath = qgetenv("PATH");
        oldVisual = qgetenv("VISUAL");
        oldEditor = qgetenv("EDITOR");
        // PATH is replaced and not extended, so programs installed on the machine cannot be found.
        // With VISUAL and EDITOR removed as well, the result depends only on what each test sets
        // up.
        qputenv("PATH", QByteArray::fromStdString(bin));
        qunsetenv("VISUAL");
        qunsetenv("EDITOR");
        // The template must be there before a dialog is built, because PressEdit looks for it in
        // the dialog's list.
        WriteText(home.ProfileDir + "Kestro.Tpl", "@Hello\n");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so values left behind would reach the
        // tests that run afterwards.
        qputenv("PATH", oldPath);
        if (oldVisual.isNull())
            qunsetenv("VISUAL");
        else
            qputenv("VISUAL", oldVisual);
        if (oldEditor.isNull())
            qunsetenv("EDITOR");
        else
            qputenv("EDITOR", oldEditor);
    }
    void StandIn(const std::string& name, const std::string& output = "")
    {
        // The script works with the replaced PATH, since the shell is given by its full path and
        // echo is built into it. The output stands in single quotes and so must not contain one
        // itself.
        WriteText(bin + name, "#!/bin/sh\necho '" + output + "'\n");
        // Without the execute permission a search of PATH would pass the script over.
        std::filesystem::permissions(bin + name, std::filesystem::perms::owner_all);
    }
    // Presses "Edit" with the default template selected.
    void PressEdit(TFormProp& prop)
    {
        prop.show();
        auto found = prop.Templates->ListBoxTpl->findItems("Kestro.Tpl", Qt::MatchExactly);
        // A failure here returns from this helper only. The calling test then stops at its own
        // check of what was launched or shown.
        ASSERT_FALSE(found.isEmpty());
        prop.Templates->ListBoxTpl->setCurrentItem(found.first());
        QTest::mouseClick(prop.Templates->ButtonTplEdit, Qt::LeftButton);
    }

    std::string bin;
    QByteArray oldPath, oldVisual, oldEditor;
};

TEST_F(PropTemplateEdit, TheDesktopsTextEditorOpensTheFile)
{
    StandIn("xdg-mime", "org.example.TextEditor.desktop");
    StandIn("xdg-open");
    // The variable is set although it is not expected to be used: with an application known for
    // text files, the desktop's editor comes before EDITOR.
    qputenv("EDITOR", "vi");
    TFormProp prop(form->Session, form.get());
    PressEdit(prop);
    ASSERT_EQ(home.Launched.size(), 1);
    // The file is handed over as a URL, which the "url:" mark in the record tells apart from a
    // started program.
    EXPECT_EQ(home.Launched[0],
              "url:" + QUrl::fromLocalFile(Q(home.ProfileDir + "Kestro.Tpl")).toString());
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
}

TEST_F(PropTemplateEdit, WithoutADesktopEditorTheEditorVariableRunsInATerminal)
{
    StandIn("xdg-mime");  // knows no application for text files
    StandIn("xdg-open");
    StandIn("x-terminal-emulator");
    // The variable may hold arguments too. They come after the terminal's -e in their order, and
    // the file's path is added last.
    qputenv("EDITOR", "vi -n");
    TFormProp prop(form->Session, form.get());
    PressEdit(prop);
    ASSERT_EQ(home.Launched.size(), 1);
    EXPECT_EQ(home.Launched[0], Q("program:" + bin + "x-terminal-emulator -e vi -n " +
                                  home.ProfileDir + "Kestro.Tpl"));
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
}

TEST_F(PropTemplateEdit, WhenNothingCanBeStartedAnErrorNamesTheFileAndWhatToSet)
{
    StandIn("x-terminal-emulator");  // a terminal, but no editor variable and no desktop
    TFormProp prop(form->Session, form.get());
    PressEdit(prop);
    EXPECT_TRUE(home.Launched.isEmpty());
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    // The message has to tell the user both which file was meant and which variable would help.
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].contains(Q(home.ProfileDir + "Kestro.Tpl")));
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].contains("EDITOR"));
}

TEST(UnitAttr, ClosingAlwaysAppliesTheBoxes)
{
    TFormAttr attr;
    // The attributes are given before the form is shown, and the checks right after show expect
    // the boxes to match them.
    attr.Attributes = ftn::TMsgAttrs{ftn::maPrivate, ftn::maNPD};
    attr.show();
    EXPECT_TRUE(attr.CheckBoxes[0]->isChecked());
    // A box has the index of its attribute, while the object names count from 1, so the box at 24
    // is "CheckBox25".
    EXPECT_TRUE(attr.CheckBoxes[24]->isChecked());
    EXPECT_EQ(attr.CheckBoxes[24]->objectName(), "CheckBox25");
    EXPECT_EQ(attr.CheckBoxes[24]->text(), "Non proportional display");
    attr.CheckBoxes[0]->setChecked(false);
    attr.CheckBoxes[9]->setChecked(true);
    // Only the window is closed, with no accept. Private (box 0) was taken off and Hold (box 9)
    // put on, so Private and NPD become Hold and NPD.
    attr.close();
    EXPECT_EQ(attr.Attributes, (ftn::TMsgAttrs{ftn::maHold, ftn::maNPD}));
}

TEST_F(Prop, CharacterSetsOfTheProfileAndOfAnArea)
{
    TFormProp prop(form->Session, form.get());
    prop.show();
    auto* codePage = prop.findChild<QComboBox*>("ComboBoxCodePage");
    auto* ibmPc = prop.findChild<QComboBox*>("ComboBoxIbmPc");
    ASSERT_TRUE(codePage && ibmPc);
    EXPECT_EQ(codePage->currentText(), "CP866");
    EXPECT_EQ(ibmPc->currentText(), "CP437");
    EXPECT_EQ(ibmPc->findText("UTF-8"), -1) << "IBMPC names an 8-bit set";
    codePage->setCurrentText("KOI8-R");
    ibmPc->setCurrentText("CP866");

    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* def = qobject_cast<TFormAreaDef*>(d);
        ASSERT_NE(def, nullptr);
        auto* cp = def->findChild<QComboBox*>("ComboBoxCodePage");
        auto* utf8 = def->findChild<QCheckBox*>("CheckBoxWriteUtf8");
        ASSERT_TRUE(cp && utf8);
        // The first entry stands for "no choice of its own", which is also how the setting is
        // taken back further down.
        EXPECT_EQ(cp->currentIndex(), 0) << "a new area takes the profile's default";
        def->ComboBoxAreaName->setCurrentText("mixed.echo");
        cp->setCurrentText("CP1251");
        utf8->setChecked(true);
        def->accept();
    });
    QTest::mouseClick(prop.AreaDefs->ButtonAreaAdd, Qt::LeftButton);
    // The definition is in its file before the outer dialog is accepted. The character set and the
    // switch are the only fields that were filled in, so there are just two keys.
    EXPECT_EQ(KeysInOrder(ReadText(home.ProfileDir + "AreaDef.ini")),
              QStringList({"MIXED.ECHO/CodePage", "MIXED.ECHO/WriteUtf8"}));
    prop.accept();
    EXPECT_EQ(home.S().Configuration->Text(settings::DefaultCodePage), "KOI8-R");
    EXPECT_EQ(home.S().Configuration->Text(settings::IbmPcCodePage), "CP866");

    // The area is asked for in mixed case and still finds its section. Its code page and the UTF-8
    // switch come from the definition, while the IBMPC set comes from the profile, as OK has just
    // stored it.
    TAreaCharsets c = AreaCharsets(*home.S().Configuration, home.S().AreaDefs.get(), "Mixed.Echo");
    EXPECT_STREQ(c.CodePage->Name(), "CP1251");
    EXPECT_STREQ(c.IbmPc->Name(), "CP866");
    EXPECT_TRUE(c.WriteUtf8);
    // An area with no definition gets the profile's code page, and the UTF-8 switch is off.
    c = AreaCharsets(*home.S().Configuration, home.S().AreaDefs.get(), "OTHER");
    EXPECT_STREQ(c.CodePage->Name(), "KOI8-R");
    EXPECT_FALSE(c.WriteUtf8);

    // Back to the default: the keys go, and a hand-written name the program does not know
    // reads as the default.
    TFormProp again(form->Session, form.get());
    again.show();
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* cp = d->findChild<QComboBox*>("ComboBoxCodePage");
        auto* utf8 = d->findChild<QCheckBox*>("CheckBoxWriteUtf8");
        EXPECT_EQ(cp->currentText(), "CP1251");
        EXPECT_TRUE(utf8->isChecked());
        // Choosing the default entry removes the key, unlike an emptied reply area, which leaves
        // its key in place.
        cp->setCurrentIndex(0);
        utf8->setChecked(false);
        d->accept();
    });
    again.AreaDefs->ListBoxAreas->setCurrentRow(0);
    QTest::mouseClick(again.AreaDefs->ButtonAreaEdit, Qt::LeftButton);
    EXPECT_FALSE(home.S().AreaDefs->ValueExists("MIXED.ECHO", "CodePage"));
    EXPECT_FALSE(home.S().AreaDefs->ValueExists("MIXED.ECHO", "WriteUtf8"));
    home.S().Configuration->SetText(settings::DefaultCodePage, "EBCDIC");
    // There are no area definitions in this call, so the pointer may be null and the profile alone
    // decides. The unknown name "EBCDIC" gives CP866, the same set an untouched profile showed at
    // the start.
    EXPECT_STREQ(AreaCharsets(*home.S().Configuration, nullptr, "").CodePage->Name(), "CP866");
}

}  // namespace
