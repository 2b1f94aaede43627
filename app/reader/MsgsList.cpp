/*
 * Shows the messages of a reader's area in a dock widget and lets the user open or mark them. The
 * model holds just a row count and a cache; a row's texts are read from the list's own base when
 * first asked for. Row r stands for message r + 1 throughout. ShowList and Refill reopen that base
 * through OpenBase, refill the model and then select the reader's current message again, because a
 * model reset drops the selection. Clicks and keys act on the reader through ShowRow and FlipMark,
 * and the marks themselves live in the reader.
 */
#include "MsgsList.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "AreaBase.h"
#include "AreasList.h"
#include "Common.h"
#include "FormState.h"
#include "FtnUtil.h"
#include "MsgBoxes.h"
#include "QtText.h"
#include "Viewer.h"

namespace kestro {

namespace {

const QString kSection = QStringLiteral("TFormMsgsList");

// The reader's client height: the window without its menu bar.
int ClientHeight(TFormViewer* viewer)
{
    const QWidget* menu = viewer->menuWidget();
    return viewer->height() - (menu && menu->isVisible() ? menu->height() : 0);
}

// The constructor makes the list a child of its reader, and it stays one while floating, so a
// search of the direct children finds it. Null when the reader has no list.
TFormMsgsList* ListOf(TFormViewer* viewer)
{
    return viewer->findChild<TFormMsgsList*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

const int TMsgsListModel::ColumnWidths[colCount] = {59, 160, 160, 150, 59};

// An entry costs 1 by default, so the cache holds up to 4096 rows and drops the least recently
// used beyond that.
TMsgsListModel::TMsgsListModel(QObject* parent) : QAbstractTableModel(parent), cache_(4096) {}

// Only the pointer is kept, so the base must stay alive as long as the model reads from it. A base
// that is still closed gives no rows until Refill is called after it opens.
void TMsgsListModel::SetBase(ftn::TMsgBase* base, std::function<bool(int)> isMarked)
{
    base_ = base;
    isMarked_ = std::move(isMarked);
    Refill();
}

void TMsgsListModel::Refill()
{
    // The reset makes attached views drop their current row and selection; whoever needs them must
    // select again afterwards. A missing, closed or failing base ends as a list of zero rows.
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
    // With no rows there is no valid index to report, so nothing is emitted.
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, colCount - 1));
}

// The cached texts stay as they are. This is enough for a mark, which data() asks for afresh at
// each repaint, but not for a changed subject or name.
void TMsgsListModel::RowChanged(int row)
{
    if (row < 0 || row >= rows_) return;
    emit dataChanged(index(row, 0), index(row, colCount - 1));
}

// The reference points into the cache and is good only until the cache next drops that row, so
// callers copy the string they need at once. A row whose read failed is cached like any other and
// is not tried again until it is dropped or the cache is cleared.
const TMsgsListModel::TRow& TMsgsListModel::Row(int row) const
{
    if (const TRow* cached = cache_.object(row)) return *cached;
    auto* r = new TRow;
    ++produced_;
    // A message that cannot be read (the base changed under the list, or is damaged there)
    // shows an empty row; the reader reports the error when the message is shown.
    try {
        // The count is asked again because the base may have shrunk since rows_ was taken.
        if (base_ && base_->IsOpen() && row < base_->MsgCount()) {
            ftn::TMailMsg* m = base_->GotoMsg(row + 1);
            r->From = Q(m->FromName);
            r->To = Q(m->ToName);
            QString subject = Q(m->Subject);
            // Line breaks and tabs are taken out, not replaced by spaces: "a", tab, "b" shows as
            // "ab".
            subject.remove(QLatin1Char('\n'));
            subject.remove(QLatin1Char('\t'));
            r->Subj = subject;
            const ftn::TDateTime written = m->GetDateWritten();
            // A zero date leaves the cell empty instead of showing the date that zero would format
            // to.
            if (written != 0) r->Written = Q(ftn::FormatDateTime("dd mmm yyyy", written));
        }
    } catch (const std::exception&) {
    }
    // The cost of 1 is far below the limit, so insert does not delete r at once and it can still
    // be returned.
    cache_.insert(row, r);
    return *r;
}

QString TMsgsListModel::Subject(int row) const
{
    return row >= 0 && row < rows_ ? Row(row).Subj : QString();
}

int TMsgsListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children.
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
                // The number comes from the row alone, so this column needs no header read.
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
        // Marks are never cached; the test is called with the message number, row + 1, each time.
        case Qt::CheckStateRole:
            // A marked row shows the check mark; any other row no state image at all.
            if (column != colMsgs || !isMarked_ || !isMarked_(row + 1)) return {};
            return Qt::Checked;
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

// ---- the window ----

TFormMsgsList::TFormMsgsList(TFormViewer* viewer) : QDockWidget(viewer), viewer_(viewer)
{
    // Everything below reads the reader: its area name, marks, settings and dock areas.
    FTN_ASSERT(viewer != nullptr, "MsgsList");
    setObjectName(QStringLiteral("FormMsgsList"));
    setWindowTitle(QStringLiteral("Messages List"));
    setAllowedAreas(Qt::TopDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    AreaName = viewer->AreaName;

    auto* body = new QWidget(this);
    ListView = new QTreeView(body);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    // Rows of one height: the view then asks only for the rows it shows.
    ListView->setUniformRowHeights(true);
    ListView->setSortingEnabled(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setAllColumnsShowFocus(true);
    Model = new TMsgsListModel(this);
    // MB is not open yet, so the model starts empty; OpenBase fills it when the list is shown.
    Model->SetBase(&MB, [this](int n) { return viewer_->MarkedMsgs.Has(n); });
    ListView->setModel(Model);
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionsMovable(false);
    ListView->installEventFilter(this);

    StatusBar = new QStatusBar(body);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar->addWidget(StatusPanel, 1);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListView);
    layout->addWidget(StatusBar);
    setWidget(body);

    // The view's own font is the default that stays in place when no stored font is read.
    font_.Font = ListView->font();
    if (viewer_->Session.Settings) {
        ShowErrors(viewer, [this] {
            ReadFont(*viewer_->Session.Settings, kSection, QStringLiteral("FormFont"), font_);
        });
    }
    ListView->setFont(font_.Font);
    // The designed widths, widened where the font would cut a full number or date short; widths
    // the user set are read over them.
    const QFontMetrics fm(font_.Font);
    const int check = ListView->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    int widths[TMsgsListModel::colCount];
    std::copy(std::begin(TMsgsListModel::ColumnWidths), std::end(TMsgsListModel::ColumnWidths),
              widths);
    // With a 16 pixel check box and digits 8 pixels wide this is 16 + 48 + 20 = 84, which replaces
    // the designed 59. A sum under 59 leaves the designed width.
    widths[TMsgsListModel::colMsgs] =
        std::max(widths[TMsgsListModel::colMsgs],
                 check + fm.horizontalAdvance(QStringLiteral("000000")) + 20);
    widths[TMsgsListModel::colWritten] =
        std::max(widths[TMsgsListModel::colWritten],
                 fm.horizontalAdvance(QStringLiteral("00 Mmm 0000")) + 16);
    for (int c = 0; c < TMsgsListModel::colCount; ++c) ListView->setColumnWidth(c, widths[c]);
    if (viewer_->Session.Settings)
        ShowErrors(viewer, [this] {
            ReadColumnWidths(ListView, *viewer_->Session.Settings, kSection,
                             QStringLiteral("Columns"));
        });

    // The selection model exists only since setModel, so this connection has to come after it.
    connect(ListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                StatusPanel->setText(current.isValid() ? Model->Subject(current.row()) : QString());
            });
    // A docked list shows a message on a single click and stays open. A floating one waits for a
    // double click, which shows the message and closes the list.
    connect(ListView, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && Docked()) ShowRow(index.row());
    });
    connect(ListView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || Docked()) return;
        ShowRow(index.row());
        CloseList();
    });
    // Connected before the setFloating calls below, so a change of state they make also passes
    // through TopLevelChanged.
    connect(this, &QDockWidget::topLevelChanged, this, &TFormMsgsList::TopLevelChanged);

    viewer->addDockWidget(Qt::TopDockWidgetArea, this);
    // The list starts as a window of its own until the user docks it into a reader; then it
    // comes docked in the next reader too.
    bool docked = false;
    if (viewer_->Session.Settings)
        ShowErrors(viewer, [&] {
            docked = viewer_->Session.Settings->ReadBool(kSection.toStdString(), "Docked", false);
        });
    // Floated first even when it will be docked, so that 700 x 300 is applied to the floating
    // window.
    setFloating(true);
    resize(700, 300);
    if (docked) setFloating(false);
    StatusBar->setVisible(!docked);
    // The list stays hidden until ShowList has opened its base and filled the rows.
    hide();
}

TFormMsgsList::~TFormMsgsList()
{
    // An exception must not leave a destructor, as it would end the program. The three writes
    // share one try, so a failure in one skips those after it.
    if (viewer_->Session.Settings) {
        try {
            WriteColumnWidths(ListView, *viewer_->Session.Settings, kSection,
                              QStringLiteral("Columns"));
            WriteFont(*viewer_->Session.Settings, kSection, QStringLiteral("FormFont"), font_);
            viewer_->Session.Settings->WriteBool(kSection.toStdString(), "Docked", Docked());
        } catch (const std::exception&) {
            // The reader is going away; a settings store that cannot be written loses only the
            // list's column widths and font.
        }
    }
}

void TFormMsgsList::OpenBase()
{
    // The list reads the messages in the sets the reader reads them in.
    SetUpLikeBase(MB, viewer_->MB);
    ShowErrors(viewer_, [this] { MB.Open(); });
    // Runs after the attempt to open, so a base that did not open empties the list instead of
    // leaving rows of the earlier read.
    Model->Refill();
}

void TFormMsgsList::ShowList()
{
    AreaName = viewer_->AreaName;
    OpenBase();
    if (Docked()) {
        if (!isVisible()) ShowDockPanel(viewer_, true, this);
    } else {
        // A floating list that is already on screen keeps its place; it is positioned only when it
        // comes out of hiding.
        if (!isVisible()) {
            // Without a stored placement the list first shows over its reader.
            CentreOver(this, viewer_);
            KeepOnScreen(this);
            if (viewer_->Session.Settings)
                ShowErrors(viewer_, [this] {
                    ReadFormPlacement(this, *viewer_->Session.Settings, kSection);
                });
        }
        show();
        raise();
        activateWindow();
    }
    // Comes last because OpenBase reset the model, and with it the selection.
    SelectCurrent(true);
}

void TFormMsgsList::SelectCurrent(bool focus)
{
    // 0 means that the reader has no current message; the selection is then cleared and the focus
    // left alone.
    const int current = viewer_->MB.IsOpen() ? viewer_->MB.CurrentNo() : 0;
    if (current < 1) {
        ListView->clearSelection();
        return;
    }
    // A list that lags behind the reader's base reads the area again first.
    if (current > Model->rowCount()) OpenBase();
    // Message 5 is row 4. The index is invalid when the row is still past the end after the area
    // was read again.
    const QModelIndex index = Model->index(current - 1, 0);
    if (!index.isValid()) return;
    // This updates the status line through currentRowChanged but does not call ShowRow, so
    // following the reader never makes it display a message again.
    ListView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView->scrollTo(index);
    if (focus) ListView->setFocus();
}

void TFormMsgsList::Refill()
{
    // Closing the base before the refill leaves zero rows, so a hidden list does no reads.
    if (!isVisible()) {
        // A hidden list reads the area again when it is shown.
        if (MB.IsOpen()) MB.Close();
        Model->Refill();
        return;
    }
    OpenBase();
    SelectCurrent();
}

void TFormMsgsList::CloseList()
{
    if (Docked()) {
        ShowDockPanel(viewer_, false, this);
        viewer_->FocusBody();
        return;
    }
    // hide() sends no close event, so the placement has to be stored here as well as in
    // closeEvent.
    if (viewer_->Session.Settings)
        ShowErrors(viewer_,
                   [this] { WriteFormPlacement(this, *viewer_->Session.Settings, kSection); });
    hide();
    viewer_->activateWindow();
}

// Covers closes that do not go through CloseList. A docked or hidden list has no floating
// placement worth storing.
void TFormMsgsList::closeEvent(QCloseEvent* event)
{
    // The close button of the floating window or of the docked title bar.
    if (!Docked() && isVisible() && viewer_->Session.Settings)
        ShowErrors(viewer_,
                   [this] { WriteFormPlacement(this, *viewer_->Session.Settings, kSection); });
    QDockWidget::closeEvent(event);
}

// -1 when nothing is selected; ShowRow and FlipMark both ignore a negative row.
int TFormMsgsList::SelectedRow() const
{
    const QModelIndexList rows = ListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFormMsgsList::ShowRow(int row)
{
    if (row < 0 || !viewer_->MB.IsOpen()) return;
    // GotoMsg is called on the reader's base, not the list's, so this does move the reader's
    // current message: row 0 shows message 1.
    ShowErrors(viewer_, [&] { viewer_->DisplayMsg(viewer_->MB.GotoMsg(row + 1)); });
}

void TFormMsgsList::FlipMark(int row)
{
    if (row < 0) return;
    viewer_->MarkedMsgs.Toggle(row + 1);
    // The reader needs an update only when the flipped message is the one it is showing.
    if (viewer_->MB.IsOpen() && viewer_->MB.CurrentNo() == row + 1) viewer_->UpdateSelected();
    Model->RowChanged(row);
}

void TFormMsgsList::TopLevelChanged(bool floating)
{
    // The status line with the subject is shown for a floating list and hidden for a docked one.
    if (floating) {
        StatusBar->show();
        return;
    }
    // Dropped into the reader's docking place.
    ShowDockPanel(viewer_, true, nullptr);
    StatusBar->hide();
    ListView->setFocus();
}

bool TFormMsgsList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        // The keypad flag is masked out so that Enter on the number pad counts. With Shift, Ctrl
        // or Alt held, the key is left to the default handling.
        const bool own = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                         (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape ||
                          k == Qt::Key_Space);
        if (!own) return QDockWidget::eventFilter(watched, event);
        if (event->type() == QEvent::ShortcutOverride) {
            // These keys belong to the list, not to the reader's shortcuts (Esc closes the
            // reader there).
            event->accept();
            return true;
        }
        if (k == Qt::Key_Escape) {
            CloseList();
        } else if (k == Qt::Key_Space) {
            FlipMark(SelectedRow());
        } else {
            const int row = SelectedRow();
            if (row >= 0) {
                // Taken before the message is shown, so the list closes or stays according to its
                // state when the key was pressed.
                const bool floating = !Docked();
                ShowRow(row);
                if (floating) CloseList();
            }
        }
        // Consumed even when no row was selected, so the tree view does not act on these keys too.
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void ShowDockPanel(TFormViewer* viewer, bool show, TFormMsgsList* window)
{
    // With a null `window` the reader's own list is looked up and at most resized; it is made
    // visible only when passed in.
    TFormMsgsList* list = window ? window : ListOf(viewer);
    if (!list) return;
    if (!show) {
        // A floating list is not in the docking place, so collapsing the place leaves it alone.
        if (list->Docked()) list->hide();
        return;
    }
    if (window) window->show();
    // With a reader 600 pixels high and a visible menu bar of 25, the dock gets 575 / 4 = 143
    // pixels.
    if (list->Docked() && list->isVisible())
        viewer->resizeDocks({list}, {ClientHeight(viewer) / 4}, Qt::Vertical);
}

int DockPanelHeight(TFormViewer* viewer)
{
    TFormMsgsList* list = ListOf(viewer);
    // A floating list also counts as 0, since it takes no room inside the reader.
    return list && list->Docked() && list->isVisible() ? list->height() : 0;
}

}  // namespace kestro
