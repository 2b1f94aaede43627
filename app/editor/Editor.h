// The message editor: the one window in which every message is written.
//
// How the reader's writing commands use it:
//
//   TEditorFields fields;              // what the mode shows in the header (see below)
//   fields.ToName = ...; fields.ToAddr = ...; fields.Subject = ...;
//   int result = TFormEditor::Instance(session)->Execute(mode, targetArea, fields, orig);
//
//   - `mode`: TEditorMode (OrigMsgInfo.h); the caption becomes the area tag followed by the
//     mode's caption (EditorCaption in EditorLogic.h).
//   - `targetArea`: the area of Areas to write into (required).
//   - `fields`: the To name, To address and Subject the mode fills; in Change mode also the
//     From name and From address (the editor keeps them as given). An echomail area shows an
//     empty To name as "All".
//   - `orig`: the record of the message that was current in the reader (FillOrigMsgInfo); for a
//     new message the same record, it feeds the template macros.
//   - The result is QDialog::Accepted when the message was written (in Change mode the reader
//     then deletes the source message), QDialog::Rejected otherwise. The window runs modally
//     through ExecDialog, so tests queue a handler in the session's hooks to drive it.
//   - TemplateChoice: the template file chosen in the reader's "Change template" menu for the
//     next message, empty for none; a reader clears it when it opens.
//
// The window opens its own message base on the target area, builds the text from the template
// when the text area is first entered, writes the message (and its crossposted copies), marks
// netmail or echomail as pending and has the area window recount the areas written to.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "AreaInfo.h"
#include "AreaList.h"
#include "EditorLogic.h"
#include "MsgBase.h"
#include "OrigMsgInfo.h"
#include "PostDraft.h"
#include "WindowLinks.h"

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QToolBar;

namespace kestro {

class TAppSession;

class TFormAttr;
class TSpellHighlighter;

class TFormEditor : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditor(TAppSession& session, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;
    ~TFormEditor() override;

    // The window of the session, created here (with the area window as its parent when there
    // is one) when none exists yet.
    static TFormEditor* Instance(TAppSession& session);

    // Prepares the window for a message and runs it modally; see the top of this file.
    int Execute(TEditorMode mode, ftn::TArea* targetArea, const TEditorFields& fields,
                const TOrigMsgInfo& orig);
    // The preparation and opening of Execute without the modal run.
    void Prepare(TEditorMode mode, ftn::TArea* targetArea, const TEditorFields& fields,
                 const TOrigMsgInfo& orig);

    TEditorMode Mode = TEditorMode::New;
    QString TargetArea;
    QString TemplateChoice;
    QString TemplateName;
    TOrigMsgInfo OrigMsg;
    // The caret as last noted, 0-based line and column (full width).
    int32_t CaretLine = 0;
    int32_t CaretCol = 0;
    // The current message has been written.
    bool MsgSaved = false;
    // Its number in the target area's base right after it was written, 0 before.
    int SavedMsgNo = 0;

    // Kept from message to message (the editor is the session's one).
    bool InsertMode = true;
    QStringList DeletedLines;

    QMenuBar* MenuBar;
    QToolBar* ToolBar;
    QComboBox* EditFromName;
    QComboBox* EditFromAddr;
    QLineEdit* EditToName;
    QLineEdit* EditToAddr;
    QLineEdit* EditSubj;
    QPlainTextEdit* Editor;
    QWidget* StatusBarMessage;
    QLabel* StatusPanels[4];

    QAction* MessageSave;
    QAction* MessageAttributes;
    QAction* FileAddrBook;
    QAction* FileNodelist;  // the To fields from the nodelist window
    QAction* FileAttach;
    QAction* FileInsert;
    QAction* MessageWordWrap;
    QAction* EditUndelete;
    QAction* EditRedo;
    QAction* EditCut;
    QAction* EditCopy;
    QAction* EditPaste;
    QAction* EditDelete;
    QAction* EditSelectAll;
    QAction* FileExitItem;
    QAction* MessageSpellCheck;
    QMenu* MessageSpellLanguage;
    // Marks misspelt words of the text area in the language of the current message.
    TSpellHighlighter* Spelling = nullptr;

    // The attributes dialog of the current message, from the opening to the closing.
    TFormAttr* FormAttr = nullptr;
    // The editor's own message base, open while the window is shown.
    ftn::TMsgBase MB;

    // The text area's lines (an empty text area has none).
    QStringList TextLines() const;
    bool HasLines() const;

    // Fills the empty text area from the template and places the caret.
    void BuildMessageText();
    // Chooses the From address that answers the To address best.
    void ChooseFromAka();
    // Writes the message and its crossposted copies; true when all of it was written.
    bool SaveMessage();
    void UpdateStatus();
    void UpdateActions();

    void MessageSaveExecute();
    void MessageAttributesExecute();
    void FileAddrBookExecute();
    void FileNodelistExecute();
    void FileAttachExecute();
    void FileInsertExecute();
    // The spelling language of the current message ("None": off) and the check of the whole
    // text word by word.
    void SetSpellLanguage(const QString& tag);
    void MessageSpellCheckExecute();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class TSaveStop { Saved, BeforeWrite, WriteFailed, CopyFailed };

    void CreateActions();
    void CreateWidgets();
    void LoadWritingContext();
    void ToAddrExit();
    void ToNameExit();
    void EditorEnter();
    bool EditorKeyPress(QKeyEvent* event);
    void DeleteCaretLine();
    void UndeleteLine();
    void InsertLinesAtCaretLine(const QStringList& lines);
    QString LookupSysOp(const ftn::TFidoAddr& addr);
    void RefreshAreaRow(const QString& areaName);
    void FormClose();
    TSaveStop Save();
    TPostHooks SaveHooks();
    bool WriteCopy(TPost& post, ftn::TArea* area);
    bool PrepareStore(TPost& post);
    void NoteEchoTossLog(TPost& post, const std::string& areaTag);
    QStringList ChooseFiles(const QString& title, bool several);

    ftn::TArea* area_ = nullptr;
    ftn::TAreaInfo areaDef_;
    // The AKA of the area written to: short addresses are completed from it.
    ftn::TFidoAddr aka_;
    QWidget* initialFocus_ = nullptr;
    bool open_ = false;
    // The template files of the profile and the tagline and origin files read for the editor,
    // kept while they do not change.
    TListFileCache listCache_;
};

// Makes this editor the session's (TAppSession::Editor).
void LinkEditor(TAppSession& session);

}  // namespace kestro
