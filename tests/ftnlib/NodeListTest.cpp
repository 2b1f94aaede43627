/*
 * Checks how TNodeList parses nodelist lines, opens a T-Mail, SF-Mail or Argus index and looks up
 * addresses in it. Most tests build index bytes with the NodeListImages.h builders, write them to
 * a temporary folder and read them back through Open and Lookup into a TNodeData. T-Mail and
 * SF-Mail records point at lines of separate text files, while an Argus image holds the node data
 * itself. The fixtures leave the list closed, so a test can rewrite the files before it calls
 * Open. Expected failures are compared by message through ErrorOf, and the final suite states
 * whether Open or Lookup must report each broken index.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "NodeList.h"
#include "NodeListImages.h"
#include "TestUtil.h"

using namespace ftn;
using namespace nlimage;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

// Takes plain ints so that callers need no casts. Each part is narrowed to 16 bits, so only values
// from -32768 to 32767 arrive unchanged. A point of 0 addresses the node itself.
TFidoAddr Addr(int zone, int net, int node, int point = 0)
{
    TFidoAddr a;
    a.Zone = static_cast<int16_t>(zone);
    a.Net = static_cast<int16_t>(net);
    a.Node = static_cast<int16_t>(node);
    a.Point = static_cast<int16_t>(point);
    return a;
}

// Runs `f` and returns the text of the ENodelistError it raised ("" when none).
std::string ErrorOf(const std::function<void()>& f)
{
    // Only ENodelistError and types derived from it become text. Any other exception passes
    // through and fails the running test instead of being compared as a message.
    try {
        f();
    } catch (const ENodelistError& e) {
        return e.what();
    }
    return "";
}

void SetModTime(const std::string& path, int secondsFromNow)
{
    namespace fs = std::filesystem;
    // The time is taken from the file system's own clock, whose epoch may differ from that of
    // system_clock. A negative offset puts the file in the past. Each call reads the clock again,
    // so two calls with the same offset do not give two files an equal time.
    fs::last_write_time(path,
                        fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

// ---- nodelist lines ----

struct TLineCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* Name;
    const char* Line;
    // Hub, Pvt, Hold and Down give 1 to 4 in that order; every other keyword, an empty one
    // included, gives 0.
    int Kind;
    const char* Station;
    const char* Location;
    const char* SysOp;
    const char* Phone;
    int Baud;
    // Everything after the speed, inner commas included: "CM,XA" is one value here.
    const char* Flags;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it a failing row would be printed as raw bytes.
void PrintTo(const TLineCase& row, std::ostream* os)
{
    *os << row.Name;
}

class NodeListParseLine : public ::testing::TestWithParam<TLineCase> {};

TEST_P(NodeListParseLine, FillsTheFields)
{
    const TLineCase& c = GetParam();
    TNodeData d;
    // Rows such as Pvt carry a different number in the line (7), so a parser that copied it into
    // the address would be caught by the checks at the end.
    d.Addr = {2, 5020, 100, 0, "fidonet"};
    TNodeList::ParseNodeLine(c.Line, d);
    EXPECT_EQ(d.NodeKind, c.Kind);
    EXPECT_EQ(d.StationName, c.Station);
    EXPECT_EQ(d.Location, c.Location);
    EXPECT_EQ(d.SysOpName, c.SysOp);
    EXPECT_EQ(d.Phone, c.Phone);
    EXPECT_EQ(d.Baud, c.Baud);
    EXPECT_EQ(d.Flags, c.Flags);
    EXPECT_EQ(d.Addr.Node, 100);  // the address is not the line's business
    EXPECT_EQ(d.Addr.Domain, "fidonet");
}

// The first seven commas split a line into keyword, number, station, location, sysop, phone and
// speed, and the rest is flags. Underscores turn into spaces in station, location and sysop but
// not in the phone. A line that ends early, such as "Hub,1,Only_Name", leaves the remaining texts
// empty and the speed 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, NodeListParseLine,
    ::testing::Values(
        TLineCase{"HubWithFlags", "Hub,100,Main_Station,Some_City,Sys_Op,7-095-1234567,9600,CM,XA",
                  1, "Main Station", "Some City", "Sys Op", "7-095-1234567", 9600, "CM,XA"},
        TLineCase{"Pvt", "Pvt,7,Home,Town,Ann_Lee,-Unpublished-,300,MO", 2, "Home", "Town",
                  "Ann Lee", "-Unpublished-", 300, "MO"},
        TLineCase{"Hold", "Hold,8,S,L,O,P,2400,", 3, "S", "L", "O", "P", 2400, ""},
        TLineCase{"Down", "Down,9,S,L,O,P,14400,V34", 4, "S", "L", "O", "P", 14400, "V34"},
        TLineCase{"EmptyKeyword", ",5,Plain_Node,City,Joe,1-2-3,33600,CM,IBN:host", 0, "Plain Node",
                  "City", "Joe", "1-2-3", 33600, "CM,IBN:host"},
        TLineCase{"KeywordIsCaseSensitive", "hub,1,S,L,O,P,9600,X", 0, "S", "L", "O", "P", 9600,
                  "X"},
        TLineCase{"OtherKeyword", "Host,5020,Net_5020,Moscow,Coord,P,9600,CM", 0, "Net 5020",
                  "Moscow", "Coord", "P", 9600, "CM"},
        TLineCase{"EmptySpeed", ",1,S,L,O,P,,CM", 0, "S", "L", "O", "P", 0, "CM"},
        TLineCase{"SpeedNotANumber", ",1,S,L,O,P,fast,CM", 0, "S", "L", "O", "P", 0, "CM"},
        TLineCase{"SevenFields", ",1,S,L,O,P,9600", 0, "S", "L", "O", "P", 9600, ""},
        TLineCase{"MissingFields", "Hub,1,Only_Name", 1, "Only Name", "", "", "", 0, ""},
        TLineCase{"PhoneKeepsUnderscores", ",1,S,L,O,7_095,9600,U,ENC", 0, "S", "L", "O", "7_095",
                  9600, "U,ENC"},
        TLineCase{"Empty", "", 0, "", "", "", "", 0, ""}),
    [](const ::testing::TestParamInfo<TLineCase>& info) { return std::string(info.param.Name); });

TEST(NodeListReadLine, StopsAtLineEndAndAt255Bytes)
{
    TTempDir dir;
    const std::string longLine(300, 'x');
    // Byte offsets in this file: "A,1" starts at 0, "B,2" at 5, "C,3" at 9 and the run of 300 x at
    // 14, which has no line end after it.
    WriteFileBytes(dir / "nl", "A,1\r\nB,2\nC,3" + std::string("\r\n") + longLine);
    // Offset 0 means "no line", so the result is empty although "A,1" starts there. A real
    // nodelist loses nothing by this when its first line is a comment.
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 0), "");
    // Reading starts at exactly the given byte and does not step back to the start of the line.
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 1), ",1");
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 5), "B,2");  // LF alone ends a line too
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 9), "C,3");
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 14), std::string(255, 'x'));
    // 290 bytes into the run of 300 leaves 10, and the end of the file closes a line just as a
    // line break does.
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 14 + 290), std::string(10, 'x'));
    // An offset past the end gives an empty line, not an error; the missing file below is what
    // raises.
    EXPECT_EQ(TNodeList::ReadNodelistLine(dir / "nl", 100000), "");
    EXPECT_EQ(ErrorOf([&] { TNodeList::ReadNodelistLine(dir / "none", 5); }),
              "Cannot open nodelist file " + (dir / "none"));
}

// ---- the component ----

TEST(NodeList, OpenAndLookupErrors)
{
    TTempDir dir;
    TNodeList list;
    TNodeData d;
    // The steps depend on their order: the list starts closed with an empty path, and each step
    // then changes one setting, so each message has a single cause.
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 1), d); }), "Nodelist not opened");
    EXPECT_EQ(ErrorOf([&] { list.Open(); }), "Invalid nodelist path");  // empty path
    list.SetNodelistPath(dir / "missing");
    EXPECT_EQ(ErrorOf([&] { list.Open(); }), "Invalid nodelist path");

    // A missing "ndxlist.t-m" is an error of the list, naming the file.
    list.SetNodelistPath(dir.Path);
    EXPECT_EQ(ErrorOf([&] { list.Open(); }),
              "Cannot open nodelist index " + dir.Path + "/ndxlist.t-m");
    // A failed Open must leave the list as closed as it was before, so the lookup below gives the
    // same message as the very first one.
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 1), d); }), "Nodelist not opened");

    // The list is closed, so the setter merely stores the value, and it is Open that rejects it.
    list.SetIndexType(static_cast<TNodelistIndexType>(7));
    EXPECT_EQ(ErrorOf([&] { list.Open(); }), "Cannot create nodelist index");
    EXPECT_FALSE(list.IsOpen());

    // A header without records, 32 * 20 + 800 = 1440 bytes, is a valid index. Lookups in it return
    // false and do not raise.
    WriteFileBytes(dir / "ndxlist.t-m", BuildTMail({}, {}));
    list.SetIndexType(nliTMail);
    list.Open();
    EXPECT_EQ(ErrorOf([&] { list.Open(); }), "Nodelist already open");
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 1), d));
    // A null address is a caller's mistake, reported by a different exception type than a bad
    // index, hence EXPECT_THROW and not ErrorOf.
    EXPECT_THROW(list.Lookup(nullptr, d), EAssertionFailed);
    list.Close();
    // Closing a list that is already closed must not raise.
    list.Close();
    EXPECT_FALSE(list.IsOpen());
}

TEST(NodeList, ResolvesAgainstThePathWithoutChangingDirectory)
{
    TTempDir dir;
    TNodelistText nl;
    // The heading line of TNodelistText is 18 bytes with its CR LF, so `at` is 18. TMailLocator
    // stores offsets less one, which makes the locator below 17 in slot 0.
    const uint32_t at = nl.Add(",1,Relative,City,Sysop,P,9600,CM");
    WriteFileBytes(dir / "sub/nodelist.001", nl.Text);
    WriteFileBytes(dir / "sub/ndxlist.t-m",
                   BuildTMail({"nodelist.001"}, {{{2, 5020, 1, 0}, TMailLocator(0, at)}}));

    namespace fs = std::filesystem;
    // Restores the current directory even when a failed ASSERT leaves the test early. It is
    // declared after `dir` and so destroyed before it, which moves the process out of the
    // temporary folder first.
    struct TRestoreCwd {
        fs::path Saved = fs::current_path();
        ~TRestoreCwd() { fs::current_path(Saved); }
    } restore;
    fs::current_path(dir.Path);
    TNodeList list;
    list.SetNodelistPath("sub");
    list.Open();
    // Both sides are made canonical because the system may report the current directory with
    // symbolic links resolved.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir.Path));
    // The relative path counts as of opening: moving elsewhere afterwards does not break lookups.
    fs::current_path(restore.Saved);
    // The directory has changed by now, so "sub" taken relative to the current one would no longer
    // lead to the nodelist.
    TNodeData d;
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 1), d));
    EXPECT_EQ(d.StationName, "Relative");
}

// Both indexes hold 2:5020/1 but with different station names, so the name found tells which index
// answered.
TEST(NodeList, ChangingAPropertyWhileOpenReopens)
{
    TTempDir dir;
    TNodelistText nl;
    const uint32_t at = nl.Add(",1,From_TMail,City,Sysop,P,9600,CM");
    WriteFileBytes(dir / "nodelist.001", nl.Text);
    WriteFileBytes(dir / "ndxlist.t-m",
                   BuildTMail({"nodelist.001"}, {{{2, 5020, 1, 0}, TMailLocator(0, at)}}));
    WriteFileBytes(
        dir / "nodelist.bin",
        BuildArgus({{2, 5020, {{1, 0, "From Argus", "Op", 9600, "P", "CM", "L"}}}}).Bytes);

    TNodeList list;
    list.SetNodelistPath(dir.Path);
    list.Open();
    TNodeData d;
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 1), d));
    EXPECT_EQ(d.StationName, "From TMail");
    // The list is open, so the setter itself closes the T-Mail index and opens the Argus one; no
    // call to Open is needed. A pointer obtained from Index() before this belongs to the former
    // index.
    list.SetIndexType(nliArgus);
    ASSERT_TRUE(list.IsOpen());
    EXPECT_NE(dynamic_cast<TArgusNLIndex*>(list.Index()), nullptr);
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 1), d));
    EXPECT_EQ(d.StationName, "From Argus");

    // A reopening that fails raises its error and leaves the list closed.
    EXPECT_EQ(ErrorOf([&] { list.SetNodelistPath(dir / "missing"); }), "Invalid nodelist path");
    // The new path is kept even though opening it failed, so a later Open would try that path and
    // not the previous one.
    EXPECT_EQ(list.NodelistPath(), dir / "missing");
    EXPECT_FALSE(list.IsOpen());
}

// ---- T-Mail ----

// Two nodelist files: a node list and a point list, as a T-Mail set-up keeps them.
class TMailIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        TNodelistText nodes, points;
        const uint32_t hub =
            nodes.Add("Hub,100,Main_Station,Some_City,Sys_Op,7-095-1234567,9600,CM,XA");
        const uint32_t node = nodes.Add(",200,Second,Other_City,Jane_Doe,7-095-7654321,33600,V34");
        const uint32_t z1 = nodes.Add("Down,1,Far_Away,Elsewhere,Zed,1-1,2400,");
        const uint32_t point1 =
            points.Add("Pvt,1,Point_One,Some_City,Pat_Point,-Unpublished-,300,");
        const uint32_t point2 = points.Add(",2,Point_Two,Some_City,Pam_Point,-Unpublished-,300,MO");
        // Upper-case names as a DOS compiler writes them; the files themselves are lower case.
        WriteFileBytes(dir / "nodelist.123", nodes.Text);
        WriteFileBytes(dir / "points.123", points.Text);
        // The locators count slots from 0 and must match the name list below: nodes are in slot 0,
        // points in slot 2, and slot 1 is left empty on purpose. The records are unsorted here;
        // BuildTMail sorts them.
        recs = {{{2, 5020, 100, 0}, TMailLocator(0, hub)},
                {{2, 5020, 200, 0}, TMailLocator(0, node)},
                {{1, 10, 1, 0}, TMailLocator(0, z1)},
                {{2, 5020, 100, 1}, TMailLocator(2, point1)},
                {{2, 5020, 100, 2}, TMailLocator(2, point2)}};
        WriteFileBytes(dir / "NDXLIST.T-M", BuildTMail({"NODELIST.123", "", "POINTS.123"}, recs));
        // The index type is not set, as T-Mail is what a new list uses. The list is left closed so
        // that tests can still change the files.
        list.SetNodelistPath(dir.Path);
    }

    TTempDir dir;
    // BuildTMail sorts its own copy, so the order here stays as written: recs[4] is point
    // 2:5020/100.2 although it is the fourth record in the file.
    std::vector<TTMailRec> recs;
    TNodeList list;
    TNodeData d;
};

TEST_F(TMailIndex, FindsNodesAndPointsAcrossFiles)
{
    list.Open();
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_EQ(d.NodeKind, nkHub);
    EXPECT_EQ(d.StationName, "Main Station");
    EXPECT_EQ(d.Location, "Some City");
    EXPECT_EQ(d.SysOpName, "Sys Op");
    EXPECT_EQ(d.Phone, "7-095-1234567");
    EXPECT_EQ(d.Baud, 9600);
    EXPECT_EQ(d.Flags, "CM,XA");
    EXPECT_EQ(d.Addr.Zone, 2);
    EXPECT_EQ(d.Addr.Node, 100);

    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100, 2), d));  // in the file of the third slot
    EXPECT_EQ(d.SysOpName, "Pam Point");
    EXPECT_EQ(d.Flags, "MO");
    EXPECT_EQ(d.Addr.Point, 2);
    ASSERT_TRUE(list.Lookup(Addr(1, 10, 1), d));
    EXPECT_EQ(d.NodeKind, nkDown);
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 200), d));
    EXPECT_EQ(d.StationName, "Second");

    // A point is found only by its own record, never by its boss node's.
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 100, 3), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 200, 1), d));
    // These misses end at different places of the sorted records: 2:5020/150 falls between 100.2
    // and 200, 1:1/1 comes before the first record and 3:1/1 after the last.
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 150), d));
    EXPECT_FALSE(list.Lookup(Addr(1, 1, 1), d));
    EXPECT_FALSE(list.Lookup(Addr(3, 1, 1), d));

    auto* index = dynamic_cast<TTMailNLIndex*>(list.Index());
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->RecordCount(), 5);
    // GetNode counts from 0 in the order of the file. Sorted by zone, net, node and point, 1:10/1
    // comes first although SetUp lists it third, and 2:5020/200 comes last as number 4.
    index->GetNode(0, d);
    EXPECT_EQ(d.Addr.Zone, 1);
    EXPECT_EQ(d.StationName, "Far Away");
    index->GetNode(4, d);
    EXPECT_EQ(d.Addr.Node, 200);
}

TEST_F(TMailIndex, NewestNumberedVariantWins)
{
    // Holds just the record of point 100.2, which refers to slot 2, so the points file has to be
    // the third name here as well.
    WriteFileBytes(dir / "ndxlist.t-3", BuildTMail({"", "", "points.123"}, {recs[4]}));
    WriteFileBytes(dir / "ndxlist.t-5", BuildTMail({}, {}));
    SetModTime(dir / "NDXLIST.T-M", -100);
    SetModTime(dir / "ndxlist.t-3", -10);
    // Copies the time exactly, since two SetModTime calls would differ slightly. On a tie
    // "ndxlist.t-3" must win over "ndxlist.t-5".
    std::filesystem::last_write_time(dir / "ndxlist.t-5",
                                     std::filesystem::last_write_time(dir / "ndxlist.t-3"));
    list.Open();
    EXPECT_EQ(dynamic_cast<TTMailNLIndex*>(list.Index())->IndexPath(), dir / "ndxlist.t-3");
    // 2:5020/100 exists in the older "NDXLIST.T-M" alone, so this miss shows that one index is
    // chosen and the variants are not merged.
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 100, 2), d));

    // Once "ndxlist.t-m" is the newest again, it is used.
    list.Close();
    // The choice is made again at each Open, so the list has to be closed and reopened for the new
    // time to count.
    SetModTime(dir / "NDXLIST.T-M", 0);
    list.Open();
    EXPECT_EQ(dynamic_cast<TTMailNLIndex*>(list.Index())->IndexPath(), dir / "NDXLIST.T-M");
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
}

TEST_F(TMailIndex, BadLocatorsAndMissingFiles)
{
    recs.push_back({{2, 5020, 300, 0}, TMailLocator(1, 10)});   // the empty slot
    recs.push_back({{2, 5020, 301, 0}, TMailLocator(32, 10)});  // beyond the 32 slots
    recs.push_back({{2, 5020, 302, 0}, TMailLocator(3, 10)});   // a file that is not there
    // A locator holds the offset less one. recs[0] is in slot 0, so adding 1 to its locator gives
    // the hub line's offset back: 17 + 1 = 18. The record then refers to that same line through
    // slot 31.
    recs.push_back({{2, 5020, 303, 0}, TMailLocator(31, recs[0].Locator + 1)});  // the last slot
    std::vector<std::string> slots = {"NODELIST.123", "", "POINTS.123", "GONE.123"};
    slots.resize(32);
    slots[31] = "NODELIST.123";
    WriteFileBytes(dir / "NDXLIST.T-M", BuildTMail(slots, recs));
    list.Open();
    // Slot 31 is the highest valid one; slot 32, tried below, is the first that must be refused.
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 303), d));
    EXPECT_EQ(d.StationName, "Main Station");
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 300), d); }), "Invalid nodelist index");
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 301), d); }), "Invalid nodelist index");
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 302), d); }),
              "Cannot open nodelist file " + dir.Path + "/GONE.123");
    // The failed lookups above neither close the list nor disturb it for records that are in
    // order.
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 200), d));
}

TEST_F(TMailIndex, StoredNamesStayInTheNodelistDirectory)
{
    TNodelistText secret;
    const uint32_t at = secret.Add(",1,Outside,Nowhere,Nobody,P,9600,");
    WriteFileBytes(dir / "outside.txt", secret.Text);
    WriteFileBytes(dir / "nl/outside.txt", secret.Text);
    // Slot 0 names a file one folder up and slot 1 a full DOS path. Both records use the same
    // offset, as both copies of the text are identical.
    recs = {{{2, 1, 1, 0}, TMailLocator(0, at)}, {{2, 1, 2, 0}, TMailLocator(1, at)}};
    WriteFileBytes(dir / "nl/ndxlist.t-m",
                   BuildTMail({"../outside.txt", "C:\\NL\\OUTSIDE.TXT"}, recs));
    // Leaves the copy outside "nl" as the only one. The first lookup must still fail and name a
    // path inside "nl", which shows that the "../" of the stored name is dropped.
    std::filesystem::remove(dir / "nl/outside.txt");
    list.SetNodelistPath(dir / "nl");
    list.Open();
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 1, 1), d); }),
              "Cannot open nodelist file " + dir.Path + "/nl/outside.txt");
    // The same list now finds the file, so the earlier failure was not remembered. "OUTSIDE.TXT"
    // also matches the lower-case name on disk.
    WriteFileBytes(dir / "nl/outside.txt", secret.Text);
    ASSERT_TRUE(list.Lookup(Addr(2, 1, 2), d));  // a DOS path keeps its file name
    EXPECT_EQ(d.StationName, "Outside");
}

TEST_F(TMailIndex, TruncatedIndex)
{
    // One byte short of the 1440-byte header.
    WriteFileBytes(dir / "NDXLIST.T-M", std::string(1439, '\0'));
    EXPECT_EQ(ErrorOf([&] { list.Open(); }), "Invalid nodelist index");
    EXPECT_FALSE(list.IsOpen());

    // A partial last record is not counted.
    std::string image = BuildTMail({"NODELIST.123", "", "POINTS.123"}, recs);
    // Records are 14 bytes, so cutting 3 leaves the last one, 2:5020/200, with 11. The count drops
    // from 5 to 4 and that node is no longer found.
    image.resize(image.size() - 3);
    WriteFileBytes(dir / "NDXLIST.T-M", image);
    list.Open();
    EXPECT_EQ(dynamic_cast<TTMailNLIndex*>(list.Index())->RecordCount(), 4);
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 200), d));
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 100, 2), d));

    // Cut short while open: the probe beyond the new end fails instead of reading past it.
    std::filesystem::resize_file(dir / "NDXLIST.T-M", 1440 + 14);
    // The index was opened with 4 records and now has room for one, 1:10/1. 2:5020/100 is record
    // 1, so the search cannot reach it without reading past the new end.
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 100), d); }), "Invalid nodelist index");
}

TEST(TMailIndexCompile, IndexesNodelistAndPointListEntries)
{
    TTempDir dir;
    WriteFileBytes(dir / "NODELIST.352",
                   ";A Nodelist for day 352\r\n"
                   "Zone,2,Zone_2,Europe,Z2_Coordinator,-Unpublished-,300,CM\r\n"
                   "Region,50,Region_50,Moscow,R50_Coordinator,7-495-000-0000,9600,CM\r\n"
                   "Host,5020,Moscow_Net,Moscow,Host_Sysop,7-495-111-1111,33600,CM,XA\r\n"
                   ";S a comment inside\r\n"
                   ",77,Anna's_Node,Moscow,Anna_Smirnova,7-495-222-2222,33600,CM,IBN\r\n"
                   "Hub,100,Hub_Station,Moscow,Hub_Sysop,-Unpublished-,300\r\n"
                   "Pvt,1042,Petrov_Station,Moscow,Ivan_Petrov,-Unpublished-,300,MO\r\n");
    // The point list uses bare LF line ends, and its Boss line supplies the address for the points
    // that follow: ",7" becomes 2:5020/1042.7.
    WriteFileBytes(dir / "points.txt",
                   ";A point list\n"
                   "Boss,2:5020/1042\n"
                   ",7,Point_of_no_return,Moscow,Ivan_Petrov,-Unpublished-,300,MO\n");
    // Six entries come from the nodelist (Zone, Region, Host, 77, Hub and Pvt) and one from the
    // point list. Comment lines and the Boss line get no record.
    EXPECT_EQ(TTMailNLIndex::Compile(dir.Path, {"NODELIST.352", "points.txt"}), 7);
    TNodeList list;
    list.SetIndexType(nliTMail);
    list.SetNodelistPath(dir.Path);
    list.Open();
    TNodeData d;
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 77), d));
    EXPECT_EQ(d.SysOpName, "Anna Smirnova");
    EXPECT_EQ(d.StationName, "Anna's Node");
    EXPECT_EQ(d.Phone, "7-495-222-2222");
    EXPECT_EQ(d.Flags, "CM,IBN");
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 1042, 7), d));
    EXPECT_EQ(d.StationName, "Point of no return");
    // Zone, Region and Host lines are stored as node 0 of the net they open, and for the zone line
    // that net equals the zone: 2:5020/0, 2:2/0 and 2:50/0.
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 0), d));
    EXPECT_EQ(d.StationName, "Moscow Net");
    ASSERT_TRUE(list.Lookup(Addr(2, 2, 0), d));
    ASSERT_TRUE(list.Lookup(Addr(2, 50, 0), d));
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_EQ(d.NodeKind, nkHub);
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 78), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 1042, 8), d));
    // Compile raises the same error for a missing nodelist as a lookup does.
    EXPECT_EQ(ErrorOf([&] { TTMailNLIndex::Compile(dir.Path, {"missing.txt"}); }),
              "Cannot open nodelist file " + (dir / "missing.txt"));
}

TEST(TMailIndexSearch, FindsEveryRecordWithLogarithmicReads)
{
    TTempDir dir;
    TNodelistText nl;
    std::vector<TTMailRec> recs;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t at = nl.Add(",1,Node_" + std::to_string(i) + ",L,O,P,9600,");
        // Spreads 1000 unique nodes over zones 1 to 3 and nets -3 to 3. Node 999, for example, is
        // 3:2/999 with point 0. The negative nets make a search that compares them as unsigned
        // miss records.
        recs.push_back({{static_cast<int16_t>(1 + i / 400), static_cast<int16_t>(i % 7 - 3),
                         static_cast<int16_t>(i), static_cast<int16_t>(i % 3)},
                        TMailLocator(0, at)});
    }
    WriteFileBytes(dir / "nodelist.001", nl.Text);
    WriteFileBytes(dir / "ndxlist.t-m", BuildTMail({"nodelist.001"}, recs));
    TNodeList list;
    list.SetNodelistPath(dir.Path);
    list.Open();
    TNodeData d;
    for (const TTMailRec& r : recs) {
        // Reset for each record so that the limits below hold for every single lookup and not just
        // on average.
        IoStats.Reset();
        ASSERT_TRUE(list.Lookup(Addr(r.Addr.Zone, r.Addr.Net, r.Addr.Node, r.Addr.Point), d));
        EXPECT_EQ(d.StationName, "Node " + std::to_string(r.Addr.Node));
        // At most 10 record probes for 1000 records, and one read of the line.
        EXPECT_LE(IoStats.Reads.load(), 11u);
        // The one open is for the nodelist text. The index was opened before the counters were
        // reset and must stay open between lookups.
        EXPECT_EQ(IoStats.Opens.load(), 1u);
    }
    // Searches close to both ends: 1:-3/0.1 sorts right after the first record, and 3:3/999.1
    // after the last.
    EXPECT_FALSE(list.Lookup(Addr(1, -3, 0, 1), d));
    EXPECT_FALSE(list.Lookup(Addr(3, 3, 999, 1), d));
}

// ---- SF-Mail ----

class SFMailIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        TNodelistText a, b;
        const uint32_t n1 = a.Add("Hub,100,Main_Station,Some_City,Sys_Op,7-095-1234567,9600,CM,XA");
        const uint32_t n2 = b.Add("Hold,5,Sleepy,Far_Town,Rip_Van,1-2,2400,");
        const uint32_t p1 = b.Add(",1,Point_One,Some_City,Pat_Point,-Unpublished-,300,MO");
        WriteFileBytes(dir / "nodelist.365", a.Text);
        WriteFileBytes(dir / "pnt5020.365", b.Text);
        // Each row is address, 1-based file number and line offset, so file 1 is the nodelist and
        // file 2 the point list. The 2:5030 row is out of order here and gets sorted by
        // BuildSFMail.
        recs = {{{2, 5020, 100, 0}, 1, n1},
                {{2, 5030, 5, 0}, 2, n2},
                {{2, 5020, 100, 1}, 2, p1},
                {{2, 5020, 101, 0}, 9, 0}};  // no line: its file number is never used
        WriteFileBytes(dir / "ADNDL.IDX", BuildSFMail({"NODELIST.365", "PNT5020.365"}, recs));
        list.SetIndexType(nliSFMail);
        list.SetNodelistPath(dir.Path);
    }

    TTempDir dir;
    std::vector<TSFMailRec> recs;
    TNodeList list;
    TNodeData d;
};

TEST_F(SFMailIndex, FindsNodesAndPointsAcrossFiles)
{
    list.Open();
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_EQ(d.NodeKind, nkHub);
    EXPECT_EQ(d.SysOpName, "Sys Op");
    EXPECT_EQ(d.Flags, "CM,XA");
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100, 1), d));
    EXPECT_EQ(d.StationName, "Point One");
    EXPECT_EQ(d.Baud, 300);
    ASSERT_TRUE(list.Lookup(Addr(2, 5030, 5), d));
    EXPECT_EQ(d.NodeKind, nkHold);
    EXPECT_EQ(d.Location, "Far Town");

    // Puts old data into the result to show that a record without a line still counts as found and
    // has its fields cleared, not left over from an earlier lookup.
    d.StationName = "stale";
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 101), d));
    EXPECT_EQ(d.StationName, "");
    EXPECT_EQ(d.Baud, 0);

    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 100, 2), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 99), d));

    auto* index = dynamic_cast<TSFMailNLIndex*>(list.Index());
    ASSERT_EQ(index->RecordCount(), 4);
    // Sorting by net puts 2:5030/5 last, so it is number 3 in the file though second in SetUp.
    index->GetNode(3, d);
    EXPECT_EQ(d.Addr.Net, 5030);
    EXPECT_EQ(d.SysOpName, "Rip Van");
}

TEST_F(SFMailIndex, LongNameLengthCountsAsTwelve)
{
    std::string image = BuildSFMail({"NODELIST.365", "PNT5020.365"}, recs);
    // The record offset takes bytes 0 to 3 and the name count byte 4. The name field is 12 bytes,
    // so a length of 40 must be cut to 12, which is exactly "NODELIST.365"; otherwise the name
    // would run into the bytes after it.
    image[5] = 40;  // the length byte of the first name
    WriteFileBytes(dir / "ADNDL.IDX", image);
    list.Open();
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_EQ(d.StationName, "Main Station");
}

TEST_F(SFMailIndex, BadFileNumbers)
{
    // With two names, the valid file numbers are 1 and 2, so 0 and 3 lie just outside on either
    // side. The offset is not 0, since a record without a line does not use its file number.
    recs.push_back({{2, 5040, 1, 0}, 0, 20});
    recs.push_back({{2, 5040, 2, 0}, 3, 20});
    WriteFileBytes(dir / "ADNDL.IDX", BuildSFMail({"NODELIST.365", "PNT5020.365"}, recs));
    list.Open();
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5040, 1), d); }), "Invalid nodelist index");
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5040, 2), d); }), "Invalid nodelist index");
}

// ---- Argus ----

TArgusNode ArgusNode(int16_t node, int16_t point, const std::string& sysop, uint32_t baud = 9600)
{
    // Station and phone come from the node number alone, so a node and its points share them.
    // Tests tell such entries apart by the sysop or the address.
    return {node,    point,      "Station " + std::to_string(node),
            sysop,   baud,       "7-095-" + std::to_string(node),
            "CM,XA", "Some City"};
}

class ArgusIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Net 2:5020 is split over two blocks with net 2:5030 between them.
        blocks = {{1, 10, {ArgusNode(1, 0, "Zone One")}},
                  {2, 5020, {ArgusNode(100, 0, "Boss"), ArgusNode(100, 1, "Point Owner", 300)}},
                  {2, 5030, {ArgusNode(7, 0, "Other Net")}},
                  {2, 5020, {ArgusNode(200, 0, "Second Block", 33600), ArgusNode(201, 0, "Last")}}};
        image = BuildArgus(blocks);
        WriteFileBytes(dir / "NODELIST.BIN", image.Bytes);
        list.SetIndexType(nliArgus);
        list.SetNodelistPath(dir.Path);
    }
    // Asked for anew on each call, since reopening may replace the index object. Tests use the
    // result unchecked, so the list must be open.
    TArgusNLIndex* Index() { return dynamic_cast<TArgusNLIndex*>(list.Index()); }

    TTempDir dir;
    std::vector<TArgusBlock> blocks;
    // Kept after SetUp so that a test can write the original index back later.
    TArgusImage image;
    TNodeList list;
    TNodeData d;
};

TEST_F(ArgusIndex, FindsNodesOfASplitNetLoadingBlocksOnDemand)
{
    list.Open();
    ASSERT_EQ(Index()->BlockCount(), 4u);
    EXPECT_EQ(Index()->NodeCount(), 6);
    // Open reads the node counts of all blocks, so the total is known before any block's nodes are
    // loaded.
    EXPECT_EQ(Index()->LoadedBlockCount(), 0u);

    // An Argus record has no kind field. Presetting one shows that the lookup resets it to
    // nkNormal.
    d.NodeKind = nkHub;
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 201), d));  // the second block of the net
    EXPECT_EQ(d.SysOpName, "Last");
    EXPECT_EQ(d.NodeKind, nkNormal);
    EXPECT_EQ(d.StationName, "Station 201");
    EXPECT_EQ(d.Location, "Some City");
    EXPECT_EQ(d.Phone, "7-095-201");
    EXPECT_EQ(d.Flags, "CM,XA");
    EXPECT_EQ(d.Baud, 9600);
    EXPECT_EQ(d.Addr.Net, 5020);
    EXPECT_EQ(Index()->LoadedBlockCount(), 2u);  // both blocks of 2:5020, nothing else

    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 200), d));
    // 33600 is 2 * 16384 + 6 * 128 + 64, so its 7-bit groups are 2, 6 and 64, stored as 0x82, 0x86
    // and 0x40.
    EXPECT_EQ(d.Baud, 33600);  // a three-byte number
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100, 1), d));
    EXPECT_EQ(d.SysOpName, "Point Owner");
    EXPECT_EQ(d.Baud, 300);
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 100, 2), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 7), d));
    // Neither the misses nor the repeated hits in 2:5020 load further blocks.
    EXPECT_EQ(Index()->LoadedBlockCount(), 2u);
    ASSERT_TRUE(list.Lookup(Addr(1, 10, 1), d));
    EXPECT_EQ(d.SysOpName, "Zone One");
    EXPECT_EQ(Index()->LoadedBlockCount(), 3u);
}

TEST_F(ArgusIndex, GetNodeCountsAcrossBlocks)
{
    list.Open();
    // Numbers run through the blocks in directory order: 0 is 1:10/1, 1 and 2 are 2:5020/100 and
    // its point, 3 is 2:5030/7, and 4 is the first node of the second 2:5020 block.
    Index()->GetNode(4, d);
    EXPECT_EQ(d.Addr.Zone, 2);
    EXPECT_EQ(d.Addr.Net, 5020);
    EXPECT_EQ(d.Addr.Node, 200);
    EXPECT_EQ(d.SysOpName, "Second Block");
    Index()->GetNode(2, d);
    EXPECT_EQ(d.Addr.Point, 1);
    // Six nodes have numbers 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(ErrorOf([&] { Index()->GetNode(6, d); }), "TArgusNLIndex.GetNode: cannot find 6");
    EXPECT_EQ(ErrorOf([&] { Index()->GetNode(-1, d); }), "TArgusNLIndex.GetNode: cannot find -1");
}

TEST_F(ArgusIndex, ReloadsWhenTheFileIsReplaced)
{
    list.Open();
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5050, 1), d));

    // A compiler writing a new file beside the old and renaming it over.
    const std::string replacement = BuildArgus({{2, 5050, {ArgusNode(1, 0, "New Node")}}}).Bytes;
    WriteFileBytes(dir / "new.bin", replacement);
    // The list stays open across the rename, and the next lookup has to notice the new file by
    // itself.
    std::filesystem::rename(dir / "new.bin", dir / "NODELIST.BIN");
    ASSERT_TRUE(list.Lookup(Addr(2, 5050, 1), d));
    EXPECT_EQ(d.SysOpName, "New Node");
    // Nodes loaded from the old file must be dropped and not merged with those of the new one.
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_EQ(Index()->NodeCount(), 1);

    // Rewritten in place with the same size: the modification time tells.
    const std::string same = BuildArgus({{2, 5050, {ArgusNode(1, 0, "Mew Node")}}}).Bytes;
    // Guards the test itself: with different sizes the change could be noticed without looking at
    // the time.
    ASSERT_EQ(same.size(), replacement.size());
    WriteFileBytes(dir / "NODELIST.BIN", same);
    // Both writes may fall into the same time stamp, so the time is moved 5 seconds ahead to make
    // it certainly different.
    SetModTime(dir / "NODELIST.BIN", 5);
    ASSERT_TRUE(list.Lookup(Addr(2, 5050, 1), d));
    EXPECT_EQ(d.SysOpName, "Mew Node");

    // Gone for a moment while the compiler works: the lookup fails, the next one loads again.
    std::filesystem::remove(dir / "NODELIST.BIN");
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5050, 1), d); }),
              "Cannot open " + dir.Path + "/nodelist.bin");
    // The file comes back under a lower-case name, while SetUp wrote it in upper case; both
    // spellings are found.
    WriteFileBytes(dir / "nodelist.bin", image.Bytes);
    ASSERT_TRUE(list.Lookup(Addr(2, 5020, 100), d));
    EXPECT_EQ(d.SysOpName, "Boss");
}

TEST_F(ArgusIndex, LongestNumbersAndEmptyTexts)
{
    TArgusNode n{1, 0, "", "", 0x12345, "", "", ""};
    TArgusImage img = BuildArgus({{2, 1, {n}}});
    WriteFileBytes(dir / "NODELIST.BIN", img.Bytes);
    list.Open();
    ASSERT_TRUE(list.Lookup(Addr(2, 1, 1), d));
    EXPECT_EQ(d.SysOpName, "");
    // 0x12345 is 74565, and dropping the bits above 16 leaves 9029.
    EXPECT_EQ(d.Baud, 0x2345);  // kept to 16 bits
    list.Close();

    // A five-byte number ends at its fifth byte even with the high bit set there.
    std::string rec = ArgusNumber(1) + "\x81\x80\x80\x80\x80" + ArgusNumber(0) + ArgusText("S") +
                      ArgusText("Op") + ArgusNumber(9600) + ArgusText("P") + ArgusText("F") +
                      ArgusText("L");
    // Keeps the directory and node table and replaces the record. The five-byte number is followed
    // by a 0 byte; a reader that went on for a sixth byte would swallow it and read each later
    // field from the wrong place.
    std::string bytes = img.Bytes.substr(0, img.DataPos[0][0]) + rec;
    // The first node's length byte comes right after the block's 4-byte node count. It has to grow
    // from 12 to 20 with the new record, or the reader would stop inside it.
    bytes[img.BlockPos[0] + 4] = static_cast<char>(rec.size());
    WriteFileBytes(dir / "NODELIST.BIN", bytes);
    list.Open();
    ASSERT_TRUE(list.Lookup(Addr(2, 1, 1), d));
    EXPECT_EQ(d.SysOpName, "Op");
    EXPECT_EQ(d.Baud, 9600);
}

// ---- broken indexes of every format ----

struct TCorruptCase {
    const char* Name;
    TNodelistIndexType Type;
    std::function<void(const TTempDir&)> Write;  // the index into the folder
    bool AtOpen;  // the error comes from Open, else from looking up 2:5020/100
    // A function and not a fixed string, because some messages contain the temporary folder's
    // path, which is known only when the test runs.
    std::function<std::string(const TTempDir&)> Error;
};
void PrintTo(const TCorruptCase& row, std::ostream* os)
{
    *os << row.Name;
}

class NodeListCorrupt : public ::testing::TestWithParam<TCorruptCase> {};

TEST_P(NodeListCorrupt, RaisesItsError)
{
    const TCorruptCase& c = GetParam();
    TTempDir dir;
    // The index has to be in place before Open, which looks for it in the folder.
    c.Write(dir);
    TNodeList list;
    list.SetIndexType(c.Type);
    list.SetNodelistPath(dir.Path);
    const std::string expected = c.Error(dir);
    if (c.AtOpen) {
        EXPECT_EQ(ErrorOf([&] { list.Open(); }), expected);
        EXPECT_FALSE(list.IsOpen());
        return;
    }
    // Called without ErrorOf on purpose: damage inside a single record must not stop the index
    // from opening, and an exception here fails the test.
    list.Open();
    TNodeData d;
    EXPECT_EQ(ErrorOf([&] { list.Lookup(Addr(2, 5020, 100), d); }), expected);
}

// Layout of the 130-byte result: the directory entry at 8, the block at 24 with its node count,
// the 7-byte node entries at 28 and 35, and the records at 42 and 84. Node 100 comes second, so
// its record's position depends on the first node's length byte.
TArgusImage SmallArgus()
{
    return BuildArgus({{2, 5020, {ArgusNode(1, 0, "A"), ArgusNode(100, 0, "B")}}});
}

INSTANTIATE_TEST_SUITE_P(
    Images, NodeListCorrupt,
    ::testing::Values(
        TCorruptCase{
            "TMailUnreadable", nliTMail,
            [](const TTempDir& d) { std::filesystem::create_directory(d / "ndxlist.t-m"); }, true,
            [](const TTempDir& d) { return "Cannot open nodelist index " + d / "ndxlist.t-m"; }},
        TCorruptCase{
            "SFMailMissing", nliSFMail, [](const TTempDir&) {}, true,
            [](const TTempDir& d) { return "Cannot open nodelist index " + d / "adndl.idx"; }},
        TCorruptCase{
            "SFMailShortHeader", nliSFMail,
            [](const TTempDir& d) { WriteFileBytes(d / "adndl.idx", std::string("\x05\0\0", 3)); },
            true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{"SFMailStartInsideNames", nliSFMail,
                     [](const TTempDir& d) {
                         // Two names of 17 bytes after the 5-byte header end at 39, so records
                         // starting at 5 would overlap them.
                         std::string img = BuildSFMail({"NODELIST.365", "B"}, {});
                         PatchU32(img, 0, 5);
                         WriteFileBytes(d / "adndl.idx", img);
                     },
                     true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{
            "SFMailStartBeyondEnd", nliSFMail,
            [](const TTempDir& d) {
                std::string img = BuildSFMail({"NODELIST.365"}, {{{2, 5020, 100, 0}, 1, 20}});
                // The image is 5 + 17 + 15 = 37 bytes, so 38 is the first start position past its
                // end.
                PatchU32(img, 0, static_cast<uint32_t>(img.size() + 1));
                WriteFileBytes(d / "adndl.idx", img);
            },
            true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{
            "SFMailStartNegative", nliSFMail,
            [](const TTempDir& d) {
                std::string img = BuildSFMail({"NODELIST.365"}, {{{2, 5020, 100, 0}, 1, 20}});
                // Read as a signed 32-bit number this is -16. Taken as unsigned, it would be far
                // beyond the end.
                PatchU32(img, 0, 0xFFFFFFF0u);
                WriteFileBytes(d / "adndl.idx", img);
            },
            true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{
            "SFMailNodelistMissing", nliSFMail,
            [](const TTempDir& d) {
                // The index itself is complete, so Open succeeds. The nodelist text is needed only
                // when a record's line is read, so the error comes from Lookup.
                WriteFileBytes(d / "adndl.idx",
                               BuildSFMail({"NODELIST.365"}, {{{2, 5020, 100, 0}, 1, 20}}));
            },
            false,
            [](const TTempDir& d) { return "Cannot open nodelist file " + d / "NODELIST.365"; }},
        TCorruptCase{"ArgusMissing", nliArgus, [](const TTempDir&) {}, true,
                     [](const TTempDir& d) { return "Cannot open " + d / "nodelist.bin"; }},
        TCorruptCase{"ArgusTooShort", nliArgus,
                     [](const TTempDir& d) { WriteFileBytes(d / "nodelist.bin", "\x04"); }, true,
                     [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{"ArgusDirectoryBeyondEnd", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // The first four bytes of the file hold the directory's position.
                         PatchU32(img.Bytes, 0, 99999);
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     true,
                     [](const TTempDir&) {
                         return std::string("Nodelist index corrupt (invalid pos 99999)");
                     }},
        TCorruptCase{
            "ArgusDirectoryNegative", nliArgus,
            [](const TTempDir& d) {
                TArgusImage img = SmallArgus();
                // The message prints the position as a signed number, so 0xFFFFFFFE appears as -2.
                PatchU32(img.Bytes, 0, 0xFFFFFFFEu);
                WriteFileBytes(d / "nodelist.bin", img.Bytes);
            },
            true,
            [](const TTempDir&) { return std::string("Nodelist index corrupt (invalid pos -2)"); }},
        TCorruptCase{"ArgusEntryCountTooLarge", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // The block count comes right after the directory position. At 16 bytes
                         // an entry, this count needs more than 32 bits: a 32-bit product would
                         // wrap to 0xFFFFFFF0, or -16, and could slip past a size check.
                         PatchU32(img.Bytes, 4, 0x7FFFFFFF);
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{"ArgusBlockBeyondEnd", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // The directory starts at 8, and a block's position is the last 4 bytes
                         // of its 16-byte entry. Open reports it even though nodes load on demand,
                         // as it needs each block's node count.
                         PatchU32(img.Bytes, 8 + 12, 5000);
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     true,
                     [](const TTempDir&) {
                         return std::string("Nodelist index corrupt (invalid pos 5000)");
                     }},
        TCorruptCase{"ArgusNodeCountTooLarge", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // At 7 bytes a node entry this claims 7 million bytes in a file of 130,
                         // so the count must be refused before memory is set aside for it.
                         PatchU32(img.Bytes, img.BlockPos[0], 1000000);
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{"ArgusBlocksShareNodes", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = BuildArgus({{2, 5020, {ArgusNode(1, 0, "A")}},
                                                       {2, 5020, {ArgusNode(2, 0, "B")}},
                                                       {2, 5020, {ArgusNode(3, 0, "C")}}});
                         const uint32_t first = img.BlockPos[0];
                         // Subtracts the 4-byte node count and divides by the 7 bytes of a node
                         // entry. Here the file has 215 bytes and the block starts at 56, so (215
                         // - 56 - 4) / 7 = 22 entries.
                         const uint32_t fits =
                             static_cast<uint32_t>((img.Bytes.size() - first - 4) / 7);
                         PatchU32(img.Bytes, first, fits);  // alone it would fit the file
                         // The second and third directory entries now point at the first block
                         // too. Together the three claim 66 entries, or 462 bytes, where only 155
                         // remain, so the limit has to cover the sum over all blocks.
                         PatchU32(img.Bytes, 8 + 16 + 12, first);
                         PatchU32(img.Bytes, 8 + 32 + 12, first);
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     true, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{"ArgusDataBeyondEnd", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // Skips the block's 4-byte count and the 7-byte entry of node 1. The
                         // record of node 100 starts at 84, and 84 + 250 goes past the end at 130.
                         img.Bytes[img.BlockPos[0] + 4 + 7] =
                             static_cast<char>(250);  // node 100's length
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     false,
                     [](const TTempDir&) {
                         TArgusImage img = SmallArgus();
                         // The message names where the record starts, not where it would end: 84
                         // for this image.
                         return "Nodelist index corrupt (invalid pos " +
                                std::to_string(img.DataPos[0][1]) + ")";
                     }},
        TCorruptCase{"ArgusTextBeyondRecord", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // The numbers 1, 300 and 0 before the name take 1, 2 and 1 bytes, which
                         // puts its length at +4. A length of 127 exceeds the whole 46-byte
                         // record.
                         img.Bytes[img.DataPos[0][1] + 4] = 0x7F;  // the station name's length
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     false, [](const TTempDir&) { return std::string("Invalid nodelist index"); }},
        TCorruptCase{"ArgusRecordEndsInNumber", nliArgus,
                     [](const TTempDir& d) {
                         TArgusImage img = SmallArgus();
                         // The 2 bytes cover the number 1 and the first byte of 300, whose high
                         // bit announces another byte, so the record ends in the middle of a
                         // number.
                         img.Bytes[img.BlockPos[0] + 4 + 7] =
                             2;  // three numbers do not fit in 2 bytes
                         WriteFileBytes(d / "nodelist.bin", img.Bytes);
                     },
                     false, [](const TTempDir&) { return std::string("Invalid nodelist index"); }}),
    [](const ::testing::TestParamInfo<TCorruptCase>& info) {
        // The row's name replaces the default numeric suffix, so a failing case can be recognized
        // and selected by name.
        return std::string(info.param.Name);
    });

}  // namespace
