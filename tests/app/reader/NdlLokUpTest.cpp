// Looking the sender and the recipient of the shown message up in the nodelist (F10, Alt+F10).
#include <QLineEdit>

#include "NdlLokUp.h"
#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

// Drives the nodelist lookup from an open reader and checks either the fields of the dialog or the
// text of the message box that comes up. SetUp stores one netmail message whose two addresses are
// in the test lists and one echomail message whose sender is not. A test that needs lists calls
// WithNodelist before it starts the program. Where a dialog is expected, ExpectDialog has to be
// called before the key press, and fieldsShown_ is read after it.
class NdlLokUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<TMsgSpec> net(1);
        net[0].From = "Anna Smirnova";
        net[0].FromAddr = "2:5020/77";
        net[0].To = "Ivan Petrov";
        net[0].ToAddr = "2:5020/1042.7";
        home.AddArea("NETMAIL", ftn::msOpus, net);
        std::vector<TMsgSpec> echo(1);
        echo[0].FromAddr = "2:5020/78";
        home.AddArea("FIDO.TEST", ftn::msSquish, echo);
    }

    // A nodelist with a node and a point, indexed as T-Mail does it.
    void WithNodelist()
    {
        const std::string dir = home.Home.Path + "nodelist/";
        // An entry takes its zone and net from the lines above it: 77 under Host 5020 in Zone 2 is
        // 2:5020/77. There is no entry 78, so the echomail sender stays unknown.
        WriteText(dir + "nodelist.352",
                  ";A nodelist\r\nZone,2,Europe,Europe,Zone_Coordinator,-Unpublished-,300,CM\r\n"
                  "Host,5020,Moscow_Net,Moscow,Net_Coordinator,-Unpublished-,300,CM\r\n"
                  ",77,Anna's_Station,Moscow,Anna_Smirnova,7-495-555-0077,33600,CM,V34,IBN\r\n");
        // Point 7 under this Boss line makes 2:5020/1042.7, the recipient of the netmail message.
        WriteText(dir + "points.txt",
                  ";A points\r\nBoss,2:5020/1042\r\n,7,Point_of_no_return,Moscow,Ivan_Petrov,"
                  "-Unpublished-,300,MO\r\n");
        ftn::TTMailNLIndex::Compile(dir, {"nodelist.352", "points.txt"});
        home.Home.Configure([&](TConfiguration& c) {
            c.SetInt(settings::NdlIndexType, 0);
            c.SetText(settings::NdlPath, dir);
        });
    }

    // The fields of the lookup dialog when it is shown next; the dialog is closed.
    QStringList ExpectDialog()
    {
        auto fields = std::make_shared<QStringList>();
        // The handler holds its own reference to the list, so it stays valid whenever the dialog
        // appears.
        home.Hooks().Dialogs.push_back([fields](QDialog* d) {
            for (const char* name :
                 {"EditSysOpName", "EditStationName", "EditAddress", "EditPhone", "EditFlags"}) {
                // An absent or editable field becomes "<missing>", which fails the comparison in
                // the test instead of dereferencing null.
                auto* e = d->findChild<QLineEdit*>(name);
                *fields << (e && e->isReadOnly() ? e->text() : QStringLiteral("<missing>"));
            }
            *fields << d->windowTitle();
            d->accept();
        });
        // Each call puts a new list here, so a second lookup is not mixed with the first one's
        // fields.
        fieldsShown_ = fields;
        return {};
    }

    TReaderHome home;
    std::shared_ptr<QStringList> fieldsShown_;
};

TEST_F(NdlLokUp, FindsSenderAndRecipient)
{
    WithNodelist();
    auto form = home.Start();
    TFormViewer* v = home.Open(*form, "NETMAIL");
    ASSERT_TRUE(v);
    ExpectDialog();
    Press(v, Qt::Key_F10);
    EXPECT_EQ(*fieldsShown_, QStringList({"Anna Smirnova", "Anna's Station", "2:5020/77",
                                          "7-495-555-0077", "CM,V34,IBN", "Nodelist lookup"}));
    ExpectDialog();
    Press(v, Qt::Key_F10, Qt::AltModifier);
    EXPECT_EQ(*fieldsShown_, QStringList({"Ivan Petrov", "Point of no return", "2:5020/1042.7",
                                          "-Unpublished-", "MO", "Nodelist lookup"}));
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    v->close();
}

TEST_F(NdlLokUp, ReportsWhatItCannotFind)
{
    WithNodelist();
    auto form = home.Start();
    TFormViewer* v = home.Open(*form, "FIDO.TEST");
    ASSERT_TRUE(v);
    Press(v, Qt::Key_F10);
    // An echomail message without a REPLY kludge names no recipient address.
    Press(v, Qt::Key_F10, Qt::AltModifier);
    // Called directly, since neither message carries malformed address text; it accounts for the
    // third box below.
    NodelistLookUp(v, home.S(), "not an address", nullptr);
    EXPECT_EQ(home.Hooks().Boxes.Shown,
              QStringList({"Address not found", "Invalid address", "Invalid address"}));
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());
    v->close();
}

TEST_F(NdlLokUp, WithoutNodelistSaysSo)
{
    auto form = home.Start();
    TFormViewer* v = home.Open(*form, "NETMAIL");
    ASSERT_TRUE(v);
    Press(v, Qt::Key_F10);
    Press(v, Qt::Key_F10, Qt::AltModifier);
    EXPECT_EQ(home.Hooks().Boxes.Shown,
              QStringList({"Nodelist not opened", "Nodelist not opened"}));
    v->close();
}

}  // namespace
