// The demo home that scripts/run --demo starts on.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "AddrBook.h"
#include "AppTestUtil.h"
#include "DemoHome.h"
#include "Editor.h"
#include "MsgBoxes.h"
#include "reader/ReaderTestUtil.h"

using namespace apptest;

namespace {

// Answers the log-on dialog with the profile of that line.
void ChooseProfile(TTestHome& home, int index)
{
    home.Hooks().Dialogs.push_back([index](QDialog* d) {
        auto* names = d->findChild<QComboBox*>("ComboBoxNames");
        ASSERT_NE(names, nullptr);
        names->setCurrentIndex(index);
        SaveShot(d, "logon-demo");
        d->accept();
    });
}

TEST(DemoHome, BuildsAProfileWhoseAreasShowCountsAndUnreadMarks)
{
    TTestHome home(false);
    BuildDemoHome(QString::fromStdString(home.Path));
    EXPECT_EQ(ReadText(home.Path + "kestro.ini"),
              "Ivan Petrov=demo\nDemo (fidoconfig)=demo-fidoconfig\n");
    const std::string areasBbs = ReadText(home.Path + "mail/AREAS.BBS");
    EXPECT_NE(areasBbs.find(home.Path + "mail/netmail NETMAIL"), std::string::npos) << areasBbs;
    EXPECT_NE(areasBbs.find("$" + home.Path + "mail/echo/kestro.talk KESTRO.TALK"),
              std::string::npos);
    EXPECT_NE(areasBbs.find("!" + home.Path + "mail/echo/ru.fido.chat RU.FIDO.CHAT"),
              std::string::npos);

    ChooseProfile(home, 0);
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"NETMAIL", "FIDO.CHARSETS", "FIDO.JAM.TEST", "FIDO.TECH", "KESTRO.TALK",
                           "RU.FIDO.CHAT"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs),
              QStringList({"4", "4", "2", "8", "10", "6"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colNewLast),
              QStringList({"1", "2", "0", "4", "7", "4"}));

    // The Cyrillic text went through the bases' code page and back.
    ftn::TMsgBase base;
    base.SetPathName(home.Path + "mail/echo/ru.fido.chat");
    base.SetStyle(ftn::msJAM);
    base.Open();
    ftn::TMailMsg* first = base.GotoMsg(1);
    EXPECT_EQ(first->FromName, "Сергей Волков");
    ftn::TMailMsg* reply = base.GotoMsg(2);
    EXPECT_EQ(reply->GetReplyTo(), 1);
    EXPECT_FALSE(reply->GetKludge("REPLY").empty());
    base.Close();

    // The mixed area: each message in its own set, read in its own characters; the area writes
    // UTF-8, so the reply there carries that kludge.
    base.SetPathName(home.Path + "mail/echo/fido.charsets");
    base.SetStyle(ftn::msSquish);
    base.Open();
    const char* sets[] = {"CP866 2", "CP437 2", "UTF-8 4", "UTF-8 4"};
    const char* from[] = {"Сергей Волков", "Jürgen Groß", "Laura Brandt", "Ivan Petrov"};
    for (int n = 1; n <= 4; ++n) {
        ftn::TMailMsg* m = base.GotoMsg(n);
        EXPECT_EQ(m->GetKludge("CHRS:"), sets[n - 1]) << n;
        EXPECT_EQ(m->FromName, from[n - 1]);
    }
    EXPECT_EQ(base.GotoMsg(4)->GetReplyTo(), 1);
    base.Close();
    EXPECT_EQ(home.S().AreaDefs->ReadString("FIDO.CHARSETS", "WriteUtf8", ""), "1");
    // A Russian and an English area, each with its spelling language.
    EXPECT_EQ(home.S().AreaDefs->ReadString("RU.FIDO.CHAT", "SpellLanguage", ""), "ru_RU");
    EXPECT_EQ(home.S().AreaDefs->ReadString("KESTRO.TALK", "SpellLanguage", ""), "en_US");

    // A home that has a profile list is left alone.
    form.reset();
    const std::string before = ReadText(home.Path + "Users/demo/kestro.ini");
    BuildDemoHome(QString::fromStdString(home.Path));
    EXPECT_EQ(ReadText(home.Path + "Users/demo/kestro.ini"), before);
}

TEST(DemoHome, TheSecondProfileReadsTheSameAreasFromAFidoconfig)
{
    TTestHome home(false);
    BuildDemoHome(QString::fromStdString(home.Path));
    // The fidoconfig keeps the mail folder in a variable and the echo areas in an include.
    const std::string config = ReadText(home.Path + "mail/fido/config");
    EXPECT_NE(config.find("set MAIL=" + home.Path + "mail\n"), std::string::npos) << config;
    EXPECT_NE(config.find("include [MAIL]/fido/areas\n"), std::string::npos);
    EXPECT_NE(ReadText(home.Path + "mail/fido/areas").find("EchoArea KESTRO.TALK [MAIL]/"),
              std::string::npos);

    ChooseProfile(home, 1);
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    EXPECT_EQ(home.S().Configuration->Int(settings::CfgType), ftn::ctFidoConfig);
    EXPECT_TRUE(home.S().Areas->Warnings().empty()) << home.S().Areas->Warnings().front();
    EXPECT_EQ(home.S().Areas->EchoTossLog(), home.Path + "mail/echotoss.log");
    // Sorted by group, then tag; the descriptions and groups come from the fidoconfig.
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colEchoID),
              QStringList({"NETMAIL", "FIDO.CHARSETS", "FIDO.JAM.TEST", "FIDO.TECH", "KESTRO.TALK",
                           "RU.FIDO.CHAT"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colGroup),
              QStringList({"", "F", "F", "F", "K", "R"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colDescription),
              QStringList({"Netmail of the point", "Code pages side by side", "JAM test area",
                           "FTN technics", "Kestro users talk", "Болтовня фидошников"}));
    EXPECT_EQ(Column(form->AreaListView, TFormMain::colMsgs),
              QStringList({"4", "4", "2", "8", "10", "6"}));
    // The per-area settings are the same in both profiles.
    EXPECT_EQ(home.S().AreaDefs->ReadString("FIDO.CHARSETS", "WriteUtf8", ""), "1");
    SaveShot(form.get(), "area-window-demo-fidoconfig");
}

// Every command of the reader has what it needs on the demo from the first start: Ctrl+T offers
// a second template, W proposes an output file in a folder that exists, and in a new message the
// address book has entries and the text ends in the profile's tearline and origin.
TEST(DemoHome, TheReadersCommandsHaveWhatTheyNeedFromTheFirstStart)
{
    TTestHome home(false);
    BuildDemoHome(QString::fromStdString(home.Path));
    ChooseProfile(home, 0);
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    TFormViewer* v = readertest::OpenReader(*form, "KESTRO.TALK");
    ASSERT_TRUE(v);

    readertest::Press(v, Qt::Key_T, Qt::ControlModifier);
    QStringList templates;
    for (QAction* a : readertest::Menu(v, "TemplateMenu")->actions()) templates << a->text();
    templates.sort();
    EXPECT_EQ(templates, QStringList({"Kestro.Tpl", "Short.tpl"}));
    readertest::Menu(v, "TemplateMenu")->close();

    QString proposed;
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->selectedFiles().value(0);
        d->reject();
    });
    readertest::Press(v, Qt::Key_W);
    EXPECT_EQ(proposed, QString::fromStdString(home.Path + "saved/messages.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(home.Path + "saved"));

    QStringList rows, text;
    QString to;
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* editor = qobject_cast<TFormEditor*>(d);
        ASSERT_NE(editor, nullptr);
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(editor, Qt::Key_B, Qt::AltModifier);
        to = editor->EditToName->text();
        // The book hands the activation back later; the text is built on entering its area.
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == editor; }));
        editor->Editor->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        text = editor->Editor->toPlainText().split(QLatin1Char('\n'));
        editor->done(QDialog::Rejected);
    });
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* book = qobject_cast<TFormAddressBook*>(d);
        ASSERT_NE(book, nullptr);
        rows = Column(book->ListViewAddrBook, 0);
        const auto found = book->ListViewAddrBook->findItems("Laura Brandt", Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1);
        book->ListViewAddrBook->setCurrentItem(found[0]);
        QTest::keyClick(book->ListViewAddrBook, Qt::Key_Return);
    });
    readertest::Press(v, Qt::Key_Insert);
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    EXPECT_EQ(rows, QStringList({"Anna Smirnova", "Laura Brandt"}));
    EXPECT_EQ(to, "Laura Brandt");
    ASSERT_GE(text.size(), 2);
    EXPECT_EQ(
        text.mid(text.size() - 2),
        QStringList({"--- Kestro/lnx 1.0.3.11", " * Origin: Point of no return (2:5020/1042.7)"}));
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty())
        << home.Hooks().UnexpectedDialogs.join("|").toStdString();
    v->close();
}

}  // namespace
