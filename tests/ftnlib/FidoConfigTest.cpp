/*
 * Feeds husky-style configuration text through ParseFidoConfig, ReadFidoConfig and TAreaList, then
 * compares the resulting areas and warnings with expected text. AreaLine flattens an area to one
 * line, so a string comparison covers fields, order and count together. The table tests parse
 * strings with a fixed environment and a file reader that fails, while the include and reference
 * tests write files to a temporary folder and read them from disk. Faulty lines become warnings
 * and reading goes on; a main file that cannot be opened throws EAreaListError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "AreaList.h"
#include "FidoConfig.h"
#include "FtnUtil.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

// Uses the base names that stand in the expected texts. A style outside these three becomes "?",
// so it shows up as a mismatch instead of passing for a known base.
const char* StyleText(TMsgBaseStyle s)
{
    switch (s) {
        case msOpus:
            return "Msg";
        case msSquish:
            return "Squish";
        case msJAM:
            return "Jam";
        default:
            return "?";
    }
}

// Bad and dupe areas have no kind of their own here: whatever is neither netmail nor echo reads as
// local.
const char* KindText(TAreaStyle s)
{
    return s == asNetmail ? "netmail" : s == asEcho ? "echo" : "local";
}

// One area as "TAG|TYPE|KIND|PATH|GROUP|AKA|DESCRIPTION".
std::string AreaLine(const TCfgArea& a)
{
    // The address is printed without its domain, and left empty when the area has none, so an
    // unset address cannot be mistaken for a parsed one.
    return a.Name + "|" + StyleText(a.Style) + "|" + KindText(a.AreaStyle) + "|" + a.Path + "|" +
           a.Group + "|" + (a.HasAka ? a.Aka.AsString() : "") + "|" + a.Description;
}

std::string AreaLines(const TTosserConfig& cfg)
{
    std::string out;
    for (const TCfgArea& a : cfg.Areas) out += AreaLine(a) + "\n";
    return out;
}

// Keeps the order in which the parser reported the warnings, so the tests check that order as well
// as the wording.
std::string WarningLines(const TTosserConfig& cfg)
{
    std::string out;
    for (const std::string& w : cfg.Warnings) out += w + "\n";
    return out;
}

// Cuts the table tests off from the machine they run on: one known environment variable exists and
// no file can be read.
TFidoConfigOptions TestOptions()
{
    TFidoConfigOptions o;
    o.GetEnv = [](const std::string& name, std::string& value) {
        // The lookup ignores ASCII case, which lets the table write [kestro_env_dir] and still get
        // /env.
        if (!SameTextAscii(name, "KESTRO_ENV_DIR")) return false;
        value = "/env";
        return true;
    };
    o.ReadFile = [](const std::string&, std::string&) { return false; };
    return o;
}

// ---------------------------------------------------------------- lines and their areas

struct TLinesRow {
    const char* Name;
    // Lines count from 1, so a warning that starts with f:5 is about the fifth line of this text.
    const char* Text;
    const char* Areas;     // AreaLine of each area, one a line
    const char* Warnings;  // one a line, "f:LINE: text"
};

// How much a faulty line loses depends on the fault. An unknown option such as -frob is reported
// and the area kept, but an unknown base or a -b without a value drops the area. EchoAreaDefaults
// -b Hudson is reported yet still counts as a defaults line, which is why area W after it gets Msg
// instead of Squish.
class FidoConfigLines : public ::testing::TestWithParam<TLinesRow> {};

TEST_P(FidoConfigLines, ReadsTheAreasAsTheHuskyParserDoes)
{
    // Variables are expanded during this call, with names matched in any case. An unset one
    // becomes empty text and a warning, so [Nope]/c gives the path /c. A set without a value
    // removes the variable, so [MAIL] is unset again afterwards.
    const TTosserConfig cfg = ParseFidoConfig(GetParam().Text, "f", TestOptions());
    EXPECT_EQ(AreaLines(cfg), GetParam().Areas);
    EXPECT_EQ(WarningLines(cfg), GetParam().Warnings);
}

// With no base given an area is Squish, but after an EchoAreaDefaults line, even OFF, echo areas
// get Msg while netmail and local areas stay Squish. A later EchoAreaDefaults replaces the earlier
// one whole: after -b Jam -g Z, the line -g Y leaves area B with Msg, group Y and no description.
// Passthrough areas vanish without a warning. The first Address serves areas above it too. An if
// that cannot be understood counts as false, and one left open is reported at the line that opened
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, FidoConfigLines,
    ::testing::Values(
        TLinesRow{"EveryOption",
                  "Address 2:463/77\n"
                  "EchoArea Su.Kestro.Dev /m/Su.Kestro.Dev -b Jam -a 2:463/77.1 -g X "
                  "-d \"Two words\" 2:463/1 2:463/2 -r -w\n",
                  "Su.Kestro.Dev|Jam|echo|/m/Su.Kestro.Dev|X|2:463/77.1|Two words\n", ""},
        TLinesRow{"OptionsSkippedByTheirArity",
                  "EchoArea T /m/t -dupeCheck move -dupeHistory 14 -p 30 -lr 1 -lw 2 -$m 500 "
                  "-tinySB -hide -killSB -sbadd(1/2 3/4) -nopause -g G 2:463/1 -def\n",
                  "T|Squish|echo|/m/t|G||\n", ""},
        TLinesRow{"BaseTypesInAnyCase",
                  "EchoArea A /a -b SQUISH\nEchoArea B /b -b jam\nEchoArea C /c -b MsG\n",
                  "A|Squish|echo|/a|||\nB|Jam|echo|/b|||\nC|Msg|echo|/c|||\n", ""},
        TLinesRow{"KindsAndKeywordCase",
                  "NETMAILAREA Net /n -b msg\nnetarea Net2 /n2\nBADAREA Bad /b -b Jam\n"
                  "dupeArea Dupes /d -b Jam\nlocalarea Notes /l -b Jam\n",
                  "Net|Msg|netmail|/n|||\nNet2|Squish|netmail|/n2|||\nBad|Jam|local|/b|||\n"
                  "Dupes|Jam|local|/d|||\nNotes|Jam|local|/l|||\n",
                  ""},
        TLinesRow{"PassthroughHasNoBase",
                  "EchoArea P1 Passthrough -d \"x\"\nEchoArea P2 /p2 -b PassThrough\n"
                  "EchoArea P3 passthrough\n",
                  "", ""},
        TLinesRow{"SquishBeforeDefaultsMsgAfterEvenOff",
                  "EchoArea A /a\nLocalArea L /l\nEchoAreaDefaults OFF\nEchoArea B /b\n"
                  "NetmailArea N /n\nLocalArea L2 /l2\n",
                  "A|Squish|echo|/a|||\nL|Squish|local|/l|||\nB|Msg|echo|/b|||\n"
                  "N|Squish|netmail|/n|||\nL2|Squish|local|/l2|||\n",
                  ""},
        TLinesRow{"DefaultsMergedOwnOptionsWin",
                  "EchoAreaDefaults -b Jam -g Z -d \"default\" 2:463/1\n"
                  "EchoArea A /a -g Q\nBadArea Bad /bad\nDupeArea Dupe /dupe -b Squish\n"
                  "NetmailArea N /n\nEchoAreaDefaults -g Y\nEchoArea B /b\n"
                  "EchoAreaDefaults off\nEchoArea C /c\n",
                  "A|Jam|echo|/a|Q||default\nBad|Jam|local|/bad|Z||default\n"
                  "Dupe|Squish|local|/dupe|Z||default\nN|Squish|netmail|/n|||\n"
                  "B|Msg|echo|/b|Y||\nC|Msg|echo|/c|||\n",
                  ""},
        TLinesRow{"MainAkaIsTheFirstAddressWhereverItStands",
                  "EchoArea A /a\nAddress 2:463/77@fidonet\nAddress 21:2/150\n"
                  "EchoArea B /b -a 21:2/150\nEchoArea C /c -a nonsense\n",
                  "A|Squish|echo|/a||2:463/77|\nB|Squish|echo|/b||21:2/150|\n"
                  "C|Squish|echo|/c||2:463/77|\n",
                  "f:5: invalid address nonsense; area C takes the main address\n"},
        TLinesRow{"Comments",
                  "# a comment\n  # indented\nEchoArea A /a # trailing\n"
                  "EchoArea C#.Talk /m/c#t -d \"C# talk\"#x\n",
                  "A|Squish|echo|/a|||\nC#.Talk|Squish|echo|/m/c#t|||C# talk\n", ""},
        TLinesRow{"CommentChar",
                  "commentChar ;\nEchoArea A /a#1 ; the comment\n; whole line\n"
                  "CommentChar #\nEchoArea B /b # again\n",
                  "A|Squish|echo|/a#1|||\nB|Squish|echo|/b|||\n", ""},
        TLinesRow{"Variables",
                  "set Base=/srv\nset MAIL=[base]/mail\nset Q=\"/quoted dir\"\n"
                  "EchoArea A [Mail]/a\nEchoArea B [kestro_env_dir]/b\nEchoArea C [Nope]/c\n"
                  "EchoArea D /d -d \"[q]\"\nset MAIL\nEchoArea E [MAIL]/e\n",
                  "A|Squish|echo|/srv/mail/a|||\nB|Squish|echo|/env/b|||\n"
                  "C|Squish|echo|/c|||\nD|Squish|echo|/d|||/quoted dir\nE|Squish|echo|/e|||\n",
                  "f:6: variable Nope is not set\nf:9: variable MAIL is not set\n"},
        TLinesRow{"IfElseBranches",
                  "if \"[module]\"==\"hpt\"\nEchoArea H /h\nelseif [MODULE]==Kestro\n"
                  "EchoArea K /k\nelse\nEchoArea E /e\nendif\n"
                  "IF \"a\" != \"a\"\nEchoArea X /x\nELSE\nEchoArea Y /y\nENDIF\n"
                  "ifdef module\nEchoArea M /m\nendif\nifndef NOT_SET_ANYWHERE\nEchoArea N /n\n"
                  "endif\nifdef NOT_SET_ANYWHERE\nif 1==1\nEchoArea Z /z\nelse\nEchoArea Z2 /z2\n"
                  "endif\nendif\nif [module]=~kes*\nEchoArea P /p\nendif\n"
                  "if not x==y\nEchoArea Q /q\nendif\n",
                  "K|Squish|echo|/k|||\nY|Squish|echo|/y|||\nM|Squish|echo|/m|||\n"
                  "N|Squish|echo|/n|||\nP|Squish|echo|/p|||\nQ|Squish|echo|/q|||\n",
                  ""},
        TLinesRow{"ConditionalFaults",
                  "endif\nelse\nif nonsense\nEchoArea A /a\nendif\nif 1==1\nEchoArea B /b\n",
                  "B|Squish|echo|/b|||\n",
                  "f:1: endif without if\nf:2: else without if\nf:3: bad if expression "
                  "nonsense\nf:6: if without endif\n"},
        TLinesRow{"BacktickLineSkippedNeverRun",
                  "EchoArea A /a\nset X=`touch /tmp/kestro-must-not-exist`\n"
                  "EchoArea B `echo /b`\nEchoArea C /c -d \"it`s fine\"\n",
                  "A|Squish|echo|/a|||\nC|Squish|echo|/c|||it`s fine\n",
                  "f:2: command substitution is not run; line skipped\n"
                  "f:3: command substitution is not run; line skipped\n"},
        TLinesRow{"BrokenLineAmongGoodOnes",
                  "EchoArea A /a -b Jam\nEchoArea B /b -b Hudson\nEchoArea C /c\n",
                  "A|Jam|echo|/a|||\nC|Squish|echo|/c|||\n",
                  "f:2: unknown base type Hudson; area B skipped\n"},
        TLinesRow{"LinesThatCannotBeUnderstood",
                  "Frobnicate yes\nEchoArea\nEchoArea OnlyTag\nEchoArea T -b Jam\n"
                  "EchoArea U /u -frob\nEchoArea V /v -b\nEchoAreaDefaults -b Hudson\n"
                  "EchoArea W /w\nInbound /in\nLink Uplink\nAka 2:463/1\nPassword x\n",
                  "U|Squish|echo|/u|||\nW|Msg|echo|/w|||\n",
                  "f:1: unknown keyword Frobnicate\nf:2: EchoArea without an area tag\n"
                  "f:3: area OnlyTag has no path\nf:4: area T has no path\n"
                  "f:5: unknown option -frob\nf:6: option -b needs a value; area V skipped\n"
                  "f:7: unknown base type Hudson\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first SysOp line wins over later ones, and the spaces between keyword and name are not part
// of the name.
TEST(FidoConfig, SysopAndEchoTossLog)
{
    const TTosserConfig cfg = ParseFidoConfig(
        "SysOp   Olga Nodeop\nSysop Second Name\nset L=/var/log\nEchoTossLog [L]/toss.log\n", "f",
        TestOptions());
    EXPECT_EQ(cfg.Sysop, "Olga Nodeop");
    EXPECT_EQ(cfg.EchoTossLog, "/var/log/toss.log");
    EXPECT_TRUE(cfg.Warnings.empty());
}

// ---------------------------------------------------------------- includes

TEST(FidoConfig, IncludeChainsWithVariablesAndRelativeNames)
{
    TTempDir dir;
    // Reads the same file twice, one after the other. That is allowed, because the first reading
    // has ended before the second starts, so B and C appear again after D.
    WriteFileBytes(dir / "config", "set ETC=" + dir.Path +
                                       "/etc\nEchoArea A /a\ninclude [ETC]/one\nEchoArea D /d\n"
                                       "include [ETC]/one\n");
    // The second file names the third relative to its own folder, and opens a block the parent
    // does not see.
    WriteFileBytes(dir / "etc/one", "EchoArea B /b\ninclude sub/two\nif 1==2\n");
    // Found only if the name is taken relative to etc, the folder of the including file, and not
    // to the folder of the main one.
    WriteFileBytes(dir / "etc/sub/two", "EchoArea C /c\n");
    const TTosserConfig cfg = ReadFidoConfig(dir / "config");
    std::vector<std::string> names;
    for (const TCfgArea& a : cfg.Areas) names.push_back(a.Name);
    // D proves that the false if left open in etc/one ends with that file; if it leaked into the
    // parent, D and all after it would be skipped.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "B", "C"}));
    EXPECT_EQ(WarningLines(cfg), dir.Path + "/etc/one:3: if without endif\n" + dir.Path +
                                     "/etc/one:3: if without endif\n");
}

// A file still being read may not be entered again, whether directly or through another file. The
// refused include costs one warning, and reading continues with the next line.
TEST(FidoConfig, SelfIncludeIsRefusedNotALoop)
{
    TTempDir dir;
    WriteFileBytes(dir / "config", "EchoArea A /a\ninclude more\nEchoArea C /c\n");
    // The first include spells the main file as ./config, so comparing the names as plain text
    // would miss the loop. The second one includes the file itself.
    WriteFileBytes(dir / "more", "EchoArea B /b\ninclude ./config\ninclude more\n");
    WriteFileBytes(dir / "itself", "include itself\nEchoArea S /s\n");
    const TTosserConfig cfg = ReadFidoConfig(dir / "config");
    // C comes after the include in the main file, so it shows that reading returned there once
    // both includes in more had been refused.
    EXPECT_EQ(AreaLines(cfg), "A|Squish|echo|/a|||\nB|Squish|echo|/b|||\nC|Squish|echo|/c|||\n");
    EXPECT_EQ(WarningLines(cfg),
              dir.Path + "/more:2: include " + dir.Path + "/./config: the file includes itself\n" +
                  dir.Path + "/more:3: include " + dir.Path + "/more: the file includes itself\n");
    // The main file counts as open from the start: its include is refused on the first line, and S
    // is read once.
    const TTosserConfig self = ReadFidoConfig(dir / "itself");
    EXPECT_EQ(self.Areas.size(), 1u);
    EXPECT_EQ(self.Warnings.size(), 1u);
}

TEST(FidoConfig, IncludesThatMultiplyAreCut)
{
    // Each file includes the next twice: read in full, the last one would be read 2048 times.
    TTempDir dir;
    // Eleven files with two includes give 2^11 = 2048 readings of f11.
    for (int i = 0; i < 11; ++i)
        WriteFileBytes(
            dir / ("f" + std::to_string(i)),
            "include f" + std::to_string(i + 1) + "\ninclude f" + std::to_string(i + 1) + "\n");
    WriteFileBytes(dir / "f11", "EchoArea A /a\n");
    // No file here includes itself, even indirectly, so the check for self-includes cannot stop
    // the growth; a limit on the number of includes has to.
    const TTosserConfig cfg = ReadFidoConfig(dir / "f0");
    // Checks that something was cut without fixing the limit, so the limit can change as long as
    // it stays low enough to stop this chain.
    EXPECT_LT(cfg.Areas.size(), 2048u);
    ASSERT_FALSE(cfg.Warnings.empty());
    EXPECT_NE(cfg.Warnings.front().find(": too many includes"), std::string::npos);
}

TEST(FidoConfig, MissingIncludeIsAWarningMissingMainFileAnError)
{
    TTempDir dir;
    // The second include names a folder, which must be reported like a missing file and not be
    // read as an empty one.
    WriteFileBytes(dir / "config",
                   "include /no/such/file\ninclude " + dir.Path + "\nEchoArea A /a\n");
    const TTosserConfig cfg = ReadFidoConfig(dir / "config");
    EXPECT_EQ(cfg.Areas.size(), 1u);
    EXPECT_EQ(WarningLines(cfg), dir.Path +
                                     "/config:1: include /no/such/file: cannot open the "
                                     "file\n" +
                                     dir.Path + "/config:2: include " + dir.Path +
                                     ": cannot open the file\n");
    try {
        // Without its main file there is no configuration to return, so this is an exception
        // instead of a warning.
        ReadFidoConfig(dir / "none");
        FAIL() << "no error";
    } catch (const EAreaListError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open " + dir / "none");
    }
}

// ---------------------------------------------------------------- the reference configuration

// The areas the husky tosser's own parser lists for the fixture, as AreaLine texts with the
// folder put in for [BASEDIR]. Its list is grouped by kind; the area list keeps the file order.
std::vector<std::string> ExpectedFixtureAreas(const std::string& baseDir)
{
    std::vector<std::string> out;
    std::istringstream in(
        testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/expected.tsv")));
    std::string line;
    // Columns in order: tag, kind, base, path, group, address, description. A line needs all
    // seven, since they are indexed below without a check.
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t pos = 0;
        // Split by hand so that an empty last column is kept: a line ending in a tab still yields
        // an empty description, where getline with a tab delimiter would drop it.
        for (;;) {
            const size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos) break;
            pos = tab + 1;
        }
        // The parser under test leaves passthrough areas out, so they are taken out of the
        // expected list as well.
        if (f[2] == "Passthrough") continue;
        std::string path = f[3];
        // 9 is the length of "[BASEDIR]"; the rest of the path, with its leading slash, is kept.
        if (StartsWith(path, "[BASEDIR]")) path = baseDir + path.substr(9);
        // Folds the remaining kinds into local, just as KindText does, so both sides use the same
        // three words.
        const std::string kind = f[1] == "netmail" ? "netmail" : f[1] == "echo" ? "echo" : "local";
        // A lone "-" stands for no group in the file, while AreaLine writes an empty field.
        out.push_back(f[0] + "|" + f[2] + "|" + kind + "|" + path + "|" +
                      (f[4] == "-" ? "" : f[4]) + "|" + f[5] + "|" + f[6]);
    }
    return out;
}

TEST(FidoConfig, ReadsTheReferenceConfigurationLikeTheHuskyParser)
{
    TTempDir dir;
    std::string config = testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/config"));
    const size_t line2 = config.find("set BASEDIR=/srv/fido");
    // Stops here if the fixture no longer has this line, because replace with npos would throw.
    ASSERT_NE(line2, std::string::npos);
    // 21 is the length of the text searched for. Pointing BASEDIR at the temporary folder keeps
    // the paths in the result tied to this run.
    config.replace(line2, 21, "set BASEDIR=" + dir.Path);
    WriteFileBytes(dir / "etc/config", config);
    WriteFileBytes(dir / "etc/more.areas",
                   testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/more.areas")));

    TAreaList list;
    // Given a folder with a trailing slash instead of a file, the list has to find the file named
    // config in it.
    list.LoadConfig(dir.Path + "/etc/", ctFidoConfig);
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i) {
        const TArea& a = *list.GetArea(i);
        TCfgArea c;
        c.Name = a.Name;
        c.Style = a.Style;
        c.AreaStyle = a.AreaStyle;
        c.Path = a.Path;
        c.Group = a.Group;
        c.Aka = a.Aka;
        // Makes AreaLine print the address for each area, matching the expected lines, which carry
        // the address column without a condition.
        c.HasAka = true;
        c.Description = a.Description;
        got.push_back(AreaLine(c));
    }
    // File order: the netmail, bad, dupe and local areas stand before the echo areas there.
    ASSERT_EQ(got.size(), 12u);
    // These run before the sort below, which discards the file order. The closing bar in each text
    // makes the whole tag count, not just its beginning.
    EXPECT_EQ(got[0].substr(0, 8), "NetMail|");
    EXPECT_EQ(got[4].substr(0, 12), "Sysop.Notes|");
    EXPECT_EQ(got[11].substr(0, 14), "UA.NODEFAULTS|");
    std::vector<std::string> want = ExpectedFixtureAreas(dir.Path);
    // The two lists come in different orders, so both are sorted; the order itself has been
    // checked above.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(list.Warnings().empty());
    EXPECT_EQ(list.EchoTossLog(), dir.Path + "/log/toss.log");
    EXPECT_EQ(list.SysopName(), "Olga Nodeop");
    // Clearing must also drop settings read from the configuration, or a log path could outlive
    // the areas it belongs to.
    list.Clear();
    EXPECT_TRUE(list.EchoTossLog().empty());
}

// ---------------------------------------------------------------- finding the file

TEST(FidoConfig, EmptyCfgPathFindsTheFileThroughFIDOCONFIG)
{
    const char* old = std::getenv("FIDOCONFIG");
    // Copied because setenv may invalidate the pointer from getenv. The pointer is still tested
    // for null at the end, to tell a variable that was unset from one that was empty.
    const std::string saved = old ? old : "";
    ::setenv("FIDOCONFIG", "/some/where/config", 1);
    EXPECT_EQ(FidoConfigDefaultPath(), "/some/where/config");
    EXPECT_EQ(ResolveCfgPath("", ctFidoConfig), "/some/where/config");
    // A path given by the caller wins over the environment.
    EXPECT_EQ(ResolveCfgPath("/mine", ctFidoConfig), "/mine");
    // FIDOCONFIG is still set here, so the empty result shows that it does not apply to a Squish
    // configuration.
    EXPECT_EQ(ResolveCfgPath("", ctSquish), "");
    ::setenv("CMCONFIGFILE", "/etc/crashmail/crashmail.prefs", 1);
    EXPECT_EQ(ResolveCfgPath("", ctCrashMail), "/etc/crashmail/crashmail.prefs");
    ::unsetenv("CMCONFIGFILE");
    // With its variable gone, an empty path stays empty; FIDOCONFIG is not used in its place.
    EXPECT_EQ(ResolveCfgPath("", ctCrashMail), "");
    if (old)
        ::setenv("FIDOCONFIG", saved.c_str(), 1);
    else
        ::unsetenv("FIDOCONFIG");
}

// The description of B starts with byte 0x8F, which cannot begin a UTF-8 character, so it has to
// be converted. A is valid UTF-8 and must come through byte for byte; converting it as well would
// garble it. Both end up as the same text.
TEST(FidoConfig, AreaListKeepsUtf8AndConvertsOemDescriptions)
{
    TTempDir dir;
    WriteFileBytes(
        dir / "config",
        "EchoArea A /a -d \"\xD0\x9F\xD1\x80\xD0\xB8\"\nEchoArea B /b -d \"\x8F\xE0\xA8\"\n");
    TAreaList list;
    list.LoadConfig(dir / "config", ctFidoConfig);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetArea(0)->Description, "\xD0\x9F\xD1\x80\xD0\xB8");
    EXPECT_EQ(list.GetArea(1)->Description, "\xD0\x9F\xD1\x80\xD0\xB8");
}

}  // namespace
