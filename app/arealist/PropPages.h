// The pages of the Preferences dialog, one class each: its widgets, the single settings it binds,
// what else it shows and stores, and its handlers. TPropPage is what they share: the session,
// whether the area list must be read again, whether the controls are filled yet, and the rule
// for folder fields.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "KestroCfg.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLineEdit;
class QTreeWidget;
namespace kestro {

class TAppSession;
class TFormAttr;

// A button that shows and chooses a colour; its value is the store's decimal 00BBGGRRh number.
class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(const QString& name, QWidget* parent = nullptr);
    QColor Color() const { return color_; }
    // A colour the user chose: ColorNumber gives its number from now on.
    void SetColor(const QColor& color);
    // The stored value of the colour. A value that is no number raises the conversion error,
    // as everywhere the value is used; the button then keeps the value as it is until the user
    // chooses a colour.
    void SetStored(const QString& value);
    // The decimal colour number (red in the low byte), or the stored value unless a colour was
    // chosen since it was set.
    QString ColorNumber() const;

private:
    QColor color_;
    QString stored_;
    bool chosen_ = true;
};

// The sort-mode lists: "Available" and "Selected", with drag and drop between them.
class TSortListBox : public QListWidget {
    Q_OBJECT
public:
    TSortListBox(bool selectedList, QWidget* parent = nullptr);
    TSortListBox* Other = nullptr;
    // Carries out a drop of `source`'s current entry over entry `k` (-1: over no entry); false
    // when the drop is not accepted.
    bool DropFrom(TSortListBox* source, int k);

signals:
    void Moved();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Accepts(QObject* source, int k) const;
    bool selected_;
};

// A control of a page bound to a single value of the settings table: an edit (text), a check box
// (boolean), a radio group (number; with no item chosen the value's default, or with
// KeepWhenNone what is stored) or a list of character sets (text).
struct TSettingBinding {
    const TSetting* Setting;
    QLineEdit* Edit = nullptr;
    QCheckBox* Check = nullptr;
    QButtonGroup* Radio = nullptr;
    QComboBox* CodePage = nullptr;
    bool KeepWhenNone = false;
    bool Trim = false;  // an edit's text is stored without the blanks around it
};

// Shows the stored value in the bound control / stores the control's value.
void FillBinding(const TSettingBinding& binding, const TConfiguration& c);
void StoreBinding(const TSettingBinding& binding, TConfiguration& c);

// What the pages of one dialog share.
struct TPropState {
    explicit TPropState(TAppSession& session) : Session(session) {}
    TAppSession& Session;
    // The area configuration, the excluded areas or an area definition changed while the dialog
    // was open (whether it ends with OK or not).
    bool AreasChanged = false;
    // The controls show the stored values: a change from now on is the user's.
    bool Filled = false;
};

class TPropPage : public QWidget {
    Q_OBJECT
public:
    TPropPage(TPropState& state, const QString& name);

    // The controls bound to single values, in the order OK stores them.
    virtual std::vector<TSettingBinding> Bindings() const { return {}; }
    // Shows what the bindings do not cover; runs after all bindings of the dialog are filled.
    virtual void Fill(TConfiguration& c) { (void)c; }
    // Takes what the bindings do not cover into the configuration and the profile; runs after
    // all bindings are stored. May raise; nothing is saved then.
    virtual void Store(TConfiguration& c) { (void)c; }

    // The path rule for folder fields when they are left: a trailing "/" is added.
    static QString FixPath(const QString& path);

protected:
    TAppSession& Session() const { return state_.Session; }
    void SetAreasChanged() { state_.AreasChanged = true; }
    bool Filled() const { return state_.Filled; }
    // Leaving the field fixes its path (FixPath) while `isFolder` says it holds a folder.
    void WatchFolderField(QLineEdit* edit, std::function<bool()> isFolder = {});
    // Asks for a text in the input box; false when the user cancels.
    bool EditText(const QString& label, QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPropState& state_;
    std::vector<std::pair<QLineEdit*, std::function<bool()>>> folderFields_;
};

// Name and addresses.
class TPropGeneralPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropGeneralPage(TPropState& state);
    QListWidget* NamesListBox;
    QListWidget* AddressesListBox;
    QPushButton *ButtonNameAdd, *ButtonNameDelete, *ButtonNameEdit;
    QPushButton *ButtonAddrAdd, *ButtonAddrDelete, *ButtonAddrEdit;
    // OK needs a name and an address.
    bool Complete() const;
    void NameAdd();
    void NameEdit();
    void AddressAdd();
    void AddressEdit();
    void Fill(TConfiguration& c) override;
    void Store(TConfiguration& c) override;
};

// Echolists and nodelists.
class TPropEcholistPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropEcholistPage(TPropState& state);
    QGroupBox* RadioGroupCfgType;
    QButtonGroup* CfgTypeButtons;
    QLineEdit* EditCfgPath;
    QLineEdit* EditEchoTossLog;  // Path/EchoTossLog, for the kinds that do not name one
    QGroupBox* RadioGroupIndexType;
    QButtonGroup* IndexTypeButtons;
    QLineEdit* EditNodelistPath;
    QLineEdit* EditNodelistFiles;  // the raw lists
    // True when the chosen kind of configuration is a file of a Linux tosser (fidoconfig,
    // CrashMail), which the path names directly.
    bool CfgPathIsFile() const;
    std::vector<TSettingBinding> Bindings() const override;
    void Fill(TConfiguration& c) override;

private:
    // The echo toss log field is for the kinds whose configuration names none.
    void UpdateEchoTossLog();
};

// Messages: the reader.
class TPropReaderPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropReaderPage(TPropState& state);
    QCheckBox *CheckBoxLocalHigh, *CheckBoxAutoNext, *CheckBoxDetectURL;
    // Page Down reads on at the end of a message, and on into the next area with unread mail.
    QCheckBox *CheckBoxReadOn, *CheckBoxReadOnNextArea;
    QComboBox *ComboBoxCodePage, *ComboBoxIbmPc;  // the profile's default set, the IBMPC rule
    QLineEdit* FilenameEditOutputFile;
    std::vector<TSettingBinding> Bindings() const override;
    void Fill(TConfiguration& c) override;
};

// Messages: the editor.
class TPropEditorPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropEditorPage(TPropState& state);
    QListWidget* ListBoxRobotNames;
    QPushButton *ButtonRobotAdd, *ButtonRobotDelete, *ButtonDefaultAttr;
    // MsgEditor/MarkQuotedTearOrigin and MsgEditor/ReplaceTypedCyrillic
    QCheckBox *CheckBoxMarkQuotedTearOrigin, *CheckBoxReplaceTypedCyrillic;
    TFormAttr* FormAttr;
    void RobotAdd();
    std::vector<TSettingBinding> Bindings() const override;
    void Fill(TConfiguration& c) override;
    void Store(TConfiguration& c) override;
};

// Messages: the templates.
class TPropTemplatesPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropTemplatesPage(TPropState& state);
    QLineEdit *EditTagline, *EditTearline, *EditOrigin;
    QListWidget* ListBoxTpl;
    QPushButton* ButtonTplEdit;
    void TemplateEdit();
    std::vector<TSettingBinding> Bindings() const override;
};

// Messages: fonts and colours.
class TPropColorsPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropColorsPage(TPropState& state);
    TColorButton *ColorNormalText, *ColorQuoting, *ColorBackground, *ColorKludges, *ColorOrigin;
    QFontComboBox *FontVariable, *FontFixed, *FontArealist;
    QComboBox *SizeVariable, *SizeFixed, *SizeArealist;
    TColorButton *ColorArealistText, *ColorArealistBG;
    void Fill(TConfiguration& c) override;
    void Store(TConfiguration& c) override;
};

// Messages: the twit list.
class TPropTwitPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropTwitPage(TPropState& state);
    QListWidget *ListBoxTwitNames, *ListBoxTwitAddrs, *ListBoxTwitSubjects;
    void Fill(TConfiguration& c) override;
};

// Messages: Internet features.
class TPropInternetPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropInternetPage(TPropState& state);
    QCheckBox* CheckBoxEnableInternet;
    QWidget* PanelInternet;
    QLineEdit* EditInternetGate;
    std::vector<TSettingBinding> Bindings() const override;
    void Fill(TConfiguration& c) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Semaphore files: the tosser programs and the rescan flag.
class TPropExecPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropExecPage(TPropState& state);
    QGroupBox* RadioGroupScanExecTime;
    QButtonGroup* ScanExecTimeButtons;
    QLineEdit *EditNetProg, *EditEchoProg, *EditRescanFlag;
    std::vector<TSettingBinding> Bindings() const override;
};

// Arealist options.
class TPropArealistPage : public TPropPage {
    Q_OBJECT
public:
    explicit TPropArealistPage(TPropState& state);
    TSortListBox *ListBoxAST1, *ListBoxAST2;
    QPushButton *ButtonAddSort, *ButtonAddAllSort, *ButtonRemoveSort, *ButtonRemoveAllSort;
    QCheckBox* CheckBoxShowIcons;
    QCheckBox* CheckBoxNotifyPersonal;
    QGroupBox* RadioGroupArealistType;
    QButtonGroup* ArealistTypeButtons;
    void MoveSortModes(TSortListBox* from, TSortListBox* to, bool all);
    std::vector<TSettingBinding> Bindings() const override;
    void Fill(TConfiguration& c) override;
    void Store(TConfiguration& c) override;
};

// Areas: the excluded areas, listed from the configuration the echolist page names.
class TPropExcludePage : public TPropPage {
    Q_OBJECT
public:
    TPropExcludePage(TPropState& state, const TPropEcholistPage& echolist);
    QTreeWidget* ListViewExcludedAreas;
    bool ExcludedEdited = false;
    // Takes the checked areas when the user changed any (before anything is stored).
    void TakeEdits();
    void Fill(TConfiguration& c) override;
    void Store(TConfiguration& c) override;

private:
    const TPropEcholistPage& echolist_;
    std::vector<std::string> excludedCopy_;
};

// Areas: the manual area definitions of "AreaDef.ini", written at once.
class TPropAreaDefsPage : public TPropPage {
    Q_OBJECT
public:
    TPropAreaDefsPage(TPropState& state, const TPropTemplatesPage& templates);
    QListWidget* ListBoxAreas;
    QPushButton *ButtonAreaAdd, *ButtonAreaEdit, *ButtonAreaDelete;
    void AreaDefAdd();
    void AreaDefEdit();
    void AreaDefDelete();

private:
    // The area's code page: empty for the profile's default.
    struct TAreaDefCharset {
        QString CodePage;
        bool WriteUtf8 = false;
    };
    bool RunAreaDefDialog(QString& name, QString& templateName, QString& replyTo, QString& sysOp,
                          TAreaDefCharset& charset);
    void WriteAreaDef(const QString& name, const QString& templateName, const QString& replyTo,
                      const QString& sysOp, const TAreaDefCharset& charset);

    const TPropTemplatesPage& templates_;
};

}  // namespace kestro
