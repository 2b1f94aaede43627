/*
 * Takes an address text through parsing, the nodelist query and the check for a hit; each stage
 * can end the lookup with an error box, and only a found entry opens the dialog. The dialog itself
 * does no looking up: ShowNode merely fills its read-only fields, so it can also show an entry
 * that a caller already holds.
 */
#include "NdlLokUp.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common.h"
#include "FidoAddr.h"
#include "MsgBoxes.h"
#include "QtText.h"

namespace kestro {

TFormNodelistLookUp::TFormNodelistLookUp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormNodelistLookUp"));
    setWindowTitle(QStringLiteral("Nodelist lookup"));
    UseDialogFrame(this);
    auto* form = new QFormLayout;
    auto field = [this, form](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // Read-only fields, unlike disabled ones, still let the user select and copy the text.
        edit->setReadOnly(true);
        edit->setMinimumWidth(320);
        form->addRow(caption, edit);
        return edit;
    };
    EditSysOpName = field("EditSysOpName", QStringLiteral("SysOp name:"));
    EditStationName = field("EditStationName", QStringLiteral("Station name:"));
    EditAddress = field("EditAddress", QStringLiteral("Address:"));
    EditPhone = field("EditPhone", QStringLiteral("Phone:"));
    EditFlags = field("EditFlags", QStringLiteral("Flags:"));
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Focus on the button keeps it off the edit fields, so the keyboard can close the dialog at
    // once.
    ButtonClose->setFocus();
}

void TFormNodelistLookUp::ShowNode(const ftn::TNodeData& data, const QString& address)
{
    EditSysOpName->setText(Q(data.SysOpName));
    EditStationName->setText(Q(data.StationName));
    EditAddress->setText(address);
    EditPhone->setText(Q(data.Phone));
    EditFlags->setText(Q(data.Flags));
    // setText leaves the cursor at the end, which would show only the tail of a long text;
    // position 0 shows its beginning.
    for (QLineEdit* e : {EditSysOpName, EditStationName, EditAddress, EditPhone, EditFlags})
        e->setCursorPosition(0);
}

void NodelistLookUp(QWidget* parent, TSession& session, const QString& addressText,
                    const ftn::TFidoAddr* defaultAddr)
{
    ftn::TFidoAddr addr;
    try {
        // An empty text is sent down the same path as a malformed one, so both give the same
        // message.
        if (addressText.trimmed().isEmpty()) throw ftn::EAddrError("empty");
        addr = ftn::TFidoAddr::CreateFromString(addressText.trimmed().toStdString(), defaultAddr);
    } catch (const ftn::EAddrError&) {
        ShowError(parent, QStringLiteral("Invalid address"));
        return;
    }
    ftn::TNodeData data;
    bool found = false;
    if (!ShowErrors(parent, [&] {
            // Thrown inside ShowErrors so that a missing nodelist is reported like an error raised
            // by the lookup itself.
            if (!session.NodeList) throw ftn::ENodelistError("Nodelist not opened");
            found = session.NodeList->Lookup(addr, data);
        }))
        return;
    // A lookup without a hit is no exception, so it needs its own message.
    if (!found) {
        ShowError(parent, QStringLiteral("Address not found"));
        return;
    }
    // The domain is dropped only after the lookup, which still saw the full address; the dialog
    // shows the address without it.
    addr.Domain.clear();
    TFormNodelistLookUp dialog(parent);
    dialog.ShowNode(data, Q(addr.AsString()));
    ExecDialog(&dialog);
}

}  // namespace kestro
