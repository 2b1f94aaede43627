#include "AreaDef.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MsgBoxes.h"

namespace kestro {

TFormAreaDef::TFormAreaDef(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAreaDef"));
    setWindowTitle(QStringLiteral("Area definition"));
    UseDialogFrame(this);
    ComboBoxAreaName = new QComboBox(this);
    ComboBoxAreaName->setObjectName(QStringLiteral("ComboBoxAreaName"));
    ComboBoxAreaName->setEditable(true);
    ComboBoxTemplate = new QComboBox(this);
    ComboBoxTemplate->setObjectName(QStringLiteral("ComboBoxTemplate"));
    ComboBoxTemplate->setEditable(false);
    ComboBoxReplyTo = new QComboBox(this);
    ComboBoxReplyTo->setObjectName(QStringLiteral("ComboBoxReplyTo"));
    ComboBoxReplyTo->setEditable(true);
    EditSysOpName = new QLineEdit(this);
    EditSysOpName->setObjectName(QStringLiteral("EditSysOpName"));
    for (QComboBox* box : {ComboBoxAreaName, ComboBoxReplyTo})
        box->setInsertPolicy(QComboBox::NoInsert);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Areaname:"), ComboBoxAreaName);
    form->addRow(QStringLiteral("Template name:"), ComboBoxTemplate);
    form->addRow(QStringLiteral("Area reply to:"), ComboBoxReplyTo);
    form->addRow(QStringLiteral("Sysop name:"), EditSysOpName);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    resize(360, sizeHint().height());
}

}  // namespace kestro
