// Starting what lies outside the program: documents and web or mail addresses through the
// desktop's handler, and the configured tosser programs, through the session's hooks in tests.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kestro {

// Each starts from a window, `parent`: where the session's hooks (TUiHooks::Launch) are served
// to it, the text goes there instead.

// Opens a document, web or mail address with the desktop's handler.
void OpenUrl(QWidget* parent, const QString& url);
// Starts a configured program: the text is split like a shell command line (no shell runs) and
// started without waiting; a failure is ignored.
void RunDetached(QWidget* parent, const QString& commandLine);
// The same with the program and its arguments given one by one; false when it cannot be started.
bool RunDetachedArgs(QWidget* parent, const QStringList& argv);

// How EditTextFile had the file opened.
enum class TTextEditor { Desktop, Terminal, None };
// Opens a text file for editing: with the desktop's default application for text files; where
// there is none, with $VISUAL (else $EDITOR) in a terminal, "x-terminal-emulator -e" as Debian
// provides it. None when nothing could be started; the caller says so.
TTextEditor EditTextFile(QWidget* parent, const QString& file);

}  // namespace kestro
