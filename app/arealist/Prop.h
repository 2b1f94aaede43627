// The Preferences dialog: every setting of the profile in one dialog with a category tree, one
// page class each (PropPages.h).
#pragma once

#include <QDialog>
#include <vector>

#include "PropPages.h"

class QPushButton;
class QStackedWidget;
class QTreeWidget;
namespace kestro {

class TAppSession;

class TFormProp : public QDialog {
    Q_OBJECT
public:
    explicit TFormProp(TAppSession& session, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;
    ~TFormProp() override;

    // The category tree and its pages.
    QTreeWidget* TreeViewCategory;
    QStackedWidget* PageControl;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonHelp;

    TPropGeneralPage* General;
    TPropEcholistPage* Echolist;
    TPropReaderPage* Reader;
    TPropEditorPage* Editor;
    TPropTemplatesPage* Templates;
    TPropColorsPage* Colors;
    TPropTwitPage* Twit;
    TPropInternetPage* Internet;
    TPropExecPage* Exec;
    TPropArealistPage* Arealist;
    TPropExcludePage* Exclude;
    TPropAreaDefsPage* AreaDefs;

    // The area configuration, the excluded areas or an area definition changed while the dialog
    // was open (whether it ended with OK or not); the area window reads it afterwards.
    bool AreasChanged() const { return state_.AreasChanged; }

    void accept() override;

    // The path rule for folder fields when they are left: a trailing "/" is added.
    static QString FixPath(const QString& path) { return TPropPage::FixPath(path); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildTree();
    // The pages in the order of PageControl (after its empty first page).
    std::vector<TPropPage*> Pages() const;
    void FillControls();

    TPropState state_;
};

}  // namespace kestro
