/*
 * Builds the settings dialog from twelve stacked pages and a category tree, and moves the
 * configuration's values into and out of the page controls. The first show fills them: the
 * bindings of the pages come first, then each page's own Fill, which may read bound controls. OK
 * runs the opposite way, through the bindings and each page's Store to Save. Pages() gives the
 * order for all of this and also fixes the stack indexes that the tree nodes refer to.
 */
#include "Prop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Common.h"
#include "KestroCfg.h"
#include "MsgBoxes.h"
#include "UnitAttr.h"

namespace kestro {

namespace {

QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // A push button inside a QDialog is auto-default unless this is turned off, and Enter could
    // then press it instead of OK.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TFormProp::TFormProp(TAppSession& session, QWidget* parent)
    : QDialog(parent), Session(session), state_(session)
{
    setObjectName(QStringLiteral("FormProp"));
    Session.Hooks.Serve(this);
    setWindowTitle(QStringLiteral("Preferences"));

    TreeViewCategory = new QTreeWidget(this);
    TreeViewCategory->setObjectName(QStringLiteral("TreeViewCategory"));
    TreeViewCategory->setHeaderHidden(true);
    TreeViewCategory->setMinimumWidth(170);
    auto* categoryLabel = new QLabel(QStringLiteral("&Category:"), this);
    categoryLabel->setBuddy(TreeViewCategory);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // The templates are listed before the area definitions, which offer them.
    PageControl->addWidget(new QWidget(PageControl));  // parent nodes show this empty page
    General = new TPropGeneralPage(state_);
    Echolist = new TPropEcholistPage(state_);
    Reader = new TPropReaderPage(state_);
    Editor = new TPropEditorPage(state_);
    Templates = new TPropTemplatesPage(state_);
    Colors = new TPropColorsPage(state_);
    Twit = new TPropTwitPage(state_);
    Internet = new TPropInternetPage(state_);
    Exec = new TPropExecPage(state_);
    Arealist = new TPropArealistPage(state_);
    // The exclude page keeps a reference to the echolist page and reads its type and path controls
    // in Fill, so that page must be created first.
    Exclude = new TPropExcludePage(state_, *Echolist);
    AreaDefs = new TPropAreaDefsPage(state_, *Templates);
    // With the empty page at index 0 this puts General at 1 and AreaDefs at 12, the numbers in the
    // node table of BuildTree.
    for (TPropPage* page : Pages()) PageControl->addWidget(page);
    BuildTree();

    ButtonOK = MakeButton(QStringLiteral("ButtonOK"), QStringLiteral("OK"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = MakeButton(QStringLiteral("ButtonCancel"), QStringLiteral("Cancel"), this);
    ButtonHelp = MakeButton(QStringLiteral("ButtonHelp"), QStringLiteral("Help"), this);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormProp::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormProp::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* node = TreeViewCategory->currentItem();
        const int index = node ? node->data(0, Qt::UserRole).toInt() : -1;
        // Nodes 0 to 10 have help; for "Areas" (11), its two children and a tree without a current
        // node the button does nothing.
        if (index >= 0 && index <= 10) Session.ShowHelp(this, QStringLiteral("preferences.html"));
    });

    auto* left = new QVBoxLayout;
    left->addWidget(categoryLabel);
    left->addWidget(TreeViewCategory);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addWidget(PageControl, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    auto* top = new QVBoxLayout(this);
    top->addLayout(middle);
    top->addLayout(buttons);

    TreeViewCategory->expandAll();
    resize(700, 460);
}

TFormProp::~TFormProp() = default;

std::vector<TPropPage*> TFormProp::Pages() const
{
    // Moving or adding a page here shifts the stack indexes, so the page column in BuildTree has
    // to change with it.
    return {General, Echolist, Reader, Editor,   Templates, Colors,
            Twit,    Internet, Exec,   Arealist, Exclude,   AreaDefs};
}

void TFormProp::BuildTree()
{
    const struct {
        const char* text;
        int parent;  // node number of the parent, -1 for a top node
        int page;    // index in PageControl, 0 for parent nodes
    } nodes[14] = {
        {"Name and addresses", -1, 1},
        {"Echolists and nodelists", -1, 2},
        {"Messages", -1, 0},
        {"Reader", 2, 3},
        {"Editor", 2, 4},
        {"Templates", 2, 5},
        {"Fonts and colors", 2, 6},
        {"Twit", 2, 7},
        {"Internet features", 2, 8},
        {"Semaphore files", -1, 9},
        {"Arealist options", -1, 10},
        {"Areas", -1, 0},
        {"Exclude areas", 11, 11},
        {"Area definitions", 11, 12},
    };
    QTreeWidgetItem* items[14];
    for (int i = 0; i < 14; ++i) {
        // A parent must stand before its children in the table, because its item is looked up
        // while the loop runs: "Reader" names node 2, which is "Messages", created one step
        // earlier.
        items[i] = nodes[i].parent < 0 ? new QTreeWidgetItem(TreeViewCategory)
                                       : new QTreeWidgetItem(items[nodes[i].parent]);
        items[i]->setText(0, QString::fromLatin1(nodes[i].text));
        items[i]->setData(0, Qt::UserRole, i);
        items[i]->setData(0, Qt::UserRole + 1, nodes[i].page);
    }
    connect(TreeViewCategory, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) {
                if (!item) return;
                const int page = item->data(0, Qt::UserRole + 1).toInt();
                // A parent node carries page 0 and does not switch the stack, so the page shown
                // before stays.
                if (page > 0) PageControl->setCurrentIndex(page);
            });
}

void TFormProp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (state_.Filled) return;
    PageControl->setCurrentIndex(1);
    FillControls();
    // Set only after filling, so that signals raised by the filling itself, such as textChanged of
    // the Cfg path, do not count as edits. A later show returns above and keeps what the user has
    // entered.
    state_.Filled = true;
    TreeViewCategory->setFocus();
    TreeViewCategory->setCurrentItem(TreeViewCategory->topLevelItem(0));
}

void TFormProp::FillControls()
{
    TConfiguration& c = *Session.Configuration;
    Editor->FormAttr->Attributes = c.DefaultAttr;
    for (TPropPage* page : Pages())
        for (const TSettingBinding& b : page->Bindings()) FillBinding(b, c);
    // A second loop, because Fill may depend on another page's bound controls: the exclude page
    // takes its type and path from the echolist page.
    for (TPropPage* page : Pages()) page->Fill(c);
}

void TFormProp::accept()
{
    if (!General->Complete()) {
        ShowError(this, QStringLiteral("SysOp name and/or address not found"));
        return;
    }
    const bool stored = ShowErrors(this, [&] {
        TConfiguration& c = *Session.Configuration;
        // Must run before the Store loop, which hands the exclude page's copied list to the
        // configuration.
        Exclude->TakeEdits();
        // The single values go into the file now, one after the other, page by page; the
        // character sets come after the settings of the other pages. The lists, colours and
        // attributes are written by Save below.
        std::vector<TSettingBinding> bindings;
        for (TPropPage* page : Pages())
            for (const TSettingBinding& b : page->Bindings()) bindings.push_back(b);
        // Stable, so that the page order survives within both parts: the reader's two code page
        // bindings move behind the settings of the pages that follow it.
        std::stable_partition(bindings.begin(), bindings.end(),
                              [](const TSettingBinding& b) { return b.CodePage == nullptr; });
        for (const TSettingBinding& b : bindings) StoreBinding(b, c);
        for (TPropPage* page : Pages()) page->Store(c);
        c.Save();
        Session.Context->StoreVersion(c);
    });
    // When the storing fails the dialog stays open with its entries.
    if (stored) QDialog::accept();
}

}  // namespace kestro
