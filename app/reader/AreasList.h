// The area chooser: a modal list of the areas in the order of the area window, from which the
// writing and copying commands of the reader take their target area.
#pragma once

#include <QDialog>
#include <QString>

class QModelIndex;
class QTreeView;

namespace kestro {

class TAppSession;

class TAreaNamesModel;

class TFormAreasList : public QDialog {
    Q_OBJECT
public:
    explicit TFormAreasList(TAppSession& session, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;

    // The names of the area window's rows (its model, seen through Names), in its order.
    QTreeView* ListAreas;
    TAreaNamesModel* Names;

    // The area to select when the dialog is shown; a reader sets it to its area's AreaReplyTo
    // when it opens. A name that is no row of the list selects the first row.
    QString Preselect;
    // The name of the row chosen by the last Execute that answered Accepted.
    QString TargetArea;

    // Fills the list from the area window and runs the dialog, centred over `over` when given;
    // QDialog::Accepted when an area was chosen (TargetArea names it), QDialog::Rejected on Esc.
    int Execute(QWidget* over = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Choose(const QModelIndex& row);
};

// The session's one area chooser, created at the first use and kept until the session ends.
TFormAreasList* FormAreasList(TAppSession& session);

// Moves a window of the program's own (one that outlives the windows that show it, so it has no
// parent) to the middle of `over`.
void CentreOver(QWidget* window, QWidget* over);

}  // namespace kestro
