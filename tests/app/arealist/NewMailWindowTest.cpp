// New mail in the area window: a change in a watched base recounts that area alone, a burst once;
// removed bases and folders; the timer when the system refuses watches; the announcements of
// mail to the user and the tray icon's tooltip.
#include <errno.h>

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <map>

#include "AppTestUtil.h"
#include "MailWatch.h"
#include "Prop.h"

using namespace apptest;

namespace {

struct TNote {
    QString Title, Text;
};

class NewMailWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        mail = home.Path + "mail/";
        std::filesystem::create_directories(mail + "echo");
        WriteText(mail + "AREAS.BBS",
                  "$" + mail + "echo/sq SQ\n!" + mail + "echo/jm JM\n" + mail + "net NET\n");
        home.Configure([&](TConfiguration& c) {
            c.SetInt(settings::CfgType, 0);
            c.SetText(settings::CfgPath, mail + "AREAS.BBS");
        });
        Post("SQ", "Anna", "All");
        Post("JM", "Anna", "All");
        Post("NET", "Anna", "All");
        home.Hooks().Notify = [this](const QString& title, const QString& text) {
            notes.push_back({title, text});
        };
        home.S().MailWatch.PollMs = 200;
    }
    void TearDown() override { form.reset(); }

    std::string PathOf(const std::string& area) const
    {
        return area == "SQ" ? mail + "echo/sq" : area == "JM" ? mail + "echo/jm" : mail + "net";
    }
    ftn::TMsgBaseStyle StyleOf(const std::string& area) const
    {
        return area == "SQ" ? ftn::msSquish : area == "JM" ? ftn::msJAM : ftn::msOpus;
    }
    // Appends `n` messages to the area's base in one go, as a tosser does.
    void Post(const std::string& area, const std::string& from, const std::string& to, int n = 1,
              const std::string& subject = "Hello")
    {
        if (area == "NET") std::filesystem::create_directories(PathOf(area));
        ftn::TMsgBase base;
        base.SetStyle(StyleOf(area));
        base.SetPathName(PathOf(area));
        base.SetAreaStyle(area == "NET" ? ftn::asNetmail : ftn::asEcho);
        base.Open();
        for (int i = 0; i < n; ++i) {
            ftn::TMailMsg* m = base.NewMsg();
            m->FromName = from;
            m->ToName = to;
            m->Subject = subject;
            m->GetLines() = {"Text"};
            base.WriteMsg();
        }
        base.Close();
    }
    QString Msgs(const char* name)
    {
        return Cell(FindRow(form->AreaListView, TFormMain::colEchoID, name), TFormMain::colMsgs);
    }
    // Waits until the area's row shows `count` messages and no rescan is left to come.
    bool Shows(const char* name, int count)
    {
        const bool shown = WaitFor(
            [&] {
                return Msgs(name) == QString::number(count) && !home.S().RescanBusy &&
                       home.S().RescanPending == 0;
            },
            10000);
        QCoreApplication::processEvents();
        return shown;
    }
    // Nothing is waiting in the watch, and no rescan is to come.
    bool Settled()
    {
        return WaitFor([&] {
            return form->NewMail->Watch().Idle() && !home.S().RescanBusy &&
                   home.S().RescanPending == 0;
        });
    }

    TTestHome home;
    std::string mail;
    std::unique_ptr<TFormMain> form;
    std::vector<TNote> notes;
};

TEST_F(NewMailWindow, AWriteRecountsThatAreaAlone)
{
    form = home.Start();
    EXPECT_EQ(form->NewMail->Watch().WatchCount(), 2);
    std::map<std::string, int> counts{{"SQ", 1}, {"JM", 1}, {"NET", 1}};
    for (const char* name : {"SQ", "JM", "NET"}) {
        // The other areas' counters are set to what no count gives: a count would change them.
        for (const auto& [other, n] : counts)
            if (other != name) home.S().Areas->FindArea(other)->Info->MsgCount = 99;
        const int counted = home.S().RescanAreasCounted;
        Post(name, "Anna", "All");
        EXPECT_TRUE(Shows(name, ++counts[name])) << name;
        EXPECT_EQ(home.S().RescanAreasCounted - counted, 1) << name;
        for (const auto& [other, n] : counts)
            if (other != name) {
                EXPECT_EQ(home.S().Areas->FindArea(other)->Info->MsgCount, 99) << other;
                home.S().Areas->FindArea(other)->Info->MsgCount = n;
            }
    }
}

TEST_F(NewMailWindow, ABurstOfWritesIsRecountedOnce)
{
    // However loaded the machine, the burst's writes follow each other within the quiet time.
    home.S().MailWatch.MaxWaitMs = 20000;
    form = home.Start();
    const int counted = home.S().RescanAreasCounted;
    Post("SQ", "Anna", "All", 50);
    EXPECT_TRUE(Shows("SQ", 51));
    EXPECT_TRUE(Settled());
    EXPECT_EQ(home.S().RescanAreasCounted - counted, 1);
}

TEST_F(NewMailWindow, RemovedBasesAndFolders)
{
    form = home.Start();
    for (const char* ext : {".sqd", ".sqi", ".sql"}) std::filesystem::remove(PathOf("SQ") + ext);
    EXPECT_TRUE(Shows("SQ", 0));
    Post("SQ", "Anna", "All");
    EXPECT_TRUE(Shows("SQ", 1));
    // The folder of both bases goes, then comes back with one of them.
    std::filesystem::remove_all(mail + "echo");
    EXPECT_TRUE(Shows("JM", 0));
    EXPECT_TRUE(Shows("SQ", 0));
    std::filesystem::create_directories(mail + "echo");
    Post("JM", "Anna", "All", 3);
    EXPECT_TRUE(Shows("JM", 3));
    Post("JM", "Anna", "All");
    EXPECT_TRUE(Shows("JM", 4));
}

TEST_F(NewMailWindow, RefusedWatchesFallBackToTheTimer)
{
    home.S().MailWatch.AddWatch = [](int, const std::string&, uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    form = home.Start();
    EXPECT_EQ(form->NewMail->Watch().WatchCount(), 0);
    EXPECT_TRUE(form->StatusPanels[1]->text().contains("limit of folder watches"));
    for (const char* other : {"SQ", "JM"}) home.S().Areas->FindArea(other)->Info->MsgCount = 99;
    Post("NET", "Anna", "All");
    EXPECT_TRUE(Shows("NET", 2));
    // The timer's checks count only areas whose files changed.
    EXPECT_EQ(home.S().Areas->FindArea("SQ")->Info->MsgCount, 99);
    EXPECT_EQ(home.S().Areas->FindArea("JM")->Info->MsgCount, 99);
}

TEST_F(NewMailWindow, MailToTheUserIsAnnouncedOnce)
{
    Post("NET", "Anna", "Ivan Petrov", 1, "Waiting since yesterday");
    form = home.Start();
    WaitFor([&] { return !notes.empty(); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Text, "1 new message to you");
    EXPECT_TRUE(form->TrayIcon->isVisible());
    EXPECT_TRUE(form->TrayIcon->toolTip().endsWith("\n1 unread message to you"));
    notes.clear();

    Post("NET", "Ivan Petrov", "Ivan Petrov", 1, "From the user");
    Post("JM", "Boris", "Anna", 1, "To another");
    EXPECT_TRUE(Shows("NET", 3));
    EXPECT_TRUE(Shows("JM", 2));
    Post("SQ", "Boris", "ivan petrov", 1, "Meeting");
    EXPECT_TRUE(Shows("SQ", 2));
    ASSERT_TRUE(WaitFor([&] { return !notes.empty(); }));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Title, "From Boris in SQ");
    EXPECT_EQ(notes[0].Text, "Meeting");
    EXPECT_TRUE(form->TrayIcon->toolTip().endsWith("\n2 unread messages to you"));
    // Counted again, it is not announced again.
    form->StartRescan();
    WaitForRescan(home.S());
    EXPECT_TRUE(RunQueuedEvents());
    EXPECT_EQ(notes.size(), 1u);

    // A click on the notification opens the message in its reader.
    form->NewMail->MessageClicked();
    QWidget* reader = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FormViewer" && w->isVisible()) reader = w;
        return reader != nullptr;
    }));
    auto* subject = reader->findChild<QLabel*>("LabelSubj");
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->text(), "Meeting");
    reader->close();
    // Closed on it, the reader read it: one unread message to the user is left.
    ASSERT_TRUE(
        WaitFor([&] { return form->TrayIcon->toolTip().endsWith("1 unread message to you"); }));
}

TEST_F(NewMailWindow, PreferencesTurnTheAnnouncementsOff)
{
    Post("NET", "Anna", "Ivan Petrov");
    form = home.Start();
    ASSERT_TRUE(WaitFor([&] { return form->TrayIcon->isVisible(); }));
    TFormProp prop(form->Session, form.get());
    prop.show();
    ASSERT_TRUE(prop.Arealist->CheckBoxNotifyPersonal->isChecked());
    prop.Arealist->CheckBoxNotifyPersonal->setChecked(false);
    QTest::mouseClick(prop.ButtonOK, Qt::LeftButton);
    ASSERT_EQ(prop.result(), QDialog::Accepted);
    EXPECT_FALSE(home.S().Configuration->Bool(settings::NotifyPersonal));
    form->ApplySettings();
    EXPECT_FALSE(form->TrayIcon->isVisible());
    notes.clear();
    Post("SQ", "Boris", "Ivan Petrov");
    EXPECT_TRUE(Shows("SQ", 2));
    EXPECT_TRUE(RunQueuedEvents());
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(form->TrayIcon->isVisible());
    // The count of unread mail to the user is kept all the same.
    EXPECT_EQ(form->NewMail->UnreadCount(), 2);
}

}  // namespace
