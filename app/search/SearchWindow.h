// The search window: a query over the full-text index of every area of the profile, its hits
// in a list whose rows are produced on demand (a page of hits at a time, a snippet when a row
// is shown), newest first or by relevance; Enter or a double click opens the area's reader at
// the message found.
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QMainWindow>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

#include "SearchIndex.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kestro {

// What the window needs of the program.
struct TSearchEnv {
    QString IndexFile, Identity;
    // The areas of the profile, as the index knows them.
    std::function<std::vector<search::TIndexArea>()> Areas;
    // Configures a base before a snippet's message is read from it.
    search::TBaseSetup Setup;
    // The names of the profile's user, for "To me".
    std::function<QStringList()> MyNames;
    // Opens the hit's area at its message; false with the reason in `why` when it cannot.
    std::function<bool(const search::THit&, QString& why)> Open;
};

class TSearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { colArea, colMsg, colWritten, colFrom, colTo, colSubj, colSnippet, colCount };
    static const int ColumnWidths[colCount];
    // Hits fetched at a time.
    static constexpr int kPage = 200;

    explicit TSearchResultsModel(QObject* parent = nullptr);

    // The index the hits come from and the area of a tag (for the snippets' bases).
    void SetSource(search::TSearchIndex* index,
                   std::function<const search::TIndexArea*(const std::string&)> areaOf);
    // The first page of the query's hits; raises search::ESearchError.
    void Run(const search::TQuery& query, search::TOrder order);
    void Clear();
    const search::THit& Hit(int row) const { return hits_[static_cast<size_t>(row)]; }
    // Whether every hit is fetched.
    bool Complete() const { return complete_; }
    // Snippets made (messages read) since the query ran, for the tests.
    int SnippetsMade() const { return snippets_made_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QString Snippet(int row) const;

    search::TSearchIndex* index_ = nullptr;
    std::function<const search::TIndexArea*(const std::string&)> areaOf_;
    search::TQuery query_;
    search::TOrder order_ = search::soNewest;
    std::vector<search::THit> hits_;
    bool complete_ = true;
    mutable QCache<int, QString> snippets_;
    mutable int snippets_made_ = 0;
};

// Draws the snippet column's rich text (the found words in bold).
class TSnippetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class TFormSearch : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormSearch(TSearchEnv env, QWidget* parent = nullptr);
    ~TFormSearch() override;

    // Shows the window and focuses the query; a tag preselects its area (an area: term in
    // front of the query), an empty one searches every area.
    void ShowFor(const QString& areaTag);
    // How far the index thread is: "1,200 of 3,000 areas"; hidden when done == total.
    void SetProgress(int done, int total);
    // The index thread ended an update: a rebuilt index is opened again, and a query run while
    // the index was built runs again to show what it holds now.
    void IndexUpdated(bool rebuilt);
    // A line about the index (rebuilt, bases it could not read); "" hides it.
    void SetNotice(const QString& text);
    // Runs the query of the field.
    void RunQuery();
    // Opens the selected hit.
    void OpenSelected();

    QLineEdit* EditQuery;
    QPushButton* ButtonToMe;
    QPushButton* ButtonSearch;
    QComboBox* ComboOrder;
    QTreeView* ResultsView;
    QLabel* LabelStatus;
    QLabel* LabelProgress;
    QLabel* LabelNotice;
    TSearchResultsModel* Results;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillToMe();
    void ShowCount();
    search::TSearchIndex* Index();

    TSearchEnv env_;
    std::unique_ptr<search::TSearchIndex> index_;
    std::vector<search::TIndexArea> areas_;
    bool building_ = false;
    bool incomplete_ = false;
};

// "1,200": a count with thousands separated by commas.
QString GroupedNumber(qint64 n);

}  // namespace kestro
