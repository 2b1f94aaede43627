/*
 * Holds the process-wide pointers, flags and test hooks, and the helpers that windows use for
 * paths, message boxes, program starts and modal dialogs. Profile data runs through TUsers: its
 * constructor reads the profile list, LoadProfile opens the stores of the chosen profile and
 * creates Configuration and Areas, and CloseProfile writes the fonts back and frees the stores.
 * ProfileName has to be settled before LoadProfile, which builds its paths from it. The box,
 * launch and dialog helpers look at their test hooks before they turn to the desktop.
 */
#include "Common.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include "AreaList.h"
#include "FTIni.h"
#include "FileIO.h"
#include "FormState.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "NodeList.h"

TUsers* Profile = nullptr;
// LoadProfile creates this object and Areas, CloseProfile deletes both and sets the pointers back
// to null. Code that can run outside that span has to test for null first, as the main window's
// closeEvent does.
TConfiguration* Configuration = nullptr;
ftn::TAreaList* Areas = nullptr;
ftn::TNodeList* NodeList = nullptr;
TOpenViewers* OpenViewers = nullptr;
std::atomic<bool> NetmailPending{false};
std::atomic<bool> EchomailPending{false};
std::atomic<bool> RescanBusy{false};
TMessageBoxHook MessageBoxHook;
std::function<void(const QString&, const QString&)> LaunchHook;
std::deque<std::function<void(QDialog*)>> DialogHooks;
bool DialogHooksRequired = false;
QStringList UnexpectedDialogs;

QString KestroHome()
{
    // A variable that is set but empty counts as unset. With no KESTRO_HOME and XDG_DATA_HOME set
    // to /data the result is /data/kestro/.
    QString home = qEnvironmentVariable("KESTRO_HOME");
    if (home.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        home = data + QStringLiteral("/kestro");
    }
    // Callers append file names straight to the result, so the slash has to be there.
    if (!home.endsWith(QLatin1Char('/'))) home += QLatin1Char('/');
    if (!QDir(home).exists()) {
        // A new home gets the default template, which the first profile then takes over.
        if (QDir().mkpath(home))
            QFile::copy(DataDir() + QStringLiteral("Kestro.Tpl"),
                        home + QStringLiteral("Kestro.Tpl"));
    }
    return home;
}

QString DataDir()
{
    QString dir = qEnvironmentVariable("KESTRO_DATA_DIR");
    if (dir.isEmpty()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestro");
        // The macro is a path fixed at build time, not the environment variable of the same name
        // read above; it serves a program that has no share folder beside it.
        dir = QDir(installed).exists() ? installed : QStringLiteral(KESTRO_DATA_DIR);
    }
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QWidget* TOpenViewers::Find(const QString& areaName) const
{
    // The QPointer turns null when its window is destroyed, so an entry that outlived its window
    // is passed over instead of returned.
    for (const auto& [name, viewer] : items_)
        if (viewer && name.compare(areaName, Qt::CaseInsensitive) == 0) return viewer;
    return nullptr;
}

void TOpenViewers::Add(const QString& areaName, QWidget* viewer)
{
    items_.emplace_back(areaName, viewer);
}

void TOpenViewers::Remove(QWidget* viewer)
{
    // QObject::destroyed is emitted after the QPointers have been cleared, so comparing with the
    // viewer alone would miss its entry. Dropping the null entries catches it.
    std::erase_if(items_,
                  [viewer](const auto& item) { return !item.second || item.second == viewer; });
}

namespace {

// Records the text and takes the oldest queued answer. An error box uses up an answer too,
// although its result is ignored: with only No queued, an error box followed by a question leaves
// the question with its fallback, Yes.
QMessageBox::StandardButton HookedBox(QMessageBox::StandardButton fallback, const QString& text)
{
    MessageBoxHook.Shown.append(text);
    if (MessageBoxHook.Answers.empty()) return fallback;
    const QMessageBox::StandardButton answer = MessageBoxHook.Answers.front();
    MessageBoxHook.Answers.erase(MessageBoxHook.Answers.begin());
    return answer;
}

}  // namespace

void ShowError(QWidget* parent, const QString& text)
{
    if (MessageBoxHook.Enabled) {
        HookedBox(QMessageBox::Ok, text);
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    if (MessageBoxHook.Enabled) return HookedBox(QMessageBox::Yes, text) == QMessageBox::Yes;
    return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void OpenUrl(const QString& url)
{
    if (LaunchHook) {
        LaunchHook(QStringLiteral("url"), url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void RunDetached(const QString& commandLine)
{
    if (LaunchHook) {
        LaunchHook(QStringLiteral("program"), commandLine);
        return;
    }
    // Double quotes keep words together, so tosser "my file" becomes the program tosser with the
    // one argument my file. An empty text gives an empty list, from which no program could be
    // taken.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty()) return;
    const QString program = args.takeFirst();
    QProcess::startDetached(program, args);
}

void RunDetachedArgs(const QStringList& argv)
{
    if (LaunchHook) {
        // The hook sees the arguments joined by spaces, while the real start below passes each one
        // on whole, spaces included.
        LaunchHook(QStringLiteral("program"), argv.join(QLatin1Char(' ')));
        return;
    }
    if (argv.isEmpty()) return;
    QProcess::startDetached(argv.first(), argv.mid(1));
}

int ExecDialog(QDialog* dialog)
{
    if (!DialogHooks.empty()) {
        // The hook leaves the queue before it runs, so a second dialog opened from inside it takes
        // the next one.
        auto hook = std::move(DialogHooks.front());
        DialogHooks.pop_front();
        QPointer<QDialog> guard(dialog);
        // The zero timer fires only once exec() below runs its event loop, so the hook finds the
        // dialog already running.
        QTimer::singleShot(0, dialog, [guard, hook] {
            if (guard) hook(guard);
        });
    } else if (DialogHooksRequired) {
        UnexpectedDialogs.append(dialog->objectName());
        return QDialog::Rejected;
    }
    return dialog->exec();
}

TUsers::TUsers()
{
    // A missing or unreadable list is an empty one; the create-profile dialog follows.
    QFile file(KestroHome() + QStringLiteral("kestro.ini"));
    if (file.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Profiles = text.split(QLatin1Char('\n'));
        // A text that ends in a line break splits into one empty string too many: "a\nb\n" gives
        // a, b and an empty one. An empty file gives just the empty string, so the list ends up
        // empty.
        if (!Profiles.isEmpty() && Profiles.last().isEmpty()) Profiles.removeLast();
    }
    if (!Profiles.isEmpty()) {
        // The same rule as the log-on dialog's: a line without "=" names its profile whole,
        // so that no profile lands in the Users folder itself.
        const QString& first = Profiles.first();
        // Without "=" indexOf gives -1, and mid(0) is the whole line; "1=Main" gives Main.
        ProfileName = first.mid(first.indexOf(QLatin1Char('=')) + 1);
    }
    FixedFont.Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FixedFont.Pitch = 2;
}

// Defined here because the unique_ptr members need the full types of the stores to delete them.
// CloseProfile leaves Context alone, as it is shared by the profiles loaded one after another.
TUsers::~TUsers()
{
    if (loaded_) CloseProfile();
    delete Context;
}

void TUsers::SaveProfiles()
{
    QString text;
    for (const QString& line : Profiles) text += line + QLatin1Char('\n');
    try {
        ftn::WriteFileAtomic((KestroHome() + QStringLiteral("kestro.ini")).toStdString(),
                             text.toStdString());
    } catch (const std::exception&) {
        // The list stays in memory; the profile folder step reports what went wrong.
    }
}

void TUsers::LoadProfile()
{
    const QString home = KestroHome();
    ProfileDir = home + QStringLiteral("Users/") + ProfileName + QLatin1Char('/');
    // A profile listed without its folder (removed by hand) gets an empty one, so that its
    // settings can be saved instead of failing at every OK.
    QDir().mkpath(ProfileDir);
    Configuration = new TConfiguration((ProfileDir + QStringLiteral("kestro.ini")).toStdString());
    if (!Context) Context = new TExtCfg;
    Areas = new ftn::TAreaList;
    QDir().mkpath(home + QStringLiteral("settings"));
    Settings = std::make_unique<ftn::TFTIniFile>(
        (home + QStringLiteral("settings/") + ProfileName + QStringLiteral(".ini")).toStdString());
    // The fonts go back to their defaults before the store is read, so that no value of an earlier
    // profile carries over.
    FixedFont = TFontInfo();
    FixedFont.Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FixedFont.Pitch = 2;
    VariableFont = TFontInfo();
    ArealistFont = TFontInfo();
    AreaDefs =
        std::make_unique<ftn::TIniFile>((ProfileDir + QStringLiteral("AreaDef.ini")).toStdString());
    ReadFont(*Settings, QString(), QStringLiteral("FixedFont"), FixedFont);
    ReadFont(*Settings, QString(), QStringLiteral("VariableFont"), VariableFont);
    ReadFont(*Settings, QString(), QStringLiteral("ArealistFont"), ArealistFont);
    Configuration->Load();
    // Set last: when a step above throws, the profile does not count as loaded and CloseProfile
    // does nothing.
    loaded_ = true;
}

void TUsers::CloseProfile()
{
    if (!loaded_) return;
    // Cleared first, so that the destructor's call does nothing after the main window has closed
    // the profile.
    loaded_ = false;
    try {
        WriteFont(*Settings, QString(), QStringLiteral("FixedFont"), FixedFont);
        WriteFont(*Settings, QString(), QStringLiteral("VariableFont"), VariableFont);
        WriteFont(*Settings, QString(), QStringLiteral("ArealistFont"), ArealistFont);
    } catch (const std::exception&) {
        // A settings file that cannot be written must not keep the program from ending.
    }
    Settings.reset();
    delete Configuration;
    Configuration = nullptr;
    delete Areas;
    Areas = nullptr;
    AreaDefs.reset();
}
