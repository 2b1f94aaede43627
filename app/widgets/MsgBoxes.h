// The boxes and modal runs through which every window talks to the user, with the hooks through
// which the tests answer them: error boxes, confirmations, modal dialogs, and the one way to
// report a failed operation.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace kestro {

// Gives a small dialog the frame of a dialog: a title and a close button, no minimise, maximise
// or context help buttons.
void UseDialogFrame(QWidget* dialog);

// Error box with the text and an OK button.
void ShowError(QWidget* parent, const QString& text);
// Confirmation box with Yes and No; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);
// Confirmation box with OK and Cancel; true for OK.
bool AskOkCancel(QWidget* parent, const QString& text);
// Runs an operation of a window; an error it raises is shown in an error box with its text and
// the operation ends there, the window staying open. True when the operation ran through.
bool ShowErrors(QWidget* parent, const std::function<void()>& operation);

// Runs a modal dialog; a handler the tests queued in the hooks takes it (see TUiHooks).
int ExecDialog(QDialog* dialog);

// The boxes of TUiHooks: recorded and answered at once with the next queued answer (the box's
// default, Yes or OK, when the queue is empty) instead of waiting for a user.
struct TMessageBoxHook {
    bool Enabled = false;
    QStringList Shown;
    std::vector<QMessageBox::StandardButton> Answers;
};

// What the windows of a session show the user and start outside the program, as the tests (and
// a run that nobody watches) take it over: the session owns one (TAppSession::Hooks) and serves
// each of its windows with it. The functions above and those of Launch.h find the hooks of the
// window their parent widget lies in; where none were served, the user is asked for real.
class TUiHooks {
public:
    TMessageBoxHook Boxes;
    // Modal dialogs: each modal run takes the first handler and calls it once the dialog runs
    // (it may fill and close the dialog).
    std::deque<std::function<void(QDialog*)>> Dialogs;
    // When set, a modal run without a queued handler does not wait for a user; it is recorded
    // (by object name) and answers Rejected.
    bool DialogsRequired = false;
    QStringList UnexpectedDialogs;
    // When set, OpenUrl and RunDetached hand their text here instead.
    std::function<void(const QString& kind, const QString& text)> Launch;
    // When set, a desktop notification (the tray icon's message) is handed here instead.
    std::function<void(const QString& title, const QString& text)> Notify;
    // When set, says whether the desktop has a notification area to hide in, in place of the
    // desktop itself.
    std::function<bool()> TrayAvailable;

    // Makes these the hooks of the window, of the widgets in it and of the dialogs it parents.
    // The hooks must outlive the window.
    void Serve(QWidget* window);
    // The hooks served to the widget or to the nearest of its parents; null when none were.
    static TUiHooks* Of(const QWidget* widget);
};

}  // namespace kestro
