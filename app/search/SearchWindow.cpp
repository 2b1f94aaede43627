/*
 * Shows the search form and its results, and reads the index through a connection of its own,
 * apart from the index thread's. RunQuery parses the text, refreshes the areas and has the model
 * fetch the first page; the view then asks for further pages and for snippets as it needs them.
 * The model holds a plain pointer to the index that the form owns, so whoever drops the index must
 * also clear the model's source. Reports from the index thread arrive through SetProgress,
 * SetNotice and IndexUpdated, and the last may run the query again.
 */
#include "SearchWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

#include "FtnUtil.h"
#include "QtText.h"

namespace kestro {

const int TSearchResultsModel::ColumnWidths[colCount] = {130, 50, 80, 130, 130, 200, 420};

// Inserts commas from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567 at position 4 and then 1,234,567 at position 1. The sign is put back at the end, so
// that it is not counted as a digit.
QString GroupedNumber(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (int at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// At most 400 snippets are kept; older ones are made again when their rows are shown again.
TSearchResultsModel::TSearchResultsModel(QObject* parent)
    : QAbstractTableModel(parent), snippets_(400)
{
}

// Neither the index nor the function's results are owned here. With a null index, Run finds
// nothing and fetchMore does nothing.
void TSearchResultsModel::SetSource(
    search::TSearchIndex* index,
    std::function<const search::TIndexArea*(const std::string&)> areaOf)
{
    index_ = index;
    areaOf_ = std::move(areaOf);
}

void TSearchResultsModel::Clear()
{
    beginResetModel();
    hits_.clear();
    complete_ = true;
    snippets_.clear();
    endResetModel();
}

// Replaces the results with the first page for this query. An error from the index is passed on to
// the caller, with the model left empty but consistent.
void TSearchResultsModel::Run(const search::TQuery& query, search::TOrder order)
{
    beginResetModel();
    query_ = query;
    order_ = order;
    hits_.clear();
    // Snippets are cached by row number, and row 0 is now a different hit.
    snippets_.clear();
    snippets_made_ = 0;
    complete_ = true;
    try {
        if (index_) {
            hits_ = index_->Search(query_, order_, kPage);
            // A page that is not full is the last one. A full page leaves the end unknown, so the
            // view may ask for more.
            complete_ = static_cast<int>(hits_.size()) < kPage;
        }
    } catch (...) {
        // The reset must be closed before the exception leaves, or the attached views would stay
        // in the middle of it.
        endResetModel();
        throw;
    }
    endResetModel();
}

int TSearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int TSearchResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

bool TSearchResultsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !complete_;
}

// Appends the next page, using the number of hits already held as the offset: with two full pages
// loaded, the search starts at 2 * kPage. The query and order are the ones Run stored, so the
// pages belong together even if the user has edited the text since.
void TSearchResultsModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || complete_ || !index_) return;
    std::vector<search::THit> more;
    try {
        more = index_->Search(query_, order_, kPage, static_cast<int>(hits_.size()));
    } catch (const std::exception&) {
        // Ends the paging, so the view does not repeat a failing search each time it scrolls. The
        // rows already loaded stay.
        complete_ = true;
        return;
    }
    complete_ = static_cast<int>(more.size()) < kPage;
    // An empty page must not reach beginInsertRows, whose last row would then lie before its
    // first.
    if (more.empty()) return;
    const int first = static_cast<int>(hits_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    for (search::THit& h : more) hits_.push_back(std::move(h));
    endInsertRows();
}

// Builds the HTML of one row's text cell when it is first asked for, since it has to fetch the
// message text. Without an index or a matching area the cell is empty, and that empty result is
// cached as well.
QString TSearchResultsModel::Snippet(int row) const
{
    if (QString* cached = snippets_.object(row)) return *cached;
    const search::THit& h = Hit(row);
    QString html;
    if (index_ && areaOf_) {
        if (const search::TIndexArea* area = areaOf_(h.Area)) {
            const std::string text = index_->HitText(*area, h);
            ++snippets_made_;
            // The matches are marked with the control characters 2 and 3, which HTML escaping
            // leaves alone. Escaping comes first and the markers become bold tags after it, so a
            // "<b>" written in the message shows as text and only the matches turn bold.
            const QString plain = Q(index_->Snippet(query_, h, text, "\x02", "\x03", 20));
            html = plain.toHtmlEscaped();
            html.replace(QChar(2), QStringLiteral("<b>")).replace(QChar(3), QStringLiteral("</b>"));
        }
    }
    snippets_.insert(row, new QString(html));
    return html;
}

QVariant TSearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(hits_.size())) return {};
    const search::THit& h = Hit(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == colMsg)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == colFrom && !h.FromAddr.empty())
        return Q(h.FromAddr);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case colArea:
            return Q(h.Area);
        case colMsg:
            return h.Number;
        case colWritten:
            // A date of 0 stands for no date and gives an empty cell.
            return h.Date == 0 ? QString() : Q(ftn::FormatDateTime("dd mmm yyyy", h.Date));
        case colFrom:
            return Q(h.From);
        case colTo:
            return Q(h.To);
        case colSubj: {
            QString s = Q(h.Subject);
            // Line breaks and tabs are dropped to keep the subject on one line of its row.
            s.remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
            return s;
        }
        case colSnippet:
            return Snippet(index.row());
    }
    return {};
}

QVariant TSearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[colCount] = {"Area", "Msg",  "Written", "From",
                                                   "To",   "Subj", "Text"};
    return section >= 0 && section < colCount ? QString::fromLatin1(captions[section]) : QVariant();
}

// Draws the cell in two passes: the style paints the background and selection, then a text
// document paints the HTML over it.
void TSnippetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString html = opt.text;
    // Emptied so that the style does not draw the raw tags beneath the formatted text.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QTextDocument doc;
    doc.setDefaultFont(opt.font);
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    // Centres the document in the cell: in a cell 20 high, a document 16 high starts 2 lower. The
    // clip set next is in these moved coordinates, so it begins at 0, 0 and cuts off text wider
    // than the column.
    painter->translate(text.left(), text.top() + (text.height() - doc.size().height()) / 2);
    painter->setClipRect(QRect(0, 0, text.width(), text.height()));
    QAbstractTextDocumentLayout::PaintContext context;
    // The document takes its text colour from this palette and knows nothing of the selection, so
    // the colour for selected rows is chosen here.
    context.palette.setColor(QPalette::Text, opt.state & QStyle::State_Selected
                                                 ? opt.palette.color(QPalette::HighlightedText)
                                                 : opt.palette.color(QPalette::Text));
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

TFormSearch::TFormSearch(TSearchEnv env, QWidget* parent)
    : QMainWindow(parent), env_(std::move(env))
{
    setObjectName(QStringLiteral("FormSearch"));
    setWindowTitle(QStringLiteral("Search all areas"));
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Find:"), central);
    EditQuery = new QLineEdit(central);
    EditQuery->setObjectName(QStringLiteral("EditQuery"));
    EditQuery->setPlaceholderText(
        QStringLiteral("words  word*  \"a phrase\"  -word  from:  to:  subj:  area:  since:  "
                       "before:"));
    EditQuery->setClearButtonEnabled(true);
    label->setBuddy(EditQuery);
    ButtonSearch = new QPushButton(QStringLiteral("&Search"), central);
    ButtonSearch->setObjectName(QStringLiteral("ButtonSearch"));
    ButtonToMe = new QPushButton(QStringLiteral("To &me"), central);
    ButtonToMe->setObjectName(QStringLiteral("ButtonToMe"));
    ButtonToMe->setToolTip(QStringLiteral("Messages to your names in every area"));
    ComboOrder = new QComboBox(central);
    ComboOrder->setObjectName(QStringLiteral("ComboOrder"));
    ComboOrder->addItems({QStringLiteral("Newest first"), QStringLiteral("By relevance")});
    row->addWidget(label);
    row->addWidget(EditQuery, 1);
    row->addWidget(ButtonSearch);
    row->addWidget(ButtonToMe);
    row->addWidget(ComboOrder);
    column->addLayout(row);

    Results = new TSearchResultsModel(this);
    ResultsView = new QTreeView(central);
    ResultsView->setObjectName(QStringLiteral("ResultsView"));
    ResultsView->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them, instead of measuring each row, which
    // would need its snippet.
    ResultsView->setUniformRowHeights(true);
    ResultsView->setAlternatingRowColors(true);
    ResultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultsView->setSelectionMode(QAbstractItemView::SingleSelection);
    ResultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsView->setModel(Results);
    ResultsView->setItemDelegateForColumn(TSearchResultsModel::colSnippet,
                                          new TSnippetDelegate(ResultsView));
    // The designed widths; the date is given the width of the longest of the year in the
    // view's font ("00 May 0000").
    const QFontMetrics fm(ResultsView->font());
    // Looks for the widest month name, as the names differ in width in a proportional font. If the
    // longest date took 90 pixels, the column would get 106 with the margin of 16, more than the
    // designed 80.
    int written = 0;
    for (int month = 1; month <= 12; ++month)
        written = std::max(written, fm.horizontalAdvance(QStringLiteral("00 ") +
                                                         Q(ftn::ShortMonthNames[month - 1]) +
                                                         QStringLiteral(" 0000")));
    for (int c = 0; c < TSearchResultsModel::colCount; ++c)
        ResultsView->setColumnWidth(
            c, c == TSearchResultsModel::colWritten
                   ? std::max(TSearchResultsModel::ColumnWidths[c], written + 16)
                   : TSearchResultsModel::ColumnWidths[c]);
    ResultsView->header()->setStretchLastSection(true);
    ResultsView->installEventFilter(this);
    column->addWidget(ResultsView, 1);
    setCentralWidget(central);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    LabelProgress->hide();
    LabelNotice = new QLabel(this);
    LabelNotice->setObjectName(QStringLiteral("LabelNotice"));
    LabelNotice->hide();
    statusBar()->setObjectName(QStringLiteral("StatusBarSearch"));
    statusBar()->addWidget(LabelStatus, 1);
    statusBar()->addPermanentWidget(LabelNotice);
    statusBar()->addPermanentWidget(LabelProgress);
    resize(1100, 560);

    connect(EditQuery, &QLineEdit::returnPressed, this, &TFormSearch::RunQuery);
    connect(ButtonSearch, &QPushButton::clicked, this, &TFormSearch::RunQuery);
    connect(ButtonToMe, &QPushButton::clicked, this, [this] {
        FillToMe();
        RunQuery();
    });
    // Connected after the items were added, so filling the box starts no search. A new order needs
    // a new search, because the pages loaded so far were picked by the old one.
    connect(ComboOrder, &QComboBox::currentIndexChanged, this, [this] {
        if (!EditQuery->text().trimmed().isEmpty()) RunQuery();
    });
    connect(ResultsView, &QTreeView::doubleClicked, this, [this] { OpenSelected(); });
    // Later pages arrive as inserted rows and update the count this way. A new search resets the
    // model instead, so RunQuery calls ShowCount itself.
    connect(Results, &QAbstractItemModel::rowsInserted, this, &TFormSearch::ShowCount);
}

TFormSearch::~TFormSearch() = default;

// Opens the index on first use and again after it was dropped, and connects the model to it each
// time. The area pointers given to the model point into areas_ and last only until the next query
// replaces that list.
search::TSearchIndex* TFormSearch::Index()
{
    if (!index_) {
        index_ = std::make_unique<search::TSearchIndex>(S(env_.IndexFile), S(env_.Identity));
        index_->SetBaseSetup(env_.Setup);
        Results->SetSource(index_.get(), [this](const std::string& tag) {
            for (const search::TIndexArea& a : areas_)
                if (a.Tag == tag) return &a;
            return static_cast<const search::TIndexArea*>(nullptr);
        });
    }
    return index_.get();
}

// Prepares the query and shows the window without searching. For area B, "area:A word" becomes
// "area:B word"; with no tag the text stays as it was.
void TFormSearch::ShowFor(const QString& areaTag)
{
    if (!areaTag.isEmpty()) {
        // The area's term replaces the one a search from another reader put in front.
        QString text = EditQuery->text();
        if (text.startsWith(QStringLiteral("area:"))) {
            const qsizetype blank = text.indexOf(QLatin1Char(' '));
            text = blank < 0 ? QString() : text.mid(blank + 1);
        }
        EditQuery->setText(QStringLiteral("area:") + areaTag + QLatin1Char(' ') + text);
    }
    show();
    raise();
    activateWindow();
    EditQuery->setFocus();
    // Puts the cursor at the end with nothing selected, so typing adds to the query.
    EditQuery->end(false);
}

void TFormSearch::FillToMe()
{
    QStringList terms;
    for (QString name : env_.MyNames ? env_.MyNames() : QStringList()) {
        // A quote inside a name would end the quoted phrase too soon. The names Ann and Bob give
        // to:"Ann" OR to:"Bob".
        name.remove(QLatin1Char('"'));
        if (!name.trimmed().isEmpty()) terms << QStringLiteral("to:\"") + name.trimmed() + '"';
    }
    // The rest of the query stays: the personal mail of one area, or with words.
    QString rest;
    for (const QString& word : EditQuery->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!word.startsWith(QStringLiteral("to:"), Qt::CaseInsensitive) && word != "OR")
            rest += QLatin1Char(' ') + word;
    EditQuery->setText(terms.join(QStringLiteral(" OR ")) + rest);
}

// Runs what is in the search field. Blank text clears the list, and text that cannot be parsed
// clears it and puts the parser's message in the status line.
void TFormSearch::RunQuery()
{
    const QString text = EditQuery->text();
    if (text.trimmed().isEmpty()) {
        Results->Clear();
        LabelStatus->clear();
        return;
    }
    search::TQuery query;
    try {
        query = search::ParseQuery(S(text));
    } catch (const search::EQueryError& e) {
        Results->Clear();
        LabelStatus->setText(QString::fromUtf8(e.what()));
        return;
    }
    // Taken anew for each query, since the profile's areas may have changed; the snippets and the
    // completeness test below rely on this list.
    if (env_.Areas) areas_ = env_.Areas();
    Index();
    try {
        Results->Run(query,
                     ComboOrder->currentIndex() == 1 ? search::soRelevance : search::soNewest);
    } catch (const std::exception& e) {
        // A damaged index: the index thread builds it again; the window says so in one line.
        LabelStatus->setText(QString::fromUtf8(e.what()));
        index_.reset();
        Results->SetSource(nullptr, {});
        return;
    }
    // Hits of an index still being built are shown again when it is done.
    try {
        // With 12 areas of which 9 are completely indexed, the result counts as incomplete, and
        // IndexUpdated will repeat the query.
        incomplete_ = building_ || Index()->CompleteAreas() < static_cast<int>(areas_.size());
    } catch (const std::exception&) {
        incomplete_ = true;
    }
    ShowCount();
    if (Results->rowCount() > 0) {
        ResultsView->setCurrentIndex(Results->index(0, 0));
        ResultsView->scrollToTop();
    }
}

void TFormSearch::ShowCount()
{
    const int n = Results->rowCount();
    if (n == 0)
        LabelStatus->setText(QStringLiteral("No message found"));
    else
        LabelStatus->setText((Results->Complete() ? QString() : QStringLiteral("More than ")) +
                             GroupedNumber(n) +
                             (n == 1 ? QStringLiteral(" message") : QStringLiteral(" messages")));
}

// Equal numbers mean the update is done, so the last progress report already hides the label.
void TFormSearch::SetProgress(int done, int total)
{
    building_ = done < total;
    LabelProgress->setVisible(building_);
    LabelProgress->setText(building_ ? QStringLiteral("Indexing: ") + GroupedNumber(done) +
                                           QStringLiteral(" of ") + GroupedNumber(total) +
                                           QStringLiteral(" areas")
                                     : QString());
}

void TFormSearch::SetNotice(const QString& text)
{
    LabelNotice->setText(text);
    LabelNotice->setToolTip(text);
    LabelNotice->setVisible(!text.isEmpty());
}

void TFormSearch::IndexUpdated(bool rebuilt)
{
    // Must be cleared before the query runs again, because RunQuery would otherwise mark the new
    // result as incomplete.
    building_ = false;
    LabelProgress->hide();
    if (rebuilt) {
        // The model lets go of the index before it is destroyed; the next call of Index opens the
        // rebuilt one.
        Results->SetSource(nullptr, {});
        index_.reset();
    }
    // A result that was already complete is left alone, so the user keeps the list and the
    // selected row. Repeating the query moves the selection back to the first row.
    if (isVisible() && (incomplete_ || rebuilt) && !EditQuery->text().trimmed().isEmpty()) {
        Index();
        RunQuery();
    }
}

// Opens the selected hit through the callback; if that fails, the reason it gives replaces the
// count in the status line.
void TFormSearch::OpenSelected()
{
    const QModelIndex current = ResultsView->currentIndex();
    if (!current.isValid() || !env_.Open) return;
    QString why;
    if (!env_.Open(Results->Hit(current.row()), why)) LabelStatus->setText(why);
}

bool TFormSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ResultsView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            OpenSelected();
            // Keeps the key from reaching the view as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormSearch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The host has turned off deletion on close, so this only hides the window, and the query
        // and results are still there when it is shown again.
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace kestro
