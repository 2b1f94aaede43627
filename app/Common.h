// Process-wide objects of the program: the version texts, the Kestro home, the profile, the
// open reader windows, the pending-mail and rescan flags, and the helpers through which windows
// show error boxes, open addresses and start programs (each with a hook for the tests).
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ftn {
class TAreaList;
class TIniFile;
class TNodeList;
class TFTIniFile;
}  // namespace ftn
class TConfiguration;
class TExtCfg;

// The program's version texts. They are compiled in: this platform has no version resource to
// read them from.
struct TVersionInfo {
    std::string FileVersion;
    std::string ProductName;
    std::string FileDescription;
};

inline const TVersionInfo VersionInfo{"1.0.3.11", "Kestro/lnx",
                                      "Orvellan FTN Message Editor for Linux"};

// The Kestro home with a trailing "/": $KESTRO_HOME, else $XDG_DATA_HOME/kestro, else
// ~/.local/share/kestro. It is created, with the default template, when it does not exist.
QString KestroHome();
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
    TExtCfg* Context = nullptr;

    // Writes Profiles to the home's "kestro.ini" at once.
    void SaveProfiles();
    void LoadProfile();
    void CloseProfile();
    bool Loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};
extern TUsers* Profile;
extern TConfiguration* Configuration;
extern ftn::TAreaList* Areas;
extern ftn::TNodeList* NodeList;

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
extern TOpenViewers* OpenViewers;

// Set by the editor after writing into a netmail area / any other area; cleared when the
// tosser program runs.
extern std::atomic<bool> NetmailPending;
extern std::atomic<bool> EchomailPending;
// True while a rescan thread works; taken with an atomic exchange.
extern std::atomic<bool> RescanBusy;

// Error box with the text and an OK button.
void ShowError(QWidget* parent, const QString& text);
// Confirmation box with Yes and No; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);
// Tests: the boxes shown are recorded here and answered at once with the next queued answer
// (Yes when the queue is empty) instead of waiting for a user.
struct TMessageBoxHook {
    bool Enabled = false;
    QStringList Shown;
    std::vector<QMessageBox::StandardButton> Answers;
};
extern TMessageBoxHook MessageBoxHook;

// Opens a document, web or mail address with the desktop's handler.
void OpenUrl(const QString& url);
// Starts a configured program: the text is split like a shell command line (no shell runs) and
// started without waiting; a failure is ignored.
void RunDetached(const QString& commandLine);
// The same with the program and its arguments given one by one.
void RunDetachedArgs(const QStringList& argv);
// Tests: when set, OpenUrl and RunDetached hand their text here instead.
extern std::function<void(const QString& kind, const QString& text)> LaunchHook;

// Runs a modal dialog. Tests queue handlers here; each modal run takes the first one and calls
// it once the dialog runs (it may fill and close the dialog).
int ExecDialog(QDialog* dialog);
extern std::deque<std::function<void(QDialog*)>> DialogHooks;
// Tests: when set, a modal run without a queued handler does not wait for a user; it is
// recorded (by object name) and answers Rejected.
extern bool DialogHooksRequired;
extern QStringList UnexpectedDialogs;
