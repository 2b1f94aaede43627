// kestro-cli index and search: the index of a configuration in the cache folder, its update,
// and the hits as lines and as JSON.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "MsgBase.h"
#include "TestUtil.h"

using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

// Status stays -1 when the shell could not be started or did not exit normally.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Quotes for the shell. A quote inside closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class CliSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Opus base is a folder and must exist before Post opens it; the Squish base is given
        // as a file name without extension.
        std::filesystem::create_directories(dir / "netmail");
        Post(ftn::msOpus, dir / "netmail", "Ivan Petrov", "Привет, это письмо о модеме", 2021);
        Post(ftn::msSquish, dir / "fido", "John Smith", "The modem\tand the tosser", 2023);
        Post(ftn::msSquish, dir / "fido", "Anna", "Nothing here", 2024);
        // The "$" marks a Squish base; the line without it is a folder of messages.
        WriteFileBytes(dir / "areas.bbs",
                       (dir / "netmail") + " NETMAIL\n$" + (dir / "fido") + " FIDO.TECH\n");
        cfg = "--cfg-type areasbbs --cfg " + Quote(dir / "areas.bbs");
    }

    // Opens and closes the base for each message, so it is on disk before kestro-cli reads it. The
    // year sets both the subject and the date.
    static void Post(ftn::TMsgBaseStyle style, const std::string& path, const std::string& from,
                     const std::string& text, int year)
    {
        ftn::TMsgBase base;
        base.SetStyle(style);
        base.SetPathName(path);
        base.SetAreaStyle(ftn::asEcho);
        base.Open();
        ftn::TMailMsg* msg = base.NewMsg();
        msg->FromName = from;
        msg->ToName = "All";
        msg->Subject = "About " + std::to_string(year);
        msg->SetDateWritten(ftn::EncodeDateTime(year, 6, 1, 10, 0, 0));
        msg->GetLines() = {text};
        base.WriteMsg();
        base.Close();
    }

    // The arguments reach the shell as they are, so the caller quotes them.
    TRun Run(const std::string& arguments)
    {
        const std::string errFile = dir / "stderr.txt";
        // The pipe carries standard output only, so errors go to a file. The cache lies in the
        // test's own folder, and no test sees the index of another.
        const std::string cmd = "XDG_CACHE_HOME=" + Quote(dir / "cache") + " " + Quote(KESTRO_CLI) +
                                " " + arguments + " 2>" + Quote(errFile) + " </dev/null";
        TRun r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return r;
        std::array<char, 4096> buf;
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
        // pclose waits for the end of the process, so the error file is complete when it is read
        // next.
        const int status = ::pclose(p);
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Err = testutil::ReadFileBytes(errFile);
        return r;
    }

    TTempDir dir;
    std::string cfg;
};

TEST_F(CliSearchTest, IndexesAndPrintsTheHits)
{
    const TRun index = Run("index " + cfg);
    ASSERT_EQ(index.Status, 0) << index.Err;
    // Quiet without a terminal.
    EXPECT_EQ(index.Out, "");
    EXPECT_EQ(index.Err, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "cache/kestro"),
                            std::filesystem::directory_iterator{}) > 0,
              true);

    // Only the English text matches. Its tab is printed as a space, since tabs separate the
    // columns.
    const TRun hits = Run("search " + cfg + " modem*");
    ASSERT_EQ(hits.Status, 0) << hits.Err;
    EXPECT_EQ(hits.Out,
              "FIDO.TECH\t1\t2023-06-01 10:00:00\tJohn Smith\tAll\tAbout 2023\tThe [modem] and "
              "the tosser\n");
    // The upper case query finds the lower case word, so case is ignored for Cyrillic too. Number
    // and id differ here (1 and 2) and cannot stand in for each other.
    const TRun cyr = Run("search " + cfg + " --json МОДЕМЕ");
    ASSERT_EQ(cyr.Status, 0) << cyr.Err;
    EXPECT_EQ(cyr.Out,
              "{\"area\":\"NETMAIL\",\"number\":1,\"id\":2,\"date\":\"2021-06-01 10:00:00\","
              "\"from\":\"Ivan Petrov\",\"fromAddr\":\"\",\"to\":\"All\",\"toAddr\":\"\","
              "\"subject\":\"About 2021\",\"snippet\":\"Привет, это письмо о [модеме]\"}\n");
    // Both messages of the area are later than 2020; the limit keeps number 2, the newer one.
    const TRun limited = Run("search " + cfg + " --area 'fido.*' --limit 1 since:2020");
    ASSERT_EQ(limited.Status, 0) << limited.Err;
    // "FIDO.TECH" has 9 characters and its tab is at index 9, so the search from 10 finds the end
    // of the number.
    EXPECT_EQ(limited.Out.substr(0, limited.Out.find('\t', 10)), "FIDO.TECH\t2");
    EXPECT_EQ(std::count(limited.Out.begin(), limited.Out.end(), '\n'), 1);
}

TEST_F(CliSearchTest, UpdatesAfterNewMail)
{
    ASSERT_EQ(Run("index " + cfg).Status, 0);
    Post(ftn::msSquish, dir / "fido", "Kurt", "a new modem arrived", 2025);
    // Searching does not update the index: the new message is found only after the next index run.
    EXPECT_EQ(Run("search " + cfg + " arrived").Out, "");
    ASSERT_EQ(Run("index " + cfg).Status, 0);
    // 12 characters are the area, a tab, the number 3 and a tab.
    EXPECT_EQ(Run("search " + cfg + " arrived").Out.substr(0, 12), "FIDO.TECH\t3\t");
    // --rebuild gives the same hits.
    ASSERT_EQ(Run("index " + cfg + " --rebuild").Status, 0);
    EXPECT_EQ(Run("search " + cfg + " arrived").Out.substr(0, 12), "FIDO.TECH\t3\t");
}

TEST_F(CliSearchTest, ReportsBadInputAndUnreadableBases)
{
    // The shell removes the single quotes, so the program gets a query with one double quote.
    const TRun quote = Run("search " + cfg + " '\"unclosed'");
    EXPECT_EQ(quote.Status, 2);
    EXPECT_NE(quote.Err.find("kestro-cli: Unclosed quote: \"unclosed"), std::string::npos)
        << quote.Err;
    EXPECT_EQ(Run("search " + cfg).Status, 2);
    EXPECT_EQ(Run("search " + cfg + " x --limit 0").Status, 2);
    EXPECT_EQ(Run("search " + cfg + " x --order sideways").Status, 2);

    // Nothing is indexed yet in this test: that is no failure, but a hint on stderr and status 0.
    const TRun empty = Run("search " + cfg + " modem");
    EXPECT_EQ(empty.Status, 0);
    EXPECT_NE(empty.Err.find("kestro-cli index builds it"), std::string::npos) << empty.Err;

    WriteFileBytes(dir / "broken.sqd", std::string(300, 'x'));
    WriteFileBytes(dir / "broken.sqi", "");
    // The broken base comes first, so the hit in FIDO.TECH below shows that indexing went on after
    // the skipped area.
    WriteFileBytes(dir / "areas.bbs",
                   "$" + (dir / "broken") + " BROKEN\n$" + (dir / "fido") + " FIDO.TECH\n");
    const TRun index = Run("index " + cfg);
    EXPECT_EQ(index.Status, 0);
    EXPECT_NE(index.Err.find("kestro-cli: warning: BROKEN skipped: "), std::string::npos)
        << index.Err;
    EXPECT_EQ(Run("search " + cfg + " tosser").Out.substr(0, 10), "FIDO.TECH\t");
}

}  // namespace
