// The log-on dialog: chooses one of several profiles by its user name.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace kestro {

class TAppSession;

class TFormLogOn : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogOn(TAppSession& session, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;

    QComboBox* ComboBoxNames;
    QPushButton* OK;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The dialog has no way to cancel: Esc does nothing.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace kestro
