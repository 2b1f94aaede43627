// The log-on dialog: chooses one of several profiles by its user name.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace kestro {

class TFormLogOn : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogOn(QWidget* parent = nullptr);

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
