// The nodelist window over raw lists: compiled in the background at the start, searched as the
// user types, a node shown from the reader and chosen for the editor's To fields.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeView>

#include "CodePage.h"
#include "MainUnit.h"
#include "NodelistWindow.h"
#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

// The model's rows as "address|system|sysop|place|structure".
QStringList Rows(TFormNodelist* w)
{
    QStringList rows;
    for (int r = 0; r < w->Model->rowCount(); ++r) {
        QStringList cells;
        for (int c : {TNodeListModel::ncAddress, TNodeListModel::ncSystem, TNodeListModel::ncSysOp,
                      TNodeListModel::ncPlace, TNodeListModel::ncStructure})
            cells << w->Model->index(r, c).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

// Types a new text into the field key by key; letters beyond ASCII arrive as a keyboard layout
// delivers them, as key events that carry their text.
void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

class NodelistWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<TMsgSpec> net(1);
        net[0].From = "Anna Smirnova";
        net[0].FromAddr = "2:5020/77";
        net[0].To = "Ivan Petrov";
        net[0].ToAddr = "2:5020/1042.7";
        home.AddArea("NETMAIL", ftn::msOpus, net);
        const std::string dir = home.Home.Path + "nodelist/";
        WriteText(dir + "NODELIST.345", "Zone,2,Old,Old,Old,-,300,\r\n");
        WriteText(dir + "NODELIST.352",
                  ";A nodelist\r\nZone,2,Europe,Europe,Zone_Coordinator,-Unpublished-,300,CM\r\n"
                  "Region,50,Russia,Moscow,Region_Coordinator,-Unpublished-,300,CM\r\n"
                  "Host,5020,Moscow_Net,Moscow,Net_Coordinator,-Unpublished-,300,CM\r\n"
                  "Hub,50,Moscow_Hub,Moscow,Hub_Keeper,7-495-555-0050,33600,CM\r\n"
                  ",77,Anna's_Station,Moscow,Anna_Smirnova,7-495-555-0077,33600,CM,V34,IBN\r\n"
                  ",78,Second,Zelenograd,Boris_Smirnov,-Unpublished-,300,CM\r\n"
                  "Host,5030,Piter_Net,Saint_Petersburg,Net_Coordinator,-Unpublished-,300,\r\n"
                  ",15,Teplaya,Saint_Petersburg,Sergey_Volkov,7-812-555-0015,33600,CM\r\n");
        // A point list in the Boss form, its names in the lists' Cyrillic code page.
        WriteText(
            dir + "points.txt",
            "Boss,2:5020/1042\r\n" + ftn::TCodePage::Default().FromUtf8(
                                         ",7,Точка,Москва,Иван_Петров,-Unpublished-,300,MO\r\n"));
        home.Home.Configure([&](TConfiguration& c) {
            c.SetInt(settings::NdlIndexType, ftn::nliRaw);
            c.SetText(settings::NdlPath, dir);
            c.SetText(settings::NdlLists, "NODELIST.* points.txt");
        });
        // The compiled index goes into the test's own cache.
        setenv("XDG_CACHE_HOME", (home.Home.Path + "cache").c_str(), 1);
    }

    // Starts the area window and waits for the background compile to open the nodelist.
    std::unique_ptr<TFormMain> StartAndCompile()
    {
        auto form = home.Start();
        auto* progress = form->findChild<QProgressBar*>("ProgressNodelist");
        EXPECT_TRUE(progress);
        EXPECT_TRUE(WaitFor([&] { return List().IsOpen(); }, 30000));
        EXPECT_TRUE(WaitFor([&] { return !progress->isVisible(); }));
        EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
            << home.Hooks().Boxes.Shown.join("|").toStdString();
        return form;
    }

    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    ftn::TNodeList& List() { return *home.Home.S().NodeList; }

    TReaderHome home;
};

TEST_F(NodelistWindow, SearchesAsTypedAndShowsTheChosenNodeFromTheReader)
{
    auto form = StartAndCompile();
    TFormViewer* v = home.Open(*form, "NETMAIL");
    ASSERT_TRUE(v);
    QStringList first, byName, cyrillic, byNet, byPlace, shown;
    QString status;
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        auto* w = qobject_cast<TFormNodelist*>(d);
        ASSERT_TRUE(w);
        // The keys go to the active window: the dialog, once it is.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // It opens on the sender, the search field taking the keys.
        EXPECT_EQ(w->EditSearch->text(), "2:5020/77");
        EXPECT_EQ(w->focusWidget(), w->EditSearch);
        first = Rows(w);
        Type(w->EditSearch, "smirn");
        byName = Rows(w);
        status = w->LabelStatus->text();
        Type(w->EditSearch, "ИВАН");
        cyrillic = Rows(w);
        Type(w->EditSearch, "2:5020/*");
        byNet = Rows(w);
        Type(w->EditSearch, "zeleno");
        byPlace = Rows(w);
        // Down moves the list under the field; Enter shows the node.
        Type(w->EditSearch, "smirn");
        QTest::keyClick(w->EditSearch, Qt::Key_Down);
        QTest::keyClick(w->EditSearch, Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(w->EditSearch, Qt::Key_Escape);
    });
    home.Hooks().Dialogs.push_back([&](QDialog* d) {
        for (const char* name : {"EditSysOpName", "EditAddress", "EditPhone"})
            shown << d->findChild<QLineEdit*>(name)->text();
        d->accept();
    });
    Press(v, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(first,
              QStringList({"2:5020/77|Anna's Station|Anna Smirnova|Moscow|Region 50, hub 50"}));
    EXPECT_EQ(byName,
              QStringList({"2:5020/77|Anna's Station|Anna Smirnova|Moscow|Region 50, hub 50",
                           "2:5020/78|Second|Boris Smirnov|Zelenograd|Region 50, hub 50"}));
    EXPECT_EQ(status, "2 nodes");
    EXPECT_EQ(cyrillic, QStringList({"2:5020/1042.7|Точка|Иван Петров|Москва|Point of 1042"}));
    EXPECT_EQ(byNet, QStringList({"2:5020/0|Moscow Net|Net Coordinator|Moscow|Region 50, net 5020",
                                  "2:5020/50|Moscow Hub|Hub Keeper|Moscow|Region 50, hub 50",
                                  "2:5020/77|Anna's Station|Anna Smirnova|Moscow|Region 50, hub 50",
                                  "2:5020/78|Second|Boris Smirnov|Zelenograd|Region 50, hub 50"}));
    EXPECT_EQ(byPlace,
              QStringList({"2:5020/78|Second|Boris Smirnov|Zelenograd|Region 50, hub 50"}));
    EXPECT_EQ(shown, QStringList({"Boris Smirnov", "2:5020/78", "-Unpublished-"}));
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    v->close();
}

TEST_F(NodelistWindow, AStaleIndexIsCompiledAgainAtTheNextStart)
{
    {
        auto form = StartAndCompile();
        ftn::TNodeData d;
        EXPECT_FALSE(List().Lookup(ftn::TFidoAddr::CreateFromString("2:5030/16", nullptr), d));
    }
    const std::string dir = home.Home.Path + "nodelist/";
    WriteText(dir + "NODELIST.359",
              "Zone,2,Europe,Europe,ZC,-,300,\r\nHost,5030,P,P,NC,-,300,\r\n"
              ",16,New_Node,Saint_Petersburg,New_Sysop,-,300,\r\n");
    auto form = StartAndCompile();
    ftn::TNodeData d;
    ASSERT_TRUE(List().Lookup(ftn::TFidoAddr::CreateFromString("2:5030/16", nullptr), d));
    EXPECT_EQ(d.SysOpName, "New Sysop");
}

// A list that arrives while the program runs is compiled when the window opens next, and the
// lookups take it too.
TEST_F(NodelistWindow, AListThatArrivesWhileTheProgramRunsIsTakenInAtTheNextLookup)
{
    auto form = StartAndCompile();
    TFormNodelist* w = TFormNodelist::Instance(home.Home.S(), form.get());
    w->Prepare(TFormNodelist::nmShow, "2:5030/*");
    EXPECT_EQ(Rows(w).size(), 2);
    WriteText(home.Home.Path + "nodelist/NODELIST.359",
              "Zone,2,Europe,Europe,ZC,-,300,\r\nHost,5030,P,P,NC,-,300,\r\n"
              ",16,New_Node,Saint_Petersburg,New_Sysop,-,300,\r\n");
    w->Prepare(TFormNodelist::nmShow, "2:5030/*");
    EXPECT_EQ(Rows(w), QStringList({"2:5030/0|P|NC|P|Net 5030",
                                    "2:5030/16|New Node|New Sysop|Saint Petersburg|"}));
    ftn::TNodeData d;
    EXPECT_TRUE(List().Lookup(ftn::TFidoAddr::CreateFromString("2:5030/16", nullptr), d));
}

}  // namespace
