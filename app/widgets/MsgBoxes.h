// The boxes and modal runs through which every window talks to the user, each with a hook for
// the tests: error boxes, confirmations, modal dialogs, and the one way to report a failed
// operation.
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

// Tests: the boxes shown are recorded here and answered at once with the next queued answer
// (Yes when the queue is empty) instead of waiting for a user.
struct TMessageBoxHook {
    bool Enabled = false;
    QStringList Shown;
    std::vector<QMessageBox::StandardButton> Answers;
};
extern TMessageBoxHook MessageBoxHook;

// Runs a modal dialog. Tests queue handlers here; each modal run takes the first one and calls
// it once the dialog runs (it may fill and close the dialog).
int ExecDialog(QDialog* dialog);
extern std::deque<std::function<void(QDialog*)>> DialogHooks;
// Tests: when set, a modal run without a queued handler does not wait for a user; it is
// recorded (by object name) and answers Rejected.
extern bool DialogHooksRequired;
extern QStringList UnexpectedDialogs;

}  // namespace kestro
