// The message list of a reader: a list of all messages of its area that floats or docks inside
// the reader, and its rows, a model that knows only the number of rows and produces a row when
// the view asks for it, from one header read of its message base.
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QString>
#include <functional>

namespace ftn {
class TMsgBase;
}

namespace kestro {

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

}  // namespace kestro
