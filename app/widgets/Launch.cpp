#include "Launch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace kestro {

std::function<void(const QString&, const QString&)> LaunchHook;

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
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty()) return;
    const QString program = args.takeFirst();
    QProcess::startDetached(program, args);
}

void RunDetachedArgs(const QStringList& argv)
{
    if (LaunchHook) {
        LaunchHook(QStringLiteral("program"), argv.join(QLatin1Char(' ')));
        return;
    }
    if (argv.isEmpty()) return;
    QProcess::startDetached(argv.first(), argv.mid(1));
}

}  // namespace kestro
