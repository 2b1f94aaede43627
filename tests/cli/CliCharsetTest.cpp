// kestro-cli and character sets: --codepage auto|NAME|none, --ibmpc, post --utf8 and the report
// of characters the base's set lacks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "CodePage.h"
#include "TestUtil.h"

using namespace testutil;

namespace {

struct TRun {
    // Stays -1 when the command did not exit normally, for instance when a signal ended it, so it
    // cannot be mistaken for an exit code.
    int Status = -1;
    std::string Out, Err;
};

// `args` goes to the shell as it is, so callers quote paths and values themselves. Standard input
// always comes from a file, empty by default, so a command that reads it cannot wait for a
// terminal.
TRun Cli(const std::string& args, const std::string& input = "")
{
    TTempDir io;
    WriteFileBytes(io / "in", input);
    const std::string cmd = std::string("'") + KESTRO_CLI + "' " + args + " <'" + (io / "in") +
                            "' >'" + (io / "out") + "' 2>'" + (io / "err") + "'";
    const int raw = std::system(cmd.c_str());
    TRun r;
    // std::system returns a wait status and not the exit code, and WEXITSTATUS has a meaning only
    // after WIFEXITED has said yes.
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = ReadFileBytes(io / "out");
    r.Err = ReadFileBytes(io / "err");
    return r;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class CliCharset : public ::testing::Test {
protected:
    // Each call posts to the same base, so the messages of one test add up. Names and subject are
    // passed as UTF-8 whatever the options say about the body.
    TRun Post(const std::string& options, const std::string& body)
    {
        return Cli("post squish '" + base +
                       "' --from 'Иван' --from-addr 2:5020/100 --to All "
                       "--subject 'Привет' " +
                       options,
                   body);
    }
    TTempDir dir;
    // Built from `dir`, which therefore has to be declared first.
    std::string base = dir / "area";
};

TEST_F(CliCharset, PostWritesTheSetWithItsKludgeAndNamesWhatIsLost)
{
    TRun r = Post("--utf8", "Ёлка € ✓\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // CP866 has Ё but neither € nor ✓. The loss is reported on standard error only; the message is
    // still stored and the exit status stays 0.
    r = Post("", "Ёлка € ✓\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "kestro-cli: CP866 lacks these characters, written as \"?\": €✓\n");

    // Without conversion one dump holds both encodings: the first message matches as UTF-8, the
    // second only against text converted to CP866.
    r = Cli("dump squish '" + base + "' --codepage none");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "@CHRS: UTF-8 4\n")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "Ёлка € ✓\n")) << "stored as UTF-8";
    EXPECT_TRUE(Contains(r.Out, "@CHRS: CP866 2\n")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, ftn::TCodePage::Default().FromUtf8("Ёлка ? ?\n")));

    // By default each message is decoded by its own CHRS kludge, so both read correctly side by
    // side.
    r = Cli("dump squish '" + base + "'");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "From:    Иван, 2:5020/100\n")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "Ёлка € ✓\n"));
    EXPECT_TRUE(Contains(r.Out, "Ёлка ? ?\n"));
}

TEST_F(CliCharset, CodepageForcesOneSetAndIbmpcChoosesWhatIbmpcMeans)
{
    const std::string cp866 = ftn::TCodePage::Default().FromUtf8("Съешь же ещё\n");
    // The body is already CP866 and "none" stores it untouched, while the kludge claims IBMPC;
    // what the dumps below show depends only on how that name is read.
    TRun r = Post("--codepage none --kludge 'CHRS: IBMPC 2'", cp866);
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The expected garbling: CP866 bytes read as CP437. "С" is byte 91 in CP866, for example, and
    // comes out as "æ".
    const std::string as437 =
        ftn::TCodePage::Cp437().ToUtf8(ftn::TCodePage::Default().FromUtf8("Съешь же ещё"));
    r = Cli("dump squish '" + base + "'");
    EXPECT_TRUE(Contains(r.Out, as437 + "\n")) << "IBMPC is CP437 unless told otherwise";
    r = Cli("dump squish '" + base + "' --ibmpc CP866");
    EXPECT_TRUE(Contains(r.Out, "Съешь же ещё\n")) << r.Out;
    r = Cli("dump squish '" + base + "' --codepage cp866 --ibmpc CP437");
    EXPECT_TRUE(Contains(r.Out, "Съешь же ещё\n")) << "a forced set overrides the kludge";

    EXPECT_EQ(Cli("dump squish '" + base + "' --codepage auto").Status, 0);
    // An unknown set name is refused with status 2 and not replaced by a default.
    EXPECT_EQ(Cli("dump squish '" + base + "' --ibmpc EBCDIC").Status, 2);
    // The reference base written by another program reads in its own set.
    r = Cli("dump jam '" + FixturePath("jam/cyrillic") + "' --codepage latin-1");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(Contains(r.Out, "Привет")) << "forced LATIN-1";
    r = Cli("dump jam '" + FixturePath("jam/cyrillic") + "'");
    EXPECT_TRUE(Contains(r.Out, "Subject: Привет из Москвы\n")) << r.Out;
}

// With --codepage none the JSON gives each stored byte of 0x80 and above as \u00XX, also where
// the bytes happen to form UTF-8 (F1 A6 A8 AA is U+66A2A as UTF-8), so a script gets them back.
TEST_F(CliCharset, DumpJsonWithoutCodepageGivesEveryByte)
{
    // The first two groups are valid UTF-8 and the last is not, as 8F cannot start a character.
    // All nine bytes must come out as nine separate escapes.
    const std::string body = "\xF1\xA6\xA8\xAA \xD0\x96 \x8F\xE0\xA8\n";
    ASSERT_EQ(Post("--codepage none", body).Status, 0);
    TRun r = Cli("dump squish '" + base + "' --codepage none --json");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(
        Contains(r.Out, "\"\\u00f1\\u00a6\\u00a8\\u00aa \\u00d0\\u0096 \\u008f\\u00e0\\u00a8\""))
        << r.Out;
    // The sender was given as UTF-8, so its first letters "Ив" appear as the byte pairs D0 98 and
    // D0 B2.
    EXPECT_TRUE(Contains(r.Out, "\"from\":\"\\u00d0\\u0098\\u00d0\\u00b2")) << "the name as stored";
}

}  // namespace
