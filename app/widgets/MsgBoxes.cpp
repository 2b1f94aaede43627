#include "MsgBoxes.h"

#include <QPointer>
#include <QTimer>
#include <exception>

namespace kestro {

TMessageBoxHook MessageBoxHook;
std::deque<std::function<void(QDialog*)>> DialogHooks;
bool DialogHooksRequired = false;
QStringList UnexpectedDialogs;

namespace {

QMessageBox::StandardButton HookedBox(QMessageBox::StandardButton fallback, const QString& text)
{
    MessageBoxHook.Shown.append(text);
    if (MessageBoxHook.Answers.empty()) return fallback;
    const QMessageBox::StandardButton answer = MessageBoxHook.Answers.front();
    MessageBoxHook.Answers.erase(MessageBoxHook.Answers.begin());
    return answer;
}

}  // namespace

void UseDialogFrame(QWidget* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void ShowError(QWidget* parent, const QString& text)
{
    if (MessageBoxHook.Enabled) {
        HookedBox(QMessageBox::Ok, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    UseDialogFrame(&box);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    if (MessageBoxHook.Enabled) return HookedBox(QMessageBox::Yes, text) == QMessageBox::Yes;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    UseDialogFrame(&box);
    return box.exec() == QMessageBox::Yes;
}

bool AskOkCancel(QWidget* parent, const QString& text)
{
    if (MessageBoxHook.Enabled) return HookedBox(QMessageBox::Ok, text) == QMessageBox::Ok;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    UseDialogFrame(&box);
    return box.exec() == QMessageBox::Ok;
}

bool ShowErrors(QWidget* parent, const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
        return false;
    }
}

int ExecDialog(QDialog* dialog)
{
    if (!DialogHooks.empty()) {
        auto hook = std::move(DialogHooks.front());
        DialogHooks.pop_front();
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(0, dialog, [guard, hook] {
            if (guard) hook(guard);
        });
    } else if (DialogHooksRequired) {
        UnexpectedDialogs.append(dialog->objectName());
        return QDialog::Rejected;
    }
    return dialog->exec();
}

}  // namespace kestro
