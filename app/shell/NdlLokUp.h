// Looking up the sender or the recipient of the shown message in the nodelist, and the dialog
// that shows the node's entry.
#pragma once

#include <QDialog>

#include "NodeList.h"

class QLineEdit;
class QPushButton;

namespace kestro {

class TSession;

class TFormNodelistLookUp : public QDialog {
    Q_OBJECT
public:
    explicit TFormNodelistLookUp(QWidget* parent = nullptr);

    // Fills the fields from a node's entry; `address` is the looked-up address as text.
    void ShowNode(const ftn::TNodeData& data, const QString& address);

    QLineEdit* EditSysOpName;
    QLineEdit* EditStationName;
    QLineEdit* EditAddress;
    QLineEdit* EditPhone;
    QLineEdit* EditFlags;
    QPushButton* ButtonClose;
};

// Parses `addressText` (a short form completed from `defaultAddr`, which may be null), looks it
// up through the program's nodelist and shows the entry modally. "Invalid address", "Address
// not found" and the nodelist's own errors ("Nodelist not opened", ...) are shown in error boxes.
void NodelistLookUp(QWidget* parent, TSession& session, const QString& addressText,
                    const ftn::TFidoAddr* defaultAddr);

}  // namespace kestro
