/*
 * Keeps the area list as a vector of rows in display order and serves it to Qt views. SetAreas
 * copies the texts out of the areas, SetCounts later fills in the numbers, and Sort reorders the
 * rows while keeping the views' indexes on their areas. Each row also holds a plain pointer to its
 * area, which Sort and the proxy read, so the areas must live as long as their rows. The proxy at
 * the end narrows the same rows to the names of areas that are not passthrough.
 */
#include "AreaListModel.h"

#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <numeric>

#include "FidoAddr.h"

namespace kestro {

namespace {

// The comparison goes by bytes, not by language rules: "Zebra" comes before "apple", because
// capital letters have lower codes.
int TextCompare(const std::string& a, const std::string& b)
{
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString FromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

// The first letter that tells the areas apart decides. With "GE" areas are ordered by group, and
// by name only inside the same group. Letters without a case are passed over, and 0 means that no
// letter found a difference.
int CompareAreas(const ftn::TArea* a, const ftn::TArea* b, const std::string& sortType)
{
    for (char letter : sortType) {
        int r = 0;
        switch (letter) {
            case 'A':
                r = ftn::CompareAddr(a->Aka, b->Aka);
                break;
            case 'D':
                r = TextCompare(a->Description, b->Description);
                break;
            case 'E':
                r = TextCompare(a->Name, b->Name);
                break;
            case 'G':
                r = TextCompare(a->Group, b->Group);
                break;
            case 'T':
                r = int(a->AreaStyle) - int(b->AreaStyle);
                break;
            case 'U':
                if (a->Info && b->Info) {
                    const int ua = int(a->Info->MsgCount) - int(a->Info->LastRead);
                    const int ub = int(b->Info->MsgCount) - int(b->Info->LastRead);
                    // The operands are swapped so that more unread messages come first: with 3
                    // unread in a and 5 in b, r is 2 and b goes ahead. The casts to int allow the
                    // differences to be negative.
                    r = ub - ua;
                }
                break;
            default:
                break;
        }
        if (r != 0) return r;
    }
    return 0;
}

TAreaListModel::TAreaListModel(QObject* parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("AreaListModel"));
}

// A full reset: views drop their selection and current row, unlike with Sort. Passthrough is
// copied here, so a later change in the area reaches the row's look only through another call.
void TAreaListModel::SetAreas(const std::vector<ftn::TArea*>& areas)
{
    beginResetModel();
    rows_.clear();
    rows_.reserve(areas.size());
    for (ftn::TArea* area : areas) {
        TRow row;
        row.Area = area;
        row.Description = FromUtf8(area->Description);
        row.Name = FromUtf8(area->Name);
        row.Group = FromUtf8(area->Group);
        row.Passthrough = area->Passthrough;
        if (row.Passthrough) row.Foreground = passthroughBrush_;
        rows_.push_back(std::move(row));
    }
    // The name lookup is emptied before the reset ends, because views may ask for rows as soon as
    // they hear of it.
    byName_.clear();
    endResetModel();
}

void TAreaListModel::Clear()
{
    SetAreas({});
}

ftn::TArea* TAreaListModel::AreaAt(int row) const
{
    // Row -1, which stands for no row in Qt and in RowOf, gives null here; the sign is tested
    // before the cast to size_t.
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].Area : nullptr;
}

QString TAreaListModel::NameAt(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].Name : QString();
}

bool TAreaListModel::UnreadAt(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)].Unread;
}

int TAreaListModel::RowOf(const QString& name) const
{
    // The hash is built on the first lookup after SetAreas or Sort emptied it. Counter changes
    // leave it valid, since they touch neither names nor order.
    if (byName_.isEmpty() && !rows_.empty()) {
        byName_.reserve(qsizetype(rows_.size()));
        // The first row of a name wins, as a search from the top would find it.
        for (int i = int(rows_.size()) - 1; i >= 0; --i) byName_.insert(rows_[size_t(i)].Name, i);
    }
    return byName_.value(name, -1);
}

// With 120 messages and last read 100, list type 0 puts 20 in the second counter and type 1 puts
// 100; the row is marked unread in both cases. Rows out of range and passthrough rows are left
// alone and give false.
bool TAreaListModel::SetCounts(int row, const ftn::TAreaInfo& info, int arealistType, bool notify)
{
    if (row < 0 || size_t(row) >= rows_.size()) return false;
    TRow& r = rows_[size_t(row)];
    if (r.Passthrough) return false;
    bool changed = false;
    auto set = [&changed](int& cell, int value) {
        if (cell != value) {
            cell = value;
            changed = true;
        }
    };
    set(r.Msgs, int(info.MsgCount));
    if (arealistType == 0)
        set(r.NewLast, int(info.MsgCount) - int(info.LastRead));
    else if (arealistType == 1)
        set(r.NewLast, int(info.LastRead));
    // The mark depends on the counts alone, not on the list type, so it may change while the
    // second counter stays as it was.
    const bool unread = info.LastRead < info.MsgCount;
    if (r.Unread != unread) {
        r.Unread = unread;
        changed = true;
    }
    // A caller that passes false must collect the changed rows and call RowsChanged itself, or the
    // views keep showing the old numbers.
    if (changed && notify) RowsChanged(row, row);
    return changed;
}

void TAreaListModel::RowsChanged(int first, int last)
{
    // A range that is reversed or partly outside the rows is dropped whole, not clipped.
    if (first > last || first < 0 || size_t(last) >= rows_.size()) return;
    // The counters and the mark (the first column's icon): a view does less for fewer columns.
    emit dataChanged(index(first, colDescription), index(last, colNewLast));
}

void TAreaListModel::SetShowIcons(bool show)
{
    if (showIcons_ == show) return;
    showIcons_ = show;
    // With no rows, the last index would be row -1, which is invalid.
    if (!rows_.empty())
        emit dataChanged(index(0, colDescription), index(rowCount() - 1, colDescription),
                         {Qt::DecorationRole});
}

void TAreaListModel::SetNewLastCaption(const QString& caption)
{
    if (newLastCaption_ == caption) return;
    newLastCaption_ = caption;
    emit headerDataChanged(Qt::Horizontal, colNewLast, colNewLast);
}

bool TAreaListModel::Sort(const std::string& sortType)
{
    const int count = rowCount();
    if (count < 2) return false;
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort works on row numbers, not on the rows, so the old position of each row stays
    // known for moving the indexes below.
    std::stable_sort(order.begin(), order.end(), [this, &sortType](int a, int b) {
        return CompareAreas(rows_[size_t(a)].Area, rows_[size_t(b)].Area, sortType) < 0;
    });
    bool moved = false;
    // When every row is already in place, no signal is sent and the views do no work.
    for (int i = 0; i < count && !moved; ++i) moved = order[size_t(i)] != i;
    if (!moved) return false;
    // Views save their state on this signal, so it has to come before rows_ changes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(static_cast<size_t>(count));
    std::vector<TRow> sorted;
    sorted.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // order maps new row to old, and newRowOf is its inverse. For order {2, 0, 1} it becomes
        // {1, 2, 0}: old row 0 is now row 1.
        newRowOf[size_t(order[size_t(i)])] = i;
        sorted.push_back(std::move(rows_[size_t(order[size_t(i)])]));
    }
    rows_ = std::move(sorted);
    byName_.clear();
    // The persistent indexes still carry old row numbers here. Selections and the current row rest
    // on them, so each is moved to the new row of its area before layoutChanged; otherwise a
    // selection would end up on whatever area took its place.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after.append(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

int TAreaListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TAreaListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TAreaListModel::data(const QModelIndex& index, int role) const
{
    // Refuses indexes that are invalid, out of range or from another model, so rows_ can be
    // indexed without further tests.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TRow& r = rows_[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case colDescription:
                    return r.Description;
                case colMsgs:
                    // An empty text, not "0", since a passthrough area has no base to count.
                    return r.Passthrough ? QString() : QString::number(r.Msgs);
                case colNewLast:
                    return r.Passthrough ? QString() : QString::number(r.NewLast);
                case colEchoID:
                    return r.Name;
                case colGroup:
                    return r.Group;
                default:
                    return {};
            }
        case Qt::TextAlignmentRole:
            if (index.column() == colMsgs || index.column() == colNewLast)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return {};
        case Qt::DecorationRole: {
            if (index.column() != colDescription || !showIcons_) return {};
            // Both icons are made once, on the first request, and then shared by all rows.
            static const QIcon mark(QStringLiteral(":/icons/mail-unread.svg"));
            // While icons are shown, rows without the mark keep its room free, so the texts line
            // up.
            static const QIcon blank = [] {
                QPixmap pixmap(16, 16);
                pixmap.fill(Qt::transparent);
                return QIcon(pixmap);
            }();
            return r.Unread ? mark : blank;
        }
        case Qt::ForegroundRole:
            return r.Passthrough ? QVariant(r.Foreground) : QVariant();
        case Qt::ToolTipRole:
            if (!r.Passthrough) return {};
            return QStringLiteral("Passthrough area: the tosser keeps no messages of it");
        case AreaRole:
            // The pointer travels as void*, so a reader must take it out as void* and cast it back
            // to ftn::TArea*, as filterAcceptsRow does.
            return QVariant::fromValue<void*>(r.Area);
        case UnreadRole:
            return r.Unread;
        default:
            return {};
    }
}

QVariant TAreaListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount) return {};
    if (role == Qt::TextAlignmentRole && (section == colMsgs || section == colNewLast))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case colDescription:
            return QStringLiteral("Description");
        case colMsgs:
            return QStringLiteral("Msgs");
        case colNewLast:
            return newLastCaption_;
        case colEchoID:
            return QStringLiteral("EchoID");
        case colGroup:
            return QStringLiteral("G");
        default:
            return {};
    }
}

Qt::ItemFlags TAreaListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

TAreaNamesModel::TAreaNamesModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setObjectName(QStringLiteral("AreaNamesModel"));
}

// Only the EchoID column passes, which makes it column 0 of the proxy.
bool TAreaNamesModel::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const
{
    return sourceColumn == TAreaListModel::colEchoID;
}

bool TAreaNamesModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Column 0 will do, because AreaRole gives the same pointer in every column. A row without an
    // area is kept.
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    const auto* area =
        static_cast<const ftn::TArea*>(row.data(TAreaListModel::AreaRole).value<void*>());
    return !(area && area->Passthrough);
}

QVariant TAreaNamesModel::data(const QModelIndex& index, int role) const
{
    // The names alone: no icons, no alignment of the counters.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role < Qt::UserRole) return {};
    return QSortFilterProxyModel::data(index, role);
}

QVariant TAreaNamesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Section 0 is the one column left, and its caption replaces the source's "EchoID". Other
    // horizontal roles give nothing, which also drops the source's alignment.
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("Areaname");
    if (orientation == Qt::Horizontal) return {};
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

}  // namespace kestro
