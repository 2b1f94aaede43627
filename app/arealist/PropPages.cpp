/*
 * Implements the pages of the settings dialog and the small widgets and helpers they share. A page
 * creates its controls in the constructor and names its plain values in Bindings(); FillBinding
 * and StoreBinding then carry these between control and configuration. Lists, colours, fonts and
 * the sort order go through the pages' Fill and Store, and Fill counts on the bound controls being
 * set already. The pages share one state object, through which they reach the session and note
 * that the areas changed. Area definitions do not wait for Store: they are written as soon as one
 * is added, edited or deleted.
 */
#include "PropPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "AreaDef.h"
#include "AreaList.h"
#include "CodePage.h"
#include "Common.h"
#include "FormState.h"
#include "IniFile.h"
#include "InputBox.h"
#include "Launch.h"
#include "MsgBoxes.h"
#include "QtText.h"
#include "UnitAttr.h"

namespace kestro {

namespace {

QStringList ListItems(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
    return items;
}

ftn::TStringList ToList(const QListWidget* list)
{
    ftn::TStringList items;
    for (int i = 0; i < list->count(); ++i) items.push_back(S(list->item(i)->text()));
    return items;
}

void FillList(QListWidget* list, const ftn::TStringList& items)
{
    // The old entries go first, so filling a list again replaces its content and does not double
    // it.
    list->clear();
    for (const std::string& item : items) list->addItem(Q(item));
}

QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter pressed on a page must not trigger one of the page's own buttons, which a QDialog
    // would allow for auto-default buttons.
    button->setAutoDefault(false);
    return button;
}

// A radio group in the designer's sense: a titled box of radio buttons numbered from 0.
QGroupBox* MakeRadioGroup(const QString& name, const QString& title, const QStringList& items,
                          int columns, QButtonGroup*& group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    // The group is a child of the box and dies with it; the caller receives only a plain pointer
    // through the reference parameter.
    group = new QButtonGroup(box);
    auto* grid = new QGridLayout(box);
    // Rounded up, so that items run down the columns. Six items in two columns give (6 + 2 - 1) /
    // 2 = 3 rows, and item 4 lands in row 4 % 3 = 1 of column 4 / 3 = 1. With no items rows is 0,
    // but then the loop that divides by it does not run.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], box);
        radio->setObjectName(name + QString::number(i));
        // The id is the item's position, and it is this number that the bindings store. The order
        // of the captions passed in is therefore part of the stored format.
        group->addButton(radio, i);
        grid->addWidget(radio, i % rows, i / rows);
    }
    return box;
}

void CheckRadio(QButtonGroup* group, int index)
{
    if (QAbstractButton* button = group->button(index)) {
        button->setChecked(true);
    } else {
        // A stored value outside the items leaves no item chosen.
        group->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for this loop. Afterwards checkedId() returns -1, which StoreBinding treats as
        // "none chosen".
        for (QAbstractButton* b : group->buttons()) b->setChecked(false);
        group->setExclusive(true);
    }
}

// What the button beside a path field chooses: a folder, a file that exists (a program), or any
// file name (an output file or a flag file, which need not exist yet).
enum class TChooser { Folder, ExistingFile, AnyFile };

// A line edit with a button that opens a folder or file chooser; `kindOf` says which at the
// moment the button is pressed.
QWidget* WithChooser(QLineEdit* edit, std::function<TChooser()> kindOf, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout makes the box the parent of the edit. UpdateEchoTossLog uses this when it
    // disables the field and its button through parentWidget().
    row->addWidget(edit);
    auto* browse = new QToolButton(box);
    browse->setText(QStringLiteral("..."));
    // Derived from the edit's name, for example "EditCfgPathBrowse", so the edit must have its
    // object name before it is passed in.
    browse->setObjectName(edit->objectName() + QStringLiteral("Browse"));
    row->addWidget(browse);
    // The function is captured by copy because the connection outlives this call. The edit is the
    // context object, so the connection ends when the edit is destroyed.
    QObject::connect(browse, &QToolButton::clicked, edit, [edit, kindOf] {
        // Asked once for each press and kept, so that the file mode of the dialog and the
        // treatment of the result below follow the same kind.
        const TChooser kind = kindOf();
        // Run like every other dialog of the program, so that tests can answer it.
        QFileDialog dialog(edit, QString(), edit->text());
        dialog.setObjectName(QStringLiteral("FileDialog"));
        switch (kind) {
            case TChooser::Folder:
                dialog.setFileMode(QFileDialog::Directory);
                dialog.setOption(QFileDialog::ShowDirsOnly);
                break;
            case TChooser::ExistingFile:
                dialog.setFileMode(QFileDialog::ExistingFile);
                break;
            case TChooser::AnyFile:
                dialog.setFileMode(QFileDialog::AnyFile);
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
                break;
        }
        if (ExecDialog(&dialog) != QDialog::Accepted) return;
        const QStringList chosen = dialog.selectedFiles();
        // As after Cancel, an empty choice leaves the text of the field as it was.
        if (chosen.isEmpty() || chosen.first().isEmpty()) return;
        // A chosen folder is one more way of leaving the field: it gets its trailing "/".
        edit->setText(kind == TChooser::Folder ? TPropPage::FixPath(chosen.first())
                                               : chosen.first());
    });
    return box;
}

QWidget* WithChooser(QLineEdit* edit, TChooser kind, QWidget* parent)
{
    // Wraps the fixed kind in a function, so that both forms of the chooser share one
    // implementation.
    return WithChooser(
        edit, [kind] { return kind; }, parent);
}

const int kFontSizes[] = {7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 36, 48, 72};

QComboBox* MakeSizeBox(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // The box is editable so that a size outside the list can be typed. NoInsert keeps such a
    // typed size from being added to the list as a new entry.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (int size : kFontSizes) box->addItem(QString::number(size));
    return box;
}

// Shows the set of that name (any of its names) in a list of identifiers; an unknown name shows
// the fallback, which is also what the program uses for it.
void SelectCodePage(QComboBox* box, const std::string& name, const char* fallback)
{
    const ftn::TCodePage* page = ftn::TCodePage::Find(name);
    // The list holds the sets' own names, so the stored name is first turned into its set and that
    // set's Name() is looked up. findText gives -1 for a set the list does not offer, such as
    // UTF-8 in the IBMPC box, and the fallback is tried then. If that is missing too, the first
    // entry is shown.
    int index = page ? box->findText(QString::fromLatin1(page->Name())) : -1;
    if (index < 0) index = box->findText(QString::fromLatin1(fallback));
    box->setCurrentIndex(std::max(index, 0));
}

}  // namespace

// ---- TColorButton ----

TColorButton::TColorButton(const QString& name, QWidget* parent) : QPushButton(parent)
{
    setObjectName(name);
    setAutoDefault(false);
    setMinimumWidth(60);
    connect(this, &QPushButton::clicked, this, [this] {
        QColorDialog dialog(color_, this);
        dialog.setObjectName(QStringLiteral("ColorDialog"));
        // After Cancel neither the colour nor chosen_ changes, so a stored value that was not
        // replaced stays as it was.
        if (ExecDialog(&dialog) == QDialog::Accepted && dialog.selectedColor().isValid())
            SetColor(dialog.selectedColor());
    });
}

void TColorButton::SetColor(const QColor& color)
{
    color_ = color;
    // From here on ColorNumber() computes its result from the colour. SetStored calls this method
    // too and takes the mark back afterwards.
    chosen_ = true;
    setText(QString());
    QPixmap swatch(40, 12);
    swatch.fill(color);
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void TColorButton::SetStored(const QString& value)
{
    // The value, the cleared mark and the visible text are set before the conversion, because
    // StrToInt may throw on text that is no number. The exception goes on to the caller, and the
    // button is left showing the raw text, which ColorNumber() will return unchanged.
    stored_ = value;
    chosen_ = false;
    // The button shows the value itself until it can show its colour.
    setIcon(QIcon());
    setText(value);
    const int32_t number = ftn::StrToInt(value.toStdString());
    QColor color(Qt::black);
    // A negative number is passed on in its unsigned 32-bit form: -1 becomes 4294967295. The black
    // set above is the colour shown if the call leaves it alone.
    ColorFromText(QString::number(uint32_t(number)), color);
    SetColor(color);
    // SetColor has just marked the colour as chosen, but nobody picked it. Without this reset,
    // pressing OK would replace the stored text by a newly computed number even for an untouched
    // button.
    chosen_ = false;
}

QString TColorButton::ColorNumber() const
{
    if (!chosen_) return stored_;
    // Red takes the lowest byte, green the next and blue the third: red 255, green 128 and blue 0
    // give 255 + 128 * 256 = 33023. The result is written in decimal.
    const quint32 value =
        quint32(color_.red()) | (quint32(color_.green()) << 8) | (quint32(color_.blue()) << 16);
    return QString::number(value);
}

// ---- TSortListBox ----

TSortListBox::TSortListBox(bool selectedList, QWidget* parent)
    : QListWidget(parent), selected_(selectedList)
{
    // The two roles differ in selected_: the list without it is a pool in which an entry's place
    // does not matter, the one with it is an ordered choice that can also be rearranged by
    // dragging. Several entries can be selected for the buttons, while a drag moves the current
    // entry alone.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

bool TSortListBox::Accepts(QObject* source, int k) const
{
    // k is the row under the mouse, or -1 where there is no entry. The pool takes entries from the
    // other list wherever they are dropped. The ordered list takes them from the other list or
    // from itself, but needs an entry under the mouse, since that decides the place.
    if (!selected_) return source == Other;
    return (source == Other || source == this) && k >= 0;
}

bool TSortListBox::DropFrom(TSortListBox* source, int k)
{
    // The same test as during the drag is made again here, so the method can rely on its own
    // arguments. A false result means that neither list was changed; Moved is emitted only after a
    // real move.
    if (!source || !Accepts(source, k)) return false;
    QListWidgetItem* dragged = source->currentItem();
    if (!dragged) return false;
    const int from = source->row(dragged);
    if (!selected_) {
        // Back to the end of "Available".
        addItem(source->takeItem(from));
    } else if (source == Other) {
        QListWidgetItem* item = source->takeItem(from);
        // An entry from the pool goes behind the one it was dropped on: with four entries, a drop
        // on row 2 inserts at 3 and a drop on row 3 appends at 4. Row 0 is the exception and
        // inserts in front, as the first place could not be reached otherwise.
        const int at = k == 0 ? 0 : std::min(k + 1, count());
        insertItem(at, item);
    } else {
        // Taking the entry out first moves the later rows up by one. In A, B, C a drop of A on C
        // (k = 2) leaves B, C and inserts at 2, which gives B, C, A; a drop of C on A gives C, A,
        // B. The bound is therefore the count after the removal.
        QListWidgetItem* item = takeItem(from);
        insertItem(std::min(k, count()), item);
    }
    emit Moved();
    return true;
}

void TSortListBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the origin of the drag is checked here. The place is not known to be right yet, so the
    // pool lets in even a drag of its own, which dragMoveEvent then refuses.
    if (event->source() == this || event->source() == Other)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TSortListBox::dragMoveEvent(QDragMoveEvent* event)
{
    // A point below the last entry has no valid index and is passed on as row -1. The answer is
    // worked out again for each move, so the cursor shows whether a drop at this very place would
    // be taken.
    const QModelIndex over = indexAt(event->position().toPoint());
    if (Accepts(event->source(), over.isValid() ? over.row() : -1))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TSortListBox::dropEvent(QDropEvent* event)
{
    const QModelIndex over = indexAt(event->position().toPoint());
    // The cast gives null for a drag from another program or from a widget of another class, and
    // DropFrom answers null with false, which ends in ignore() below.
    auto* source = qobject_cast<TSortListBox*>(event->source());
    if (DropFrom(source, over.isValid() ? over.row() : -1)) {
        // The lists were changed here; the view must not move the entries a second time.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- TPropPage ----

TPropPage::TPropPage(TPropState& state, const QString& name) : state_(state)
{
    setObjectName(name);
}

QString TPropPage::FixPath(const QString& path)
{
    // "/mail" becomes "/mail/", while "/mail/" and a text ending in ":" come back unchanged. An
    // empty path must stay empty, because "/" would turn an unset folder into the root.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char(':')))
        return path;
    return path + QLatin1Char('/');
}

void TPropPage::WatchFolderField(QLineEdit* edit, std::function<bool()> isFolder)
{
    // An empty function means that the field holds a folder in each case. A given one is asked
    // again whenever the field loses the focus, so a field can switch between file and folder
    // without being registered anew.
    folderFields_.emplace_back(edit, std::move(isFolder));
    edit->installEventFilter(this);
}

bool TPropPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        for (const auto& [edit, isFolder] : folderFields_) {
            if (watched != edit || (isFolder && !isFolder())) continue;
            const QString fixed = FixPath(edit->text());
            // Setting an equal text would still reset the cursor and the undo history of the
            // field, so it is left alone when nothing has to be added.
            if (fixed != edit->text()) edit->setText(fixed);
        }
    }
    // The event is only observed, not consumed, so the edit itself still handles the loss of
    // focus.
    return QWidget::eventFilter(watched, event);
}

bool TPropPage::EditText(const QString& label, QString& text)
{
    // `text` is both the preset and the result. It is changed only after OK and is taken as typed,
    // without trimming; an empty label keeps the caption that the form brings along.
    TInputForm input(this);
    if (!label.isEmpty()) input.Label1->setText(label);
    input.Edit1->setText(text);
    if (ExecDialog(&input) != QDialog::Accepted) return false;
    text = input.Edit1->text();
    return true;
}

namespace {

TSettingBinding Edit(const TSetting& s, QLineEdit* e)
{
    // The binding keeps the address of the setting, so the setting must outlive it; a temporary
    // must not be passed. The members are filled by position: setting, edit, check box, radio
    // group, code page box, the rule for no choice, and trimming.
    return TSettingBinding{&s, e};
}
TSettingBinding Check(const TSetting& s, QCheckBox* c)
{
    return TSettingBinding{&s, nullptr, c};
}
TSettingBinding Radio(const TSetting& s, QButtonGroup* g, bool keepWhenNone = false)
{
    // keepWhenNone matters only when storing with no button chosen; see StoreBinding.
    return TSettingBinding{&s, nullptr, nullptr, g, nullptr, keepWhenNone};
}

}  // namespace

void FillBinding(const TSettingBinding& b, const TConfiguration& c)
{
    // The control pointer that is set decides how the setting is read: as text, as a flag, as a
    // number or as the name of a character set. The helpers above set one control and leave the
    // others null.
    if (b.Edit) b.Edit->setText(Q(c.Text(*b.Setting)));
    if (b.Check) b.Check->setChecked(c.Bool(*b.Setting));
    if (b.Radio) CheckRadio(b.Radio, c.Int(*b.Setting));
    // The setting's own default text serves as the fallback, so an unknown stored name shows that
    // default, and the next OK stores the name then shown.
    if (b.CodePage) SelectCodePage(b.CodePage, c.Text(*b.Setting), b.Setting->DefaultText);
}

void StoreBinding(const TSettingBinding& b, TConfiguration& c)
{
    if (b.Edit) c.SetText(*b.Setting, S(b.Trim ? b.Edit->text().trimmed() : b.Edit->text()));
    if (b.Check) c.SetBool(*b.Setting, b.Check->isChecked());
    if (b.CodePage) c.SetText(*b.Setting, S(b.CodePage->currentText()));
    if (b.Radio) {
        // -1 means that the stored number matched no button when the group was filled and none was
        // clicked since. With KeepWhenNone the old number is written back, so a stored 5 in a
        // group of two items stays 5; without it the setting's default replaces the number.
        const int chosen = b.Radio->checkedId();
        c.SetInt(*b.Setting, chosen >= 0      ? chosen
                             : b.KeepWhenNone ? c.Int(*b.Setting)
                                              : b.Setting->DefaultInt);
    }
}

// ---- General ----

TPropGeneralPage::TPropGeneralPage(TPropState& state) : TPropPage(state, QStringLiteral("General"))
{
    auto* grid = new QGridLayout(this);
    NamesListBox = new QListWidget(this);
    NamesListBox->setObjectName(QStringLiteral("NamesListBox"));
    AddressesListBox = new QListWidget(this);
    AddressesListBox->setObjectName(QStringLiteral("AddressesListBox"));
    ButtonNameAdd = MakeButton(QStringLiteral("ButtonNameAdd"), QStringLiteral("Add"), this);
    ButtonNameDelete =
        MakeButton(QStringLiteral("ButtonNameDelete"), QStringLiteral("Delete"), this);
    ButtonNameEdit = MakeButton(QStringLiteral("ButtonNameEdit"), QStringLiteral("Edit"), this);
    ButtonAddrAdd = MakeButton(QStringLiteral("ButtonAddrAdd"), QStringLiteral("Add"), this);
    ButtonAddrDelete =
        MakeButton(QStringLiteral("ButtonAddrDelete"), QStringLiteral("Delete"), this);
    ButtonAddrEdit = MakeButton(QStringLiteral("ButtonAddrEdit"), QStringLiteral("Edit"), this);
    grid->addWidget(new QLabel(QStringLiteral("Names"), this), 0, 0);
    grid->addWidget(NamesListBox, 1, 0, 4, 1);
    grid->addWidget(ButtonNameAdd, 1, 1);
    grid->addWidget(ButtonNameDelete, 2, 1);
    grid->addWidget(ButtonNameEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Addresses"), this), 5, 0);
    grid->addWidget(AddressesListBox, 6, 0, 4, 1);
    grid->addWidget(ButtonAddrAdd, 6, 1);
    grid->addWidget(ButtonAddrDelete, 7, 1);
    grid->addWidget(ButtonAddrEdit, 8, 1);
    connect(ButtonNameAdd, &QPushButton::clicked, this, &TPropGeneralPage::NameAdd);
    connect(ButtonNameEdit, &QPushButton::clicked, this, &TPropGeneralPage::NameEdit);
    connect(NamesListBox, &QListWidget::itemDoubleClicked, this, &TPropGeneralPage::NameEdit);
    // Deleting a QListWidgetItem also removes it from its list, and deleting a null pointer does
    // nothing, so a list without a current entry needs no check.
    connect(ButtonNameDelete, &QPushButton::clicked, this,
            [this] { delete NamesListBox->currentItem(); });
    connect(ButtonAddrAdd, &QPushButton::clicked, this, &TPropGeneralPage::AddressAdd);
    connect(ButtonAddrEdit, &QPushButton::clicked, this, &TPropGeneralPage::AddressEdit);
    connect(AddressesListBox, &QListWidget::itemDoubleClicked, this,
            &TPropGeneralPage::AddressEdit);
    connect(ButtonAddrDelete, &QPushButton::clicked, this,
            [this] { delete AddressesListBox->currentItem(); });
}

void TPropGeneralPage::NameAdd()
{
    QString text;
    // Cancel adds nothing. The list is only a working copy until OK, when Store puts it into the
    // configuration.
    if (EditText(QString(), text)) NamesListBox->addItem(text);
}

void TPropGeneralPage::NameEdit()
{
    QListWidgetItem* item = NamesListBox->currentItem();
    if (!item) return;
    QString text = item->text();
    // The entry is changed in place, so the order of the names stays as it was. The button and a
    // double click both end here; the button can be pressed without a current entry, hence the
    // check above.
    if (EditText(QString(), text)) item->setText(text);
}

void TPropGeneralPage::AddressAdd()
{
    QString text;
    if (EditText(QStringLiteral("&Enter Address:"), text)) AddressesListBox->addItem(text);
}

void TPropGeneralPage::AddressEdit()
{
    QListWidgetItem* item = AddressesListBox->currentItem();
    if (!item) return;
    QString text = item->text();
    if (EditText(QStringLiteral("&Enter Address:"), text)) item->setText(text);
}

bool TPropGeneralPage::Complete() const
{
    // The dialog's accept() asks this before it stores anything: one name and one address are the
    // least it accepts. Only the number of entries counts here, not what they contain.
    return NamesListBox->count() > 0 && AddressesListBox->count() > 0;
}

void TPropGeneralPage::Fill(TConfiguration& c)
{
    FillList(NamesListBox, c.Names);
    FillList(AddressesListBox, c.Addresses);
}

void TPropGeneralPage::Store(TConfiguration& c)
{
    // The configuration's lists are replaced as a whole by what the boxes show, so deleted entries
    // vanish and the order shown becomes the stored order.
    c.Names = ToList(NamesListBox);
    c.Addresses = ToList(AddressesListBox);
}

// ---- Echolist ----

TPropEcholistPage::TPropEcholistPage(TPropState& state)
    : TPropPage(state, QStringLiteral("EcholistAndNodelist"))
{
    auto* top = new QVBoxLayout(this);
    auto* echolist = new QGroupBox(QStringLiteral("Echolist"), this);
    auto* echoLayout = new QVBoxLayout(echolist);
    // The position of a caption is the number stored as the configuration type, and it is compared
    // with constants such as ftn::ctFidoConfig elsewhere. Reordering these captions would change
    // the meaning of profiles already stored.
    RadioGroupCfgType = MakeRadioGroup(
        QStringLiteral("RadioGroupCfgType"), QStringLiteral("CFG Type"),
        {QStringLiteral("AREAS.BBS"), QStringLiteral("FASTECHO.CFG"), QStringLiteral("SQUISH.CFG"),
         QStringLiteral("ECHOLIST.TXT"), QStringLiteral("fidoconfig"), QStringLiteral("CrashMail")},
        2, CfgTypeButtons, echolist);
    EditCfgPath = new QLineEdit(echolist);
    EditCfgPath->setObjectName(QStringLiteral("EditCfgPath"));
    EditEchoTossLog = new QLineEdit(echolist);
    EditEchoTossLog->setObjectName(QStringLiteral("EditEchoTossLog"));
    EditEchoTossLog->setToolTip(
        QStringLiteral("The file in which the tosser finds the echo areas written to"));
    auto* cfgForm = new QFormLayout;
    // The Linux tossers' configurations are files (the folder of one stands for its usual
    // name); the older kinds are chosen by their folder.
    cfgForm->addRow(
        QStringLiteral("Cfg path:"),
        WithChooser(
            EditCfgPath,
            [this] { return CfgPathIsFile() ? TChooser::ExistingFile : TChooser::Folder; },
            echolist));
    cfgForm->addRow(QStringLiteral("Echo toss log:"),
                    WithChooser(EditEchoTossLog, TChooser::AnyFile, echolist));
    echoLayout->addWidget(RadioGroupCfgType);
    echoLayout->addLayout(cfgForm);
    auto* nodelist = new QGroupBox(QStringLiteral("Nodelist"), this);
    auto* ndlLayout = new QVBoxLayout(nodelist);
    RadioGroupIndexType =
        MakeRadioGroup(QStringLiteral("RadioGroupIndexType"), QStringLiteral("Nodelist type:"),
                       {QStringLiteral("T-Mail"), QStringLiteral("SF-Mail"),
                        QStringLiteral("Argus"), QStringLiteral("Raw nodelist")},
                       2, IndexTypeButtons, nodelist);
    EditNodelistPath = new QLineEdit(nodelist);
    EditNodelistPath->setObjectName(QStringLiteral("EditNodelistPath"));
    EditNodelistFiles = new QLineEdit(nodelist);
    EditNodelistFiles->setObjectName(QStringLiteral("EditNodelistFiles"));
    EditNodelistFiles->setToolTip(
        QStringLiteral("The raw nodelist and point lists, separated by blanks: file names or "
                       "wildcards such as NODELIST.* (the newest by day number is read)"));
    auto* ndlForm = new QFormLayout;
    ndlForm->addRow(QStringLiteral("Nodelist path:"),
                    WithChooser(EditNodelistPath, TChooser::Folder, nodelist));
    ndlForm->addRow(QStringLiteral("Raw lists:"), EditNodelistFiles);
    ndlLayout->addWidget(RadioGroupIndexType);
    ndlLayout->addLayout(ndlForm);
    top->addWidget(echolist);
    top->addWidget(nodelist);
    top->addStretch();
    // idClicked is emitted for a click, not when FillBinding checks a button, so this handler
    // needs no test for the filling as the one below does.
    connect(CfgTypeButtons, &QButtonGroup::idClicked, this, [this] {
        SetAreasChanged();
        UpdateEchoTossLog();
    });
    // Unlike a click, textChanged also fires when the field is filled from the configuration.
    // Filled() separates that from typing, from a path taken out of the chooser and from the "/"
    // added when the field is left.
    connect(EditCfgPath, &QLineEdit::textChanged, this, [this] {
        if (Filled()) SetAreasChanged();
    });
    // The older kinds name a folder; the Linux tossers' a file, which keeps its name.
    WatchFolderField(EditCfgPath, [this] { return !CfgPathIsFile(); });
    // No function is given, so this field is treated as a folder for each of the nodelist types.
    WatchFolderField(EditNodelistPath);
}

bool TPropEcholistPage::CfgPathIsFile() const
{
    // The chooser button and the rule for leaving the field both ask this method, so they agree on
    // what the path is. With no type chosen checkedId() is -1, and the path counts as a folder.
    const int kind = CfgTypeButtons->checkedId();
    return kind == ftn::ctFidoConfig || kind == ftn::ctCrashMail;
}

void TPropEcholistPage::UpdateEchoTossLog()
{
    // A fidoconfig names its echo toss log itself (EchoTossLog); the field serves the others.
    // The field sits in a box with its chooser button; both follow.
    EditEchoTossLog->parentWidget()->setEnabled(CfgTypeButtons->checkedId() != ftn::ctFidoConfig);
}

std::vector<TSettingBinding> TPropEcholistPage::Bindings() const
{
    namespace st = settings;
    // The exclude page reads the type and path controls in its Fill, so both have to be filled
    // through bindings, which run before any page's Fill.
    return {
        Radio(st::CfgType, CfgTypeButtons),
        Edit(st::CfgPath, EditCfgPath),
        Edit(st::EchoTossLog, EditEchoTossLog),
        Radio(st::NdlIndexType, IndexTypeButtons),
        Edit(st::NdlPath, EditNodelistPath),
        // The raw lists are stored without the blanks around them.
        TSettingBinding{&st::NdlLists, EditNodelistFiles, nullptr, nullptr, nullptr, false, true},
    };
}

void TPropEcholistPage::Fill(TConfiguration& c)
{
    (void)c;
    // The binding has already checked the type button, but without idClicked, so the handler has
    // not run and the state of the log field has to be brought into line here.
    UpdateEchoTossLog();
}

// ---- Reader ----

TPropReaderPage::TPropReaderPage(TPropState& state)
    : TPropPage(state, QStringLiteral("MessageReader"))
{
    auto* top = new QVBoxLayout(this);
    CheckBoxLocalHigh = new QCheckBox(QStringLiteral("Display local high"), this);
    CheckBoxLocalHigh->setObjectName(QStringLiteral("CheckBoxLocalHigh"));
    CheckBoxAutoNext = new QCheckBox(QStringLiteral("Display auto next"), this);
    CheckBoxAutoNext->setObjectName(QStringLiteral("CheckBoxAutoNext"));
    CheckBoxDetectURL = new QCheckBox(QStringLiteral("Auto URL Detection"), this);
    CheckBoxDetectURL->setObjectName(QStringLiteral("CheckBoxDetectURL"));
    FilenameEditOutputFile = new QLineEdit(this);
    FilenameEditOutputFile->setObjectName(QStringLiteral("FilenameEditOutputFile"));
    FilenameEditOutputFile->setToolTip(QStringLiteral("Default output file for Alt-W command"));
    CheckBoxReadOn = new QCheckBox(QStringLiteral("Page Down reads on"), this);
    CheckBoxReadOn->setObjectName(QStringLiteral("CheckBoxReadOn"));
    CheckBoxReadOn->setToolTip(
        QStringLiteral("At the end of a message's text Page Down shows the next message"));
    CheckBoxReadOnNextArea =
        new QCheckBox(QStringLiteral("...and on into the next area with unread mail"), this);
    CheckBoxReadOnNextArea->setObjectName(QStringLiteral("CheckBoxReadOnNextArea"));
    CheckBoxReadOnNextArea->setToolTip(
        QStringLiteral("At the end of an area, after \"Exit area?\", the next area with unread "
                       "mail opens"));
    // Keeps the dependent box in step while the dialog is open; its state at the start is set by
    // Fill.
    connect(CheckBoxReadOn, &QCheckBox::toggled, CheckBoxReadOnNextArea, &QWidget::setEnabled);
    top->addWidget(CheckBoxLocalHigh);
    top->addWidget(CheckBoxAutoNext);
    top->addWidget(CheckBoxDetectURL);
    top->addWidget(CheckBoxReadOn);
    auto* nextArea = new QHBoxLayout;
    nextArea->addSpacing(20);
    nextArea->addWidget(CheckBoxReadOnNextArea);
    top->addLayout(nextArea);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Output file:"),
                 WithChooser(FilenameEditOutputFile, TChooser::AnyFile, this));
    top->addLayout(form);

    // A message is read in the set its CHRS kludge names; these settings cover the rest.
    auto* charsets = new QGroupBox(QStringLiteral("Character sets"), this);
    charsets->setObjectName(QStringLiteral("GroupBoxCharsets"));
    ComboBoxCodePage = new QComboBox(charsets);
    ComboBoxCodePage->setObjectName(QStringLiteral("ComboBoxCodePage"));
    ComboBoxCodePage->setToolTip(QStringLiteral(
        "The set of messages without a CHRS kludge, in areas without a code page of their own"));
    ComboBoxIbmPc = new QComboBox(charsets);
    ComboBoxIbmPc->setObjectName(QStringLiteral("ComboBoxIbmPc"));
    ComboBoxIbmPc->setToolTip(
        QStringLiteral("CP437 by the standard; nets that write IBMPC on Cyrillic text mean CP866"));
    // The default box offers each known set, the IBMPC box the same sets without UTF-8. A UTF-8
    // stored for IBMPC is thus not found in its list, and SelectCodePage shows the default there.
    for (const ftn::TCodePage* cp : ftn::TCodePage::All()) {
        ComboBoxCodePage->addItem(QString::fromLatin1(cp->Name()));
        if (!cp->IsUtf8()) ComboBoxIbmPc->addItem(QString::fromLatin1(cp->Name()));
    }
    auto* charsetForm = new QFormLayout(charsets);
    charsetForm->addRow(QStringLiteral("Default code page:"), ComboBoxCodePage);
    charsetForm->addRow(QStringLiteral("IBMPC stands for:"), ComboBoxIbmPc);
    top->addWidget(charsets);
    top->addStretch();
}

std::vector<TSettingBinding> TPropReaderPage::Bindings() const
{
    namespace st = settings;
    // The two combo boxes stand in the fifth place of the binding, so the edit, check box and
    // radio group before them are given as null.
    return {
        Check(st::DispLocalHigh, CheckBoxLocalHigh),
        Check(st::DispAutoNext, CheckBoxAutoNext),
        Edit(st::OutputFile, FilenameEditOutputFile),
        Check(st::DetectURL, CheckBoxDetectURL),
        Check(st::PageDownReadsOn, CheckBoxReadOn),
        Check(st::ReadOnNextArea, CheckBoxReadOnNextArea),
        TSettingBinding{&st::DefaultCodePage, nullptr, nullptr, nullptr, ComboBoxCodePage},
        TSettingBinding{&st::IbmPcCodePage, nullptr, nullptr, nullptr, ComboBoxIbmPc},
    };
}

void TPropReaderPage::Fill(TConfiguration& c)
{
    (void)c;
    // toggled is emitted only when the state changes. If "reads on" was unchecked and is filled as
    // unchecked, no signal comes, and the dependent box would stay enabled from its construction.
    CheckBoxReadOnNextArea->setEnabled(CheckBoxReadOn->isChecked());
}

// ---- Editor ----

TPropEditorPage::TPropEditorPage(TPropState& state)
    : TPropPage(state, QStringLiteral("MessageEditor"))
{
    auto* grid = new QGridLayout(this);
    ListBoxRobotNames = new QListWidget(this);
    ListBoxRobotNames->setObjectName(QStringLiteral("ListBoxRobotNames"));
    ButtonRobotAdd = MakeButton(QStringLiteral("ButtonRobotAdd"), QStringLiteral("Add"), this);
    ButtonRobotDelete =
        MakeButton(QStringLiteral("ButtonRobotDelete"), QStringLiteral("Delete"), this);
    ButtonDefaultAttr =
        MakeButton(QStringLiteral("ButtonDefaultAttr"), QStringLiteral("Default attributes"), this);
    grid->addWidget(new QLabel(QStringLiteral("Robot names:"), this), 0, 0);
    grid->addWidget(ListBoxRobotNames, 1, 0, 3, 1);
    grid->addWidget(ButtonRobotAdd, 1, 1);
    grid->addWidget(ButtonRobotDelete, 2, 1);
    grid->addWidget(ButtonDefaultAttr, 4, 0, Qt::AlignLeft);
    CheckBoxMarkQuotedTearOrigin = new QCheckBox(
        QStringLiteral("Quote tearlines as \"-+-\" and origins as \" + Origin:\""), this);
    CheckBoxMarkQuotedTearOrigin->setObjectName(QStringLiteral("CheckBoxMarkQuotedTearOrigin"));
    CheckBoxMarkQuotedTearOrigin->setToolTip(QStringLiteral(
        "So that no scanner takes a quoted tearline or origin for the message's own"));
    CheckBoxReplaceTypedCyrillic = new QCheckBox(
        QStringLiteral("Replace the typed Cyrillic letters EN and ER by the Latin H and p"), this);
    CheckBoxReplaceTypedCyrillic->setObjectName(QStringLiteral("CheckBoxReplaceTypedCyrillic"));
    grid->addWidget(CheckBoxMarkQuotedTearOrigin, 5, 0, 1, 2);
    grid->addWidget(CheckBoxReplaceTypedCyrillic, 6, 0, 1, 2);
    // The list takes the page's height; its title stays right above it.
    grid->setRowStretch(3, 1);
    connect(ButtonRobotAdd, &QPushButton::clicked, this, &TPropEditorPage::RobotAdd);
    connect(ButtonRobotDelete, &QPushButton::clicked, this,
            [this] { delete ListBoxRobotNames->currentItem(); });
    // The lambda reads the member when the button is pressed, so it does not matter that the form
    // is created only after this connection.
    connect(ButtonDefaultAttr, &QPushButton::clicked, this, [this] { ExecDialog(FormAttr); });
    // One form lives as long as the page and carries the attributes between its openings. The
    // dialog puts the configured ones into it before the pages are filled, and Store takes them
    // out again.
    FormAttr = new TFormAttr(this);
}

void TPropEditorPage::RobotAdd()
{
    QString text;
    // An added name stays in the box until OK; there is no edit button here, so a name is
    // corrected by deleting it and adding it again.
    if (EditText(QStringLiteral("&Enter robot name:"), text)) ListBoxRobotNames->addItem(text);
}

std::vector<TSettingBinding> TPropEditorPage::Bindings() const
{
    namespace st = settings;
    return {
        Check(st::MarkQuotedTearOrigin, CheckBoxMarkQuotedTearOrigin),
        Check(st::ReplaceTypedCyrillic, CheckBoxReplaceTypedCyrillic),
    };
}

void TPropEditorPage::Fill(TConfiguration& c)
{
    // Only the names are filled here, since the default attributes were already handed to FormAttr
    // by the dialog's FillControls.
    FillList(ListBoxRobotNames, c.RobotNames);
}

void TPropEditorPage::Store(TConfiguration& c)
{
    c.RobotNames = ToList(ListBoxRobotNames);
    // Taken from the form whether or not it was opened; without a change it still holds the value
    // put in at filling.
    c.DefaultAttr = FormAttr->Attributes;
}

// ---- Templates ----

TPropTemplatesPage::TPropTemplatesPage(TPropState& state)
    : TPropPage(state, QStringLiteral("Templates"))
{
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditTagline = new QLineEdit(this);
    EditTagline->setObjectName(QStringLiteral("EditTagline"));
    EditTearline = new QLineEdit(this);
    EditTearline->setObjectName(QStringLiteral("EditTearline"));
    EditOrigin = new QLineEdit(this);
    EditOrigin->setObjectName(QStringLiteral("EditOrigin"));
    form->addRow(QStringLiteral("Tagline:"), EditTagline);
    form->addRow(QStringLiteral("Tearline:"), EditTearline);
    form->addRow(QStringLiteral("Origin:"), EditOrigin);
    top->addLayout(form);
    top->addWidget(new QLabel(QStringLiteral("Templates:"), this));
    auto* row = new QHBoxLayout;
    ListBoxTpl = new QListWidget(this);
    ListBoxTpl->setObjectName(QStringLiteral("ListBoxTpl"));
    ButtonTplEdit = MakeButton(QStringLiteral("ButtonTplEdit"), QStringLiteral("Edit"), this);
    row->addWidget(ListBoxTpl);
    row->addWidget(ButtonTplEdit, 0, Qt::AlignTop);
    top->addLayout(row);
    connect(ButtonTplEdit, &QPushButton::clicked, this, &TPropTemplatesPage::TemplateEdit);

    // The default template, then those of the profile's folder.
    ListBoxTpl->addItem(QStringLiteral("Kestro.Tpl"));
    QDir dir(Session().Profile.ProfileDir);
    const QStringList templates = dir.entryList(QDir::Files, QDir::Name);
    // The default template was added by hand above and is skipped here in any spelling of its
    // case, as it would be listed twice otherwise. It thereby stays entry 0, which the area
    // definitions use as the preset for a new area and as the fallback for an unknown template.
    for (const QString& name : templates)
        if (name.endsWith(QStringLiteral(".tpl"), Qt::CaseInsensitive) &&
            name.toUpper() != QLatin1String("KESTRO.TPL"))
            ListBoxTpl->addItem(name);
}

void TPropTemplatesPage::TemplateEdit()
{
    QListWidgetItem* item = ListBoxTpl->currentItem();
    if (!item) return;
    // The folder and the name are joined without a separator, so ProfileDir has to end in one.
    const QString file = Session().Profile.ProfileDir + item->text();
    // Only the failure to start any editor is reported. The file itself is edited outside the
    // dialog, so its changes do not depend on OK or Cancel.
    if (EditTextFile(this, file) == TTextEditor::None)
        ShowError(this, QStringLiteral("No program could be started to edit the template %1. "
                                       "Choose a default application for text files in your "
                                       "desktop, or set VISUAL or EDITOR to your text editor "
                                       "(it runs in x-terminal-emulator).")
                            .arg(file));
}

std::vector<TSettingBinding> TPropTemplatesPage::Bindings() const
{
    namespace st = settings;
    return {
        Edit(st::Tagline, EditTagline),
        Edit(st::Tearline, EditTearline),
        Edit(st::Origin, EditOrigin),
    };
}

// ---- Colors ----

TPropColorsPage::TPropColorsPage(TPropState& state) : TPropPage(state, QStringLiteral("Colors"))
{
    auto* top = new QVBoxLayout(this);
    auto* messages = new QGroupBox(QStringLiteral("Messages"), this);
    auto* mform = new QFormLayout(messages);
    ColorNormalText = new TColorButton(QStringLiteral("ColorNormalText"), messages);
    ColorQuoting = new TColorButton(QStringLiteral("ColorQuoting"), messages);
    ColorBackground = new TColorButton(QStringLiteral("ColorBackground"), messages);
    ColorKludges = new TColorButton(QStringLiteral("ColorKludges"), messages);
    ColorOrigin = new TColorButton(QStringLiteral("ColorOrigin"), messages);
    mform->addRow(QStringLiteral("Normal text:"), ColorNormalText);
    mform->addRow(QStringLiteral("Quoting:"), ColorQuoting);
    mform->addRow(QStringLiteral("Background:"), ColorBackground);
    mform->addRow(QStringLiteral("Kludges:"), ColorKludges);
    mform->addRow(QStringLiteral("Origin:"), ColorOrigin);
    // Puts a font box and its size box into one form row. The layout makes the new box their
    // parent, and the stretch of 1 gives spare width to the font name while the size box keeps its
    // own.
    auto fontRow = [](QFontComboBox* font, QComboBox* size, QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(font, 1);
        row->addWidget(size);
        return box;
    };
    FontVariable = new QFontComboBox(messages);
    FontVariable->setObjectName(QStringLiteral("FontVariable"));
    SizeVariable = MakeSizeBox(QStringLiteral("SizeVariable"), messages);
    FontFixed = new QFontComboBox(messages);
    FontFixed->setObjectName(QStringLiteral("FontFixed"));
    // This restricts the choice to monospaced families; the variable and area list fonts are
    // offered without a filter.
    FontFixed->setFontFilters(QFontComboBox::MonospacedFonts);
    SizeFixed = MakeSizeBox(QStringLiteral("SizeFixed"), messages);
    mform->addRow(QStringLiteral("Variable Font:"), fontRow(FontVariable, SizeVariable, messages));
    mform->addRow(QStringLiteral("Fixed Font:"), fontRow(FontFixed, SizeFixed, messages));
    auto* arealist = new QGroupBox(QStringLiteral("Arealist"), this);
    auto* aform = new QFormLayout(arealist);
    ColorArealistText = new TColorButton(QStringLiteral("ColorArealistText"), arealist);
    ColorArealistBG = new TColorButton(QStringLiteral("ColorArealistBG"), arealist);
    FontArealist = new QFontComboBox(arealist);
    FontArealist->setObjectName(QStringLiteral("FontArealist"));
    SizeArealist = MakeSizeBox(QStringLiteral("SizeArealist"), arealist);
    aform->addRow(QStringLiteral("Text:"), ColorArealistText);
    aform->addRow(QStringLiteral("Background:"), ColorArealistBG);
    aform->addRow(QStringLiteral("Font:"), fontRow(FontArealist, SizeArealist, arealist));
    // One label width for both groups, so that their colour buttons stand in one column.
    int labelWidth = 0;
    // The widest label of both forms must be known before the first one is given its width, so
    // measuring and setting are two separate passes.
    for (QFormLayout* form : {mform, aform})
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
                labelWidth = std::max(labelWidth, label->widget()->sizeHint().width());
    for (QFormLayout* form : {mform, aform})
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
                label->widget()->setMinimumWidth(labelWidth);
    top->addWidget(messages);
    top->addWidget(arealist);
    top->addStretch();
}

void TPropColorsPage::Fill(TConfiguration& c)
{
    const struct {
        TColorButton* button;
        const char* name;
    } colors[] = {{ColorNormalText, "NormalText"}, {ColorQuoting, "Quoting"},
                  {ColorBackground, "Background"}, {ColorKludges, "Kludges"},
                  {ColorOrigin, "Origin"},         {ColorArealistText, "AreaListText"},
                  {ColorArealistBG, "AreaListBG"}};
    // A value that is no number is reported once, as the area window reports it, and stays
    // stored as it is unless a colour is chosen for it.
    QString conversionError;
    for (const auto& entry : colors) {
        // The try stands inside the loop, so a bad value stops only its own button and the
        // following ones are still filled. The first message is kept and shown after the loop,
        // when the buttons already have their colours or raw texts.
        try {
            entry.button->SetStored(Q(c.Colors.Value(entry.name)));
        } catch (const std::exception& e) {
            if (conversionError.isEmpty()) conversionError = Q(e.what());
        }
    }
    if (!conversionError.isEmpty()) ShowError(this, conversionError);
    // The fonts are taken from the profile object of the session and not from the configuration
    // passed in; Store writes them back to the same place.
    const struct {
        QFontComboBox* box;
        QComboBox* size;
        const TFontInfo* font;
    } fonts[] = {{FontVariable, SizeVariable, &Session().Profile.VariableFont},
                 {FontFixed, SizeFixed, &Session().Profile.FixedFont},
                 {FontArealist, SizeArealist, &Session().Profile.ArealistFont}};
    for (const auto& entry : fonts) {
        entry.box->setCurrentFont(entry.font->Font);
        // The size is set as text and not by index, so a size that is missing from the list, such
        // as 13, is shown as well.
        entry.size->setCurrentText(QString::number(entry.font->Font.pointSize()));
    }
}

void TPropColorsPage::Store(TConfiguration& c)
{
    TUsers& profile = Session().Profile;
    // A button whose colour was not chosen returns the text it was filled with, so this writes
    // back the stored value unchanged, even one that is no number.
    c.Colors.SetValue("NormalText", S(ColorNormalText->ColorNumber()));
    c.Colors.SetValue("Kludges", S(ColorKludges->ColorNumber()));
    c.Colors.SetValue("Quoting", S(ColorQuoting->ColorNumber()));
    c.Colors.SetValue("Origin", S(ColorOrigin->ColorNumber()));
    c.Colors.SetValue("Background", S(ColorBackground->ColorNumber()));
    // Only the family and, below, the point size are changed in the existing font; its other
    // attributes, such as the weight, stay those of the profile.
    profile.FixedFont.Font.setFamily(FontFixed->currentFont().family());
    // The size box is editable and can hold any text. Blanks around it are removed, and if
    // StrToInt throws on the rest, the exception ends the storing and reaches the ShowErrors call
    // in the dialog's accept().
    profile.FixedFont.Font.setPointSize(ftn::StrToInt(S(SizeFixed->currentText().trimmed())));
    profile.VariableFont.Font.setFamily(FontVariable->currentFont().family());
    profile.VariableFont.Font.setPointSize(ftn::StrToInt(S(SizeVariable->currentText().trimmed())));
    c.Colors.SetValue("AreaListText", S(ColorArealistText->ColorNumber()));
    c.Colors.SetValue("AreaListBG", S(ColorArealistBG->ColorNumber()));
    profile.ArealistFont.Font.setFamily(FontArealist->currentFont().family());
    profile.ArealistFont.Font.setPointSize(ftn::StrToInt(S(SizeArealist->currentText().trimmed())));
}

// ---- Twit ----

TPropTwitPage::TPropTwitPage(TPropState& state) : TPropPage(state, QStringLiteral("Twit"))
{
    auto* top = new QVBoxLayout(this);
    // Creates one titled list for each of the three kinds of entry. Their rows cannot be selected
    // and the page has no buttons for them, so they only show what the configuration holds.
    auto make = [this, top](const QString& name, const QString& title) {
        top->addWidget(new QLabel(title, this));
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        top->addWidget(list);
        return list;
    };
    ListBoxTwitNames = make(QStringLiteral("ListBoxTwitNames"), QStringLiteral("Twit names:"));
    ListBoxTwitAddrs = make(QStringLiteral("ListBoxTwitAddrs"), QStringLiteral("Twit addresses:"));
    ListBoxTwitSubjects =
        make(QStringLiteral("ListBoxTwitSubjects"), QStringLiteral("Twit subjects:"));
}

void TPropTwitPage::Fill(TConfiguration& c)
{
    // Sorts the combined list into the three boxes by the kind letter; an entry of another kind is
    // not shown. The boxes are not cleared first, so this relies on the dialog filling its pages
    // only once.
    for (const std::string& entry : c.TwitList) {
        const TTwitEntry twit = SplitTwitEntry(entry);
        if (twit.Kind == 'N')
            ListBoxTwitNames->addItem(Q(twit.Text));
        else if (twit.Kind == 'A')
            ListBoxTwitAddrs->addItem(Q(twit.Text));
        else if (twit.Kind == 'S')
            ListBoxTwitSubjects->addItem(Q(twit.Text));
    }
}

// ---- Internet ----

TPropInternetPage::TPropInternetPage(TPropState& state)
    : TPropPage(state, QStringLiteral("Internet"))
{
    auto* top = new QVBoxLayout(this);
    CheckBoxEnableInternet = new QCheckBox(QStringLiteral("Enable Internet address support"), this);
    CheckBoxEnableInternet->setObjectName(QStringLiteral("CheckBoxEnableInternet"));
    PanelInternet = new QWidget(this);
    PanelInternet->setObjectName(QStringLiteral("PanelInternet"));
    auto* form = new QFormLayout(PanelInternet);
    EditInternetGate = new QLineEdit(PanelInternet);
    EditInternetGate->setObjectName(QStringLiteral("EditInternetGate"));
    // Sends the field's key presses through this page's eventFilter below. The field is not
    // registered as a folder field, so no "/" is added to it.
    EditInternetGate->installEventFilter(this);
    form->addRow(QStringLiteral("Internet gate:"), EditInternetGate);
    top->addWidget(CheckBoxEnableInternet);
    top->addWidget(PanelInternet);
    top->addStretch();
    connect(CheckBoxEnableInternet, &QCheckBox::toggled, PanelInternet, &QWidget::setEnabled);
}

std::vector<TSettingBinding> TPropInternetPage::Bindings() const
{
    namespace st = settings;
    return {
        Check(st::EnableInternet, CheckBoxEnableInternet),
        Edit(st::InternetGate, EditInternetGate),
    };
}

bool TPropInternetPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditInternetGate && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (key->key() == Qt::Key_Backspace) return false;
        // Keys that type something may type only the characters of an FTN address.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // Returning true swallows the key. An address such as 2:1/2.3 can be typed, while
            // letters, a hyphen or a blank never reach the field. Keys without printable text,
            // such as the arrows or Delete, skip this test and are let through below.
            const QChar ch = text.at(0);
            const bool allowed = ch == QLatin1Char('.') || ch == QLatin1Char('/') ||
                                 ch == QLatin1Char(':') ||
                                 (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
            return !allowed;
        }
        return false;
    }
    // Other events and other watched fields go to the base class, which finishes folder paths;
    // leaving this out would switch that off for the page.
    return TPropPage::eventFilter(watched, event);
}

void TPropInternetPage::Fill(TConfiguration& c)
{
    (void)c;
    // The toggled connection stays silent when the box is filled with the state it already has, so
    // an unchecked box would leave the panel enabled without this line.
    PanelInternet->setEnabled(CheckBoxEnableInternet->isChecked());
}

// ---- Exec ----

TPropExecPage::TPropExecPage(TPropState& state) : TPropPage(state, QStringLiteral("Exec"))
{
    auto* top = new QVBoxLayout(this);
    // The stored number is the position in this list: 0 for after program exit, 1 for after echo
    // exit and 2 for none. A new choice therefore belongs at the end.
    RadioGroupScanExecTime = MakeRadioGroup(
        QStringLiteral("RadioGroupScanExecTime"), QStringLiteral("Programs running time"),
        {QStringLiteral("After program exit"), QStringLiteral("After echo exit"),
         QStringLiteral("None")},
        1, ScanExecTimeButtons, this);
    EditNetProg = new QLineEdit(this);
    EditNetProg->setObjectName(QStringLiteral("EditNetProg"));
    EditEchoProg = new QLineEdit(this);
    EditEchoProg->setObjectName(QStringLiteral("EditEchoProg"));
    EditRescanFlag = new QLineEdit(this);
    EditRescanFlag->setObjectName(QStringLiteral("EditRescanFlag"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Netmail program:"),
                 WithChooser(EditNetProg, TChooser::ExistingFile, this));
    form->addRow(QStringLiteral("Echomail program:"),
                 WithChooser(EditEchoProg, TChooser::ExistingFile, this));
    form->addRow(QStringLiteral("Rescan areas, if flag exist:"),
                 WithChooser(EditRescanFlag, TChooser::AnyFile, this));
    top->addWidget(RadioGroupScanExecTime);
    top->addLayout(form);
    top->addStretch();
}

std::vector<TSettingBinding> TPropExecPage::Bindings() const
{
    namespace st = settings;
    return {
        Radio(st::ScanExecTime, ScanExecTimeButtons),
        Edit(st::NetProg, EditNetProg),
        Edit(st::EchoProg, EditEchoProg),
        Edit(st::RescanFlag, EditRescanFlag),
    };
}

// ---- Arealist ----

TPropArealistPage::TPropArealistPage(TPropState& state)
    : TPropPage(state, QStringLiteral("ArealistOptions"))
{
    auto* grid = new QGridLayout(this);
    ListBoxAST1 = new TSortListBox(false, this);
    ListBoxAST1->setObjectName(QStringLiteral("ListBoxAST1"));
    ListBoxAST2 = new TSortListBox(true, this);
    ListBoxAST2->setObjectName(QStringLiteral("ListBoxAST2"));
    // Accepts() compares the source of a drag with Other, so without these two links the lists
    // would refuse each other's entries.
    ListBoxAST1->Other = ListBoxAST2;
    ListBoxAST2->Other = ListBoxAST1;
    // Each mode starts out as available; Fill then moves those named in the configuration to the
    // other list, so a mode is in exactly one of the two.
    for (const TSortMode& mode : SortModes) ListBoxAST1->addItem(QString::fromLatin1(mode.Caption));
    // Both lists are wide enough for the longest mode, so no text is cut.
    int widest = 0;
    for (const TSortMode& mode : SortModes)
        widest = std::max(widest, ListBoxAST1->fontMetrics().horizontalAdvance(
                                      QString::fromLatin1(mode.Caption)));
    // The text width is extended by the frame on both sides, the width of a vertical scroll bar
    // and 12 pixels, so a scroll bar that appears does not cover the longest caption.
    const int listWidth = widest + 2 * ListBoxAST1->frameWidth() +
                          ListBoxAST1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
    ListBoxAST1->setMinimumWidth(listWidth);
    ListBoxAST2->setMinimumWidth(listWidth);
    ButtonAddSort = MakeButton(QStringLiteral("ButtonAddSort"), QStringLiteral(">"), this);
    ButtonAddAllSort = MakeButton(QStringLiteral("ButtonAddAllSort"), QStringLiteral(">>"), this);
    ButtonRemoveSort = MakeButton(QStringLiteral("ButtonRemoveSort"), QStringLiteral("<"), this);
    ButtonRemoveAllSort =
        MakeButton(QStringLiteral("ButtonRemoveAllSort"), QStringLiteral("<<"), this);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b :
         {ButtonAddSort, ButtonAddAllSort, ButtonRemoveSort, ButtonRemoveAllSort}) {
        b->setMaximumWidth(40);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Available sort modes:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Selected sort modes:"), this), 0, 2);
    grid->addWidget(ListBoxAST1, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(ListBoxAST2, 1, 2);
    CheckBoxShowIcons = new QCheckBox(QStringLiteral("Show Icons"), this);
    CheckBoxShowIcons->setObjectName(QStringLiteral("CheckBoxShowIcons"));
    RadioGroupArealistType = MakeRadioGroup(
        QStringLiteral("RadioGroupArealistType"), QStringLiteral("Arealist type"),
        {QStringLiteral("New"), QStringLiteral("Last")}, 1, ArealistTypeButtons, this);
    CheckBoxNotifyPersonal = new QCheckBox(QStringLiteral("Announce new mail to me"), this);
    CheckBoxNotifyPersonal->setObjectName(QStringLiteral("CheckBoxNotifyPersonal"));
    CheckBoxNotifyPersonal->setToolTip(
        QStringLiteral("A desktop notification for each new message to one of your names"));
    grid->addWidget(CheckBoxShowIcons, 2, 0);
    grid->addWidget(CheckBoxNotifyPersonal, 2, 2);
    grid->addWidget(RadioGroupArealistType, 3, 0);
    // The buttons and the double clicks share MoveSortModes; its last argument says whether the
    // whole list or just the selected modes move.
    connect(ButtonAddSort, &QPushButton::clicked, this,
            [this] { MoveSortModes(ListBoxAST1, ListBoxAST2, false); });
    connect(ButtonAddAllSort, &QPushButton::clicked, this,
            [this] { MoveSortModes(ListBoxAST1, ListBoxAST2, true); });
    connect(ButtonRemoveSort, &QPushButton::clicked, this,
            [this] { MoveSortModes(ListBoxAST2, ListBoxAST1, false); });
    connect(ButtonRemoveAllSort, &QPushButton::clicked, this,
            [this] { MoveSortModes(ListBoxAST2, ListBoxAST1, true); });
    connect(ListBoxAST1, &QListWidget::itemDoubleClicked, this,
            [this] { MoveSortModes(ListBoxAST1, ListBoxAST2, false); });
    connect(ListBoxAST2, &QListWidget::itemDoubleClicked, this,
            [this] { MoveSortModes(ListBoxAST2, ListBoxAST1, false); });
    // Moved reports changes made by dragging. MoveSortModes changes the lists without that signal
    // and marks the areas as changed itself.
    connect(ListBoxAST1, &TSortListBox::Moved, this, [this] { SetAreasChanged(); });
    connect(ListBoxAST2, &TSortListBox::Moved, this, [this] { SetAreasChanged(); });
    connect(ArealistTypeButtons, &QButtonGroup::idClicked, this, [this] { SetAreasChanged(); });
}

void TPropArealistPage::MoveSortModes(TSortListBox* from, TSortListBox* to, bool all)
{
    // The moved modes keep their order at the end of the other list.
    QList<QListWidgetItem*> moved;
    // Runs from the end because takeItem moves the later rows up, which would make a forward loop
    // skip entries. Prepending restores the order: with A and C selected in A, B, C, first C and
    // then A is taken, and `moved` is A, C. takeItem also passes ownership to this code until
    // addItem gives it to the other list.
    for (int i = from->count() - 1; i >= 0; --i)
        if (all || from->item(i)->isSelected()) moved.prepend(from->takeItem(i));
    for (QListWidgetItem* item : moved) {
        item->setSelected(false);
        to->addItem(item);
    }
    SetAreasChanged();
}

std::vector<TSettingBinding> TPropArealistPage::Bindings() const
{
    namespace st = settings;
    return {
        Check(st::ShowIcons, CheckBoxShowIcons),
        Check(st::NotifyPersonal, CheckBoxNotifyPersonal),
        // A stored type outside the two items stays as it is.
        Radio(st::ArealistType, ArealistTypeButtons, true),
    };
}

void TPropArealistPage::Fill(TConfiguration& c)
{
    // One letter stands for one mode, and the letters are read in their stored order, which
    // becomes the order of the selected list. A letter without a mode is skipped. A repeated
    // letter no longer finds its caption among the available modes, so no mode is moved twice.
    for (char letter : c.Text(settings::SortType)) {
        const TSortMode* mode = SortModeOfLetter(letter);
        if (!mode) continue;
        const QList<QListWidgetItem*> found =
            ListBoxAST1->findItems(QString::fromLatin1(mode->Caption), Qt::MatchExactly);
        if (!found.isEmpty())
            ListBoxAST2->addItem(ListBoxAST1->takeItem(ListBoxAST1->row(found.first())));
    }
}

void TPropArealistPage::Store(TConfiguration& c)
{
    // The reverse of Fill: the captions are turned back into letters from top to bottom, so the
    // first letter is the first sort mode. An empty list stores an empty text.
    std::string sortType;
    for (int i = 0; i < ListBoxAST2->count(); ++i)
        if (const TSortMode* mode = SortModeOfCaption(S(ListBoxAST2->item(i)->text())))
            sortType += mode->Letter;
    c.SetText(settings::SortType, sortType);
}

// ---- Exclude ----

TPropExcludePage::TPropExcludePage(TPropState& state, const TPropEcholistPage& echolist)
    : TPropPage(state, QStringLiteral("ExcludeAreas")), echolist_(echolist)
{
    auto* top = new QVBoxLayout(this);
    ListViewExcludedAreas = new QTreeWidget(this);
    ListViewExcludedAreas->setObjectName(QStringLiteral("ListViewExcludedAreas"));
    ListViewExcludedAreas->setHeaderHidden(true);
    ListViewExcludedAreas->setRootIsDecorated(false);
    ListViewExcludedAreas->setColumnCount(1);
    top->addWidget(ListViewExcludedAreas);
    // The signal also fires while Fill creates the rows and sets their check marks, which is why
    // Fill clears the flag as its last step.
    connect(ListViewExcludedAreas, &QTreeWidget::itemChanged, this,
            [this] { ExcludedEdited = true; });
}

void TPropExcludePage::TakeEdits()
{
    // Without an edit the copy keeps the configured names, including those that match no listed
    // area. After an edit it is rebuilt from the ticked rows alone. The dialog calls this before
    // Store, and only an actual edit marks the areas as changed.
    if (!ExcludedEdited) return;
    excludedCopy_.clear();
    for (int i = 0; i < ListViewExcludedAreas->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListViewExcludedAreas->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) excludedCopy_.push_back(S(item->text(0)));
    }
    SetAreasChanged();
}

void TPropExcludePage::Fill(TConfiguration& c)
{
    excludedCopy_ = c.ExcludedAreas;
    // Type and path are read from the controls of the echolist page and not from the
    // configuration, so the bindings of that page must have been filled before.
    const int cfgType = echolist_.CfgTypeButtons->checkedId();
    const std::string cfgPath = ftn::ResolveCfgPath(S(echolist_.EditCfgPath->text()), cfgType);
    ftn::TAreaList* areas = Session().Areas.get();
    // The configuration is loaded here only if the session's list is still empty and there is a
    // path to load from. A list with areas in it is shown as it stands, and the areas loaded here
    // stay in the session's list.
    if (areas && areas->Count() == 0 && !cfgPath.empty()) {
        try {
            areas->LoadConfig(cfgPath, cfgType);
        } catch (const std::exception&) {
            // The page simply stays empty.
        }
    }
    ListViewExcludedAreas->clear();
    if (areas) {
        for (int i = 0; i < areas->Count(); ++i) {
            const std::string& name = areas->GetArea(i)->Name;
            auto* item = new QTreeWidgetItem(ListViewExcludedAreas);
            item->setText(0, Q(name));
            const bool excluded =
                std::any_of(excludedCopy_.begin(), excludedCopy_.end(),
                            [&name](const std::string& e) { return ftn::SameTextAscii(e, name); });
            item->setCheckState(0, excluded ? Qt::Checked : Qt::Unchecked);
        }
    }
    ListViewExcludedAreas->sortItems(0, Qt::AscendingOrder);
    // Creating the rows above has set the flag through itemChanged; it must be false now, or
    // TakeEdits would take the filling for an edit.
    ExcludedEdited = false;
}

void TPropExcludePage::Store(TConfiguration& c)
{
    // Writes the copy and not the rows, so changed check marks count only after TakeEdits. Without
    // an edit the configuration gets back the list that Fill read.
    c.ExcludedAreas = excludedCopy_;
}

// ---- AreaDefs ----

TPropAreaDefsPage::TPropAreaDefsPage(TPropState& state, const TPropTemplatesPage& templates)
    : TPropPage(state, QStringLiteral("ManualAreaDefinitions")), templates_(templates)
{
    auto* grid = new QGridLayout(this);
    ListBoxAreas = new QListWidget(this);
    ListBoxAreas->setObjectName(QStringLiteral("ListBoxAreas"));
    ButtonAreaAdd = MakeButton(QStringLiteral("ButtonAreaAdd"), QStringLiteral("Add"), this);
    ButtonAreaEdit = MakeButton(QStringLiteral("ButtonAreaEdit"), QStringLiteral("Edit"), this);
    ButtonAreaDelete =
        MakeButton(QStringLiteral("ButtonAreaDelete"), QStringLiteral("Delete"), this);
    grid->addWidget(new QLabel(QStringLiteral("Manual area definitions"), this), 0, 0);
    grid->addWidget(ListBoxAreas, 1, 0, 4, 1);
    grid->addWidget(ButtonAreaAdd, 1, 1);
    grid->addWidget(ButtonAreaEdit, 2, 1);
    grid->addWidget(ButtonAreaDelete, 3, 1);
    grid->setRowStretch(4, 1);
    connect(ButtonAreaAdd, &QPushButton::clicked, this, &TPropAreaDefsPage::AreaDefAdd);
    connect(ButtonAreaEdit, &QPushButton::clicked, this, &TPropAreaDefsPage::AreaDefEdit);
    connect(ListBoxAreas, &QListWidget::itemDoubleClicked, this, &TPropAreaDefsPage::AreaDefEdit);
    connect(ButtonAreaDelete, &QPushButton::clicked, this, &TPropAreaDefsPage::AreaDefDelete);
    // Without a definitions file object the list stays empty. The sections are read when the page
    // is created and not in Fill, so they do not depend on the configuration.
    if (Session().AreaDefs)
        for (const std::string& section : Session().AreaDefs->ReadSections())
            ListBoxAreas->addItem(Q(section));
}

bool TPropAreaDefsPage::RunAreaDefDialog(QString& name, QString& templateName, QString& replyTo,
                                         QString& sysOp, TAreaDefCharset& charset)
{
    // The parameters are presets on the way in and results on the way out. Cancel leaves them
    // untouched. An accepted dialog with an empty area name returns false as well, but has
    // overwritten them by then; the callers write nothing after a false result.
    TFormAreaDef dialog(this);
    const ftn::TCodePage* own = ftn::TCodePage::Find(S(charset.CodePage));
    // Entry 0 of the box means that the area has no set of its own. It is shown for an empty or
    // unknown name, and when it is still chosen after OK the code page comes back empty.
    dialog.ComboBoxCodePage->setCurrentIndex(
        own ? std::max(0, dialog.ComboBoxCodePage->findText(QString::fromLatin1(own->Name()))) : 0);
    dialog.CheckBoxWriteUtf8->setChecked(charset.WriteUtf8);
    if (Session().Areas)
        for (int i = 0; i < Session().Areas->Count(); ++i) {
            dialog.ComboBoxAreaName->addItem(Q(Session().Areas->GetArea(i)->Name));
            dialog.ComboBoxReplyTo->addItem(Q(Session().Areas->GetArea(i)->Name));
        }
    // Adding entries to an empty combo box makes the first one current, so the preset has to be
    // set after the loop has filled the box.
    dialog.ComboBoxAreaName->setCurrentText(name);
    dialog.ComboBoxTemplate->addItems(ListItems(templates_.ListBoxTpl));
    // A template that is no longer listed falls back to entry 0, the default template. Names are
    // compared without regard to case, so a stored "REPLY.TPL" finds the file "reply.tpl".
    int chosen = 0;
    for (int i = 0; i < templates_.ListBoxTpl->count(); ++i)
        if (templates_.ListBoxTpl->item(i)->text().compare(templateName, Qt::CaseInsensitive) == 0)
            chosen = i;
    dialog.ComboBoxTemplate->setCurrentIndex(chosen);
    dialog.ComboBoxReplyTo->setCurrentText(replyTo);
    dialog.EditSysOpName->setText(sysOp);
    if (ExecDialog(&dialog) != QDialog::Accepted) return false;
    // Trimmed before the check at the end, so a name of blanks alone counts as empty.
    name = dialog.ComboBoxAreaName->currentText().trimmed();
    templateName = dialog.ComboBoxTemplate->currentText();
    replyTo = dialog.ComboBoxReplyTo->currentText().trimmed();
    sysOp = dialog.EditSysOpName->text();
    charset.CodePage = dialog.ComboBoxCodePage->currentIndex() > 0
                           ? dialog.ComboBoxCodePage->currentText()
                           : QString();
    charset.WriteUtf8 = dialog.CheckBoxWriteUtf8->isChecked();
    return !name.isEmpty();
}

void TPropAreaDefsPage::WriteAreaDef(const QString& name, const QString& templateName,
                                     const QString& replyTo, const QString& sysOp,
                                     const TAreaDefCharset& charset)
{
    // Changes the definitions directly and not through the configuration, so the definition stays
    // even if the Preferences dialog is cancelled afterwards.
    ftn::TIniFile& defs = *Session().AreaDefs;
    // The callers put the same upper-case form into the list box, so a later edit or delete finds
    // the section by the text of the entry.
    const std::string section = S(name.toUpper());
    ShowErrors(this, [&] {
        if (templateName.toUpper() != QLatin1String("KESTRO.TPL"))
            defs.WriteString(section, "TemplateName", S(templateName));
        if (!replyTo.isEmpty()) defs.WriteString(section, "AreaReplyTo", S(replyTo.toUpper()));
        if (!sysOp.isEmpty()) defs.WriteString(section, "SysOpName", S(sysOp));
        // The profile's default and "not UTF-8" are what an area without the keys has.
        if (!charset.CodePage.isEmpty())
            defs.WriteString(section, kAreaDefCodePage, S(charset.CodePage));
        else
            defs.DeleteKey(section, kAreaDefCodePage);
        if (charset.WriteUtf8)
            defs.WriteBool(section, kAreaDefWriteUtf8, true);
        else
            defs.DeleteKey(section, kAreaDefWriteUtf8);
    });
    // Stands outside the guarded block, so the areas are marked as changed even if an error
    // stopped the writing halfway.
    SetAreasChanged();
}

void TPropAreaDefsPage::AreaDefAdd()
{
    QString name, templateName, replyTo, sysOp;
    // The first template is the preset for a new area, so there must be one before item(0) is
    // used.
    if (!templates_.ListBoxTpl->count()) return;
    templateName = templates_.ListBoxTpl->item(0)->text();
    TAreaDefCharset charset;
    if (!RunAreaDefDialog(name, templateName, replyTo, sysOp, charset)) return;
    ListBoxAreas->addItem(name.toUpper());
    WriteAreaDef(name, templateName, replyTo, sysOp, charset);
}

void TPropAreaDefsPage::AreaDefEdit()
{
    QListWidgetItem* item = ListBoxAreas->currentItem();
    if (!item) return;
    const std::string section = S(item->text());
    // The definition is read anew from the stored section for each edit; the list box holds
    // nothing but the section names.
    const ftn::TIniFile& defs = *Session().AreaDefs;
    QString name = item->text();
    // The defaults given here say what a missing key means: the default template, no reply area,
    // no name, no own code page and no UTF-8 writing.
    QString templateName = Q(defs.ReadString(section, "TemplateName", "Kestro.Tpl"));
    QString replyTo = Q(defs.ReadString(section, "AreaReplyTo", ""));
    QString sysOp = Q(defs.ReadString(section, "SysOpName", ""));
    TAreaDefCharset charset{Q(defs.ReadString(section, kAreaDefCodePage, "")),
                            defs.ReadBool(section, kAreaDefWriteUtf8, false)};
    // Nothing has been changed up to this point, so Cancel or an empty name leaves both the entry
    // and the stored definition alone.
    if (!RunAreaDefDialog(name, templateName, replyTo, sysOp, charset)) return;
    item->setText(name.toUpper());
    WriteAreaDef(name, templateName, replyTo, sysOp, charset);
}

void TPropAreaDefsPage::AreaDefDelete()
{
    QListWidgetItem* item = ListBoxAreas->currentItem();
    if (!item) return;
    // The name is copied before the entry is deleted, because its text is gone afterwards.
    const std::string section = S(item->text());
    delete item;
    // The erasure takes effect without waiting for OK. The list entry has gone already, whatever
    // the outcome here.
    ShowErrors(this, [&] { Session().AreaDefs->EraseSection(section); });
    SetAreasChanged();
}

}  // namespace kestro
