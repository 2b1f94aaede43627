/*
 * Builds the search dialog and turns what the user entered into a TFindOptions value. The widgets
 * are the only store of the entries, so text and ticks last as long as the dialog object, and
 * Options() reads them afresh at each call. OK and Cancel merely end the dialog as accepted or
 * rejected; no search starts here.
 */
#include "UnitFind.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "AreasList.h"
#include "Common.h"
#include "MsgBoxes.h"

namespace kestro {

TFormFind* FormFind(TAppSession& session)
{
    // The dialog keeps its entries between searches; it goes with the session.
    return session.SingleWindow<TFormFind>([] { return new TFormFind(); });
}

TFormFind::TFormFind(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QStringLiteral("Find"));
    auto* label = new QLabel(QStringLiteral("Text to find:"), this);
    EditText = new QLineEdit(this);
    EditText->setObjectName(QStringLiteral("EditText"));
    label->setBuddy(EditText);

    GroupWhere = new QGroupBox(QStringLiteral("Where"), this);
    GroupWhere->setObjectName(QStringLiteral("GroupWhere"));
    CheckFromName = new QCheckBox(QStringLiteral("From name"), GroupWhere);
    CheckFromName->setObjectName(QStringLiteral("CheckFromName"));
    CheckToName = new QCheckBox(QStringLiteral("To name"), GroupWhere);
    CheckToName->setObjectName(QStringLiteral("CheckToName"));
    CheckSubject = new QCheckBox(QStringLiteral("Subject"), GroupWhere);
    CheckSubject->setObjectName(QStringLiteral("CheckSubject"));
    // Gives a first search one field to look in; the constructor runs once per dialog, so later
    // changes by the user stay.
    CheckSubject->setChecked(true);
    CheckMsgText = new QCheckBox(QStringLiteral("Message text"), GroupWhere);
    CheckMsgText->setObjectName(QStringLiteral("CheckMsgText"));
    auto* where = new QGridLayout(GroupWhere);
    where->addWidget(CheckFromName, 0, 0);
    where->addWidget(CheckToName, 1, 0);
    where->addWidget(CheckSubject, 0, 1);
    where->addWidget(CheckMsgText, 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setText(QStringLiteral("OK"));
    // Return in the text field then acts as OK.
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    cancel->setText(QStringLiteral("Cancel"));
    // The button box only emits signals; without these two connections a click would leave the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(EditText);
    layout->addWidget(GroupWhere);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void TFormFind::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The text of the last search is still there; selecting it lets typing replace it at once.
    EditText->selectAll();
    EditText->setFocus();
}

TFindOptions TFormFind::Options() const
{
    TFindOptions o;
    // The text goes out as UTF-8, neither trimmed nor checked: an empty text or no ticked field is
    // passed on as it is.
    o.Text = EditText->text().toStdString();
    o.FromName = CheckFromName->isChecked();
    o.ToName = CheckToName->isChecked();
    o.Subject = CheckSubject->isChecked();
    o.MessageText = CheckMsgText->isChecked();
    return o;
}

}  // namespace kestro
