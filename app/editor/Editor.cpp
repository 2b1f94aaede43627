/*
 * Runs the window in which a message is written and stores it in its area, with copies in the
 * crosspost areas. Execute handles one message: Prepare fills the window and opens the base MB,
 * entering the text field builds the text from the template, Save writes it, and done closes the
 * window through FormClose. One window serves the whole session, so Prepare has to reset what the
 * previous message left. open_ is true from Prepare to FormClose, and MsgSaved decides both the
 * answer and whether closing asks about unsaved text.
 */
#include "Editor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

#include "AddrBook.h"
#include "AreaBase.h"
#include "Common.h"
#include "EchoTossLog.h"
#include "FTIni.h"
#include "FileIO.h"
#include "FormState.h"
#include "Icons.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "MsgBoxes.h"
#include "MsgText.h"
#include "MyTpl.h"
#include "NodeList.h"
#include "NodelistWindow.h"
#include "ReceiptOffer.h"
#include "SpellCheck.h"
#include "Spelling.h"
#include "UnitAttr.h"

namespace kestro {

namespace {

const char* const kSection = "TFormEditor";
constexpr int kToNameNetmailWidth = 310;
constexpr int kToNameEchomailWidth = 468;
constexpr int kAddrWidth = 150;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string S(const QString& s)
{
    return s.toStdString();
}

// Looks at the characters only: "2:5020/1042.1" passes, "Node 5" does not. Whether the text is a
// valid address is left to CreateFromString, which ToNameExit calls next.
bool IsAddressText(const QString& text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char(':'))
            return false;
    return true;
}

// The event must be a focus event, as it is cast unchecked; eventFilter tests the type first.
bool IsRealFocusChange(QEvent* event)
{
    // Another window or a popup taking the focus is no leaving of the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TFormEditor::TFormEditor(TAppSession& session, QWidget* parent) : QDialog(parent), Session(session)
{
    setObjectName(QStringLiteral("FormEditor"));
    Session.Hooks.Serve(this);
    // The actions come first because CreateWidgets puts them into the menus and the toolbar and
    // connects them to the text field.
    CreateActions();
    CreateWidgets();
    resize(640, 480);
    // The area window's clock runs in the editor's status bar while the editor is in front, and
    // its return from the tray brings the editor back too.
    connect(&Session.Signals, &TSessionSignals::ClockTick, this, [this](const QString& now) {
        if (QApplication::activeWindow() == this) StatusPanels[3]->setText(now);
    });
    connect(&Session.Signals, &TSessionSignals::RestoredFromTray, this, [this] {
        if (isVisible()) showNormal();
    });
}

namespace {

// The editor as the reader reaches it: the session's one editor window.
class TEditorLinkImpl : public TEditorLink {
public:
    explicit TEditorLinkImpl(TAppSession& session) : session_(session) {}
    // Each call asks Instance for the window, so linking the editor creates no window; the first
    // use does.
    int Execute(TEditorMode mode, ftn::TArea* targetArea, const TEditorFields& fields,
                const TOrigMsgInfo& orig) override
    {
        return TFormEditor::Instance(session_)->Execute(mode, targetArea, fields, orig);
    }
    QString TemplateChoice() override { return TFormEditor::Instance(session_)->TemplateChoice; }
    // Takes effect with the next Execute, since Prepare reads TemplateChoice when it picks the
    // template. Prepare does not reset it, so the choice holds for later messages too.
    void SetTemplateChoice(const QString& file) override
    {
        TFormEditor::Instance(session_)->TemplateChoice = file;
    }
    bool OfferReceipt(QWidget* parent, ftn::TMsgBase& base, const ftn::TArea& area) override
    {
        return kestro::OfferReceipt(parent, session_, base, area);
    }
    // The number is that of the last save; Prepare sets it back to 0, so 0 means that nothing was
    // saved.
    int SavedMsgNo() override { return TFormEditor::Instance(session_)->SavedMsgNo; }

private:
    TAppSession& session_;
};

}  // namespace

// Has to run before anything uses session.Editor. The object keeps a reference to the session that
// owns it.
void LinkEditor(TAppSession& session)
{
    session.Editor = std::make_unique<TEditorLinkImpl>(session);
}

TFormEditor::~TFormEditor() {}

TFormEditor* TFormEditor::Instance(TAppSession& session)
{
    return session.SingleWindow<TFormEditor>(
        [&] { return new TFormEditor(session, session.MainWindow); });
}

void TFormEditor::CreateActions()
{
    // Creates the action and stores it in the member passed by reference. The tooltip is the
    // caption without "&" and dots plus the shortcut: "&Nodelist..." with Alt+N becomes "Nodelist
    // (Alt+N)".
    auto make = [this](QAction*& action, const char* name, const char* caption,
                       const QKeySequence& key, QIcon icon = QIcon()) {
        action = new QAction(icon, QString::fromLatin1(caption), this);
        action->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) action->setShortcut(key);
        QString hint = QString::fromLatin1(caption).remove(QLatin1Char('&'));
        if (hint.endsWith(QLatin1String("..."))) hint.chop(3);
        action->setToolTip(key.isEmpty()
                               ? hint
                               : hint + QStringLiteral(" (") +
                                     key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        // Adding the action to the window itself makes its shortcut work there, independent of
        // menu and toolbar.
        addAction(action);
    };
    make(MessageSave, "MessageSave", "&Save", Qt::Key_F2, ToolIcon("document-save"));
    make(MessageAttributes, "MessageAttributes", "&Attributes", QKeySequence(Qt::ALT | Qt::Key_A),
         ToolIcon("document-properties"));
    make(FileNodelist, "FileNodelist", "&Nodelist...", QKeySequence(Qt::ALT | Qt::Key_N),
         ToolIcon("system-search"));
    make(FileAddrBook, "FileAddrBook", "Address &book...", QKeySequence(Qt::ALT | Qt::Key_B),
         ToolIcon("x-office-address-book"));
    make(FileAttach, "FileAttach", "&Attach file...", QKeySequence(), ToolIcon("mail-attachment"));
    make(FileInsert, "FileInsert", "&Insert from file...", QKeySequence(), ToolIcon("insert-text"));
    make(MessageWordWrap, "MessageWordWrap", "&Word wrap", QKeySequence(),
         ToolIcon("format-text-wrap"));
    MessageWordWrap->setCheckable(true);
    make(EditUndelete, "EditUndelete", "&Undelete", QKeySequence(Qt::CTRL | Qt::Key_Z),
         ToolIcon("edit-undo"));
    make(EditRedo, "EditRedo", "&Redo", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z),
         ToolIcon("edit-redo"));
    make(EditCut, "EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), ToolIcon("edit-cut"));
    make(EditCopy, "EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), ToolIcon("edit-copy"));
    make(EditPaste, "EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
         ToolIcon("edit-paste"));
    make(EditDelete, "EditDelete", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
         ToolIcon("edit-delete"));
    make(EditSelectAll, "EditSelectAll", "Se&lect all", QKeySequence(),
         ToolIcon("edit-select-all"));
    // Escape goes through reject and so through done, which asks before it drops unsaved text.
    make(FileExitItem, "FileExitItem", "E&xit", QKeySequence(Qt::Key_Escape),
         ToolIcon("application-exit"));
    make(MessageSpellCheck, "MessageSpellCheck", "Check &spelling...", QKeySequence(Qt::Key_F7),
         ToolIcon("tools-check-spelling"));

    connect(MessageSave, &QAction::triggered, this, &TFormEditor::MessageSaveExecute);
    connect(MessageAttributes, &QAction::triggered, this, &TFormEditor::MessageAttributesExecute);
    connect(FileAddrBook, &QAction::triggered, this, &TFormEditor::FileAddrBookExecute);
    connect(FileNodelist, &QAction::triggered, this, &TFormEditor::FileNodelistExecute);
    connect(FileAttach, &QAction::triggered, this, &TFormEditor::FileAttachExecute);
    connect(FileInsert, &QAction::triggered, this, &TFormEditor::FileInsertExecute);
    connect(FileExitItem, &QAction::triggered, this, [this] { reject(); });
    connect(MessageSpellCheck, &QAction::triggered, this, &TFormEditor::MessageSpellCheckExecute);
}

void TFormEditor::CreateWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MainMenu"));
    QMenu* file = MenuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(FileAddrBook);
    file->addAction(FileNodelist);
    file->addAction(FileAttach);
    file->addAction(FileInsert);
    file->addSeparator();
    file->addAction(FileExitItem);
    QMenu* edit = MenuBar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->addAction(EditUndelete);
    edit->addAction(EditRedo);
    edit->addSeparator();
    edit->addAction(EditCut);
    edit->addAction(EditCopy);
    edit->addAction(EditPaste);
    edit->addAction(EditDelete);
    edit->addSeparator();
    edit->addAction(EditSelectAll);
    QMenu* message = MenuBar->addMenu(QStringLiteral("&Message"));
    message->setObjectName(QStringLiteral("MessageMenu"));
    message->addAction(MessageSave);
    message->addAction(MessageAttributes);
    message->addSeparator();
    message->addAction(MessageWordWrap);
    message->addSeparator();
    message->addAction(MessageSpellCheck);
    MessageSpellLanguage = message->addMenu(QStringLiteral("Spelling &language"));
    MessageSpellLanguage->setObjectName(QStringLiteral("MessageSpellLanguage"));
    connect(MessageSpellLanguage, &QMenu::aboutToShow, this, [this] {
        // The installed dictionaries, rebuilt each time, the current language checked.
        MessageSpellLanguage->clear();
        QStringList tags;
        for (const std::string& tag : Session.Spelling().Languages()) tags << Q(tag);
        // The entry for no checking stands last, after the installed languages, and is handled by
        // SetSpellLanguage like them.
        tags << QString::fromLatin1(kSpellNone);
        for (const QString& tag : tags) {
            QAction* item = MessageSpellLanguage->addAction(tag);
            item->setCheckable(true);
            item->setChecked(Spelling && Spelling->Language() == tag);
            // The tag is captured by value, because the item is triggered long after the loop has
            // ended.
            connect(item, &QAction::triggered, this, [this, tag] { SetSpellLanguage(tag); });
        }
    });
    layout->setMenuBar(MenuBar);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBarEditor"));
    ToolBar->setIconSize(QSize(20, 20));
    ToolBar->addAction(MessageSave);
    ToolBar->addAction(MessageAttributes);
    ToolBar->addAction(FileAddrBook);
    ToolBar->addAction(FileNodelist);
    ToolBar->addAction(FileAttach);
    ToolBar->addAction(FileInsert);
    ToolBar->addAction(MessageWordWrap);
    ToolBar->addSeparator();
    ToolBar->addAction(EditUndelete);
    ToolBar->addAction(EditRedo);
    ToolBar->addSeparator();
    ToolBar->addAction(EditCut);
    ToolBar->addAction(EditCopy);
    ToolBar->addAction(EditPaste);
    ToolBar->addAction(EditDelete);
    layout->addWidget(ToolBar);

    auto* header = new QGridLayout();
    header->setContentsMargins(6, 2, 6, 2);
    header->setHorizontalSpacing(8);
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setBuddy(buddy);
        return l;
    };
    EditFromName = new QComboBox(this);
    EditFromName->setObjectName(QStringLiteral("EditFromName"));
    EditFromName->setEditable(true);
    // Text typed into the box stays in its edit field; Enter must not add it to the list of
    // configured names.
    EditFromName->setInsertPolicy(QComboBox::NoInsert);
    EditFromName->setFixedWidth(kToNameNetmailWidth);
    EditFromAddr = new QComboBox(this);
    EditFromAddr->setObjectName(QStringLiteral("EditFromAddr"));
    EditFromAddr->setEditable(true);
    EditFromAddr->setInsertPolicy(QComboBox::NoInsert);
    EditFromAddr->setFixedWidth(kAddrWidth);
    EditToName = new QLineEdit(this);
    EditToName->setObjectName(QStringLiteral("EditToName"));
    EditToName->setFixedWidth(kToNameNetmailWidth);
    EditToAddr = new QLineEdit(this);
    EditToAddr->setObjectName(QStringLiteral("EditToAddr"));
    EditToAddr->setFixedWidth(kAddrWidth);
    EditSubj = new QLineEdit(this);
    EditSubj->setObjectName(QStringLiteral("EditSubj"));
    EditSubj->setMinimumWidth(kToNameEchomailWidth);
    // The address fields take only what an FTN address is written with.
    auto* addrChars =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9./:]*")), this);
    EditFromAddr->setValidator(addrChars);
    EditToAddr->setValidator(addrChars);

    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* box = new QHBoxLayout();
        box->setSpacing(8);
        for (QWidget* w : widgets) box->addWidget(w);
        box->addStretch(1);
        return box;
    };
    header->addWidget(label("From:", EditFromName), 0, 0);
    header->addLayout(row({EditFromName, EditFromAddr}), 0, 1);
    header->addWidget(label("To:", EditToName), 1, 0);
    header->addLayout(row({EditToName, EditToAddr}), 1, 1);
    header->addWidget(label("Subj:", EditSubj), 2, 0);
    auto* subjRow = new QHBoxLayout();
    subjRow->addWidget(EditSubj, 1);
    header->addLayout(subjRow, 2, 1);
    header->setColumnStretch(1, 1);
    layout->addLayout(header);

    Editor = new QPlainTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    Editor->setTabChangesFocus(false);
    // The highlighter works on the text field, so the field has to exist first. Prepare sets its
    // checker and language for each message.
    Spelling = new TSpellHighlighter(Editor, &Session.Spelling());
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The spelling items of the word under the pointer come first.
        std::unique_ptr<QMenu> menu(Editor->createStandardContextMenu(pos));
        // The word is found from the mouse position and not from the caret, which a right click
        // need not move.
        if (Spelling) Spelling->AddMenuItems(menu.get(), Editor->cursorForPosition(pos).position());
        // exec returns when the menu has closed, so the menu can be deleted at the end of this
        // block.
        menu->exec(Editor->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(Editor, 1);

    StatusBarMessage = new QWidget(this);
    StatusBarMessage->setObjectName(QStringLiteral("StatusBarMessage"));
    auto* status = new QHBoxLayout(StatusBarMessage);
    status->setContentsMargins(2, 0, 2, 2);
    status->setSpacing(2);
    // A width of 0 marks the panel that takes the remaining space. That is panel 2, which shows
    // the spelling state and the wait for the tosser; panel 0 is the position, 1 the insert mode
    // and 3 the clock.
    const int widths[4] = {50, 60, 0, 50};
    const char* texts[4] = {"1: 1", "Insert", "", "00:00:00"};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(QString::fromLatin1(texts[i]), StatusBarMessage);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (widths[i] > 0) {
            // The panels grow with the font, so that the clock and a long position fit.
            panel->setMinimumWidth(widths[i]);
            panel->setAlignment(i == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }
        status->addWidget(panel, widths[i] > 0 ? 0 : 1);
        StatusPanels[i] = panel;
    }
    layout->addWidget(StatusBarMessage);

    setTabOrder(EditFromName, EditFromAddr);
    setTabOrder(EditFromAddr, EditToName);
    setTabOrder(EditToName, EditToAddr);
    setTabOrder(EditToAddr, EditSubj);
    setTabOrder(EditSubj, Editor);

    // For the two boxes the filter sits on the inner line edit, because that is the widget that
    // gets the keys and the focus.
    for (QWidget* w : {static_cast<QWidget*>(EditFromName->lineEdit()),
                       static_cast<QWidget*>(EditFromAddr->lineEdit()),
                       static_cast<QWidget*>(EditToName), static_cast<QWidget*>(EditToAddr),
                       static_cast<QWidget*>(EditSubj), static_cast<QWidget*>(Editor)})
        w->installEventFilter(this);
    // Mouse events of the text field arrive at its viewport, so the position display needs a
    // filter there too.
    Editor->viewport()->installEventFilter(this);

    connect(EditUndelete, &QAction::triggered, Editor, &QPlainTextEdit::undo);
    connect(EditRedo, &QAction::triggered, Editor, &QPlainTextEdit::redo);
    connect(EditCut, &QAction::triggered, Editor, &QPlainTextEdit::cut);
    connect(EditCopy, &QAction::triggered, Editor, &QPlainTextEdit::copy);
    connect(EditPaste, &QAction::triggered, Editor, &QPlainTextEdit::paste);
    // textCursor returns a copy, but removing text through it changes the document itself.
    connect(EditDelete, &QAction::triggered, this,
            [this] { Editor->textCursor().removeSelectedText(); });
    connect(EditSelectAll, &QAction::triggered, Editor, &QPlainTextEdit::selectAll);
    // Connected to toggled and not to triggered, so that setChecked in Prepare switches the
    // wrapping as well.
    connect(MessageWordWrap, &QAction::toggled, this, [this](bool on) {
        Editor->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    connect(Editor, &QPlainTextEdit::textChanged, this, &TFormEditor::UpdateActions);
    connect(EditToName, &QLineEdit::textChanged, this, &TFormEditor::UpdateActions);
    connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, &TFormEditor::UpdateStatus);
    // Sets the first state by hand, since no text has changed yet to cause it.
    UpdateActions();
}

// Blocks until the window is closed. The answer is taken from MsgSaved and not from the dialog's
// result, so a message that was stored counts as Accepted whichever way the window ended.
int TFormEditor::Execute(TEditorMode mode, ftn::TArea* targetArea, const TEditorFields& fields,
                         const TOrigMsgInfo& orig)
{
    Prepare(mode, targetArea, fields, orig);
    ExecDialog(this);
    // A window that the run left without closing it (a test that ends the run) is closed now.
    if (open_) done(Rejected);
    return MsgSaved ? Accepted : Rejected;
}

void TFormEditor::Prepare(TEditorMode mode, ftn::TArea* targetArea, const TEditorFields& fields,
                          const TOrigMsgInfo& orig)
{
    if (!targetArea) ftn::AssertionFailure("Editor", __LINE__);
    // Closes the base and deletes the attribute dialog of a message still open; without this the
    // new FormAttr and the new open below would come on top of the old ones.
    if (open_) FormClose();
    // Only the pointer is kept, so the area must live as long as the window is open.
    area_ = targetArea;
    Mode = mode;
    TargetArea = Q(targetArea->Name);
    OrigMsg = orig;
    // Reset first, so that without area definitions no template, name, tearline or origin of the
    // previous area remains.
    areaDef_ = ftn::TAreaInfo();
    if (Session.AreaDefs) ReadAreaDef(*Session.AreaDefs, targetArea->Name, areaDef_);
    {
        // The spelling language: the area's, else the profile's, else the user's locale's.
        Spelling->SetChecker(&Session.Spelling());
        const std::string areaLanguage =
            Session.AreaDefs ? Session.AreaDefs->ReadString(targetArea->Name, "SpellLanguage", "")
                             : std::string();
        const std::string profileLanguage =
            Session.Configuration ? Session.Configuration->Text(settings::SpellLanguage)
                                  : std::string();
        SetSpellLanguage(Q(ChooseSpellLanguage(areaLanguage, profileLanguage, Session.Spelling(),
                                               LocaleFromEnvironment())));
    }

    // What the reader prepares: an empty text and the header fields of the mode.
    Editor->clear();
    EditFromName->clear();
    EditFromAddr->clear();
    EditToName->setText(fields.ToName);
    EditToAddr->setText(fields.ToAddr);
    EditSubj->setText(fields.Subject);

    // The window as it was left, and the text area in the profile's fixed font and colours.
    if (Session.Settings) {
        ReadFormPlacement(this, *Session.Settings, QLatin1String(kSection));
        MessageWordWrap->setChecked(Session.Settings->ReadBool(kSection, "WordWrap", false));
        Editor->setFont(Session.Profile.FixedFont.Font);
    }
    if (Session.Configuration) {
        QPalette palette = Editor->palette();
        QColor color;
        // A colour text that cannot be read leaves the palette's present colour in place.
        if (ColorFromText(Q(Session.Configuration->Colors.Value("NormalText")), color))
            palette.setColor(QPalette::Text, color);
        if (ColorFromText(Q(Session.Configuration->Colors.Value("Background")), color))
            palette.setColor(QPalette::Base, color);
        Editor->setPalette(palette);
    }
    // The insert mode is the run's, whichever message set it.
    Editor->setOverwriteMode(!InsertMode);
    // Has to be false again before UpdateActions runs at the end; a true value left from the last
    // message would keep Save disabled.
    MsgSaved = false;
    SavedMsgNo = 0;
    setResult(Rejected);
    // What the message starts with: its template, attributes, recipient, focus and sender.
    TDraftRequest request;
    request.Mode = mode;
    request.AreaStyle = targetArea->AreaStyle;
    request.Aka = &targetArea->Aka;
    request.TemplateChoice = S(TemplateChoice);
    request.AreaTemplate = areaDef_.TemplateName;
    request.AreaSysOpName = areaDef_.SysOpName;
    request.FromName = S(fields.FromName);
    request.FromAddr = S(fields.FromAddr);
    request.ToName = S(fields.ToName);
    request.ToAddr = S(fields.ToAddr);
    request.SrcAttr = orig.SrcAttr;
    // May be null; the draft then starts from empty name and address lists and the Local attribute
    // alone.
    const TConfiguration* configuration = Session.Configuration.get();
    const TDraftStart start =
        PrepareDraft(request, configuration ? configuration->Names : std::vector<std::string>(),
                     configuration ? configuration->Addresses : std::vector<std::string>(),
                     configuration ? configuration->DefaultAttr : ftn::TMsgAttrs{ftn::maLocal},
                     Session.Context.get());
    TemplateName = Q(start.TemplateName);
    // A new dialog for each message, deleted in FormClose, so no attributes carry over.
    FormAttr = new TFormAttr(this);
    FormAttr->Attributes = start.Attr;
    // Needs TemplateName, set just above.
    LoadWritingContext();
    // The editor's own base on the target area; short addresses complete from its AKA.
    open_ = true;
    // A copy in a member, because the base gets a pointer to it and the address fields complete
    // short input from it while the window is open.
    aka_ = targetArea->Aka;
    SetUpAreaBase(MB, *targetArea, Session, TBaseUser::Writer, &aka_);
    MB.SetPID(VersionInfo.ProductName + " " + VersionInfo.FileVersion);
    ShowErrors(this, [this] { MB.Open(); });
    setWindowTitle(TargetArea + QLatin1String(EditorCaption(mode)));
    // Netmail shows the To address; echomail hides it.
    if (targetArea->AreaStyle == ftn::asNetmail) {
        EditToName->setFixedWidth(kToNameNetmailWidth);
        EditToAddr->setVisible(true);
    } else if (targetArea->AreaStyle == ftn::asEcho) {
        EditToName->setFixedWidth(kToNameEchomailWidth);
        EditToAddr->setVisible(false);
    }
    // Replaces the name set from the fields above, because PrepareDraft may have settled on
    // another recipient.
    EditToName->setText(Q(start.ToName));
    // Remembered, because showEvent sets the focus again once the window is on the screen.
    initialFocus_ = start.FocusSubject ? static_cast<QWidget*>(EditSubj) : EditToName;
    initialFocus_->setFocus();
    if (configuration) {
        // The lists are filled before the sender is set: the first item added to an empty box
        // becomes its text and would overwrite a sender set earlier.
        for (const std::string& name : configuration->Names) EditFromName->addItem(Q(name));
        for (const std::string& addr : configuration->Addresses) EditFromAddr->addItem(Q(addr));
    }
    // Without a value from the draft the box keeps its first entry, the first configured name; the
    // address below works the same way.
    if (start.FromName) EditFromName->setEditText(Q(*start.FromName));
    if (start.FromAddr) EditFromAddr->setEditText(Q(*start.FromAddr));
    UpdateStatus();
    UpdateActions();
}

// Puts the template lines, taglines and origins into the session's context, where BuildMessageText
// picks them up. Without a context or configuration it does nothing.
void TFormEditor::LoadWritingContext()
{
    if (!Session.Context || !Session.Configuration) return;
    TExtCfg& context = *Session.Context;
    const std::string dir = S(Session.Profile.ProfileDir);
    std::string path = ftn::FindFileNoCase(dir, S(TemplateName));
    // No separator is added, so ProfileDir has to end with a slash. This path is used when no file
    // of that name is found in whatever case.
    if (path.empty()) path = dir + S(TemplateName);
    listCache_.Load(path, context.TemplateLines);
    LoadListSetting(Session.Configuration->Text(settings::Tagline), dir, context.Taglines,
                    listCache_);
    LoadListSetting(Session.Configuration->Text(settings::Origin), dir, context.Origins,
                    listCache_);
}

void TFormEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Prepare set the focus before the window was shown; it is set again here, after the base
    // class has done its part.
    if (initialFocus_) initialFocus_->setFocus(Qt::OtherFocusReason);
}

QStringList TFormEditor::TextLines() const
{
    // Splitting an empty text would give one empty line, so an empty document is answered with no
    // lines.
    if (!HasLines()) return {};
    return Editor->toPlainText().split(QLatin1Char('\n'));
}

// A document with no characters and a single block counts as empty; one line break already makes
// it a text. Save, the drop question and the building of the text rest on this.
bool TFormEditor::HasLines() const
{
    return !Editor->document()->isEmpty();
}

void TFormEditor::UpdateActions()
{
    // A message needs a recipient and a text, and can be saved once. Text changes call this by
    // signal, but a change of MsgSaved does not, so Save calls it itself.
    MessageSave->setEnabled(!EditToName->text().isEmpty() && HasLines() && !MsgSaved);
    // Lines inserted into an empty text would count as the message, and EditorEnter would then no
    // longer build it from the template.
    FileInsert->setEnabled(HasLines());
}

void TFormEditor::UpdateStatus()
{
    const QTextCursor cursor = Editor->textCursor();
    // Line and column count from 0 here and from 1 in the display: the start of the text is 0, 0
    // and shows as 1 and 1. InsertLinesAtCaretLine uses the stored line.
    CaretLine = cursor.blockNumber();
    CaretCol = cursor.positionInBlock();
    StatusPanels[0]->setText(QStringLiteral("  %1:  %2").arg(CaretLine + 1).arg(CaretCol + 1));
    StatusPanels[1]->setText(InsertMode ? QStringLiteral("Insert") : QStringLiteral("Overwrite"));
}

void TFormEditor::BuildMessageText()
{
    // Without context, configuration or areas the text stays empty, and the user writes without a
    // template.
    if (!Session.Context || !Session.Configuration || !Session.Areas) return;
    TTemplateSource source;
    FillFromProfile(source, *Session.Context, *Session.Configuration, *Session.Areas);
    // An area's own tearline and origin, set by hand in its definition, stand before the
    // profile's.
    if (!areaDef_.Tearline.empty()) source.Tearline = areaDef_.Tearline;
    if (!areaDef_.Origin.empty()) source.Origins = {areaDef_.Origin};
    source.Mode = Mode;
    source.TargetArea = S(TargetArea);
    source.ToName = S(EditToName->text());
    source.ToAddr = S(EditToAddr->text());
    source.Subject = S(EditSubj->text());
    // The quoted message and its data come from what the reader passed to Execute.
    source.OrigMsg = OrigMsg;
    TMessageText text;
    // The prefix kestro:: is needed because the method of the same name hides the function. On an
    // error the text stays empty, so the next entry into the field tries again.
    if (!ShowErrors(this, [&] { text = kestro::BuildMessageText(source); })) return;
    QStringList lines;
    for (const std::string& line : text.Lines) lines.append(Q(line));
    // Replaces the whole document and clears the undo history, so Undo does not go back to the
    // empty text.
    Editor->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor cursor(Editor->document()->findBlockByNumber(int(text.CaretLine)));
    cursor.movePosition(QTextCursor::StartOfBlock);
    // The column is held within the line. A block's length includes its line end: "Hello" has
    // length 6, so the caret goes to column 5 at most.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                        std::min<int>(int(text.CaretCol), cursor.block().length() - 1));
    Editor->setTextCursor(cursor);
    Editor->ensureCursorVisible();
}

void TFormEditor::ChooseFromAka()
{
    if (!Session.Configuration) return;
    // Picks the configured address that suits the recipient's. A negative answer leaves the
    // sender's address as it is.
    const int best = BestAka(Session.Configuration->Addresses, S(EditToAddr->text()), &aka_);
    if (best >= 0) EditFromAddr->setEditText(Q(Session.Configuration->Addresses[best]));
    // The context follows the field even when no address was chosen, as it does when the field
    // itself is left.
    if (Session.Context) Session.Context->FromAddr = S(EditFromAddr->currentText());
}

// Returns the name to use for a node: the nodelist's, or "SysOp" when the address is not listed,
// has no name or the lookup fails.
QString TFormEditor::LookupSysOp(const ftn::TFidoAddr& addr)
{
    ftn::TNodeData data;
    bool found = false;
    // A nodelist that is not open or cannot be read is reported ("Nodelist not opened"); the
    // name then stays the general one.
    ShowErrors(this, [&] {
        if (!Session.NodeList) throw ftn::ENodelistError("Nodelist not opened");
        found = Session.NodeList->Lookup(addr, data);
    });
    if (found && !data.SysOpName.empty()) return Q(data.SysOpName);
    return QStringLiteral("SysOp");
}

// Runs when the To address is left. It writes the address back in its full form, fills an empty
// name from the nodelist and picks the matching sender address. Text that is no address is
// reported and left as typed.
void TFormEditor::ToAddrExit()
{
    if (EditToAddr->text().isEmpty()) return;
    ftn::TFidoAddr addr;
    if (!ShowErrors(this,
                    [&] { addr = ftn::TFidoAddr::CreateFromString(S(EditToAddr->text()), &aka_); }))
        return;
    EditToAddr->setText(Q(addr.AsString()));
    // Only an empty name is filled; one the user typed stays.
    if (EditToName->text().isEmpty()) EditToName->setText(LookupSysOp(addr));
    ChooseFromAka();
}

void TFormEditor::ToNameExit()
{
    const QString name = EditToName->text();
    // An address typed as the name is moved to the address field, and the name becomes that of the
    // node's sysop.
    if (IsAddressText(name)) {
        ftn::TFidoAddr addr;
        if (!ShowErrors(this, [&] { addr = ftn::TFidoAddr::CreateFromString(S(name), &aka_); }))
            return;
        EditToAddr->setText(Q(addr.AsString()));
        // Echomail has no recipient address, so the field is emptied again and the sender's
        // address stays. The typed address served the name lookup alone.
        if (area_ && area_->AreaStyle == ftn::asEcho)
            EditToAddr->clear();
        else
            ChooseFromAka();
        EditToName->setText(LookupSysOp(addr));
        // The focus is still moving while this runs, so the jump to the subject waits for the next
        // pass of the event loop. With EditSubj as context the call is dropped if the field is
        // gone by then.
        QTimer::singleShot(0, EditSubj, [this] { EditSubj->setFocus(Qt::OtherFocusReason); });
    }
    // Read again, because the name may have been replaced just above.
    const QString now = EditToName->text();
    // A name with "@" is an Internet address: with the setting on, the message goes to the
    // configured gate and the name keeps the real recipient.
    if (!now.isEmpty() && now.contains(QLatin1Char('@')) && Session.Configuration &&
        Session.Configuration->Bool(settings::EnableInternet)) {
        EditToAddr->setText(Q(Session.Configuration->Text(settings::InternetGate)));
        QTimer::singleShot(0, EditSubj, [this] { EditSubj->setFocus(Qt::OtherFocusReason); });
    }
}

void TFormEditor::EditorEnter()
{
    // The template may use the recipient, so without one the text is not built and the focus goes
    // back to the To field, delayed for the reason given in ToNameExit.
    if (EditToName->text().isEmpty()) {
        QTimer::singleShot(0, EditToName, [this] { EditToName->setFocus(Qt::OtherFocusReason); });
        return;
    }
    // Builds once only: on later entries the text is there and must not be overwritten.
    if (!HasLines()) BuildMessageText();
    UpdateStatus();
}

bool TFormEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == Editor) {
        // Coming back from another window or a menu is no entry, so the text is not built then.
        if (type == QEvent::FocusIn && IsRealFocusChange(event)) EditorEnter();
        // The answer decides who handles the key: true ends it here, false lets the text field act
        // on it.
        if (type == QEvent::KeyPress) return EditorKeyPress(static_cast<QKeyEvent*>(event));
        // By the release the field has carried out the key, so the position shown is the new one;
        // at the press it would be the one before.
        if (type == QEvent::KeyRelease) UpdateStatus();
        return QDialog::eventFilter(watched, event);
    }
    if (watched == Editor->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) UpdateStatus();
        return QDialog::eventFilter(watched, event);
    }
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // In the header fields Enter goes on to the next field. Returning true keeps the key from
        // the dialog, where it could press a default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    // From here on the event belongs to one of the header fields, because the text field and its
    // viewport have returned above.
    if (type == QEvent::FocusOut && IsRealFocusChange(event)) {
        if (watched == EditToAddr) ToAddrExit();
        if (watched == EditToName) ToNameExit();
        if (watched == EditFromAddr->lineEdit() && Session.Context)
            Session.Context->FromAddr = S(EditFromAddr->currentText());
    }
    return QDialog::eventFilter(watched, event);
}

// Handles the keys that the text field would treat differently. True means the key is done; false
// hands it to the field's own action.
bool TFormEditor::EditorKeyPress(QKeyEvent* event)
{
    UpdateStatus();
    // Keypad keys carry an extra modifier; without it they compare like the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    QTextCursor cursor = Editor->textCursor();
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        // InsertMode holds for the session, as Prepare applies it to the next message too.
        InsertMode = !InsertMode;
        Editor->setOverwriteMode(!InsertMode);
        UpdateStatus();
        return true;
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && !cursor.hasSelection()) {
        QTextBlock block = cursor.block();
        QTextBlock next = block.next();
        // Applies at the end of a line that has text and a line after it, which is where Delete
        // joins two lines.
        if (cursor.atBlockEnd() && !block.text().isEmpty() && next.isValid()) {
            std::string line = S(block.text()), following = S(next.text());
            // May change both texts to suit the join. On false the lines stay as they are and are
            // joined plainly.
            if (PrepareQuoteJoin(line, following)) {
                // The later line is changed first, so the start of the earlier one is still right
                // for the second step. Both changes stand in one edit block and are undone
                // together.
                QTextCursor edit(next);
                edit.beginEditBlock();
                edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                edit.insertText(Q(following));
                edit.setPosition(block.position());
                edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                edit.insertText(Q(line));
                edit.endEditBlock();
                // The caret goes back to the end of the first line, where the field's own Delete
                // then removes the line break. A block at position 10 with 4 characters has length
                // 5, so the end is 10 + 5 - 1 = 14.
                cursor.setPosition(block.position() + block.length() - 1);
                Editor->setTextCursor(cursor);
            }
        }
        return false;  // the key's own action joins the lines
    }
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
        EditDelete->trigger();
        return true;
    }
    if (key == Qt::Key_Y && mods == Qt::ControlModifier) {
        DeleteCaretLine();
        return true;
    }
    if (key == Qt::Key_U && mods == Qt::ControlModifier) {
        UndeleteLine();
        return true;
    }
    // Tab is typed into the text, so Shift+Tab is the key that leaves the field, going on to the
    // next one. Qt reports it as Key_Backtab or as Tab with Shift.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        focusNextChild();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (mods == Qt::NoModifier || mods == Qt::KeypadModifier)) {
        // The prefix is derived from the whole line the caret is in. It is empty when the line
        // asks for no continuation, and Enter then breaks the line as usual.
        const QString prefix = Q(QuoteContinuation(S(cursor.block().text())));
        if (!prefix.isEmpty()) {
            // Break and prefix form one undo step. The text behind the caret moves to the new line
            // and stands after the prefix.
            cursor.beginEditBlock();
            cursor.insertBlock();
            cursor.insertText(prefix);
            cursor.endEditBlock();
            Editor->setTextCursor(cursor);
            return true;
        }
        return false;
    }
    const QString text = event->text();
    // The switch is for networks that no longer need the Latin letters.
    const bool replace =
        !Session.Configuration || Session.Configuration->Bool(settings::ReplaceTypedCyrillic);
    // Keys without text and longer input, such as a pair of surrogates, are left alone.
    if (replace && text.size() == 1) {
        const char32_t c = text.at(0).unicode();
        const char32_t replaced = ReplaceTypedLetter(c);
        if (replaced != c) {
            QKeyEvent latin(QEvent::KeyPress, event->key(), event->modifiers(),
                            QString(QChar(char16_t(replaced))));
            // The new event passes through this filter again. It ends there because
            // ReplaceTypedLetter has to leave a letter that it produced unchanged; otherwise the
            // two would call each other without end.
            QCoreApplication::sendEvent(Editor, &latin);
            return true;
        }
    }
    return false;
}

// Removes the caret's line with one line break, so that no empty line stays behind, and keeps its
// text for UndeleteLine.
void TFormEditor::DeleteCaretLine()
{
    QTextCursor cursor = Editor->textCursor();
    const QTextBlock block = cursor.block();
    // The newest line stands first, so UndeleteLine brings lines back in reverse order. Prepare
    // does not empty the list, so a line can be carried into another message.
    DeletedLines.prepend(block.text());
    cursor.beginEditBlock();
    if (block.next().isValid()) {
        // From the start of this line to the start of the next, which takes the break behind it:
        // in "ab", "cd" the first line goes from 0 to 3 and "cd" is left.
        cursor.setPosition(block.position());
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (block.previous().isValid()) {
        // The last line has no break behind it, so the one before it goes: in "ab", "cd" the
        // second line starts at 3 with length 3, and 2 to 5 is removed, leaving "ab".
        cursor.setPosition(block.previous().position() + block.previous().length() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
        // The sole line has no break to remove; its text goes and an empty document is left.
        cursor.setPosition(block.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    cursor.endEditBlock();
    Editor->setTextCursor(cursor);
}

void TFormEditor::UndeleteLine()
{
    if (DeletedLines.isEmpty()) return;
    const QString line = DeletedLines.takeFirst();
    QTextCursor cursor = Editor->textCursor();
    const int column = cursor.positionInBlock();
    const int start = cursor.block().position();
    // The line goes in above the caret's line, text and break as one undo step.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.insertText(line);
    cursor.insertBlock();
    cursor.endEditBlock();
    // The caret keeps its column on the restored line, cut to its length: column 10 on a line of 3
    // characters becomes 3.
    cursor.setPosition(start + std::min<int>(column, int(line.size())));
    Editor->setTextCursor(cursor);
}

// Puts the lines above line CaretLine, each followed by a break, so that line itself is pushed
// down unchanged.
void TFormEditor::InsertLinesAtCaretLine(const QStringList& lines)
{
    if (lines.isEmpty()) return;
    QTextBlock block = Editor->document()->findBlockByNumber(CaretLine);
    // The stored number may lie beyond the end of the text; the last line is used then.
    if (!block.isValid()) block = Editor->document()->lastBlock();
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    for (const QString& line : lines) {
        cursor.insertText(line);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
}

// Returns an empty list when the user cancels, which the callers take as nothing to do.
QStringList TFormEditor::ChooseFiles(const QString& title, bool several)
{
    QFileDialog dialog(this, title);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    // Every file, names without a dot too.
    dialog.setNameFilter(QStringLiteral("All files (*)"));
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(QString());
    if (ExecDialog(&dialog) != Accepted) return {};
    return dialog.selectedFiles();
}

void TFormEditor::MessageAttributesExecute()
{
    if (FormAttr) ExecDialog(FormAttr);
}

void TFormEditor::FileAddrBookExecute()
{
    TFormAddressBook* book = TFormAddressBook::Instance(Session, this);
    // The book answers Accepted only for a chosen row; its OK button saves the book and ends here
    // without touching the fields.
    if (ExecDialog(book) != Accepted) return;
    EditToName->setText(book->ChosenName);
    EditToAddr->setText(book->ChosenAddr);
}

void TFormEditor::FileNodelistExecute()
{
    // The window searches for what the To fields hold: the name, else the address.
    TFormNodelist* browser = TFormNodelist::Instance(Session, this);
    browser->Prepare(TFormNodelist::nmChoose,
                     EditToName->text().isEmpty() ? EditToAddr->text() : EditToName->text());
    if (ExecDialog(browser) != Accepted) return;
    // A reference into the browser window, so it is read here before the window is used again.
    const ftn::TNodeData& node = browser->Chosen();
    EditToName->setText(node.SysOpName.empty() ? QStringLiteral("SysOp") : Q(node.SysOpName));
    EditToAddr->setText(Q(ftn::TFidoAddr::CreateFromRec(node.Addr).AsString()));
    // The recipient's address has changed in code, which causes no leaving of the field, so the
    // sender's address is chosen here.
    ChooseFromAka();
    EditSubj->setFocus(Qt::OtherFocusReason);
}

void TFormEditor::FileAttachExecute()
{
    const QStringList files = ChooseFiles(QStringLiteral("Choose file(s) for attach"), true);
    if (files.isEmpty()) return;
    // The short form of a path is the path itself here.
    const QString path = files.first();
    // Counted in characters and not in bytes, because Save cuts the subject to the same number of
    // characters.
    if (ftn::Utf8Length(S(path)) > kMaxSubjectChars) {
        // A cut path would name a file that does not exist, and the attachment would be lost.
        ShowError(this, QStringLiteral("The path of the file is longer than the %1 characters a "
                                       "subject holds:\n%2")
                            .arg(kMaxSubjectChars)
                            .arg(path));
        return;
    }
    // An attachment is expressed by the subject holding the path and the attribute below telling
    // that it is a file.
    EditSubj->setText(path);
    if (FormAttr) FormAttr->Attributes.Include(ftn::maFileAttached);
}

void TFormEditor::FileInsertExecute()
{
    // UpdateStatus may set CaretLine anew while the file dialog is open, so the line is kept here
    // and put back before the insertion.
    const int32_t line = CaretLine;
    const QStringList files = ChooseFiles(QStringLiteral("Choose file for insert"), false);
    if (files.isEmpty()) return;
    std::vector<std::string> read;
    // A file that cannot be read leaves the text unchanged.
    if (!ReadLinesFile(S(files.first()), read)) return;
    QStringList lines;
    for (const std::string& l : read) lines.append(Q(l));
    CaretLine = line;
    InsertLinesAtCaretLine(lines);
}

void TFormEditor::RefreshAreaRow(const QString& areaName)
{
    if (Session.AreaWindow) Session.AreaWindow->RefreshArea(areaName);
}

TPostHooks TFormEditor::SaveHooks()
{
    // The hooks hold this window by pointer. The post that gets them is local to Save, so they do
    // not outlive it.
    TPostHooks hooks;
    // Nothing is replaced silently: the characters the base's set lacks are named first.
    hooks.ConfirmLost = [this](const ftn::TCodePage& charset, const std::string& lost) {
        return AskYesNo(this, QStringLiteral("The character set %1 lacks these characters, which "
                                             "would be written as \"?\": %2\nWrite the message?")
                                  .arg(QString::fromLatin1(charset.Name()), Q(lost)));
    };
    // Marked only once the message is in the base, so that a failed write runs no tosser.
    hooks.MarkPending = [this](ftn::TAreaStyle kind) {
        if (kind == ftn::asNetmail)
            Session.NetmailPending = true;
        else
            Session.EchomailPending = true;
    };
    hooks.Recount = [this](const std::string& areaTag) { RefreshAreaRow(Q(areaTag)); };
    hooks.WaitingForTosser = [this](int pid) {
        StatusPanels[2]->setText(
            QStringLiteral("Waiting for the tosser to end (process %1)").arg(pid));
        // setText alone would show the text with the next pass of the event loop; repaint draws it
        // at once, before the wait goes on.
        StatusPanels[2]->repaint();
    };
    return hooks;
}

// Writes the message and then its copies, and tells where it stopped. BeforeWrite means nothing
// was stored, WriteFailed that the store threw, and CopyFailed that the message is in its base but
// a copy is not.
TFormEditor::TSaveStop TFormEditor::Save()
{
    const bool netmail = MB.AreaStyle() == ftn::asNetmail;
    TPostDraft draft;
    // Both addresses are read first, so that one that does not parse stops the save before
    // anything is written. The To address is read for netmail alone.
    const bool parsed = ShowErrors(this, [&] {
        draft.FromAddr = ftn::TFidoAddr::CreateFromString(S(EditFromAddr->currentText()), &aka_);
        if (netmail) draft.ToAddr = ftn::TFidoAddr::CreateFromString(S(EditToAddr->text()), &aka_);
    });
    if (!parsed) return TSaveStop::BeforeWrite;
    draft.HasToAddr = netmail;
    // Names and subject are cut by characters to the sizes given; a longer text is shortened here
    // and stays whole in the window.
    draft.FromName = CutChars(S(EditFromName->currentText()), kMaxNameChars);
    draft.ToName = CutChars(S(EditToName->text()), kMaxNameChars);
    draft.Subject = CutChars(S(EditSubj->text()), kMaxSubjectChars);
    draft.Attr = FormAttr ? FormAttr->Attributes : ftn::TMsgAttrs{ftn::maLocal};
    // A reply link is a message number and has meaning only inside its own base, so replies and
    // comments in another area go without it.
    if (Mode == TEditorMode::Reply || Mode == TEditorMode::Comment)
        draft.ReplyTo = OrigMsg.SrcMsgNum;
    // A reply names the message it answers; a comment names the one that message replied to. The
    // IDs work across areas, so the other-area modes have them too. New and changed messages get
    // none here.
    if (Mode == TEditorMode::Reply || Mode == TEditorMode::ReplyOtherArea)
        draft.ReplyId = OrigMsg.SrcMsgId;
    else if (Mode == TEditorMode::Comment || Mode == TEditorMode::CommentOtherArea)
        draft.ReplyId = OrigMsg.SrcReplyId;
    // The text in the window is left as it is, so that nothing is lost when the write fails.
    for (const QString& line : TextLines()) draft.Lines.push_back(S(line));
    // The draft is moved into the post and must not be used after this line.
    TPost post(std::move(draft), SaveHooks());
    // A passthrough area takes no copy: it has no base.
    post.ApplyCrosspost(S(TargetArea), [this](const std::string& word) {
        const ftn::TArea* a = Session.Areas ? Session.Areas->FindArea(word) : nullptr;
        return a && !a->Passthrough;
    });

    // Has to follow ApplyCrosspost, since it looks through the copy areas that this call found.
    if (!PrepareStore(post)) return TSaveStop::BeforeWrite;
    try {
        // A false answer without an exception means that nothing was written, so the window stays
        // open as after a bad address.
        if (!post.Store(MB, S(TargetArea))) return TSaveStop::BeforeWrite;
    } catch (const std::exception& e) {
        ShowError(this, QStringLiteral("Error writing to message base\n") + Q(e.what()));
        return TSaveStop::WriteFailed;
    }
    // Set before the copies are written: if a copy fails, Save is already disabled, so the message
    // cannot be stored twice, and closing does not ask whether to drop it.
    MsgSaved = true;
    SavedMsgNo = MB.CurrentNo();
    UpdateActions();
    // Noted after the store, so the log never names an area whose message was not written.
    if (MB.AreaStyle() == ftn::asEcho) NoteEchoTossLog(post, S(TargetArea));

    for (const std::string& name : post.CopyAreas()) {
        ftn::TArea* copyArea = Session.Areas ? Session.Areas->FindArea(name) : nullptr;
        if (!copyArea) continue;
        // The first failed copy ends the loop; copies written before it stay, those after it are
        // not tried.
        if (!WriteCopy(post, copyArea)) return TSaveStop::CopyFailed;
    }
    return TSaveStop::Saved;
}

bool TFormEditor::WriteCopy(TPost& post, ftn::TArea* area)
{
    const bool ok = ShowErrors(this, [&] {
        // A base of its own, because MB stays open on the target area.
        ftn::TMsgBase base;
        // A copy completes its addresses from the AKA of its own area.
        SetUpAreaBase(base, *area, Session, TBaseUser::Writer, &area->Aka);
        // Copies carry the same program ID as the message itself.
        base.SetPID(MB.PID());
        // A netmail copy goes to the recipient's address, else back to the sender's.
        const QString to =
            EditToAddr->text().isEmpty() ? EditFromAddr->currentText() : EditToAddr->text();
        post.StoreCopy(base, area->Name, S(to));
        base.Close();
    });
    if (!ok) return false;
    // Reached only when the copy was written and its base closed.
    if (area->AreaStyle == ftn::asEcho) NoteEchoTossLog(post, area->Name);
    return true;
}

bool TFormEditor::PrepareStore(TPost& post)
{
    // As kestro-cli post: the echo toss log that the post will name areas in is opened and
    // locked before anything is stored, so that one that cannot be written stops the save; the
    // store then waits for a running tosser.
    bool echo = MB.AreaStyle() == ftn::asEcho;
    for (const std::string& name : post.CopyAreas()) {
        const ftn::TArea* a = Session.Areas ? Session.Areas->FindArea(name) : nullptr;
        echo = echo || (a && a->AreaStyle == ftn::asEcho);
    }
    // The log named by the areas' configuration comes first; the profile's setting stands in when
    // that is empty.
    std::string log = Session.Areas ? Session.Areas->EchoTossLog() : std::string();
    if (log.empty() && Session.Configuration)
        log = Session.Configuration->Text(settings::EchoTossLog);
    // Set before the early return below, because a netmail store has to wait for the tosser as
    // well.
    if (Session.Areas) post.SetTosserLock(Session.Areas->TosserLockFile());
    if (!echo || log.empty()) return true;
    return ShowErrors(this, [&] { post.OpenEchoTossLog(log); });
}

void TFormEditor::NoteEchoTossLog(TPost& post, const std::string& areaTag)
{
    // The message is stored already: a log that cannot be written now is only reported.
    ShowErrors(this, [&] { post.NoteEchoToss(areaTag); });
}

bool TFormEditor::SaveMessage()
{
    return Save() == TSaveStop::Saved;
}

void TFormEditor::MessageSaveExecute()
{
    // Repeats the conditions of UpdateActions for calls that do not come from the menu, the
    // toolbar or the key.
    if (!MessageSave->isEnabled()) return;
    const TSaveStop stop = Save();
    // An address that is no address and a failed copy leave the window open; after a failed
    // write the close asks whether to drop the message, so that it is not lost unasked.
    if (stop == TSaveStop::Saved) done(Accepted);
    if (stop == TSaveStop::WriteFailed) done(Rejected);
}

// The closing paths of this window lead here: Escape through reject, the save and the end of
// Execute. If the user refuses to drop an unsaved text, the window stays open and nothing is
// released.
void TFormEditor::done(int result)
{
    if (open_ && HasLines() && !MsgSaved &&
        !AskOkCancel(this, QStringLiteral("Drop this message?")))
        return;
    // open_ is false once FormClose has run, so a second call neither asks nor closes again.
    if (open_) FormClose();
    // The answer says whether the message was written, however the window is closed.
    (void)result;
    QDialog::done(MsgSaved ? Accepted : Rejected);
}

void TFormEditor::FormClose()
{
    // Cleared first, so that done and Prepare see the message as closed.
    open_ = false;
    TExtCfg* context = Session.Context.get();
    // The sender's name is remembered for the next message, but not when the area has its own name
    // or when an existing message is changed: both would carry a name into messages it does not
    // belong to.
    if (context && areaDef_.SysOpName.empty() && Mode != TEditorMode::Change)
        context->FromName = S(EditFromName->currentText());
    MB.Close();
    delete FormAttr;
    // The other methods test this pointer, so it must not keep the address of the deleted dialog.
    FormAttr = nullptr;
    if (Session.Settings) {
        // Read back by Prepare under the same section, so the next message opens with this
        // placement and wrapping.
        WriteFormPlacement(this, *Session.Settings, QLatin1String(kSection));
        Session.Settings->WriteBool(kSection, "WordWrap", MessageWordWrap->isChecked());
    }
}

// Used by Prepare and by the language menu. Changing the language here keeps panel 2 in step with
// the checker.
void TFormEditor::SetSpellLanguage(const QString& tag)
{
    Spelling->SetLanguage(tag);
    StatusPanels[2]->setText(Spelling->StatusText());
}

void TFormEditor::MessageSpellCheckExecute()
{
    TSpellDialog dialog(Editor, Spelling, this);
    // Searches before the dialog is shown, so a text without misspelt words gets a line in the
    // status bar instead of an empty window.
    if (!dialog.FindNext()) {
        StatusPanels[2]->setText(Spelling->StatusText() +
                                 (Spelling->StatusText() == QStringLiteral("Spelling: off")
                                      ? QString()
                                      : QStringLiteral(", no misspelt words")));
        return;
    }
    ExecDialog(&dialog);
    // Clears a remark left by an earlier check, and shows the state after the dialog.
    StatusPanels[2]->setText(Spelling->StatusText());
}

}  // namespace kestro
