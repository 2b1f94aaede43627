#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FileIO.h"
#include "TestUtil.h"

using namespace ftn;
using namespace testutil;

namespace {

// Sets the folder's modification time well into the past, as for a folder nobody changed lately.
void AgeFolder(const std::string& dir)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// Names looked up in one folder list it once while it stays unchanged; a file added to it is
// found at once, in whatever case it was named.
TEST(FileIO, FindsNamesInAnyCaseAndListsAnUnchangedFolderOnce)
{
    TTempDir dir;
    WriteFileBytes(dir / "AREA.SQD", "d");
    for (int i = 0; i < 50; ++i) WriteFileBytes(dir / ("other" + std::to_string(i)), "");
    AgeFolder(dir.Path);
    IoStats.Reset();
    EXPECT_EQ(FindFileNoCase(dir.Path, "area.sqd"), dir / "AREA.SQD");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(FindFileNoCase(dir.Path, "area" + std::to_string(i) + ".sql"), "");
    EXPECT_EQ(ResolveExt(dir / "area", ".SQD"), dir / "AREA.SQD");
    EXPECT_EQ(FindFileNoCase(dir.Path, "OTHER0"), dir / "other0");
    EXPECT_EQ(FindFileNoCase(dir.Path, "Other17"), dir / "other17");
    EXPECT_EQ(FindFileNoCase(dir.Path, "other49"), dir / "other49");
    EXPECT_EQ(FindFileNoCase(dir.Path, "other"), "");
    EXPECT_EQ(FindFileNoCase(dir.Path, "other50"), "");
    EXPECT_EQ(IoStats.Listings, 1u);

    WriteFileBytes(dir / "Area3.Sql", "l");
    EXPECT_EQ(FindFileNoCase(dir.Path, "area3.sql"), dir / "Area3.Sql");
    TFile f;
    bool readOnly = false;
    ASSERT_TRUE(f.OpenExt(dir / "area3", ".sql", false, readOnly));
    EXPECT_EQ(f.Path(), dir / "Area3.Sql");
    ::unlink((dir / "Area3.Sql").c_str());
    EXPECT_FALSE(f.OpenExt(dir / "area3", ".sql", false, readOnly));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(FindFileNoCase(dir.Path, "area3.sql"), "");
}

}  // namespace
