// The nodelist window: the entries of the raw lists searched as the user types (an address with
// wildcards such as "2:5020/*", or a part of a sysop's name, a system's name or a place), shown
// in a list with the node's place in the nodelist's structure. Opened from the reader's Nodelist
// menu it shows the chosen node; from the editor it hands the node back for the To fields.
//
// Also the compile of the raw lists in the background (TNodelistCompile), with its progress for
// the area window's status bar.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QObject>
#include <memory>
#include <thread>
#include <vector>

#include "NodeList.h"

class QLabel;
class QLineEdit;
class QTreeView;

namespace kestro {

class TSession;
class TAppSession;

// The rows of a search: references into a compiled raw index, or whole entries (what a lookup
// through a mailer's index found). Rows are decoded when shown.
class TNodeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ncAddress, ncSystem, ncSysOp, ncPlace, ncPhone, ncFlags, ncStructure, ncCount };

    explicit TNodeListModel(QObject* parent = nullptr);

    void SetRefs(const ftn::TRawNodeIndex* index, std::vector<ftn::TRawNodeIndex::TEntryRef> refs);
    void SetNodes(std::vector<ftn::TNodeData> nodes);
    void Clear();

    ftn::TNodeData Node(int row) const;
    // "Region 50, hub 100": where the entry stands in the nodelist (raw lists only).
    QString StructureText(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const ftn::TRawNodeIndex* index_ = nullptr;
    std::vector<ftn::TRawNodeIndex::TEntryRef> refs_;
    std::vector<ftn::TNodeData> nodes_;
    // The last row decoded, since a row's columns are asked for one after another.
    mutable int cachedRow_ = -1;
    mutable ftn::TNodeData cached_;
};

// What the search field's text asks for: an address pattern when it holds ":", "/" or "*" and
// nothing but digits, those and "."; a missing part matches any number (a missing point only 0).
// False for a name search.
bool ParseAddressPattern(const QString& text, ftn::TFidoAddr& pattern);

class TFormNodelist : public QDialog {
    Q_OBJECT
public:
    enum TMode { nmShow, nmChoose };

    explicit TFormNodelist(TSession& session, QWidget* parent = nullptr);
    ~TFormNodelist() override;
    // The one window of the session, created on first use.
    static TFormNodelist* Instance(TAppSession& session, QWidget* parent);

    // Readies the window for a showing: the mode, the text to search for first.
    void Prepare(TMode mode, const QString& text);
    // Searches for the present text of EditSearch (each change of it does).
    void Search();
    // The nodelist is about to be closed and opened again (a compile ended): the rows, which
    // point into it, go; `reopened` searches again in the new one.
    static void NodelistChanging(TAppSession& session, bool reopened);

    TMode Mode() const { return mode_; }
    // The node chosen with Enter (nmChoose).
    const ftn::TNodeData& Chosen() const { return chosen_; }

    QLineEdit* EditSearch;
    QTreeView* NodeListView;
    QLabel* LabelStatus;
    TNodeListModel* Model;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ChooseCurrent();

    TSession& session_;
    TMode mode_ = nmShow;
    ftn::TNodeData chosen_;
};

// Brings the compiled index of the raw lists up to date on a thread of its own; the nodelist is
// opened (on the window thread) once it is done, from the fresh cache.
class TNodelistCompile : public QObject {
    Q_OBJECT
public:
    // `session`'s nodelist window is told when the list is closed and opened again.
    explicit TNodelistCompile(TAppSession& session, QObject* parent = nullptr);
    ~TNodelistCompile() override;

    // Starts a compile of `lists` in `dir` for the nodelist `list`, which is opened when it ends
    // (an error then reaches Finished). A compile already running is waited for first.
    void Start(ftn::TNodeList* list, const std::string& dir, const std::vector<std::string>& lists);
    bool Running() const { return running_; }
    // Waits for a running compile to end (without opening the list).
    void Wait();

signals:
    void Progress(int percent);
    // Empty when the list is open.
    void Finished(const QString& error);

private:
    TAppSession& session_;
    std::thread thread_;
    bool running_ = false;
};

}  // namespace kestro
