// The reader window: the messages of one area, one at a time, with their header, coloured body,
// reply-chain navigation, the twit list, and the last-read number kept on closing.
//
// What the other reader and editor windows use (kept stable):
//   ftn::TMsgBase MB;                   the window's own open base; MB.CurrentNo() is the message
//                                       shown, MB.Msg() the current message object
//   QString AreaName;                   the area's name, the key in OpenViewers
//   ftn::TArea* Area() const;           the area of that name in Areas now (null when gone)
//   TMarkedMsgs MarkedMsgs;             marked message numbers (MsgView.h); call
//                                       UpdateSelected() after changing it
//   TMsgNavigator Nav;                  the way through the area (MsgNavigator.h); Nav.GoingForward
//                                       is the direction of the last step, twits are skipped
//                                       that way
//   void DisplayMsg(ftn::TMailMsg* m);  shows the message that the caller made current
//                                       (MB.GotoMsg(n), MB.NextMsg(), ...); null: MB's current
//   void ReloadBase(bool refresh);      closes and reopens MB, shows the same number again
//   void ClearView();                   empties the header and hides the body
//   void UpdateActions();               recomputes the enabled states after a change of MB
//   bool SenderIsMe() const;            the sender is shown in red (the user wrote it)
//   void FocusBody();                   gives the body the keyboard
//   QLabel* StatusLabel() const;        the status bar's message panel
//   bool KludgesShown() const;          the kludge lines are shown (Ctrl+K)
//   std::function<void(TFormViewer*)> OnMessageShown;  runs at the end of DisplayMsg
//                                       (the editor offers a confirmation receipt there)
// The widgets and actions are the window's own; the tests find them by their object names
// ("LabelFromName", "MsgReply", "ActionsMenu", ...), which ViewerWidgets.cpp gives them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

#include "AreaList.h"
#include "Common.h"
#include "MsgBase.h"
#include "MsgNavigator.h"
#include "MsgView.h"
#include "OrigMsgInfo.h"
#include "UnitTopicsList.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTextBrowser;
class QTimer;
class QToolBar;
class QUrl;

namespace kestro {

class TFormMsgsList;
class TFormAreasList;
class TIndirectPopupMenu;

class TFormViewer : public QMainWindow, public TReaderLink, public TTopicsReader {
    Q_OBJECT
public:
    // A reader of `area` (which must be given). The session's area window, when it has one, is
    // asked to recount the area and to run the tosser programs on closing, and closing it closes
    // the reader first. The window deletes itself when closed.
    TFormViewer(TAppSession& session, ftn::TArea* area, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;
    ~TFormViewer() override;

    QString AreaName;
    ftn::TMsgBase MB;
    TMarkedMsgs MarkedMsgs;

private:
    TMsgBaseNav navBase_;

public:
    // The current message, the direction of the last step, the twits passed over, the reply
    // links of the shown message.
    TMsgNavigator Nav;
    // The reader's message list, created when the reader is first shown.
    TFormMsgsList* FormMsgsList = nullptr;

    ftn::TArea* Area() const;

    void DisplayMsg(ftn::TMailMsg* msg = nullptr);
    void ClearView();
    void ReloadBase(bool refresh);
    void LayoutHeader();
    void UpdateActions();
    // Shows LabelSelected when the current message is marked.
    void UpdateSelected();
    bool SenderIsMe() const { return senderIsMe_; }
    // True when the message matches the configuration's twit list.
    bool IsTwit(ftn::TMailMsg* msg);

    // Runs at the end of every DisplayMsg, after the message is shown; it offers the receipt a
    // message asks for (tests put their own in its place).
    std::function<void(TFormViewer*)> OnMessageShown;
    // Shows the message with the stable id (the index's id of a hit), trying `hint` first;
    // false with the reason when the area no longer holds it.
    bool ShowFound(uint32_t stableId, int hint, QString& why) override;

    // The body has the keyboard (the docked list hands it back).
    void FocusBody();
    // The status bar's message panel; the search shows its progress there.
    QLabel* StatusLabel() const { return StatusPanels[0]; }
    // True while the kludge lines are shown (Ctrl+K).
    bool KludgesShown() const;

private:
    // What the topic window asks of the reader.
    QWidget* ReaderWindow() override { return this; }
    ftn::TMsgBase& ReaderBase() override { return MB; }
    void ShowTopic(int no) override;

    // The widgets (ViewerWidgets.cpp); the tests find them by their object names.
    // ---- the header ----
    QWidget* PanelHeader;
    QLabel* LabelMsgNum;
    QLabel* LabelFrom;  // the captions
    QLabel* LabelTo;
    QLabel* LabelSubject;
    QLabel* LabelFromName;
    QLabel* LabelFromAddr;
    QLabel* LabelToName;
    QLabel* LabelToAddr;
    QLabel* LabelMsgWritten;
    QLabel* LabelMsgArrived;
    QLabel* LabelFlags;
    QLabel* LabelSubj;
    QLabel* LabelSelected;
    QLineEdit* EditMsgNum;
    TFontInfo HeaderFont;

    // ---- the body ----
    QTextBrowser* Viewer;
    TIndirectPopupMenu* ViewerPopup;
    QLabel* StatusPanels[2];
    QTimer* TimerClock;

    // ---- menus, toolbars and actions ----
    QMenu* MessageMenu;
    QMenu* ActionsMenu;
    QMenu* SelectionMenu;
    QMenu* NodelistMenu;
    QMenu* OptionsMenu;
    QMenu* RepliesMenu;
    QToolBar* ToolBarMessages;
    QToolBar* ToolBarActions;

    QAction* MessagesPrev;
    QAction* MessagesNext;
    QAction* MessagesFirst;
    QAction* MessagesLast;
    QAction* MessagesPrevTopic;
    QAction* MessagesNextTopic;
    QAction* ActionKludge;
    QAction* ActionChangeHeaderFont;
    QAction* GoToStartItem;
    QAction* GoToMsgItem;
    QAction* WordWrapItem;
    QAction* ExitItem;
    QAction* ActionNdlLookupOrigin;
    QAction* ActionNdlLookupDest;
    QAction* ActionNdlBrowse;  // the nodelist window
    // The message list's (disabled until it is hooked in).
    QAction* ActionFindMsg;
    QAction* ActionFindNext;  // F3: the last search again, forward
    QAction* ActionFindPrev;  // Shift+F3: backward
    QAction* ActionSearchAll;
    QAction* MessagesList;
    QAction* ActionTopicsList;
    QAction* TopicsListItem;  // the Message menu's "Topics list", runs ActionTopicsList
    // The message commands' (disabled until they are hooked in).
    QAction* MsgNew;
    QAction* MsgChange;
    QAction* MsgReply;
    QAction* MsgComment;
    QAction* MsgReplyAnother;
    QAction* MsgCommentAnother;
    QAction* MsgForward;
    QAction* MsgTwitSender;  // puts the sender on the twit list (Alt+T)
    QAction* ActionSaveMsg;
    QAction* ActionDeleteMsg;
    QAction* ActionCopyMsg;
    QAction* ActionMoveMsg;
    QAction* MsgSelCurrent;
    QAction* MsgSelNew;
    QAction* MsgSelOld;
    QAction* MsgSelAll;
    QAction* MsgSelUnmark;
    QAction* MsgSelToggle;
    QAction* ChangeTemplateItem;
    QMenu* TemplateMenu = nullptr;

public:
    // ---- the commands ----
    void MessagesPrevExecute();
    void MessagesNextExecute();
    // Page Down at the end of the text, when reading on is on: the next message; at the end of
    // the area "Exit area?" and, on Yes, the next area with unread mail when so configured.
    void ReadOn();
    void MessagesFirstExecute();
    void MessagesLastExecute();
    void MessagesPrevTopicExecute();
    void MessagesNextTopicExecute();
    void ActionKludgeExecute();
    void WordWrapExecute();
    void ActionChangeHeaderFontExecute();
    void GoToStartMessage();
    // Lays EditMsgNum over LabelMsgNum to type a number.
    void GoToMsg();
    void NdlLookup(bool origin);

    // ---- the message commands (ViewerCommands.cpp) ----
    // The record of the shown message for the editor; empty when the area holds none.
    TOrigMsgInfo FillOrigMsgInfo(bool withKludges);
    void MsgNewExecute();
    void MsgChangeExecute();
    // MsgReply and, with `comment`, MsgComment.
    void ReplyOrComment(bool comment);
    // MsgReplyAnother and, with `comment`, MsgCommentAnother.
    void AnswerInAnotherArea(bool comment);
    void MsgForwardExecute();
    // After a confirmation, puts the shown sender's name on the twit list and passes on to the
    // next message as the navigation passes over twits.
    void MsgTwitSenderExecute();
    void ActionSaveMsgExecute();
    void ActionDeleteMsgExecute();
    // ActionCopyMsg and, with `move`, ActionMoveMsg.
    void CopyOrMove(bool move);
    void ChangeTemplateExecute();
    // The body lines as shown: kludge lines with "^" when kludges are shown, SEEN-BY lines only
    // then.
    std::vector<std::string> ShownBodyLines();
    // The reply numbers of the shown message that name messages of the base.
    int ShownReplyTo() const { return Nav.ReplyTo(); }
    const std::vector<int>& ShownReplies() const { return Nav.Replies(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widgets (ViewerWidgets.cpp).
    void CreateActions();
    void CreateWidgets();
    void CreateMenus();
    static void SetLabelColor(QLabel* label, const QColor& color);
    void FormShow();
    void LoadViewerOptions();
    void SaveViewerOptions();
    void OpenBase();
    void ShowStartMessage();
    // Shows message n of MB (1..count), reporting an error of the base.
    void ShowMsgNo(int n);
    void ConnectCommands();
    // Brings the reader back to the front with the body focused after a modal window.
    void TakeBackFocus();
    // Runs the program's area chooser, preselecting this reader's reply area; the chosen
    // area's name, empty on Cancel.
    QString ChooseTargetArea();
    // The header fields of a reply (to the sender) or a comment (to the recipient).
    TEditorFields AnswerFields(bool comment) const;
    int RunEditor(TEditorMode mode, ftn::TArea* target, const TEditorFields& fields,
                  const TOrigMsgInfo& orig);
    void UpdateCommandActions(int count);
    // After a deletion: the message the base stands on (message 1 when it stands before the
    // first), or an empty view.
    void ShowAfterDeletion();
    // Runs a navigation step and does what it asks for; a base error is shown and the window
    // stays as it was.
    void Navigate(const std::function<TMsgNavigator::TOutcome()>& step);
    void Follow(TMsgNavigator::TOutcome outcome);
    void FillHeader(ftn::TMailMsg* msg);
    void FillBody(ftn::TMailMsg* msg);
    void BuildRepliesMenu();
    // Where the replies menu and the template menu open on the screen.
    QPoint MenuPlace() const;
    bool PreviewKey(QKeyEvent* key);
    // "Exit area?"; on Yes the window closes, and after a step of reading on the next area with
    // unread mail opens when so configured.
    void AskExitArea();
    bool readingOn_ = false;
    bool EditMsgNumKey(QKeyEvent* key);
    void EndEditMsgNum(bool accept);
    void UrlClicked(const QUrl& url);
    int Count() const;

    QPointer<QObject> formMainObject_;
    ftn::TFidoAddr aka_;
    std::string path_;
    ftn::TMsgBaseStyle style_;
    ftn::TAreaStyle areaStyle_;
    bool shown_ = false;
    bool previewKeys_ = true;
    bool senderIsMe_ = false;
};

// Makes this reader the one the session's area window opens (TAppSession::NewReader).
void LinkReader(TAppSession& session);

// The reader's ActionFindMsg: asks what to find, then tests the messages after the current one
// without showing them, and shows the first hit (counted as read once more). When nothing is
// found, or Esc stops the search, the reader stays on the message it started from. The search
// runs between the window's events, with its progress in the reader's status bar; other input
// to the reader waits until it ends.
void FindMsg(TFormViewer* viewer);
// F3 and Shift+F3: the last search again from the shown message, forward to the last message or
// backward to the first. Before any search it asks what to find first. A search that ends
// without a hit says "Nothing found" in the reader's status bar.
void RepeatFind(TFormViewer* viewer, bool backward);

}  // namespace kestro
