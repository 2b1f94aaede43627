// The create-profile dialog, shown at the first start when the profile list is empty.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestro {

class TFormCreateProfile : public QDialog {
    Q_OBJECT
public:
    explicit TFormCreateProfile(QWidget* parent = nullptr);

    QLineEdit* EditUserName;
    QLineEdit* EditProfileName;
    QPushButton* ButtonOK;
    QPushButton* Cancel;

    void accept() override;

private:
    void EditChange();
};

}  // namespace kestro
