// kestro-cli starts without the libraries that only one feature needs, and loads them when the
// feature is used: libzip for a zipped nodelist (SQLite, for the index, is used by the search
// tests).
#include <gtest/gtest.h>
#include <zip.h>

#include "CliRun.h"
#include "TestUtil.h"

using testutil::ReadFileBytes;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

using clitest::RunCli;
using clitest::TRun;

}  // namespace

TEST(CliLoadedLibraries, StartsWithoutLibzipAndSqlite)
{
    // The dynamic linker lists what the program loads at its start, and runs nothing.
    setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
    const TRun trace = RunCli({"--version"});
    unsetenv("LD_TRACE_LOADED_OBJECTS");
    ASSERT_NE(trace.Out.find("libc.so"), std::string::npos) << trace.Out;
    for (const char* lib : {"libzip", "libsqlite3", "libcrypto", "libbz2"})
        EXPECT_EQ(trace.Out.find(lib), std::string::npos) << lib << " in\n" << trace.Out;
}

TEST(CliLoadedLibraries, ReadsAZippedNodelist)
{
    TTempDir dir;
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const std::string list =
        "Zone,2,Europe,Europe,Zone_Coord,-Unpublished-,300,CM\r\n"
        "Host,5020,Moscow_Net,Moscow,Net_Coord,-Unpublished-,300,CM\r\n"
        ",101,Zip_Node,Moscow,Zip_Op,-Unpublished-,300,\r\n";
    int err = 0;
    zip_t* z = zip_open((dir / "NODELIST.Z52").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, list.data(), list.size(), 0);
    ASSERT_GE(zip_file_add(z, "NODELIST.352", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);

    const TRun found = RunCli({"lookup", "--raw", dir / "NODELIST.*", "2:5020/101", "--json"});
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(found.Status, 0) << found.Err;
    EXPECT_NE(found.Out.find("\"sysop\":\"Zip Op\""), std::string::npos) << found.Out;
}
