// The find dialog and the reader's search: the text to find and the fields to look in, kept
// between searches, and the walk over the messages after the current one.
#pragma once

#include <QDialog>
#include <functional>

#include "MsgSearch.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace kestro {

class TAppSession;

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
    // A search was asked for through the dialog; F3 and Shift+F3 repeat it.
    bool Searched = false;
    // How long a slice of a search runs before the reader's events are handled (milliseconds;
    // at least 16 messages are tested per slice).
    int SliceMs = 50;
    // Tests: runs after each slice of a search, between the reader's events.
    std::function<void(const TMsgSearch&)> ProgressHook;

protected:
    void showEvent(QShowEvent* event) override;
};

// The session's one find dialog, created at the first use and kept until the session ends.
TFormFind* FormFind(TAppSession& session);

}  // namespace kestro
