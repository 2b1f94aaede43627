// The message list of a reader, opened with L and driven with real keys: rows produced only as
// they are shown, the reader's current row, Enter, Space, Esc, clicks, docking, and what it keeps.
#include <QAction>
#include <QHeaderView>
#include <QStatusBar>
#include <QTreeView>

#include "MsgsList.h"
#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

class MsgsList : public ::testing::Test {
protected:
    // A closed reader goes with the next deferred deletion; it must go before the area window.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TFormViewer* OpenArea(const QString& tag)
    {
        form = home.Start();
        TFormViewer* v = home.Open(*form, tag);
        EXPECT_TRUE(v) << tag.toStdString();
        return v;
    }
    // Opens the list with the reader's key L.
    TFormMsgsList* ShowList(TFormViewer* v)
    {
        v->activateWindow();
        QCoreApplication::processEvents();
        Press(v, Qt::Key_L);
        QCoreApplication::processEvents();
        return v->FormMsgsList;
    }
    static int Shown(TFormViewer* v) { return Label(v, "LabelMsgNum").section(' ', 0, 0).toInt(); }
    static int CurrentRow(TFormMsgsList* l)
    {
        const QModelIndexList rows = l->ListView->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    static QString Cell(TFormMsgsList* l, int row, int column)
    {
        return l->Model->data(l->Model->index(row, column), Qt::DisplayRole).toString();
    }
    static bool Checked(TFormMsgsList* l, int row)
    {
        return l->Model->data(l->Model->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    static void Key(TFormMsgsList* l, Qt::Key key)
    {
        QTest::keyClick(l->ListView, key);
        QCoreApplication::processEvents();
    }
    // Docks the list as a drop on the reader's docking place does.
    static void Dock(TFormMsgsList* l, bool docked)
    {
        l->setFloating(!docked);
        QCoreApplication::processEvents();
    }
    static int ClientHeight(TFormViewer* v) { return v->height() - v->menuWidget()->height(); }

    TReaderHome home;
    std::unique_ptr<TFormMain> form;
};

TEST_F(MsgsList, ALargeAreaOpensWithTheCurrentRowAndReadsOnlyTheRowsShown)
{
    constexpr int kCount = 20000;
    std::vector<TMsgSpec> msgs = Plain(kCount);
    msgs[15000].From = "Boris\tIvanov";
    msgs[15000].Subject = "Line\nfeed";
    home.AddArea("FIDO.BIG", ftn::msSquish, msgs, 15000);
    TFormViewer* v = OpenArea("FIDO.BIG");
    ASSERT_TRUE(v);
    ASSERT_EQ(Shown(v), 15001);
    ftn::IoStats.Reset();
    TFormMsgsList* l = ShowList(v);
    ASSERT_TRUE(l && l->isVisible());
    const uint64_t reads = ftn::IoStats.Reads;
    EXPECT_EQ(l->windowTitle(), "Messages List");
    EXPECT_FALSE(l->Docked());
    EXPECT_EQ(l->Model->rowCount(), kCount);
    EXPECT_EQ(CurrentRow(l), 15000);
    EXPECT_EQ(l->focusWidget(), l->ListView);
    EXPECT_EQ(Cell(l, 15000, TMsgsListModel::colMsgs), "15001");
    EXPECT_EQ(Cell(l, 15000, TMsgsListModel::colSubj), "Linefeed");
    EXPECT_EQ(Cell(l, 15000, TMsgsListModel::colWritten), "14 Dec 2026");
    EXPECT_EQ(l->StatusPanel->text(), "Linefeed");
    const int visible = l->ListView->viewport()->height() / l->ListView->sizeHintForRow(0) + 2;
    EXPECT_LE(l->Model->RowsProduced(), visible);
    // Opening the list's own view of the base reads the header and the index once; every other
    // read is a row shown.
    EXPECT_LE(reads, uint64_t(l->Model->RowsProduced()) + 4) << reads;
    // Showing the rows did not move the reader.
    EXPECT_EQ(v->MB.CurrentNo(), 15001);

    // Rows that scroll into view are read as they come.
    const int before = l->Model->RowsProduced();
    Key(l, Qt::Key_PageDown);
    EXPECT_LE(l->Model->RowsProduced() - before, visible);
    EXPECT_GT(CurrentRow(l), 15000);

    // Enter shows the row's message and closes the floating list.
    Key(l, Qt::Key_Home);
    Key(l, Qt::Key_Down);
    Key(l, Qt::Key_Return);
    EXPECT_EQ(Shown(v), 2);
    EXPECT_FALSE(l->isVisible());
    v->close();
}

TEST_F(MsgsList, FollowsTheReaderAndFlipsMarksWithSpace)
{
    home.AddArea("FIDO.TEST", ftn::msJAM, Plain(5), 1);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    TFormMsgsList* l = ShowList(v);
    ASSERT_EQ(CurrentRow(l), 1);
    // Every message the reader shows selects its row.
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Shown(v), 3);
    EXPECT_EQ(CurrentRow(l), 2);

    // Space on the reader's current message flips the row's check and the reader's label.
    EXPECT_FALSE(Part<QLabel>(v, "LabelSelected")->isVisible());
    Key(l, Qt::Key_Space);
    EXPECT_TRUE(Checked(l, 2));
    EXPECT_TRUE(v->MarkedMsgs.Has(3));
    EXPECT_TRUE(Part<QLabel>(v, "LabelSelected")->isVisible());
    Key(l, Qt::Key_Space);
    EXPECT_FALSE(Checked(l, 2));
    EXPECT_FALSE(Part<QLabel>(v, "LabelSelected")->isVisible());
    // On another message it marks that one only.
    Key(l, Qt::Key_Down);
    Key(l, Qt::Key_Space);
    EXPECT_TRUE(v->MarkedMsgs.Has(4));
    EXPECT_EQ(Shown(v), 3);
    EXPECT_FALSE(Part<QLabel>(v, "LabelSelected")->isVisible());

    // Esc closes the list and leaves the reader where it was.
    Key(l, Qt::Key_Escape);
    EXPECT_FALSE(l->isVisible());
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(Shown(v), 3);
    v->close();
}

TEST_F(MsgsList, DocksAQuarterOfTheReaderTallAndCollapsesWhenUndocked)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(5), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    v->resize(700, 600);
    TFormMsgsList* l = ShowList(v);
    EXPECT_TRUE(l->StatusBar->isVisible());
    Dock(l, true);
    EXPECT_TRUE(l->Docked());
    EXPECT_NEAR(DockPanelHeight(v), ClientHeight(v) / 4, 2);
    EXPECT_FALSE(l->StatusBar->isVisible());
    EXPECT_EQ(l->focusWidget(), l->ListView);
    SaveShot(v, "msgs-list-docked");

    // A click on a row shows its message while docked; arrow keys move in the list.
    Key(l, Qt::Key_Down);
    EXPECT_EQ(CurrentRow(l), 1);
    EXPECT_EQ(Shown(v), 1);
    const QRect r = l->ListView->visualRect(l->Model->index(3, 1));
    QTest::mouseClick(l->ListView->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(Shown(v), 4);
    EXPECT_TRUE(l->isVisible());

    // Esc collapses the docking place; L opens it again with the list in it.
    Key(l, Qt::Key_Escape);
    EXPECT_EQ(DockPanelHeight(v), 0);
    ShowList(v);
    EXPECT_TRUE(l->Docked());
    EXPECT_NEAR(DockPanelHeight(v), ClientHeight(v) / 4, 2) << l->isVisible();
    EXPECT_EQ(CurrentRow(l), 3);

    Dock(l, false);
    EXPECT_TRUE(l->isVisible()) << "undocked";
    EXPECT_EQ(DockPanelHeight(v), 0);
    EXPECT_TRUE(l->StatusBar->isVisible());
    // A double click on a row of the floating list shows the message and closes the list.
    const QRect r2 = l->ListView->visualRect(l->Model->index(1, 1));
    // A single click does nothing there; the item view takes a double click after a press.
    QTest::mouseClick(l->ListView->viewport(), Qt::LeftButton, {}, r2.center());
    EXPECT_EQ(Shown(v), 4);
    QTest::mouseDClick(l->ListView->viewport(), Qt::LeftButton, {}, r2.center());
    EXPECT_EQ(Shown(v), 2);
    EXPECT_FALSE(l->isVisible());
    v->close();
}

TEST_F(MsgsList, KeepsColumnWidthsFontAndPlacementForTheNextReader)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    TFormMsgsList* l = ShowList(v);
    // The designed widths; the number and date columns widen to what their font needs.
    for (int c : {TMsgsListModel::colFrom, TMsgsListModel::colTo, TMsgsListModel::colSubj})
        EXPECT_EQ(l->ListView->columnWidth(c), TMsgsListModel::ColumnWidths[c]);
    const QFontMetrics fm(l->ListView->font());
    EXPECT_GT(l->ListView->columnWidth(TMsgsListModel::colWritten),
              fm.horizontalAdvance("14 Dec 2026"));
    const QString widths = QString("%1,160,160,222,%2")
                               .arg(l->ListView->columnWidth(TMsgsListModel::colMsgs))
                               .arg(l->ListView->columnWidth(TMsgsListModel::colWritten));
    SaveShot(l, "msgs-list-floating");
    l->ListView->setColumnWidth(TMsgsListModel::colSubj, 222);
    l->setGeometry(40, 50, 480, 260);
    Key(l, Qt::Key_Escape);
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(home.S().Settings->ReadString("TFormMsgsList", "Columns", ""), widths.toStdString());
    EXPECT_FALSE(home.S().Settings->ReadString("TFormMsgsList", "FormFont", "").empty());

    v = home.Open(*form, "FIDO.TEST");
    ASSERT_TRUE(v);
    l = ShowList(v);
    EXPECT_EQ(l->ListView->columnWidth(TMsgsListModel::colSubj), 222);
    EXPECT_EQ(l->geometry().size(), QSize(480, 260));
    v->close();
}

TEST_F(MsgsList, IsRefilledWhenTheReaderReadsItsBaseAgainAndClosedWhenItEmpties)
{
    const std::string path = home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    TFormMsgsList* l = ShowList(v);
    Dock(l, true);
    ASSERT_EQ(l->Model->rowCount(), 3);
    {
        // Another program adds a message; the reader reads its base again.
        ftn::TMsgBase other;
        other.SetStyle(ftn::msSquish);
        other.SetPathName(path);
        other.Open();
        other.NewMsg()->Subject = "Added";
        other.WriteMsg();
    }
    v->ReloadBase(true);
    EXPECT_EQ(l->Model->rowCount(), 4);
    EXPECT_EQ(Cell(l, 3, TMsgsListModel::colSubj), "Added");
    v->ClearView();
    EXPECT_FALSE(l->isVisible());
    v->close();
}

TEST_F(MsgsList, IsOfferedOnlyWhenTheAreaHoldsAMessage)
{
    home.AddArea("FIDO.EMPTY", ftn::msSquish, {}, 0);
    TFormViewer* v = OpenArea("FIDO.EMPTY");
    ASSERT_TRUE(v);
    EXPECT_FALSE(Action(v, "MessagesList")->isEnabled());
    EXPECT_FALSE(Action(v, "ActionTopicsList")->isEnabled());
    EXPECT_FALSE(Action(v, "ActionFindMsg")->isEnabled());
    Press(v, Qt::Key_L);
    EXPECT_FALSE(v->FormMsgsList->isVisible());
    v->close();
}

}  // namespace
