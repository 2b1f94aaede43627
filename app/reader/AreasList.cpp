/*
 * Runs a modal dialog that returns an area name, on rows borrowed from the area window's model.
 * Execute clears the old answer, centres the dialog and runs it; the show event then refreshes
 * font, colours, rows and the selected row through FormShow. A click or Return ends in Choose,
 * which stores the name and accepts. One instance serves the whole session, so Preselect, the
 * source model and the window size carry over from one run to the next.
 */
#include "AreasList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeView>
#include <QVBoxLayout>

#include "AreaListModel.h"
#include "Common.h"
#include "FormState.h"
#include "FtnUtil.h"
#include "KestroCfg.h"
#include "MsgBoxes.h"

namespace kestro {

namespace {

// The setting is a decimal integer, and text that is no number counts as 0. The cast keeps a
// negative value's 32 bits: -1 is passed on as "4294967295".
QColor ConfigColor(const TConfiguration& configuration, const char* name)
{
    QColor color;
    const int value = ftn::StrToIntDef(configuration.Colors.Value(name), 0);
    ColorFromText(QString::number(uint32_t(value)), color);
    return color;
}

}  // namespace

TFormAreasList* FormAreasList(TAppSession& session)
{
    // The chooser outlives every window that uses it; it goes with the session.
    return session.SingleWindow<TFormAreasList>([&] { return new TFormAreasList(session); });
}

TFormAreasList::TFormAreasList(TAppSession& session, QWidget* parent)
    : QDialog(parent), Session(session)
{
    setObjectName(QStringLiteral("FormAreasList"));
    Session.Hooks.Serve(this);
    setWindowTitle(QStringLiteral("Areas List"));
    Names = new TAreaNamesModel(this);
    ListAreas = new QTreeView(this);
    ListAreas->setObjectName(QStringLiteral("ListAreas"));
    ListAreas->setModel(Names);
    ListAreas->header()->setStretchLastSection(false);
    ListAreas->setColumnWidth(0, 290);
    ListAreas->setRootIsDecorated(false);
    ListAreas->setUniformRowHeights(true);
    ListAreas->setSelectionMode(QAbstractItemView::SingleSelection);
    ListAreas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListAreas->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListAreas);
    resize(330, 420);
    // Holds until the first show, when FormShow puts the profile's font in its place.
    if (Session.AreaWindow) ListAreas->setFont(Session.AreaWindow->AreaListFont());
    connect(ListAreas, &QTreeView::clicked, this, [this](const QModelIndex& row) { Choose(row); });
}

void CentreOver(QWidget* window, QWidget* over)
{
    // Without a window to centre over, the dialog stays where it is.
    if (!over) return;
    // A window not sized by its code takes its layout's size first.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    // With `over` framed at (100, 100) and 800 x 600 in size, the centre is (499, 399), so a 330 x
    // 420 window moves to (334, 189).
    const QRect frame = over->frameGeometry();
    window->move(frame.center() - QPoint(window->width() / 2, window->height() / 2));
}

int TFormAreasList::Execute(QWidget* over)
{
    // Cleared first, so that after Esc the name is empty and not the one from an earlier run.
    TargetArea.clear();
    CentreOver(this, over);
    return ExecDialog(this);
}

void TFormAreasList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormAreasList::FormShow()
{
    ListAreas->setFont(Session.Profile.ArealistFont.Font);
    if (Session.Configuration) {
        QPalette palette = ListAreas->palette();
        palette.setColor(QPalette::Text, ConfigColor(*Session.Configuration, "AreaListText"));
        palette.setColor(QPalette::Base, ConfigColor(*Session.Configuration, "AreaListBG"));
        ListAreas->setPalette(palette);
    }
    // The rows are the area window's own, so they are as it shows them now.
    TAreaListModel* rows = Session.AreaWindow ? Session.AreaWindow->AreaRows() : nullptr;
    // An unchanged source is left alone; after a swap the column width is set again. Without an
    // area window the source becomes null.
    if (Names->sourceModel() != rows) {
        Names->setSourceModel(rows);
        ListAreas->setColumnWidth(0, 290);
    }
    // -1 stands for an empty list; otherwise row 0 is the fallback when no name matches Preselect.
    int preselected = Names->rowCount() > 0 ? 0 : -1;
    if (!Preselect.isEmpty())
        for (int i = 0; i < Names->rowCount(); ++i)
            if (Names->index(i, 0).data().toString().compare(Preselect, Qt::CaseInsensitive) == 0) {
                preselected = i;
                break;
            }
    if (preselected >= 0) {
        const QModelIndex row = Names->index(preselected, 0);
        ListAreas->setCurrentIndex(row);
        ListAreas->scrollTo(row);
    } else {
        // Return on an empty list then hands Choose an invalid index, which it ignores, and the
        // dialog stays open.
        ListAreas->setCurrentIndex(QModelIndex());
    }
    ListAreas->setFocus();
}

void TFormAreasList::Choose(const QModelIndex& row)
{
    if (!row.isValid()) return;
    TargetArea = row.siblingAtColumn(0).data().toString();
    accept();
}

// Return and Enter are taken before the tree sees them and go no further. Other keys, Esc among
// them, keep their usual handling.
bool TFormAreasList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListAreas && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(ListAreas->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kestro
