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

// A walk reads the file in windows: reads inside the window cost no read of the file, one
// beyond it reads the next window from where it begins, and what another writer changes is seen
// once the window is read again or the lock is taken. This object's own writes are in the
// window at once.
TEST(FileIO, ReadAheadServesAWalkFromWindowsAndStaysTrue)
{
    TTempDir dir;
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    WriteFileBytes(dir / "f", data);
    TFile f, other;
    ASSERT_TRUE(f.Open(dir / "f", TFile::fmReadWrite));
    ASSERT_TRUE(other.Open(dir / "f", TFile::fmReadWrite));
    f.SetReadAhead(4096);
    IoStats.Reset();
    char buf[100];
    std::string walked;
    for (int64_t ofs = 0; ofs < 10000; ofs += 100) {
        ASSERT_EQ(f.ReadAt(ofs, buf, sizeof buf), sizeof buf);
        walked.append(buf, sizeof buf);
    }
    EXPECT_EQ(walked, data);
    EXPECT_EQ(IoStats.Reads, 3u);  // windows at 0, 4096 and 8192
    // A read larger than the window goes to the file, and a short one ends at the end.
    std::string big(5000, '\0');
    EXPECT_EQ(f.ReadAt(5000, big.data(), big.size()), 5000u);
    EXPECT_EQ(big, data.substr(5000));
    EXPECT_EQ(f.ReadAt(9950, buf, sizeof buf), 50u);

    // Own writes are seen in the window; another writer's after the lock is taken.
    ASSERT_EQ(f.ReadAt(100, buf, 10), 10u);
    f.WriteAt(105, "XYZ", 3);
    ASSERT_EQ(f.ReadAt(100, buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), data.substr(100, 5) + "XYZ" + data.substr(108, 2));
    other.WriteAt(100, "12345", 5);
    ASSERT_TRUE(f.TryLock());
    ASSERT_EQ(f.ReadAt(100, buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), "12345XYZ" + data.substr(108, 2));
    f.Unlock();
    // A file grown beyond a window that ended at the end is read again there.
    ASSERT_EQ(f.ReadAt(9990, buf, 4), 4u);
    other.WriteAt(10000, "tail", 4);
    ASSERT_EQ(f.ReadAt(9996, buf, 8), 8u);
    EXPECT_EQ(std::string(buf, 8), data.substr(9996) + "tail");
    // A view lends the window's bytes where the window serves the range, and nothing where a
    // read would be short or would go to the file.
    EXPECT_EQ(f.ViewAt(3000, 6), data.substr(3000, 6));
    EXPECT_EQ(f.ViewAt(9998, 6), data.substr(9998) + "tail");
    EXPECT_EQ(f.ViewAt(10002, 6).data(), nullptr);
    EXPECT_EQ(f.ViewAt(0, 5000).data(), nullptr);
    f.SetSize(50);
    EXPECT_EQ(f.ReadAt(40, buf, 20), 10u);
    f.SetReadAhead(0);
    EXPECT_EQ(f.ReadAhead(), 0u);
    EXPECT_EQ(f.ViewAt(0, 5).data(), nullptr);
}

}  // namespace
