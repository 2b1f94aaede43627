/*
 * Searches the nodelist while the user types and recompiles its raw index in the background. A
 * change of the search text runs Search, which gives the model either references into the compiled
 * index or whole entries, and the model decodes rows when the view asks. The references are valid
 * only while that index stands, so NodelistChanging empties the rows before the list is closed and
 * searches again after it was opened. The compile thread posts its progress and its end to the
 * window thread, where the list is reopened and the signals are emitted.
 */
#include "NodelistWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include "Common.h"
#include "FtnUtil.h"
#include "MsgBoxes.h"
#include "NdlLokUp.h"
#include "QtText.h"
#include "Session.h"

namespace kestro {

namespace {

QString AddressText(const ftn::TNodeData& d)
{
    return Q(ftn::TFidoAddr::CreateFromRec(d.Addr).AsString());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNodeListModel

TNodeListModel::TNodeListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The index is not owned and must outlive the rows. A set `index_` also tells the other methods to
// read `refs_` instead of `nodes_`, so only one of the two is filled at a time.
void TNodeListModel::SetRefs(const ftn::TRawNodeIndex* index,
                             std::vector<ftn::TRawNodeIndex::TEntryRef> refs)
{
    beginResetModel();
    index_ = index;
    refs_ = std::move(refs);
    nodes_.clear();
    // The same row number now means another entry, so the decoded row must be forgotten.
    cachedRow_ = -1;
    endResetModel();
}

void TNodeListModel::SetNodes(std::vector<ftn::TNodeData> nodes)
{
    beginResetModel();
    // A null index switches rowCount and Node over to `nodes_`, and leaves the structure column
    // empty.
    index_ = nullptr;
    refs_.clear();
    nodes_ = std::move(nodes);
    cachedRow_ = -1;
    endResetModel();
}

void TNodeListModel::Clear()
{
    SetNodes({});
}

ftn::TNodeData TNodeListModel::Node(int row) const
{
    // A row out of range gives an empty entry and not an error.
    if (row < 0 || row >= rowCount()) return {};
    if (!index_) return nodes_[size_t(row)];
    if (row != cachedRow_) {
        index_->Entry(refs_[size_t(row)], cached_);
        cachedRow_ = row;
    }
    // Returned by value, so a caller's entry survives the decoding of another row.
    return cached_;
}

QString TNodeListModel::StructureText(int row) const
{
    if (!index_ || row < 0 || row >= rowCount()) return {};
    const ftn::TNodeStructure s = index_->Structure(refs_[size_t(row)]);
    const ftn::TNodeData d = Node(row);
    const ftn::TFidoAddrRec& a = d.Addr;
    // A zone's own entry has the zone number as its net, as in 2:2/0, and gives "Zone 2".
    if (a.Point == 0 && a.Node == 0 && a.Net == a.Zone && s.Region < 0)
        return QStringLiteral("Zone %1").arg(a.Zone);
    QStringList parts;
    if (s.Region >= 0) parts << QStringLiteral("Region %1").arg(s.Region);
    // The net is named only for its own entry 0: with region 50, 2:5020/0 gives "Region 50, net
    // 5020", while 2:50/0 gives just "Region 50", as net and region are the same.
    if (a.Node == 0 && a.Point == 0 && a.Net != s.Region)
        parts << QStringLiteral("net %1").arg(a.Net);
    if (s.Hub >= 0) parts << QStringLiteral("hub %1").arg(s.Hub);
    // With region 50 and no hub, 2:5020/100.1 gives "Region 50, point of 100".
    if (a.Point != 0) parts << QStringLiteral("point of %1").arg(a.Node);
    QString text = parts.join(QStringLiteral(", "));
    // Without a region the text starts with a lower-case part, so "net 5020" becomes "Net 5020".
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

int TNodeListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    if (parent.isValid()) return 0;
    return int(index_ ? refs_.size() : nodes_.size());
}

int TNodeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ncCount;
}

QVariant TNodeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    if (index.column() == ncStructure) return StructureText(index.row());
    const ftn::TNodeData d = Node(index.row());
    switch (index.column()) {
        case ncAddress:
            return AddressText(d);
        case ncSystem:
            return Q(d.StationName);
        case ncSysOp:
            return Q(d.SysOpName);
        case ncPlace:
            return Q(d.Location);
        case ncPhone:
            return Q(d.Phone);
        case ncFlags:
            return Q(d.Flags);
        default:
            return {};
    }
}

QVariant TNodeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The names follow the order of TColumn, as do the column widths in TFormNodelist; a new
    // column needs an entry in both.
    static const char* const names[ncCount] = {"Address", "System", "SysOp",    "Place",
                                               "Phone",   "Flags",  "Structure"};
    return section >= 0 && section < ncCount ? QString::fromLatin1(names[section]) : QVariant();
}

// ---------------------------------------------------------------------------------------------

bool ParseAddressPattern(const QString& text, ftn::TFidoAddr& pattern)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool marks = false;
    // Any other character, such as a letter or a space, makes the text a name search.
    for (QChar c : t) {
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('*'))
            marks = true;
        else if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    }
    // Digits and dots alone are not enough: "5020" is searched for as a name, "2:5020" as an
    // address.
    if (!marks) return false;
    // A part: a number, "*" or nothing (any number).
    bool ok = true;
    auto part = [&ok](const QString& s) -> int16_t {
        if (s.isEmpty() || s == QLatin1String("*")) return ftn::TFidoAddr::kWildcard;
        bool good = false;
        const int v = s.toInt(&good);
        // 32767 is the largest value an int16_t holds. A failed part only clears `ok`, so parsing
        // runs on and `pattern` may be partly filled when the function returns false.
        if (!good || v < 0 || v > 32767) ok = false;
        return int16_t(v);
    };
    QString rest = t;
    pattern = ftn::TFidoAddr();
    pattern.Zone = pattern.Net = pattern.Node = ftn::TFidoAddr::kWildcard;
    pattern.Point = ftn::TFidoAddr::kUnknown;  // nodes only, unless a point is asked for
    if (const int colon = rest.indexOf(QLatin1Char(':')); colon >= 0) {
        pattern.Zone = part(rest.left(colon));
        rest = rest.mid(colon + 1);
    }
    // The point is cut off before the slash is looked for, so the node part is a bare number:
    // "2:5020/100.1" gives point 1 and leaves "5020/100". Nothing after the dot means any point.
    if (const int dot = rest.indexOf(QLatin1Char('.')); dot >= 0) {
        pattern.Point = part(rest.mid(dot + 1));
        rest = rest.left(dot);
    }
    if (const int slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        pattern.Net = part(rest.left(slash));
        pattern.Node = part(rest.mid(slash + 1));
    } else {
        // Without a slash the remainder is the net, so "2:5020" asks for all nodes of net 5020.
        pattern.Net = part(rest);
    }
    // A second colon is still in `rest` here, so "2:3:4" is refused. A second slash or a mix like
    // "50*" has already failed as a number.
    return ok && !rest.contains(QLatin1Char(':'));
}

// ---------------------------------------------------------------------------------------------
// TFormNodelist

TFormNodelist::TFormNodelist(TSession& session, QWidget* parent)
    : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("FormNodelist"));
    setWindowTitle(QStringLiteral("Nodelist"));
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditSearch->setPlaceholderText(
        QStringLiteral("Address (2:5020/*), sysop name, system name or place"));
    EditSearch->setClearButtonEnabled(true);
    Model = new TNodeListModel(this);
    NodeListView = new QTreeView(this);
    NodeListView->setObjectName(QStringLiteral("NodeListView"));
    NodeListView->setModel(Model);
    NodeListView->setRootIsDecorated(false);
    NodeListView->setUniformRowHeights(true);
    NodeListView->setAllColumnsShowFocus(true);
    NodeListView->setSelectionMode(QAbstractItemView::SingleSelection);
    NodeListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns fit the width of the window, with no scroll bar below them.
    const int widths[TNodeListModel::ncCount] = {110, 170, 150, 130, 120, 170, 150};
    for (int c = 0; c < TNodeListModel::ncCount; ++c) NodeListView->setColumnWidth(c, widths[c]);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(EditSearch);
    layout->addWidget(NodeListView, 1);
    layout->addWidget(LabelStatus);
    // The column widths add up to 1000, which leaves 40 pixels for the margins and a vertical
    // scroll bar.
    resize(1040, 480);
    // Setting the text from code searches too, which Prepare relies on.
    connect(EditSearch, &QLineEdit::textChanged, this, [this] { Search(); });
    connect(NodeListView, &QTreeView::activated, this, [this] { ChooseCurrent(); });
    // Both widgets are watched, so Enter chooses a node from either of them. In the list the
    // filter consumes the key, so the view does not also report an activation for it.
    EditSearch->installEventFilter(this);
    NodeListView->installEventFilter(this);
}

TFormNodelist::~TFormNodelist() {}

void TFormNodelist::NodelistChanging(TAppSession& session, bool reopened)
{
    TFormNodelist* window = session.FindSingleWindow<TFormNodelist>();
    // Nothing needs doing when the window has not been created yet.
    if (!window) return;
    if (reopened)
        window->Search();
    else
        window->Model->Clear();
}

TFormNodelist* TFormNodelist::Instance(TAppSession& session, QWidget* parent)
{
    return session.SingleWindow<TFormNodelist>([&] { return new TFormNodelist(session, parent); });
}

void TFormNodelist::Prepare(TMode mode, const QString& text)
{
    mode_ = mode;
    // The window is used again, so a choice from an earlier showing must not remain.
    chosen_ = {};
    setWindowTitle(mode == nmChoose ? QStringLiteral("Nodelist: choose the recipient")
                                    : QStringLiteral("Nodelist"));
    // A list that arrived since the index was compiled is taken in now; the rows of the old
    // index go first.
    ftn::TNodeList* list = session_.NodeList.get();
    // The cast is null for any other kind of index, and then there is nothing to refresh.
    if (auto* raw = list ? dynamic_cast<ftn::TRawNLIndex*>(list->Index()) : nullptr) {
        Model->Clear();
        raw->Refresh();
    }
    // setText with an unchanged text emits no signal, so the search has to be called directly; a
    // different text starts it through textChanged.
    if (EditSearch->text() == text)
        Search();
    else
        EditSearch->setText(text);
    // With everything selected, the first key typed replaces the old text.
    EditSearch->selectAll();
    EditSearch->setFocus(Qt::OtherFocusReason);
}

void TFormNodelist::Search()
{
    const QString text = EditSearch->text().trimmed();
    ftn::TNodeList* list = session_.NodeList.get();
    auto* raw = list ? dynamic_cast<ftn::TRawNLIndex*>(list->Index()) : nullptr;
    QString status;
    ftn::TFidoAddr pattern;
    const bool byAddress = ParseAddressPattern(text, pattern);
    // An empty field shows no rows rather than the whole nodelist; the status then reads "0
    // nodes".
    if (text.isEmpty()) {
        Model->Clear();
    } else if (raw) {
        const ftn::TRawNodeIndex& index = raw->Index();
        std::vector<ftn::TRawNodeIndex::TEntryRef> refs;
        auto add = [&refs](ftn::TRawNodeIndex::TEntryRef r) {
            refs.push_back(r);
            return true;
        };
        if (byAddress)
            index.FindAddresses(pattern, add);
        else
            index.Search(S(text),
                         ftn::TRawNodeIndex::sfSysOp | ftn::TRawNodeIndex::sfStation |
                             ftn::TRawNodeIndex::sfLocation,
                         add);
        Model->SetRefs(&index, std::move(refs));
    } else {
        // A mailer's index finds one complete address and nothing else.
        std::vector<ftn::TNodeData> nodes;
        // While the user types, the address is often incomplete and raises an error; it is dropped
        // and the list just stays empty.
        try {
            const ftn::TFidoAddr addr = ftn::TFidoAddr::CreateFromString(S(text), nullptr);
            ftn::TNodeData d;
            if (list && list->IsOpen() && list->Lookup(addr, d)) {
                // The address column is built from the entry's own address, so it is set to the
                // one that was asked for.
                d.Addr = addr.AsRec();
                nodes.push_back(d);
            }
        } catch (const ftn::Exception&) {
        }
        Model->SetNodes(std::move(nodes));
        status = !list || !list->IsOpen()
                     ? QStringLiteral("Nodelist not opened")
                     : QStringLiteral("Searching by name needs raw nodelists (Preferences)");
    }
    // The texts above explain an empty result; once a node is found, the count replaces them. A
    // raw search sets no text and so shows its count even when it is 0.
    if (status.isEmpty() || Model->rowCount() > 0) {
        const int n = Model->rowCount();
        // "%L1" groups the digits by the locale, for example 1,234 in English.
        status = n == 1 ? QStringLiteral("1 node") : QStringLiteral("%L1 nodes").arg(n);
    }
    LabelStatus->setText(status);
    // With the first row current, Enter in the search field can choose it without a step into the
    // list.
    if (Model->rowCount() > 0) NodeListView->setCurrentIndex(Model->index(0, 0));
}

void TFormNodelist::ChooseCurrent()
{
    const QModelIndex current = NodeListView->currentIndex();
    if (!current.isValid()) return;
    // Taken as a copy, because the rows may be replaced later while the choice must last.
    const ftn::TNodeData d = Model->Node(current.row());
    if (mode_ == nmChoose) {
        chosen_ = d;
        // Choosing closes the window, and the caller reads Chosen() afterwards. In the other mode
        // the window stays open beneath the details.
        accept();
        return;
    }
    TFormNodelistLookUp dialog(this);
    dialog.ShowNode(d, AddressText(d));
    ExecDialog(&dialog);
}

bool TFormNodelist::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            ChooseCurrent();
            return true;
        }
        // The list moves under the search field, so that typing and choosing go together.
        if (watched == EditSearch && key->modifiers() == Qt::NoModifier &&
            (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp ||
             k == Qt::Key_PageDown)) {
            // The view has this same filter, so the copy passes through here once more; it is not
            // Enter and not meant for EditSearch, so it goes on to the view. sendEvent delivers at
            // once and takes no ownership, so a local event will do.
            QKeyEvent copy(QEvent::KeyPress, k, Qt::NoModifier);
            QCoreApplication::sendEvent(NodeListView, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormNodelist::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the search (above); the dialog's default button would close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    // Other keys keep the dialog's usual handling, such as Escape to close.
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TNodelistCompile

TNodelistCompile::TNodelistCompile(TAppSession& session, QObject* parent)
    : QObject(parent), session_(session)
{
}

// Destroying a std::thread that is still joinable ends the program, so a running compile is waited
// for, however long it takes.
TNodelistCompile::~TNodelistCompile()
{
    Wait();
}

// Blocks the calling thread. `running_` is not guarded: the worker never touches it, so this must
// be called on the window thread.
void TNodelistCompile::Wait()
{
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

void TNodelistCompile::Start(ftn::TNodeList* list, const std::string& dir,
                             const std::vector<std::string>& lists)
{
    Wait();
    running_ = true;
    // Read before the thread starts; the worker only carries the `list` pointer along and leaves
    // its use to the window thread.
    const std::string cacheDir = list->CacheDir();
    emit Progress(0);
    thread_ = std::thread([this, list, dir, lists, cacheDir] {
        std::string error;
        try {
            // This index is local to the worker and goes away with it; the nodelist picks up the
            // result from the cache directory when it is opened.
            ftn::TRawNodeIndex index;
            ftn::TRawNLIndex::Prepare(
                dir, lists, cacheDir, index, nullptr,
                [this](int percent) {
                    // The callback runs on the worker, so the signal is queued to be emitted on
                    // the window thread.
                    QMetaObject::invokeMethod(
                        this, [this, percent] { emit Progress(percent); }, Qt::QueuedConnection);
                },
                [](const std::string& text) { ftn::DebugLog(text); });
        } catch (const std::exception& e) {
            // An exception that left the thread function would end the program, so its text is
            // carried over to Finished instead.
            error = e.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, list, error] {
                // Posting this call was the worker's last step, so the join is short. It also
                // clears `running_` before Finished is emitted, so a receiver may start the next
                // compile.
                Wait();
                QString message = Q(error);
                // After a failed compile the nodelist is neither closed nor reopened, and the
                // window keeps its rows.
                if (message.isEmpty()) {
                    // The rows must go before Close, since they refer to the index that the list
                    // is about to drop.
                    TFormNodelist::NodelistChanging(session_, false);
                    try {
                        if (list->IsOpen()) list->Close();
                        list->Open();
                    } catch (const std::exception& e) {
                        message = Q(e.what());
                    }
                    // Placed after the try block, so the window searches again even when opening
                    // failed, and then shows the state the list is really in.
                    TFormNodelist::NodelistChanging(session_, true);
                }
                emit Finished(message);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kestro
