// kestro-cli on JAM bases: every command with the jam style, on a reference base and a new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Status stays -1 when no pipe could be made or the child did not exit normally. No real exit
// status, 0 to 255, looks like that.
struct TResult {
    int Status = -1;
    std::string Out;
};

// Runs kestro-cli with the arguments (no shell) and `input` on its standard input.
TResult RunCli(const std::vector<std::string>& args, const std::string& input = "")
{
    // `in` carries the input to the child and `out` brings its output back. Error output is not
    // redirected, so it appears among the test's own.
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        // execv wants pointers to non-const char, hence the casts. The pointers refer to the
        // strings in `args`, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(KESTRO_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(KESTRO_CLI, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    // By now the parent has closed its copy of the child's output end; with that copy open the
    // loop below would never see the end of the output. Closing in[1] is what tells the child that
    // its input is over.
    TResult r;
    char buf[4096];
    // Reads until the child's end is closed, and does so before waitpid: a child blocked on a full
    // pipe would never exit.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        r.Out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that could not be started shows up as 127, from the _exit after execv; one ended
    // by a signal gives -1.
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Gives each test its own folder with a copy of the reference base, since lastread, delete and
// post write to the base they are given.
class CliJam : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the template has to be a writable string and
        // holds the real folder name afterwards.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-clijam-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        // The four files make up one base and must keep a common name, as the commands are given
        // the path without an extension.
        for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            std::filesystem::copy_file(std::string(KESTRO_TEST_DATA) + "/fixtures/jam/basic" + ext,
                                       Dir + "/basic" + ext);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Dir;
};

// The steps build on each other: the last read set to 4 here is what the deletion further down
// changes to 3.
TEST_F(CliJam, InfoDumpLastReadAndDeleteOnAReferenceBase)
{
    const std::string base = Dir + "/basic";
    TResult r = RunCli({"info", "jam", base, "--user-name", "Sysop"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "{\"count\":5,\"lastRead\":3}\n");

    // dump takes the path of the .jhr file as well as the bare base path used by the other calls.
    r = RunCli({"dump", "jam", base + ".jhr", "--json"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("\"n\":1,\"from\":\"Alice Peer\""), std::string::npos);
    EXPECT_NE(r.Out.find("\"replies\":[2,4]"), std::string::npos);
    EXPECT_NE(r.Out.find("\"SEEN-BY: 5020/100 200 9999\",\"\\u0001PATH: 5020/100\"]"),
              std::string::npos);

    // The value is stored for "Sysop" and read back for "sysop", so the user lookup must ignore
    // case.
    EXPECT_EQ(RunCli({"lastread", "jam", base, "4", "--user-name", "Sysop"}).Status, 0);
    EXPECT_EQ(RunCli({"lastread", "jam", base, "--user-name", "sysop"}).Out, "4\n");

    // Removing message 2 of 5 leaves 4 and moves the later ones down by one, so the last read goes
    // from 4 to 3.
    EXPECT_EQ(RunCli({"delete", "jam", base, "2"}).Status, 0);
    EXPECT_EQ(RunCli({"info", "jam", base, "--user-name", "sysop"}).Out,
              "{\"count\":4,\"lastRead\":3}\n");
    r = RunCli({"dump", "jam", base});
    EXPECT_EQ(r.Out.find("Bob Peer"), std::string::npos);
}

TEST_F(CliJam, PostCreatesABaseAndReplies)
{
    const std::string base = Dir + "/new/area";
    // Only the folder is made here; the files of the base must come from the first post.
    std::filesystem::create_directories(Dir + "/new");
    TResult r =
        RunCli({"post", "jam", base, "--from", "Kestro User", "--from-addr", "2:5020/1", "--to",
                "All", "--subject", "First", "--attr", "Pvt,Dir", "--pid", "kestro-cli"},
               "Hello.\nSecond line.\n");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "1\n");
    EXPECT_TRUE(std::filesystem::exists(base + ".jhr"));
    r = RunCli(
        {"post", "jam", base, "--from", "Other", "--from-addr", "2:5020/2", "--to", "Kestro User",
         "--subject", "Re: First", "--reply-to", "1", "--kludge", "REPLY: 2:5020/1 00000001"},
        "Reply.\n");
    EXPECT_EQ(r.Out, "2\n");
    r = RunCli({"dump", "jam", base, "--json"});
    // Only Pvt and Dir were asked for; post adds Loc itself.
    EXPECT_NE(r.Out.find("\"attrs\":[\"Pvt\",\"Loc\",\"Dir\"]"), std::string::npos) << r.Out;
    // The --pid value becomes a control line ahead of the body, and each line of the input becomes
    // one array element without its line end.
    EXPECT_NE(r.Out.find("\"\\u0001PID: kestro-cli\",\"Hello.\",\"Second line.\"]"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\"replyTo\":1"), std::string::npos);
    EXPECT_NE(r.Out.find("\"\\u0001REPLY: 2:5020/1 00000001\""), std::string::npos);
}

// JAM keeps the values of MSGID, PID and other id subfields as raw bytes of the base's code page;
// the JSON output escapes what is no UTF-8 instead of passing it out raw.
TEST_F(CliJam, JsonOutputIsValidUtf8WhateverTheStoredBytes)
{
    const std::string base = Dir + "/raw";
    // With the code page "none" the bytes 8f and e0 reach the base unconverted. Together they are
    // no valid UTF-8, which is what the dump has to cope with.
    const TResult post =
        RunCli({"post", "jam", base, "--from", "A", "--from-addr", "2:5020/1", "--to", "B",
                "--subject", "S", "--kludge", "MSGID: 2:5020/1 \x8f\xe0\x01", "--codepage", "none"},
               "text\n");
    ASSERT_EQ(post.Status, 0);
    const TResult dump = RunCli({"dump", "jam", base, "--json"});
    ASSERT_EQ(dump.Status, 0);
    EXPECT_NE(dump.Out.find("\"\\u0001MSGID: 2:5020/1 \\u008f\\u00e0\""), std::string::npos)
        << dump.Out;
    // The loop variable is unsigned because a signed char from 0x80 up would be negative and pass
    // the comparison.
    for (unsigned char c : dump.Out) EXPECT_LT(c, 0x80) << "only escapes carry the raw bytes";
}

}  // namespace
