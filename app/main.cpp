// kestro: the program. Answers --help and --version on the command line; otherwise starts the
// single instance, chooses the profile and shows the area window.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstring>

#include "Application.h"
#include "Common.h"
#include "DemoHome.h"
#include "Editor.h"
#include "Icons.h"
#include "MainUnit.h"
#include "MsgBase.h"
#include "MsgBoxes.h"
#include "NodeList.h"
#include "SearchHost.h"
#include "Viewer.h"
#include "multinst.h"

using namespace kestro;

namespace {

void PrintHelp()
{
    std::printf(
        "Usage: kestro [-i]\n"
        "Orvellan FTN Message Editor: reads and writes FTN mail in *.MSG, Squish and JAM areas.\n"
        "\n"
        "  -i          show the Preferences dialog at start\n"
        "  --help      show this text and end\n"
        "  --version   show the version and end\n"
        "\n"
        "Environment:\n"
        "  KESTRO_HOME        the Kestro home (profiles and settings); default\n"
        "                     $XDG_DATA_HOME/kestro or ~/.local/share/kestro\n"
        "  KESTRO_DEMO=1      build a demo profile with demo areas in an empty home first\n"
        "  KESTRO_SCREENSHOT  file.png: render the area window to that file and end\n"
        "  KESTRO_SCREENSHOT_AREA  with KESTRO_SCREENSHOT: open that area and render its\n"
        "                     reader window instead\n"
        "  KESTRO_TRACE       write trace lines to standard error\n");
}

// Opens the area of that name (any letter case) as the area window does, for the screenshot
// mode; returns its reader window, or null when the list has no such area.
QWidget* OpenAreaNamed(TFormMain& form, const QString& name)
{
    const TAreaListModel* rows = form.AreaListModel;
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QString echoId = rows->NameAt(i);
        if (echoId.compare(name, Qt::CaseInsensitive) != 0) continue;
        form.AreaListView->setCurrentIndex(rows->index(i, 0));
        form.OpenArea();
        return form.Session.OpenViewers.Find(echoId);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    // These two are answered before any window system is needed.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n%s\n", VersionInfo.ProductName.c_str(), VersionInfo.FileVersion.c_str(),
                    VersionInfo.FileDescription.c_str());
        return 0;
    }

    // Without a display and without a chosen platform Qt would abort with a long message.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "kestro: no display found; start it from a desktop session, or under a "
                     "virtual display: xvfb-run -a kestro\n");
        return 1;
    }

    // Windows follow the desktop's scale factor, fractional ones too (125 %, 150 %): sizes in
    // the code are logical pixels, icons are drawn as SVG.
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TApplication app(argc, argv);
    InitApplication();
    // The desktop finds the entry, and with it the icon, of the running program by this name.
    app.setDesktopFileName(QStringLiteral("org.kestro.Kestro"));
    app.setWindowIcon(ProgramIcon());
    const QString screenshot = qEnvironmentVariable("KESTRO_SCREENSHOT");

    TSingleInstance instance;
    if (screenshot.isEmpty() && !instance.Start()) return 0;

    if (qEnvironmentVariable("KESTRO_DEMO") == QLatin1String("1")) {
        try {
            BuildDemoHome(KestroHome());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kestro: the demo home could not be built: %s\n", e.what());
            return 1;
        }
    }

    // New MSGIDs are numbered through the serial file of the home, shared with kestro-cli.
    ftn::SetMsgIdSerialFile((KestroHome() + QLatin1String(ftn::kMsgIdSerialName)).toStdString());
    // What the windows share for the run; it goes after every window.
    auto session = std::make_unique<TAppSession>();
    // The area window opens readers and keeps the search; the readers reach the editor and the
    // search through the session.
    LinkReader(*session);
    LinkEditor(*session);
    LinkSearch(*session);
    if (!screenshot.isEmpty()) {
        // Nobody is there to answer a dialog: one that would wait answers Cancel instead, and
        // the texts of error boxes go to standard error.
        session->Hooks.DialogsRequired = true;
        session->Hooks.Boxes.Enabled = true;
    }
    if (!screenshot.isEmpty() && session->Profile.Profiles.isEmpty()) {
        // Nobody is there to answer the create-profile dialog.
        std::fprintf(stderr,
                     "kestro: KESTRO_SCREENSHOT needs a Kestro home with a profile (KESTRO_DEMO=1 "
                     "builds one)\n");
        return 1;
    }
    int result = 0;
    {
        QStringList args = app.arguments();
        args.removeFirst();
        TFormMain form(*session, args);
        if (!screenshot.isEmpty() && form.StartAborted) {
            for (const QString& text : session->Hooks.Boxes.Shown)
                std::fprintf(stderr, "kestro: %s\n", text.toLocal8Bit().constData());
            std::fprintf(stderr,
                         "kestro: KESTRO_SCREENSHOT: the start needs an answer in a dialog "
                         "(%s); start Kestro once without it\n",
                         session->Hooks.UnexpectedDialogs.join(QStringLiteral(", "))
                             .toLocal8Bit()
                             .constData());
            result = 1;
        }
        if (!form.StartAborted) {
            QObject::connect(&instance, &TSingleInstance::ActivateRequested, &form,
                             &TFormMain::BringToFront);
            form.show();
            if (!screenshot.isEmpty()) {
                // Long enough for the first rescan to count the areas.
                QTimer::singleShot(2500, &form, [&form, &screenshot, &result] {
                    const QString area = qEnvironmentVariable("KESTRO_SCREENSHOT_AREA");
                    if (area.isEmpty()) {
                        form.grab().save(screenshot);
                        form.close();
                        return;
                    }
                    QWidget* viewer = OpenAreaNamed(form, area);
                    if (!viewer) {
                        std::fprintf(stderr, "kestro: KESTRO_SCREENSHOT_AREA: no area %s\n",
                                     area.toLocal8Bit().constData());
                        result = 1;
                        form.close();
                        return;
                    }
                    // The reader lays itself out and shows its message first.
                    QTimer::singleShot(500, &form, [&form, &screenshot, viewer = QPointer(viewer)] {
                        if (viewer) viewer->grab().save(screenshot);
                        form.close();
                    });
                });
            }
            const int status = app.exec();
            if (result == 0) result = status;
            if (!screenshot.isEmpty())
                for (const QString& text : session->Hooks.Boxes.Shown)
                    std::fprintf(stderr, "kestro: %s\n", text.toLocal8Bit().constData());
        }
    }
    instance.Stop();
    session.reset();
    return result;
}
