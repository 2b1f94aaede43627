// The rows of the area list as a model: checked by Qt's model tester through everything the area
// window, the rescan and the chooser do to it; the sort order, the counters and the chooser's view.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <memory>

#include "AppTestUtil.h"
#include "AreaListModel.h"

using namespace apptest;

namespace {

// Collects what the model tester reports, so that a fault fails the test instead of ending the
// program.
class TModelWarnings {
public:
    // The handler in place before is kept and put back by the destructor, so an instance must
    // outlive the model testers it listens to; objects declared after it in a test are destroyed
    // first.
    TModelWarnings() { previous_ = qInstallMessageHandler(&TModelWarnings::Handle); }
    ~TModelWarnings() { qInstallMessageHandler(previous_); }
    // Qt takes a plain function pointer as message handler, so the collected texts have to be
    // static. They outlast the object and are shared by later tests, so a test clears them before
    // it starts.
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The category may be null, so it is tested before the comparison. Anything that does not
        // pass this filter is dropped, not handed on to the previous handler, so other warnings
        // stay unseen while an instance lives.
        if (type != QtDebugMsg && context.category &&
            QByteArray(context.category).startsWith("qt.modeltest"))
            Messages().append(text);
    }
    QtMessageHandler previous_;
};

class AreaListModel : public ::testing::Test {
protected:
    // Areas "name:description:group:style", with an Info of `msgs` and `lastRead` each.
    void Make(std::initializer_list<const char*> rows)
    {
        // "ZETA:Zeta::2" splits into ZETA, Zeta, an empty group and style 2. A row must have all
        // four fields, since f[3] is read without a check. Areas are appended, so a second call
        // would list the earlier ones again.
        for (const char* row : rows) {
            const QStringList f = QString::fromUtf8(row).split(':');
            auto area = std::make_unique<ftn::TArea>();
            area->Name = f[0].toStdString();
            area->Description = f[1].toStdString();
            area->Group = f[2].toStdString();
            area->AreaStyle = ftn::TAreaStyle(f[3].toInt());
            areas.push_back(std::move(area));
        }
        // The model receives raw pointers in the order of the rows; ownership stays with the
        // fixture.
        std::vector<ftn::TArea*> listed;
        for (auto& a : areas) listed.push_back(a.get());
        model.SetAreas(listed);
    }
    static ftn::TAreaInfo Info(int msgs, int lastRead)
    {
        ftn::TAreaInfo info;
        info.MsgCount = msgs;
        info.LastRead = lastRead;
        return info;
    }
    // Counts the area of a row and writes its cells, as the window does.
    void Count(int row, int msgs, int lastRead, int arealistType = 0, bool notify = true)
    {
        ftn::TArea* area = model.AreaAt(row);
        // Make leaves Info unset, so it is created the first time an area is counted. The row is
        // looked up in the model and not in `areas`, because the two orders differ after a sort.
        if (!area->Info) area->Info = std::make_unique<ftn::TAreaInfo>();
        *area->Info = Info(msgs, lastRead);
        // With `notify` false the cells change without a dataChanged signal, and the caller has to
        // call RowsChanged for the views to hear of it.
        model.SetCounts(row, *area->Info, arealistType, notify);
    }

    // Members are destroyed in reverse order, so with `areas` declared before `model` the areas
    // outlive the model that was given their pointers.
    std::vector<std::unique_ptr<ftn::TArea>> areas;
    kestro::TAreaListModel model;
};

TEST_F(AreaListModel, KeepsTheModelRulesThroughFillCountSortAndClear)
{
    TModelWarnings warnings;
    TModelWarnings::Messages().clear();
    // The tester listens to the model's signals and checks its rules at each step. In Warning mode
    // a broken rule becomes a message of the category that TModelWarnings collects, so the handler
    // has to be installed already.
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    kestro::TAreaNamesModel names;
    names.setSourceModel(&model);
    QAbstractItemModelTester namesTester(&names,
                                         QAbstractItemModelTester::FailureReportingMode::Warning);
    // A real view adds persistent indexes, such as its current row, which a sort must carry along
    // and a clear must invalidate.
    QTreeView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    Make({"ZETA:Zeta::2", "ALPHA:Alpha::2", "NETMAIL:Net::0", "LOCAL:Local::1"});
    for (int i = 0; i < model.rowCount(); ++i) Count(i, 10 + i, i);
    view.setCurrentIndex(model.index(1, 0));
    model.Sort("TE");
    model.SetShowIcons(false);
    model.SetNewLastCaption("Last");
    // Written silently and announced once by RowsChanged for the whole range, as in a batch. All
    // rows are now read, so the sort by unread messages that follows meets only equal counts.
    for (int i = 0; i < model.rowCount(); ++i) Count(i, 5, 5, 1, false);
    model.RowsChanged(0, model.rowCount() - 1);
    model.Sort("U");
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(TModelWarnings::Messages().isEmpty())
        << TModelWarnings::Messages().join('\n').toStdString();
}

TEST_F(AreaListModel, ShowsTheCellsAndTheMark)
{
    Make({"FIDO.TECH:Tech talk:F:2"});
    const QModelIndex row = model.index(0, 0);
    EXPECT_EQ(Cell(row, kestro::TAreaListModel::colDescription), "Tech talk");
    EXPECT_EQ(Cell(row, kestro::TAreaListModel::colMsgs), "0");
    EXPECT_EQ(Cell(row, kestro::TAreaListModel::colNewLast), "0");
    EXPECT_EQ(Cell(row, kestro::TAreaListModel::colEchoID), "FIDO.TECH");
    EXPECT_EQ(Cell(row, kestro::TAreaListModel::colGroup), "F");
    EXPECT_EQ(model.index(0, kestro::TAreaListModel::colMsgs).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.headerData(kestro::TAreaListModel::colNewLast, Qt::Horizontal).toString(),
              "New");
    auto icon = [&] { return row.data(Qt::DecorationRole).value<QIcon>(); };
    // Shown icons: the mark on unread rows, an empty room of the same size on the others.
    EXPECT_FALSE(icon().isNull());
    // The cache key tells icons apart without comparing pixels: the unread mark must be another
    // icon than the blank one, which is itself not null.
    const qint64 blank = icon().cacheKey();
    Count(0, 7, 2);
    EXPECT_TRUE(model.UnreadAt(0));
    EXPECT_NE(icon().cacheKey(), blank);
    model.SetShowIcons(false);
    EXPECT_TRUE(icon().isNull());
    // Hiding the icons changes only what is drawn; the unread state has to survive it.
    EXPECT_TRUE(model.UnreadAt(0));
}

struct TCountCase {
    const char* Name;
    int ArealistType;
    int Msgs, LastRead;
    const char* MsgsCell;
    const char* NewLastCell;
    bool Unread;
};

// GoogleTest finds this overload by the argument's type. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const TCountCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AreaListModelCount : public AreaListModel,
                           public ::testing::WithParamInterface<TCountCase> {};

TEST_P(AreaListModelCount, WritesTheCellsOfTheListType)
{
    const TCountCase& c = GetParam();
    Make({"A:A::2"});
    // The spy is created after Make, so filling the model cannot add to the one signal expected
    // from Count.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    Count(0, c.Msgs, c.LastRead, c.ArealistType);
    EXPECT_EQ(Cell(model.index(0, 0), kestro::TAreaListModel::colMsgs), c.MsgsCell);
    EXPECT_EQ(Cell(model.index(0, 0), kestro::TAreaListModel::colNewLast), c.NewLastCell);
    EXPECT_EQ(model.UnreadAt(0), c.Unread);
    EXPECT_EQ(changed.count(), 1);
    // The same counts again change nothing and tell the views nothing.
    EXPECT_FALSE(model.SetCounts(0, *model.AreaAt(0)->Info, c.ArealistType));
    EXPECT_EQ(changed.count(), 1);
}

// With 10 messages and 4 read, type 0 writes 10 - 4 = 6 and type 1 writes the 4 itself. Type 2
// leaves the "0" of the fresh row, yet the row still counts as unread. The names become part of
// the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Types, AreaListModelCount,
    ::testing::Values(TCountCase{"NewShowsUnread", 0, 10, 4, "10", "6", true},
                      TCountCase{"LastShowsLastRead", 1, 10, 4, "10", "4", true},
                      TCountCase{"OtherKeepsTheCell", 2, 10, 4, "10", "0", true},
                      TCountCase{"AllReadHasNoMark", 0, 3, 3, "3", "0", false}),
    [](const ::testing::TestParamInfo<TCountCase>& info) { return info.param.Name; });

TEST_F(AreaListModel, ABatchTellsTheViewsOnceAndOnlyOfChangedRows)
{
    Make({"A:A::2", "B:B::2", "C:C::2", "D:D::2"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    Count(1, 2, 0, 0, false);
    Count(2, 0, 0, 0, false);  // unchanged: still 0 and 0
    EXPECT_EQ(changed.count(), 0);
    model.RowsChanged(1, 1);
    ASSERT_EQ(changed.count(), 1);
    // The signal's arguments are the top left and bottom right cells: one row, from colDescription
    // to colNewLast.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().column(), kestro::TAreaListModel::colDescription);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().column(), kestro::TAreaListModel::colNewLast);
}

TEST_F(AreaListModel, SortsStablyByTheLettersAndTheCurrentRowFollowsItsArea)
{
    Make({"ZETA:Zeta::2", "ALPHA:Alpha::2", "NETMAIL:Net::0", "LOCAL:Local::1", "BETA:Beta::2"});
    QTreeView view;
    view.setModel(&model);
    // ALPHA starts in row 1 and is moved to row 3 by "T", to row 2 by "TE" and to row 4 by "U";
    // the view's current index must point to it each time.
    view.setCurrentIndex(model.index(1, 0));  // ALPHA
    EXPECT_TRUE(model.Sort("T"));
    // By type only: the echo areas keep their order among themselves.
    EXPECT_EQ(Column(&view, kestro::TAreaListModel::colEchoID),
              QStringList({"NETMAIL", "LOCAL", "ZETA", "ALPHA", "BETA"}));
    EXPECT_EQ(Cell(view.currentIndex(), kestro::TAreaListModel::colEchoID), "ALPHA");
    EXPECT_EQ(model.RowOf("BETA"), 4);
    // The second letter orders areas of equal type by echo ID, so only the three echo areas can
    // move.
    EXPECT_TRUE(model.Sort("TE"));
    EXPECT_EQ(Column(&view, kestro::TAreaListModel::colEchoID),
              QStringList({"NETMAIL", "LOCAL", "ALPHA", "BETA", "ZETA"}));
    EXPECT_EQ(model.RowOf("BETA"), 3);
    EXPECT_FALSE(model.Sort("TE"));  // nothing moves
    // By unread messages, the most first; equal counts keep their order.
    const int unread[] = {0, 0, 0, 2, 9};
    // The rows are now NETMAIL, LOCAL, ALPHA, BETA, ZETA. BETA gets last read 10 - 2 = 8 and so 2
    // unread, ZETA gets 10 - 9 = 1 and so 9 unread; the other three have none.
    for (int i = 0; i < 5; ++i) Count(i, 10, 10 - unread[i]);
    EXPECT_TRUE(model.Sort("U"));
    EXPECT_EQ(Column(&view, kestro::TAreaListModel::colEchoID),
              QStringList({"ZETA", "BETA", "NETMAIL", "LOCAL", "ALPHA"}));
    EXPECT_EQ(Cell(view.currentIndex(), kestro::TAreaListModel::colEchoID), "ALPHA");
    // Without letters there is nothing to order by, so the call reports that no row moved.
    EXPECT_FALSE(model.Sort(""));
}

TEST_F(AreaListModel, TheChoosersViewIsTheNamesInListOrder)
{
    Make({"ZETA:Zeta::2", "NETMAIL:Net::0"});
    kestro::TAreaNamesModel names;
    names.setSourceModel(&model);
    QTreeView view;
    view.setModel(&names);
    EXPECT_EQ(names.columnCount(), 1);
    EXPECT_EQ(HeaderText(&view, 0), "Areaname");
    EXPECT_EQ(Column(&view, 0), QStringList({"ZETA", "NETMAIL"}));
    // The source model gives its rows an icon, but the names model must not pass it on.
    EXPECT_FALSE(names.index(0, 0).data(Qt::DecorationRole).isValid());
    // Only the source is sorted; the names model has to follow through the source's signals.
    model.Sort("T");
    EXPECT_EQ(Column(&view, 0), QStringList({"NETMAIL", "ZETA"}));
}

}  // namespace
