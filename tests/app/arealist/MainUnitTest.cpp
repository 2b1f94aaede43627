// The area window on a profile whose SQUISH.CFG names netmail, local and echo areas in *.MSG and
// Squish form, one of them excluded and one of them missing on disk.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTextBrowser>

#include "AppTestUtil.h"
#include "AreasList.h"
#include "HelpView.h"
#include "MsgBoxes.h"
#include "Prop.h"

using namespace apptest;

namespace {

// Runs the area window against a small mail tree on disk and checks its rows, status panels,
// message boxes and recorded program launches. SetUp writes the tosser configuration, the message
// bases and the profile; a test then adjusts settings, calls home.Start() and works the returned
// form by keys, clicks and actions. Settings meant for start-up have to be in place before Start;
// later changes go through ApplySettings. Other suites below repeat this with AREAS.BBS and
// fidoconfig profiles, while the AreaCompare tests call the sort function directly, without a
// window.
class MainUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string mail = home.Path + "mail/";
        WriteText(mail + "SQUISH.CFG", "NetArea NETMAIL " + mail +
                                           "netmail\n"
                                           "LocalArea LOCAL.BAD " +
                                           mail +
                                           "bad\n"
                                           "EchoArea FIDO.TECH " +
                                           mail +
                                           "fidotech\n"
                                           "EchoArea FIDO.CHAT " +
                                           mail +
                                           "fidochat -$\n"
                                           "EchoArea RU.HIDDEN " +
                                           mail +
                                           "hidden\n"
                                           "EchoArea ALPHA.ECHO " +
                                           mail + "alpha -$NAlpha\n");
        // The numbers are the messages to add and the last-read mark. Netmail with 3 and 1
        // therefore shows 2 unread, and fidotech with 5 and 2 shows 3. No base is made for
        // FIDO.CHAT, which gives the tests an area whose base is missing.
        MakeMsgArea(mail + "netmail", 3, 1);
        MakeMsgArea(mail + "bad", 1, 1);
        MakeMsgArea(mail + "fidotech", 5, 2);
        MakeMsgArea(mail + "hidden", 1, 0);
        MakeMsgArea(mail + "alpha", 2, 0);
        home.Configure([](TConfiguration& c) {
            // Written in lower case while the configuration has RU.HIDDEN: the exclusion must
            // match without regard to case, or the list would show six rows.
            c.ExcludedAreas = {"ru.hidden"};
            // Sorts by type first and by echo tag within a type, so netmail leads, the local area
            // follows and the echo areas come alphabetically. Tests that name row positions or
            // neighbours rely on this order.
            c.SetText(settings::SortType, "TE");
        });
    }

    // Returns a persistent index, which stays on its row when the model sorts or moves rows. A
    // plain QModelIndex must not be kept across such changes.
    QPersistentModelIndex Row(TFormMain& form, const QString& echoId)
    {
        return FindRow(form.AreaListView, TFormMain::colEchoID, echoId);
    }

    QString Selected(TFormMain& form)
    {
        return Cell(form.AreaListView->currentIndex(), TFormMain::colEchoID);
    }

    // A fixture member outlives the local variables of the test body, so a form held there is
    // destroyed while its profile and session still exist.
    TTestHome home;
};

TEST_F(MainUnit, ListsAreasWithCountersAndUnreadMarksAfterRescan)
{
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    // Six areas are configured and RU.HIDDEN is excluded, which leaves five. FIDO.CHAT keeps its
    // row although its base does not exist.
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"NETMAIL", "LOCAL.BAD", "ALPHA.ECHO", "FIDO.CHAT", "FIDO.TECH"}));
    EXPECT_EQ(form->StatusPanels[0]->text(), "Areas total: 5");
    EXPECT_EQ(HeaderText(form->AreaListView, TFormMain::colNewLast), "New");
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs),
              QStringList({"3", "1", "2", "0", "5"}));
    // Each cell is the message count less the last-read mark: 3-1, 1-1, 2-0, nothing for the
    // missing base, and 5-2.
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colNewLast),
              QStringList({"2", "0", "2", "0", "3"}));
    EXPECT_TRUE(TFormMain::HasUnreadMark(Row(*form, "NETMAIL")));
    EXPECT_FALSE(TFormMain::HasUnreadMark(Row(*form, "LOCAL.BAD")));
    // A base that cannot be opened counts 0 and shows no mark.
    EXPECT_FALSE(TFormMain::HasUnreadMark(Row(*form, "FIDO.CHAT")));
    // The description falls back to the tag.
    EXPECT_EQ(Cell(Row(*form, "ALPHA.ECHO"), TFormMain::colDescription), "Alpha");
    EXPECT_EQ(Cell(Row(*form, "FIDO.TECH"), TFormMain::colDescription), "FIDO.TECH");
    EXPECT_EQ(Selected(*form), "NETMAIL");
}

// One value of the ArealistType setting with the header and the FIDO.TECH cell it must produce.
// That area has 5 messages and a last-read mark of 2.
struct ArealistTypeRow {
    const char* name;
    int type;
    const char* caption;
    const char* fidoTechCell;
};
// GoogleTest finds this function through the type's namespace and prints the case name in failure
// messages; otherwise it would dump the bytes of the struct.
void PrintTo(const ArealistTypeRow& row, std::ostream* os)
{
    *os << row.name;
}

// MainUnit already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class MainUnitArealistType : public MainUnit,
                             public ::testing::WithParamInterface<ArealistTypeRow> {};

TEST_P(MainUnitArealistType, ThirdColumnFollowsArealistType)
{
    home.Configure([](TConfiguration& c) { c.SetInt(settings::ArealistType, GetParam().type); });
    auto form = home.Start();
    EXPECT_EQ(HeaderText(form->AreaListView, TFormMain::colNewLast), GetParam().caption);
    EXPECT_EQ(Cell(Row(*form, "FIDO.TECH"), TFormMain::colNewLast), GetParam().fidoTechCell);
    // Checked for each type because the mark must not depend on the cell text: with type 2 the
    // cell reads 0 and the row is still marked for its 3 unread messages.
    EXPECT_TRUE(TFormMain::HasUnreadMark(Row(*form, "FIDO.TECH")));
}

// Type 0 shows 5-2=3 unread and type 1 shows the last-read mark 2. Type 2 stands for a value that
// is neither: the header falls back to New and the cell to 0.
INSTANTIATE_TEST_SUITE_P(Types, MainUnitArealistType,
                         ::testing::Values(ArealistTypeRow{"Unread", 0, "New", "3"},
                                           ArealistTypeRow{"LastRead", 1, "Last", "2"},
                                           ArealistTypeRow{"Other", 2, "New", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses its own home instead of MainUnit, since it needs an AREAS.BBS and no SQUISH.CFG.
TEST(MainUnitAreasBbs, AreasWithoutAnAddressTakeTheProfilesFirstAddress)
{
    TTestHome home;
    const std::string mail = home.Path + "mail/";
    MakeMsgArea(mail + "tech", 1, 0);
    WriteText(mail + "AREAS.BBS", "Point station\r\n" + mail + "tech FIDO.TECH\r\n");
    home.Configure([](TConfiguration& c) {
        c.SetInt(settings::CfgType, 0);
        // Two addresses are needed to show that the order counts: the area must get the first one
        // and not merely the sole one on offer.
        c.Addresses = {"2:5020/1042.7", "21:2/150.7"};
    });
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    ftn::TArea* area = home.S().Areas->FindArea("FIDO.TECH");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Aka.AsString(), "2:5020/1042.7");
}

// The unread counts are 3 for FIDO.TECH, 2 for NETMAIL and ALPHA.ECHO, and 0 for LOCAL.BAD and
// FIDO.CHAT. Only pairs with different counts are compared, so the test fixes no order among
// equals.
TEST_F(MainUnit, SortsByUnreadCountAfterTheRescan)
{
    home.Configure([](TConfiguration& c) { c.SetText(settings::SortType, "U"); });
    auto form = home.Start();
    EXPECT_EQ(Selected(*form), "NETMAIL");  // the selection stays with its row
    const QStringList order = Column(form->AreaListView, TFormMain::colEchoID);
    EXPECT_EQ(order.first(), "FIDO.TECH");
    EXPECT_EQ(order.indexOf("NETMAIL") < order.indexOf("LOCAL.BAD"), true);
    EXPECT_EQ(order.indexOf("ALPHA.ECHO") < order.indexOf("FIDO.CHAT"), true);
}

// The search text is kept in upper case and selects the first row that begins with it. Each key,
// Backspace included, searches anew: "FIDO" stops at FIDO.CHAT, and adding ".T" moves on to
// FIDO.TECH.
TEST_F(MainUnit, QuickSearchFollowsTypedLetters)
{
    auto form = home.Start();
    QTreeView* list = form->AreaListView;
    list->setFocus();
    QTest::keyClicks(list, "fido");
    EXPECT_EQ(form->EditAreaName->text(), "FIDO");
    EXPECT_EQ(Selected(*form), "FIDO.CHAT");
    QTest::keyClicks(list, ".t");
    EXPECT_EQ(form->EditAreaName->text(), "FIDO.T");
    EXPECT_EQ(Selected(*form), "FIDO.TECH");
    // Three deletions turn "FIDO.T" into "FID", which both FIDO rows match again, so the selection
    // goes back to the upper one.
    QTest::keyClick(list, Qt::Key_Backspace);
    QTest::keyClick(list, Qt::Key_Backspace);
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(form->EditAreaName->text(), "FID");
    EXPECT_EQ(Selected(*form), "FIDO.CHAT");
    // A digit does not extend the search but ends it. The selection stays on FIDO.CHAT, from where
    // the Down key below reaches FIDO.TECH.
    QTest::keyClick(list, Qt::Key_1);
    EXPECT_EQ(form->EditAreaName->text(), "");
    // A text no row begins with leaves the selection.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClicks(list, "xyz");
    EXPECT_EQ(Selected(*form), "FIDO.TECH");
    // Arrows clear the text and move as usual.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(form->EditAreaName->text(), "");
    EXPECT_EQ(Selected(*form), "FIDO.CHAT");
}

TEST_F(MainUnit, AltJGoesToTheNextUnreadAreaAndWraps)
{
    auto form = home.Start();
    QTreeView* list = form->AreaListView;
    // Rows: NETMAIL* LOCAL.BAD ALPHA.ECHO* FIDO.CHAT FIDO.TECH*
    QTest::keyClick(list, Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(Selected(*form), "ALPHA.ECHO");
    QTest::keyClick(list, Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(Selected(*form), "FIDO.TECH");
    // Alt with the keypad asterisk does the same as Alt+J. FIDO.TECH is the last row, so the
    // search for an unread area goes on from the top and finds NETMAIL.
    QTest::keyClick(list, Qt::Key_Asterisk, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(Selected(*form), "NETMAIL");
}

TEST_F(MainUnit, AltJWithoutUnreadAreaKeepsAndRefreshesTheSelection)
{
    auto form = home.Start();
    // Everything read meanwhile, behind the window's back.
    for (const char* dir : {"netmail", "fidotech", "alpha"}) {
        // A separate base object for each folder changes the files without telling the window,
        // whose counters stay as they were until the rescan below.
        ftn::TMsgBase base;
        base.SetPathName(home.Path + "mail/" + dir);
        base.SetStyle(ftn::msOpus);
        base.SetUserName("Ivan Petrov");
        base.Open();
        // Moving the last-read mark to the message count leaves nothing unread. LOCAL.BAD is not
        // in the loop because SetUp already made it fully read.
        base.SetLastRead(base.MsgCount());
    }
    form->RescanAction->trigger();
    // The rescan does not finish within trigger(), so the marks may be looked at only after this
    // wait.
    WaitForRescan(home.S());
    EXPECT_FALSE(TFormMain::HasUnreadMark(Row(*form, "FIDO.TECH")));
    form->AreaListView->setCurrentIndex(Row(*form, "LOCAL.BAD"));
    MakeMsgArea(home.Path + "mail/bad", 1, 0);  // one new message in the selected area
    // By the counts the window holds, no area has unread mail, so the key finds no target. It
    // recounts the selected row instead, which brings in the new message: 1+1=2.
    QTest::keyClick(form->AreaListView, Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(Selected(*form), "LOCAL.BAD");
    EXPECT_EQ(Cell(Row(*form, "LOCAL.BAD"), TFormMain::colMsgs), "2");
}

TEST_F(MainUnit, ClickRefreshesTheRowAndClearsTheQuickSearch)
{
    auto form = home.Start();
    MakeMsgArea(home.Path + "mail/fidotech", 2, 0);
    // Puts text into the search field and moves the selection to ALPHA.ECHO, so that the click has
    // both something to clear and another row to go to.
    QTest::keyClicks(form->AreaListView, "AL");
    const QPersistentModelIndex row = Row(*form, "FIDO.TECH");
    const QRect rect = form->AreaListView->visualRect(row);
    // visualRect gives viewport coordinates, so the click must be sent to the viewport and not to
    // the view itself.
    QTest::mouseClick(form->AreaListView->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(form->EditAreaName->text(), "");
    EXPECT_EQ(Cell(row, TFormMain::colMsgs), "7");
    // MakeMsgArea with a mark of 0 left the earlier mark of 2 in place: 5+2=7 messages, of which
    // 7-2=5 are unread.
    EXPECT_EQ(Cell(row, TFormMain::colNewLast), "5");
}

// The reader factory is replaced by one that counts its calls. The first open must call it and
// register the window under the area's name; a second open must find that window and bring it back
// instead of creating another.
TEST_F(MainUnit, OpeningAnAreaTwiceRestoresItsReaderWindow)
{
    auto form = home.Start();
    int created = 0;
    // QPointer turns null when the widget is deleted, which happens by itself here because of
    // WA_DeleteOnClose.
    QPointer<QWidget> viewer;
    home.S().NewReader = [&](ftn::TArea* area) {
        ++created;
        EXPECT_EQ(area->Name, "FIDO.TECH");
        viewer = new QWidget;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        return viewer.data();
    };
    form->AreaListView->setCurrentIndex(Row(*form, "FIDO.TECH"));
    QTest::keyClick(form->AreaListView, Qt::Key_Return);
    ASSERT_EQ(created, 1);
    // The factory sets no title, so this text comes from the code that opened the reader.
    EXPECT_TRUE(viewer->windowTitle().startsWith("FIDO.TECH ("));
    // Asked for in lower case on purpose: the lookup of open readers ignores case.
    EXPECT_EQ(home.S().OpenViewers.Find("fido.tech"), viewer.data());
    viewer->showMinimized();
    // The Right key opens the selected area just as Return does.
    QTest::keyClick(form->AreaListView, Qt::Key_Right);
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(viewer->isMinimized());
    viewer->close();
    // Closing only schedules the deletion through deleteLater. The deferred delete is sent by hand
    // so that the widget is gone, and its entry with it, before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(home.S().OpenViewers.Find("FIDO.TECH"), nullptr);
    // The lambda holds references to local variables of this test, while the session lives on in
    // the fixture. It is taken out before those variables go.
    home.S().NewReader = nullptr;
}

TEST_F(MainUnit, AReaderThatCannotOpenShowsTheErrorAndTheListStays)
{
    auto form = home.Start();
    home.S().NewReader = [](ftn::TArea*) -> QWidget* {
        throw ftn::Exception("Cannot open the base");
    };
    form->AreaListView->setCurrentIndex(Row(*form, "FIDO.TECH"));
    QTest::keyClick(form->AreaListView, Qt::Key_Return);
    home.S().NewReader = nullptr;
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Cannot open the base"}));
    // The factory threw before it returned a window, so no entry for the area may be left; one
    // would keep a later attempt from creating a reader.
    EXPECT_EQ(home.S().OpenViewers.Count(), 0);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainUnit, ASettingsStoreThatCannotBeWrittenIsReportedAndTheWindowStillCloses)
{
    // A folder where the settings file should be: it can be neither read nor replaced.
    std::filesystem::create_directories(home.Path + "settings/test.ini");
    auto form = home.Start();
    EXPECT_TRUE(form->close());
    // Both the start and the close have run by now, and together they may show just one box.
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].startsWith("Cannot read file"))
        << home.Hooks().Boxes.Shown[0].toStdString();
}

// Exclusion keeps an area out of the list but not out of the session's areas. A refresh must
// therefore store its count, here the one message from SetUp, without looking for a row that does
// not exist.
TEST_F(MainUnit, ARefreshOfAnExcludedAreaCountsItAndChangesNoRow)
{
    auto form = home.Start();
    const QStringList before = Column(form->AreaListView, TFormMain::colMsgs);
    form->RefreshArea("RU.HIDDEN");
    ftn::TArea* hidden = home.S().Areas->FindArea("RU.HIDDEN");
    ASSERT_NE(hidden->Info, nullptr);
    EXPECT_EQ(hidden->Info->MsgCount, 1);
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs), before);
}

TEST_F(MainUnit, RescanFlagFileIsPickedUpWithinASecond)
{
    const std::string flag = home.Path + "rescan.flag";
    home.Configure([&](TConfiguration& c) { c.SetText(settings::RescanFlag, flag); });
    auto form = home.Start();
    MakeMsgArea(home.Path + "mail/alpha", 3, 0);
    // An empty file is enough; its mere presence asks for the rescan.
    WriteText(flag, "");
    // The window deletes the flag when it notices it, so the deletion is awaited first and the end
    // of the rescan after it. The limit of 2500 ms leaves room beyond the one second on a slow
    // machine.
    EXPECT_TRUE(WaitFor([&] { return !ftn::FileExists(flag); }, 2500));
    WaitForRescan(home.S());
    EXPECT_EQ(Cell(Row(*form, "ALPHA.ECHO"), TFormMain::colMsgs), "5");
}

TEST_F(MainUnit, MinimisedWithHideInTrayGoesToTheTrayAndComesBack)
{
    auto form = home.Start();
    form->HideInTrayItem->setChecked(true);
    form->showMinimized();
    // Hiding follows the minimising with a delay, so it has to be awaited rather than checked at
    // once.
    EXPECT_TRUE(WaitFor([&] { return form->isHidden(); }, 2000));
    EXPECT_TRUE(form->TrayIcon->isVisible());
    QAction* restore = form->TrayMenu->findChild<QAction*>("TrayRestoreItem");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(form->TrayMenu->defaultAction(), restore);
    restore->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(form->TrayIcon->isVisible());

    form->HideInTrayItem->setChecked(false);
    form->showMinimized();
    // Lets the queued work run first. Without it the two checks would pass even if a hide were
    // still waiting in the queue.
    ASSERT_TRUE(RunQueuedEvents());
    EXPECT_FALSE(form->isHidden());
    EXPECT_FALSE(form->TrayIcon->isVisible());
}

TEST_F(MainUnit, PlacementColumnsAndHideInTraySurviveARestart)
{
    {
        // The inner block destroys the first form after its close has saved the settings, so the
        // second one starts from the file alone and not beside a live window.
        auto form = home.Start();
        form->setGeometry(40, 50, 610, 380);
        form->AreaListView->setColumnWidth(0, 180);
        form->AreaListView->setColumnWidth(3, 150);
        form->HideInTrayItem->setChecked(true);
        form->close();
    }
    const std::string settings = ReadText(home.Path + "settings/test.ini");
    // Columns 0 and 3 carry the widths set above; 45, 45 and 21 are those of the columns left
    // alone.
    EXPECT_NE(settings.find("Columns=180,45,45,150,21"), std::string::npos) << settings;
    auto form = home.Start();
    EXPECT_EQ(form->geometry(), QRect(40, 50, 610, 380));
    EXPECT_EQ(form->AreaListView->columnWidth(0), 180);
    EXPECT_EQ(form->AreaListView->columnWidth(3), 150);
    EXPECT_TRUE(form->HideInTrayItem->isChecked());
}

// With ScanExecTime 0 the programs run at exit, each for its own pending flag, and the flags are
// cleared afterwards. The flags are set by hand in place of written mail. Launches are recorded in
// home.Launched, where the quoted argument must arrive unchanged.
TEST_F(MainUnit, TosserProgramsRunNetmailFirstAtExitWhenSoConfigured)
{
    home.Configure([](TConfiguration& c) {
        c.SetInt(settings::ScanExecTime, 0);
        c.SetText(settings::NetProg, "/usr/bin/toss --net \"my areas\"");
        c.SetText(settings::EchoProg, "/usr/bin/toss --echo");
    });
    auto form = home.Start();
    home.S().NetmailPending = true;
    home.S().EchomailPending = true;
    form->close();
    EXPECT_EQ(home.Launched, QStringList({"program:/usr/bin/toss --net \"my areas\"",
                                          "program:/usr/bin/toss --echo"}));
    EXPECT_FALSE(home.S().NetmailPending);
    EXPECT_FALSE(home.S().EchomailPending);
}

TEST_F(MainUnit, TosserProgramsDoNotRunAtExitWithOtherTimes)
{
    home.Configure([](TConfiguration& c) {
        c.SetInt(settings::ScanExecTime, 1);
        c.SetText(settings::NetProg, "toss");
    });
    auto form = home.Start();
    home.S().NetmailPending = true;
    form->close();
    EXPECT_TRUE(home.Launched.isEmpty());
    // The toolbar button runs it at once.
    form->NetFlagAction->trigger();
    // The form is closed but still owned by its pointer, so its actions go on working. The earlier
    // check for an empty list shows that this one entry comes from the button.
    EXPECT_EQ(home.Launched, QStringList({"program:toss"}));
}

// The Preferences dialog only says that the areas changed; the window reads it after the dialog
// and reloads them.
TEST_F(MainUnit, AnAreaExcludedInPreferencesLeavesTheList)
{
    auto form = home.Start();
    ASSERT_EQ(form->AreaListModel->rowCount(), 5);
    // The handler is queued before the action is triggered, because the dialog is modal and
    // trigger() does not return until it has closed. An empty queue afterwards proves that the
    // dialog did appear.
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* prop = qobject_cast<TFormProp*>(d);
        ASSERT_NE(prop, nullptr);
        QTreeWidget* list = prop->Exclude->ListViewExcludedAreas;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == "FIDO.TECH")
                list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        prop->accept();
        EXPECT_TRUE(prop->AreasChanged());
    });
    form->PreferencesAction->trigger();
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    // The flag is down again once the window has reloaded the areas. Left up, it would still
    // announce a reload that has already been done.
    EXPECT_FALSE(form->AreasChanged);
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"NETMAIL", "LOCAL.BAD", "ALPHA.ECHO", "FIDO.CHAT"}));
}

// An area of more than 65,535 messages shows its counts in full (not 34464 for 100,000).
TEST_F(MainUnit, ALargeAreaShowsItsFullCounts)
{
    const std::string path = home.Path + "mail/big";
    ftn::TMsgBase base;
    // Style and path are set before Open, which needs them to find or create the right files. The
    // style must agree with the -$ written to the configuration below.
    base.SetStyle(ftn::msSquish);
    base.SetPathName(path);
    base.Open();
    for (int i = 0; i < 100000; ++i) {
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Anna";
        m->ToName = "All";
        m->GetLines() = {"Text"};
        base.WriteMsg();
    }
    // The mark itself lies above 65,535 too. Cut to 16 bits it would read 99000-65536=33464 and
    // give a wrong unread count.
    base.SetLastRead(99000);
    base.Close();
    // The line is appended to the configuration that SetUp wrote, which ends in a line break, so
    // the new area gets a line of its own.
    WriteText(home.Path + "mail/SQUISH.CFG",
              ReadText(home.Path + "mail/SQUISH.CFG") + "EchoArea BIG.ECHO " + path + " -$\n");
    auto form = home.Start();
    const QPersistentModelIndex row = Row(*form, "BIG.ECHO");
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(Cell(row, TFormMain::colMsgs), "100000");
    EXPECT_EQ(Cell(row, TFormMain::colNewLast), "1000");
    EXPECT_TRUE(TFormMain::HasUnreadMark(row));
    // A click counts it again the same way.
    form->AreaListView->setCurrentIndex(row);
    form->AreaClick();
    EXPECT_EQ(Cell(row, TFormMain::colMsgs), "100000");
    EXPECT_EQ(home.S().Areas->FindArea("BIG.ECHO")->Info->LastRead, 99000);
}

TEST_F(MainUnit, ABadTosserConfigurationIsReportedAndTheWindowStays)
{
    home.Configure(
        [&](TConfiguration& c) { c.SetText(settings::CfgPath, home.Path + "nowhere/"); });
    auto form = home.Start();
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].startsWith("Cannot open "))
        << home.Hooks().Boxes.Shown[0].toStdString();
    // The flag stays up after the failed load, so the areas still count as waiting to be read.
    EXPECT_TRUE(form->AreasChanged);
    EXPECT_EQ(form->StatusPanels[0]->text(), "Areas total: 0");
}

}  // namespace

namespace {

TEST(MainUnitChrome, HelpItemsShortcutsHintsAndTheClock)
{
    TTestHome home;
    // The time is fixed before the window starts, as the clock panel gets its text there. Passing
    // 0 afterwards returns to the real time, so that later tests are not affected.
    ftn::SetNowOverride(ftn::EncodeDateTime(2026, 12, 22, 13, 45, 7));
    auto form = home.Start({}, false);
    ftn::SetNowOverride(0);
    EXPECT_EQ(form->StatusPanels[2]->text(), "13:45:07");
    // The product's pages show in the program's own help window, with or without a desktop
    // that opens local files; nothing is handed to the desktop.
    form->HelpKestroHomePageItem->trigger();
    auto* help = form->findChild<THelpView*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->Browser->source().toString().endsWith("index.html"));
    auto* back = help->findChild<QPushButton*>("ButtonBack");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled());  // no page to go back to yet
    form->HelpSupportItem->trigger();
    EXPECT_TRUE(help->Browser->source().toString().endsWith("support.html"));
    // The second page has left the first one in the history, so there is now somewhere to go back
    // to.
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(home.Launched.isEmpty());
    help->close();
    for (const char* page : {"index.html", "first-start.html", "profiles.html", "arealist.html",
                             "keys.html", "preferences.html", "support.html"})
        EXPECT_TRUE(ftn::FileExists((DataDir() + "help/" + page).toStdString())) << page;
    EXPECT_EQ(form->RescanAction->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(form->HelpContentsItem->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(form->findChild<QWidget*>("ToolbarButton97NetFlag")->toolTip(),
              "Run program for scaning netmail area(s)");
}

}  // namespace

namespace {

TEST_F(MainUnit, SettingsGiveTheListItsColoursAndIcons)
{
    home.Configure([](TConfiguration& c) {
        c.SetBool(settings::ShowIcons, false);
        // The numbers are decimal with red in the lowest byte: 255 is 0000FFh and 16711680 is
        // FF0000h. Reading them as RRGGBB would swap the two colours.
        c.Colors.SetValue("AreaListText", "255");     // red, 00BBGGRRh
        c.Colors.SetValue("AreaListBG", "16711680");  // blue
    });
    auto form = home.Start();
    EXPECT_EQ(form->AreaListView->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(form->AreaListView->palette().color(QPalette::Base), QColor(0, 0, 255));
    const QPersistentModelIndex netmail = Row(*form, "NETMAIL");
    // Reads the model anew at each call, so the same lambda serves before and after the settings
    // change. The conversion is needed because QPersistentModelIndex has no siblingAtColumn.
    auto icon = [&netmail] {
        return QModelIndex(netmail)
            .siblingAtColumn(TFormMain::colDescription)
            .data(Qt::DecorationRole)
            .value<QIcon>();
    };
    EXPECT_TRUE(TFormMain::HasUnreadMark(netmail));
    // The row is marked as unread and yet has no icon: ShowIcons governs the decoration alone, not
    // the mark.
    EXPECT_TRUE(icon().isNull());
    home.S().Configuration->SetBool(settings::ShowIcons, true);
    form->ApplySettings();
    EXPECT_FALSE(icon().isNull());
}

TEST_F(MainUnit, AColourThatIsNoNumberShowsTheConversionError)
{
    home.Configure([](TConfiguration& c) { c.Colors.SetValue("AreaListBG", "white"); });
    auto form = home.Start();
    ASSERT_FALSE(home.Hooks().Boxes.Shown.isEmpty());
    // Only the first box is compared, so the test does not fix how often the error is shown.
    EXPECT_EQ(home.Hooks().Boxes.Shown[0], "'white' is not a valid integer value");
    EXPECT_EQ(form->AreaListModel->rowCount(), 5);  // the areas are still loaded
}

struct CompareRow {
    const char* name;
    const char* sortType;
    int expected;  // sign of CompareAreas(a, b)
};
void PrintTo(const CompareRow& row, std::ostream* os)
{
    *os << row.name;
}

class AreaCompare : public ::testing::TestWithParam<CompareRow> {};

// The two areas differ in each sort key except the group, so a single letter shows its own effect.
// Area a has the higher address and tag and is an echo against netmail, which puts it after b; by
// unread it comes first, with 5 against 9-7=2.
TEST_P(AreaCompare, FollowsTheLettersOfTheSortOrder)
{
    const ftn::TFidoAddr akaA = ftn::TFidoAddr::CreateFromString("2:5020/100", nullptr);
    const ftn::TFidoAddr akaB = ftn::TFidoAddr::CreateFromString("1:2/3", nullptr);
    ftn::TArea a("B.ECHO", "alpha", "/a", ftn::msOpus, ftn::asEcho, "A", &akaA);
    ftn::TArea b("A.ECHO", "Beta", "/b", ftn::msOpus, ftn::asNetmail, "A", &akaB);
    a.Info = std::make_unique<ftn::TAreaInfo>();
    b.Info = std::make_unique<ftn::TAreaInfo>();
    a.Info->MsgCount = 5;  // 5 unread
    b.Info->MsgCount = 9;
    b.Info->LastRead = 7;  // 2 unread
    const int r = CompareAreas(&a, &b, GetParam().sortType);
    // Reduces the result to -1, 0 or 1, since only the sign of CompareAreas has a meaning.
    EXPECT_EQ((r > 0) - (r < 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, AreaCompare,
    ::testing::Values(CompareRow{"Empty", "", 0}, CompareRow{"Aka", "A", 1},
                      CompareRow{"DescriptionByCodeValue", "D", 1},  // "alpha" > "Beta"
                      CompareRow{"EchoId", "E", 1}, CompareRow{"GroupEqualThenTag", "GE", 1},
                      CompareRow{"TypeNetmailFirst", "T", 1},
                      CompareRow{"UnreadMoreFirst", "U", -1},
                      CompareRow{"UnknownLettersIgnored", "xZU", -1},
                      CompareRow{"GroupOnly", "G", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Area a has no Info, so the letter U cannot rank the two although b has 3 unread messages. The
// next letter then decides, and tag A comes before B.
TEST(AreaCompare, AreasNotCountedYetCompareEqualByUnread)
{
    ftn::TArea a("A", "", "/a", ftn::msOpus, ftn::asEcho, "A", nullptr);
    ftn::TArea b("B", "", "/b", ftn::msOpus, ftn::asEcho, "A", nullptr);
    b.Info = std::make_unique<ftn::TAreaInfo>();
    b.Info->MsgCount = 3;
    EXPECT_EQ(CompareAreas(&a, &b, "U"), 0);
    EXPECT_LT(CompareAreas(&a, &b, "UE"), 0);
}

}  // namespace

// ---------------------------------------------------------------- a fidoconfig profile

class MainUnitFidoConfig : public ::testing::Test {
protected:
    // Writes a main file that sets a variable and includes a second file, where [MAIL] stands for
    // that variable. The type and path of the configuration are left to each test, which must set
    // them before Start.
    void SetUp() override
    {
        const std::string mail = home.Path + "mail/";
        WriteText(
            home.Path + "fido/config",
            "set MAIL=" + mail + "\nAddress 2:5020/1042.7\ninclude " + home.Path + "fido/areas\n");
        WriteText(home.Path + "fido/areas",
                  "NetmailArea NETMAIL [MAIL]netmail -b Msg\n"
                  "EchoArea FIDO.TECH [MAIL]fidotech -b Msg -g F -d \"Fido technics\"\n"
                  "EchoArea FIDO.BROKEN [MAIL]broken -b Hudson\n"
                  "Frobnicate yes\n");
        MakeMsgArea(mail + "netmail", 3, 1);
        MakeMsgArea(mail + "fidotech", 5, 2);
    }
    TTestHome home;
};

TEST_F(MainUnitFidoConfig, ShowsTheAreasAndTellsTheUnreadableLinesOnceInTheStatusPanel)
{
    home.Configure([&](TConfiguration& c) {
        c.SetInt(settings::CfgType, ftn::ctFidoConfig);
        c.SetText(settings::CfgPath, home.Path + "fido/config");
    });
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    // No box stands in the way: the areas that were read are shown.
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("; ").toStdString();
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"NETMAIL", "FIDO.TECH"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colDescription),
              QStringList({"NETMAIL", "Fido technics"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colGroup), QStringList({"", "F"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs), QStringList({"3", "5"}));
    const std::string areas = home.Path + "fido/areas";
    // There is room for one message, so the field shows the first with the bare file name and
    // counts the rest. The tooltip lists both with the full path.
    EXPECT_EQ(form->EditAreaName->placeholderText().toStdString(),
              "areas:3: unknown base type Hudson; area FIDO.BROKEN skipped (and 1 more)");
    EXPECT_EQ(form->EditAreaName->toolTip().toStdString(),
              areas + ":3: unknown base type Hudson; area FIDO.BROKEN skipped\n" + areas +
                  ":4: unknown keyword Frobnicate");
    SaveShot(form.get(), "area-window-fidoconfig");

    // Mended, the configuration reads without a word.
    WriteText(areas, "EchoArea FIDO.TECH " + home.Path + "mail/fidotech -b Msg\n");
    // The file was changed outside the program, so the flag is raised by hand; ApplySettings then
    // reads the areas again and takes the old complaints away.
    form->AreasChanged = true;
    form->ApplySettings();
    EXPECT_EQ(form->EditAreaName->placeholderText(), "");
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID), QStringList({"FIDO.TECH"}));
}

TEST_F(MainUnitFidoConfig, AnEmptyCfgPathFindsTheFileThroughFIDOCONFIG)
{
    home.Configure([](TConfiguration& c) {
        c.SetInt(settings::CfgType, ftn::ctFidoConfig);
        c.SetText(settings::CfgPath, "");
    });
    const QByteArray old = qgetenv("FIDOCONFIG");
    qputenv("FIDOCONFIG", QByteArray::fromStdString(home.Path + "fido/config"));
    auto form = home.Start();
    // The environment belongs to the whole process, so the old value is put back straight after
    // Start and before an assertion can leave the test. qgetenv returns an empty array for an
    // unset variable, which is why empty leads to qunsetenv.
    if (old.isEmpty())
        qunsetenv("FIDOCONFIG");
    else
        qputenv("FIDOCONFIG", old);
    ASSERT_FALSE(form->StartAborted);
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"NETMAIL", "FIDO.TECH"}));
}

// A passthrough area has no base: its row shows no counters, even after a rescan and a click,
// opening it only says so, and the area chooser (the editor's targets) leaves it out.
TEST_F(MainUnitFidoConfig, APassthroughAreaShowsNoCountersAndIsNeverOpened)
{
    // The defaults line works on the lines after it, so FIDO.TECH stays an ordinary area.
    // FIDO.PASS points at the same folder with 5 messages, so a counter in its row would show that
    // the base had been read.
    WriteText(home.Path + "fido/areas",
              "EchoArea FIDO.TECH [MAIL]fidotech -b Msg\n"
              "EchoAreaDefaults passthrough\n"
              "EchoArea FIDO.PASS [MAIL]fidotech -b Msg -d \"Only forwarded\"\n");
    home.Configure([&](TConfiguration& c) {
        c.SetInt(settings::CfgType, ftn::ctFidoConfig);
        c.SetText(settings::CfgPath, home.Path + "fido/config");
        c.SetText(settings::SortType, "E");
    });
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"FIDO.PASS", "FIDO.TECH"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs), QStringList({"", "5"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colNewLast), QStringList({"", "3"}));
    // Sorting by tag puts FIDO.PASS above FIDO.TECH, so row 0 is the passthrough area.
    const QPersistentModelIndex row = form->AreaListModel->index(0, 0);
    EXPECT_FALSE(TFormMain::HasUnreadMark(row));
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(),
              "Passthrough area: the tosser keeps no messages of it");
    SaveShot(form.get(), "area-window-passthrough");

    bool opened = false;
    home.S().NewReader = [&](ftn::TArea*) -> QWidget* {
        opened = true;
        return nullptr;
    };
    const QRect rect = form->AreaListView->visualRect(row);
    QTest::mouseClick(form->AreaListView->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(Cell(row, TFormMain::colMsgs), "");
    QTest::keyClick(form->AreaListView, Qt::Key_Return);
    home.S().NewReader = nullptr;
    EXPECT_FALSE(opened);
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"area FIDO.PASS is a passthrough area"}));

    QStringList offered;
    // The handler notes the rows on offer and rejects the dialog, which lets Execute return. It
    // has to be queued before that call.
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        offered = Column(static_cast<TFormAreasList*>(d)->ListAreas, 0);
        d->reject();
    });
    FormAreasList(home.S())->Execute();
    EXPECT_EQ(offered, QStringList({"FIDO.TECH"}));
}
