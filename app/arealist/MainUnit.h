// The area window: the program's main window with one row per message area and its counters.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>

#include "AreaCount.h"
#include "AreaList.h"
#include "AreaListModel.h"
#include "NewMail.h"
#include "RescanThread.h"
#include "WindowLinks.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QModelIndex;
class QTreeView;
namespace kestro {
class TNodelistCompile;

class TAppSession;

class TFormMain : public QMainWindow, private TRescanTarget, public TAreaWindowLink {
    Q_OBJECT
public:
    // Runs the start: chooses the profile, loads it and shows the first-run Preferences.
    // `args` are the command-line arguments without the program name.
    TFormMain(TAppSession& session, const QStringList& args, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;
    ~TFormMain() override;

    bool StartAborted = false;
    bool AreasChanged = false;
    bool FirstRescan = false;

    QToolBar* ToolBarMain;
    QAction* NetFlagAction;
    QAction* EchoFlagAction;
    QAction* RescanAction;
    // Opens the search over all areas (Ctrl+F: the area list takes letters for its quick search).
    QAction* SearchAction;
    QAction* ExitAction;
    QAction* PreferencesAction;
    QAction* HideInTrayItem;
    QAction* HelpContentsItem;
    QAction* HelpKestroHomePageItem;
    QAction* HelpSupportItem;
    QAction* AboutItem;
    // The rows (shared with the area chooser and the rescan) and the view that shows them.
    TAreaListModel* AreaListModel;
    QTreeView* AreaListView;
    QLineEdit* EditAreaName;
    QLabel* StatusPanels[3];
    QProgressBar* ProgressNodelist;  // while raw nodelists compile
    TNodelistCompile* NodelistCompile;
    QTimer* TimerMain;
    QSystemTrayIcon* TrayIcon;
    QMenu* TrayMenu;

    // The columns; each row's data is its area.
    enum {
        colDescription = TAreaListModel::colDescription,
        colMsgs = TAreaListModel::colMsgs,
        colNewLast = TAreaListModel::colNewLast,
        colEchoID = TAreaListModel::colEchoID,
        colGroup = TAreaListModel::colGroup,
        colCount = TAreaListModel::colCount
    };
    // The area and the unread mark of a row (any index of it).
    static ftn::TArea* AreaOf(const QModelIndex& row);
    static bool HasUnreadMark(const QModelIndex& row);

    void ApplySettings();
    void FillAreaList();
    // Makes the profile's first address the area list's default AKA before the areas are read.
    void UseMainAddress();
    // Watches the folders of the listed areas for new mail (after the rows were made).
    void WatchListedAreas();
    // Shows what the reader of the tosser configuration could not understand (Areas->Warnings).
    void ShowConfigWarnings();
    void RefreshArea(const QString& areaName) override;
    void LoadWindowState();
    void SaveWindowState();
    void RunTosserProgram(TTosserKind kind) override;
    TAreaListModel* AreaRows() override { return AreaListModel; }
    QFont AreaListFont() const override;
    // Starts a rescan thread (which ends at once when another one works). One asked for while
    // only changed areas are counted starts after that.
    void StartRescan();
    // Starts a rescan of some rows (those whose bases changed); false when a rescan works.
    bool StartScopedRescan(TRescanScope scope);
    // Sorts the rows by the configured sort order, keeping the selected row selected.
    void SortAreaList();
    // Runs the events until no rescan works any more.
    void WaitForRescan();
    QString QuickSearchText() const;

    // The settings the counting reads, taken now (on the user-interface thread).
    TCountSettings CountSettings() const;

    // Whether hiding in the notification area is possible (the session's hooks may say).
    bool TrayAvailable() const;

    // A later copy of the program asked this one to come forward.
    void BringToFront();

    void TimerMainTimer();
    void AreaClick();
    void OpenArea();
    // Opens the area's reader, or brings its open one forward; null when it cannot be opened
    // (the reason was shown).
    QWidget* OpenAreaNamed(const QString& name) override;
    // New mail as it arrives: the watch of the bases' folders and the announcements of mail to
    // the user.
    TNewMail* NewMail;
    // Shows the tray icon while the window hides in the tray or mail to the user waits unread,
    // with the count of that mail in its tooltip.
    void UpdateTrayIcon();
    // The full-text search of the profile's areas (the index thread and the search window);
    // null when the session offers none.
    TSearchLink* SearchHost;
    void NextUnreadArea();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const QStringList& args);
    void CreateActions();
    void CreateWidgets();
    void CreateNewMail();
    void SetQuickSearch(const QString& text);
    void SelectRow(int row);
    // The selected row; -1 when none is.
    int SelectedRow() const;
    void LayoutStatusBar();
    void RestoreFromTray();
    void ShowPreferences();
    void ShowHelp();

    // The rescan thread's view of the window (TRescanTarget).
    QStringList RescanRowNames() override;
    TCountSettings RescanSettings() override;
    // The counts go into the areas while the next rows are counted; after the last, the cells
    // and marks follow their areas, each written only when it changes.
    void RescanStoreCounts(std::span<const TRowCount> rows) override;
    void RescanUpdateRows(std::span<const TRowCount> rows, int arealistType) override;
    // The row a count was made for, now; -1 when it is gone.
    int RescanRowOf(const TRowCount& count) const;
    void RescanSort(const TCountSettings& settings) override;

    bool shown_ = false;
    QString quickSearch_;
    QList<QPointer<TRescanThread>> threads_;
    void AddRescanThread(TRescanThread* thread);
    // The rescan threads whose end has not been seen yet, and whether each counts changed areas.
    QHash<TRescanThread*, bool> liveRescans_;
    bool fullRescanWaiting_ = false;
    bool closing_ = false;
    bool inTray_ = false;
};

}  // namespace kestro
