#include "Common.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include "AreaList.h"
#include "FTIni.h"
#include "FileIO.h"
#include "FormState.h"
#include "HelpView.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "NodeList.h"

namespace kestro {

void InitApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvellan FTN Message Editor"));
}

void CopyDefaultTemplate(const QString& home)
{
    if (!QFile::exists(home + QStringLiteral("Kestro.Tpl")))
        QFile::copy(DataDir() + QStringLiteral("Kestro.Tpl"), home + QStringLiteral("Kestro.Tpl"));
}

QString KestroHome()
{
    QString home = qEnvironmentVariable("KESTRO_HOME");
    if (home.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        home = data + QStringLiteral("/kestro");
    }
    if (!home.endsWith(QLatin1Char('/'))) home += QLatin1Char('/');
    if (!QDir(home).exists()) {
        // A new home gets the default template, which the first profile then takes over.
        if (QDir().mkpath(home)) CopyDefaultTemplate(home);
    }
    return home;
}

QWidget* TOpenViewers::Find(const QString& areaName) const
{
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
    std::erase_if(items_,
                  [viewer](const auto& item) { return !item.second || item.second == viewer; });
}

TAppSession::TAppSession() : Profile(*this) {}

TAppSession::~TAppSession()
{
    // A reader still there (open, or closed with its deletion still to come) goes first.
    for (auto& [type, window] : windows_)
        if (!type) delete window.data();
    for (auto& [type, window] : windows_) delete window.data();
    // The profile object goes next and writes its fonts back to the session's settings store.
}

TUsers::TUsers(TSession& session) : session_(session)
{
    // A missing or unreadable list is an empty one; the create-profile dialog follows.
    QFile file(KestroHome() + QStringLiteral("kestro.ini"));
    if (file.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Profiles = text.split(QLatin1Char('\n'));
        if (!Profiles.isEmpty() && Profiles.last().isEmpty()) Profiles.removeLast();
    }
    if (!Profiles.isEmpty()) {
        // The same rule as the log-on dialog's: a line without "=" names its profile whole,
        // so that no profile lands in the Users folder itself.
        const QString& first = Profiles.first();
        ProfileName = first.mid(first.indexOf(QLatin1Char('=')) + 1);
    }
    FixedFont.Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FixedFont.Pitch = 2;
}

TUsers::~TUsers()
{
    if (loaded_) CloseProfile();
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
    QDir().mkpath(home + QStringLiteral("settings"));
    // An error on the way leaves no half-loaded profile behind.
    session_.OpenProfile(
        ProfileName.toStdString(), ProfileDir.toStdString(),
        (home + QStringLiteral("settings/") + ProfileName + QStringLiteral(".ini")).toStdString());
    FixedFont = TFontInfo();
    FixedFont.Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FixedFont.Pitch = 2;
    VariableFont = TFontInfo();
    ArealistFont = TFontInfo();
    ftn::TFTIniFile& settings = *session_.Settings;
    ReadFont(settings, QString(), QStringLiteral("FixedFont"), FixedFont);
    ReadFont(settings, QString(), QStringLiteral("VariableFont"), VariableFont);
    ReadFont(settings, QString(), QStringLiteral("ArealistFont"), ArealistFont);
    loaded_ = true;
}

void TUsers::CloseProfile()
{
    if (!loaded_) return;
    loaded_ = false;
    try {
        ftn::TFTIniFile& settings = *session_.Settings;
        WriteFont(settings, QString(), QStringLiteral("FixedFont"), FixedFont);
        WriteFont(settings, QString(), QStringLiteral("VariableFont"), VariableFont);
        WriteFont(settings, QString(), QStringLiteral("ArealistFont"), ArealistFont);
    } catch (const std::exception&) {
        // A settings file that cannot be written must not keep the program from ending.
    }
    session_.CloseProfile();
}

THelpView* TAppSession::ShowHelp(QWidget* parent, const QString& page)
{
    THelpView* view = SingleWindow<THelpView>([&] {
        auto* made = new THelpView(parent);
        made->setAttribute(Qt::WA_DeleteOnClose);
        return made;
    });
    view->ShowPage(parent, page);
    return view;
}

}  // namespace kestro
