// The search window over an index of real bases: a query typed with the real keys, the hits in
// the list with their snippets, "To me", a bad query, Enter opening the hit, and the index
// thread's progress.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "AppTestUtil.h"
#include "SearchIndexer.h"
#include "SearchWindow.h"

namespace {

// Three small Squish areas in a temporary directory, with the environment a search window needs.
// The callbacks in Env capture this, so the fixture must stay where it was built and outlive the
// windows using it; the tests declare it first for that reason.
struct TSearchFixture {
    TSearchFixture()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro_search_XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. Dir has
        // to be set before the area paths are made from it.
        Dir = ::mkdtemp(tmpl.data());
        for (const char* tag : {"RU.FIDO", "SU.TECH", "LOCAL"})
            Areas.push_back({tag, Dir + "/" + tag, ftn::msSquish, ftn::asEcho});
        // All four messages contain "modem", but this one has the Latin word in its text only, and
        // just the third contains "ATZ". The years differ, so an order by date has no ties.
        Post(Areas[0], "Anna Smirnova", "Ivan Petrov", "Модем", "Новый modem пришёл вчера", 2023);
        Post(Areas[1], "John Smith", "All", "modem setup", "The modem needs an init string", 2024);
        Post(Areas[1], "Kurt Weber", "Иван Петров", "Re: modem setup", "Try ATZ first", 2025);
        Post(Areas[2], "Sysop", "All", "modem rules", "No modem talk here, please", 2020);
        Env.IndexFile = QString::fromStdString(Dir + "/index.db");
        Env.Identity = QStringLiteral("test");
        Env.Areas = [this] { return Areas; };
        Env.MyNames = [] { return QStringList{"Ivan Petrov", "Иван Петров"}; };
        // Stands in for opening a reader: it records the hit and reports success, so a test can
        // check what was asked for.
        Env.Open = [this](const search::THit& hit, QString&) {
            Opened.push_back(hit);
            return true;
        };
    }
    ~TSearchFixture()
    {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    // Appends one message and closes the base again, so a second call for the same area adds
    // message 2. Style and path are set before Open, and the message from NewMsg is stored only by
    // WriteMsg.
    static void Post(const search::TIndexArea& area, const char* from, const char* to,
                     const char* subject, const char* text, int year)
    {
        ftn::TMsgBase base;
        base.SetStyle(area.Style);
        base.SetPathName(area.Path);
        base.SetAreaStyle(ftn::asEcho);
        base.SetWriteUtf8(true);
        base.Open();
        ftn::TMailMsg* msg = base.NewMsg();
        msg->FromName = from;
        msg->ToName = to;
        msg->Subject = subject;
        msg->SetDateWritten(ftn::EncodeDateTime(year, 5, 1, 9, 30, 0));
        msg->GetLines() = {text};
        base.WriteMsg();
        base.Close();
    }

    // Builds the whole index in the calling thread, with the same identity as Env. The index
    // object is gone on return, before the window opens the file.
    void Build()
    {
        search::TSearchIndex index(Env.IndexFile.toStdString(), "test");
        index.Update(Areas);
    }

    // Cells are read from top to bottom as displayed, so comparing a column checks the order of
    // the hits too.
    QStringList Column(TSearchResultsModel* model, int column)
    {
        QStringList cells;
        for (int r = 0; r < model->rowCount(); ++r)
            cells << model->data(model->index(r, column), Qt::DisplayRole).toString();
        return cells;
    }

    std::string Dir;
    std::vector<search::TIndexArea> Areas;
    TSearchEnv Env;
    std::vector<search::THit> Opened;
};

TEST(SearchWindow, AQueryShowsItsHitsAndEnterOpensOne)
{
    TSearchFixture f;
    f.Build();
    TFormSearch form(f.Env);
    form.ShowFor(QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.EditQuery);
    // The minus excludes a word: four messages have "modem", the one with "ATZ" drops out, and
    // three remain.
    QTest::keyClicks(form.EditQuery, "modem -ATZ");
    QTest::keyClick(form.EditQuery, Qt::Key_Return);
    TSearchResultsModel* m = form.Results;
    // The default order is newest first: 2024, 2023, 2020.
    EXPECT_EQ(f.Column(m, TSearchResultsModel::colArea),
              (QStringList{"SU.TECH", "RU.FIDO", "LOCAL"}));
    EXPECT_EQ(f.Column(m, TSearchResultsModel::colWritten),
              (QStringList{"01 May 2024", "01 May 2023", "01 May 2020"}));
    // The date is shown whole, not cut short.
    const QRect written =
        form.ResultsView->visualRect(m->index(0, TSearchResultsModel::colWritten));
    EXPECT_GE(written.width(),
              form.ResultsView->fontMetrics().horizontalAdvance("01 May 2024") + 8);
    EXPECT_EQ(f.Column(m, TSearchResultsModel::colSubj),
              (QStringList{"modem setup", "Модем", "modem rules"}));
    EXPECT_EQ(form.LabelStatus->text(), "3 messages");
    EXPECT_EQ(m->data(m->index(0, TSearchResultsModel::colSnippet), Qt::DisplayRole).toString(),
              "The <b>modem</b> needs an init string");

    // By relevance the subject counts most: the message with the word only in its text, newer
    // than one of them, comes last.
    form.ComboOrder->setCurrentIndex(1);
    EXPECT_EQ(f.Column(m, TSearchResultsModel::colSubj).last(), "Модем");

    form.ResultsView->setFocus();
    form.ResultsView->setCurrentIndex(m->index(1, 0));
    QTest::keyClick(form.ResultsView, Qt::Key_Return);
    ASSERT_EQ(f.Opened.size(), 1u);
    EXPECT_EQ(f.Opened[0].Area, m->Hit(1).Area);
    // Which area stands in row 1 depends on the ranking, so the area is compared with the model.
    // The number is 1 in any case, because the only second message in an area was excluded by the
    // query.
    EXPECT_EQ(f.Opened[0].Number, 1);
    apptest::SaveShot(&form, "search-window");
}

TEST(SearchWindow, ToMeAndAreaAndBadQueries)
{
    TSearchFixture f;
    f.Build();
    TFormSearch form(f.Env);
    form.ShowFor(QStringLiteral("SU.TECH"));
    // The trailing space lets the user type the words straight after the area.
    EXPECT_EQ(form.EditQuery->text(), "area:SU.TECH ");
    QTest::mouseClick(form.ButtonToMe, Qt::LeftButton);
    EXPECT_EQ(form.EditQuery->text(), "to:\"Ivan Petrov\" OR to:\"Иван Петров\" area:SU.TECH");
    // The area limits both names, not just the one next to it: Anna's message to Ivan Petrov is in
    // RU.FIDO and is not listed.
    EXPECT_EQ(f.Column(form.Results, TSearchResultsModel::colSubj),
              (QStringList{"Re: modem setup"}));
    // A search from another reader replaces the area.
    form.ShowFor(QStringLiteral("RU.FIDO"));
    EXPECT_EQ(form.EditQuery->text(),
              "area:RU.FIDO to:\"Ivan Petrov\" OR to:\"Иван Петров\" area:SU.TECH");

    form.EditQuery->clear();
    QTest::keyClicks(form.EditQuery, "\"modem");
    QTest::keyClick(form.EditQuery, Qt::Key_Return);
    // A query that cannot be parsed shows its error in the status line and no rows.
    EXPECT_EQ(form.LabelStatus->text(), "Unclosed quote: \"modem");
    EXPECT_EQ(form.Results->rowCount(), 0);
    form.EditQuery->setText("nosuchword");
    QTest::keyClick(form.EditQuery, Qt::Key_Return);
    // A valid query without hits gets its own text, different from an error.
    EXPECT_EQ(form.LabelStatus->text(), "No message found");
}

// The index thread builds the index while the window searches what is there, and says how far
// it is.
TEST(SearchWindow, TheIndexThreadBuildsBesideTheWindow)
{
    TSearchFixture f;
    // Build is not called here, so the window opens before anything is indexed.
    TFormSearch form(f.Env);
    form.ShowFor(QString());
    TSearchIndexer indexer(f.Env.IndexFile, f.Env.Identity, {});
    QStringList progress;
    // With the form as context object the lambda runs in the form's thread, where widgets may be
    // touched, even though the signal comes from the index thread. Delivery needs a running event
    // loop, which the wait below provides.
    QObject::connect(&indexer, &TSearchIndexer::Progress, &form, [&](int done, int total) {
        form.SetProgress(done, total);
        progress << form.LabelProgress->text();
    });
    bool updated = false;
    QObject::connect(&indexer, &TSearchIndexer::Updated, &form,
                     [&](QStringList, QString, bool rebuilt) {
                         form.IndexUpdated(rebuilt);
                         updated = true;
                     });
    form.EditQuery->setText("modem");
    form.RunQuery();
    // Searching before the index is built gives an empty list.
    EXPECT_EQ(form.Results->rowCount(), 0);
    // Called directly, not through the signal, so this text is not recorded in the progress list.
    form.SetProgress(0, 3);
    EXPECT_EQ(form.LabelProgress->text(), "Indexing: 0 of 3 areas");
    indexer.Request(f.Areas);
    ASSERT_TRUE(apptest::WaitFor([&] { return updated; }, 20000));
    // One report follows each area, and the third, 3 of 3, clears the label instead of showing a
    // count.
    EXPECT_EQ(progress, (QStringList{"Indexing: 1 of 3 areas", "Indexing: 2 of 3 areas", ""}));
    EXPECT_FALSE(form.LabelProgress->isVisible());
    // The query typed while the index was built runs again.
    EXPECT_EQ(form.Results->rowCount(), 4);
    EXPECT_EQ(GroupedNumber(1200), "1,200");
    EXPECT_EQ(GroupedNumber(1000000), "1,000,000");
}

}  // namespace
