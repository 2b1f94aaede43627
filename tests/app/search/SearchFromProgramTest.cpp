// The search in the program: opened from the area window (key, toolbar button, menu item) and
// from a reader (its area preselected), the index built by the index thread after the first
// rescan, and Enter on a hit opening the area's reader at the message found, also after the
// base was renumbered.
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>

#include "../reader/ReaderTestUtil.h"
#include "SearchHost.h"
#include "SearchIndexer.h"
#include "SearchWindow.h"

using namespace readertest;

namespace {

class SearchFromProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(home.Home.Path + "cache"));
        std::vector<TMsgSpec> fido = Plain(3);
        fido[1].Subject = "Модемы";
        fido[1].Lines = {"Новый модем пришёл вчера", "Иван"};
        fidoPath = home.AddArea("RU.FIDO", ftn::msJAM, fido);
        std::vector<TMsgSpec> tech = Plain(2);
        tech[0].To = "Ivan Petrov";
        home.AddArea("SU.TECH", ftn::msSquish, tech);
        form = home.Start();
    }
    void TearDown() override
    {
        for (const char* tag : {"RU.FIDO", "SU.TECH"})
            if (QWidget* v = form->Session.OpenViewers.Find(tag)) v->close();
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("XDG_CACHE_HOME");
    }
    // The search window once the index thread has built the index.
    TFormSearch* Window()
    {
        auto* host = dynamic_cast<TSearchHost*>(form->SearchHost);
        EXPECT_NE(host, nullptr);
        if (!host) return nullptr;
        TFormSearch* w = host->Window();
        EXPECT_TRUE(WaitFor([&] { return !host->Indexer()->Busy(); }, 30000));
        QCoreApplication::processEvents();
        return w;
    }

    TReaderHome home;
    std::string fidoPath;
    std::unique_ptr<TFormMain> form;
};

TEST_F(SearchFromProgram, EnterOnAHitOpensTheReaderAtThatMessage)
{
    // The window's shortcuts reach it while it is the active window.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->AreaListView->setFocus();
    QTest::keyClick(form->AreaListView, Qt::Key_F, Qt::ControlModifier);
    TFormSearch* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // The area list's quick search did not take the letter.
    EXPECT_EQ(form->QuickSearchText(), "");
    // QTest types ASCII only; the Cyrillic word goes in as an input method would put it.
    w->EditQuery->insert("модем");
    QTest::keyClick(w->EditQuery, Qt::Key_Return);
    ASSERT_EQ(w->Results->rowCount(), 1);
    EXPECT_EQ(w->Results->Hit(0).Area, "RU.FIDO");
    EXPECT_EQ(w->Results->Hit(0).Number, 2);

    // A tosser purges the first message: the hit's number is stale, its stable id is not.
    {
        ftn::TMsgBase base;
        base.SetStyle(ftn::msJAM);
        base.SetPathName(fidoPath);
        base.Open();
        base.GotoMsg(1);
        base.DeleteMsg();
        base.Close();
    }
    w->ResultsView->setFocus();
    w->ResultsView->setCurrentIndex(w->Results->index(0, 0));
    QTest::keyClick(w->ResultsView, Qt::Key_Return);
    auto* v = qobject_cast<TFormViewer*>(form->Session.OpenViewers.Find("RU.FIDO"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Label(v, "LabelMsgNum"), "1 of 2");
    EXPECT_EQ(Label(v, "LabelSubj"), "Модемы");

    // From the reader the search preselects its area.
    v->activateWindow();
    Press(v, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w->EditQuery->text().startsWith("area:RU.FIDO "))
        << w->EditQuery->text().toStdString();
    EXPECT_EQ(w->Results->rowCount(), 1);
}

TEST_F(SearchFromProgram, ToolbarButtonAndMenuItemOpenIt)
{
    auto* button = form->ToolBarMain->findChild<QWidget*>("ToolbarButtonSearch");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Search all areas");
    QStringList file;
    for (QAction* a : form->menuBar()->findChild<QMenu*>("FileMenu")->actions()) file << a->text();
    EXPECT_TRUE(file.contains("&Search all areas...")) << file.join(", ").toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    TFormSearch* w = Window();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->ButtonToMe, Qt::LeftButton);
    ASSERT_EQ(w->Results->rowCount(), 1);
    EXPECT_EQ(w->Results->Hit(0).Area, "SU.TECH");
    apptest::SaveShot(w, "search-from-program");
}

}  // namespace
