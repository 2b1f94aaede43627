/*
 * Builds a dialog with a label, one edit line and OK and Cancel. The widgets are public, so a
 * caller can set the prompt and a starting text, run the dialog and read Edit1 once it is
 * accepted.
 */
#include "InputBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MsgBoxes.h"

namespace kestro {

TInputForm::TInputForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(QStringLiteral("Enter Data"));
    UseDialogFrame(this);
    Label1 = new QLabel(QStringLiteral("&Enter Name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The buddy makes the label's shortcut, Alt+E, move the focus to the edit line.
    Label1->setBuddy(Edit1);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    top->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes after the layout is filled, since sizeHint takes the height from it.
    resize(320, sizeHint().height());
}

// Runs at each showing, so a text set after construction is selected too and typing replaces it.
void TInputForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
    Edit1->selectAll();
}

}  // namespace kestro
