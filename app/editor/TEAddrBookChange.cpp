/*
 * Lays out two labelled edits above OK and Cancel and wires the buttons to accept and reject; it
 * neither checks nor stores the text, so code that runs the dialog has to read the public edits
 * itself.
 */
#include "TEAddrBookChange.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

TFormAddrBookChange::TFormAddrBookChange(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAddrBookChange"));
    setWindowTitle(QStringLiteral("Add/Edit user"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMinimumWidth(240);
    EditAddr = new QLineEdit(this);
    EditAddr->setObjectName(QStringLiteral("EditAddr"));
    // The ampersand makes the label a buddy of its edit: Alt+N moves the focus to the name, Alt+A
    // to the address.
    form->addRow(QStringLiteral("&Name:"), EditName);
    form->addRow(QStringLiteral("&Address:"), EditAddr);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    ButtonOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // Enter in either edit presses OK, also while both are still empty.
    ButtonOK->setDefault(true);
    ButtonCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    EditName->setFocus();
}

}  // namespace kestro
