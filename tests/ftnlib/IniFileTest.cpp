/*
 * Checks TIniFile through real files in a temporary folder. Each test puts bytes on disk or writes
 * through the object, then compares both what the object returns and the exact bytes left in the
 * file, so line order, spacing and line ends are part of what is tested. Where the question is
 * whether a value reached the disk, a second object is opened on the same path. The later tests
 * cover batched writes through TIniUpdate, writes that fail, and reading while another thread
 * writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Exception.h"
#include "FileIO.h"
#include "IniFile.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::ReadFileBytes;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    TTempDir dir;
    // Declared after dir because members are initialized in declaration order and this initializer
    // uses dir. The file itself does not exist until a test creates it.
    std::string path = dir / "kestro.ini";
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt)
{
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Main", "Version", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Path", "CfgType", 7), 7);
    EXPECT_TRUE(ini.ReadBool("AreaList", "ShowIcons", true));
    EXPECT_FALSE(ini.SectionExists("Main"));
    EXPECT_TRUE(ini.ReadSections().empty());
    // Removing a key or a section that is not there has to be a no-op; if either call saved the
    // file, the check below would find one.
    ini.DeleteKey("Main", "Version");
    ini.EraseSection("Main");
    EXPECT_FALSE(FileExists(path));

    ini.WriteString("Main", "Version", "1.0.3.11");
    // Sections are stored in the order of their first write with one blank line between them, and
    // a boolean is stored as 0 or 1, so the expected bytes follow directly from the order of these
    // three calls.
    ini.WriteBool("AreaList", "ShowIcons", false);
    ini.WriteInteger("Path", "CfgType", 2);
    EXPECT_EQ(ReadFileBytes(path),
              "[Main]\nVersion=1.0.3.11\n\n[AreaList]\nShowIcons=0\n\n[Path]\nCfgType=2\n");
    EXPECT_EQ(TIniFile(path).ReadString("main", "VERSION", ""), "1.0.3.11");
}

TEST_F(IniFileTest, WriteKeepsHandEditedLinesAndOrder)
{
    const std::string original =
        "; written by hand\n"
        "[Main]\n"
        "Version = 1.0.3.3   \n"
        "  ; a comment inside\n"
        "stray line\n"
        "\n"
        "[Colors]\n"
        "NormalText=0\n"
        "Kludges=8421504\n";
    WriteFileBytes(path, original);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("MAIN", "version", ""), "1.0.3.3");
    // The new key has to land after the last line of its section but before the blank separator.
    // The changed key keeps the spelling of the file, Kludges, although the call names it in lower
    // case.
    ini.WriteString("main", "Extra", "x");
    ini.WriteString("colors", "kludges", "1");
    EXPECT_EQ(ReadFileBytes(path),
              "; written by hand\n"
              "[Main]\n"
              "Version = 1.0.3.3   \n"
              "  ; a comment inside\n"
              "stray line\n"
              "Extra=x\n"
              "\n"
              "[Colors]\n"
              "NormalText=0\n"
              "Kludges=1\n");
    // An unchanged value writes nothing.
    const std::string before = ReadFileBytes(path);
    // The write counter is compared as well as the bytes, because rewriting the same content would
    // leave the bytes equal and go unnoticed.
    const uint64_t writes = IoStats.Writes;
    ini.WriteString("Colors", "NormalText", "0");
    EXPECT_EQ(IoStats.Writes, writes);
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(IniFileTest, SectionReadsEraseAndDelete)
{
    // Holds a repeated key and a repeated section in another case. The first of each wins when
    // reading: key 0 stays Ivan Petrov, and key 5 of the second section is not reported, which
    // leaves three values in file order.
    WriteFileBytes(path,
                   "[Names]\r\n0=Ivan Petrov\r\n2=Second\r\n1=\r\n0=duplicate\r\n"
                   "[Other]\r\nk=v\r\n[names]\r\n5=later\r\n");
    TIniFile ini(path);
    const auto values = ini.ReadSectionValues("NAMES");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], std::make_pair(std::string("0"), std::string("Ivan Petrov")));
    EXPECT_EQ(values[1], std::make_pair(std::string("2"), std::string("Second")));
    EXPECT_EQ(values[2], std::make_pair(std::string("1"), std::string("")));
    EXPECT_EQ(ini.ReadSection("Names"), (std::vector<std::string>{"0", "2", "1"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Names", "Other"}));
    EXPECT_TRUE(ini.ValueExists("Names", "1"));
    // A key that is present with an empty value gives the empty string, not the default.
    EXPECT_EQ(ini.ReadString("Names", "1", "def"), "");

    ini.DeleteKey("Other", "K");
    // Both blocks, [Names] and [names], have to go; erasing just the first would bring key 5 to
    // light.
    ini.EraseSection("names");
    EXPECT_FALSE(ini.SectionExists("Names"));
    // Line ends of the file are kept for what is left and used for what is new.
    EXPECT_EQ(ReadFileBytes(path), "[Other]\r\n");
    ini.WriteString("New", "a", "b");
    EXPECT_EQ(ReadFileBytes(path), "[Other]\r\n\r\n[New]\r\na=b\r\n");
    ini.AddSection("Empty");
    ini.AddSection("EMPTY");
    EXPECT_EQ(ReadFileBytes(path), "[Other]\r\n\r\n[New]\r\na=b\r\n\r\n[Empty]\r\n");
    EXPECT_TRUE(TIniFile(path).SectionExists("empty"));
}

// A separator line left behind by an erase would add up over the nine erases of the three passes,
// and the size comparison at the end would show it.
TEST_F(IniFileTest, RepeatedEraseAndRewriteDoesNotGrowTheFile)
{
    TIniFile ini(path);
    ini.WriteString("A", "1", "x");
    ini.WriteString("B", "0", "y");
    const std::string first = ReadFileBytes(path);
    for (int i = 0; i < 3; ++i) {
        ini.EraseSection("B");
        ini.WriteString("B", "0", "y");
        ini.EraseSection("A");
        ini.WriteString("A", "1", "x");
        ini.EraseSection("B");
        ini.WriteString("B", "0", "y");
    }
    EXPECT_EQ(ReadFileBytes(path).size(), first.size());
}

TEST_F(IniFileTest, ChangeOnDiskIsSeenByTheNextRead)
{
    TIniFile ini(path);
    ini.WriteString("Exec", "NetProg", "old");
    EXPECT_EQ(ini.ReadString("Exec", "NetProg", ""), "old");
    // Same size, so only the time stamp or the inode tells of the change.
    WriteFileBytes(path, "[Exec]\nNetProg=new\n");
    EXPECT_EQ(ini.ReadString("Exec", "NetProg", ""), "new");
    // This write has to start from the content now on disk. Built on what the object read earlier,
    // it would put NetProg=old back.
    ini.WriteString("Exec", "EchoProg", "e");
    EXPECT_EQ(ReadFileBytes(path), "[Exec]\nNetProg=new\nEchoProg=e\n");
}

TEST_F(IniFileTest, ValueCannotAddLinesOfItsOwn)
{
    TIniFile ini(path);
    // Each line-break character becomes one space, so \n gives one space and \r\n gives two.
    // Stored as they are, they would create a second section with a key of its own.
    ini.WriteString("Templates", "Origin", "line\n[Main]\r\nVersion=9");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Templates"}));
    EXPECT_EQ(ini.ReadString("Templates", "Origin", ""), "line [Main]  Version=9");
}

TEST_F(IniFileTest, NumbersAndBooleans)
{
    // A number counts only when the whole value parses, so 12a and the empty value give the
    // default. For booleans 0 is false, another number such as 2 is true, and a word gives the
    // default, hence the two reads of bword with opposite defaults.
    WriteFileBytes(path, "[S]\nn=12\nbad=12a\nempty=\nb0=0\nb2=2\nbword=yes\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("S", "n", 0), 12);
    EXPECT_EQ(ini.ReadInteger("S", "bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "empty", 5), 5);
    EXPECT_FALSE(ini.ReadBool("S", "b0", true));
    EXPECT_TRUE(ini.ReadBool("S", "b2", false));
    EXPECT_TRUE(ini.ReadBool("S", "bword", true));
    EXPECT_FALSE(ini.ReadBool("S", "bword", false));
}

TEST_F(IniFileTest, UpdateWritesOnceAndAnExceptionLeavesTheFileAsItWas)
{
    TIniFile ini(path);
    ini.WriteString("Names", "0", "a");
    {
        // The changes are held back until this object leaves its scope, so the file is written at
        // the closing brace.
        TIniUpdate update(ini);
        ini.EraseSection("Names");
        ini.WriteString("Names", "0", "b");
        ini.WriteString("Names", "1", "c");
        // Not yet on disk, but visible to this object.
        EXPECT_EQ(ReadFileBytes(path), "[Names]\n0=a\n");
        EXPECT_EQ(ini.ReadString("Names", "1", ""), "c");
    }
    EXPECT_EQ(ReadFileBytes(path), "[Names]\n0=b\n1=c\n");

    try {
        TIniUpdate update(ini);
        ini.EraseSection("Names");
        // Leaving the scope through an exception drops the pending changes from the object too,
        // not just from the disk: the read at the end finds the old value again.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadFileBytes(path), "[Names]\n0=b\n1=c\n");
    EXPECT_EQ(ini.ReadString("Names", "0", ""), "b");
}

TEST_F(IniFileTest, FailedWriteRaisesAndKeepsFile)
{
    TIniFile ini(dir / "missing-folder/kestro.ini");
    EXPECT_THROW(ini.WriteString("Main", "Version", "1"), EInOutError);
    // The value whose write failed must not linger in memory, so the default comes back.
    EXPECT_EQ(ini.ReadString("Main", "Version", "none"), "none");

    // A file that exists but cannot be read is never replaced: its content would be lost.
    const std::string folder = dir / "folder.ini";
    // A folder at the path exists but cannot be read as a file, which separates this case from a
    // missing file that a write may create.
    std::filesystem::create_directory(folder);
    TIniFile notAFile(folder);
    EXPECT_THROW(notAFile.WriteString("Main", "Version", "1"), EInOutError);
    EXPECT_TRUE(DirectoryExists(folder));

    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteFileBytes(path, "[Main]\nVersion=1\n");
    ::chmod(path.c_str(), 0);
    TIniFile locked(path);
    EXPECT_THROW(locked.WriteString("Main", "Other", "2"), EInOutError);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadFileBytes(path), "[Main]\nVersion=1\n");
}

TEST_F(IniFileTest, ReadsWhileAnotherThreadWrites)
{
    TIniFile ini(path);
    ini.WriteString("AreaList", "SortType", "E");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            // The default is an empty string, so a read that met a missing or half-written file
            // would count as bad.
            const std::string v = ini.ReadString("AreaList", "SortType", "");
            if (v != "E" && v != "TE") ++bad;
        }
    });
    // Alternating the values makes each pass a real write, since writing an unchanged value writes
    // nothing. The first pass writes TE over the E stored above.
    for (int i = 0; i < 50; ++i) ini.WriteString("AreaList", "SortType", i % 2 ? "E" : "TE");
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
