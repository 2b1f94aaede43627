// The rows of the message list over a large Squish base: produced only when the view shows them.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include "AppTestUtil.h"
#include "MsgsList.h"

using namespace apptest;

namespace {

// More messages than a 16-bit number counts.
constexpr int kCount = 70000;

// A base of kCount messages "Subject n" from "From n", written once for the suite.
class MsgsListModel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestro_list_XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        ftn::TMsgBase base;
        base.SetStyle(ftn::msSquish);
        base.SetPathName(dir_ + "/big");
        base.Open();
        for (int i = 1; i <= kCount; ++i) {
            ftn::TMailMsg* m = base.NewMsg();
            m->FromName = "From " + std::to_string(i);
            m->ToName = "All";
            m->Subject = "Subject\t" + std::to_string(i);
            m->SetDateWritten(ftn::EncodeDateTime(2026, 1, 2, 3, 4, 5));
            m->Lines = {"Body " + std::to_string(i)};
            base.WriteMsg();
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    void SetUp() override
    {
        base.SetStyle(ftn::msSquish);
        base.SetPathName(dir_ + "/big");
        base.Open();
    }

    static std::string dir_;
    ftn::TMsgBase base;
};
std::string MsgsListModel::dir_;

TEST_F(MsgsListModel, ShowsTheColumnsOfARow)
{
    TMsgsListModel model;
    model.SetBase(&base, [](int n) { return n == 2; });
    ASSERT_EQ(model.rowCount(), kCount);
    auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };
    EXPECT_EQ(cell(1, TMsgsListModel::colMsgs).toString(), "2");
    EXPECT_EQ(cell(1, TMsgsListModel::colFrom).toString(), "From 2");
    EXPECT_EQ(cell(1, TMsgsListModel::colTo).toString(), "All");
    EXPECT_EQ(cell(1, TMsgsListModel::colSubj).toString(), "Subject2");
    EXPECT_EQ(cell(1, TMsgsListModel::colWritten).toString(), "02 Jan 2026");
    EXPECT_EQ(cell(1, TMsgsListModel::colMsgs, Qt::CheckStateRole).toInt(), Qt::Checked);
    // An unmarked row has no state image, not an empty check box.
    EXPECT_FALSE(cell(2, TMsgsListModel::colMsgs, Qt::CheckStateRole).isValid());
    EXPECT_EQ(cell(2, TMsgsListModel::colWritten, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Msgs");
    // The number and the mark need no read; one header read gave all cells of row 1.
    EXPECT_EQ(model.RowsProduced(), 1);
}

TEST_F(MsgsListModel, AViewReadsOnlyTheRowsItShows)
{
    TMsgsListModel model;
    model.SetBase(&base, {});
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.resize(600, 300);
    ftn::IoStats.Reset();
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    const int visible = view.viewport()->height() / view.sizeHintForRow(0) + 1;
    const uint64_t reads = ftn::IoStats.Reads;
    EXPECT_LE(model.RowsProduced(), visible + 1);
    // The index is read once; each row produced is one header read.
    EXPECT_LE(reads, uint64_t(model.RowsProduced()) + 2) << reads;

    // Scrolling to the far end produces only the rows that come into view.
    const int before = model.RowsProduced();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_LE(model.RowsProduced() - before, visible + 1);
    EXPECT_TRUE(view.indexAt(QPoint(5, view.viewport()->height() - 5)).row() >= kCount - 2);
    EXPECT_EQ(model.data(model.index(kCount - 1, 0), Qt::DisplayRole).toString(), "70000");
    EXPECT_EQ(model.Subject(kCount - 1), "Subject70000");
}

TEST_F(MsgsListModel, KeepsTheModelRulesThroughFillAndRefill)
{
    QStringList reports;
    static QStringList* sink = nullptr;
    sink = &reports;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type != QtDebugMsg && context.category &&
                QByteArray(context.category).startsWith("qt.modeltest"))
                sink->append(text);
        });
    {
        TMsgsListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        QTreeView view;
        view.setModel(&model);
        view.resize(600, 200);
        view.show();
        QCoreApplication::processEvents();
        model.SetBase(&base, [](int n) { return n % 3 == 0; });
        QCoreApplication::processEvents();
        model.RowChanged(5);
        model.Forget();
        model.SetBase(nullptr, {});
        EXPECT_EQ(model.rowCount(), 0);
        model.SetBase(&base, {});
        model.Refill();
        EXPECT_EQ(model.rowCount(), kCount);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

}  // namespace
