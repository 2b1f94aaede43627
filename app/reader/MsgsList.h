// The message list of a reader: a list of all messages of its area that floats or docks inside
// the reader, and its rows, a model that knows only the number of rows and produces a row when
// the view asks for it, from one header read of its message base.
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QDockWidget>
#include <QString>
#include <functional>

#include "Common.h"
#include "MsgBase.h"

class QLabel;
class QStatusBar;
class QTreeView;

namespace kestro {

class TFormViewer;

class TMsgsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { colMsgs, colFrom, colTo, colSubj, colWritten, colCount };
    // The designed widths of the columns.
    static const int ColumnWidths[colCount];

    explicit TMsgsListModel(QObject* parent = nullptr);

    // The base the rows are read from (open, owned by the caller; null for none) and the test
    // whether a message is marked. The rows become those of the base's messages.
    void SetBase(ftn::TMsgBase* base, std::function<bool(int)> isMarked);
    // Takes the base's message count as the number of rows again and forgets every row produced.
    void Refill();
    // Forgets the rows produced, keeping their number (the base was reopened).
    void Forget();
    // Repaints a row, for instance after its mark changed.
    void RowChanged(int row);

    // The subject of a row as the list shows it.
    QString Subject(int row) const;
    // The number of rows produced (header reads) since the model was filled, for the tests.
    int RowsProduced() const { return produced_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TRow {
        QString From, To, Subj, Written;
    };
    const TRow& Row(int row) const;

    ftn::TMsgBase* base_ = nullptr;
    std::function<bool(int)> isMarked_;
    int rows_ = 0;
    // The rows produced lately; a view asks for a row once per column and role.
    mutable QCache<int, TRow> cache_;
    mutable int produced_ = 0;
};

// The message list window of a reader. It floats as a window of its own or docks in the reader's
// docking place (the top dock area), the only window that may dock there. It reads its rows
// through a message base of its own on the reader's area, so that producing a row never moves
// the reader's current message and needs no second read to put it back.
class TFormMsgsList : public QDockWidget {
    Q_OBJECT
public:
    // The list of `viewer` (required), floating until it is docked. Reads the column widths and
    // the font stored under "TFormMsgsList".
    explicit TFormMsgsList(TFormViewer* viewer);
    // Stores the column widths and the font.
    ~TFormMsgsList() override;

    QString AreaName;
    QTreeView* ListView;
    QStatusBar* StatusBar;
    QLabel* StatusPanel;
    TMsgsListModel* Model;
    ftn::TMsgBase MB;

    bool Docked() const { return !isFloating(); }
    // The reader's MessagesList: reads the area again and shows the list, opening the docking
    // place when the list is docked and restoring the placement when it floats.
    void ShowList();
    // Selects the row of the reader's current message and scrolls it into view; `focus` also
    // gives the list the keyboard focus.
    void SelectCurrent(bool focus = false);
    // The reader's base was reopened after deletions or edits: the list reads the area again.
    void Refill();
    // Closes the list: a docked list collapses the docking place, a floating one stores its
    // placement first.
    void CloseList();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenBase();
    void ShowRow(int row);
    void FlipMark(int row);
    void TopLevelChanged(bool floating);
    int SelectedRow() const;

    TFormViewer* viewer_;
    TFontInfo font_;
};

// Opens the reader's docking place, a quarter of its client height tall, and shows `window` in
// it when one is given; or collapses the place to nothing when `show` is false.
void ShowDockPanel(TFormViewer* viewer, bool show, TFormMsgsList* window);
// The height of the reader's docking place now: that of the docked list, 0 when collapsed.
int DockPanelHeight(TFormViewer* viewer);

}  // namespace kestro
