#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "CodePage.h"
#include "NodeList.h"
#include "RawNodeList.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::ReadFileBytes;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

TFidoAddr Addr(int zone, int net, int node, int point = 0)
{
    return TFidoAddr::CreateFromNumbers(static_cast<int16_t>(zone), static_cast<int16_t>(net),
                                        static_cast<int16_t>(node), static_cast<int16_t>(point),
                                        nullptr);
}

TFidoAddr Pattern(const std::string& text)
{
    TFidoAddr a;
    a.ParseAddr(text, true, nullptr);
    return a;
}

std::string Cp866(const std::string& utf8)
{
    return TCodePage::Default().FromUtf8(utf8);
}

// Seconds since 1970 of a day at noon, UTC.
time_t Day(int year, int month, int day)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return timegm(&t);
}

void SetMTime(const std::string& path, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A nodelist with every kind of line, and lines that are no entries.
const std::string kNodelist =
    ";A Nodelist for Friday, December 18, 2026 -- Day number 352 : 12345\r\n"
    ";\r\n"
    "Zone,2,Europe_Zone,Europe,Zone_Coord,-Unpublished-,300,CM,IBN\r\n"
    "Region,50,Russia,Moscow,Region_Coord,7-495-000-0000,9600,CM\r\n"
    "Host,5020,Moscow_Net,Moscow,Net_Coord,7-495-111-1111,33600,CM,XA,V34\r\n"
    "Hub,100,Main_Station,Some_City,Sys_Op,7-495-222-2222,9600,CM,XA\r\n"
    ",101,Plain_Node,Moscow,Ivan_Petrov,7-495-333-3333,fast,\r\n"
    "Pvt,102,Private_BBS,Zelenograd,Petr_Ivanov,-Unpublished-,300,INA:bbs.example.org,IBN\r\n"
    "Hold,103,Held_Node,Moscow,Held_Op,7-495-444-4444,2400\r\n"
    "Down,104,Down_Node,Moscow,Down_Op,7-495-555-5555,2400,\r\n"
    "Point,1,Point_One,Moscow,Point_Op,-Unpublished-,300,\r\n"
    "Bogus,105,What,Where,Who,-,300,\r\n"
    ",106,Too_Short,Moscow\r\n"
    ",12x,Bad_Number,Moscow,Someone,-,300,\r\n"
    "Hub,200,Second_Hub,Khimki,Hub_Op,7-495-666-6666,9600,CM\r\n"
    ",201,Under_Hub_Two,Khimki,Node_Op,7-495-777-7777,9600,CM\r\n"
    "\x1A";

struct TCompiled {
    TRawNodeIndex Index;
    std::vector<std::string> Warnings;
};

void CompileFiles(TCompiled& c, const std::vector<std::string>& lists)
{
    const bool ok = c.Index.Load(TRawNodeIndex::CompileToMemory(
        lists, {}, [&](const std::string& w) { c.Warnings.push_back(w); }));
    ASSERT_TRUE(ok);
}

}  // namespace

TEST(RawNodeList, EveryKindOfLineGivesItsEntry)
{
    TTempDir dir;
    WriteFileBytes(dir / "NODELIST.352", kNodelist);
    TCompiled c;
    CompileFiles(c, {dir / "NODELIST.352"});

    struct TCase {
        TFidoAddr Addr;
        uint8_t Kind;
        const char *Station, *Location, *SysOp, *Phone;
        uint16_t Baud;
        const char* Flags;
        int16_t Region, Hub;
    };
    const TCase cases[] = {
        {Addr(2, 2, 0), nkNormal, "Europe Zone", "Europe", "Zone Coord", "-Unpublished-", 300,
         "CM,IBN", -1, -1},
        {Addr(2, 50, 0), nkNormal, "Russia", "Moscow", "Region Coord", "7-495-000-0000", 9600, "CM",
         50, -1},
        {Addr(2, 5020, 0), nkNormal, "Moscow Net", "Moscow", "Net Coord", "7-495-111-1111", 33600,
         "CM,XA,V34", 50, -1},
        {Addr(2, 5020, 100), nkHub, "Main Station", "Some City", "Sys Op", "7-495-222-2222", 9600,
         "CM,XA", 50, 100},
        // A speed that is no number is 0; an empty flags field stays empty.
        {Addr(2, 5020, 101), nkNormal, "Plain Node", "Moscow", "Ivan Petrov", "7-495-333-3333", 0,
         "", 50, 100},
        {Addr(2, 5020, 102), nkPvt, "Private BBS", "Zelenograd", "Petr Ivanov", "-Unpublished-",
         300, "INA:bbs.example.org,IBN", 50, 100},
        // Seven fields: no flags at all.
        {Addr(2, 5020, 103), nkHold, "Held Node", "Moscow", "Held Op", "7-495-444-4444", 2400, "",
         50, 100},
        {Addr(2, 5020, 104), nkDown, "Down Node", "Moscow", "Down Op", "7-495-555-5555", 2400, "",
         50, 100},
        // A "Point" line is a point of the node above it.
        {Addr(2, 5020, 104, 1), nkNormal, "Point One", "Moscow", "Point Op", "-Unpublished-", 300,
         "", 50, 100},
        {Addr(2, 5020, 201), nkNormal, "Under Hub Two", "Khimki", "Node Op", "7-495-777-7777", 9600,
         "CM", 50, 200},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Addr.AsString());
        TNodeData d;
        ASSERT_TRUE(c.Index.Find(k.Addr, d));
        EXPECT_EQ(TFidoAddr::CreateFromRec(d.Addr).AsString(), k.Addr.AsString());
        EXPECT_EQ(d.NodeKind, k.Kind);
        EXPECT_EQ(d.StationName, k.Station);
        EXPECT_EQ(d.Location, k.Location);
        EXPECT_EQ(d.SysOpName, k.SysOp);
        EXPECT_EQ(d.Phone, k.Phone);
        EXPECT_EQ(d.Baud, k.Baud);
        EXPECT_EQ(d.Flags, k.Flags);
        TRawNodeIndex::TEntryRef ref = 0;
        c.Index.FindAddresses(k.Addr, [&](TRawNodeIndex::TEntryRef r) {
            ref = r;
            return false;
        });
        EXPECT_EQ(c.Index.Structure(ref).Region, k.Region);
        EXPECT_EQ(c.Index.Structure(ref).Hub, k.Hub);
    }
    EXPECT_EQ(c.Index.EntryCount(), std::size(cases) + 1);  // and the second hub

    // The bad lines are named by file and line, and only they are skipped.
    const std::string f = dir / "NODELIST.352";
    EXPECT_EQ(c.Warnings, (std::vector<std::string>{
                              f + ":12: unknown keyword \"Bogus\"",
                              f + ":13: not a nodelist entry: ,106,Too_Short,Moscow",
                              f + ":14: not a node number: \"12x\"",
                          }));
    TNodeData d;
    EXPECT_FALSE(c.Index.Find(Addr(2, 5020, 105), d));
    EXPECT_FALSE(c.Index.Find(Addr(2, 5020, 106), d));
    EXPECT_FALSE(c.Index.Find(Addr(2, 5020, 104, 2), d));
    EXPECT_FALSE(c.Index.Find(Addr(1, 5020, 101), d));
}

// The fields are copied eight bytes at a time where the list's text goes on far enough, and
// byte by byte at its very end: a last line without a line end reads whole either way.
TEST(RawNodeList, TheLastLineWithoutALineEndIsReadWhole)
{
    TTempDir dir;
    WriteFileBytes(
        dir / "NODELIST.001",
        "Zone,3,Zone_Three,Somewhere,Z_C,-,300,\r\n,7,Long_Station_Name,Far_Away,A_B,-,0,");
    TCompiled c;
    CompileFiles(c, {dir / "NODELIST.001"});
    TNodeData d;
    ASSERT_TRUE(c.Index.Find(Addr(3, 3, 7), d));
    EXPECT_EQ(d.StationName, "Long Station Name");
    EXPECT_EQ(d.Location, "Far Away");
    EXPECT_EQ(d.SysOpName, "A B");
    EXPECT_EQ(d.Phone, "-");
    EXPECT_EQ(d.Flags, "");
    EXPECT_TRUE(c.Warnings.empty());
}

TEST(RawNodeList, BossPointListsAddPointsOfTheirNodes)
{
    TTempDir dir;
    WriteFileBytes(dir / "NODELIST.352", kNodelist);
    WriteFileBytes(dir / "POINTS24.352",
                   ";S Boss format\r\n"
                   "Boss,2:5020/101\r\n" +
                       Cp866(",1,Дом,Москва,Иван_Сидоров,-Unpublished-,300,\r\n") +
                       "Pvt,2,Laptop,Moscow,Anna_Smirnova,-Unpublished-,300,\r\n"
                       "Boss,2:5020/bad\r\n"
                       ",3,Lost,Moscow,Nobody,-,300,\r\n"
                       "Boss,2:5020/102@fidonet\r\n"
                       ",7,Seven,Zelenograd,Olga_Petrova,-Unpublished-,300,\r\n");
    TCompiled c;
    CompileFiles(c, {dir / "NODELIST.352", dir / "POINTS24.352"});
    TNodeData d;
    ASSERT_TRUE(c.Index.Find(Addr(2, 5020, 101, 1), d));
    EXPECT_EQ(d.SysOpName, "Иван Сидоров");
    EXPECT_EQ(d.StationName, "Дом");
    ASSERT_TRUE(c.Index.Find(Addr(2, 5020, 101, 2), d));
    EXPECT_EQ(d.NodeKind, nkPvt);
    EXPECT_EQ(d.SysOpName, "Anna Smirnova");
    ASSERT_TRUE(c.Index.Find(Addr(2, 5020, 102, 7), d));
    EXPECT_EQ(d.SysOpName, "Olga Petrova");
    // The boss's own entry is the nodelist's, not a point's; the point below a broken Boss line
    // belongs to no node and stays out.
    ASSERT_TRUE(c.Index.Find(Addr(2, 5020, 101), d));
    EXPECT_EQ(d.SysOpName, "Ivan Petrov");
    EXPECT_FALSE(c.Index.Find(Addr(2, 5020, 101, 3), d));
    EXPECT_FALSE(c.Index.Find(Addr(2, 5020, 102, 3), d));
    EXPECT_EQ(c.Warnings,
              (std::vector<std::string>{
                  dir / "NODELIST.352" + ":12: unknown keyword \"Bogus\"",
                  dir / "NODELIST.352" + ":13: not a nodelist entry: ,106,Too_Short,Moscow",
                  dir / "NODELIST.352" + ":14: not a node number: \"12x\"",
                  dir / "POINTS24.352" + ":5: not a Boss address: Boss,2:5020/bad",
                  dir / "POINTS24.352" + ":6: no Zone or Boss line before this entry",
              }));

    // "2:5020/101.*" lists the node and its points; "2:5020/*" the net's nodes without points.
    std::vector<std::string> found;
    auto collect = [&](TRawNodeIndex::TEntryRef r) {
        c.Index.Entry(r, d);
        found.push_back(TFidoAddr::CreateFromRec(d.Addr).AsString());
        return true;
    };
    c.Index.FindAddresses(Pattern("2:5020/101.*"), collect);
    EXPECT_EQ(found, (std::vector<std::string>{"2:5020/101", "2:5020/101.1", "2:5020/101.2"}));
    found.clear();
    c.Index.FindAddresses(Pattern("2:5020/*"), collect);
    EXPECT_EQ(found,
              (std::vector<std::string>{"2:5020/0", "2:5020/100", "2:5020/101", "2:5020/102",
                                        "2:5020/103", "2:5020/104", "2:5020/200", "2:5020/201"}));
}

TEST(RawNodeList, NameSearchFoldsLatinAndCyrillicCase)
{
    TTempDir dir;
    WriteFileBytes(dir / "NODELIST.352", kNodelist);
    WriteFileBytes(dir / "POINTS.LST",
                   "Boss,2:5020/101\r\n" + Cp866(",1,Дача,Ёлкино,Иван_Сидоров,-,300,ИВАН\r\n"
                                                 ",2,Работа,Москва,Пётр_Ёжиков,-,300,\r\n"));
    TCompiled c;
    CompileFiles(c, {dir / "NODELIST.352", dir / "POINTS.LST"});
    auto search = [&](const std::string& text, unsigned fields) {
        std::vector<std::string> found;
        c.Index.Search(text, fields, [&](TRawNodeIndex::TEntryRef r) {
            TNodeData d;
            c.Index.Entry(r, d);
            found.push_back(TFidoAddr::CreateFromRec(d.Addr).AsString());
            return true;
        });
        return found;
    };
    using V = std::vector<std::string>;
    const unsigned names = TRawNodeIndex::sfSysOp | TRawNodeIndex::sfStation;
    const unsigned all = names | TRawNodeIndex::sfLocation;
    struct TCase {
        const char* Text;
        unsigned Fields;
        V Found;
    };
    const TCase cases[] = {
        {"ivan", names, {"2:5020/101", "2:5020/102"}},
        {"IVANOV", names, {"2:5020/102"}},
        {"иван", names, {"2:5020/101.1"}},
        {"ИВАН СИД", names, {"2:5020/101.1"}},
        {"ёжик", names, {"2:5020/101.2"}},
        {"ЁЛК", names, {}},  // a place, not a name
        {"ЁЛК", all, {"2:5020/101.1"}},
        {"zeleno", all, {"2:5020/102"}},
        {"main station", names, {"2:5020/100"}},
        {"7-495", all, {}},  // phones are not searched
        {"CM", all, {}},     // nor flags
        {"", all, {}},
        {"€", all, {}},  // a character the lists cannot hold
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Text);
        EXPECT_EQ(search(k.Text, k.Fields), k.Found);
    }
    // A search stops when asked to.
    int seen = 0;
    c.Index.Search("o", all, [&](TRawNodeIndex::TEntryRef) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

TEST(RawNodeList, TheNewestListGoesByDayNumberAcrossTheYearsEnd)
{
    struct TFile {
        const char* Name;
        time_t MTime;
    };
    struct TCase {
        const char* Pattern;
        std::vector<TFile> Files;
        const char* Newest;
    };
    const TCase cases[] = {
        {"NODELIST.*",
         {{"NODELIST.345", Day(2026, 12, 11)}, {"NODELIST.352", Day(2026, 12, 18)}},
         "NODELIST.352"},
        // Day 3 of the new year is newer than day 360 of the old one, even when it was written
        // before the old one was touched again.
        {"NODELIST.*",
         {{"NODELIST.360", Day(2027, 1, 2)}, {"NODELIST.003", Day(2027, 1, 1)}},
         "NODELIST.003"},
        // A list that arrives some days before its issue date keeps its place.
        {"nodelist.*",
         {{"nodelist.352", Day(2026, 12, 15)}, {"nodelist.359", Day(2026, 12, 14)}},
         "nodelist.359"},
        // Archive names carry two digits; compressed lists count by the name under ".gz".
        {"NODELIST.*",
         {{"NODELIST.Z52", Day(2026, 12, 16)}, {"NODELIST.345.gz", Day(2026, 12, 17)}},
         "NODELIST.Z52"},
        // Without a day number, the modification time decides; the case of the name does not.
        {"points.*",
         {{"POINTS.TXT", Day(2026, 10, 1)}, {"Points.Lst", Day(2026, 11, 1)}},
         "Points.Lst"},
        {"NODELIST.352", {{"nodelist.352", Day(2026, 12, 18)}}, "nodelist.352"},
        {"NODELIST.*", {{"OTHER.352", Day(2026, 12, 18)}}, ""},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Newest);
        TTempDir dir;
        for (const TFile& f : k.Files) {
            WriteFileBytes(dir / f.Name, "x");
            SetMTime(dir / f.Name, f.MTime);
        }
        const std::string want = *k.Newest ? dir / k.Newest : "";
        EXPECT_EQ(TRawNodeIndex::NewestList(dir.Path, k.Pattern), want);
        // Given with its folder, the same.
        EXPECT_EQ(TRawNodeIndex::NewestList("", dir / k.Pattern), want);
    }
}

TEST(RawNodeList, CompressedListsReadAsPlainOnes)
{
    TTempDir dir;
    const std::string plain = kNodelist;
    gzFile gz = gzopen((dir / "NODELIST.352.gz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, plain.data(), static_cast<unsigned>(plain.size()));
    gzclose(gz);
    int err = 0;
    zip_t* z = zip_open((dir / "NODELIST.Z52").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, plain.data(), plain.size(), 0);
    ASSERT_GE(zip_file_add(z, "NODELIST.352", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);

    for (const char* name : {"NODELIST.352.gz", "NODELIST.Z52"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TRawNodeIndex::ReadListText(dir / name), plain);
        TCompiled c;
        CompileFiles(c, {dir / name});
        TNodeData d;
        EXPECT_TRUE(c.Index.Find(Addr(2, 5020, 101), d));
        EXPECT_EQ(d.SysOpName, "Ivan Petrov");
    }
    // A compressed list cut short is an error naming it, not a shorter list.
    const std::string gzBytes = ReadFileBytes(dir / "NODELIST.352.gz");
    WriteFileBytes(dir / "CUT.gz", gzBytes.substr(0, gzBytes.size() / 2));
    try {
        TRawNodeIndex::ReadListText(dir / "CUT.gz");
        ADD_FAILURE() << "no error";
    } catch (const ENodelistError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open nodelist file " + dir / "CUT.gz");
    }
}

TEST(RawNodeList, TheListComponentCompilesOnceAndAgainWhenAListChanges)
{
    TTempDir dir;
    WriteFileBytes(dir / "lists/NODELIST.345", kNodelist);
    SetMTime(dir / "lists/NODELIST.345", Day(2026, 12, 11));
    TNodeList list;
    list.SetIndexType(nliRaw);
    list.SetNodelistPath(dir / "lists");
    list.SetCacheDir(dir / "cache");
    list.SetRawLists({"NODELIST.*"});
    list.Open();
    auto* raw = dynamic_cast<TRawNLIndex*>(list.Index());
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->Compiled());
    const std::string indexPath = raw->IndexPath();
    EXPECT_EQ(indexPath.rfind(dir / "cache/", 0), 0u);
    TNodeData d;
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 101), d));
    EXPECT_EQ(d.SysOpName, "Ivan Petrov");

    // Opened again unchanged: the cached index serves.
    list.Close();
    list.Open();
    EXPECT_FALSE(dynamic_cast<TRawNLIndex*>(list.Index())->Compiled());

    // A newer list by day number is compiled and used.
    WriteFileBytes(dir / "lists/NODELIST.352",
                   "Zone,2,Europe,Europe,Zone_Coord,-,300,CM\r\nHost,5020,Moscow,Moscow,NC,-,300,"
                   "\r\n,999,New_Node,Moscow,New_Op,-,300,\r\n");
    SetMTime(dir / "lists/NODELIST.352", Day(2026, 12, 18));
    list.Close();
    list.Open();
    EXPECT_TRUE(dynamic_cast<TRawNLIndex*>(list.Index())->Compiled());
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 999), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 101), d));

    // A newer list that arrives while the list is open answers the next lookup; one that goes
    // again leaves the newest one left, and one that cannot be read the index as it was.
    WriteFileBytes(dir / "lists/NODELIST.359",
                   "Zone,2,Europe,Europe,Zone_Coord,-,300,CM\r\nHost,5020,Moscow,Moscow,NC,-,300,"
                   "\r\n,998,Newer_Node,Moscow,Newer_Op,-,300,\r\n");
    SetMTime(dir / "lists/NODELIST.359", Day(2026, 12, 25));
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 998), d));
    EXPECT_FALSE(list.Lookup(Addr(2, 5020, 999), d));
    std::filesystem::remove(dir / "lists/NODELIST.359");
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 999), d));
    ::chmod((dir / "lists/NODELIST.352").c_str(), 0);
    if (::access((dir / "lists/NODELIST.352").c_str(), R_OK) != 0) {
        SetMTime(dir / "lists/NODELIST.352", Day(2026, 12, 18) + 30);
        EXPECT_TRUE(list.Lookup(Addr(2, 5020, 999), d)) << "the index as it was";
    }
    ::chmod((dir / "lists/NODELIST.352").c_str(), 0644);

    // The same list changed in place.
    WriteFileBytes(dir / "lists/NODELIST.352", kNodelist);
    SetMTime(dir / "lists/NODELIST.352", Day(2026, 12, 18) + 60);
    list.Close();
    list.Open();
    EXPECT_TRUE(dynamic_cast<TRawNLIndex*>(list.Index())->Compiled());
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 101), d));

    // A damaged cache is compiled again, never an error.
    const std::string good = ReadFileBytes(dynamic_cast<TRawNLIndex*>(list.Index())->IndexPath());
    for (const std::string& damage :
         {good.substr(0, good.size() - 1), std::string("garbage"), std::string()}) {
        WriteFileBytes(dynamic_cast<TRawNLIndex*>(list.Index())->IndexPath(), damage);
        list.Close();
        list.Open();
        EXPECT_TRUE(dynamic_cast<TRawNLIndex*>(list.Index())->Compiled());
        EXPECT_TRUE(list.Lookup(Addr(2, 5020, 101), d));
    }

    // A cache that cannot be written costs the compile on every open, nothing more.
    list.Close();
    list.SetCacheDir(dir / "lists/NODELIST.352/cache");
    list.Open();
    EXPECT_TRUE(list.Lookup(Addr(2, 5020, 101), d));

    // A name that matches no list.
    list.Close();
    list.SetRawLists({"NODELIST.*", "POINTS.*"});
    try {
        list.Open();
        ADD_FAILURE() << "no error";
    } catch (const ENodelistError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open nodelist file " + dir / "lists/POINTS.*");
    }
    EXPECT_FALSE(list.IsOpen());
}

TEST(RawNodeList, ADamagedIndexIsRefusedWhereverItIsCut)
{
    TTempDir dir;
    WriteFileBytes(dir / "NODELIST.352", kNodelist);
    const std::string bytes = TRawNodeIndex::CompileToMemory({dir / "NODELIST.352"});
    TRawNodeIndex index;
    ASSERT_TRUE(index.Load(bytes));
    for (size_t n = 0; n < bytes.size(); ++n) ASSERT_FALSE(index.Load(bytes.substr(0, n))) << n;
    // A changed byte either is refused or leaves an index whose every entry can be read.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string b = bytes;
        b[i] = static_cast<char>(b[i] ^ 0x5A);
        if (!index.Load(b)) continue;
        index.FindAddresses(Pattern("*:*/*.*"), [&](TRawNodeIndex::TEntryRef r) {
            TNodeData d;
            index.Entry(r, d);
            index.Structure(r);
            return true;
        });
        index.Search("a", ~0u, [](TRawNodeIndex::TEntryRef) { return true; });
    }
}
