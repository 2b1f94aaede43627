// The reader window's widgets: its actions with their keys, the header labels, the body, the
// status bar, the menus and toolbars, and the layout of the header in its font.
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "FtnUtil.h"
#include "IPopup.h"
#include "Icons.h"
#include "MsgBoxes.h"
#include "MsgsList.h"
#include "NodelistWindow.h"
#include "QtText.h"
#include "UnitTopicsList.h"
#include "Viewer.h"

namespace kestro {

// The window is put together in three steps, and the header is then sized from its font.
// CreateActions and CreateWidgets have to run before CreateMenus, which fills the menus and
// toolbars with the actions and hands the Actions menu to the body's popup. LayoutHeader needs the
// labels and the grid that CreateWidgets makes, and can run again whenever HeaderFont changes. The
// member pointers are the shared state: one action object serves the key, menu and button of a
// command, so disabling it once disables them together. SetLabelColor returns early when the
// colour already matches, which spares the label a palette change.
void TFormViewer::SetLabelColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    if (p.color(QPalette::WindowText) == color) return;
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// Makes the actions, wires them to their handlers and disables those whose commands are not ready
// yet. A disabled action does not emit triggered, so its handler is not reached by key, menu or
// button until something enables it. The handlers capture the window and read its state when they
// run, not when they are connected.
void TFormViewer::CreateActions()
{
    // The action belongs to the window and carries the member's name as its object name, so it can
    // be found by that name. Without a key the action gets no shortcut at all.
    auto make = [this](const char* name, const QString& text, const QKeySequence& key = {}) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) action->setShortcut(key);
        // Adding the action to the window itself keeps its key working even when no menu or
        // toolbar holds the action.
        addAction(action);
        return action;
    };
    MessagesPrev = make("MessagesPrev", QStringLiteral("&Prev"), QKeySequence(Qt::Key_Left));
    MessagesPrev->setIcon(ToolIcon("go-previous"));
    MessagesNext = make("MessagesNext", QStringLiteral("&Next"), QKeySequence(Qt::Key_Right));
    MessagesNext->setIcon(ToolIcon("go-next"));
    MessagesFirst = make("MessagesFirst", QStringLiteral("&First"));
    MessagesFirst->setIcon(ToolIcon("go-first"));
    MessagesLast = make("MessagesLast", QStringLiteral("&Last"));
    MessagesLast->setIcon(ToolIcon("go-last"));
    MessagesPrevTopic =
        make("MessagesPrevTopic", QStringLiteral("Prev topic"), QKeySequence(Qt::Key_Minus));
    MessagesPrevTopic->setIcon(ToolIcon("go-up"));
    MessagesNextTopic = make("MessagesNextTopic", QStringLiteral("Next topic"));
    MessagesNextTopic->setIcon(ToolIcon("go-down"));
    // The first and last message and the next topic come with previewed keys (Ctrl+Home,
    // Ctrl+End, keypad plus); the menus show them.
    MessagesFirst->setProperty("previewedKey", QStringLiteral("Ctrl+Home"));
    // The property is only text and binds no key. CreateMenus falls back on it for a button's hint
    // when the action has no shortcut.
    MessagesLast->setProperty("previewedKey", QStringLiteral("Ctrl+End"));
    MessagesNextTopic->setProperty("previewedKey", QStringLiteral("Num++"));

    ActionKludge =
        make("ActionKludge", QStringLiteral("&Show kludges"), QKeySequence(Qt::CTRL | Qt::Key_K));
    // Qt flips the check mark before it emits triggered, so the handler connected below already
    // sees the new state.
    ActionKludge->setCheckable(true);
    ActionKludge->setIcon(ToolIcon("kestro-show-kludges"));
    // The menu draws a switch with an icon as the icon alone; its check mark must show there.
    ActionKludge->setIconVisibleInMenu(false);
    ActionChangeHeaderFont =
        make("ActionChangeHeaderFont", QStringLiteral("Change &header font..."));
    GoToStartItem = make("GoToStartItem", QStringLiteral("Go to start message"),
                         QKeySequence(Qt::CTRL | Qt::Key_S));
    GoToMsgItem =
        make("GoToMsgItem", QStringLiteral("Go to msg..."), QKeySequence(Qt::ALT | Qt::Key_G));
    WordWrapItem =
        make("WordWrapItem", QStringLiteral("Word Wrap"), QKeySequence(Qt::ALT | Qt::Key_W));
    WordWrapItem->setCheckable(true);
    // During a search the guard in ViewerFind.cpp takes Esc before this shortcut can, so the key
    // stops the search instead of closing the reader.
    ExitItem = make("ExitItem", QStringLiteral("E&xit"), QKeySequence(Qt::Key_Escape));

    ActionNdlLookupOrigin = make("ActionNdlLookupOrigin", QStringLiteral("Lookup origin..."),
                                 QKeySequence(Qt::Key_F10));
    ActionNdlLookupDest = make("ActionNdlLookupDest", QStringLiteral("Lookup dest..."),
                               QKeySequence(Qt::ALT | Qt::Key_F10));
    ActionNdlBrowse = make("ActionNdlBrowse", QStringLiteral("&Browse nodelist..."),
                           QKeySequence(Qt::CTRL | Qt::Key_F10));

    ActionFindMsg =
        make("ActionFindMsg", QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionFindNext = make("ActionFindNext", QStringLiteral("Find &next"), QKeySequence(Qt::Key_F3));
    ActionFindPrev = make("ActionFindPrev", QStringLiteral("Find p&revious"),
                          QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ActionSearchAll = make("ActionSearchAll", QStringLiteral("Search &all areas..."),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    MessagesList = make("MessagesList", QStringLiteral("Messages list"), QKeySequence(Qt::Key_L));
    MessagesList->setIcon(ToolIcon("view-list-details"));
    ActionTopicsList =
        make("ActionTopicsList", QStringLiteral("Show topics list"), QKeySequence(Qt::Key_T));
    // The Message menu names it "Topics list"; the item runs the action and follows its state.
    TopicsListItem = new QAction(QStringLiteral("Topics list"), this);
    TopicsListItem->setObjectName(QStringLiteral("TopicsListItem"));
    // The item needs the key only so that the menu can show it. With two enabled actions holding T
    // for the whole window, Qt would treat the key as ambiguous and trigger neither.
    TopicsListItem->setShortcut(ActionTopicsList->shortcut());
    TopicsListItem->setShortcutContext(Qt::WidgetShortcut);  // the action holds the key
    connect(TopicsListItem, &QAction::triggered, ActionTopicsList, &QAction::trigger);
    // The state runs one way, from the action to the item. Code that enables or disables the
    // topics list therefore has to change ActionTopicsList; a change made on the item is not
    // carried back.
    connect(ActionTopicsList, &QAction::changed, TopicsListItem,
            [this] { TopicsListItem->setEnabled(ActionTopicsList->isEnabled()); });

    // Many of the commands below use plain letters. This works because the body is a read-only
    // text browser, where a letter would type nothing.
    MsgNew = make("MsgNew", QStringLiteral("&New"), QKeySequence(Qt::Key_Insert));
    MsgNew->setIcon(ToolIcon("mail-message-new"));
    MsgChange = make("MsgChange", QStringLiteral("&Change"), QKeySequence(Qt::ALT | Qt::Key_C));
    MsgChange->setIcon(ToolIcon("document-edit"));
    MsgReply = make("MsgReply", QStringLiteral("&Reply"), QKeySequence(Qt::Key_Q));
    MsgReply->setIcon(ToolIcon("mail-reply-sender"));
    MsgComment = make("MsgComment", QStringLiteral("C&omment"), QKeySequence(Qt::Key_G));
    MsgComment->setIcon(ToolIcon("mail-reply-all"));
    MsgReplyAnother =
        make("MsgReplyAnother", QStringLiteral("R&eply in another area"), QKeySequence(Qt::Key_N));
    MsgReplyAnother->setIcon(ToolIcon("kestro-reply-another-area"));
    MsgCommentAnother = make("MsgCommentAnother", QStringLiteral("Co&mment in another area"),
                             QKeySequence(Qt::Key_B));
    MsgCommentAnother->setIcon(ToolIcon("kestro-comment-another-area"));
    MsgForward = make("MsgForward", QStringLiteral("&Forward"), QKeySequence(Qt::Key_F));
    MsgForward->setIcon(ToolIcon("mail-forward"));
    MsgTwitSender = make("MsgTwitSender", QStringLiteral("&Twit the sender..."),
                         QKeySequence(Qt::ALT | Qt::Key_T));
    ActionSaveMsg = make("ActionSaveMsg", QStringLiteral("&Save"), QKeySequence(Qt::Key_W));
    ActionSaveMsg->setIcon(ToolIcon("document-save"));
    ActionDeleteMsg =
        make("ActionDeleteMsg", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    ActionDeleteMsg->setIcon(ToolIcon("edit-delete"));
    ActionCopyMsg = make("ActionCopyMsg", QStringLiteral("&Copy"), QKeySequence(Qt::Key_C));
    ActionMoveMsg = make("ActionMoveMsg", QStringLiteral("&Move"), QKeySequence(Qt::Key_M));
    MsgSelCurrent =
        make("MsgSelCurrent", QStringLiteral("&Current msg"), QKeySequence(Qt::Key_Space));
    MsgSelNew = make("MsgSelNew", QStringLiteral("&New msgs"));
    MsgSelOld = make("MsgSelOld", QStringLiteral("&Old msgs"));
    MsgSelAll = make("MsgSelAll", QStringLiteral("&All msgs"));
    MsgSelUnmark = make("MsgSelUnmark", QStringLiteral("&Unmark all msgs"));
    MsgSelToggle = make("MsgSelToggle", QStringLiteral("&Toggle all marks"));
    ChangeTemplateItem = make("ChangeTemplateItem", QStringLiteral("Change template"),
                              QKeySequence(Qt::CTRL | Qt::Key_T));
    // FormMsgsList may be null, and the command then does nothing.
    connect(MessagesList, &QAction::triggered, this, [this] {
        if (FormMsgsList) FormMsgsList->ShowList();
    });
    connect(ActionTopicsList, &QAction::triggered, this,
            [this] { ShowTopicsList(Session, *this); });
    // FindMsg returns at once when the base is closed or has no current message, so no check is
    // needed here.
    connect(ActionFindMsg, &QAction::triggered, this, [this] { FindMsg(this); });
    // The flag is the direction: false searches forward, true backward. If nothing has been
    // searched for yet, RepeatFind opens the dialog first and then searches in the direction asked
    // for here.
    connect(ActionFindNext, &QAction::triggered, this, [this] { RepeatFind(this, false); });
    connect(ActionFindPrev, &QAction::triggered, this, [this] { RepeatFind(this, true); });
    // AreaName is read at the moment of the command, so the search window gets the area the reader
    // shows then. Without a Search object in the session nothing happens.
    connect(ActionSearchAll, &QAction::triggered, this, [this] {
        if (Session.Search) Session.Search->Show(AreaName);
    });
    // The commands of these come with the windows that carry them out.
    for (QAction* a : {ActionFindMsg,     MessagesList,  ActionTopicsList, MsgNew,
                       MsgChange,         MsgReply,      MsgComment,       MsgReplyAnother,
                       MsgCommentAnother, MsgForward,    ActionSaveMsg,    ActionDeleteMsg,
                       ActionCopyMsg,     ActionMoveMsg, MsgSelCurrent,    MsgSelNew,
                       MsgSelOld,         MsgSelAll,     MsgSelUnmark,     MsgSelToggle,
                       ChangeTemplateItem})
        a->setEnabled(false);
    TopicsListItem->setEnabled(false);

    connect(MessagesPrev, &QAction::triggered, this, &TFormViewer::MessagesPrevExecute);
    connect(MessagesNext, &QAction::triggered, this, &TFormViewer::MessagesNextExecute);
    connect(MessagesFirst, &QAction::triggered, this, &TFormViewer::MessagesFirstExecute);
    connect(MessagesLast, &QAction::triggered, this, &TFormViewer::MessagesLastExecute);
    connect(MessagesPrevTopic, &QAction::triggered, this, &TFormViewer::MessagesPrevTopicExecute);
    connect(MessagesNextTopic, &QAction::triggered, this, &TFormViewer::MessagesNextTopicExecute);
    connect(ActionKludge, &QAction::triggered, this, &TFormViewer::ActionKludgeExecute);
    connect(WordWrapItem, &QAction::triggered, this, &TFormViewer::WordWrapExecute);
    connect(ActionChangeHeaderFont, &QAction::triggered, this,
            &TFormViewer::ActionChangeHeaderFontExecute);
    connect(GoToStartItem, &QAction::triggered, this, &TFormViewer::GoToStartMessage);
    connect(GoToMsgItem, &QAction::triggered, this, &TFormViewer::GoToMsg);
    // Leaving by the menu or by Esc goes through the ordinary close of the window, so a close
    // event handler sees it like a click on the title bar's button.
    connect(ExitItem, &QAction::triggered, this, &QWidget::close);
    // The flag chooses the address: true looks up the origin, false the destination.
    connect(ActionNdlLookupOrigin, &QAction::triggered, this, [this] { NdlLookup(true); });
    connect(ActionNdlLookupDest, &QAction::triggered, this, [this] { NdlLookup(false); });
    connect(ActionNdlBrowse, &QAction::triggered, this, [this] {
        // The window opens on the sender's node.
        TFormNodelist* browser = TFormNodelist::Instance(Session, this);
        // The address is taken from the header label, as displayed. With no messages there is no
        // sender, so an empty string is passed instead of whatever the label still holds. Prepare
        // has to come before ExecDialog, which shows the window.
        browser->Prepare(TFormNodelist::nmShow, Count() > 0 ? LabelFromAddr->text() : QString());
        ExecDialog(browser);
    });
}

// Builds the central panel from top to bottom: header, body, stretch. Each widget gets a parent in
// the window and is freed with it. Sizes that depend on the header font are left to LayoutHeader.
void TFormViewer::CreateWidgets()
{
    auto* panelMain = new QWidget(this);
    panelMain->setObjectName(QStringLiteral("PanelMain"));
    auto* mainLayout = new QVBoxLayout(panelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    PanelHeader = new QWidget(panelMain);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    // A plain child widget normally lets its parent's background show through; this makes the
    // header paint its own from its palette.
    PanelHeader->setAutoFillBackground(true);
    auto label = [this](const char* name, const QString& text = QString()) {
        auto* l = new QLabel(text, PanelHeader);
        l->setObjectName(QString::fromLatin1(name));
        // Names and subjects come from messages. Left to its automatic format, QLabel would render
        // a subject such as <b>Hi</b> as bold text; as plain text it appears exactly as written.
        l->setTextFormat(Qt::PlainText);
        // A long value is cut at the label's edge instead of widening the window.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return l;
    };
    LabelMsgNum = label("LabelMsgNum", QStringLiteral("0 of 0"));
    LabelMsgNum->setToolTip(QStringLiteral("Double-click to go to a message number (Alt+G)"));
    LabelSelected = label("LabelSelected", QStringLiteral("Selected"));
    // Unlike the values, this mark has to ask for the width of its text. With the Ignored policy
    // its neighbour, which has the stretch, could squeeze it away.
    LabelSelected->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    LabelSelected->hide();
    LabelFlags = label("LabelFlags");
    LabelFlags->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelFrom = label("LabelFrom", QStringLiteral("From:"));
    LabelTo = label("LabelTo", QStringLiteral("To:"));
    LabelSubject = label("LabelSubject", QStringLiteral("Subj:"));
    LabelFromName = label("LabelFromName");
    LabelFromAddr = label("LabelFromAddr");
    LabelToName = label("LabelToName");
    LabelToAddr = label("LabelToAddr");
    LabelMsgWritten = label("LabelMsgWritten");
    LabelMsgArrived = label("LabelMsgArrived");
    LabelSubj = label("LabelSubj");
    // The captions must not give up width as the values do; LayoutHeader sets their common width.
    for (QLabel* l : {LabelFrom, LabelTo, LabelSubject})
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    EditMsgNum = new QLineEdit(PanelHeader);
    EditMsgNum->setObjectName(QStringLiteral("EditMsgNum"));
    // Message numbers of large areas need more than the five digits of 16-bit numbers.
    EditMsgNum->setMaxLength(10);
    EditMsgNum->hide();

    // The columns are caption, name, address and date. The flags span the last two, and the
    // subject spans everything after its caption. LayoutHeader fetches this layout back and casts
    // it to a grid, so the header has to keep a QGridLayout.
    auto* grid = new QGridLayout(PanelHeader);
    grid->setObjectName(QStringLiteral("HeaderGrid"));
    grid->setContentsMargins(4, 2, 4, 2);
    // No gap is needed between columns, because LayoutHeader adds a few pixels to the caption,
    // address and date widths.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(1);
    auto* numRow = new QHBoxLayout;
    numRow->setSpacing(12);
    // The number takes the spare width of the row, which pushes the Selected mark to the right end
    // of the cell.
    numRow->addWidget(LabelMsgNum, 1);
    numRow->addWidget(LabelSelected);
    // EditMsgNum is laid over the number when a number is typed, outside the layout: the hidden
    // number keeps its room, so that nothing of the header moves.
    QSizePolicy numPolicy = LabelMsgNum->sizePolicy();
    numPolicy.setRetainSizeWhenHidden(true);
    LabelMsgNum->setSizePolicy(numPolicy);
    grid->addLayout(numRow, 0, 1);
    grid->addWidget(LabelFlags, 0, 2, 1, 2);
    grid->addWidget(LabelFrom, 1, 0);
    grid->addWidget(LabelFromName, 1, 1);
    grid->addWidget(LabelFromAddr, 1, 2);
    grid->addWidget(LabelMsgWritten, 1, 3);
    grid->addWidget(LabelTo, 2, 0);
    grid->addWidget(LabelToName, 2, 1);
    grid->addWidget(LabelToAddr, 2, 2);
    grid->addWidget(LabelMsgArrived, 2, 3);
    grid->addWidget(LabelSubject, 3, 0);
    grid->addWidget(LabelSubj, 3, 1, 1, 3);
    // Only the name column grows with the window; the others keep the widths measured from the
    // font.
    grid->setColumnStretch(1, 1);
    mainLayout->addWidget(PanelHeader);

    Viewer = new QTextBrowser(panelMain);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    // With links left to the browser, a click would load the target in place of the message.
    // Switched off, a click only emits anchorClicked, which goes to UrlClicked.
    Viewer->setOpenLinks(false);
    Viewer->setOpenExternalLinks(false);
    // The text is only shown, not edited, so the document need not record steps to undo.
    Viewer->setUndoRedoEnabled(false);
    // This matches WordWrapItem, which starts unchecked. The two initial states have to be changed
    // together.
    Viewer->setLineWrapMode(QTextEdit::NoWrap);
    // The browser's own context menu is replaced: a right click only emits the signal that is
    // connected below to ViewerPopup.
    Viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    Viewer->document()->setDocumentMargin(4);
    connect(Viewer, &QTextBrowser::anchorClicked, this, &TFormViewer::UrlClicked);
    mainLayout->addWidget(Viewer, 1);
    // An empty area hides the body; the header then stays at the top instead of floating down.
    mainLayout->addStretch();
    setCentralWidget(panelMain);

    // The popup gets its MenuItem later, in CreateMenus, when the Actions menu exists.
    ViewerPopup = new TIndirectPopupMenu(this);
    ViewerPopup->setObjectName(QStringLiteral("ViewerPopup"));
    connect(Viewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // For a scroll area the position is relative to the viewport, not to the outer widget.
        // Mapping it through the browser itself would shift the menu by the width of the frame.
        const QPoint at = Viewer->viewport()->mapToGlobal(pos);
        ViewerPopup->Popup(at.x(), at.y());
    });

    RepliesMenu = new QMenu(this);
    RepliesMenu->setObjectName(QStringLiteral("RepliesMenu"));

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBarViewer"));
    for (int i = 0; i < 2; ++i) {
        StatusPanels[i] = new QLabel(bar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        // Panel 0 takes the spare width, and panel 1 stays as wide as the clock needs.
        bar->addWidget(StatusPanels[i], i == 0 ? 1 : 0);
    }
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
    // Wide enough for a time with 12 pixels to spare, but at least 60, so the panel keeps still
    // while the digits change. A time 45 pixels wide gives 57 and so 60; one of 56 gives 68.
    StatusPanels[1]->setMinimumWidth(std::max(
        60, StatusPanels[1]->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12));
    TimerClock = new QTimer(this);
    TimerClock->setObjectName(QStringLiteral("TimerClock"));
    // The timer is only set up here, not started. Once it is started, the first time appears after
    // one second, since the text is set only on a tick.
    TimerClock->setInterval(1000);
    connect(TimerClock, &QTimer::timeout, this,
            [this] { StatusPanels[1]->setText(Q(ftn::FormatDateTime("hh:nn:ss", ftn::Now()))); });
    // QLabel has no signal for a double click, so the window watches the label's events itself.
    LabelMsgNum->installEventFilter(this);
}

// Fills the menus and toolbars with actions that already exist, then writes the hints of the
// buttons. The order of each list is the order on screen.
void TFormViewer::CreateMenus()
{
    MessageMenu = menuBar()->addMenu(QStringLiteral("&Message"));
    MessageMenu->setObjectName(QStringLiteral("MessageMenu"));
    for (QAction* a : {ActionFindMsg, ActionFindNext, ActionFindPrev, ActionSearchAll,
                       ActionSaveMsg, ActionCopyMsg, ActionMoveMsg, ActionDeleteMsg})
        MessageMenu->addAction(a);
    MessageMenu->addSeparator();
    MessageMenu->addAction(GoToStartItem);
    MessageMenu->addAction(GoToMsgItem);
    MessageMenu->addSeparator();
    MessageMenu->addAction(MessagesList);
    MessageMenu->addAction(TopicsListItem);
    MessageMenu->addSeparator();
    MessageMenu->addAction(ExitItem);

    ActionsMenu = menuBar()->addMenu(QStringLiteral("&Actions"));
    ActionsMenu->setObjectName(QStringLiteral("ActionsMenu"));
    for (QAction* a :
         {MsgNew, MsgChange, MsgReply, MsgComment, MsgReplyAnother, MsgCommentAnother, MsgForward})
        ActionsMenu->addAction(a);
    ActionsMenu->addSeparator();
    ActionsMenu->addAction(MsgTwitSender);
    // A right click in the body thus offers the same commands as the Actions menu, and an entry
    // added to that menu belongs to both.
    ViewerPopup->MenuItem = ActionsMenu;

    SelectionMenu = menuBar()->addMenu(QStringLiteral("&Selection"));
    SelectionMenu->setObjectName(QStringLiteral("SelectionMenu"));
    for (QAction* a : {MsgSelCurrent, MsgSelNew, MsgSelOld, MsgSelAll, MsgSelUnmark, MsgSelToggle})
        SelectionMenu->addAction(a);

    NodelistMenu = menuBar()->addMenu(QStringLiteral("&Nodelist"));
    NodelistMenu->setObjectName(QStringLiteral("NodelistMenu"));
    NodelistMenu->addAction(ActionNdlLookupOrigin);
    NodelistMenu->addAction(ActionNdlLookupDest);
    NodelistMenu->addSeparator();
    NodelistMenu->addAction(ActionNdlBrowse);

    OptionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
    OptionsMenu->setObjectName(QStringLiteral("OptionsMenu"));
    OptionsMenu->addAction(ChangeTemplateItem);
    OptionsMenu->addAction(ActionChangeHeaderFont);
    OptionsMenu->addAction(ActionKludge);
    OptionsMenu->addAction(WordWrapItem);

    // The navigation keys that the window previews are not shortcuts; the menus of the toolbar
    // buttons still show them in the hints.
    ToolBarMessages = new QToolBar(QStringLiteral("Messages"), this);
    // QMainWindow tells toolbars apart by object name when it saves and restores their places, so
    // a renamed toolbar would lose its saved place.
    ToolBarMessages->setObjectName(QStringLiteral("ToolBarMessages"));
    for (QAction* a : {MessagesPrev, MessagesNext, MessagesFirst, MessagesLast, MessagesPrevTopic,
                       MessagesNextTopic, MessagesList})
        ToolBarMessages->addAction(a);
    ToolBarActions = new QToolBar(QStringLiteral("Actions"), this);
    ToolBarActions->setObjectName(QStringLiteral("ToolBarActions"));
    for (QAction* a :
         {MsgNew, MsgChange, MsgReply, MsgComment, MsgReplyAnother, MsgCommentAnother, MsgForward})
        ToolBarActions->addAction(a);
    ToolBarActions->addSeparator();
    ToolBarActions->addAction(ActionSaveMsg);
    ToolBarActions->addAction(ActionDeleteMsg);
    ToolBarActions->addSeparator();
    // The same action is in the Options menu, so the button and the menu's check mark cannot
    // disagree.
    ToolBarActions->addAction(ActionKludge);
    // Both bars go to the top area, with the navigation first because it is added first.
    addToolBar(Qt::TopToolBarArea, ToolBarMessages);
    addToolBar(Qt::TopToolBarArea, ToolBarActions);
    for (QToolBar* bar : {ToolBarMessages, ToolBarActions}) {
        bar->setIconSize(QSize(22, 22));
        for (QAction* a : bar->actions()) {
            // The list of a toolbar's actions includes its separators, which have no command to
            // name.
            if (a->isSeparator()) continue;
            // The hint names the command and its key.
            QString hint = a->text().remove(QLatin1Char('&'));
            // The hint is built from the current text and shortcut: "&Reply" with Q becomes "Reply
            // (Q)". It is written once, so a shortcut changed later would need its hint written
            // again.
            QString key = a->shortcut().toString(QKeySequence::NativeText);
            // "&First" has no shortcut, so its property supplies the key and the hint reads "First
            // (Ctrl+Home)". With neither a shortcut nor the property, the hint is the name alone.
            if (key.isEmpty()) key = a->property("previewedKey").toString();
            if (!key.isEmpty()) hint += QStringLiteral(" (") + key + QStringLiteral(")");
            a->setToolTip(hint);
        }
    }
}

// Measures the header in HeaderFont and fixes its sizes. Each size is computed afresh from the
// font, so repeated calls do not add up, and a new font takes effect only after another call.
void TFormViewer::LayoutHeader()
{
    QFont plain = HeaderFont.Font;
    QFont bold = plain;
    bold.setBold(true);
    for (QLabel* l : {LabelMsgNum, LabelFrom, LabelTo, LabelSubject, LabelFlags, LabelSelected})
        l->setFont(plain);
    // What belongs to the message is bold; captions, number and flags stay plain. The widths below
    // therefore have to be measured with the font of the label concerned.
    for (QLabel* l : {LabelFromName, LabelFromAddr, LabelToName, LabelToAddr, LabelMsgWritten,
                      LabelMsgArrived, LabelSubj})
        l->setFont(bold);
    EditMsgNum->setFont(plain);
    SetLabelColor(LabelMsgNum, QColor(0x80, 0x00, 0x00));
    SetLabelColor(LabelSelected, QColor(0x80, 0x00, 0x80));
    const QFontMetrics fm(plain);
    const QFontMetrics fb(bold);
    // The widest caption sets the width for all three, so the values start on one line. Captions
    // of 30, 18 and 28 pixels give 35.
    const int captionWidth =
        std::max({fm.horizontalAdvance(LabelFrom->text()), fm.horizontalAdvance(LabelTo->text()),
                  fm.horizontalAdvance(LabelSubject->text())}) +
        5;
    for (QLabel* l : {LabelFrom, LabelTo, LabelSubject}) l->setFixedWidth(captionWidth);
    const int dateWidth = fb.horizontalAdvance(QStringLiteral("01 Jan 1998  00:00:00")) + 8;
    // The width comes from a sample with three, four, four and five digits in its parts, not from
    // the current message, so the columns do not jump from one message to the next. A longer
    // address is cut at the label's edge.
    const int addrWidth = fb.horizontalAdvance(QStringLiteral("111:2222/3333.44444")) + 8;
    // These labels were made with the Ignored width policy; from here on they hold their measured
    // width.
    for (QLabel* l : {LabelFromAddr, LabelToAddr, LabelMsgWritten, LabelMsgArrived})
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (QLabel* l : {LabelFromAddr, LabelToAddr}) l->setFixedWidth(addrWidth);
    for (QLabel* l : {LabelMsgWritten, LabelMsgArrived}) l->setFixedWidth(dateWidth);
    // The bold font may be taller than the plain one, so the larger height serves every row. With
    // a row of 16 and margins of 2 above and below, the panel height set at the end is 18 + 51 + 4
    // + 4 = 77.
    const int rowHeight = std::max(fm.height(), fb.height());
    // The search covers every label inside the header, so a label added there later gets the row
    // height without being listed. EditMsgNum is not a label and gets its own height next.
    for (QLabel* l : PanelHeader->findChildren<QLabel*>()) l->setFixedHeight(rowHeight);
    EditMsgNum->setFixedHeight(rowHeight + 2);
    // Ten digits are as many as EditMsgNum accepts, so the longest number fits without scrolling.
    // A change of its maximum length should change this sample too.
    EditMsgNum->setFixedWidth(fm.horizontalAdvance(QStringLiteral("0000000000")) + 12);
    auto* grid = static_cast<QGridLayout*>(PanelHeader->layout());
    // The minimum widths hold the columns in place even when a label in them is hidden.
    grid->setColumnMinimumWidth(0, captionWidth);
    grid->setColumnMinimumWidth(2, addrWidth);
    grid->setColumnMinimumWidth(3, dateWidth);
    // Three caption rows and the subject row, each one pixel below the row above.
    PanelHeader->setFixedHeight(rowHeight + 2 + 3 * (rowHeight + 1) + 4 +
                                grid->contentsMargins().top() + grid->contentsMargins().bottom());
}

}  // namespace kestro
