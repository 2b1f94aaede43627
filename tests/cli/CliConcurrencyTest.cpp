// Several kestro-cli processes post to one *.MSG area, one Squish and one JAM base at once: every
// message is stored once, each printed number names the poster's own message, and the base is
// consistent as other readers of the format check it. In the *.MSG and JAM areas a real tosser,
// CrashMail II, tosses packets into the same area meanwhile.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "JamCheck.h"
#include "SquishCheck.h"
#include "TestUtil.h"

using namespace testutil;

namespace {

constexpr int kWriters = 4;
constexpr int kPostsEach = 15;
constexpr int kTossRounds = 8;
constexpr int kPacketsPerRound = 5;

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

std::string Format8Hex(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(i));
    return name;
}

bool HaveCrashMail()
{
    return std::system(
               "command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") ==
           0;
}

class CliConcurrency : public ::testing::TestWithParam<const char*> {
protected:
    std::string Style() const { return GetParam(); }
    std::string BasePath() const { return Style() == "msg" ? dir / "area" : dir / "area/base"; }

    // A script line that posts one message; its printed number goes to `printed`.
    std::string PostLine(const std::string& subject, const std::string& printed) const
    {
        return Quote(KESTRO_CLI) + " post " + Style() + " " + Quote(BasePath()) +
               " --from Writer --from-addr 2:5020/1 --to All --subject " + subject +
               " </dev/null >>" + printed + " 2>>" + Quote(dir / "errors.txt");
    }

    // Runs the kestro-cli writers at once, with `also` (more shell lines) beside them. With
    // `seed` a first message is posted before, so that they meet at a base that exists; without
    // it the first writers create the base together.
    void RunWriters(bool seed, const std::string& also = "")
    {
        std::filesystem::create_directories(dir / "area");
        std::string script = seed ? PostLine("seed", "/dev/null") + " || exit 1\n" : "";
        for (int w = 0; w < kWriters; ++w)
            script += "(for j in $(seq 1 " + std::to_string(kPostsEach) + "); do " +
                      PostLine("w" + std::to_string(w) + "-$j",
                               Quote(dir / ("printed" + std::to_string(w) + ".txt"))) +
                      " || exit 1; done) &\n";
        script += also + "wait\n";
        WriteFileBytes(dir / "writers.sh", script);
        ASSERT_EQ(std::system(("sh " + Quote(dir / "writers.sh")).c_str()), 0)
            << ReadFileBytes(dir / "errors.txt");
        EXPECT_EQ(ReadFileBytes(dir / "errors.txt"), "");
    }

    // The subjects as stored, by position.
    std::map<int, std::string> StoredSubjects()
    {
        const std::string dump = dir / "dump.txt";
        EXPECT_EQ(std::system((Quote(KESTRO_CLI) + " dump " + Style() + " " + Quote(BasePath()) +
                               " --json >" + Quote(dump))
                                  .c_str()),
                  0);
        std::map<int, std::string> byNumber;
        std::istringstream lines(ReadFileBytes(dump));
        for (std::string line; std::getline(lines, line);) {
            const int n = std::stoi(line.substr(5));
            const size_t at = line.find("\"subject\":\"") + 11;
            byNumber[n] = line.substr(at, line.find('"', at) - at);
        }
        return byNumber;
    }

    // Checks that each number a writer printed names its own message. `replaced` says whether a
    // message missing from the base may have been replaced by a tossed one; the count of those
    // is returned.
    int ExpectPrintedNumbersAreTheWritersOwn(const std::map<int, std::string>& byNumber,
                                             const std::map<std::string, int>& seen, bool replaced)
    {
        int lost = 0;
        for (int w = 0; w < kWriters; ++w) {
            std::istringstream printed(
                ReadFileBytes(dir / ("printed" + std::to_string(w) + ".txt")));
            int j = 0;
            for (std::string number; std::getline(printed, number);) {
                ++j;
                const std::string own = "w" + std::to_string(w) + "-" + std::to_string(j);
                const auto at = byNumber.find(std::stoi(number));
                const std::string there = at == byNumber.end() ? "" : at->second;
                if (replaced && there.rfind("cm-", 0) == 0 && !seen.count(own)) {
                    ++lost;
                    continue;
                }
                EXPECT_EQ(there, own) << "printed " << number;
            }
            EXPECT_EQ(j, kPostsEach);
        }
        return lost;
    }

    void ExpectConsistent()
    {
        if (Style() == "squish") {
            EXPECT_EQ(SquishCheck(BasePath()), "");
        }
        if (Style() == "jam") {
            EXPECT_EQ(JamCheck(BasePath()), "");
        }
        if (Style() == "msg") {
            // Every file is a message under its number: no temporary file is left behind.
            for (const auto& [name, bytes] : TreeBytes(BasePath())) {
                const size_t digits = name.find_first_not_of("0123456789");
                EXPECT_TRUE(digits > 0 && digits != std::string::npos &&
                            name.substr(digits) == ".msg")
                    << name;
                EXPECT_GT(bytes.size(), 190u) << name;
            }
        }
    }

    TTempDir dir;
};

// The writers meet at a base that none has created yet.
TEST_P(CliConcurrency, EveryMessageOnceAndEachNumberTheWritersOwn)
{
    RunWriters(false);
    const std::map<int, std::string> byNumber = StoredSubjects();
    std::map<std::string, int> seen;
    for (const auto& [n, subject] : byNumber) ++seen[subject];
    EXPECT_EQ(byNumber.size(), static_cast<size_t>(kWriters * kPostsEach));
    for (const auto& [subject, times] : seen) EXPECT_EQ(times, 1) << subject;
    EXPECT_EQ(ExpectPrintedNumbersAreTheWritersOwn(byNumber, seen, false), 0);
    ExpectConsistent();
}

// CrashMail tosses packets made with its crashwrite tool into the area, round after round, while
// the kestro-cli writers post. Kestro never replaces a tossed message and the JAM writers of
// both programs share the lock, so every message is there once. In a *.MSG area CrashMail checks
// that a number is free and then creates the file with truncation: a message Kestro stores under
// that number in between is replaced by the tossed one. Only such a message may be missing.
TEST_P(CliConcurrency, WithTheTosserAsASecondWriterEveryMessageOnce)
{
    if (Style() == "squish") GTEST_SKIP() << "CrashMail writes no Squish bases";
    if (!HaveCrashMail())
        GTEST_SKIP() << "crashmail and crashwrite are not installed (scripts/setup installs "
                        "them); the tosser is left out as a second writer";
    for (const char* d : {"in", "out", "tmp", "pkt", "bad"})
        std::filesystem::create_directories(dir / d);
    const std::string p = dir.Path;
    WriteFileBytes(
        dir / "cm.prefs",
        "SYSOP \"Peer Sysop\"\nLOGFILE \"" + p + "/cm.log\"\nLOGLEVEL 1\n" + "DUPEFILE \"" + p +
            "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n" + "INBOUND \"" + p +
            "/in\"\nOUTBOUND \"" + p + "/out\"\nTEMPDIR \"" + p + "/tmp\"\nCREATEPKTDIR \"" + p +
            "/tmp\"\nPACKETDIR \"" + p + "/pkt\"\n" + "STATSFILE \"" + p +
            "/stats\"\nAKA 2:5020/9999\nNODE 2:5020/100 \"\" \"\"\n" +
            "AREA \"BAD\" 2:5020/9999 MSG \"" + p + "/bad\"\n" + "AREA \"TEST.ECHO\" 2:5020/9999 " +
            (Style() == "msg" ? "MSG" : "JAM") + " \"" + BasePath() + "\"\n");
    WriteFileBytes(dir / "body.txt", "Tossed while Kestro posts.\n");
    // The packets of each round wait in a folder of their own; crashwrite names a packet after
    // the time, so each is renamed to a name of its own (eight hexadecimal digits).
    std::string make;
    for (int r = 0; r < kTossRounds; ++r)
        for (int k = 0; k < kPacketsPerRound; ++k) {
            const int i = r * kPacketsPerRound + k + 1;
            const std::string one = dir / ("made/" + std::to_string(i));
            make += "mkdir -p " + Quote(one) + " && crashwrite DIR " + Quote(one) +
                    " FROMNAME 'Alice Peer' FROMADDR 2:5020/100 TONAME All SUBJECT cm-" +
                    std::to_string(i) + " AREA TEST.ECHO ORIGIN Uplink TEXT " +
                    Quote(dir / "body.txt") +
                    " PKTFROMADDR 2:5020/100 PKTTOADDR 2:5020/9999 >/dev/null && mkdir -p " +
                    Quote(dir / ("round" + std::to_string(r))) + " && mv " + Quote(one) +
                    "/*.pkt " + Quote(dir / ("round" + std::to_string(r))) + "/" + Format8Hex(i) +
                    ".pkt || exit 1\n";
        }
    WriteFileBytes(dir / "make.sh", make);
    ASSERT_EQ(std::system(("sh " + Quote(dir / "make.sh")).c_str()), 0);

    std::string tosser = "(for r in $(seq 0 " + std::to_string(kTossRounds - 1) + "); do mv " +
                         Quote(p) + "/round$r/*.pkt " + Quote(dir / "in") +
                         "/ && crashmail SETTINGS " + Quote(dir / "cm.prefs") +
                         " TOSS NOSECURITY >>" + Quote(dir / "tosser.txt") +
                         " 2>&1 || exit 1; sleep 0.01; done) &\n";
    RunWriters(true, tosser);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "in")) << ReadFileBytes(dir / "tosser.txt");

    const std::map<int, std::string> byNumber = StoredSubjects();
    std::map<std::string, int> seen;
    for (const auto& [n, subject] : byNumber) ++seen[subject];
    for (const auto& [subject, times] : seen) EXPECT_EQ(times, 1) << subject;
    for (int i = 1; i <= kTossRounds * kPacketsPerRound; ++i)
        EXPECT_EQ(seen.count("cm-" + std::to_string(i)), 1u) << "tossed message " << i;
    EXPECT_EQ(seen.count("seed"), 1u);
    const int lost = ExpectPrintedNumbersAreTheWritersOwn(byNumber, seen, Style() == "msg");
    EXPECT_EQ(byNumber.size(), static_cast<size_t>(1 + kWriters * kPostsEach +
                                                   kTossRounds * kPacketsPerRound - lost));
    if (lost > 0) {
        std::cout << "[ NOTE     ] CrashMail replaced " << lost << " of " << kWriters * kPostsEach
                  << " messages kestro-cli stored meanwhile\n";
        RecordProperty("ReplacedByTheTosser", lost);
    }
    if (Style() == "jam") {
        // CrashMail's JAM library can leave the base's count of active messages below what the
        // index holds (it counts on from the header it read before another writer's append).
        // Kestro reads by the index and mends the count under the lock at its next write.
        ASSERT_EQ(std::system((PostLine("mend", "/dev/null")).c_str()), 0);
    }
    ExpectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Formats, CliConcurrency, ::testing::Values("msg", "squish", "jam"));

}  // namespace
