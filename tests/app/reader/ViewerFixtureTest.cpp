// The reader on bases that other FTN software wrote: the header of a message as the reference
// dumps give it (tests/data/fixtures).
#include <QLineEdit>

#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

struct TFixtureCase {
    const char* Name;
    const char* Source;  // below tests/data/fixtures: a *.MSG folder or a base without extension
    ftn::TMsgBaseStyle Style;
    ftn::TAreaStyle Kind;
    int MsgNo;
    // The whole label and not just the number: "1 of 5  +2  +4" is message 1 of 5 with replies 2
    // and 4, and -1 names the message that this one answers.
    const char* MsgNum;
    const char* FromName;
    const char* FromAddr;
    const char* ToName;
    const char* ToAddr;
    const char* Written;
    const char* Flags;
    const char* Subject;
};
void PrintTo(const TFixtureCase& row, std::ostream* os)
{
    *os << row.Name;
}

class ViewerFixture : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(ViewerFixture, ShowsTheHeaderOfThePeerWrittenMessage)
{
    const TFixtureCase& c = GetParam();
    TTestHome home;
    const std::filesystem::path from = std::filesystem::path(KESTRO_TEST_DATA) / "fixtures";
    const std::filesystem::path to = std::filesystem::path(home.Path) / "copy";
    std::filesystem::create_directories(to);
    const std::filesystem::path source = from / c.Source;
    if (std::filesystem::is_directory(source)) {
        std::filesystem::copy(source, to / source.filename());
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(source.parent_path()))
            if (entry.path().stem() == source.filename())
                std::filesystem::copy(entry.path(), to / entry.path().filename());
    }
    WriteText(home.Path + "mail/SQUISH.CFG", "");
    auto form = home.Start();
    const ftn::TFidoAddr aka = ftn::TFidoAddr::CreateFromString("2:5020/9999", nullptr);
    ftn::TArea area("FIXTURE", "", (to / source.filename()).string(), c.Style, c.Kind, "", &aka);
    auto* v = new TFormViewer(form->Session, &area);
    v->show();
    // Go to the message as a user does: Alt+G, the number, Enter.
    Press(v, Qt::Key_G, Qt::AltModifier);
    auto* edit = v->findChild<QLineEdit*>("EditMsgNum");
    edit->clear();
    QTest::keyClicks(edit, QString::number(c.MsgNo));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Label(v, "LabelMsgNum"), c.MsgNum);
    EXPECT_EQ(Label(v, "LabelFromName"), c.FromName);
    EXPECT_EQ(Label(v, "LabelFromAddr"), c.FromAddr);
    EXPECT_EQ(Label(v, "LabelToName"), c.ToName);
    EXPECT_EQ(Label(v, "LabelToAddr"), c.ToAddr);
    EXPECT_EQ(Label(v, "LabelMsgWritten"), c.Written);
    EXPECT_EQ(Label(v, "LabelFlags"), c.Flags);
    EXPECT_EQ(Label(v, "LabelSubj"), c.Subject);
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    v->close();
}

// The last argument names each test after its row, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ViewerFixture,
    ::testing::Values(
        TFixtureCase{"MsgNetmail", "msg/netmail", ftn::msFTS1, ftn::asNetmail, 1, "1 of 2",
                     "Dave Point", "2:5020/100.7", "Peer Sysop", "2:5020/9999",
                     "06 Jun 2024  11:30:00", "Pvt  Snt", "Netmail from a point"},
        // The tosser's high-water mark in 1.msg is no message.
        TFixtureCase{"MsgEcho", "msg/echo", ftn::msFTS1, ftn::asEcho, 1, "1 of 3", "Alice Peer",
                     "2:5020/100", "All", "", "06 Jun 2024  10:00:00", "Snt", "MSG echo topic"},
        TFixtureCase{"SquishEcho", "squish/basic", ftn::msSquish, ftn::asEcho, 1, "1 of 5  +2  +4",
                     "Alice Peer", "2:5020/100", "All", "", "01 Jun 2024  09:00:00", "Snt  Loc",
                     "Fixture topic"},
        TFixtureCase{"JamCrashMail", "jam/crashmail", ftn::msJAM, ftn::asEcho, 2, "2 of 2  -1",
                     "Bob Peer", "2:5020/200", "Alice Peer", "2:5020/100", "07 Jun 2024  09:30:00",
                     "Snt", "Re: JAM tossed topic"},
        TFixtureCase{"JamNetmail", "jam/netmail", ftn::msJAM, ftn::asNetmail, 1, "1 of 2",
                     "Paul Point", "2:5020/1234.5", "Nick Node", "1:234/56",
                     "05 Jun 2024  07:45:00", "Pvt  K/s  Loc", "Zone-crossing netmail"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
