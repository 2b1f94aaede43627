// The entry dialog of the address book: a name and an FTN address.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestro {

class TFormAddrBookChange : public QDialog {
    Q_OBJECT
public:
    explicit TFormAddrBookChange(QWidget* parent = nullptr);

    QLineEdit* EditName;
    QLineEdit* EditAddr;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
};

}  // namespace kestro
