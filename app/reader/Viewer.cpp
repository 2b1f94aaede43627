#include "Viewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "AreaBase.h"
#include "AreaListModel.h"
#include "AreasList.h"
#include "FTIni.h"
#include "FormState.h"
#include "KestroCfg.h"
#include "Launch.h"
#include "MsgBoxes.h"
#include "MsgsList.h"
#include "NdlLokUp.h"
#include "QtText.h"
#include "SearchIndex.h"
#include "UnitTopicsList.h"

namespace kestro {

namespace {

// A message that asks the user for a confirmation of receipt is offered one when it is shown;
// after a receipt the base is read again (outside the showing), so that the new message counts.
void OfferAskedReceipt(TFormViewer* viewer)
{
    ftn::TArea* area = viewer->Area();
    if (area && viewer->Session.Editor &&
        viewer->Session.Editor->OfferReceipt(viewer, viewer->MB, *area))
        QTimer::singleShot(0, viewer, [viewer] { viewer->ReloadBase(true); });
}

// The settings section that LoadViewerOptions and SaveViewerOptions share; with another name, the
// stored placement, switches and header font would not be found.
const QString kSection = QStringLiteral("TFormViewer");

// The colour of a Colors entry (a decimal 00BBGGRRh number), black when it is no colour.
QColor ConfiguredColor(const TSession& session, const char* name)
{
    QColor c(Qt::black);
    if (session.Configuration) ColorFromText(Q(session.Configuration->Colors.Value(name)), c);
    return c;
}

// Shows the wait cursor for as long as the object lives, also when the scope is left by an
// exception. Override cursors form a stack, so each set needs exactly one restore; a copy would
// restore twice, hence the deleted copy operations.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Doubles each ampersand, since a menu takes a single one as the mark of a shortcut letter: "A&B"
// becomes "A&&B" and is displayed as "A&B".
QString NoAccelerator(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TFormViewer::TFormViewer(TAppSession& session, ftn::TArea* area, QWidget* parent)
    : QMainWindow(parent),
      Session(session),
      navBase_(
          MB,
          [this] { return Session.Configuration ? &Session.Configuration->TwitList : nullptr; }),
      Nav(navBase_),
      formMainObject_(session.MainWindow.data())
{
    FTN_ASSERT(area != nullptr, "Viewer");
    setObjectName(QStringLiteral("FormViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    Session.Adopt(this);
    OnMessageShown = OfferAskedReceipt;
    AreaName = Q(area->Name);
    aka_ = area->Aka;
    path_ = area->Path;
    style_ = area->Style;
    areaStyle_ = area->AreaStyle;
    setWindowTitle(AreaName + QStringLiteral(" (") + Q(aka_.AsString()) + QStringLiteral(")"));
    CreateActions();
    CreateWidgets();
    CreateMenus();
    ConnectCommands();
    resize(680, 520);
    // The window previews keys before its focused control (and closes with the area window).
    qApp->installEventFilter(this);
    if (formMainObject_) formMainObject_->installEventFilter(this);
}

TFormViewer::~TFormViewer()
{
    // The message list stores its settings through this window's session: it goes first, while
    // this window is whole.
    delete FormMsgsList;
    FormMsgsList = nullptr;
    if (MB.IsOpen()) MB.Close();
    Session.OpenViewers.Remove(this);
}

ftn::TArea* TFormViewer::Area() const
{
    return Session.Areas ? Session.Areas->FindArea(AreaName.toStdString()) : nullptr;
}

// A closed base counts as 0 messages, so callers can use one comparison for both an empty and an
// unopened area.
int TFormViewer::Count() const
{
    return MB.IsOpen() ? MB.MsgCount() : 0;
}

// ---- opening and closing ----

void TFormViewer::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window gets a show event each time it reappears, for instance after being minimised. The
    // flag limits the opening work to the first one, and it is set before FormShow because that
    // may open an error box and so run events.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFormViewer::FormShow()
{
    if (!FormMsgsList) FormMsgsList = new TFormMsgsList(this);
    if (Session.NextReaderReadsOn) Nav.GoingForward = true;
    Session.NextReaderReadsOn = false;
    LoadViewerOptions();
    TimerClock->start();
    MarkedMsgs.Clear();
    QPalette p = Viewer->palette();
    p.setColor(QPalette::Text, ConfiguredColor(Session, "NormalText"));
    p.setColor(QPalette::Base, ConfiguredColor(Session, "Background"));
    Viewer->setPalette(p);
    StatusPanels[1]->setText(Q(ftn::FormatDateTime("hh:nn:ss", ftn::Now())));
    Viewer->setFocus();
    OpenBase();
    // A template chosen in another reader's "Change template" menu holds for that reader's
    // messages only.
    if (Session.Editor) Session.Editor->SetTemplateChoice(QString());
}

void TFormViewer::OpenBase()
{
    if (ftn::TArea* area = Area(); area && area->Info)
        FormAreasList(Session)->Preselect = Q(area->Info->AreaReplyTo);
    // What a message leaves out of its addresses is completed from the area's address; the
    // area's character sets decide how the base's text is read (the message model decodes).
    SetUpAreaBase(MB, TBasePlace(AreaName.toStdString(), path_, style_, areaStyle_), Session,
                  TBaseUser::Reader, &aka_);
    try {
        MB.Open();
    } catch (const std::exception& e) {
        ClearView();
        ShowError(this, Q(e.what()));
        return;
    }
    ShowErrors(this, [this] {
        MB.Rewind();
        ShowStartMessage();
    });
}

void TFormViewer::ShowStartMessage()
{
    const bool autoNext =
        !Session.Configuration || Session.Configuration->Bool(settings::DispAutoNext);
    Follow(Nav.Start(Count() > 0 ? MB.GetLastRead() : 0, autoNext));
}

void TFormViewer::closeEvent(QCloseEvent* event)
{
    if (FormMsgsList && FormMsgsList->isVisible()) FormMsgsList->CloseList();
    FormTopicsList(Session)->Clear();
    ShowErrors(this, [this] {
        if (MB.IsOpen()) {
            if (MB.CurrentNo() > 0) MB.SetLastRead(MB.CurrentNo());
            MB.Close();
        }
    });
    if (MB.IsOpen()) MB.Close();
    ShowErrors(this, [this] { SaveViewerOptions(); });
    TimerClock->stop();
    if (TAreaWindowLink* areaWindow = Session.AreaWindow) {
        areaWindow->RefreshArea(AreaName);
        if (Session.Configuration &&
            Session.Configuration->Int(settings::ScanExecTime) == setAfterEchoExit) {
            if (Session.NetmailPending) areaWindow->RunTosserProgram(tkNetmail);
            if (Session.EchomailPending) areaWindow->RunTosserProgram(tkEchomail);
        }
    }
    // The window is gone for the area window at once, also before its deferred deletion: opening
    // the area again makes a new reader.
    Session.OpenViewers.Remove(this);
    event->accept();
}

void TFormViewer::LoadViewerOptions()
{
    HeaderFont = TFontInfo();
    HeaderFont.Font = font();
    if (Session.Settings) {
        ftn::TFTIniFile& s = *Session.Settings;
        ReadFormPlacement(this, s, kSection);
        ActionKludge->setChecked(s.ReadBool(kSection.toStdString(), "Kludge", false));
        WordWrapItem->setChecked(s.ReadBool(kSection.toStdString(), "WordWrap", false));
        ReadFont(s, kSection, QStringLiteral("HeaderFont"), HeaderFont);
    }
    Viewer->setLineWrapMode(WordWrapItem->isChecked() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    LayoutHeader();
}

void TFormViewer::SaveViewerOptions()
{
    if (!Session.Settings) return;
    ftn::TFTIniFile& s = *Session.Settings;
    WriteFormPlacement(this, s, kSection);
    s.WriteBool(kSection.toStdString(), "Kludge", ActionKludge->isChecked());
    s.WriteBool(kSection.toStdString(), "WordWrap", WordWrapItem->isChecked());
    WriteFont(s, kSection, QStringLiteral("HeaderFont"), HeaderFont);
}

// ---- showing a message ----

bool TFormViewer::IsTwit(ftn::TMailMsg* msg)
{
    return Session.Configuration && IsTwitMsg(Session.Configuration->TwitList, *msg);
}

void TFormViewer::DisplayMsg(ftn::TMailMsg* msg)
{
    const bool shown = ShowErrors(this, [&] {
        // The message given is the base's current one. A hidden message is passed over in the
        // direction of the last step, one message after the other, as the steps would do it.
        const TMsgNavigator::TOutcome outcome = Nav.Settle();
        if (outcome != TMsgNavigator::noShow) {
            UpdateActions();
            if (outcome == TMsgNavigator::noAskExit) AskExitArea();
            return;
        }
        msg = MB.Msg();
        const TWaitCursor wait;
        // What a search said ("Nothing found") is about the message shown before.
        StatusPanels[0]->clear();
        FillHeader(msg);
        FillBody(msg);
        msg->SetTimesRead(msg->GetTimesRead() + 1);
        UpdateSelected();
        UpdateActions();
        if (FormMsgsList && FormMsgsList->isVisible()) FormMsgsList->SelectCurrent();
    });
    // A message that could not be read leaves no text of the message shown before under its
    // header.
    if (!shown) Viewer->clear();
    if (OnMessageShown && MB.IsOpen() && MB.CurrentNo() > 0) OnMessageShown(this);
}

void TFormViewer::FillHeader(ftn::TMailMsg* msg)
{
    for (QLabel* l : {LabelFromName, LabelFromAddr, LabelToName, LabelToAddr})
        SetLabelColor(l, Qt::black);
    Nav.TakeLinks();
    QString num = QStringLiteral("%1 of %2").arg(MB.CurrentNo()).arg(Count());
    if (Nav.ReplyTo()) num += QStringLiteral("  -%1").arg(Nav.ReplyTo());
    for (int r : Nav.Replies()) num += QStringLiteral("  +%1").arg(r);
    LabelMsgNum->setText(num);

    const THeaderTexts header = HeaderTexts(*msg, areaStyle_);
    LabelFromName->setText(Q(header.FromName));
    LabelFromAddr->setText(Q(header.FromAddr));
    LabelToName->setText(Q(header.ToName));
    LabelToAddr->setText(Q(header.ToAddr));
    LabelToAddr->setVisible(areaStyle_ == ftn::asNetmail);
    LabelMsgWritten->setText(Q(header.Written));
    LabelMsgArrived->setText(Q(MsgDateLabel(msg->GetDateArrived())));
    LabelFlags->setText(Q(AttrLabels(msg->GetAttr())));
    const QString subject = Q(header.Subject);
    LabelSubj->setText(subject);
    LabelSubj->setToolTip(subject);

    const bool highlight =
        Session.Configuration && Session.Configuration->Bool(settings::DispLocalHigh);
    senderIsMe_ = false;
    if (highlight && Session.Configuration->IsMyName(msg->FromName) &&
        Session.Configuration->IsMyAddress(LabelFromAddr->text().toStdString())) {
        senderIsMe_ = true;
        SetLabelColor(LabelFromName, Qt::red);
        SetLabelColor(LabelFromAddr, Qt::red);
    }
    if (highlight && Session.Configuration->IsMyName(msg->ToName) &&
        Session.Configuration->IsMyAddress(LabelToAddr->text().toStdString())) {
        SetLabelColor(LabelToName, Qt::red);
        SetLabelColor(LabelToAddr, Qt::red);
    }
}

namespace {

// Word wrap lays out a line in a time that grows with the square of its longest run without a
// blank (a long encoded line, a line of one character repeated). The view breaks such a run
// after this many characters; the stored text stays as it is.
constexpr int kMaxShownRun = 1000;

// `text` with a line end put in after every kMaxShownRun characters of a run without blanks;
// `breaks` gets the positions of `text` before which one went in.
QString BreakLongRuns(const QString& text, std::vector<int>& breaks)
{
    breaks.clear();
    int run = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            run = 0;
        } else if (++run > kMaxShownRun && !c.isLowSurrogate()) {
            breaks.push_back(i);
            run = 1;
        }
    }
    if (breaks.empty()) return text;
    QString out;
    out.reserve(text.size() + qsizetype(breaks.size()));
    int from = 0;
    for (int b : breaks) {
        out += QStringView(text).mid(from, b - from);
        out += QLatin1Char('\n');
        from = b;
    }
    out += QStringView(text).mid(from);
    return out;
}

}  // namespace

void TFormViewer::FillBody(ftn::TMailMsg* msg)
{
    const bool kludges = ActionKludge->isChecked();
    ftn::TStringList lines;
    msg->GetText(&lines, kludges);
    const TFontInfo& bodyFont =
        msg->GetAttr().Has(ftn::maNPD) ? Session.Profile.VariableFont : Session.Profile.FixedFont;
    const bool detectUrl =
        !Session.Configuration || Session.Configuration->Bool(settings::DetectURL);
    QTextCharFormat formats[4];
    for (TLineClass c : {lcNormalText, lcKludges, lcQuoting, lcOrigin})
        formats[c].setForeground(ConfiguredColor(Session, LineClassColorName(c)));

    // The text goes in as one plain text and only the lines of another class and the addresses
    // get formats of their own afterwards, in one edit block with updates off, so that the view
    // lays out and draws the message once however many lines it has.
    struct TRange {
        int Start, Length;
        TLineClass Class;
        QString Href;
    };
    std::vector<TRange> ranges;
    QString text;
    bool first = true;
    for (const std::string& line : lines) {
        const TViewLine v = ClassifyLine(line, kludges);
        if (!v.Shown) continue;
        if (!first) text += QLatin1Char('\n');
        first = false;
        const int start = int(text.size());
        std::vector<int> breaks;
        const QString shown = BreakLongRuns(Q(v.Text), breaks);
        text += shown;
        // A position of the line as stored, in the text shown: after the breaks before it (a
        // range's end stays before a break at it).
        const auto shownAt = [&](int pos, bool end) {
            const auto it = end ? std::lower_bound(breaks.begin(), breaks.end(), pos)
                                : std::upper_bound(breaks.begin(), breaks.end(), pos);
            return start + pos + int(it - breaks.begin());
        };
        if (v.Class != lcNormalText) ranges.push_back({start, int(shown.size()), v.Class, {}});
        if (!detectUrl) continue;
        for (const TUrlSpan& url : FindUrls(v.Text)) {
            const int at = int(QString::fromUtf8(v.Text.data(), qsizetype(url.Start)).size());
            const int length =
                int(QString::fromUtf8(v.Text.data() + url.Start, qsizetype(url.Length)).size());
            const int shownStart = shownAt(at, false);
            ranges.push_back(
                {shownStart, shownAt(at + length, true) - shownStart, v.Class, Q(url.Target)});
        }
    }
    Viewer->setVisible(true);
    Viewer->setUpdatesEnabled(false);
    if (Viewer->font() != bodyFont.Font) Viewer->setFont(bodyFont.Font);
    Viewer->setPlainText(text);
    QTextCursor cursor(Viewer->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.setCharFormat(formats[lcNormalText]);
    for (const TRange& r : ranges) {
        cursor.setPosition(r.Start);
        cursor.setPosition(r.Start + r.Length, QTextCursor::KeepAnchor);
        if (r.Href.isEmpty()) {
            cursor.setCharFormat(formats[r.Class]);
            continue;
        }
        QTextCharFormat link = formats[r.Class];
        link.setAnchor(true);
        link.setAnchorHref(r.Href);
        link.setFontUnderline(true);
        link.setForeground(QColor(0x00, 0x33, 0xCC));
        cursor.setCharFormat(link);
    }
    cursor.endEditBlock();
    Viewer->setUpdatesEnabled(true);
    Viewer->moveCursor(QTextCursor::Start);
    Viewer->verticalScrollBar()->setValue(0);
    Viewer->horizontalScrollBar()->setValue(0);
}

void TFormViewer::UrlClicked(const QUrl& url)
{
    // Only the web and mail addresses the body marked are opened, and only through the
    // desktop's handler: a message must not make the program open a file or run anything.
    const std::string target = url.toString().toStdString();
    if (IsOpenableUrl(target)) OpenUrl(this, url.toString());
}

void TFormViewer::ClearView()
{
    for (QLabel* l : {LabelFromName, LabelFromAddr, LabelToName, LabelToAddr, LabelMsgWritten,
                      LabelMsgArrived, LabelFlags, LabelSubj}) {
        l->clear();
        l->setToolTip(QString());
    }
    LabelMsgNum->setText(QStringLiteral("0 of 0"));
    LabelSelected->hide();
    LabelToAddr->setVisible(areaStyle_ == ftn::asNetmail);
    Nav.ClearLinks();
    senderIsMe_ = false;
    if (FormMsgsList && FormMsgsList->isVisible()) FormMsgsList->CloseList();
    Viewer->clear();
    Viewer->setVisible(false);
    UpdateActions();
}

// Closes and opens the base again and returns to the message that was current. The path, styles
// and character sets from OpenBase are not set again here.
void TFormViewer::ReloadBase(bool refresh)
{
    // The number must be taken before Close. It is brought into the new range: 12 in an area that
    // now has 9 messages becomes 9, and 0, for no current message, becomes 1.
    const int remembered = MB.IsOpen() ? MB.CurrentNo() : 0;
    ShowErrors(this, [&] {
        if (MB.IsOpen()) MB.Close();
        MB.Open();
        MB.Rewind();
        const int count = MB.MsgCount();
        if (count == 0) {
            ClearView();
            return;
        }
        // A base that lost messages meanwhile shows its last one.
        DisplayMsg(MB.GotoMsg(std::clamp(remembered == 0 ? 1 : remembered, 1, count)));
    });
    // When opening failed, the old message would otherwise remain on screen with no base behind
    // it.
    if (!MB.IsOpen()) ClearView();
    // The list reads the area through a base of its own, which is as old as the reader's was: a
    // visible list, docked or floating, reads the area again whatever `refresh` says.
    (void)refresh;
    if (FormMsgsList && FormMsgsList->isVisible()) FormMsgsList->Refill();
}

void TFormViewer::UpdateSelected()
{
    // Marks are kept by message number, so the label is worked out again for each message shown.
    LabelSelected->setVisible(MB.IsOpen() && MB.CurrentNo() > 0 && MarkedMsgs.Has(MB.CurrentNo()));
}

void TFormViewer::ShowTopic(int no)
{
    ShowErrors(this, [&] {
        if (!MB.IsOpen() || no > MB.MsgCount()) return;
        DisplayMsg(MB.GotoMsg(no));
    });
    raise();
    activateWindow();
}

void TFormViewer::FocusBody()
{
    Viewer->setFocus();
}

bool TFormViewer::KludgesShown() const
{
    return ActionKludge->isChecked();
}

void TFormViewer::UpdateActions()
{
    const int count = Count();
    MessagesPrev->setEnabled(Nav.CanPrev());
    MessagesNext->setEnabled(true);
    MessagesFirst->setEnabled(Nav.CanFirst());
    MessagesLast->setEnabled(Nav.CanLast());
    MessagesPrevTopic->setEnabled(Nav.CanPrevTopic());
    MessagesNextTopic->setEnabled(Nav.CanNextTopic());
    ActionNdlLookupOrigin->setEnabled(count > 0);
    ActionNdlLookupDest->setEnabled(count > 0);
    ActionFindMsg->setEnabled(count > 0);
    ActionFindNext->setEnabled(count > 0);
    ActionFindPrev->setEnabled(count > 0);
    MessagesList->setEnabled(count > 0);
    ActionTopicsList->setEnabled(count > 0);
    UpdateCommandActions(count);
}

// ---- navigation ----

void TFormViewer::Navigate(const std::function<TMsgNavigator::TOutcome()>& step)
{
    TMsgNavigator::TOutcome outcome = TMsgNavigator::noNothing;
    if (ShowErrors(this, [&] { outcome = step(); })) Follow(outcome);
}

void TFormViewer::Follow(TMsgNavigator::TOutcome outcome)
{
    switch (outcome) {
        case TMsgNavigator::noShow:
            DisplayMsg(MB.Msg());
            break;
        case TMsgNavigator::noEmpty:
            ClearView();
            break;
        case TMsgNavigator::noAskExit:
            UpdateActions();
            AskExitArea();
            break;
        case TMsgNavigator::noChooseReply:
            if (ShowErrors(this, [this] { BuildRepliesMenu(); })) RepliesMenu->popup(MenuPlace());
            break;
        case TMsgNavigator::noNothing:
            UpdateActions();
            break;
    }
}

void TFormViewer::ShowMsgNo(int n)
{
    Navigate([this, n] {
        MB.GotoMsg(n);
        return TMsgNavigator::noShow;
    });
}

bool TFormViewer::ShowFound(uint32_t stableId, int hint, QString& why)
{
    int n = 0;
    try {
        if (MB.IsOpen()) n = search::FindByStableId(MB, stableId, hint);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
        return false;
    }
    if (n <= 0) {
        why = QStringLiteral("The message is no longer in ") + AreaName;
        return false;
    }
    ShowMsgNo(n);
    return MB.CurrentNo() == n;
}

void TFormViewer::MessagesNextExecute()
{
    Navigate([this] { return Nav.Next(); });
}

void TFormViewer::ReadOn()
{
    readingOn_ = true;
    MessagesNextExecute();
    readingOn_ = false;
}

void TFormViewer::AskExitArea()
{
    const bool readOn = readingOn_;
    readingOn_ = false;
    if (!AskYesNo(this, QStringLiteral("Exit area?"))) return;
    TAreaWindowLink* areaWindow = Session.AreaWindow;
    const bool nextArea = readOn && areaWindow && Session.Configuration &&
                          Session.Configuration->Bool(settings::ReadOnNextArea) && Session.Areas;
    const std::string current = AreaName.toStdString();
    close();
    // Closing stored the last-read number and counted the area again.
    if (!nextArea) return;
    std::vector<std::string> listed;
    if (const TAreaListModel* rows = areaWindow->AreaRows())
        for (int i = 0; i < rows->rowCount(); ++i) listed.push_back(S(rows->NameAt(i)));
    const std::string next = NextAreaWithUnread(listed, current, *Session.Areas);
    if (next.empty()) return;
    Session.NextReaderReadsOn = true;
    areaWindow->OpenAreaNamed(Q(next));
    Session.NextReaderReadsOn = false;
}

void TFormViewer::MessagesPrevExecute()
{
    Navigate([this] { return Nav.Prev(); });
}

void TFormViewer::MessagesFirstExecute()
{
    Navigate([this] { return Nav.First(); });
}

void TFormViewer::MessagesLastExecute()
{
    Navigate([this] { return Nav.Last(); });
}

void TFormViewer::MessagesPrevTopicExecute()
{
    Navigate([this] { return Nav.PrevTopic(); });
}

void TFormViewer::MessagesNextTopicExecute()
{
    Navigate([this] { return Nav.NextTopic(); });
}

QPoint TFormViewer::MenuPlace() const
{
    // 5 and 43 pixels into the body from its top left corner.
    return Viewer->mapToGlobal(QPoint(5, 43));
}

void TFormViewer::BuildRepliesMenu()
{
    RepliesMenu->clear();
    const int current = MB.CurrentNo();
    // Reading the replies moves the base; the shown message becomes current again afterwards,
    // also when a reply cannot be read.
    struct TRestore {
        ftn::TMsgBase& Base;
        int No;
        ~TRestore()
        {
            try {
                if (Base.IsOpen() && Base.CurrentNo() != No) Base.GotoMsg(No);
            } catch (const std::exception&) {
            }
        }
    } restore{MB, current};
    for (int r : Nav.Replies()) {
        ftn::TMailMsg* m = MB.GotoMsg(r);
        const std::unique_ptr<ftn::TFidoAddr> origin = m->GetOriginAddr();
        const QString caption = QStringLiteral("+ %1 : ").arg(r) + Q(m->FromName) +
                                QStringLiteral(" (") +
                                Q(origin ? origin->AsString() : m->GetFromAddr().AsString()) +
                                QStringLiteral(")  ") + Q(MsgDateLabel(m->GetDateWritten()));
        QAction* item = RepliesMenu->addAction(NoAccelerator(caption));
        item->setObjectName(QStringLiteral("ReplyItem%1").arg(r));
        connect(item, &QAction::triggered, this,
                [this, r] { Navigate([this, r] { return Nav.GoToReply(r); }); });
    }
}

void TFormViewer::GoToStartMessage()
{
    if (Count() == 0) return;
    const bool autoNext =
        !Session.Configuration || Session.Configuration->Bool(settings::DispAutoNext);
    Navigate([&] { return Nav.GoToStart(MB.GetLastRead(), autoNext); });
}

void TFormViewer::GoToMsg()
{
    // Over the number, on its row, one pixel above and below it.
    const QRect number = LabelMsgNum->geometry();
    EditMsgNum->move(number.x(), number.y() - 1);
    LabelMsgNum->hide();
    EditMsgNum->setText(QString::number(MB.IsOpen() ? MB.CurrentNo() : 0));
    EditMsgNum->raise();
    EditMsgNum->show();
    EditMsgNum->selectAll();
    EditMsgNum->setFocus();
    previewKeys_ = false;
}

void TFormViewer::EndEditMsgNum(bool accept)
{
    if (!EditMsgNum->isVisible()) return;
    const QString text = EditMsgNum->text();
    EditMsgNum->hide();
    LabelMsgNum->show();
    previewKeys_ = true;
    Viewer->setFocus();
    if (!accept) return;
    Navigate([&] { return Nav.GoToTyped(text.toStdString()); });
}

void TFormViewer::ActionKludgeExecute()
{
    // Displays the message again with or without its kludges. It goes through DisplayMsg, so the
    // message's read count rises as well.
    if (Count() == 0) return;
    if (MB.CurrentNo() == 0)
        ShowMsgNo(1);
    else
        DisplayMsg(MB.Msg());
}

void TFormViewer::WordWrapExecute()
{
    Viewer->setLineWrapMode(WordWrapItem->isChecked() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TFormViewer::ActionChangeHeaderFontExecute()
{
    QFontDialog dialog(HeaderFont.Font, this);
    dialog.setObjectName(QStringLiteral("HeaderFontDialog"));
    if (ExecDialog(&dialog) != QDialog::Accepted) return;
    // The new font is kept in HeaderFont, which SaveViewerOptions stores when the reader closes.
    HeaderFont.Font = dialog.selectedFont();
    LayoutHeader();
}

void TFormViewer::NdlLookup(bool origin)
{
    if (Count() == 0) return;
    NodelistLookUp(this, Session, (origin ? LabelFromAddr : LabelToAddr)->text(), &aka_);
}

// ---- keys ----

namespace {

// The keys with which the message list moves its own highlight.
bool IsListKey(const QKeyEvent* key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TFormViewer::PreviewKey(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    QScrollBar* bar = Viewer->verticalScrollBar();
    if (mods == Qt::ControlModifier) {
        if (key->key() == Qt::Key_End) {
            if (MessagesLast->isEnabled()) MessagesLastExecute();
            return true;
        }
        if (key->key() == Qt::Key_Home) {
            if (MessagesFirst->isEnabled()) MessagesFirstExecute();
            return true;
        }
        return false;
    }
    if (mods != Qt::NoModifier) return false;
    switch (key->key()) {
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case Qt::Key_PageDown:
            // At the end of the text Page Down reads on, when so configured.
            if (bar->value() >= bar->maximum() && Session.Configuration &&
                Session.Configuration->Bool(settings::PageDownReadsOn)) {
                ReadOn();
                return true;
            }
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case Qt::Key_Up:
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_Down:
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_Left:
            MessagesPrevExecute();
            return true;
        case Qt::Key_Right:
            MessagesNextExecute();
            return true;
        case Qt::Key_Plus:
            if (!keypad) return false;
            if (MessagesNextTopic->isEnabled()) MessagesNextTopicExecute();
            return true;
        case Qt::Key_Minus:
            if (!keypad) return false;
            if (MessagesPrevTopic->isEnabled()) MessagesPrevTopicExecute();
            return true;
        default:
            return false;
    }
}

// Returns true when the key has been dealt with or is to be discarded, and false when the field
// itself should receive it.
bool TFormViewer::EditMsgNumKey(QKeyEvent* key)
{
    const int k = key->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        EndEditMsgNum(true);
        return true;
    }
    if (k == Qt::Key_Escape) {
        EndEditMsgNum(false);
        return true;
    }
    // Keypad digits count as digits, and Shift is allowed because some keyboard layouts need it
    // for the digit row. A digit with Ctrl or Alt is discarded.
    const bool digit = k >= Qt::Key_0 && k <= Qt::Key_9 &&
                       !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    // Only digits and Backspace reach the field; every other key is discarded.
    return !(digit || k == Qt::Key_Backspace);
}

bool TFormViewer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Compared as a plain object: the area window's last events come from its destructor, when
    // it is no TFormMain any more.
    if (type == QEvent::Close && watched == formMainObject_) {
        // Closing the area window ends the program; the reader closes first, so that its
        // last-read number is kept.
        close();
        return false;
    }
    if (watched == EditMsgNum) {
        if (type == QEvent::ShortcutOverride) {
            // No shortcut of the window fires while a number is typed.
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress) return EditMsgNumKey(static_cast<QKeyEvent*>(event));
        if (type == QEvent::FocusOut) EndEditMsgNum(false);
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // While one of the window's menus is open, its keys are the menu's (its letters choose
        // its items); the window's shortcuts wait until it is closed.
        auto* menu = qobject_cast<QMenu*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (menu && menu->parentWidget() && menu->parentWidget()->window() == this &&
            (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    if (watched == LabelMsgNum && type == QEvent::MouseButtonDblClick) {
        GoToMsg();
        return true;
    }
    if (type == QEvent::KeyPress && previewKeys_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !QApplication::activePopupWidget() &&
        !qobject_cast<QMenuBar*>(watched)) {
        // An open menu, and the menu bar while it is walked with the keys, get their keys (an
        // open menu hands Left and Right on to the menu bar). The docked message list keeps its
        // own Up, Down and page keys; the reader's other keys act on the reader there too.
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormMsgsList && FormMsgsList->isAncestorOf(static_cast<QWidget*>(watched)) &&
            IsListKey(key))
            return false;
        return PreviewKey(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormViewer::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The width of the first panel follows the bar: 680 pixels give 612, and a bar narrower than
    // 68 gives 0 instead of a negative width.
    StatusPanels[0]->setFixedWidth(std::max(0, statusBar()->width() - 60 - 8));
}

void LinkReader(TAppSession& session)
{
    session.NewReader = [&session](ftn::TArea* area) { return new TFormViewer(session, area); };
}

}  // namespace kestro
