// The address book over its file: reading, adding, editing, deleting, choosing and writing.
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "AddrBook.h"
#include "EditorTestUtil.h"
#include "TEAddrBookChange.h"

using namespace apptest;

namespace {

// Drives one address book dialog against an AddrBook.ini in the test's profile folder. A test
// writes the file before it shows the book, because showing is what reads it. It then acts through
// buttons, keys or the mouse and compares the rows, the dialog result, the chosen name and the
// bytes left in the file. The entry dialogs opened by Add and Edit are answered by hooks, which
// have to be queued before the click that opens them.
class AddrBook : public TEditorTest {
protected:
    std::string File() const { return home.ProfileDir + "AddrBook.ini"; }
    // Gives "name|address" per row in the order shown, so one comparison checks the sorting too; a
    // row without an address ends in the bar.
    QStringList Rows(TFormAddressBook& book)
    {
        QStringList rows;
        for (int i = 0; i < book.ListViewAddrBook->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = book.ListViewAddrBook->topLevelItem(i);
            rows.append(item->text(0) + "|" + item->text(1));
        }
        return rows;
    }
    // A failed ASSERT leaves only this helper, not the calling test. The name has to match exactly
    // one row.
    void Select(TFormAddressBook& book, const QString& name)
    {
        auto items = book.ListViewAddrBook->findItems(name, Qt::MatchExactly, 0);
        ASSERT_EQ(items.size(), 1);
        book.ListViewAddrBook->setCurrentItem(items[0]);
    }
    // Answers the next entry dialog with a name and an address.
    void Answer(const QString& name, const QString& addr, QString* caption = nullptr)
    {
        // The hook runs later, when the dialog opens, so it captures by copy; what caption points
        // to must still exist then.
        home.Hooks().Dialogs.push_back([=](QDialog* d) {
            auto* change = qobject_cast<TFormAddrBookChange*>(d);
            ASSERT_NE(change, nullptr);
            // Read before the fields are filled, so it tells what the dialog opened with: "Edit
            // user|Alpha" for an edit, "Add user|" for a new entry.
            if (caption) *caption = change->windowTitle() + "|" + change->EditName->text();
            change->EditName->setText(name);
            change->EditAddr->setText(addr);
            change->ButtonOK->click();
        });
    }
    // Built before SetUp runs, so home must already be able to give S() once the base class is
    // constructed.
    TFormAddressBook book{home.S()};
};

TEST_F(AddrBook, ShowsTheFileSortedAndWritesEditsAtTheEnd)
{
    WriteText(File(), "Zeta=2:5020/1=x\r\nNoEquals\r\nAlpha==1:2/3\r\n");
    book.show();
    EXPECT_EQ(book.windowTitle(), "Address book");
    EXPECT_EQ(Rows(book), QStringList({"Alpha|1:2/3", "NoEquals|", "Zeta|2:5020/1"}));
    Select(book, "Alpha");
    QString caption;
    Answer("Beta", "1:2/4", &caption);
    book.ButtonEdit->click();
    EXPECT_EQ(caption, "Edit user|Alpha");
    EXPECT_EQ(Rows(book), QStringList({"Beta|1:2/4", "NoEquals|", "Zeta|2:5020/1"}));
    Answer("Gamma", "3:3/3", &caption);
    book.ButtonAdd->click();
    EXPECT_EQ(caption, "Add user|");
    book.ButtonOK->click();
    // OK writes the list but chooses nobody, so the result is Rejected; Accepted means that a row
    // was chosen.
    EXPECT_EQ(book.result(), QDialog::Rejected);
    // The file keeps its own order, not the sorted one. Untouched lines stay byte for byte, "=x"
    // included, Beta stands where Alpha was, and the added Gamma comes last.
    EXPECT_EQ(ReadText(File()), "Zeta=2:5020/1=x\r\nNoEquals\r\nBeta=1:2/4\r\nGamma=3:3/3\r\n");
}

TEST_F(AddrBook, DeletingEveryEntryRemovesTheFile)
{
    WriteText(File(), "Alpha=1:2/3\r\nBeta=1:2/4\r\n");
    book.show();
    Select(book, "Alpha");
    book.ButtonDelete->click();
    Select(book, "Beta");
    book.ButtonDelete->click();
    EXPECT_TRUE(Rows(book).isEmpty());
    book.ButtonOK->click();
    // An emptied list leaves no file at all, not one of zero length.
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(AddrBook, ADoubleClickChoosesWithoutWritingAndCancelForgets)
{
    WriteText(File(), "Alpha=1:2/3\r\n");
    book.show();
    Answer("Beta", "1:2/4");
    book.ButtonAdd->click();
    Select(book, "Beta");
    book.ListViewDblClick();
    EXPECT_EQ(book.result(), QDialog::Accepted);
    EXPECT_EQ(book.ChosenName, "Beta");
    EXPECT_EQ(book.ChosenAddr, "1:2/4");
    // Beta could be chosen although it existed only in the dialog's list; the file still has Alpha
    // alone.
    EXPECT_EQ(ReadText(File()), "Alpha=1:2/3\r\n");
    // The next showing reads the file again.
    book.show();
    EXPECT_EQ(Rows(book), QStringList({"Alpha|1:2/3"}));
    book.ButtonCancel->click();
    EXPECT_EQ(book.result(), QDialog::Rejected);
}

// Enter and a double click choose the selected row; a double click beside the rows chooses
// nobody, whatever row is selected.
TEST_F(AddrBook, EnterOrADoubleClickOnARowChoosesItADoubleClickBesideCancels)
{
    WriteText(File(), "Alpha=1:2/3\r\nBeta=1:2/4\r\n");
    QWidget* viewport = book.ListViewAddrBook->viewport();
    // The point is in viewport coordinates, so the mouse events go to the viewport and not to the
    // list widget.
    const auto rowPoint = [&](const QString& name) {
        Select(book, name);
        QCoreApplication::processEvents();  // the rows are laid out
        return book.ListViewAddrBook->visualItemRect(book.ListViewAddrBook->currentItem()).center();
    };
    struct TCase {
        const char* Name;
        std::function<void()> Act;
        QDialog::DialogCode Result;
        const char* Chosen;
    };
    // The cases share one book and run in this order. The last follows one that chose Beta, so its
    // empty name also shows that an earlier choice is dropped.
    const TCase cases[] = {
        {"Enter",
         [&] {
             Select(book, "Beta");
             QTest::keyClick(book.ListViewAddrBook, Qt::Key_Return);
         },
         QDialog::Accepted, "Beta"},
        {"keypad Enter",
         [&] {
             Select(book, "Alpha");
             QTest::keyClick(book.ListViewAddrBook, Qt::Key_Enter, Qt::KeypadModifier);
         },
         QDialog::Accepted, "Alpha"},
        {"double click on a row",
         [&] {
             // The item view takes a double click after a press, as the user's first click.
             const QPoint p = rowPoint("Beta");
             QTest::mouseClick(viewport, Qt::LeftButton, {}, p);
             QTest::mouseDClick(viewport, Qt::LeftButton, {}, p);
         },
         QDialog::Accepted, "Beta"},
        {"double click beside the rows",
         [&] {
             Select(book, "Beta");
             // Five pixels above the lower edge, well below the two rows.
             const QPoint beside(20, viewport->height() - 5);
             QTest::mouseDClick(viewport, Qt::LeftButton, {}, beside);
         },
         QDialog::Rejected, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        book.show();
        book.ListViewAddrBook->setFocus();
        c.Act();
        // The action itself must close the book; the next round shows it again.
        EXPECT_FALSE(book.isVisible());
        EXPECT_EQ(book.result(), c.Result);
        EXPECT_EQ(book.ChosenName, c.Chosen);
    }
}

TEST_F(AddrBook, AltBInTheEditorFillsTheToFields)
{
    WriteText(File(), "Alpha Person=2:463/10\r\n");
    Open(TEditorMode::New, "NETMAIL", {});
    // Queued before Alt+B is pressed, because the book has to be answered while that key press is
    // still being handled.
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* book = qobject_cast<TFormAddressBook*>(d);
        ASSERT_NE(book, nullptr);
        book->ListViewAddrBook->setCurrentItem(book->ListViewAddrBook->topLevelItem(0));
        QTest::keyClick(book->ListViewAddrBook, Qt::Key_Return);
    });
    QTest::keyClick(Form.get(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(Form->EditToName->text(), "Alpha Person");
    EXPECT_EQ(Form->EditToAddr->text(), "2:463/10");
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    Form->done(QDialog::Rejected);
}

}  // namespace
