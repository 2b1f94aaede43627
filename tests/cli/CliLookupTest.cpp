#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "NodeListImages.h"
#include "TestUtil.h"

extern char** environ;

using namespace nlimage;
using testutil::ReadFileBytes;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

// Runs kestro-cli with the arguments, its output and error output captured in files.
TRun RunCli(const std::vector<std::string>& args)
{
    TTempDir io;
    const std::string out = io / "out", err = io / "err";
    std::vector<std::string> all = {KESTRO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    TRun run;
    if (posix_spawn(&pid, KESTRO_CLI, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.Status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.Out = ReadFileBytes(out);
    run.Err = ReadFileBytes(err);
    return run;
}

const char* const kHubLine = "Hub,100,Main_Station,Some_City,Sys_Op,7-095-1234567,9600,CM,XA";

// The same node, 2:5020/100, and a point of it in each index format.
void WriteTMail(const TTempDir& dir)
{
    TNodelistText nl;
    const uint32_t hub = nl.Add(kHubLine);
    const uint32_t point = nl.Add(",1,Point_One,Some_City,Pat_Point,-Unpublished-,300,");
    WriteFileBytes(dir / "NODELIST.123", nl.Text);
    WriteFileBytes(dir / "ndxlist.t-m",
                   BuildTMail({"nodelist.123"}, {{{2, 5020, 100, 0}, TMailLocator(0, hub)},
                                                 {{2, 5020, 100, 1}, TMailLocator(0, point)}}));
}

void WriteSFMail(const TTempDir& dir)
{
    TNodelistText nl;
    const uint32_t hub = nl.Add(kHubLine);
    WriteFileBytes(dir / "nodelist.123", nl.Text);
    WriteFileBytes(dir / "adndl.idx", BuildSFMail({"NODELIST.123"}, {{{2, 5020, 100, 0}, 1, hub}}));
}

void WriteArgus(const TTempDir& dir)
{
    WriteFileBytes(dir / "nodelist.bin", BuildArgus({{2,
                                                      5020,
                                                      {{100, 0, "Main Station", "Sys Op", 9600,
                                                        "7-095-1234567", "CM,XA", "Some City"}}}})
                                             .Bytes);
}

struct TFormatCase {
    const char* Index;
    void (*Write)(const TTempDir&);
    const char* Kind;  // Argus records carry none
};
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
    const TRun run =
        RunCli({"lookup", "--index", c.Index, "--path", dir.Path, "2:5020/100@fidonet", "--json"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out,
              std::string("{\"address\":\"2:5020/100\",\"kind\":\"") + c.Kind +
                  "\",\"station\":\"Main Station\",\"location\":\"Some City\",\"sysop\":\"Sys "
                  "Op\",\"phone\":\"7-095-1234567\",\"speed\":9600,\"flags\":\"CM,XA\"}\n");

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

}  // namespace
