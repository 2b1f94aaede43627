// The area definition dialog; the preferences dialog fills and reads it.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace kestro {

class TFormAreaDef : public QDialog {
    Q_OBJECT
public:
    explicit TFormAreaDef(QWidget* parent = nullptr);

    QComboBox* ComboBoxAreaName;
    QComboBox* ComboBoxTemplate;
    QComboBox* ComboBoxReplyTo;
    QLineEdit* EditSysOpName;
};

}  // namespace kestro
