// The program's session (the profile with its fonts, the open reader windows, on the Qt-free
// session of app/core) and where the program finds its files: the Kestro home, the data folder.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "DataDir.h"
#include "MsgBoxes.h"
#include "Session.h"
#include "Version.h"
#include "WindowLinks.h"

namespace kestro {

class THelpView;

// Names the application. No display name is set: the platform would append it to the caption of
// every window, and each window's caption is exactly its own.
void InitApplication();

// The Kestro home with a trailing "/": $KESTRO_HOME, else $XDG_DATA_HOME/kestro, else
// ~/.local/share/kestro. It is created, with the default template, when it does not exist.
QString KestroHome();
// Puts the shipped default template into the home unless it holds one.
void CopyDefaultTemplate(const QString& home);

// A font of the profile with what a Qt font does not carry: the pitch (0 default, 1 variable,
// 2 fixed), the colour text and the character set identifier, kept as the store holds them.
struct TFontInfo {
    QFont Font;
    int Pitch = 0;
    QString Color = QStringLiteral("black");
    QString Charset = QStringLiteral("DEFAULT_CHARSET");
};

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

// The profile object: the profile list, the chosen profile and its fonts. Its stores are the
// session's (TSession), which LoadProfile opens and CloseProfile releases.
class TUsers {
public:
    explicit TUsers(TSession& session);  // loads Profiles from the home's "kestro.ini"
    ~TUsers();
    TUsers(const TUsers&) = delete;
    TUsers& operator=(const TUsers&) = delete;

    QStringList Profiles;
    QString ProfileName;
    QString ProfileDir;  // with a trailing "/"
    TFontInfo FixedFont, VariableFont, ArealistFont;

    // Writes Profiles to the home's "kestro.ini" at once.
    void SaveProfiles();
    void LoadProfile();
    void CloseProfile();
    bool Loaded() const { return loaded_; }

private:
    TSession& session_;
    bool loaded_ = false;
};

// The program's session: the Qt-free session with the profile object and the open reader
// windows. main() makes one for the run (a test makes its own) and hands it to each window.
class TAppSession : public TSession {
public:
    TAppSession();
    ~TAppSession() override;

    TUsers Profile;
    TOpenViewers OpenViewers;
    // The area window while there is one: the parent of the windows that belong to it, and
    // what the other windows ask of it.
    QPointer<QWidget> MainWindow;
    TAreaWindowLink* AreaWindow = nullptr;
    // The editor, the reader's way to it (LinkEditor installs it).
    std::unique_ptr<TEditorLink> Editor;
    // Makes the reader window of an area (LinkReader installs it).
    std::function<QWidget*(ftn::TArea*)> NewReader;
    // Makes the full-text search the area window keeps, its child (LinkSearch installs it);
    // `Search` is the area window's while there is one.
    std::function<TSearchLink*(QWidget* areaWindow)> NewSearch;
    TSearchLink* Search = nullptr;
    TSessionSignals Signals;
    // The boxes, modal dialogs and launches of the session's windows, as tests (or a run that
    // nobody watches) take them over; served to every window of the session.
    TUiHooks Hooks;
    // Set while a reader reading on opens the next area's reader: that one starts going forward,
    // so that a twit at its start message is passed over toward the unread mail.
    bool NextReaderReadsOn = false;

    // The session's window of type T, of which there is one (the area chooser, the editor, the
    // find and topics windows, the address book): made by `make` on first use and served with
    // the hooks, released with the session unless its parent took it along before.
    template <class T, class F>
    T* SingleWindow(F make)
    {
        if (T* window = FindSingleWindow<T>()) return window;
        T* made = make();
        Hooks.Serve(made);
        windows_.emplace_back(&typeid(T), made);
        return made;
    }

    // The session's window of type T while there is one, else null.
    template <class T>
    T* FindSingleWindow() const
    {
        for (const auto& [type, window] : windows_)
            if (type && *type == typeid(T) && window) return static_cast<T*>(window.data());
        return nullptr;
    }

    // Shows `page` (a file name under data/help) in the session's one help window, made on first
    // use as a child of `parent`.
    THelpView* ShowHelp(QWidget* parent, const QString& page = QStringLiteral("index.html"));

    // A window that uses the session and must not outlive it (a reader, whose deletion may be
    // deferred past its closing): served with the hooks, released with the session unless it
    // went before.
    void Adopt(QWidget* window)
    {
        std::erase_if(windows_, [](const auto& entry) { return !entry.second; });
        Hooks.Serve(window);
        windows_.emplace_back(nullptr, window);
    }

private:
    std::vector<std::pair<const std::type_info*, QPointer<QWidget>>> windows_;
};

}  // namespace kestro
