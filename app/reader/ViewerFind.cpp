// The reader's search: the find dialog's question, then the search between the window's events.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>

#include "AreasList.h"
#include "MsgBoxes.h"
#include "MsgsList.h"
#include "UnitFind.h"
#include "Viewer.h"

namespace kestro {

namespace {

// While a search runs, the reader and its list take no input: a step of the user would move the
// base under the search, and closing the reader would free it. Esc stops the search; a request to
// close the reader stops it and closes the reader afterwards.
class TSearchGuard : public QObject {
public:
    explicit TSearchGuard(TFormViewer* viewer) : viewer_(viewer) { qApp->installEventFilter(this); }
    ~TSearchGuard() override { qApp->removeEventFilter(this); }

    bool Stopped = false;
    bool CloseRequested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        const bool ours =
            window == viewer_ || (viewer_->FormMsgsList && window == viewer_->FormMsgsList);
        if (!ours) return false;
        switch (event->type()) {
            case QEvent::Close:
                if (watched != viewer_) return false;
                Stopped = CloseRequested = true;
                event->ignore();
                return true;
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Stopped = true;
                event->accept();
                return true;
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
                return true;
            default:
                return false;
        }
    }

private:
    TFormViewer* viewer_;
};

}  // namespace

namespace {

// Runs the search the dialog asks for, in slices of its length.
void RunFind(TFormViewer* viewer, const TFormFind* dialog, bool backward)
{
    const TFindOptions options = dialog->Options();
    const int sliceMs = dialog->SliceMs;
    const auto progressHook = dialog->ProgressHook;
    QLabel* status = viewer->StatusLabel();
    const QString oldStatus = status->text();
    TSearchGuard guard(viewer);
    bool failed = false;
    std::unique_ptr<TMsgSearch> search;
    ShowErrors(viewer, [&] {
        search = std::make_unique<TMsgSearch>(
            viewer->MB, options, viewer->KludgesShown(),
            [viewer](ftn::TMailMsg& m) { return viewer->IsTwit(&m); }, backward);
    });
    if (!search) return;
    QElapsedTimer slice;
    while (!search->Done() && !guard.Stopped) {
        slice.start();
        try {
            // Short slices keep the window answering however slow the base is.
            do {
                search->Step(16);
            } while (!search->Done() && slice.elapsed() < sliceMs);
        } catch (const std::exception& e) {
            failed = true;
            ShowError(viewer, QString::fromStdString(e.what()));
            break;
        }
        status->setText(QStringLiteral("Searching: %1 of %2 (Esc stops)")
                            .arg(search->Position())
                            .arg(search->Count()));
        if (progressHook) progressHook(*search);
        QCoreApplication::processEvents();
    }
    status->setText(oldStatus);
    if (search->Found() && !guard.Stopped && !failed) {
        viewer->Nav.GoingForward = !backward;
        viewer->DisplayMsg(viewer->MB.Msg());
    } else {
        if (!guard.Stopped && !failed) status->setText(QStringLiteral("Nothing found"));
        // The reader still shows the start message; it only becomes current again, and is not
        // counted as read once more.
        ShowErrors(viewer, [&] { search->ReturnToStart(); });
    }
    if (guard.CloseRequested) QMetaObject::invokeMethod(viewer, "close", Qt::QueuedConnection);
}

// Asks what to find; false on Cancel.
bool AskWhatToFind(TFormViewer* viewer, TFormFind* dialog)
{
    CentreOver(dialog, viewer);
    if (ExecDialog(dialog) != QDialog::Accepted) return false;
    dialog->Searched = true;
    return true;
}

}  // namespace

void FindMsg(TFormViewer* viewer)
{
    if (!viewer->MB.IsOpen() || viewer->MB.CurrentNo() < 1) return;
    TFormFind* dialog = FormFind(viewer->Session);
    if (AskWhatToFind(viewer, dialog)) RunFind(viewer, dialog, false);
}

void RepeatFind(TFormViewer* viewer, bool backward)
{
    if (!viewer->MB.IsOpen() || viewer->MB.CurrentNo() < 1) return;
    TFormFind* dialog = FormFind(viewer->Session);
    if (!dialog->Searched && !AskWhatToFind(viewer, dialog)) return;
    RunFind(viewer, dialog, backward);
}

}  // namespace kestro
