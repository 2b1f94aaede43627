#include "MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <utility>
#include <vector>

#include "AboutBox.h"
#include "Common.h"
#include "FTIni.h"
#include "FileIO.h"
#include "FormState.h"
#include "FtnUtil.h"
#include "Icons.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "Launch.h"
#include "MsgBoxes.h"
#include "NodeList.h"
#include "NodelistWindow.h"
#include "Prop.h"
#include "QtText.h"
#include "RescanThread.h"
#include "UnitCProf.h"
#include "UnitLogOn.h"

namespace kestro {

bool TFormMain::TrayAvailable() const
{
    return Session.Hooks.TrayAvailable ? Session.Hooks.TrayAvailable()
                                       : QSystemTrayIcon::isSystemTrayAvailable();
}

TFormMain::TFormMain(TAppSession& session, const QStringList& args, QWidget* parent)
    : QMainWindow(parent), Session(session)
{
    Session.MainWindow = this;
    Session.AreaWindow = this;
    setObjectName(QStringLiteral("FormMain"));
    Session.Hooks.Serve(this);
    setWindowTitle(QStringLiteral("Orvellan FTN Message Editor"));
    setWindowIcon(ProgramIcon());
    SearchHost = Session.NewSearch ? Session.NewSearch(this) : nullptr;
    Session.Search = SearchHost;
    CreateActions();
    CreateWidgets();
    CreateNewMail();
    resize(560, 420);
    FormCreate(args);
}

TFormMain::~TFormMain()
{
    // FormDestroy: no rescan may count areas that are about to go. A thread started just now
    // may take the flag only after it was seen free and then wait for this thread to hand over
    // the rows, so the events keep running while the threads end.
    // The timer stops first: a tick while the events run below would start yet another thread.
    TimerMain->stop();
    // Nor do changed bases start one, nor one waiting for a count of changed areas.
    closing_ = true;
    if (fullRescanWaiting_) --Session.RescanPending;
    fullRescanWaiting_ = false;
    // The index thread ends its update at the next area; it reads copies of the areas.
    if (Session.Search == SearchHost) Session.Search = nullptr;
    delete SearchHost;
    SearchHost = nullptr;
    WaitForRescan();
    const QList<QPointer<TRescanThread>> threads = threads_;
    for (const QPointer<TRescanThread>& thread : threads)
        while (thread && !thread->wait(5)) QCoreApplication::processEvents();
    // A thread gives up its count as the last thing it does: once all have, none touches the
    // session any more.
    while (Session.RescanPending.load() > 0) QCoreApplication::processEvents();
    if (Session.Profile.Loaded()) Session.Profile.CloseProfile();
    if (Session.AreaWindow == this) Session.AreaWindow = nullptr;
}

QFont TFormMain::AreaListFont() const
{
    return AreaListView->font();
}

void TFormMain::CreateActions()
{
    auto make = [this](const QString& name, const QString& text) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        return action;
    };
    NetFlagAction = make(QStringLiteral("NetFlagAction"), QStringLiteral("&Netmail"));
    NetFlagAction->setIcon(ToolIcon("network-transmit"));
    EchoFlagAction = make(QStringLiteral("EchoFlagAction"), QStringLiteral("&Echomail"));
    EchoFlagAction->setIcon(ToolIcon("mail-send-receive"));
    RescanAction = make(QStringLiteral("RescanAction"), QStringLiteral("&Rescan"));
    RescanAction->setIcon(ToolIcon("view-refresh"));
    RescanAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    SearchAction = make(QStringLiteral("SearchAction"), QStringLiteral("&Search all areas..."));
    SearchAction->setIcon(ToolIcon("edit-find"));
    SearchAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ExitAction = make(QStringLiteral("ExitItem"), QStringLiteral("E&xit"));
    ExitAction->setIcon(ToolIcon("application-exit"));
    PreferencesAction = make(QStringLiteral("PreferencesItem"), QStringLiteral("&Preferences..."));
    PreferencesAction->setIcon(ToolIcon("preferences-system"));
    HideInTrayItem = make(QStringLiteral("HideInTrayItem"), QStringLiteral("Hide in tray"));
    HideInTrayItem->setCheckable(true);
    HelpContentsItem = make(QStringLiteral("HelpContentsItem"), QStringLiteral("&Contents"));
    HelpContentsItem->setShortcut(QKeySequence(Qt::Key_F1));
    HelpContentsItem->setIcon(ToolIcon("help-contents"));
    HelpKestroHomePageItem =
        make(QStringLiteral("HelpKestroHomePageItem"), QStringLiteral("Kestro Home Page"));
    HelpSupportItem = make(QStringLiteral("HelpSupportItem"), QStringLiteral("Kestro Support"));
    AboutItem = make(QStringLiteral("AboutItem"), QStringLiteral("&About..."));
    AboutItem->setIcon(ToolIcon("help-about"));

    connect(NetFlagAction, &QAction::triggered, this, [this] { RunTosserProgram(tkNetmail); });
    connect(EchoFlagAction, &QAction::triggered, this, [this] { RunTosserProgram(tkEchomail); });
    connect(RescanAction, &QAction::triggered, this, &TFormMain::StartRescan);
    connect(SearchAction, &QAction::triggered, this, [this] {
        if (SearchHost) SearchHost->Show(QString());
    });
    connect(ExitAction, &QAction::triggered, this, &QWidget::close);
    connect(PreferencesAction, &QAction::triggered, this, &TFormMain::ShowPreferences);
    connect(HelpContentsItem, &QAction::triggered, this, &TFormMain::ShowHelp);
    // The product's pages ship with the program and show in its own help window: a desktop
    // without a handler for local files would otherwise show nothing at all.
    connect(HelpKestroHomePageItem, &QAction::triggered, this,
            [this] { Session.ShowHelp(this, QStringLiteral("index.html")); });
    connect(HelpSupportItem, &QAction::triggered, this,
            [this] { Session.ShowHelp(this, QStringLiteral("support.html")); });
    connect(AboutItem, &QAction::triggered, this, [this] {
        TFormAbout about(this);
        ExecDialog(&about);
    });

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(NetFlagAction);
    file->addAction(EchoFlagAction);
    file->addAction(RescanAction);
    file->addAction(SearchAction);
    file->addSeparator();
    file->addAction(ExitAction);
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("OptionsMenu"));
    options->addAction(PreferencesAction);
    options->addAction(HideInTrayItem);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(HelpContentsItem);
    help->addSeparator();
    help->addAction(HelpKestroHomePageItem);
    help->addAction(HelpSupportItem);
    help->addSeparator();
    help->addAction(AboutItem);

    ToolBarMain = addToolBar(QStringLiteral("Toolbar"));
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));
    ToolBarMain->setMovable(false);
    ToolBarMain->addAction(NetFlagAction);
    ToolBarMain->addAction(EchoFlagAction);
    ToolBarMain->addSeparator();
    ToolBarMain->addAction(RescanAction);
    ToolBarMain->addAction(SearchAction);
    const struct {
        QAction* action;
        const char* name;
        const char* hint;
    } buttons[] = {
        {NetFlagAction, "ToolbarButton97NetFlag", "Run program for scaning netmail area(s)"},
        {EchoFlagAction, "ToolbarButton97EchoFlag", "Run program for scaning echomail area(s)"},
        {RescanAction, "ToolbarButton97Rescan", "Rescan"},
        {SearchAction, "ToolbarButtonSearch", "Search all areas"},
    };
    for (const auto& b : buttons) {
        QWidget* button = ToolBarMain->widgetForAction(b.action);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.hint));
    }
    // The shortcut of Rescan works from the whole window, also while the list has the focus.
    addAction(RescanAction);
    addAction(SearchAction);
    addAction(HelpContentsItem);
}

void TFormMain::CreateWidgets()
{
    AreaListModel = new TAreaListModel(this);
    AreaListView = new QTreeView(this);
    AreaListView->setObjectName(QStringLiteral("AreaListView"));
    AreaListView->setModel(AreaListModel);
    AreaListView->setRootIsDecorated(false);
    AreaListView->setUniformRowHeights(true);
    AreaListView->setSelectionMode(QAbstractItemView::SingleSelection);
    AreaListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    AreaListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AreaListView->setAllColumnsShowFocus(true);
    AreaListView->header()->setSectionsClickable(false);
    AreaListView->header()->setSectionsMovable(false);
    AreaListView->header()->setStretchLastSection(false);
    AreaListView->header()->setMinimumSectionSize(8);
    const int widths[colCount] = {220, 45, 45, 200, 21};
    for (int i = 0; i < colCount; ++i) AreaListView->setColumnWidth(i, widths[i]);
    AreaListView->installEventFilter(this);
    setCentralWidget(AreaListView);
    connect(AreaListView, &QTreeView::clicked, this, [this] { AreaClick(); });
    connect(AreaListView, &QTreeView::doubleClicked, this, [this] { OpenArea(); });

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBarMain"));
    bar->setSizeGripEnabled(false);
    // The compile of raw nodelists shows its progress at the right while it runs.
    ProgressNodelist = new QProgressBar(bar);
    ProgressNodelist->setObjectName(QStringLiteral("ProgressNodelist"));
    ProgressNodelist->setRange(0, 100);
    ProgressNodelist->setFormat(QStringLiteral("Nodelist %p%"));
    ProgressNodelist->setFixedWidth(std::max(
        120, QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("Nodelist 100%")) + 30));
    ProgressNodelist->hide();
    bar->addPermanentWidget(ProgressNodelist);
    NodelistCompile = new TNodelistCompile(Session, this);
    connect(NodelistCompile, &TNodelistCompile::Progress, this, [this](int percent) {
        ProgressNodelist->setValue(percent);
        if (!ProgressNodelist->isVisible()) {
            ProgressNodelist->show();
            LayoutStatusBar();
        }
    });
    connect(NodelistCompile, &TNodelistCompile::Finished, this, [this](const QString& error) {
        ProgressNodelist->hide();
        LayoutStatusBar();
        if (!error.isEmpty()) ShowError(this, error);
    });
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(bar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(StatusPanels[i]);
    }
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[2]->setAlignment(Qt::AlignCenter);
    // The design widths (90 and 50 pixels) grow with the font so that the texts fit.
    const QFontMetrics metrics(StatusPanels[0]->font());
    StatusPanels[0]->setFixedWidth(
        std::max(90, metrics.horizontalAdvance(QStringLiteral("Areas total: 00000")) + 8));
    StatusPanels[2]->setFixedWidth(
        std::max(50, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 10));
    // The quick-search field sits in the middle panel.
    EditAreaName = new QLineEdit(StatusPanels[1]);
    EditAreaName->setObjectName(QStringLiteral("EditAreaName"));
    EditAreaName->setReadOnly(true);
    EditAreaName->setFocusPolicy(Qt::NoFocus);
    EditAreaName->setFrame(false);

    TimerMain = new QTimer(this);
    TimerMain->setObjectName(QStringLiteral("TimerMain"));
    TimerMain->setInterval(1000);
    connect(TimerMain, &QTimer::timeout, this, &TFormMain::TimerMainTimer);

    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(windowTitle());
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    QAction* restore = TrayMenu->addAction(QStringLiteral("Restore"));
    restore->setObjectName(QStringLiteral("TrayRestoreItem"));
    QFont bold = restore->font();
    bold.setBold(true);
    restore->setFont(bold);
    TrayMenu->setDefaultAction(restore);
    QAction* exit = TrayMenu->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("TrayExitItem"));
    connect(restore, &QAction::triggered, this, &TFormMain::RestoreFromTray);
    connect(exit, &QAction::triggered, this, [this] {
        // Hidden in the tray the window is no longer a visible one, so closing it would not end
        // the event loop by itself.
        const bool hidden = isHidden();
        if (close() && hidden) QCoreApplication::quit();
    });
    TrayIcon->setContextMenu(TrayMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    RestoreFromTray();
            });
}

void TFormMain::FormCreate(const QStringList& args)
{
    StartAborted = false;
    if (Session.Profile.Profiles.isEmpty()) {
        TFormCreateProfile dialog(Session, this);
        if (ExecDialog(&dialog) != QDialog::Accepted) {
            StartAborted = true;
            return;
        }
    }
    if (Session.Profile.Profiles.size() > 1) {
        TFormLogOn dialog(Session, this);
        ExecDialog(&dialog);
    }
    // A profile that cannot be opened (an upgrade that cannot be written, say) ends the start
    // with the reason instead of ending the program without one.
    if (!ShowErrors(this, [this] { Session.Profile.LoadProfile(); })) {
        StartAborted = true;
        return;
    }
    const bool forced = !args.isEmpty() && args.first() == QLatin1String("-i");
    if (forced || Session.Configuration->Text(settings::Version).empty()) {
        TFormProp prop(Session, this);
        if (ExecDialog(&prop) != QDialog::Accepted) {
            StartAborted = true;
            return;
        }
    }
    TimerMain->start();
    AreasChanged = true;
    FirstRescan = true;
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again when the window returns from the tray; reading the saved placement
    // then would undo what the user has changed since.
    if (shown_ || StartAborted) return;
    shown_ = true;
    ApplySettings();
    LoadWindowState();
    StatusPanels[2]->setText(Q(ftn::FormatDateTime("hh:nn:ss", ftn::Now())));
    LayoutStatusBar();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    TrayIcon->hide();
    if (!StartAborted && Session.Configuration) {
        if (Session.Configuration->Int(settings::ScanExecTime) == 0) {
            if (Session.NetmailPending) RunTosserProgram(tkNetmail);
            if (Session.EchomailPending) RunTosserProgram(tkEchomail);
        }
        // A settings store that cannot be written must not keep the program from ending.
        ShowErrors(this, [&] { SaveWindowState(); });
    }
    TimerMain->stop();
    WaitForRescan();
    event->accept();
}

void TFormMain::ApplySettings()
{
    ShowErrors(this, [&] {
        AreaListView->setFont(Session.Profile.ArealistFont.Font);
        QPalette palette = AreaListView->palette();
        const int text = ftn::StrToInt(Session.Configuration->Colors.Value("AreaListText"));
        const int background = ftn::StrToInt(Session.Configuration->Colors.Value("AreaListBG"));
        QColor c;
        ColorFromText(QString::number(uint32_t(text)), c);
        palette.setColor(QPalette::Text, c);
        ColorFromText(QString::number(uint32_t(background)), c);
        palette.setColor(QPalette::Base, c);
        AreaListView->setPalette(palette);
    });
    AreaListModel->SetShowIcons(Session.Configuration->Bool(settings::ShowIcons));
    NewMail->SetEnabled(Session.Configuration->Bool(settings::NotifyPersonal));
    UpdateTrayIcon();
    const std::string ndlPath = Session.Configuration->Text(settings::NdlPath);
    if (!ndlPath.empty() && Session.NodeList) {
        // Closed first, so that setting the properties does not open the old list again.
        ftn::TNodeList& list = *Session.NodeList;
        NodelistCompile->Wait();
        TFormNodelist::NodelistChanging(Session, false);
        list.Close();
        list.SetIndexType(
            ftn::TNodelistIndexType(Session.Configuration->Int(settings::NdlIndexType)));
        list.SetNodelistPath(ndlPath);
        list.SetRawLists(Session.Configuration->NdlListNames());
        if (list.IndexType() == ftn::nliRaw && ftn::DirectoryExists(ndlPath)) {
            // Raw lists may need compiling: on a thread, with the progress shown here.
            NodelistCompile->Start(&list, ftn::AddBackslash(ndlPath),
                                   Session.Configuration->NdlListNames());
        } else {
            ShowErrors(this, [&] { list.Open(); });
        }
    }
    if (AreasChanged) {
        try {
            // The rescan thread reads the areas; they go only once it has ended.
            WaitForRescan();
            AreaListModel->Clear();
            Session.Areas->Clear();
            // A profile without a tosser configuration simply has no areas yet; the reader
            // refuses an empty path as a programming error. An empty path of a fidoconfig or
            // CrashMail profile means the file the tosser finds itself.
            const std::string cfgPath =
                ftn::ResolveCfgPath(Session.Configuration->Text(settings::CfgPath),
                                    Session.Configuration->Int(settings::CfgType));
            UseMainAddress();
            if (!cfgPath.empty())
                Session.Areas->LoadConfig(cfgPath, Session.Configuration->Int(settings::CfgType));
            FillAreaList();
            ShowConfigWarnings();
            AreasChanged = false;
        } catch (const std::exception& e) {
            FillAreaList();
            ShowConfigWarnings();
            ShowError(this, QString::fromStdString(e.what()));
        }
    }
}

void TFormMain::UseMainAddress()
{
    // Areas of a configuration that names no address of their own (AREAS.BBS, a line without
    // one) take the default address: the profile's first address, so that the reader shows and
    // completes addresses in the user's own zone and net instead of 0:0/0.
    if (Session.Configuration->Addresses.empty()) return;
    ftn::TFidoAddr mainAddress;
    try {
        mainAddress = ftn::TFidoAddr::CreateFromString(Session.Configuration->Addresses.front(),
                                                       Session.Areas->DefaultAka());
    } catch (const std::exception&) {
        return;  // a broken address was reported where it is edited; the areas keep theirs
    }
    Session.Areas->SetDefaultAka(&mainAddress);
}

void TFormMain::FillAreaList()
{
    const int type = Session.Configuration->Int(settings::ArealistType);
    if (type == 0)
        AreaListModel->SetNewLastCaption(QStringLiteral("New"));
    else if (type == 1)
        AreaListModel->SetNewLastCaption(QStringLiteral("Last"));
    const std::vector<std::string>& excluded = Session.Configuration->ExcludedAreas;
    std::vector<ftn::TArea*> rows;
    for (int i = 0; i < Session.Areas->Count(); ++i) {
        ftn::TArea* area = Session.Areas->GetArea(i);
        const bool skip = std::any_of(
            excluded.begin(), excluded.end(),
            [area](const std::string& name) { return ftn::SameTextAscii(name, area->Name); });
        if (skip) continue;
        if (area->Description.empty()) area->Description = area->Name;
        rows.push_back(area);
    }
    // A passthrough area has no base, so it has no counters; it is shown greyed.
    AreaListModel->SetPassthroughBrush(
        AreaListView->palette().brush(QPalette::Disabled, QPalette::Text));
    AreaListModel->SetAreas(rows);
    SortAreaList();
    if (AreaListModel->rowCount() > 0) SelectRow(0);
    StatusPanels[0]->setText(QStringLiteral("Areas total: %1").arg(AreaListModel->rowCount()));
    StatusPanels[1]->setText(QString());
    // The rows' areas are watched from here on; the rescan that follows takes the state of
    // their files.
    WatchListedAreas();
    if (!FirstRescan) StartRescan();
}

void TFormMain::CreateNewMail()
{
    TNewMail::THooks hooks;
    hooks.StartRescan = [this](TRescanScope scope) { return StartScopedRescan(std::move(scope)); };
    hooks.ShowMessage = [this](const QString& title, const QString& text) {
        if (Session.Hooks.Notify)
            Session.Hooks.Notify(title, text);
        else
            TrayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    };
    hooks.OpenMessage = [this](const QString& area, uint32_t stableId, int number) {
        if (isHidden() || isMinimized()) RestoreFromTray();
        auto* reader = dynamic_cast<TReaderLink*>(OpenAreaNamed(area));
        if (!reader) return false;
        QString why;
        if (reader->ShowFound(stableId, number, why)) return true;
        ShowError(this, why);
        return false;
    };
    hooks.UnreadChanged = [this](int) { UpdateTrayIcon(); };
    hooks.Notice = [this](const QString& text) { StatusPanels[1]->setText(text); };
    NewMail = new TNewMail(Session, std::move(hooks), this);
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, NewMail, &TNewMail::MessageClicked);
}

void TFormMain::WatchListedAreas()
{
    std::vector<TWatchedArea> watched;
    watched.reserve(static_cast<size_t>(AreaListModel->rowCount()));
    for (int i = 0; i < AreaListModel->rowCount(); ++i) {
        const ftn::TArea* area = AreaListModel->AreaAt(i);
        if (area && !area->Passthrough) watched.push_back({area->Name, area->Path, area->Style});
    }
    std::vector<std::string> names(Session.Configuration->Names.begin(),
                                   Session.Configuration->Names.end());
    NewMail->SetNames(std::move(names));
    NewMail->SetEnabled(Session.Configuration->Bool(settings::NotifyPersonal));
    NewMail->SetAreas(watched, Session.Areas->TosserLockFile());
}

void TFormMain::ShowConfigWarnings()
{
    // The lines of the tosser configuration that could not be read are told once, in the
    // middle panel while no quick search is typed, with all of them in its tooltip: a box per
    // line would stand between the user and the areas that were read.
    const std::vector<std::string>& warnings = Session.Areas->Warnings();
    QString text, tip;
    if (!warnings.empty()) {
        // The panel is narrow: it names the file without its folder, the tooltip in full.
        std::string first = warnings.front();
        const size_t place = first.find(": ");
        const size_t slash = first.rfind('/', place);
        if (place != std::string::npos && slash != std::string::npos) first.erase(0, slash + 1);
        text = Q(first);
        if (warnings.size() > 1)
            text += QStringLiteral(" (and %1 more)").arg(int(warnings.size()) - 1);
        for (size_t i = 0; i < warnings.size() && i < 50; ++i)
            tip += (i ? QStringLiteral("\n") : QString()) + Q(warnings[i]);
        if (warnings.size() > 50) tip += QStringLiteral("\n...");
    }
    EditAreaName->setPlaceholderText(text);
    EditAreaName->setToolTip(tip);
}

ftn::TArea* TFormMain::AreaOf(const QModelIndex& row)
{
    return row.isValid()
               ? static_cast<ftn::TArea*>(row.data(TAreaListModel::AreaRole).value<void*>())
               : nullptr;
}

bool TFormMain::HasUnreadMark(const QModelIndex& row)
{
    return row.isValid() && row.data(TAreaListModel::UnreadRole).toBool();
}

TCountSettings TFormMain::CountSettings() const
{
    return TCountSettings::Take(*Session.Configuration, Session.AreaDefs.get());
}

void TFormMain::RefreshArea(const QString& areaName)
{
    ftn::TArea* area = Session.Areas->FindArea(areaName.toStdString());
    if (!area) return;
    const TCountSettings settings = CountSettings();
    TAreaCountResult result;
    try {
        result = CountArea(*area, settings);
    } catch (const std::exception& e) {
        // A base that opened but cannot be read (a broken last-read file, say).
        ShowError(this, QString::fromStdString(e.what()));
        return;
    }
    ApplyCount(*area, result);
    NewMail->LastReadMoved(Q(area->Name), area->Info->LastRead);
    if (const int row = AreaListModel->RowOf(areaName); row >= 0)
        AreaListModel->SetCounts(row, *area->Info, settings.ArealistType);
    if (settings.SortType.find('U') != std::string::npos) SortAreaList();
    // The program wrote into the area, or a reader closed on it: the index catches up.
    if (SearchHost) SearchHost->Update();
}

QStringList TFormMain::RescanRowNames()
{
    QStringList names;
    const int count = AreaListModel->rowCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i) names.append(AreaListModel->NameAt(i));
    return names;
}

TCountSettings TFormMain::RescanSettings()
{
    return CountSettings();
}

int TFormMain::RescanRowOf(const TRowCount& count) const
{
    // A click re-sorted the rows since they were read: the row is found by its name.
    if (AreaListModel->NameAt(count.Row) == count.Name) return count.Row;
    return AreaListModel->RowOf(count.Name);
}

void TFormMain::RescanStoreCounts(std::span<const TRowCount> rows)
{
    for (const TRowCount& r : rows) {
        const int row = RescanRowOf(r);
        ftn::TArea* area =
            row >= 0 ? AreaListModel->AreaAt(row) : Session.Areas->FindArea(r.Name.toStdString());
        if (area) ApplyCount(*area, r.Result);
    }
}

void TFormMain::RescanUpdateRows(std::span<const TRowCount> rows, int arealistType)
{
    // The cells change quietly and the views are told once, of the rows from the first that
    // changed to the last: a signal for every cell costs more than the whole update.
    int first = -1, last = -1;
    for (const TRowCount& r : rows) {
        const int row = RescanRowOf(r);
        const ftn::TArea* area = row >= 0 ? AreaListModel->AreaAt(row) : nullptr;
        if (!area || !area->Info) continue;
        if (!AreaListModel->SetCounts(row, *area->Info, arealistType, false)) continue;
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (first >= 0) AreaListModel->RowsChanged(first, last);
}

void TFormMain::RescanSort(const TCountSettings& settings)
{
    // Outside the first rescan, counts matter to the order only under the letter U, so with other
    // sort keys the rows stay where the user sees them.
    if (settings.SortType.find('U') != std::string::npos || FirstRescan) SortAreaList();
}

void TFormMain::SortAreaList()
{
    // The current row follows its area; it stays in view.
    if (!AreaListModel->Sort(Session.Configuration->Text(settings::SortType))) return;
    if (const QModelIndex current = AreaListView->currentIndex(); current.isValid())
        SelectRow(current.row());
}

void TFormMain::SelectRow(int row)
{
    const QModelIndex index = AreaListModel->index(row, 0);
    AreaListView->setCurrentIndex(index);
    AreaListView->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    AreaListView->scrollTo(index);
}

int TFormMain::SelectedRow() const
{
    const QModelIndexList selected = AreaListView->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TFormMain::StartRescan()
{
    threads_.removeAll(nullptr);
    // Whether a count of changed areas runs, as the threads' ends have been seen.
    const bool partialRuns =
        std::find(liveRescans_.begin(), liveRescans_.end(), true) != liveRescans_.end();
    if (partialRuns) {
        // A count of changed areas is no count of all: this one starts when it has ended. It
        // counts as pending meanwhile, as a thread not yet running does.
        if (!fullRescanWaiting_) ++Session.RescanPending;
        fullRescanWaiting_ = true;
        return;
    }
    AddRescanThread(new TRescanThread(Session, this, this, NewMail->FullScope()));
}

bool TFormMain::StartScopedRescan(TRescanScope scope)
{
    threads_.removeAll(nullptr);
    if (closing_ || Session.RescanBusy || Session.RescanPending > 0) return false;
    AddRescanThread(new TRescanThread(Session, this, this, std::move(scope)));
    return true;
}

void TFormMain::AddRescanThread(TRescanThread* thread)
{
    threads_.append(thread);
    liveRescans_.insert(thread, thread->Scope().Partial());
    // After each rescan the index catches up with the bases, on a thread of its own; then what
    // waited for the rescan to end starts.
    connect(thread, &QThread::finished, this, [this, thread] {
        liveRescans_.remove(thread);
        if (SearchHost) SearchHost->Update();
        if (closing_) return;
        if (fullRescanWaiting_ && liveRescans_.isEmpty()) {
            fullRescanWaiting_ = false;
            --Session.RescanPending;
            StartRescan();
        }
        if (Session.RescanPending == 0) NewMail->RescanEnded();
    });
    thread->start();
}

void TFormMain::UpdateTrayIcon()
{
    const int unread = NewMail->UnreadCount();
    QString tip = windowTitle();
    if (unread > 0)
        tip += unread == 1 ? QStringLiteral("\n1 unread message to you")
                           : QStringLiteral("\n%1 unread messages to you").arg(unread);
    TrayIcon->setToolTip(tip);
    const bool available = TrayAvailable();
    TrayIcon->setVisible(available && (inTray_ || (NewMail->Enabled() && unread > 0)));
}

void TFormMain::WaitForRescan()
{
    while (Session.RescanBusy.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void TFormMain::LoadWindowState()
{
    ftn::TFTIniFile& settings = *Session.Settings;
    ReadFormPlacement(this, settings, QStringLiteral("TFormMain"));
    ReadColumnWidths(AreaListView, settings, QStringLiteral("TFormMain"),
                     QStringLiteral("Columns"));
    HideInTrayItem->setChecked(settings.ReadBool("", "HideInTray", false));
}

void TFormMain::SaveWindowState()
{
    ftn::TFTIniFile& settings = *Session.Settings;
    WriteFormPlacement(this, settings, QStringLiteral("TFormMain"));
    WriteColumnWidths(AreaListView, settings, QStringLiteral("TFormMain"),
                      QStringLiteral("Columns"));
    settings.WriteBool("", "HideInTray", HideInTrayItem->isChecked());
}

void TFormMain::RunTosserProgram(TTosserKind kind)
{
    std::string program;
    if (kind == tkNetmail) {
        Session.NetmailPending = false;
        program = Session.Configuration->Text(settings::NetProg);
    } else {
        Session.EchomailPending = false;
        program = Session.Configuration->Text(settings::EchoProg);
    }
    if (!program.empty()) RunDetached(this, Q(program));
}

QString TFormMain::QuickSearchText() const
{
    return quickSearch_;
}

void TFormMain::SetQuickSearch(const QString& text)
{
    if (text == quickSearch_) return;
    quickSearch_ = text;
    EditAreaName->setText(text);
    if (text.isEmpty()) return;
    for (int i = 0; i < AreaListModel->rowCount(); ++i) {
        if (AreaListModel->NameAt(i).startsWith(text, Qt::CaseSensitive)) {
            SelectRow(i);
            return;
        }
    }
}

void TFormMain::AreaClick()
{
    SetQuickSearch(QString());
    if (const int row = SelectedRow(); row >= 0) RefreshArea(AreaListModel->NameAt(row));
}

void TFormMain::OpenArea()
{
    const int row = SelectedRow();
    if (row < 0) return;
    OpenAreaNamed(AreaListModel->NameAt(row));
}

QWidget* TFormMain::OpenAreaNamed(const QString& name)
{
    if (QWidget* viewer = Session.OpenViewers.Find(name)) {
        if (viewer->isMinimized()) viewer->showNormal();
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
        return viewer;
    }
    ftn::TArea* area = Session.Areas->FindArea(name.toStdString());
    if (!area || !Session.NewReader) return nullptr;
    if (area->Passthrough) {
        ShowError(this, Q(ftn::PassthroughAreaError(area->Name)));
        return nullptr;
    }
    QWidget* viewer = nullptr;
    // A reader that cannot open its base reports why; the area list stays as it was.
    if (!ShowErrors(this, [&] { viewer = Session.NewReader(area); })) return nullptr;
    if (viewer) {
        Session.OpenViewers.Add(name, viewer);
        viewer->setWindowTitle(Q(area->Name) + QStringLiteral(" (") + Q(area->Aka.AsString()) +
                               QStringLiteral(")"));
        connect(viewer, &QObject::destroyed, this,
                [this, viewer] { Session.OpenViewers.Remove(viewer); });
        viewer->show();
    }
    return viewer;
}

void TFormMain::NextUnreadArea()
{
    const int count = AreaListModel->rowCount();
    if (count == 0) return;
    const QModelIndex current = AreaListView->currentIndex();
    const int start = current.isValid() ? current.row() : -1;
    int found = start;
    for (int step = 1; step <= count; ++step) {
        const int row = ((start < 0 ? -1 : start) + step + count) % count;
        if (row == start) break;
        if (AreaListModel->UnreadAt(row)) {
            found = row;
            break;
        }
    }
    if (found < 0) return;
    SelectRow(found);
    AreaClick();
}

// Handles the list's keys before the list sees them. Returning true uses the key up, and returning
// false lets the list act on it.
bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != AreaListView || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Qt sets the keypad modifier for number pad keys; without removing it, the Enter key there
    // would count as modified and open nothing.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier &&
        (key->key() == Qt::Key_J ||
         (key->key() == Qt::Key_Asterisk && (key->modifiers() & Qt::KeypadModifier)))) {
        NextUnreadArea();
        return true;
    }
    // Keys with a modifier go to the list unchanged and leave the quick search as it is, so a
    // letter typed with Shift is not added.
    if (mods != Qt::NoModifier) return false;
    const int k = key->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // The count is refreshed before the reader opens. Sorting during it keeps the same row
        // selected, so OpenArea still gets the right area.
        AreaClick();
        OpenArea();
        return true;
    }
    if (k == Qt::Key_Backspace) {
        // With nothing typed, left(-1) returns the whole text, which is empty, and SetQuickSearch
        // sees no change.
        SetQuickSearch(quickSearch_.left(quickSearch_.size() - 1));
        return true;
    }
    if (k == Qt::Key_Right) {
        AreaClick();
        OpenArea();
        return true;
    }
    if (k >= Qt::Key_A && k <= Qt::Key_Z && !(key->modifiers() & Qt::KeypadModifier)) {
        // Qt's codes for these keys equal the capital letters, so the a key adds an A whatever the
        // state of Caps Lock.
        SetQuickSearch(quickSearch_ + QChar(char16_t(k)));
        return true;
    }
    if (k == Qt::Key_Period && !(key->modifiers() & Qt::KeypadModifier)) {
        SetQuickSearch(quickSearch_ + QLatin1Char('.'));
        return true;
    }
    // Any other plain key, such as an arrow, ends the quick search and then does its usual work in
    // the list.
    SetQuickSearch(QString());
    return false;
}

void TFormMain::TimerMainTimer()
{
    if (FirstRescan) {
        StartRescan();
        FirstRescan = false;
    }
    const std::string flag = Session.Configuration->Text(settings::RescanFlag);
    if (!flag.empty() && QFile::exists(Q(flag))) {
        StartRescan();
        QFile::remove(Q(flag));
    }
    const QString now = Q(ftn::FormatDateTime("hh:nn:ss", ftn::Now()));
    if (isActiveWindow()) StatusPanels[2]->setText(now);
    emit Session.Signals.ClockTick(now);
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized()) {
        if (HideInTrayItem->isChecked() && TrayAvailable()) {
            inTray_ = true;
            TrayIcon->show();
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) hide();
            });
        }
    } else {
        inTray_ = false;
        UpdateTrayIcon();
    }
}

void TFormMain::BringToFront()
{
    if (isMinimized() || isHidden()) showNormal();
    inTray_ = false;
    UpdateTrayIcon();
    show();
    raise();
    activateWindow();
}

void TFormMain::RestoreFromTray()
{
    showNormal();
    inTray_ = false;
    UpdateTrayIcon();
    emit Session.Signals.RestoredFromTray();
    raise();
    activateWindow();
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutStatusBar();
}

void TFormMain::LayoutStatusBar()
{
    // The middle panel takes what the two others and the gaps leave (150 pixels at design size).
    const int others = StatusPanels[0]->width() + StatusPanels[2]->width() + 10 +
                       (ProgressNodelist->isVisible() ? ProgressNodelist->width() + 4 : 0);
    const int width = std::max(0, statusBar()->width() - others);
    StatusPanels[1]->setFixedWidth(width);
    EditAreaName->setGeometry(1, 1, std::max(0, width - 2),
                              std::max(0, StatusPanels[1]->height() - 2));
}

void TFormMain::ShowPreferences()
{
    TFormProp prop(Session, this);
    const int result = ExecDialog(&prop);
    if (prop.AreasChanged()) AreasChanged = true;
    if (result == QDialog::Accepted) ApplySettings();
}

void TFormMain::ShowHelp()
{
    Session.ShowHelp(this);
}

}  // namespace kestro
