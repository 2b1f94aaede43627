/*
 * Shows the address book as a sorted list, lets the user edit it and hands a chosen entry to the
 * caller. The book lives twice while the window is open: EntryLines holds the lines to be written,
 * in file order, and the tree shows them sorted by name, so adding, editing and deleting must
 * change both. Nothing reaches the file before ButtonOKClick. The dialog answers Accepted only
 * from ListViewDblClick, which fills ChosenName and ChosenAddr first.
 */
#include "AddrBook.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AddrBookFile.h"
#include "Common.h"
#include "MsgBoxes.h"
#include "TEAddrBookChange.h"

namespace kestro {

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string S(const QString& s)
{
    return s.toStdString();
}

// Runs the entry dialog; true with the name and address when it answers OK.
bool ChangeEntry(QWidget* parent, const QString& caption, QString& name, QString& addr)
{
    TFormAddrBookChange dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.EditName->setText(name);
    dialog.EditAddr->setText(addr);
    // On Cancel name and addr keep the caller's values, as they are written only below.
    if (ExecDialog(&dialog) != QDialog::Accepted) return false;
    name = dialog.EditName->text();
    addr = dialog.EditAddr->text();
    return true;
}

}  // namespace

TFormAddressBook::TFormAddressBook(TAppSession& session, QWidget* parent)
    : QDialog(parent), Session(session)
{
    setObjectName(QStringLiteral("FormAddressBook"));
    Session.Hooks.Serve(this);
    setWindowTitle(QStringLiteral("Address book"));

    auto* layout = new QHBoxLayout(this);
    ListViewAddrBook = new QTreeWidget(this);
    ListViewAddrBook->setObjectName(QStringLiteral("ListViewAddrBook"));
    ListViewAddrBook->setColumnCount(2);
    ListViewAddrBook->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address")});
    ListViewAddrBook->setColumnWidth(0, 130);
    ListViewAddrBook->setColumnWidth(1, 110);
    ListViewAddrBook->setRootIsDecorated(false);
    ListViewAddrBook->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewAddrBook->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewAddrBook->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order is by name, set in code after each change; clicks on the header must not alter it.
    ListViewAddrBook->header()->setSectionsClickable(false);
    ListViewAddrBook->setMinimumSize(260, 220);
    // Mouse events of the list arrive at its viewport and not at the list itself, so the filter
    // has to sit there.
    ListViewAddrBook->viewport()->installEventFilter(this);
    layout->addWidget(ListViewAddrBook, 1);

    auto* buttons = new QVBoxLayout();
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QLatin1String(name));
        // A button with autoDefault would take Enter for itself while it has the focus. Without it
        // the key goes on to keyPressEvent, which chooses the selected row.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ButtonOK = button("ButtonOK", "&OK");
    ButtonCancel = button("ButtonCancel", "&Cancel");
    buttons->addSpacing(12);
    ButtonAdd = button("ButtonAdd", "&Add");
    ButtonEdit = button("ButtonEdit", "&Edit");
    ButtonDelete = button("ButtonDelete", "&Delete");
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormAddressBook::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonAdd, &QPushButton::clicked, this, &TFormAddressBook::ButtonAddClick);
    connect(ButtonEdit, &QPushButton::clicked, this, &TFormAddressBook::ButtonEditClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &TFormAddressBook::ButtonDeleteClick);
    connect(ListViewAddrBook, &QTreeWidget::itemDoubleClicked, this,
            [this] { ListViewDblClick(); });
}

TFormAddressBook::~TFormAddressBook() {}

TFormAddressBook* TFormAddressBook::Instance(TAppSession& session, QWidget* parent)
{
    return session.SingleWindow<TFormAddressBook>(
        [&] { return new TFormAddressBook(session, parent); });
}

QString TFormAddressBook::FileName() const
{
    return Session.Profile.ProfileDir + QStringLiteral("AddrBook.ini");
}

// Sorting moves the row but the pointer stays good, so ButtonAddClick can select the new item
// wherever it ended up.
QTreeWidgetItem* TFormAddressBook::AddRow(const QString& name, const QString& addr)
{
    auto* item = new QTreeWidgetItem(ListViewAddrBook, {name, addr});
    ListViewAddrBook->sortItems(0, Qt::AscendingOrder);
    return item;
}

void TFormAddressBook::showEvent(QShowEvent* event)
{
    // The book is read anew at every showing: what was not written with OK is gone.
    ChosenName.clear();
    // The choice is cleared too, so that a caller never finds the entry of an earlier showing.
    ChosenAddr.clear();
    ListViewAddrBook->clear();
    EntryLines = ReadAddrBook(S(FileName()));
    // EntryLines keeps each line as read; the split parts go to the tree only.
    for (const std::string& line : EntryLines) {
        const TAddrBookEntry entry = SplitAddrBookLine(line);
        new QTreeWidgetItem(ListViewAddrBook, {Q(entry.Name), Q(entry.Addr)});
    }
    ListViewAddrBook->sortItems(0, Qt::AscendingOrder);
    // Done after the sort, so the first name in the alphabet is selected and Enter has a row to
    // choose at once.
    if (ListViewAddrBook->topLevelItemCount() > 0)
        ListViewAddrBook->setCurrentItem(ListViewAddrBook->topLevelItem(0));
    QDialog::showEvent(event);
}

bool TFormAddressBook::eventFilter(QObject* watched, QEvent* event)
{
    // A double click beside the rows chooses nobody: the book closes answering Cancel.
    if (watched == ListViewAddrBook->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        !ListViewAddrBook->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAddressBook::keyPressEvent(QKeyEvent* event)
{
    // Enter chooses the selected row as a double click on it does; the buttons have Space.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Keypad Enter carries KeypadModifier, which was masked out above, so both Enter keys count.
    // With Ctrl, Alt or Shift held the key goes to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        ListViewDblClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormAddressBook::ButtonAddClick()
{
    QString name, addr;
    // Cancel leaves both the list and EntryLines untouched.
    if (!ChangeEntry(this, QStringLiteral("Add user"), name, addr)) return;
    ListViewAddrBook->setCurrentItem(AddRow(name, addr));
    EntryLines.push_back(S(name) + "=" + S(addr));
}

void TFormAddressBook::ButtonEditClick()
{
    QTreeWidgetItem* item = ListViewAddrBook->currentItem();
    // The current item may be unselected; such a row is treated as no choice here, in
    // ButtonDeleteClick and in ListViewDblClick.
    if (!item || !item->isSelected()) return;
    // Kept because the line in EntryLines is found by the old name, while the dialog may change
    // the name.
    const QString oldName = item->text(0);
    QString name = oldName, addr = item->text(1);
    if (!ChangeEntry(this, QStringLiteral("Edit user"), name, addr)) return;
    // The old line is removed before the new one is added, so the search cannot hit the new one.
    // Changing A in "A=1", "B=2" to 3 gives "B=2", "A=3": an edited entry moves to the end of the
    // file. If no line is found, the new one is just added.
    const int index = FindAddrBookLine(EntryLines, S(oldName));
    if (index >= 0) EntryLines.erase(EntryLines.begin() + index);
    item->setText(0, name);
    item->setText(1, addr);
    ListViewAddrBook->sortItems(0, Qt::AscendingOrder);
    EntryLines.push_back(S(name) + "=" + S(addr));
}

void TFormAddressBook::ButtonDeleteClick()
{
    QTreeWidgetItem* item = ListViewAddrBook->currentItem();
    if (!item || !item->isSelected()) return;
    // The name has to be read before the item is deleted below.
    const int index = FindAddrBookLine(EntryLines, S(item->text(0)));
    if (index >= 0) EntryLines.erase(EntryLines.begin() + index);
    // Deleting a QTreeWidgetItem also takes it out of its tree.
    delete item;
}

// When ShowErrors answers false the book stays open with its entries, so the user can try again.
void TFormAddressBook::ButtonOKClick()
{
    // The book is written (or, empty, removed); the answer stays Cancel, so that the editor
    // takes no entry from it.
    if (!ShowErrors(this, [this] { WriteAddrBook(S(FileName()), EntryLines); })) return;
    reject();
}

void TFormAddressBook::ListViewDblClick()
{
    QTreeWidgetItem* item = ListViewAddrBook->currentItem();
    if (!item || !item->isSelected()) {
        reject();
        return;
    }
    // Copied before accept, since the caller reads these fields after the dialog has ended.
    ChosenName = item->text(0);
    ChosenAddr = item->text(1);
    accept();
}

}  // namespace kestro
