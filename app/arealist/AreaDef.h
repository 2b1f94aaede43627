// The area definition dialog; the preferences dialog fills and reads it.
#pragma once

#include <QDialog>

class QCheckBox;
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
    // The area's character set: the first entry, kDefaultCodePage, leaves the profile's default.
    QComboBox* ComboBoxCodePage;
    QCheckBox* CheckBoxWriteUtf8;

    static const char* const kDefaultCodePage;  // "(profile default)"
};

}  // namespace kestro
