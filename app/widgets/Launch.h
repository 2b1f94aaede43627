// Starting what lies outside the program: documents and web or mail addresses through the
// desktop's handler, and the configured tosser programs, each with a hook for the tests.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kestro {

// Opens a document, web or mail address with the desktop's handler.
void OpenUrl(const QString& url);
// Starts a configured program: the text is split like a shell command line (no shell runs) and
// started without waiting; a failure is ignored.
void RunDetached(const QString& commandLine);
// The same with the program and its arguments given one by one; false when it cannot be started.
bool RunDetachedArgs(const QStringList& argv);

// How EditTextFile had the file opened.
enum class TTextEditor { Desktop, Terminal, None };
// Opens a text file for editing: with the desktop's default application for text files; where
// there is none, with $VISUAL (else $EDITOR) in a terminal, "x-terminal-emulator -e" as Debian
// provides it. None when nothing could be started; the caller says so.
TTextEditor EditTextFile(const QString& file);
// Tests: when set, OpenUrl and RunDetached hand their text here instead.
extern std::function<void(const QString& kind, const QString& text)> LaunchHook;

}  // namespace kestro
