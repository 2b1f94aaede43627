// The find dialog and the reader's search: the text to find and the fields to look in, kept
// between searches, and the walk over the messages after the current one.
#pragma once

#include <QDialog>

#include "MsgSearch.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace kestro {

class TFormViewer;

class TFormFind : public QDialog {
    Q_OBJECT
public:
    explicit TFormFind(QWidget* parent = nullptr);

    QLineEdit* EditText;
    QGroupBox* GroupWhere;
    QCheckBox* CheckFromName;
    QCheckBox* CheckToName;
    QCheckBox* CheckSubject;
    QCheckBox* CheckMsgText;

    // What the dialog asks for now.
    TFindOptions Options() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's one find dialog, created at the first use and kept until the program ends.
TFormFind* FormFind();

}  // namespace kestro
