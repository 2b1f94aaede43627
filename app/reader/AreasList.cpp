#include "AreasList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Common.h"
#include "FormState.h"
#include "FtnUtil.h"
#include "KestroCfg.h"
#include "MsgBoxes.h"

namespace kestro {

namespace {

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
    setWindowTitle(QStringLiteral("Areas List"));
    ListAreas = new QTreeWidget(this);
    ListAreas->setObjectName(QStringLiteral("ListAreas"));
    ListAreas->setColumnCount(1);
    ListAreas->setHeaderLabels({QStringLiteral("Areaname")});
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
    if (Session.AreaWindow) ListAreas->setFont(Session.AreaWindow->AreaListFont());
    connect(ListAreas, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { Choose(item); });
}

void CentreOver(QWidget* window, QWidget* over)
{
    if (!over) return;
    // A window not sized by its code takes its layout's size first.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QRect frame = over->frameGeometry();
    window->move(frame.center() - QPoint(window->width() / 2, window->height() / 2));
}

int TFormAreasList::Execute(QWidget* over)
{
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
    ListAreas->clear();
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* preselected = nullptr;
    if (Session.AreaWindow) {
        for (const QString& name : Session.AreaWindow->ListedAreaNames()) {
            // Nothing can be written into a passthrough area.
            const ftn::TArea* area =
                Session.Areas ? Session.Areas->FindArea(name.toStdString()) : nullptr;
            if (area && area->Passthrough) continue;
            auto* row = new QTreeWidgetItem(QStringList{name});
            if (!preselected && !Preselect.isEmpty() &&
                name.compare(Preselect, Qt::CaseInsensitive) == 0)
                preselected = row;
            rows.append(row);
        }
    }
    ListAreas->addTopLevelItems(rows);
    if (!preselected && !rows.isEmpty()) preselected = rows.first();
    if (preselected) {
        ListAreas->setCurrentItem(preselected);
        ListAreas->scrollToItem(preselected);
    }
    ListAreas->setFocus();
}

void TFormAreasList::Choose(QTreeWidgetItem* item)
{
    if (!item) return;
    TargetArea = item->text(0);
    accept();
}

bool TFormAreasList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListAreas && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(ListAreas->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kestro
