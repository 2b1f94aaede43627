// Helpers of the window tests: a temporary Kestro home with one configured profile, *.MSG areas
// written through the message base, and the session the windows expect.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "AreaList.h"
#include "Common.h"
#include "Editor.h"
#include "FTIni.h"
#include "FileIO.h"
#include "KestroCfg.h"
#include "Launch.h"
#include "MainUnit.h"
#include "MsgBase.h"
#include "MsgBoxes.h"
#include "NodeList.h"
#include "SearchHost.h"
#include "Viewer.h"

using namespace kestro;

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace apptest {

inline std::string ReadText(const std::string& path)
{
    std::string data;
    ftn::ReadWholeFile(path, data);
    return data;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs the events until `done` holds or `ms` have passed.
template <class F>
bool WaitFor(F done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

template <class F>
bool WaitFor(F done)
{
    return WaitFor(done, 5000);
}

// Runs the events until all that was queued before the call has been handled: a zero timer
// queued now fires after the ones queued before it. What a window defers (a hide after
// minimising, a focus change) has then happened or will not happen.
inline bool RunQueuedEvents()
{
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    return WaitFor([&reached] { return reached; });
}

// Waits until no rescan thread works any more.
inline void WaitForRescan(TSession& session)
{
    // A thread just started may not have begun to run on a busy machine: it is waited for too.
    EXPECT_TRUE(WaitFor([&] { return !session.RescanBusy && session.RescanPending == 0; }, 30000));
    QCoreApplication::processEvents();
}

// Writes `count` messages into a *.MSG folder and sets the last-read number.
inline void MakeMsgArea(const std::string& dir, int count, int lastRead,
                        const std::string& user = "Ivan Petrov")
{
    std::filesystem::create_directories(dir);
    ftn::TMsgBase base;
    base.SetPathName(dir);
    base.SetStyle(ftn::msOpus);
    base.SetAreaStyle(ftn::asEcho);
    base.SetUserName(user);
    base.Open();
    for (int i = 0; i < count; ++i) {
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Anna";
        m->ToName = "All";
        m->Subject = "Message " + std::to_string(i + 1);
        m->FromAddr = ftn::TFidoAddr::CreateFromString("2:5020/77", nullptr);
        m->Lines = {"Text of message " + std::to_string(i + 1)};
        base.WriteMsg();
    }
    if (lastRead > 0) base.SetLastRead(lastRead);
    base.Close();
}

// A Kestro home in a temporary folder with the process-wide objects of the program; the
// profile "test" of the user "Ivan Petrov" is created unless `withProfile` is false.
class TTestHome {
public:
    explicit TTestHome(bool withProfile = true)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestro_app_XXXXXX").string();
        Path = ::mkdtemp(tmpl.data());
        Path += "/";
        qputenv("KESTRO_HOME", QByteArray::fromStdString(Path));
        if (withProfile) {
            WriteText(Path + "kestro.ini", "Ivan Petrov=test\n");
            ProfileDir = Path + "Users/test/";
            std::filesystem::create_directories(ProfileDir);
            TConfiguration c(ProfileDir + "kestro.ini");
            c.Load();
            c.Names = {"Ivan Petrov"};
            c.Addresses = {"2:5020/1042.7"};
            c.SetInt(settings::CfgType, 2);
            c.SetText(settings::CfgPath, Path + "mail/");
            c.SetInt(settings::ArealistType, 0);
            c.Save();
            c.SetText(settings::Version, "1.0.3.11");
        }
    }
    ~TTestHome()
    {
        Session.reset();
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }

    // Changes the profile's configuration before the program starts.
    template <class F>
    void Configure(F change)
    {
        TConfiguration c(ProfileDir + "kestro.ini");
        c.Load();
        change(c);
        c.Save();
    }

    // The session of the test's windows, made when first asked for.
    TAppSession& S()
    {
        if (!Session) {
            Session = std::make_unique<TAppSession>();
            // Nobody is there to answer: the boxes are recorded and answered at once, a modal
            // run without a queued handler is recorded, what would be started is recorded in
            // Launched, and the desktop has a notification area.
            Session->Hooks.Boxes.Enabled = true;
            Session->Hooks.DialogsRequired = true;
            Session->Hooks.Launch = [this](const QString& kind, const QString& text) {
                Launched.append(kind + ":" + text);
            };
            Session->Hooks.TrayAvailable = [] { return true; };
            // Wired as the program wires them.
            LinkReader(*Session);
            LinkEditor(*Session);
            LinkSearch(*Session);
        }
        return *Session;
    }

    // Makes a new session (the profile list read again) and the area window on it, shows it and
    // waits for the first rescan. What the test set on the session before for its windows (the
    // hooks with their queued answers and handlers, the watch's times) holds for the new one.
    std::unique_ptr<TFormMain> Start(const QStringList& args = {}, bool waitRescan = true)
    {
        std::optional<TUiHooks> hooks;
        TMailWatchOptions watch;
        if (Session) {
            hooks = std::move(Session->Hooks);
            watch = std::move(Session->MailWatch);
        }
        Session.reset();
        S().MailWatch = std::move(watch);
        if (hooks) Session->Hooks = std::move(*hooks);
        auto form = std::make_unique<TFormMain>(S(), args);
        if (form->StartAborted) return form;
        form->show();
        if (waitRescan) {
            // The first tick of the timer starts the first rescan; the test does not wait a second.
            form->TimerMainTimer();
            WaitForRescan(*Session);
        }
        return form;
    }

    // The hooks of the test's session.
    TUiHooks& Hooks() { return S().Hooks; }

    std::unique_ptr<TAppSession> Session;
    std::string Path;        // with a trailing "/"
    std::string ProfileDir;  // with a trailing "/"
    QStringList Launched;
};

// Saves a picture of the window as <name>.png into $KESTRO_SHOT_DIR when that is set, so that a
// window can be looked at as the tests leave it.
inline void SaveShot(QWidget* window, const char* name)
{
    const QString dir = qEnvironmentVariable("KESTRO_SHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    window->grab().save(dir + "/" + QString::fromUtf8(name) + ".png");
}

inline QStringList Column(QTreeWidget* view, int column)
{
    QStringList cells;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        cells.append(view->topLevelItem(i)->text(column));
    return cells;
}

// The same of a view on a model (the area list, the area chooser).
inline QStringList Column(QAbstractItemView* view, int column)
{
    QStringList cells;
    const QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(); ++i)
        cells.append(model->index(i, column).data().toString());
    return cells;
}

// A cell of the row of `row`, and the row of a view whose cell in `column` is `text` (the first;
// invalid when none is). A persistent index follows its row when the rows are sorted.
inline QString Cell(const QModelIndex& row, int column)
{
    return row.siblingAtColumn(column).data().toString();
}
inline QPersistentModelIndex FindRow(QAbstractItemView* view, int column, const QString& text)
{
    const QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->index(i, column).data().toString() == text) return model->index(i, 0);
    return {};
}
inline QString HeaderText(QAbstractItemView* view, int column)
{
    return view->model()->headerData(column, Qt::Horizontal).toString();
}

}  // namespace apptest
