// The application object of the program: an exception that leaves a slot or an event handler
// ends here, in one place, instead of ending the program. The operation stops, its error is
// shown in an error box that names it and written to standard error, and the program goes on.
#pragma once

#include <QApplication>
#include <QString>

class QEvent;

namespace kestro {

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The name under which the event's operation is reported: the text of the action or the
    // button it runs, else the receiver's object name and the kind of event.
    static QString OperationName(QObject* receiver, QEvent* event);
};

}  // namespace kestro
