// The rows of the area list: one per listed area, in display order, with the counter cells and
// the unread mark. A passthrough area (no base) has no counters and is shown greyed. The area
// window shows them, the rescan writes their counters in batches, and the area chooser shows their
// names through TAreaNamesModel.
//
// The model sorts itself (Sort), at the moments the area window asks for it: the rows are always
// in display order, so a row number is the same for the window, the rescan and the chooser, and a
// counter change never moves a row by itself.
#pragma once

#include <QAbstractTableModel>
#include <QBrush>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "AreaInfo.h"
#include "AreaList.h"

namespace kestro {

// Compares two areas by the letters of the sort order; < 0 when `a` comes first.
int CompareAreas(const ftn::TArea* a, const ftn::TArea* b, const std::string& sortType);

class TAreaListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { colDescription, colMsgs, colNewLast, colEchoID, colGroup, colCount };
    // Data roles beside the texts.
    enum { AreaRole = Qt::UserRole, UnreadRole };

    explicit TAreaListModel(QObject* parent = nullptr);

    // The rows anew: one per area, in the given order, counters "0" and no mark.
    void SetAreas(const std::vector<ftn::TArea*>& areas);
    void Clear();

    ftn::TArea* AreaAt(int row) const;
    // The EchoID cell: the area's name as listed.
    QString NameAt(int row) const;
    bool UnreadAt(int row) const;
    // The row whose EchoID cell equals `name` exactly; -1 when none does.
    int RowOf(const QString& name) const;

    // Writes a row's counters (column 2 by the list type: 0 unread, 1 last read, else unchanged)
    // and mark. Returns whether anything shown changed. With `notify` false the view is not
    // told: a batch of rows tells it once (RowsChanged).
    bool SetCounts(int row, const ftn::TAreaInfo& info, int arealistType, bool notify = true);
    // Tells the views that the counters and marks of the rows first..last changed.
    void RowsChanged(int first, int last);

    // Whether the unread icons are shown (rows without the mark then keep its room free).
    void SetShowIcons(bool show);
    bool ShowIcons() const { return showIcons_; }
    // The text colour of passthrough rows, taken by the next SetAreas.
    void SetPassthroughBrush(const QBrush& brush) { passthroughBrush_ = brush; }
    // Column 2's caption ("New" or "Last").
    void SetNewLastCaption(const QString& caption);

    // Sorts the rows by the letters of the sort order, keeping rows that compare equal in their
    // order; the selection and current row of a view follow their areas. Returns whether a row
    // moved.
    bool Sort(const std::string& sortType);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TRow {
        ftn::TArea* Area = nullptr;
        QString Description, Name, Group;
        int Msgs = 0;
        int NewLast = 0;
        bool Unread = false;
        bool Passthrough = false;
        QBrush Foreground;  // of a passthrough row
    };
    std::vector<TRow> rows_;
    // Row by name, made when first asked for after the rows changed order.
    mutable QHash<QString, int> byName_;
    bool showIcons_ = true;
    QString newLastCaption_ = QStringLiteral("New");
    QBrush passthroughBrush_;
};

// The area chooser's view of the rows: the EchoID column alone, captioned "Areaname", in the
// area list's order, without the passthrough areas (nothing can be written into them).
class TAreaNamesModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TAreaNamesModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

}  // namespace kestro
