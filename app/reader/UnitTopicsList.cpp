/*
 * Shows a reply tree and sends the chosen message back to the reader it came from. ShowTopicsList
 * is the way in: it builds nodes from the reader's base only when the tree is empty, hands them to
 * Fill, then highlights the reader's current message. Each item carries its message number, which
 * Choose passes to ShowTopic. As a filled tree is reused until Clear, the reader asking may not be
 * the one that built it; choices go to the builder.
 */
#include "UnitTopicsList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "AreasList.h"
#include "Common.h"
#include "MsgBase.h"
#include "MsgBoxes.h"

namespace kestro {

TFormTopicsList* FormTopicsList(TAppSession& session)
{
    // One window serves every reader; it goes with the session.
    return session.SingleWindow<TFormTopicsList>([] { return new TFormTopicsList(); });
}

TFormTopicsList::TFormTopicsList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormTopicsList"));
    setWindowTitle(QStringLiteral("Topics list"));
    TreeTopics = new QTreeWidget(this);
    TreeTopics->setObjectName(QStringLiteral("TreeTopics"));
    TreeTopics->setHeaderHidden(true);
    TreeTopics->setColumnCount(1);
    TreeTopics->setIndentation(19);
    TreeTopics->setUniformRowHeights(true);
    TreeTopics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click chooses a message here, so it must not fold the branch as well.
    TreeTopics->setExpandsOnDoubleClick(false);
    TreeTopics->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeTopics);
    resize(560, 420);
    connect(TreeTopics, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { Choose(item); });
}

int TFormTopicsList::MsgNoOf(const QTreeWidgetItem* item)
{
    // No item, or one without a number, gives 0, which Choose rejects.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TFormTopicsList::Fill(const std::vector<TTopicNode>& nodes, TTopicsReader* builder)
{
    TreeTopics->setUpdatesEnabled(false);
    TreeTopics->clear();
    // Runs parallel to `nodes`, so Parent indexes it directly: parents -1, 0, 0, -1 make items 0
    // and 3 roots, with 1 and 2 under item 0. A parent placed after its child would still be null
    // here.
    std::vector<QTreeWidgetItem*> items(nodes.size());
    QList<QTreeWidgetItem*> roots;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TTopicNode& n = nodes[i];
        auto* item = n.Parent < 0 ? new QTreeWidgetItem()
                                  : new QTreeWidgetItem(items[static_cast<size_t>(n.Parent)]);
        item->setText(0, QString::fromStdString(n.Caption));
        item->setData(0, Qt::UserRole, n.MsgNo);
        items[i] = item;
        if (n.Parent < 0) roots.append(item);
    }
    TreeTopics->addTopLevelItems(roots);
    // Expansion belongs to the view, so this has to follow the insertion.
    TreeTopics->expandAll();
    if (!roots.isEmpty()) TreeTopics->setCurrentItem(roots.first());
    TreeTopics->setUpdatesEnabled(true);
    builder_ = builder;
    // The plain pointer cannot tell when its reader is destroyed; this guarded one turns null
    // then, and Builder() tests it.
    builderWindow_ = builder ? builder->ReaderWindow() : nullptr;
}

void TFormTopicsList::Clear()
{
    // An emptied window has nothing to offer; it is built again at the next request.
    hide();
    TreeTopics->clear();
    builder_ = nullptr;
    builderWindow_ = nullptr;
}

bool TFormTopicsList::HasNodes() const
{
    return TreeTopics->topLevelItemCount() > 0;
}

void TFormTopicsList::Choose(QTreeWidgetItem* item)
{
    const int no = MsgNoOf(item);
    // Closing only hides the window and keeps the tree. It comes before ShowTopic, so that the
    // reader is brought to the front last.
    close();
    TTopicsReader* reader = Builder();
    if (!reader || no < 1) return;
    reader->ShowTopic(no);
}

bool TFormTopicsList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeTopics && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // In an empty tree the current item is null, and Choose just closes the window.
            Choose(TreeTopics->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowTopicsList(TAppSession& session, TTopicsReader& reader)
{
    TFormTopicsList* window = FormTopicsList(session);
    QWidget* over = reader.ReaderWindow();
    ftn::TMsgBase& base = reader.ReaderBase();
    // An area that gave no nodes leaves the tree empty, so it is built again at each request.
    if (!window->HasNodes()) {
        std::vector<TTopicNode> nodes;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool built = ShowErrors(over, [&] { nodes = BuildTopicTree(base); });
        QApplication::restoreOverrideCursor();
        if (!built) return;
        window->Fill(nodes, &reader);
        // A window already on screen stays where the user put it.
        if (!window->isVisible()) CentreOver(window, over);
    }
    // The reader's own message is where the user starts from in its tree.
    if (window->Builder() == &reader && base.IsOpen()) {
        const int current = base.CurrentNo();
        for (QTreeWidgetItemIterator it(window->TreeTopics); *it; ++it) {
            if (TFormTopicsList::MsgNoOf(*it) != current) continue;
            window->TreeTopics->setCurrentItem(*it);
            window->TreeTopics->scrollToItem(*it);
            break;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->TreeTopics->setFocus();
}

}  // namespace kestro
