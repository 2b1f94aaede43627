#include "Common.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include "AreaList.h"
#include "FTIni.h"
#include "FileIO.h"
#include "FormState.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "NodeList.h"

namespace kestro {

std::unique_ptr<TUsers> Profile;
std::unique_ptr<TConfiguration> Configuration;
std::unique_ptr<ftn::TAreaList> Areas;
std::unique_ptr<ftn::TNodeList> NodeList;
std::unique_ptr<TOpenViewers> OpenViewers;
std::atomic<bool> NetmailPending{false};
std::atomic<bool> EchomailPending{false};
std::atomic<bool> RescanBusy{false};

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

QString DataDir()
{
    QString dir = qEnvironmentVariable("KESTRO_DATA_DIR");
    if (dir.isEmpty()) {
        // Installed: the data folder lies where the install put it relative to the program
        // (share/kestro beside bin/), wherever the tree was installed or moved to. A program
        // run from its build tree takes the source tree's data instead.
        const QString program = QCoreApplication::applicationDirPath();
        const QString installed =
            QDir::cleanPath(program + QStringLiteral("/" KESTRO_INSTALLED_DATA_DIR));
        const QString build = QDir::cleanPath(QStringLiteral(KESTRO_BUILD_DIR));
        const bool fromBuild = program == build || program.startsWith(build + QLatin1Char('/'));
        dir = !fromBuild || QDir(installed).exists() ? installed : QStringLiteral(KESTRO_DATA_DIR);
    }
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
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

TUsers::TUsers()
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
    // Everything is built before any of it is published, so that an error on the way leaves
    // no half-loaded profile behind (and frees what was built).
    auto configuration =
        std::make_unique<TConfiguration>((ProfileDir + QStringLiteral("kestro.ini")).toStdString());
    auto areas = std::make_unique<ftn::TAreaList>();
    QDir().mkpath(home + QStringLiteral("settings"));
    auto settings = std::make_unique<ftn::TFTIniFile>(
        (home + QStringLiteral("settings/") + ProfileName + QStringLiteral(".ini")).toStdString());
    auto areaDefs =
        std::make_unique<ftn::TIniFile>((ProfileDir + QStringLiteral("AreaDef.ini")).toStdString());
    configuration->Load();
    if (!Context) Context = std::make_unique<TExtCfg>();
    Configuration = std::move(configuration);
    Areas = std::move(areas);
    Settings = std::move(settings);
    AreaDefs = std::move(areaDefs);
    FixedFont = TFontInfo();
    FixedFont.Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FixedFont.Pitch = 2;
    VariableFont = TFontInfo();
    ArealistFont = TFontInfo();
    ReadFont(*Settings, QString(), QStringLiteral("FixedFont"), FixedFont);
    ReadFont(*Settings, QString(), QStringLiteral("VariableFont"), VariableFont);
    ReadFont(*Settings, QString(), QStringLiteral("ArealistFont"), ArealistFont);
    loaded_ = true;
}

void TUsers::CloseProfile()
{
    if (!loaded_) return;
    loaded_ = false;
    try {
        WriteFont(*Settings, QString(), QStringLiteral("FixedFont"), FixedFont);
        WriteFont(*Settings, QString(), QStringLiteral("VariableFont"), VariableFont);
        WriteFont(*Settings, QString(), QStringLiteral("ArealistFont"), ArealistFont);
    } catch (const std::exception&) {
        // A settings file that cannot be written must not keep the program from ending.
    }
    Settings.reset();
    Configuration.reset();
    Areas.reset();
    AreaDefs.reset();
}

}  // namespace kestro
