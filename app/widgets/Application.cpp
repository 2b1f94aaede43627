/*
 * Wraps event delivery in a catch-all, so that an exception becomes an error message and the event
 * loop carries on. notify does the catching and asks OperationName for a readable name of what
 * failed.
 */
#include "Application.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QMetaEnum>
#include <QToolButton>
#include <cstdio>
#include <exception>

#include "MsgBoxes.h"

namespace kestro {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// The most telling name wins: action, then the tool button's action, then button text, then the
// object itself. Mnemonic marks are removed, so "&Open" is reported as "Open".
QString TApplication::OperationName(QObject* receiver, QEvent* event)
{
    const auto actionName = [](const QAction* a) {
        QString text = a->text();
        text.remove(QLatin1Char('&'));
        return text.isEmpty() ? a->objectName() : text;
    };
    if (const auto* action = qobject_cast<const QAction*>(receiver)) return actionName(action);
    if (const auto* tool = qobject_cast<const QToolButton*>(receiver);
        tool && tool->defaultAction())
        return actionName(tool->defaultAction());
    if (const auto* button = qobject_cast<const QAbstractButton*>(receiver);
        button && !button->text().isEmpty()) {
        QString text = button->text();
        return text.remove(QLatin1Char('&'));
    }
    QString name = receiver ? receiver->objectName() : QString();
    if (name.isEmpty() && receiver) name = QString::fromLatin1(receiver->metaObject()->className());
    // valueToKey gives null for a number without a name in the enum, such as 1001, just past
    // QEvent::User; the name then stands alone. A null event counts as type 0.
    const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(event ? event->type() : 0);
    return kind ? QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(kind)) : name;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    QString error;
    try {
        // Exceptions must be stopped here, because Qt does not support them passing through its
        // event loop.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    const QString operation = OperationName(receiver, event);
    const QString text = QStringLiteral("%1 failed: %2").arg(operation, error);
    std::fprintf(stderr, "kestro: %s\n", text.toLocal8Bit().constData());
    // The box stands over the active window; with none, over the window of the receiver, whose
    // hooks then answer it.
    QWidget* parent = activeWindow();
    if (!parent)
        for (QObject* o = receiver; o; o = o->parent())
            if (auto* widget = qobject_cast<QWidget*>(o)) {
                parent = widget->window();
                break;
            }
    ShowError(parent, text);
    // False tells the caller that the event was not handled.
    return false;
}

}  // namespace kestro
