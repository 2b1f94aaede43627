/*
 * Builds the area definition dialog: it creates the fields, fills the code page list, lays
 * everything out and connects the buttons. Nothing is checked or stored here; OK and Cancel merely
 * end the dialog with Accepted or Rejected, and the public fields keep their contents for the
 * caller to read.
 */
#include "AreaDef.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CodePage.h"
#include "MsgBoxes.h"

namespace kestro {

const char* const TFormAreaDef::kDefaultCodePage = "(profile default)";

TFormAreaDef::TFormAreaDef(QWidget* parent) : QDialog(parent)
{
    // ExecDialog records this name when a test run meets the dialog without a queued handler.
    setObjectName(QStringLiteral("FormAreaDef"));
    setWindowTitle(QStringLiteral("Area definition"));
    UseDialogFrame(this);
    ComboBoxAreaName = new QComboBox(this);
    ComboBoxAreaName->setObjectName(QStringLiteral("ComboBoxAreaName"));
    ComboBoxAreaName->setEditable(true);
    ComboBoxTemplate = new QComboBox(this);
    ComboBoxTemplate->setObjectName(QStringLiteral("ComboBoxTemplate"));
    // A template can only be picked from the list, while the area name and the reply area may also
    // be typed.
    ComboBoxTemplate->setEditable(false);
    ComboBoxReplyTo = new QComboBox(this);
    ComboBoxReplyTo->setObjectName(QStringLiteral("ComboBoxReplyTo"));
    ComboBoxReplyTo->setEditable(true);
    EditSysOpName = new QLineEdit(this);
    EditSysOpName->setObjectName(QStringLiteral("EditSysOpName"));
    ComboBoxCodePage = new QComboBox(this);
    ComboBoxCodePage->setObjectName(QStringLiteral("ComboBoxCodePage"));
    // Added to an empty box, the first entry becomes the current one, so a dialog that nobody
    // fills shows the profile's default.
    ComboBoxCodePage->addItem(QString::fromLatin1(kDefaultCodePage));
    for (const ftn::TCodePage* page : ftn::TCodePage::All())
        ComboBoxCodePage->addItem(QString::fromLatin1(page->Name()));
    ComboBoxCodePage->setToolTip(
        QStringLiteral("The set of messages that carry no CHRS kludge of a known set"));
    CheckBoxWriteUtf8 = new QCheckBox(QStringLiteral("Write UTF-8"), this);
    CheckBoxWriteUtf8->setObjectName(QStringLiteral("CheckBoxWriteUtf8"));
    CheckBoxWriteUtf8->setToolTip(
        QStringLiteral("New messages are written in UTF-8 with the kludge CHRS: UTF-8 4"));
    // By default an editable box adds the typed text to its list on Enter; these two lists are to
    // keep just what the caller put in.
    for (QComboBox* box : {ComboBoxAreaName, ComboBoxReplyTo})
        box->setInsertPolicy(QComboBox::NoInsert);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Areaname:"), ComboBoxAreaName);
    form->addRow(QStringLiteral("Template name:"), ComboBoxTemplate);
    form->addRow(QStringLiteral("Area reply to:"), ComboBoxReplyTo);
    form->addRow(QStringLiteral("Sysop name:"), EditSysOpName);
    form->addRow(QStringLiteral("Code page:"), ComboBoxCodePage);
    form->addRow(QString(), CheckBoxWriteUtf8);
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
    // The height comes from the finished layouts, so this has to stay after them.
    resize(360, sizeHint().height());
}

}  // namespace kestro
