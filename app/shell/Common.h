// Process-wide objects of the program: the Kestro home, the profile with the stores it owns,
// the nodelist, the open reader windows, and the pending-mail and rescan flags.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Version.h"

namespace ftn {
class TAreaList;
class TIniFile;
class TNodeList;
class TFTIniFile;
}  // namespace ftn
namespace kestro {

class TConfiguration;
class TExtCfg;

// Names the application. No display name is set: the platform would append it to the caption of
// every window, and each window's caption is exactly its own.
void InitApplication();

// The Kestro home with a trailing "/": $KESTRO_HOME, else $XDG_DATA_HOME/kestro, else
// ~/.local/share/kestro. It is created, with the default template, when it does not exist.
QString KestroHome();
// Puts the shipped default template into the home unless it holds one.
void CopyDefaultTemplate(const QString& home);
// The folder of the files the program ships (templates, help pages, demo sources):
// $KESTRO_DATA_DIR, else the folder next to the program, else the source tree's data folder.
QString DataDir();

// A font of the profile with what a Qt font does not carry: the pitch (0 default, 1 variable,
// 2 fixed), the colour text and the character set identifier, kept as the store holds them.
struct TFontInfo {
    QFont Font;
    int Pitch = 0;
    QString Color = QStringLiteral("black");
    QString Charset = QStringLiteral("DEFAULT_CHARSET");
};

// The profile object: the profile list and the stores of the current profile.
class TUsers {
public:
    TUsers();  // loads Profiles from the home's "kestro.ini"
    ~TUsers();

    QStringList Profiles;
    QString ProfileName;
    QString ProfileDir;  // with a trailing "/"
    std::unique_ptr<ftn::TFTIniFile> Settings;
    TFontInfo FixedFont, VariableFont, ArealistFont;
    std::unique_ptr<ftn::TIniFile> AreaDefs;
    std::unique_ptr<TExtCfg> Context;

    // Writes Profiles to the home's "kestro.ini" at once.
    void SaveProfiles();
    void LoadProfile();
    void CloseProfile();
    bool Loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};
// The process-wide objects. The profile's configuration store and area list exist from
// LoadProfile to CloseProfile; the profile, the nodelist and the open reader windows from the
// start of the program to its end.
extern std::unique_ptr<TUsers> Profile;
extern std::unique_ptr<TConfiguration> Configuration;
extern std::unique_ptr<ftn::TAreaList> Areas;
extern std::unique_ptr<ftn::TNodeList> NodeList;

// The open reader windows by area name (compared without regard to case).
class TOpenViewers {
public:
    QWidget* Find(const QString& areaName) const;
    void Add(const QString& areaName, QWidget* viewer);
    void Remove(QWidget* viewer);
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::pair<QString, QPointer<QWidget>>> items_;
};
extern std::unique_ptr<TOpenViewers> OpenViewers;

// Set by the editor after writing into a netmail area / any other area; cleared when the
// tosser program runs.
extern std::atomic<bool> NetmailPending;
extern std::atomic<bool> EchomailPending;
// True while a rescan thread works; taken with an atomic exchange.
extern std::atomic<bool> RescanBusy;

}  // namespace kestro
