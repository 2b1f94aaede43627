// Several kestro-cli processes post to one *.MSG area, one Squish and one JAM base at once: every
// message is stored once, each printed number names the poster's own message, and the base is
// consistent as other readers of the format check it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <sstream>

#include "JamCheck.h"
#include "SquishCheck.h"
#include "TestUtil.h"

using namespace testutil;

namespace {

constexpr int kWriters = 4;
constexpr int kPostsEach = 15;

class CliConcurrency : public ::testing::TestWithParam<const char*> {};

TEST_P(CliConcurrency, EveryMessageOnceAndEachNumberTheWritersOwn)
{
    const std::string style = GetParam();
    TTempDir dir;
    const std::string base = style == "msg" ? dir.Path : dir / "area";
    // The writers meet at a base that exists; two creating the same base at once is left out.
    std::string script = "'" + std::string(KESTRO_CLI) + "' post " + style + " '" + base +
                         "' --from Writer --from-addr 2:5020/1 --to All --subject seed "
                         "</dev/null >/dev/null || exit 1\n";
    for (int w = 0; w < kWriters; ++w)
        script += "(for j in $(seq 1 " + std::to_string(kPostsEach) + "); do '" + KESTRO_CLI +
                  "' post " + style + " '" + base +
                  "' --from Writer --from-addr 2:5020/1 --to All --subject w" + std::to_string(w) +
                  "-$j </dev/null >>'" + dir.Path + "/printed" + std::to_string(w) + ".txt' 2>>'" +
                  dir.Path + "/errors.txt' || exit 1; done) &\n";
    script += "wait\n";
    WriteFileBytes(dir / "writers.sh", script);
    ASSERT_EQ(std::system(("sh '" + (dir / "writers.sh") + "'").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "errors.txt"), "");

    // The subjects as stored, by position.
    const std::string dump = dir / "dump.txt";
    ASSERT_EQ(std::system(("'" + std::string(KESTRO_CLI) + "' dump " + style + " '" + base +
                           "' --json >'" + dump + "'")
                              .c_str()),
              0);
    std::map<int, std::string> byNumber;
    std::map<std::string, int> seen;
    std::istringstream lines(ReadFileBytes(dump));
    for (std::string line; std::getline(lines, line);) {
        const int n = std::stoi(line.substr(5));
        const size_t at = line.find("\"subject\":\"") + 11;
        const std::string subject = line.substr(at, line.find('"', at) - at);
        byNumber[n] = subject;
        ++seen[subject];
    }
    EXPECT_EQ(byNumber.size(), static_cast<size_t>(kWriters * kPostsEach + 1));
    for (const auto& [subject, times] : seen) EXPECT_EQ(times, 1) << subject;
    for (int w = 0; w < kWriters; ++w) {
        std::istringstream printed(ReadFileBytes(dir / ("printed" + std::to_string(w) + ".txt")));
        int j = 0;
        for (std::string number; std::getline(printed, number);) {
            ++j;
            EXPECT_EQ(byNumber[std::stoi(number)],
                      "w" + std::to_string(w) + "-" + std::to_string(j))
                << "printed " << number;
        }
        EXPECT_EQ(j, kPostsEach);
    }
    if (style == "squish") EXPECT_EQ(SquishCheck(base), "");
    if (style == "jam") EXPECT_EQ(JamCheck(base), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, CliConcurrency, ::testing::Values("msg", "squish", "jam"));

}  // namespace
