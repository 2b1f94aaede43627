// Program start: profiles, the two profile dialogs, "-i", and the single instance.
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "AppTestUtil.h"
#include "MsgBoxes.h"
#include "Prop.h"
#include "UnitCProf.h"
#include "UnitLogOn.h"
#include "multinst.h"

using namespace apptest;

namespace {

// Fills the create-profile dialog by typing and presses OK.
std::function<void(QDialog*)> CreateProfile(const QString& user, const QString& profile)
{
    // The strings are captured by value because the function runs later, when the dialog opens
    // during Start, and the caller's temporaries are gone by then.
    return [user, profile](QDialog* d) {
        auto* dialog = qobject_cast<TFormCreateProfile*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->ButtonOK->isEnabled());
        // Typed as key presses, so the dialog reacts as it does to a user and enables OK. A user
        // name alone is enough for that, which lets a test pass an empty profile name.
        QTest::keyClicks(dialog->EditUserName, user);
        QTest::keyClicks(dialog->EditProfileName, profile);
        EXPECT_TRUE(dialog->ButtonOK->isEnabled());
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    };
}

// Gives the Preferences dialog a name and an address and presses OK (or Cancel).
std::function<void(QDialog*)> AnswerPreferences(bool ok, bool* shown = nullptr)
{
    // Only the pointer is captured, so the caller's flag must outlive the start. It is set before
    // either button is pressed and thus tells that the dialog appeared, whatever the answer.
    return [ok, shown](QDialog* d) {
        auto* prop = qobject_cast<TFormProp*>(d);
        ASSERT_NE(prop, nullptr);
        if (shown) *shown = true;
        if (!ok) {
            QTest::mouseClick(prop->ButtonCancel, Qt::LeftButton);
            return;
        }
        prop->General->NamesListBox->addItem("Ivan Petrov");
        prop->General->AddressesListBox->addItem("2:5020/1042.7");
        QTest::mouseClick(prop->ButtonOK, Qt::LeftButton);
    };
}

TEST(Start, EmptyHomeGoesThroughCreateProfilePreferencesAndTheAreaWindow)
{
    TTestHome home(false);
    WriteText(home.Path + "Kestro.Tpl", "@Hello\n");
    // The answers are queued in the order in which the dialogs open: the profile has to exist
    // before its preferences can be edited.
    home.Hooks().Dialogs.push_back(CreateProfile("Ivan Petrov", "ivan"));
    home.Hooks().Dialogs.push_back(AnswerPreferences(true));
    auto form = home.Start({}, false);
    ASSERT_FALSE(form->StartAborted);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    EXPECT_EQ(ReadText(home.Path + "kestro.ini"), "Ivan Petrov=ivan\n");
    EXPECT_TRUE(ftn::DirectoryExists(home.Path + "Users/ivan"));
    EXPECT_EQ(ReadText(home.Path + "Users/ivan/Kestro.Tpl"), "@Hello\n");
    // The template is moved, not copied: it is found in the profile's folder and no longer in the
    // home.
    EXPECT_FALSE(ftn::FileExists(home.Path + "Kestro.Tpl"));
    // A second configuration object reads the file from disk, so this proves that the version was
    // saved and not just held in memory.
    TConfiguration c(home.Path + "Users/ivan/kestro.ini");
    EXPECT_EQ(c.Text(settings::Version), "1.0.3.11");
    EXPECT_TRUE(form->TimerMain->isActive());
    EXPECT_TRUE(form->FirstRescan);
}

TEST(Start, ANewHomeGetsTheDefaultTemplate)
{
    TTestHome home(false);
    const std::string fresh = home.Path + "fresh/kestro/";
    qputenv("KESTRO_HOME", QByteArray::fromStdString(fresh));
    // The call itself does the work: neither "fresh" nor "fresh/kestro" exists before it, and the
    // template is found there afterwards. The order of the checks therefore matters.
    EXPECT_EQ(KestroHome().toStdString(), fresh);
    EXPECT_EQ(ReadText(fresh + "Kestro.Tpl"), ReadText((DataDir() + "Kestro.Tpl").toStdString()));
    EXPECT_FALSE(ReadText(fresh + "Kestro.Tpl").empty());
}

TEST(Start, AHomeThatExistedEmptyStillGivesTheFirstProfileTheDefaultTemplate)
{
    // KESTRO_HOME names a folder made before Kestro first ran: it holds no template.
    TTestHome home(false);
    home.Hooks().Dialogs.push_back(CreateProfile("Ivan Petrov", "ivan"));
    home.Hooks().Dialogs.push_back(AnswerPreferences(true));
    auto form = home.Start({}, false);
    ASSERT_FALSE(form->StartAborted);
    EXPECT_EQ(ReadText(home.Path + "Users/ivan/Kestro.Tpl"),
              ReadText((DataDir() + "Kestro.Tpl").toStdString()));
    // The profile gets its template without a copy being left in the home.
    EXPECT_FALSE(ftn::FileExists(home.Path + "Kestro.Tpl"));
}

TEST(Start, CreateProfileWithTheUserNameOnlyFailsAndEnds)
{
    TTestHome home(false);
    home.Hooks().Dialogs.push_back(CreateProfile("Ivan", ""));
    auto form = home.Start({}, false);
    EXPECT_TRUE(form->StartAborted);
    // The profile list already has its line, with nothing after the equals sign, when the start
    // ends with the message box.
    EXPECT_EQ(ReadText(home.Path + "kestro.ini"), "Ivan=\n");
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_EQ(home.Hooks().Boxes.Shown[0], "File exists");
}

TEST(Start, CancelInCreateProfileEndsTheStart)
{
    TTestHome home(false);
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        QTest::mouseClick(qobject_cast<TFormCreateProfile*>(d)->Cancel, Qt::LeftButton);
    });
    auto form = home.Start({}, false);
    EXPECT_TRUE(form->StartAborted);
    // Cancel leaves no profile list behind, so the home still counts as empty.
    EXPECT_FALSE(ftn::FileExists(home.Path + "kestro.ini"));
}

TEST(Start, OneProfileNeedsNoLogOn)
{
    TTestHome home;
    auto form = home.Start({}, false);
    EXPECT_FALSE(form->StartAborted);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    // TTestHome without an argument comes with one configured profile named "test", which the
    // other tests of this file build on.
    EXPECT_EQ(home.S().Profile.ProfileName, "test");
    EXPECT_EQ(home.S().Profile.ProfileDir, QString::fromStdString(home.ProfileDir));
}

// Line is the whole content of the profile list. Folder is relative to the home and must end in a
// slash, because it is compared with ProfileDir and also has a file name appended to it.
struct TListedProfileCase {
    const char* Name;
    const char* Line;
    const char* Folder;
};
void PrintTo(const TListedProfileCase& row, std::ostream* os)
{
    *os << row.Name;
}

class StartListedProfile : public ::testing::TestWithParam<TListedProfileCase> {};

TEST_P(StartListedProfile, WithoutItsFolderGetsOne)
{
    TTestHome home;
    // Replaces the list that TTestHome made, so "test" is no longer listed and the one profile
    // left has no folder.
    WriteText(home.Path + "kestro.ini", std::string(GetParam().Line) + "\n");
    // The new folder holds no configured profile yet, so Preferences opens and needs an answer.
    home.Hooks().Dialogs.push_back(AnswerPreferences(true));
    auto form = home.Start({}, false);
    EXPECT_FALSE(form->StartAborted);
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("; ").toStdString();
    EXPECT_EQ(home.S().Profile.ProfileDir, QString::fromStdString(home.Path + GetParam().Folder));
    EXPECT_TRUE(ftn::FileExists(home.Path + GetParam().Folder + "kestro.ini"));
}

// With "Olga=olga" the folder is named by the part after the sign. With "olga" the whole line
// serves as the profile name, and both lead to Users/olga/.
INSTANTIATE_TEST_SUITE_P(
    Lines, StartListedProfile,
    ::testing::Values(TListedProfileCase{"UserAndProfile", "Olga=olga", "Users/olga/"},
                      // Named whole, as the log-on dialog does.
                      TListedProfileCase{"NoEqualsSign", "olga", "Users/olga/"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Start, AProfileThatCannotBeOpenedEndsTheStartWithTheReason)
{
    TTestHome home;
    // An old version that must be upgraded, in a folder where the new file cannot be made.
    WriteText(home.ProfileDir + "kestro.ini", "[Main]\nVersion=1.0.3.0\n");
    // A folder already occupies the name of the temporary file, which ends in the process id.
    // Creating the file then fails even for root, which a folder without write permission would
    // not ensure. The id matches because the program's code runs inside the test process.
    std::filesystem::create_directories(home.ProfileDir + "kestro.ini.tmp" +
                                        std::to_string(::getpid()));
    auto form = home.Start({}, false);
    EXPECT_TRUE(form->StartAborted);
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].startsWith("Cannot create file"))
        << home.Hooks().Boxes.Shown[0].toStdString();
}

TEST(Start, LogOnListsTheUsersInFileOrderAndChoosesTheProfile)
{
    TTestHome home;
    // "test" stands second on purpose: the dialog starts on the first row, so ending up in "test"
    // proves that the choice was used.
    WriteText(home.Path + "kestro.ini", "Anna Smirnova=anna\nIvan Petrov=test\n");
    QStringList listed;
    int firstSelected = -1;
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* logOn = qobject_cast<TFormLogOn*>(d);
        ASSERT_NE(logOn, nullptr);
        for (int i = 0; i < logOn->ComboBoxNames->count(); ++i)
            listed.append(logOn->ComboBoxNames->itemText(i));
        // Read before the selection is changed below, to catch the row that the dialog itself
        // chose.
        firstSelected = logOn->ComboBoxNames->currentIndex();
        logOn->ComboBoxNames->setCurrentIndex(1);
        QTest::mouseClick(logOn->OK, Qt::LeftButton);
    });
    auto form = home.Start({}, false);
    EXPECT_EQ(listed, QStringList({"Anna Smirnova", "Ivan Petrov"}));
    EXPECT_EQ(firstSelected, 0);
    EXPECT_EQ(home.S().Profile.ProfileName, "test");
    EXPECT_FALSE(form->StartAborted);
}

TEST(Start, DashIShowsPreferencesAndCancelEndsTheStart)
{
    TTestHome home;
    bool shown = false;
    home.Hooks().Dialogs.push_back(AnswerPreferences(false, &shown));
    auto form = home.Start({"-i"}, false);
    // Without this check, a start that was aborted for another reason would look the same as one
    // ended by Cancel.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(form->StartAborted);
}

TEST(Start, DashIWithOkGoesOnToTheAreaWindow)
{
    TTestHome home;
    home.Hooks().Dialogs.push_back(AnswerPreferences(true));
    auto form = home.Start({"-i"}, false);
    EXPECT_FALSE(form->StartAborted);
    // An empty queue shows that Preferences did open. The profile is configured already, so only
    // "-i" can have caused it.
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
}

TEST(Start, UpperCaseDashIIsNotRecognised)
{
    TTestHome home;
    auto form = home.Start({"-I"}, false);
    EXPECT_FALSE(form->StartAborted);
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
}

TEST(Start, AProfileNeverConfiguredShowsPreferences)
{
    TTestHome home;
    // An empty version marks the profile as never configured.
    home.Configure([](TConfiguration& c) { c.SetText(settings::Version, ""); });
    auto form = home.Start({}, false);
    EXPECT_TRUE(form->StartAborted);
    // No answer is queued, so the dialog is recorded here under its object name and the start ends
    // as it does on Cancel.
    EXPECT_EQ(home.Hooks().UnexpectedDialogs, QStringList({"FormProp"}));
}

TEST(Start, FontsReachTheSettingsOnlyWhenTheProgramEnds)
{
    TTestHome home;
    {
        // The form lives in an inner block so that it is closed and destroyed before the settings
        // file is read again.
        auto form = home.Start({}, false);
        home.S().Profile.ArealistFont.Font.setFamily("Kestro Test Sans");
        home.S().Profile.ArealistFont.Font.setPointSize(13);
        // While the program runs, the changed font is in memory only, and the file must not
        // mention it yet.
        EXPECT_EQ(ReadText(home.Path + "settings/test.ini").find("Kestro Test Sans"),
                  std::string::npos);
        form->close();
    }
    const std::string settings = ReadText(home.Path + "settings/test.ini");
    // The text holds family, size 13, an empty style and pitch 0. The search stops there, so
    // colour and charset are left open.
    EXPECT_NE(settings.find("ArealistFont=Kestro Test Sans,13,,0,"), std::string::npos) << settings;
}

TEST(Multinst, ASecondCopyRestoresTheMinimisedAreaWindow)
{
    TTestHome home;
    auto form = home.Start({}, false);
    QTemporaryDir folder;
    // A path in a temporary folder keeps the test apart from a copy of Kestro that the user may be
    // running.
    const QString name = folder.filePath(QStringLiteral("kestro-front"));
    TSingleInstance first(name);
    ASSERT_TRUE(first.Start());
    // The signal has to be connected by hand here, since this instance object is created by the
    // test and not by the program's start.
    QObject::connect(&first, &TSingleInstance::ActivateRequested, form.get(),
                     &TFormMain::BringToFront);
    form->showMinimized();
    // Minimising may take effect only after events have run. Without this wait, the last check
    // could pass before the window was ever minimised.
    ASSERT_TRUE(WaitFor([&] { return form->isMinimized(); }, 1000));
    TSingleInstance second(name);
    // False means that another copy answered and this one has to end. The request reaches the
    // first copy through its event loop, so the result is waited for.
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(WaitFor([&] { return !form->isMinimized() && form->isVisible(); }, 2000));
}

TEST(Multinst, ASecondCopyBringsTheFirstForwardAndEnds)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("kestro-test"));
    TSingleInstance first(name);
    ASSERT_TRUE(first.Start());
    QSignalSpy spy(&first, &TSingleInstance::ActivateRequested);
    TSingleInstance second(name);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(spy.wait(2000));
    // One start of a second copy must lead to one request, not several.
    EXPECT_EQ(spy.count(), 1);
    // Stop gives up the path, so the next copy starts as the first one, although the object before
    // it still exists.
    first.Stop();
    TSingleInstance third(name);
    EXPECT_TRUE(third.Start());
}

void MakeFolder(const QString& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
    // mkdir applies the umask to the mode it is given, so the exact mode is set separately. A case
    // with mode 0777 would otherwise usually end up with 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}
void MakeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

// The socket's folder: $XDG_RUNTIME_DIR when it is the user's own with mode 0700, else
// kestro-<uid> of the temporary folder, made with mode 0700; one that another user made or
// could have changed is refused. A test cannot make a folder of another user: it names another
// uid instead, for which the folders it makes belong to someone else.
struct TFolderCase {
    const char* Name;
    // Makes what the case needs in `top`: "run" for the runtime folder, "tmp" for the temporary
    // folder (made already), "tmp/kestro-<uid>" for Kestro's own.
    std::function<void(const QString& top, const QString& own)> Setup;
    // When false, an empty path is passed for the runtime folder, as if the variable were not set.
    bool RuntimeSet;
    bool OtherUser;
    const char* Chosen;  // "run", "own" or "" for refused
    const char* Error;   // a part of the refusal
};
void PrintTo(const TFolderCase& row, std::ostream* os)
{
    *os << row.Name;
}

class SocketFolder : public ::testing::TestWithParam<TFolderCase> {};

TEST_P(SocketFolder, IsTheUsersOwn)
{
    const TFolderCase& row = GetParam();
    QTemporaryDir top;
    // The next uid stands in for another user: folders made by this process then have the wrong
    // owner.
    const uid_t uid = ::getuid() + (row.OtherUser ? 1 : 0);
    // The folder's name contains the uid passed in and not that of the process, so it follows the
    // pretended user too.
    const QString own = top.filePath(QStringLiteral("tmp/kestro-%1").arg(uid));
    ASSERT_TRUE(QDir(top.path()).mkdir(QStringLiteral("tmp")));
    row.Setup(top.path(), own);
    const auto got = TSingleInstance::SocketFolder(
        row.RuntimeSet ? top.filePath(QStringLiteral("run")) : QString(), top.filePath("tmp"), uid);
    const QString chosen = QString::fromLatin1(row.Chosen);
    EXPECT_EQ(got.Folder, chosen == "run"   ? top.filePath(QStringLiteral("run"))
                          : chosen == "own" ? own
                                            : QString());
    // An empty Error is contained in any text, so this line tests only the rows that expect a
    // refusal.
    EXPECT_TRUE(got.Error.contains(QString::fromLatin1(row.Error))) << got.Error.toStdString();
    if (chosen == "own") {
        struct stat st {};
        // lstat does not follow a link, so the mode is that of the folder itself. The mask 07777
        // also covers the set-id and sticky bits, which must be clear.
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

// An unsuitable runtime folder is not an error: the choice falls to Kestro's own folder. An
// unsuitable own folder has nothing after it and is refused. In FoldersOfAnotherUser both steps
// fail: "run" belongs to the process and not to the pretended uid, and so does the own folder once
// it has been made.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocketFolder,
    ::testing::Values(
        TFolderCase{"RuntimeFolderOfTheUser",
                    [](const QString& top, const QString&) { MakeFolder(top + "/run", 0700); },
                    true, false, "run", ""},
        TFolderCase{"NoRuntimeFolder", [](const QString&, const QString&) {}, false, false, "own",
                    ""},
        TFolderCase{"RuntimeFolderOpenToOthers",
                    [](const QString& top, const QString&) { MakeFolder(top + "/run", 0755); },
                    true, false, "own", ""},
        TFolderCase{"RuntimeFolderALink",
                    [](const QString& top, const QString&) {
                        // The target has the right owner and mode 0700, so the link is the only
                        // reason to pass over the runtime folder.
                        MakeFolder(top + "/real", 0700);
                        MakeLink(top + "/real", top + "/run");
                    },
                    true, false, "own", ""},
        TFolderCase{"OwnFolderKeptFromAnEarlierRun",
                    [](const QString&, const QString& own) { MakeFolder(own, 0700); }, false, false,
                    "own", ""},
        TFolderCase{"FoldersOfAnotherUser",
                    [](const QString& top, const QString&) { MakeFolder(top + "/run", 0700); },
                    true, true, "", "belongs to user"},
        TFolderCase{"OwnFolderOpenToOthers",
                    [](const QString&, const QString& own) { MakeFolder(own, 0777); }, false, false,
                    "", "has mode 0777"},
        TFolderCase{"OwnFolderALink",
                    [](const QString& top, const QString& own) {
                        // Again the target alone would be accepted; the refusal comes from the
                        // link.
                        MakeFolder(top + "/real", 0700);
                        MakeLink(top + "/real", own);
                    },
                    false, false, "", "is a symbolic link"}),
    [](const auto& info) { return std::string(info.param.Name); });

// What lies at the socket's path and is not a socket of the user is removed, never connected
// to: a plain file, and the socket of a copy that another user runs (the first copy here,
// seen as another user's by the second).
TEST(Multinst, WhatIsNoSocketOfTheUserIsRemovedNotConnectedTo)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("socket"));
    {
        // The block closes the file, which stays at the path as an obstacle for the first copy.
        QFile plain(path);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    TSingleInstance first(path);
    ASSERT_TRUE(first.Start());
    QSignalSpy spy(&first, &TSingleInstance::ActivateRequested);
    struct stat st {};
    // The path must now hold a socket, which shows that the plain file was removed and not
    // reported as a running copy.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "listening in place of the file";

    // This copy takes itself for the user with the next uid, so the first copy's socket belongs to
    // someone else in its eyes. It replaces that socket and starts.
    TSingleInstance stranger(path, ::getuid() + 1);
    EXPECT_TRUE(stranger.Start()) << "runs as the only copy";
    // Gives a connection to the first copy the chance to be noticed, so that a count of 0 means
    // that none was made.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    // The path holds the stranger's socket now, made by this test's user, whose next copy
    // reaches it.
    QSignalSpy strangerSpy(&stranger, &TSingleInstance::ActivateRequested);
    // Without a uid argument the copy goes by the real user, who owns the socket now at the path,
    // so it connects and does not start.
    TSingleInstance second(path);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(strangerSpy.wait(2000));
    // The first copy still runs but no longer owns the path, so this request must not reach it
    // either.
    EXPECT_EQ(spy.count(), 0);
}

// Without a given path, the copies meet in the runtime folder.
TEST(Multinst, CopiesMeetInTheRuntimeFolder)
{
    // QTemporaryDir makes its folder with mode 0700 for the current user, which is what a runtime
    // folder needs to be accepted.
    QTemporaryDir run;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
    // Both objects settle their path when they are constructed, so the variable has to be set only
    // this long and can be restored before Start.
    TSingleInstance first;
    TSingleInstance second;
    // A null value means that the variable was not set at all, which differs from an empty one, so
    // it is removed again and not set to nothing.
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(first.SocketPath(),
              run.filePath(QString::fromLatin1(TSingleInstance::kInstanceName)));
    // Start runs with the old environment back in place, so the two copies can meet only through
    // the path they kept.
    ASSERT_TRUE(first.Start());
    QSignalSpy spy(&first, &TSingleInstance::ActivateRequested);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(spy.wait(2000));
}

}  // namespace
