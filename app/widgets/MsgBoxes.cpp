/*
 * Error boxes, confirmations and modal dialogs pass through here, and each first looks for hooks
 * by walking up from its widget through the parents. With hooks that answer boxes, the text is
 * recorded and a queued answer returned at once; otherwise a real box waits for the user. Modal
 * runs have their own queue of handlers, which act on the dialog while it runs.
 */
#include "MsgBoxes.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <exception>

namespace kestro {

namespace {

// The dynamic property of a served window: the address of its hooks.
const char* const kHooksProperty = "kestroUiHooks";

// The box hook of the parent's window when it answers boxes, else null.
TMessageBoxHook* BoxHookOf(const QWidget* parent)
{
    TUiHooks* hooks = TUiHooks::Of(parent);
    return hooks && hooks->Boxes.Enabled ? &hooks->Boxes : nullptr;
}

// Answers are used first in, first out, whatever kind of box asks. With only No queued, the first
// AskYesNo returns false and the next one, finding the queue empty, gets the fallback Yes and
// returns true.
QMessageBox::StandardButton HookedBox(TMessageBoxHook& hook, QMessageBox::StandardButton fallback,
                                      const QString& text)
{
    hook.Shown.append(text);
    if (hook.Answers.empty()) return fallback;
    const QMessageBox::StandardButton answer = hook.Answers.front();
    hook.Answers.erase(hook.Answers.begin());
    return answer;
}

}  // namespace

void TUiHooks::Serve(QWidget* window)
{
    // Only the bare address is stored, so the window neither owns nor copies the hooks.
    window->setProperty(kHooksProperty, QVariant::fromValue(static_cast<void*>(this)));
}

TUiHooks* TUiHooks::Of(const QWidget* widget)
{
    // A dialog's parentWidget is the window it was opened from, so the walk crosses window borders
    // and the nearest served one wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant hooks = w->property(kHooksProperty);
        if (hooks.isValid()) return static_cast<TUiHooks*>(hooks.value<void*>());
    }
    return nullptr;
}

void UseDialogFrame(QWidget* dialog)
{
    // This replaces all window flags and hides a widget already on screen, so it belongs before
    // the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void ShowError(QWidget* parent, const QString& text)
{
    if (TMessageBoxHook* hook = BoxHookOf(parent)) {
        HookedBox(*hook, QMessageBox::Ok, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    UseDialogFrame(&box);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    if (TMessageBoxHook* hook = BoxHookOf(parent))
        return HookedBox(*hook, QMessageBox::Yes, text) == QMessageBox::Yes;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    UseDialogFrame(&box);
    return box.exec() == QMessageBox::Yes;
}

bool AskOkCancel(QWidget* parent, const QString& text)
{
    if (TMessageBoxHook* hook = BoxHookOf(parent))
        return HookedBox(*hook, QMessageBox::Ok, text) == QMessageBox::Ok;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    UseDialogFrame(&box);
    return box.exec() == QMessageBox::Ok;
}

bool ShowErrors(QWidget* parent, const std::function<void()>& operation)
{
    try {
        operation();
        // Only exceptions derived from std::exception are turned into a box; others pass on to the
        // caller.
        return true;
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
        return false;
    }
}

int ExecDialog(QDialog* dialog)
{
    TUiHooks* hooks = TUiHooks::Of(dialog);
    if (hooks && !hooks->Dialogs.empty()) {
        auto hook = std::move(hooks->Dialogs.front());
        // Taken off the queue before it runs, so a dialog opened from inside the handler gets the
        // next one.
        hooks->Dialogs.pop_front();
        QPointer<QDialog> guard(dialog);
        // exec() blocks, so the handler is posted first and fires from the dialog's own event
        // loop, once it is up.
        QTimer::singleShot(0, dialog, [guard, hook] {
            if (guard) hook(guard);
        });
    } else if (hooks && hooks->DialogsRequired) {
        hooks->UnexpectedDialogs.append(dialog->objectName());
        return QDialog::Rejected;
    }
    return dialog->exec();
}

}  // namespace kestro
