// The address book: the user's correspondents, a name and an FTN address each, kept in the
// profile's "AddrBook.ini". The editor shows it to fill its To fields.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestro {

class TAppSession;

class TFormAddressBook : public QDialog {
    Q_OBJECT
public:
    explicit TFormAddressBook(TAppSession& session, QWidget* parent = nullptr);

    // What the windows share: the profile, its stores, the nodelist and the flags.
    TAppSession& Session;
    ~TFormAddressBook() override;

    // The book of the session, created (with `parent`) on first use.
    static TFormAddressBook* Instance(TAppSession& session, QWidget* parent);

    // The profile's book file.
    QString FileName() const;

    QTreeWidget* ListViewAddrBook;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonAdd;
    QPushButton* ButtonEdit;
    QPushButton* ButtonDelete;

    // The book as "name=address" lines, in file order with added and edited entries at the end.
    std::vector<std::string> EntryLines;
    // The entry chosen with a double click.
    QString ChosenName;
    QString ChosenAddr;

    void ButtonAddClick();
    void ButtonEditClick();
    void ButtonDeleteClick();
    void ButtonOKClick();
    void ListViewDblClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* AddRow(const QString& name, const QString& addr);
};

}  // namespace kestro
