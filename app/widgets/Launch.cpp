#include "Launch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "MsgBoxes.h"

namespace kestro {

namespace {

// The launch hook served to the window, null when there is none.
const std::function<void(const QString&, const QString&)>* LaunchHookOf(const QWidget* parent)
{
    const TUiHooks* hooks = TUiHooks::Of(parent);
    return hooks && hooks->Launch ? &hooks->Launch : nullptr;
}

}  // namespace

void OpenUrl(QWidget* parent, const QString& url)
{
    if (const auto* hook = LaunchHookOf(parent)) {
        (*hook)(QStringLiteral("url"), url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void RunDetached(QWidget* parent, const QString& commandLine)
{
    if (const auto* hook = LaunchHookOf(parent)) {
        (*hook)(QStringLiteral("program"), commandLine);
        return;
    }
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty()) return;
    const QString program = args.takeFirst();
    QProcess::startDetached(program, args);
}

bool RunDetachedArgs(QWidget* parent, const QStringList& argv)
{
    if (const auto* hook = LaunchHookOf(parent)) {
        (*hook)(QStringLiteral("program"), argv.join(QLatin1Char(' ')));
        return true;
    }
    if (argv.isEmpty()) return false;
    return QProcess::startDetached(argv.first(), argv.mid(1));
}

namespace {

// True when the desktop names a default application for plain text. xdg-open alone says
// nothing: without a desktop it starts, finds no handler and ends without a word.
bool DesktopEditsText()
{
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess query;
    query.start(mime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

TTextEditor EditTextFile(QWidget* parent, const QString& file)
{
    if (DesktopEditsText()) {
        OpenUrl(parent, QUrl::fromLocalFile(file).toString());
        return TTextEditor::Desktop;
    }
    QString editor = qEnvironmentVariable("VISUAL");
    if (editor.trimmed().isEmpty()) editor = qEnvironmentVariable("EDITOR");
    // The editor setting may carry arguments; the file is one more, never split.
    QStringList command = QProcess::splitCommand(editor);
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (command.isEmpty() || terminal.isEmpty()) return TTextEditor::None;
    // A terminal editor started without a terminal would end at once: it runs in one.
    QStringList argv{terminal, QStringLiteral("-e")};
    argv += command;
    argv.append(file);
    return RunDetachedArgs(parent, argv) ? TTextEditor::Terminal : TTextEditor::None;
}

}  // namespace kestro
