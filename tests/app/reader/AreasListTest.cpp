// The area chooser over an area window of three areas listed in the window's sort order.
#include <QTest>

#include "AppTestUtil.h"
#include "AreasList.h"

using namespace apptest;

namespace {

class AreasList : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string mail = home.Path + "mail/";
        // The areas are listed as NETMAIL, ZETA, ALPHA, which differs from the expected NETMAIL,
        // ALPHA, ZETA, so an unsorted list can't pass.
        WriteText(mail + "SQUISH.CFG", "NetArea NETMAIL " + mail + "netmail\nEchoArea ZETA " +
                                           mail + "zeta\nEchoArea ALPHA " + mail + "alpha\n");
        MakeMsgArea(mail + "netmail", 1, 0);
        MakeMsgArea(mail + "zeta", 1, 0);
        MakeMsgArea(mail + "alpha", 1, 0);
        home.Configure([](TConfiguration& c) {
            c.SetText(settings::SortType, "TE");
            c.Colors.SetValue("AreaListText", "255");
            c.Colors.SetValue("AreaListBG", "65280");
        });
        form = home.Start();
        ASSERT_FALSE(form->StartAborted);
    }

    // Runs the chooser with `preselect`; `act` sees the shown dialog and answers it.
    int Run(const QString& preselect, const std::function<void(TFormAreasList*)>& act)
    {
        TFormAreasList* chooser = FormAreasList(home.S());
        chooser->Preselect = preselect;
        // Queued before Execute, which returns only when the dialog has been answered. The lambda
        // holds its own copy of `act`.
        home.Hooks().Dialogs.push_back([act](QDialog* d) { act(static_cast<TFormAreasList*>(d)); });
        return chooser->Execute();
    }

    static QString Current(TFormAreasList* d) { return Cell(d->ListAreas->currentIndex(), 0); }

    TTestHome home;
    // Declared after home, so the main window is destroyed while the home it was started from
    // still exists.
    std::unique_ptr<TFormMain> form;
};

TEST_F(AreasList, ListsTheAreaWindowsRowsInItsOrderWithTheAreaListLook)
{
    QStringList rows;
    QColor text, base;
    const int result = Run("", [&](TFormAreasList* d) {
        rows = Column(d->ListAreas, 0);
        text = d->ListAreas->palette().color(QPalette::Text);
        base = d->ListAreas->palette().color(QPalette::Base);
        EXPECT_EQ(d->windowTitle(), "Areas List");
        EXPECT_EQ(HeaderText(d->ListAreas, 0), "Areaname");
        EXPECT_EQ(d->ListAreas->columnWidth(0), 290);
        SaveShot(d, "areas-list");
        d->reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(rows, Column(form->AreaListView, TFormMain::colEchoID));
    // Comparing with the area window alone would pass if both had the same wrong order; the
    // literal list pins it.
    EXPECT_EQ(rows, QStringList({"NETMAIL", "ALPHA", "ZETA"}));
    // 00BBGGRRh: 255 is red, 65280 green.
    EXPECT_EQ(text, QColor(Qt::red));
    EXPECT_EQ(base, QColor(Qt::green));
}

struct TPreselectCase {
    const char* Name;
    const char* Preselect;
    const char* Selected;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TPreselectCase. Without it a failing case would print as raw bytes.
void PrintTo(const TPreselectCase& row, std::ostream* os)
{
    *os << row.Name;
}

class AreasListPreselect : public AreasList,
                           public ::testing::WithParamInterface<TPreselectCase> {};

TEST_P(AreasListPreselect, SelectsTheNamedAreaElseTheFirst)
{
    QString selected;
    bool focused = false;
    Run(GetParam().Preselect, [&](TFormAreasList* d) {
        selected = Current(d);
        focused = d->focusWidget() == d->ListAreas;
        d->reject();
    });
    EXPECT_EQ(selected, GetParam().Selected);
    EXPECT_TRUE(focused);
}

// "alpha" selects the row spelt "ALPHA", so the match ignores case. "RU.GONE" and the empty name
// match no row and fall back to row 0, NETMAIL. The names become test name suffixes, so they must
// be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, AreasListPreselect,
                         ::testing::Values(TPreselectCase{"Named", "ZETA", "ZETA"},
                                           TPreselectCase{"AnyCase", "alpha", "ALPHA"},
                                           TPreselectCase{"NoSuchArea", "RU.GONE", "NETMAIL"},
                                           TPreselectCase{"Empty", "", "NETMAIL"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AreasList, EnterChoosesTheSelectedRowAndEscCancels)
{
    TFormAreasList* chooser = nullptr;
    EXPECT_EQ(Run("ZETA",
                  [&](TFormAreasList* d) {
                      chooser = d;
                      // ZETA is row 2, so Up lands on row 1, ALPHA. The result must follow the
                      // moved selection, not the preselected name.
                      QTest::keyClick(d->ListAreas, Qt::Key_Up);
                      QTest::keyClick(d->ListAreas, Qt::Key_Return);
                  }),
              QDialog::Accepted);
    EXPECT_EQ(chooser->TargetArea, "ALPHA");

    EXPECT_EQ(Run("ZETA", [](TFormAreasList* d) { QTest::keyClick(d->ListAreas, Qt::Key_Escape); }),
              QDialog::Rejected);
    // The pointer was set in the first run, so this reads the same chooser again: cancelling has
    // to clear the "ALPHA" left from before.
    EXPECT_EQ(chooser->TargetArea, "");
}

TEST_F(AreasList, ClickOnARowChoosesIt)
{
    TFormAreasList* chooser = nullptr;
    EXPECT_EQ(Run("",
                  [&](TFormAreasList* d) {
                      chooser = d;
                      // visualRect gives viewport coordinates, so the click goes to the viewport
                      // and not to the view. Row 2 is ZETA, while the empty preselect starts on
                      // row 0, so the click itself makes the choice.
                      const QRect r = d->ListAreas->visualRect(d->ListAreas->model()->index(2, 0));
                      QTest::mouseClick(d->ListAreas->viewport(), Qt::LeftButton, {}, r.center());
                  }),
              QDialog::Accepted);
    EXPECT_EQ(chooser->TargetArea, "ZETA");
}

}  // namespace
