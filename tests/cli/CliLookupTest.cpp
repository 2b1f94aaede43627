/*
 * Runs kestro-cli lookup as a process of its own on nodelists written into a temporary folder, and
 * checks its exit status, output and error output. Three writers put the same node into three
 * index formats, so that one parameterized test can expect the same answer from each of them. The
 * plain tests cover an address completed from a default one and the statuses of failures. The test
 * of raw lists keeps one cache folder through all its runs, so its steps depend on their order:
 * compile, read back, then replace by a newer list.
 */
#include <gtest/gtest.h>

#include "CliRun.h"
#include "NodeListImages.h"
#include "TestUtil.h"

using namespace nlimage;
using testutil::ReadFileBytes;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

using clitest::RunCli;
using clitest::TRun;

// Underscores stand for spaces: Main_Station is expected as "Main Station". WriteArgus spells the
// same values out by itself, so a change here needs one there.
const char* const kHubLine = "Hub,100,Main_Station,Some_City,Sys_Op,7-095-1234567,9600,CM,XA";

// The same node, 2:5020/100, and a point of it in each index format.
void WriteTMail(const TTempDir& dir)
{
    TNodelistText nl;
    // What Add returns for a line goes into that line's locator, so the index can be built only
    // after the lines are added.
    const uint32_t hub = nl.Add(kHubLine);
    const uint32_t point = nl.Add(",1,Point_One,Some_City,Pat_Point,-Unpublished-,300,");
    WriteFileBytes(dir / "NODELIST.123", nl.Text);
    // The index says nodelist.123 while the file is NODELIST.123, so the list must be found
    // whatever the case of its name. The fourth number of a key is the point: 0 for the hub, 1 for
    // its point.
    WriteFileBytes(dir / "ndxlist.t-m",
                   BuildTMail({"nodelist.123"}, {{{2, 5020, 100, 0}, TMailLocator(0, hub)},
                                                 {{2, 5020, 100, 1}, TMailLocator(0, point)}}));
}

void WriteSFMail(const TTempDir& dir)
{
    TNodelistText nl;
    const uint32_t hub = nl.Add(kHubLine);
    WriteFileBytes(dir / "nodelist.123", nl.Text);
    // The case is the other way round from WriteTMail: upper case in the index, lower case on
    // disk.
    WriteFileBytes(dir / "adndl.idx", BuildSFMail({"NODELIST.123"}, {{{2, 5020, 100, 0}, 1, hub}}));
}

void WriteArgus(const TTempDir& dir)
{
    // No text list is written here: the record holds every field itself, with spaces already in
    // place.
    WriteFileBytes(dir / "nodelist.bin", BuildArgus({{2,
                                                      5020,
                                                      {{100, 0, "Main Station", "Sys Op", 9600,
                                                        "7-095-1234567", "CM,XA", "Some City"}}}})
                                             .Bytes);
}

// One row of the format test. Index is both the value of --index and the end of the test's name.
struct TFormatCase {
    const char* Index;
    void (*Write)(const TTempDir&);
    const char* Kind;  // Argus records carry none
};
// GoogleTest finds this by argument type and prints the row with it; otherwise a failure would
// show the raw bytes of the pointers.
void PrintTo(const TFormatCase& row, std::ostream* os)
{
    *os << row.Index;
}

class CliLookup : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(CliLookup, PrintsTheNodeAsJson)
{
    const TFormatCase& c = GetParam();
    TTempDir dir;
    c.Write(dir);
    // The address is asked for with a domain, which the printed address leaves out.
    const TRun run =
        RunCli({"lookup", "--index", c.Index, "--path", dir.Path, "2:5020/100@fidonet", "--json"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out,
              std::string("{\"address\":\"2:5020/100\",\"kind\":\"") + c.Kind +
                  "\",\"station\":\"Main Station\",\"location\":\"Some City\",\"sysop\":\"Sys "
                  "Op\",\"phone\":\"7-095-1234567\",\"speed\":9600,\"flags\":\"CM,XA\"}\n");

    // None of the writers adds node 101. Status 3 keeps "not found" apart from failures (1) and
    // bad arguments (2).
    const TRun missing = RunCli({"lookup", "--index", c.Index, "--path", dir.Path, "2:5020/101"});
    EXPECT_EQ(missing.Status, 3);
    EXPECT_EQ(missing.Err, "Address not found\n");
    EXPECT_EQ(missing.Out, "");
}

INSTANTIATE_TEST_SUITE_P(Formats, CliLookup,
                         ::testing::Values(TFormatCase{"tmail", WriteTMail, "Hub"},
                                           TFormatCase{"sfmail", WriteSFMail, "Hub"},
                                           TFormatCase{"argus", WriteArgus, ""}),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) {
                             return std::string(info.param.Index);
                         });

TEST(CliLookupText, CompletesFromTheDefaultAddress)
{
    TTempDir dir;
    WriteTMail(dir);
    // ".1" takes zone, net and node from --default-addr and becomes 2:5020/100.1. The point's line
    // has an empty keyword, hence the "-" as its kind.
    const TRun run = RunCli(
        {"lookup", "--index", "tmail", "--path", dir.Path, ".1", "--default-addr", "2:5020/100"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "Address:  2:5020/100.1\n"
              "Kind:     -\n"
              "Station:  Point One\n"
              "Location: Some City\n"
              "SysOp:    Pat Point\n"
              "Phone:    -Unpublished-\n"
              "Speed:    300\n"
              "Flags:    \n");
}

TEST(CliLookupText, ReportsErrors)
{
    TTempDir dir;
    // The folder stays empty through this test, so the first three runs are refused for their
    // arguments and the last one for the missing index file.
    const TRun noIndex = RunCli({"lookup", "--path", dir.Path, "2:5020/100"});
    EXPECT_EQ(noIndex.Status, 2);
    EXPECT_NE(noIndex.Err.find("missing option --index"), std::string::npos) << noIndex.Err;

    const TRun badType = RunCli({"lookup", "--index", "bink", "--path", dir.Path, "2:5020/100"});
    EXPECT_EQ(badType.Status, 2);

    const TRun shortAddr = RunCli({"lookup", "--index", "tmail", "--path", dir.Path, "100"});
    EXPECT_EQ(shortAddr.Status, 2);
    EXPECT_NE(shortAddr.Err.find("incomplete address 100"), std::string::npos) << shortAddr.Err;

    const TRun badPath =
        RunCli({"lookup", "--index", "argus", "--path", dir / "none", "2:5020/100"});
    EXPECT_EQ(badPath.Status, 1);
    EXPECT_EQ(badPath.Err, "kestro-cli: Invalid nodelist path\n");

    const TRun noFile = RunCli({"lookup", "--index", "tmail", "--path", dir.Path, "2:5020/100"});
    EXPECT_EQ(noFile.Status, 1);
    EXPECT_EQ(noFile.Err, "kestro-cli: Cannot open nodelist index " + dir.Path + "/ndxlist.t-m\n");
}

// Raw lists: compiled into the cache ($XDG_CACHE_HOME/kestro) on first use, again when a list
// is newer.
TEST(CliLookupRaw, CompilesTheNewestListAndFindsByAddressAndName)
{
    TTempDir dir;
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    WriteFileBytes(dir / "nl/NODELIST.345",
                   "Zone,2,Europe,Europe,Zone_Coord,-Unpublished-,300,CM\r\n"
                   "Host,5020,Moscow_Net,Moscow,Net_Coord,-Unpublished-,300,CM\r\n"
                   "Bogus,1,x,x,x,x,300,\r\n" +
                       std::string(kHubLine) + "\r\n");
    // The Boss line gives the address its points belong to, so ",1" is 2:5020/100.1.
    WriteFileBytes(dir / "points.lst",
                   "Boss,2:5020/100\r\n,1,Home,Some_City,Pat_Point,-Unpublished-,300,\r\n");
    const std::vector<std::string> raw = {"lookup", "--raw", dir / "nl/NODELIST.*", "--points",
                                          dir / "points.lst"};
    // Adds to a copy of the common arguments, so each run names the same lists.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = raw;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const TRun first = RunCli(with({"2:5020/100", "--json"}));
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(first.Out,
              "{\"address\":\"2:5020/100\",\"kind\":\"Hub\",\"station\":\"Main Station\","
              "\"location\":\"Some City\",\"sysop\":\"Sys Op\",\"phone\":\"7-095-1234567\","
              "\"speed\":9600,\"flags\":\"CM,XA\"}\n");
    // The line that is no entry is named while compiling, and only then.
    EXPECT_EQ(first.Err, "kestro-cli: warning: " + dir / "nl/NODELIST.345" +
                             ":3: unknown keyword \"Bogus\"\n");
    ASSERT_TRUE(std::filesystem::exists(dir / "cache/kestro"));
    const TRun again = RunCli(with({"2:5020/100.1"}));
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(again.Err, "");
    EXPECT_NE(again.Out.find("SysOp:    Pat Point\n"), std::string::npos) << again.Out;

    // "SYS" finds "Sys Op", so part of a name is enough and case does not count; "home" below
    // finds a station name.
    const TRun byName = RunCli(with({"--name", "SYS"}));
    EXPECT_EQ(byName.Status, 0) << byName.Err;
    EXPECT_EQ(byName.Out,
              "2:5020/100\tSys Op\tMain Station\tSome City\t7-095-1234567\t9600\tCM,XA\n");
    const TRun byStation = RunCli(with({"--name", "home"}));
    EXPECT_EQ(byStation.Out, "2:5020/100.1\tPat Point\tHome\tSome City\t-Unpublished-\t300\t\n");
    const TRun noName = RunCli(with({"--name", "nobody"}));
    EXPECT_EQ(noName.Status, 3);
    EXPECT_EQ(noName.Err, "Name not found\n");

    // A newer list by day number replaces the compiled one.
    WriteFileBytes(dir / "nl/NODELIST.352",
                   "Zone,2,Europe,Europe,Zone_Coord,-Unpublished-,300,CM\r\n"
                   "Host,5020,Moscow_Net,Moscow,Net_Coord,-Unpublished-,300,CM\r\n"
                   ",101,New_Node,Moscow,New_Op,-Unpublished-,300,\r\n");
    const TRun newer = RunCli(with({"2:5020/101", "--json"}));
    EXPECT_EQ(newer.Status, 0) << newer.Err;
    EXPECT_NE(newer.Out.find("\"sysop\":\"New Op\""), std::string::npos) << newer.Out;
    // The hub was only in list 345, so the newer list replaces the old one and is not merged with
    // it.
    const TRun gone = RunCli(with({"2:5020/100"}));
    EXPECT_EQ(gone.Status, 3);
    EXPECT_EQ(gone.Err, "Address not found\n");

    // A missing folder and a pattern that matches no file in an existing folder give different
    // messages.
    const TRun noList = RunCli({"lookup", "--raw", dir / "none/NODELIST.*", "2:5020/100"});
    EXPECT_EQ(noList.Status, 1);
    EXPECT_EQ(noList.Err, "kestro-cli: Invalid nodelist path\n");
    const TRun noMatch = RunCli({"lookup", "--raw", dir / "NODELIST.*", "2:5020/100"});
    EXPECT_EQ(noMatch.Status, 1);
    EXPECT_EQ(noMatch.Err, "kestro-cli: Cannot open nodelist file " + dir / "NODELIST.*\n");
    // An address excludes --name, and --raw excludes --index.
    EXPECT_EQ(RunCli(with({"--name", "x", "2:5020/100"})).Status, 2);
    EXPECT_EQ(RunCli(with({"--index", "tmail", "2:5020/100"})).Status, 2);
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
