// The create-profile dialog, shown at the first start when the profile list is empty.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestro {

class TAppSession;

class TFormCreateProfile : public QDialog {
    Q_OBJECT
public:
    explicit TFormCreateProfile(TAppSession& session, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;

    QLineEdit* EditUserName;
    QLineEdit* EditProfileName;
    QPushButton* ButtonOK;
    QPushButton* Cancel;

    void accept() override;

private:
    void EditChange();
};

}  // namespace kestro
