// The Preferences dialog: every setting of the profile in one dialog with a category tree.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include "KestroCfg.h"
#include "MsgBase.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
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

    // General
    QListWidget* NamesListBox;
    QListWidget* AddressesListBox;
    QPushButton *ButtonNameAdd, *ButtonNameDelete, *ButtonNameEdit;
    QPushButton *ButtonAddrAdd, *ButtonAddrDelete, *ButtonAddrEdit;
    // Echolist and Nodelist
    QGroupBox* RadioGroupCfgType;
    QButtonGroup* CfgTypeButtons;
    QLineEdit* EditCfgPath;
    QLineEdit* EditEchoTossLog;  // Path/EchoTossLog, for the kinds that do not name one
    QGroupBox* RadioGroupIndexType;
    QButtonGroup* IndexTypeButtons;
    QLineEdit* EditNodelistPath;
    QLineEdit* EditNodelistFiles;  // the raw lists
    // Message Reader
    QCheckBox *CheckBoxLocalHigh, *CheckBoxAutoNext, *CheckBoxDetectURL;
    // Page Down reads on at the end of a message, and on into the next area with unread mail.
    QCheckBox *CheckBoxReadOn, *CheckBoxReadOnNextArea;
    QComboBox *ComboBoxCodePage, *ComboBoxIbmPc;  // the profile's default set, the IBMPC rule
    QLineEdit* FilenameEditOutputFile;
    // Message editor
    QListWidget* ListBoxRobotNames;
    QPushButton *ButtonRobotAdd, *ButtonRobotDelete, *ButtonDefaultAttr;
    // MsgEditor/MarkQuotedTearOrigin and MsgEditor/ReplaceTypedCyrillic
    QCheckBox *CheckBoxMarkQuotedTearOrigin, *CheckBoxReplaceTypedCyrillic;
    // Templates
    QLineEdit *EditTagline, *EditTearline, *EditOrigin;
    QListWidget* ListBoxTpl;
    QPushButton* ButtonTplEdit;
    // Colors
    TColorButton *ColorNormalText, *ColorQuoting, *ColorBackground, *ColorKludges, *ColorOrigin;
    QFontComboBox *FontVariable, *FontFixed, *FontArealist;
    QComboBox *SizeVariable, *SizeFixed, *SizeArealist;
    TColorButton *ColorArealistText, *ColorArealistBG;
    // Twit
    QListWidget *ListBoxTwitNames, *ListBoxTwitAddrs, *ListBoxTwitSubjects;
    // Internet features
    QCheckBox* CheckBoxEnableInternet;
    QWidget* PanelInternet;
    QLineEdit* EditInternetGate;
    // Exec
    QGroupBox* RadioGroupScanExecTime;
    QButtonGroup* ScanExecTimeButtons;
    QLineEdit *EditNetProg, *EditEchoProg, *EditRescanFlag;
    // Arealist options
    TSortListBox *ListBoxAST1, *ListBoxAST2;
    QPushButton *ButtonAddSort, *ButtonAddAllSort, *ButtonRemoveSort, *ButtonRemoveAllSort;
    QCheckBox* CheckBoxShowIcons;
    QCheckBox* CheckBoxNotifyPersonal;
    QGroupBox* RadioGroupArealistType;
    QButtonGroup* ArealistTypeButtons;
    // Exclude areas
    QTreeWidget* ListViewExcludedAreas;
    // Manual area definitions
    QListWidget* ListBoxAreas;
    QPushButton *ButtonAreaAdd, *ButtonAreaEdit, *ButtonAreaDelete;

    TFormAttr* FormAttr;
    bool ExcludedEdited = false;
    // The area configuration, the excluded areas or an area definition changed while the dialog
    // was open (whether it ended with OK or not); the area window reads it afterwards.
    bool AreasChanged() const { return areasChanged_; }

    void accept() override;

    // Editing handlers, public so that the window's own buttons and tests run the same code.
    void NameAdd();
    void NameEdit();
    void AddressAdd();
    void AddressEdit();
    void RobotAdd();
    void AreaDefAdd();
    void AreaDefEdit();
    void AreaDefDelete();
    void TemplateEdit();
    void MoveSortModes(TSortListBox* from, TSortListBox* to, bool all);
    // The path rule for folder fields when they are left: a trailing "/" is added.
    static QString FixPath(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A control of a page bound to a single value of the settings table: an edit (text), a
    // check box (boolean), a radio group (number; with no item chosen the value's default, or
    // with KeepWhenNone what is stored) or a list of character sets (text).
    struct TBinding {
        const TSetting* Setting;
        QLineEdit* Edit = nullptr;
        QCheckBox* Check = nullptr;
        QButtonGroup* Radio = nullptr;
        QComboBox* CodePage = nullptr;
        bool KeepWhenNone = false;
        bool Trim = false;  // an edit's text is stored without the blanks around it
    };
    // The bound controls of all pages, in the order OK stores them.
    std::vector<TBinding> Bindings() const;

    // True when the chosen kind of configuration is a file of a Linux tosser (fidoconfig,
    // CrashMail), which the path names directly.
    bool CfgPathIsFile() const;
    // The echo toss log field is for the kinds whose configuration names none.
    void UpdateEchoTossLog();
    QWidget* MakeGeneralPage();
    QWidget* MakeEcholistPage();
    QWidget* MakeReaderPage();
    QWidget* MakeEditorPage();
    QWidget* MakeTemplatesPage();
    QWidget* MakeColorsPage();
    QWidget* MakeTwitPage();
    QWidget* MakeInternetPage();
    QWidget* MakeExecPage();
    QWidget* MakeArealistPage();
    QWidget* MakeExcludePage();
    QWidget* MakeAreaDefsPage();
    void BuildTree();
    void FillControls();
    bool EditText(const QString& label, QString& text);
    // The area's code page: empty for the profile's default.
    struct TAreaDefCharset {
        QString CodePage;
        bool WriteUtf8 = false;
    };
    bool RunAreaDefDialog(QString& name, QString& templateName, QString& replyTo, QString& sysOp,
                          TAreaDefCharset& charset);
    void WriteAreaDef(const QString& name, const QString& templateName, const QString& replyTo,
                      const QString& sysOp, const TAreaDefCharset& charset);
    void SetAreasChanged() { areasChanged_ = true; }

    bool areasChanged_ = false;
    bool filled_ = false;
    std::vector<std::string> excludedCopy_;
};

}  // namespace kestro
