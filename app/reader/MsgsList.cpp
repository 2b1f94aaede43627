#include "MsgsList.h"

#include "FtnUtil.h"
#include "MsgBase.h"

namespace kestro {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

const int TMsgsListModel::ColumnWidths[colCount] = {59, 160, 160, 150, 59};

TMsgsListModel::TMsgsListModel(QObject* parent) : QAbstractTableModel(parent), cache_(4096) {}

void TMsgsListModel::SetBase(ftn::TMsgBase* base, std::function<bool(int)> isMarked)
{
    base_ = base;
    isMarked_ = std::move(isMarked);
    Refill();
}

void TMsgsListModel::Refill()
{
    beginResetModel();
    cache_.clear();
    produced_ = 0;
    rows_ = 0;
    if (base_ && base_->IsOpen()) {
        try {
            rows_ = base_->MsgCount();
        } catch (const std::exception&) {
            rows_ = 0;
        }
    }
    endResetModel();
}

void TMsgsListModel::Forget()
{
    cache_.clear();
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, colCount - 1));
}

void TMsgsListModel::RowChanged(int row)
{
    if (row < 0 || row >= rows_) return;
    emit dataChanged(index(row, 0), index(row, colCount - 1));
}

const TMsgsListModel::TRow& TMsgsListModel::Row(int row) const
{
    if (const TRow* cached = cache_.object(row)) return *cached;
    auto* r = new TRow;
    ++produced_;
    // A message that cannot be read (the base changed under the list, or is damaged there)
    // shows an empty row; the reader reports the error when the message is shown.
    try {
        if (base_ && base_->IsOpen() && row < base_->MsgCount()) {
            ftn::TMailMsg* m = base_->GotoMsg(row + 1);
            r->From = Q(m->FromName);
            r->To = Q(m->ToName);
            QString subject = Q(m->Subject);
            subject.remove(QLatin1Char('\n'));
            subject.remove(QLatin1Char('\t'));
            r->Subj = subject;
            const ftn::TDateTime written = m->GetDateWritten();
            if (written != 0) r->Written = Q(ftn::FormatDateTime("dd mmm yyyy", written));
        }
    } catch (const std::exception&) {
    }
    cache_.insert(row, r);
    return *r;
}

QString TMsgsListModel::Subject(int row) const
{
    return row >= 0 && row < rows_ ? Row(row).Subj : QString();
}

int TMsgsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TMsgsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TMsgsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_) return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case colMsgs:
                    return QString::number(row + 1);
                case colFrom:
                    return Row(row).From;
                case colTo:
                    return Row(row).To;
                case colSubj:
                    return Row(row).Subj;
                case colWritten:
                    return Row(row).Written;
            }
            return {};
        case Qt::CheckStateRole:
            if (column != colMsgs) return {};
            return isMarked_ && isMarked_(row + 1) ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            if (column == colWritten) return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
    }
    return {};
}

QVariant TMsgsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[colCount] = {"Msgs", "From", "To", "Subj", "Written"};
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(captions[section]);
    if (role == Qt::TextAlignmentRole && section == colWritten)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TMsgsListModel::flags(const QModelIndex& index) const
{
    // Rows are read-only, and the check box only shows the mark: Space in the list flips it.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace kestro
