/*
 * Offers the user names of the profile list in a combo box and stores the profile name of the
 * chosen line in the shared session. The row number is the only link between the two: showEvent
 * adds the rows in list order, so accept can use the current row as an index into the same list.
 */
#include "UnitLogOn.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common.h"
#include "MsgBoxes.h"

namespace kestro {

TFormLogOn::TFormLogOn(TAppSession& session, QWidget* parent) : QDialog(parent), Session(session)
{
    setObjectName(QStringLiteral("FormLogOn"));
    Session.Hooks.Serve(this);
    setWindowTitle(QStringLiteral("LogOn"));
    UseDialogFrame(this);
    ComboBoxNames = new QComboBox(this);
    ComboBoxNames->setObjectName(QStringLiteral("ComboBoxNames"));
    ComboBoxNames->setEditable(false);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);

    auto* label = new QLabel(QStringLiteral("Username:"), this);
    label->setBuddy(ComboBoxNames);
    auto* top = new QVBoxLayout(this);
    top->addWidget(label);
    top->addWidget(ComboBoxNames);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    top->addLayout(buttons);
    connect(OK, &QPushButton::clicked, this, &TFormLogOn::accept);
}

void TFormLogOn::showEvent(QShowEvent* event)
{
    // Each show refills the box, so rows from an earlier show must go first or row numbers would
    // no longer match the list.
    ComboBoxNames->clear();
    const QStringList& lines = Session.Profile.Profiles;
    for (int i = 0; i < lines.size() && i < 256; ++i)
        ComboBoxNames->addItem(lines[i].section(QLatin1Char('='), 0, 0));
    ComboBoxNames->setCurrentIndex(0);
    ComboBoxNames->setFocus();
    QDialog::showEvent(event);
}

void TFormLogOn::accept()
{
    const int index = ComboBoxNames->currentIndex();
    // An empty box has the index -1, so the session's profile name stays as it was.
    if (index >= 0 && index < Session.Profile.Profiles.size()) {
        const QString& line = Session.Profile.Profiles[index];
        // "Ann=work" gives "work"; without a "=" indexOf returns -1 and mid(0) takes the whole
        // line.
        Session.Profile.ProfileName = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    QDialog::accept();
}

void TFormLogOn::closeEvent(QCloseEvent* event)
{
    // Closing by the window's close box keeps the profile chosen at construction.
    event->accept();
    // Ends the dialog through done because reject is overridden to do nothing.
    done(QDialog::Rejected);
}

}  // namespace kestro
