// The reader's commands on the shown message and on the marked ones: saving to a file,
// deleting, copying and moving to another area, marking, and the template menu. The writing
// commands that open the editor are here too.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTextBrowser>
#include <algorithm>

#include "AreaBase.h"
#include "AreasList.h"
#include "Common.h"
#include "KestroCfg.h"
#include "MsgBoxes.h"
#include "MsgCommands.h"
#include "MsgsList.h"
#include "QtText.h"
#include "Viewer.h"

namespace kestro {

namespace {

// The message list shows the marks as check boxes: they follow every marking command, for one
// message (its number) or for all (0).
void RepaintMarks(TFormViewer* viewer, int number)
{
    if (!viewer->FormMsgsList) return;
    TMsgsListModel* model = viewer->FormMsgsList->Model;
    if (number > 0) {
        model->RowChanged(number - 1);
    } else if (model->rowCount() > 0) {
        emit model->dataChanged(model->index(0, TMsgsListModel::colMsgs),
                                model->index(model->rowCount() - 1, TMsgsListModel::colMsgs),
                                {Qt::CheckStateRole});
    }
}

}  // namespace

void TFormViewer::TakeBackFocus()
{
    // The chooser and the editor belong to the area window; closing them would leave that
    // window in front of the reader the user works in.
    raise();
    activateWindow();
    Viewer->setFocus();
}

void TFormViewer::ConnectCommands()
{
    connect(MsgNew, &QAction::triggered, this, &TFormViewer::MsgNewExecute);
    connect(MsgChange, &QAction::triggered, this, &TFormViewer::MsgChangeExecute);
    connect(MsgReply, &QAction::triggered, this, [this] { ReplyOrComment(false); });
    connect(MsgComment, &QAction::triggered, this, [this] { ReplyOrComment(true); });
    connect(MsgReplyAnother, &QAction::triggered, this, [this] { AnswerInAnotherArea(false); });
    connect(MsgCommentAnother, &QAction::triggered, this, [this] { AnswerInAnotherArea(true); });
    connect(MsgForward, &QAction::triggered, this, &TFormViewer::MsgForwardExecute);
    connect(MsgTwitSender, &QAction::triggered, this, &TFormViewer::MsgTwitSenderExecute);
    connect(ActionSaveMsg, &QAction::triggered, this, &TFormViewer::ActionSaveMsgExecute);
    connect(ActionDeleteMsg, &QAction::triggered, this, &TFormViewer::ActionDeleteMsgExecute);
    connect(ActionCopyMsg, &QAction::triggered, this, [this] { CopyOrMove(false); });
    connect(ActionMoveMsg, &QAction::triggered, this, [this] { CopyOrMove(true); });
    connect(MsgSelCurrent, &QAction::triggered, this, [this] {
        if (MB.CurrentNo() < 1) return;
        MarkedMsgs.Toggle(MB.CurrentNo());
        LabelSelected->setVisible(!LabelSelected->isVisible());
        RepaintMarks(this, MB.CurrentNo());
    });
    connect(MsgSelNew, &QAction::triggered, this, [this] {
        MarkNewer(MarkedMsgs, MB.CurrentNo(), Count());
        RepaintMarks(this, 0);
    });
    connect(MsgSelOld, &QAction::triggered, this, [this] {
        MarkOlder(MarkedMsgs, MB.CurrentNo());
        RepaintMarks(this, 0);
    });
    connect(MsgSelAll, &QAction::triggered, this, [this] {
        MarkAll(MarkedMsgs, Count());
        LabelSelected->setVisible(true);
        RepaintMarks(this, 0);
    });
    connect(MsgSelUnmark, &QAction::triggered, this, [this] {
        MarkedMsgs.Clear();
        LabelSelected->setVisible(false);
        RepaintMarks(this, 0);
    });
    connect(MsgSelToggle, &QAction::triggered, this, [this] {
        ToggleAll(MarkedMsgs, Count());
        LabelSelected->setVisible(!LabelSelected->isVisible());
        RepaintMarks(this, 0);
    });
    TemplateMenu = new QMenu(this);
    TemplateMenu->setObjectName(QStringLiteral("TemplateMenu"));
    connect(ChangeTemplateItem, &QAction::triggered, this, &TFormViewer::ChangeTemplateExecute);
}

void TFormViewer::UpdateCommandActions(int count)
{
    MsgNew->setEnabled(true);
    for (QAction* action :
         {MsgChange, MsgReply, MsgComment, MsgReplyAnother, MsgCommentAnother, MsgForward,
          MsgTwitSender, ActionSaveMsg, ActionDeleteMsg, ActionCopyMsg, ActionMoveMsg,
          MsgSelCurrent, MsgSelNew, MsgSelOld, MsgSelAll, MsgSelUnmark, MsgSelToggle})
        action->setEnabled(count > 0);
    ChangeTemplateItem->setEnabled(count > 0);
}

TOrigMsgInfo TFormViewer::FillOrigMsgInfo(bool withKludges)
{
    TOrigMsgInfo info;
    ftn::TMailMsg* msg = MB.IsOpen() && MB.CurrentNo() > 0 ? MB.Msg() : nullptr;
    if (!msg) return info;
    return MakeOrigMsgInfo(*msg, S(AreaName), MB.CurrentNo(), areaStyle_, SenderIsMe(),
                           withKludges);
}

int TFormViewer::RunEditor(TEditorMode mode, ftn::TArea* target, const TEditorFields& fields,
                           const TOrigMsgInfo& orig)
{
    if (!target) {
        ShowError(this, QStringLiteral("Area not found"));
        return QDialog::Rejected;
    }
    // A reply into the area a message names may lead to one the tosser only forwards.
    if (target->Passthrough) {
        ShowError(this, Q(ftn::PassthroughAreaError(target->Name)));
        return QDialog::Rejected;
    }
    int result = QDialog::Rejected;
    ShowErrors(this, [&] {
        if (Session.Editor) result = Session.Editor->Execute(mode, target, fields, orig);
    });
    TakeBackFocus();
    return result;
}

void TFormViewer::MsgNewExecute()
{
    ftn::TArea* area = Area();
    TEditorFields fields;
    if (area && area->AreaStyle != ftn::asNetmail) fields.ToName = QStringLiteral("All");
    RunEditor(TEditorMode::New, area, fields, FillOrigMsgInfo(ActionKludge->isChecked()));
    ReloadBase(true);
}

void TFormViewer::MsgChangeExecute()
{
    if (MB.CurrentNo() < 1) return;
    if (!SenderIsMe() &&
        !AskYesNo(this, QStringLiteral("This message isn't from you. Do you want to change this "
                                       "message?")))
        return;
    const int changed = MB.CurrentNo();
    TEditorFields fields;
    fields.FromName = LabelFromName->text();
    fields.FromAddr = LabelFromAddr->text();
    fields.ToName = LabelToName->text();
    fields.ToAddr = LabelToAddr->text();
    fields.Subject = LabelSubj->text();
    if (RunEditor(TEditorMode::Change, Area(), fields, FillOrigMsgInfo(false)) ==
        QDialog::Accepted) {
        // The new text is stored: the old message goes. The base is read afresh first, as the
        // editor appended to it through a base of its own. The reader then shows the changed
        // message where it now stands.
        const int saved = Session.Editor ? Session.Editor->SavedMsgNo() : 0;
        ShowErrors(this, [&] {
            MB.Close();
            MB.Open();
            MB.GotoMsg(changed);
            MB.DeleteMsg();
            const int now = saved - (changed < saved ? 1 : 0);
            if (now >= 1 && now <= MB.MsgCount()) MB.GotoMsg(now);
        });
        if (Session.AreaWindow) Session.AreaWindow->RefreshArea(AreaName);
    }
    ReloadBase(true);
}

void TFormViewer::MsgTwitSenderExecute()
{
    if (MB.CurrentNo() < 1 || !Session.Configuration) return;
    const QString name = LabelFromName->text();
    if (name.isEmpty()) return;
    if (!AskYesNo(this, QStringLiteral("Add \"%1\" to the twit list?\nMessages from or to this "
                                       "name will no longer be shown.")
                            .arg(name)))
        return;
    TConfiguration& config = *Session.Configuration;
    const std::string entry = JoinTwitEntry({'N', S(name)});
    if (std::find(config.TwitList.begin(), config.TwitList.end(), entry) == config.TwitList.end()) {
        if (int(config.TwitList.size()) >= TConfiguration::kMaxListEntries) {
            ShowError(this, QStringLiteral("The twit list is full"));
            return;
        }
        config.TwitList.push_back(entry);
        if (!ShowErrors(this, [&] { config.Save(); })) return;
    }
    // The shown message is a twit now: the reader passes on as a step forward would.
    Nav.GoingForward = true;
    DisplayMsg(MB.Msg());
}

void TFormViewer::ReplyOrComment(bool comment)
{
    if (MB.CurrentNo() < 1) return;
    // The text of a damaged message may not be readable: the answer is then not begun.
    std::vector<std::string> shown;
    if (!ShowErrors(this, [&] { shown = ShownBodyLines(); }) || shown.empty()) return;
    ftn::TArea* target = Area();
    TEditorMode mode = comment ? TEditorMode::Comment : TEditorMode::Reply;
    const std::string otherArea = AreaOfReply(shown.front());
    if (!otherArea.empty()) {
        target = Session.Areas ? Session.Areas->FindArea(otherArea) : nullptr;
        mode = comment ? TEditorMode::CommentOtherArea : TEditorMode::ReplyOtherArea;
        if (!target) {
            ShowError(this, QStringLiteral("Area %1 not found").arg(Q(otherArea)));
            return;
        }
    }
    const TEditorFields fields = AnswerFields(comment);
    RunEditor(mode, target, fields, FillOrigMsgInfo(ActionKludge->isChecked()));
    ReloadBase(true);
}

void TFormViewer::AnswerInAnotherArea(bool comment)
{
    if (MB.CurrentNo() < 1 || !Session.Areas) return;
    const QString chosen = ChooseTargetArea();
    if (chosen.isEmpty()) return;
    bool empty = true;
    if (!ShowErrors(this, [&] { empty = ShownBodyLines().empty(); }) || empty) return;
    const TEditorFields fields = AnswerFields(comment);
    RunEditor(comment ? TEditorMode::CommentOtherArea : TEditorMode::ReplyOtherArea,
              Session.Areas->FindArea(S(chosen)), fields,
              FillOrigMsgInfo(ActionKludge->isChecked()));
    ReloadBase(false);
}

void TFormViewer::MsgForwardExecute()
{
    if (MB.CurrentNo() < 1 || !Session.Areas) return;
    const QString chosen = ChooseTargetArea();
    if (chosen.isEmpty()) return;
    ftn::TArea* target = Session.Areas->FindArea(S(chosen));
    TEditorFields fields;
    if (target && target->AreaStyle != ftn::asNetmail) fields.ToName = QStringLiteral("All");
    fields.Subject = LabelSubj->text();
    RunEditor(TEditorMode::Forward, target, fields, FillOrigMsgInfo(ActionKludge->isChecked()));
    ReloadBase(false);
}

std::vector<std::string> TFormViewer::ShownBodyLines()
{
    std::vector<std::string> shown;
    ftn::TMailMsg* msg = MB.IsOpen() && MB.CurrentNo() > 0 ? MB.Msg() : nullptr;
    if (!msg) return shown;
    const bool kludges = ActionKludge->isChecked();
    ftn::TStringList lines;
    msg->GetText(&lines, kludges);
    for (const std::string& line : lines) {
        const TViewLine v = ClassifyLine(line, kludges);
        if (v.Shown) shown.push_back(v.Text);
    }
    return shown;
}

void TFormViewer::ActionSaveMsgExecute()
{
    if (MB.CurrentNo() < 1) return;
    const QString outputFile =
        Session.Configuration ? Q(Session.Configuration->Text(settings::OutputFile)) : QString();
    QFileDialog dialog(this, QStringLiteral("Save message to file"));
    dialog.setObjectName(QStringLiteral("SaveMsgDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The chosen file is replaced as it is; the export is written whole or not at all.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*.*)")});
    if (!outputFile.isEmpty()) {
        const QFileInfo info(outputFile);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    } else {
        // Without a configured file the dialog starts in the home folder, not wherever the
        // program happened to be started.
        dialog.setDirectory(QDir::homePath());
    }
    if (ExecDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString file = dialog.selectedFiles().first();

    TExportHeader header;
    header.Caption = S(windowTitle());
    header.MsgNum = S(LabelMsgNum->text());
    header.Flags = S(LabelFlags->text());
    header.FromName = S(LabelFromName->text());
    header.FromAddr = S(LabelFromAddr->text());
    header.Written = S(LabelMsgWritten->text());
    header.ToName = S(LabelToName->text());
    header.ToAddr = S(LabelToAddr->text());
    header.Arrived = S(LabelMsgArrived->text());
    header.Subject = S(LabelSubj->text());
    ShowErrors(this, [&] { WriteExport(S(file), ExportText(header, ShownBodyLines())); });
}

void TFormViewer::ShowAfterDeletion()
{
    // The base stands where the deletion left it (before the first message: 0); reading it
    // afresh shows that message, or message 1, or an empty view, and refills a visible list.
    ReloadBase(true);
    UpdateActions();
    // The area window counts the area afresh, not only when the reader closes.
    if (Session.AreaWindow) Session.AreaWindow->RefreshArea(AreaName);
}

QString TFormViewer::ChooseTargetArea()
{
    // With several readers open the chooser starts at this reader's reply area.
    TFormAreasList* chooser = FormAreasList(Session);
    const ftn::TArea* area = Area();
    chooser->Preselect = area && area->Info ? Q(area->Info->AreaReplyTo) : QString();
    const int result = chooser->Execute();
    TakeBackFocus();
    return result == QDialog::Accepted ? chooser->TargetArea : QString();
}

TEditorFields TFormViewer::AnswerFields(bool comment) const
{
    // A reply goes to the sender, a comment to the recipient, under the same subject.
    TEditorFields fields;
    fields.ToName = comment ? LabelToName->text() : LabelFromName->text();
    fields.ToAddr = comment ? LabelToAddr->text() : LabelFromAddr->text();
    fields.Subject = LabelSubj->text();
    return fields;
}

void TFormViewer::ActionDeleteMsgExecute()
{
    if (MB.CurrentNo() < 1) return;
    const bool marked = MarkedMsgs.Count() > 0;
    if (!AskYesNo(this, marked ? QStringLiteral("Delete selected message(s)?")
                               : QStringLiteral("Delete this message?")))
        return;
    ShowErrors(this, [&] {
        if (marked) {
            const TMarkedDeletion plan = PlanMarkedDeletion(MarkedMsgs, MB.CurrentNo(), Count());
            MarkedMsgs.Clear();
            // One batch, highest first: a Squish base takes it under one lock and one walk of
            // its chain, or refuses all of it.
            MB.DeleteMsgs(plan.Order);
            if (plan.ShowAfter >= 1) MB.GotoMsg(plan.ShowAfter);
        } else {
            MB.DeleteMsg();
        }
    });
    // After an error the reader shows where the base stands: a refused Squish batch deleted
    // nothing, the other formats keep what was deleted before the error.
    ShowAfterDeletion();
}

void TFormViewer::CopyOrMove(bool move)
{
    if (MB.CurrentNo() < 1 || !Session.Areas) return;
    const QString chosen = ChooseTargetArea();
    if (chosen.isEmpty()) return;
    ftn::TArea* target = Session.Areas->FindArea(S(chosen));
    if (!target) return;
    bool declined = false;
    const bool copied = ShowErrors(this, [&] {
        ftn::TMsgBase base;
        // The copy is completed as this reader completes addresses.
        OpenAreaBase(base, *target, Session, TBaseUser::Reader, &aka_);
        ftn::TMailMsg* copy = base.NewMsg();
        MB.Msg()->CopyTo(copy);
        AdjustCopyAddresses(target->AreaStyle, copy->FromAddr, copy->ToAddr, &aka_);
        // As in the editor: nothing is replaced by "?" without the user's word.
        const std::string lost = copy->LostCharacters();
        if (!lost.empty() &&
            !AskYesNo(this, QStringLiteral("The character set %1 lacks these characters, which "
                                           "would be written as \"?\": %2\nWrite the message?")
                                .arg(QString::fromLatin1(copy->StoreCharset().Name()), Q(lost)))) {
            declined = true;
            return;
        }
        base.WriteMsg();
        // The copy counts as written only once its base closed without an error.
        base.Close();
    });
    if (!copied || declined) return;
    if (Session.AreaWindow) Session.AreaWindow->RefreshArea(Q(target->Name));
    if (!move) return;
    // The source goes only after the copy is safely stored.
    ShowErrors(this, [this] { MB.DeleteMsg(); });
    ShowAfterDeletion();
}

void TFormViewer::ChangeTemplateExecute()
{
    TemplateMenu->clear();
    const QString dir = Session.Profile.ProfileDir;
    const QStringList files = QDir(dir).entryList(
        {QStringLiteral("*.tpl")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& file : files) {
        // The file name as it is: no accelerator taken from an "&" in it.
        QString caption = file;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = TemplateMenu->addAction(caption);
        // The template chosen for the next message carries a check mark.
        item->setCheckable(true);
        item->setChecked(Session.Editor && file == Session.Editor->TemplateChoice());
        connect(item, &QAction::triggered, this, [this, file] {
            if (Session.Editor) Session.Editor->SetTemplateChoice(file);
        });
    }
    TemplateMenu->popup(MenuPlace());
}

}  // namespace kestro
