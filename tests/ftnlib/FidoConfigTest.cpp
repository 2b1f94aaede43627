/*
 * Checks the reader of husky tosser configurations, from single area lines over defaults, groups,
 * variables and conditions to nested includes and the search for the file. The tests parse a text
 * or a temporary folder tree, flatten areas and warnings to one line each and, for the most part,
 * compare whole texts, so that an extra area, a changed order or an unexpected warning fails like
 * a wrong field. Environment, file reading and working folder can be replaced through the options,
 * which keeps the table tests independent of the machine. The reference tests compare with lists
 * in fixture files, with both sides sorted first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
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

// The spellings are those of the expected texts and the fixture lists, not of the input, where the
// type may come in any case. A style outside the three gives "?", so that it shows up as a
// mismatch.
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

// Bad and dupe areas come out as local too, since whatever is neither netmail nor echo falls into
// the last branch.
const char* KindText(TAreaStyle s)
{
    return s == asNetmail ? "netmail" : s == asEcho ? "echo" : "local";
}

// One area as "TAG|TYPE|KIND|PATH|GROUP|AKA|DESCRIPTION".
std::string AreaLine(const TCfgArea& a)
{
    // Passthrough hides the base style, which has no meaning for such an area. The AKA is printed
    // only if HasAka is set, so an area without one leaves the column empty:
    // "T|Squish|echo|/m/t|G||" has a group but neither AKA nor description.
    return a.Name + "|" + (a.Passthrough ? "Passthrough" : StyleText(a.Style)) + "|" +
           KindText(a.AreaStyle) + "|" + a.Path + "|" + a.Group + "|" +
           (a.HasAka ? a.Aka.AsString() : "") + "|" + a.Description;
}

std::string AreaLines(const TTosserConfig& cfg)
{
    std::string out;
    for (const TCfgArea& a : cfg.Areas) out += AreaLine(a) + "\n";
    return out;
}

std::string WarningLines(const TTosserConfig& cfg)
{
    std::string out;
    // Each warning ends in a line feed, so an expected "" means no warnings at all, and one
    // warning too many breaks the comparison.
    for (const std::string& w : cfg.Warnings) out += w + "\n";
    return out;
}

// An environment of KESTRO_ENV_DIR=/env and Mixed=env; no file can be included.
TFidoConfigOptions TestOptions()
{
    TFidoConfigOptions o;
    o.GetEnv = [](const std::string& name, std::string& value) {
        // The names are compared exactly, and the Variables row relies on it: [kestro_env_dir] is
        // reported as not set. Variables set in the text match in any case and win over the
        // environment, so after "set mixed=file" [MIXED] gives file. An empty value removes the
        // variable again, and [Mixed] then falls back to env.
        if (name == "KESTRO_ENV_DIR")
            value = "/env";
        else if (name == "Mixed")
            value = "env";
        else
            return false;
        return true;
    };
    // Refuses every name, so a table row cannot reach a file on the disk by accident.
    o.ReadFile = [](const std::string&, std::string&) { return false; };
    o.WorkDir = "/work";
    return o;
}

// ---------------------------------------------------------------- lines and their areas

struct TLinesRow {
    const char* Name;
    // A backslash continues a line only after a blank: in "/b\" it stays part of the path and the
    // next line stands alone. A continued comment takes the next line with it, which is why area
    // Lost does not appear. In mid-line the comment character counts when it has a blank on both
    // sides, even within quotes: "a #b" is kept whole, while "C# and # x" ends after "and".
    const char* Text;
    const char* Areas;     // AreaLine of each area, one a line
    const char* Warnings;  // one a line, "f:LINE: text"
};
void PrintTo(const TLinesRow& row, std::ostream* os)
{
    *os << row.Name;
}

class FidoConfigLines : public ::testing::TestWithParam<TLinesRow> {};

// What a fault costs depends on what it leaves unknown. Without a path, or with a missing or
// unknown base type, the area is dropped. An unknown option, a -d without text or an invalid -a
// brings a warning, but the area stays, in the last case with the main address. A line with a
// command substitution is skipped whole. The lines after a fault are read as usual.
TEST_P(FidoConfigLines, ReadsTheAreasAsTheHuskyParserDoes)
{
    const TTosserConfig cfg = ParseFidoConfig(GetParam().Text, "f", TestOptions());
    EXPECT_EQ(AreaLines(cfg), GetParam().Areas);
    EXPECT_EQ(WarningLines(cfg), GetParam().Warnings);
}

// An option on the area line wins over the defaults of the first matching AreaGroup, and those win
// over EchoAreaDefaults: SU.JAM.X matches G1 and G2 and takes Jam from G1, and Ru.Low keeps its
// own group. A group's -d is ignored. A new EchoAreaDefaults replaces the old one whole: after "-g
// Y" the earlier Jam and description are gone. An echo area without a base type is Squish before
// the first defaults line and Msg after one that gives no type, even "off". Netmail and local
// areas take only the description from EchoAreaDefaults.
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
        TLinesRow{"PassthroughAreasAreListedWithoutBase",
                  "EchoArea P1 Passthrough -d \"x\"\nEchoArea P2 /p2 -b PassThrough\n"
                  "EchoArea P3 passthrough\nEchoArea P4 /p4 -b Jam -pass\n"
                  "EchoArea P5 /p5 -PASS -b Jam\nEchoArea J /j -b Jam\n"
                  "EchoAreaDefaults passthrough -g P -d dflt\nEchoArea D1 /d1 -b Squish\n"
                  "EchoArea D2\nEchoArea D3 -d own\nBadArea Bad /bad -b Jam\n"
                  "NetmailArea N /n\nLocalArea L /l -b Jam\nEchoAreaDefaults off\n"
                  "EchoArea After /after\n",
                  "P1|Passthrough|echo||||x\nP3|Passthrough|echo||||\n"
                  "P4|Passthrough|echo|/p4|||\nP5|Passthrough|echo|/p5|||\nJ|Jam|echo|/j|||\n"
                  "D1|Passthrough|echo|/d1|P||dflt\nD2|Passthrough|echo||P||\n"
                  "D3|Passthrough|echo||P||own\nBad|Passthrough|local|/bad|P||dflt\n"
                  "N|Squish|netmail|/n|||dflt\nL|Jam|local|/l|||dflt\nAfter|Msg|echo|/after|||\n",
                  "f:2: unknown base type PassThrough; area P2 skipped\n"},
        TLinesRow{"AreaGroupsAsHptAppliesThem",
                  "AreaGroup G1 SU.* ru.*\nAreaGroup G2 SU.JAM.*,XX.*\nAreaGroup G3 NODEF.*\n"
                  "AreaGroupDefaults G1 -b Jam -g A -d \"never used\" -a 2:5020/1\n"
                  "AreaGroupDefaults g2 -b Msg -g B\nAreaGroup g2 YY.*\n"
                  "EchoArea SU.TALK /su.talk\nEchoArea SU.JAM.X /su.jam.x\nEchoArea yy.z /yy\n"
                  "EchoArea Ru.Low /ru.low -g Own\nEchoArea NODEF.A /nodef.a\n"
                  "EchoAreaDefaults -b Squish -g D -d \"echo default\"\nEchoArea PLAIN /plain\n"
                  "EchoArea NODEF.B /nodef.b\nEchoArea SU.AFTER /su.after\n"
                  "AreaGroupDefaults G3 -b Jam\nEchoArea NODEF.C /nodef.c\n"
                  "LocalArea SU.LOCAL /su.local\nDupeArea SU.DUPE /su.dupe\n"
                  "NetmailArea SU.NET /su.net\nAreaGroupDefaults G9 -b Jam\nAreaGroup G4\n",
                  "SU.TALK|Jam|echo|/su.talk|A|2:5020/1|\nSU.JAM.X|Jam|echo|/su.jam.x|A|2:5020/1|\n"
                  "yy.z|Msg|echo|/yy|B||\nRu.Low|Jam|echo|/ru.low|Own|2:5020/1|\n"
                  "NODEF.A|Squish|echo|/nodef.a|||\nPLAIN|Squish|echo|/plain|D||echo default\n"
                  "NODEF.B|Squish|echo|/nodef.b|||echo default\n"
                  "SU.AFTER|Jam|echo|/su.after|A|2:5020/1|echo default\n"
                  "NODEF.C|Jam|echo|/nodef.c|D||echo default\n"
                  "SU.LOCAL|Squish|local|/su.local|||echo default\n"
                  "SU.DUPE|Jam|local|/su.dupe|A|2:5020/1|echo default\n"
                  "SU.NET|Squish|netmail|/su.net|||echo default\n",
                  "f:21: AreaGroupDefaults: group G9 is not defined by AreaGroup before\n"
                  "f:22: AreaGroup needs a name and area tag patterns\n"},
        TLinesRow{"ContinuedLines",
                  "EchoArea A /a \\\n  -d \"two \\\r\n   lines\" \\\n -g G\n"
                  "EchoArea B /b\\\nEchoArea C /c\n# a comment \\\nEchoArea Lost /lost\n"
                  "EchoArea D /d -frob \\\n -g D\nEchoArea E /e \\",
                  "A|Squish|echo|/a|G||two lines\nB|Squish|echo|/b\\|||\nC|Squish|echo|/c|||\n"
                  "D|Squish|echo|/d|D||\nE|Squish|echo|/e|||\n",
                  "f:9: unknown option -frob\n"},
        TLinesRow{"Descriptions",
                  "EchoArea A /a -d \"  runs   of\tblanks  \"\nEchoArea B /b -d one two\n"
                  "EchoArea C /c -d \"no end -g G\nEchoArea D /d -d \"\" -g D\n"
                  "EchoArea \"Quoted.Tag\" /q -d x\"y\nEchoArea E /e -d\n",
                  "A|Squish|echo|/a||| runs of blanks \nB|Squish|echo|/b|||one\n"
                  "C|Squish|echo|/c|||no end -g \nD|Squish|echo|/d|D||\n"
                  "Quoted.Tag|Squish|echo|/q|||x\"y\nE|Squish|echo|/e|||\n",
                  "f:6: option -d needs a description\n"},
        TLinesRow{"PathIsAWordWithASlash",
                  "EchoArea A relative -b Jam\nEchoArea B ./rel\nEchoArea C C:\\fido\n",
                  "B|Squish|echo|./rel|||\n", "f:1: area A has no path\nf:3: area C has no path\n"},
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
                  "Dupe|Squish|local|/dupe|Z||default\nN|Squish|netmail|/n|||default\n"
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
                  "A|Squish|echo|/a|||\nC#.Talk|Squish|echo|/m/c#t|||C# talk\"#\n", ""},
        TLinesRow{"CommentChar",
                  "commentChar ;\nEchoArea A /a#1 ; the comment\n; whole line\n"
                  "CommentChar #\nEchoArea B /b # again\n",
                  "A|Squish|echo|/a#1|||\nB|Squish|echo|/b|||\n", ""},
        TLinesRow{"Variables",
                  "set Base=/srv\nset MAIL=[base]/mail\nset Q=\"/quoted dir\"\n"
                  "EchoArea A [Mail]/a\nEchoArea B [KESTRO_ENV_DIR]/b\nEchoArea C [Nope]/c\n"
                  "EchoArea D /d -d \"[q]\"\nset MAIL\nEchoArea E [MAIL]/e\n"
                  "set MAIL=\nEchoArea F [MAIL]/f\nEchoArea G [kestro_env_dir]/g\n"
                  "set mixed=file\nEchoArea H /h -d [MIXED]\nset MIXED=\nEchoArea I /i -d [Mixed]\n"
                  "EchoArea J /j -d [[]x]\n",
                  "A|Squish|echo|/srv/mail/a|||\nB|Squish|echo|/env/b|||\n"
                  "C|Squish|echo|/c|||\nD|Squish|echo|/d|||/quoted dir\n"
                  "E|Squish|echo|/srv/mail/e|||\nF|Squish|echo|/f|||\nG|Squish|echo|/g|||\n"
                  "H|Squish|echo|/h|||file\nI|Squish|echo|/i|||env\nJ|Squish|echo|/j|||[x]\n",
                  "f:6: variable Nope is not set\nf:8: set needs NAME=VALUE\n"
                  "f:11: variable MAIL is not set\nf:12: variable kestro_env_dir is not set\n"},
        TLinesRow{"QuotedSetValues",
                  "set A=\"a #b\"\nset B=\"C# and # x\"\nset C=\"x\\\"y\" tail\nset D=  \"sp\"\n"
                  "set E=a\"b\"c\nset F=\"unclosed\nset G=plain # comment\n"
                  "EchoArea T /t -d \"[A]|[B]|[C]|[D]|[E]|[F]|[G]\"\n",
                  "T|Squish|echo|/t|||a #b|C# and|x\\\"y|sp|a\"b\"c|unclosed|plain\n", ""},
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

TEST(FidoConfig, SysopAndEchoTossLog)
{
    const TTosserConfig cfg = ParseFidoConfig(
        "SysOp   Olga Nodeop\nSysop Second Name\nset L=/var/log\nEchoTossLog [L]/toss.log\n", "f",
        TestOptions());
    // The first Sysop line wins, and the name is the rest of the line rather than one word; the
    // extra blanks after the keyword are dropped.
    EXPECT_EQ(cfg.Sysop, "Olga Nodeop");
    EXPECT_EQ(cfg.EchoTossLog, "/var/log/toss.log");
    EXPECT_TRUE(cfg.Warnings.empty());
}

// ---------------------------------------------------------------- keywords

// Every keyword the husky parser 1.9 knows (its own token table, in the fixture) reads without a
// warning, in any case, and so do the robot forms "areafix..." and "filefix..." of each.
TEST(FidoConfig, EveryKeywordOfTheHuskyParserIsKnown)
{
    // These keywords need a value of the right form, or they would give a warning of their own;
    // the others get "x". Six of them define an area, which is the number of areas expected below.
    const std::map<std::string, std::string> values = {
        {"address", "2:463/77"},         {"echoarea", "E.A /e"},         {"localarea", "L.A /l"},
        {"badarea", "B.A /b"},           {"dupearea", "D.A /d"},         {"netmailarea", "N.A /n"},
        {"netarea", "N.B /n2"},          {"echoareadefaults", "-b Jam"}, {"areagroup", "G E.*"},
        {"areagroupdefaults", "G -g A"},
    };
    std::istringstream in(
        testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/keywords.txt")));
    std::string config;
    std::string keyword;
    int count = 0;
    while (in >> keyword) {
        ++count;
        std::string written = keyword;
        // A capital first letter shows that case does not matter. The keyword cannot be empty,
        // since >> yields at least one character, and the cast to unsigned char is needed because
        // toupper is undefined for negative values.
        written[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(written[0])));
        auto v = values.find(keyword);
        config += written + " " + (v == values.end() ? "x" : v->second) + "\n";
        config += "areafix" + keyword + " x\nFileFix" + written + " x\n";
    }
    // With an empty fixture the configuration would be empty too, and the check for no warnings
    // would pass without testing a single keyword.
    ASSERT_GT(count, 0);
    const TTosserConfig cfg = ParseFidoConfig(config, "f", TestOptions());
    EXPECT_EQ(WarningLines(cfg), "");
    EXPECT_EQ(cfg.Areas.size(), 6u);

    // A robot prefix must be followed by a known keyword, so areafixHelp and filefixes are
    // refused. The fourth line doubles the prefix and is accepted, which is why only three
    // warnings are expected.
    const TTosserConfig wrong = ParseFidoConfig(
        "AutoAreaCreate on\nareafixHelp x\nfilefixes x\nAreafixAreafixPwd x\n", "f", TestOptions());
    EXPECT_EQ(WarningLines(wrong),
              "f:1: unknown keyword AutoAreaCreate\nf:2: unknown keyword areafixHelp\n"
              "f:3: unknown keyword filefixes\n");
}

// ---------------------------------------------------------------- includes

TEST(FidoConfig, IncludeChainsWithVariables)
{
    TTempDir dir;
    WriteFileBytes(dir / "config", "set ETC=" + dir.Path +
                                       "/etc\nEchoArea A /a\ninclude [ETC]/one\nEchoArea D /d\n"
                                       "include [ETC]/one\n");
    // The second file opens a block the parent does not see.
    WriteFileBytes(dir / "etc/one",
                   "EchoArea B /b\ninclude " + dir.Path + "/etc/sub/two\nif 1==2\n");
    WriteFileBytes(dir / "etc/sub/two", "EchoArea C /c\n");
    // The default options will do here: both include names become absolute paths, so the working
    // folder plays no part.
    const TTosserConfig cfg = ReadFidoConfig(dir / "config");
    std::vector<std::string> names;
    for (const TCfgArea& a : cfg.Areas) names.push_back(a.Name);
    // B and C appear twice because a file may be included again once its first reading is over. D
    // must be there although etc/one ends inside a false condition: a block left open in an
    // included file ends with that file. Its warning comes once for each reading.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "B", "C"}));
    EXPECT_EQ(WarningLines(cfg), dir.Path + "/etc/one:3: if without endif\n" + dir.Path +
                                     "/etc/one:3: if without endif\n");
}

// The husky tools open a relative include name from the working folder; where that does not
// find it, the folder of the including file and then that of the main file are tried, with a
// warning, so that a configuration read from another folder loses no include.
TEST(FidoConfig, RelativeIncludeNamesFromTheWorkingFolderFirst)
{
    TTempDir dir;
    WriteFileBytes(dir / "node/config", "include inc/one\nEchoArea Main /main\n");
    // Written as the husky tools read it: from the folder they run in (node/), not from inc/.
    WriteFileBytes(dir / "node/inc/one", "EchoArea One /one\ninclude inc/deep\ninclude near\n");
    WriteFileBytes(dir / "node/inc/deep", "EchoArea Deep /deep\n");
    WriteFileBytes(dir / "node/inc/near", "EchoArea Near /near\n");
    // Only this one file exists in work/, so a run from there must take WorkDeep for inc/deep and
    // still find the other two under node/.
    WriteFileBytes(dir / "work/inc/deep", "EchoArea WorkDeep /workdeep\n");
    struct TCase {
        std::string WorkDir;
        std::string Areas;
        std::string Warnings;
    };
    const std::string node = dir / "node";
    const std::string work = dir / "work";
    // Each row covers other steps of the search. From node, only "near" is missing and comes from
    // the folder of inc/one. From work, inc/one comes from the folder of the configuration, while
    // inc/deep is found at once and gives no warning. The folder elsewhere is not created, so all
    // three fall back; inc/deep is not under node/inc/inc, and only the folder of the main file
    // has it. The warnings stand in the order of reading.
    const TCase cases[] = {
        {node, "One Deep Near Main ",
         node + "/inc/one:3: include near: not in the working folder " + node + "; " + node +
             "/inc/near is read\n"},
        // The working folder wins where it has the file.
        {work, "One WorkDeep Near Main ",
         node + "/config:1: include inc/one: not in the working folder " + work + "; " + node +
             "/inc/one is read\n" + node + "/inc/one:3: include near: not in the working folder " +
             work + "; " + node + "/inc/near is read\n"},
        {dir / "elsewhere", "One Deep Near Main ",
         node + "/config:1: include inc/one: not in the working folder " + dir.Path +
             "/elsewhere; " + node + "/inc/one is read\n" + node +
             "/inc/one:2: include inc/deep: not in the working folder " + dir.Path +
             "/elsewhere; " + node + "/inc/deep is read\n" + node +
             "/inc/one:3: include near: not in the working folder " + dir.Path + "/elsewhere; " +
             node + "/inc/near is read\n"},
    };
    for (const TCase& c : cases) {
        TFidoConfigOptions o;
        o.WorkDir = c.WorkDir;
        const TTosserConfig cfg = ReadFidoConfig(node + "/config", o);
        std::string names;
        for (const TCfgArea& a : cfg.Areas) names += a.Name + " ";
        EXPECT_EQ(names, c.Areas) << c.WorkDir;
        EXPECT_EQ(WarningLines(cfg), c.Warnings) << c.WorkDir;
    }
    TFidoConfigOptions o;
    o.WorkDir = work;
    // Replaces the file of the cases above, so it must come after them. A name found in none of
    // the folders is reported with its path in the working folder, the first place tried.
    WriteFileBytes(dir / "node/inc/one", "include nowhere\n");
    EXPECT_EQ(WarningLines(ReadFidoConfig(node + "/config", o)),
              node + "/config:1: include inc/one: not in the working folder " + work + "; " + node +
                  "/inc/one is read\n" + node + "/inc/one:1: include " + work +
                  "/nowhere: cannot open the file\n");
}

TEST(FidoConfig, SelfIncludeIsRefusedNotALoop)
{
    TTempDir dir;
    WriteFileBytes(dir / "config", "EchoArea A /a\ninclude more\nEchoArea C /c\n");
    // Covers a loop through a second file and a direct one. "./config" is another spelling of the
    // file being read and must still be recognised. The warning shows the path as it was put
    // together, with "/./" left in.
    WriteFileBytes(dir / "more", "EchoArea B /b\ninclude ./config\ninclude more\n");
    WriteFileBytes(dir / "itself", "include itself\nEchoArea S /s\n");
    TFidoConfigOptions o;
    o.WorkDir = dir.Path;
    const TTosserConfig cfg = ReadFidoConfig(dir / "config", o);
    EXPECT_EQ(AreaLines(cfg), "A|Squish|echo|/a|||\nB|Squish|echo|/b|||\nC|Squish|echo|/c|||\n");
    EXPECT_EQ(WarningLines(cfg),
              dir.Path + "/more:2: include " + dir.Path + "/./config: the file includes itself\n" +
                  dir.Path + "/more:3: include " + dir.Path + "/more: the file includes itself\n");
    const TTosserConfig self = ReadFidoConfig(dir / "itself", o);
    // The refused include costs only its own line: the rest of the file is read, once, so S is the
    // single area.
    EXPECT_EQ(self.Areas.size(), 1u);
    EXPECT_EQ(self.Warnings.size(), 1u);
}

TEST(FidoConfig, IncludesThatMultiplyAreCut)
{
    // Each file includes the next twice: read in full, the last one would be read 2048 times.
    TTempDir dir;
    // f0 to f10 double the readings eleven times, 2^11 = 2048 for f11. No file includes itself
    // here, so the check for loops does not stop this and a separate limit has to.
    for (int i = 0; i < 11; ++i)
        WriteFileBytes(
            dir / ("f" + std::to_string(i)),
            "include f" + std::to_string(i + 1) + "\ninclude f" + std::to_string(i + 1) + "\n");
    WriteFileBytes(dir / "f11", "EchoArea A /a\n");
    TFidoConfigOptions o;
    o.WorkDir = dir.Path;
    const TTosserConfig cfg = ReadFidoConfig(dir / "f0", o);
    // Asks only for fewer than the full number, so the limit can change without breaking the test,
    // as long as it cuts in before 2048.
    EXPECT_LT(cfg.Areas.size(), 2048u);
    // An assertion rather than an expectation, as front() on an empty vector is undefined.
    ASSERT_FALSE(cfg.Warnings.empty());
    EXPECT_NE(cfg.Warnings.front().find(": too many includes"), std::string::npos);
}

// Each variable is the one before twice: expanded without a bound, the last would hold 2^39
// times the first. A line that grows beyond 64 KiB is refused, named by file and line, and the
// lines after it are read as usual.
TEST(FidoConfig, AVariableThatDoublesAtEveryStepIsCut)
{
    std::string text = "set V0=" + std::string(64, 'x') + "\n";
    for (int i = 1; i < 40; ++i)
        text += "set V" + std::to_string(i) + "=[V" + std::to_string(i - 1) + "][V" +
                std::to_string(i - 1) + "]\n";
    // The condition does not hold, so A is left out, but the block must still be opened and closed
    // properly for B to be read.
    text += "if [V39]==x\nEchoArea A /a\nendif\nEchoArea B /b\n";
    const TTosserConfig cfg = ParseFidoConfig(text, "f", TestOptions());
    EXPECT_EQ(AreaLines(cfg), "B|Squish|echo|/b|||\n");
    ASSERT_FALSE(cfg.Warnings.empty());
    // Line 11 sets V10 to 64 KiB, which with the words before it is beyond the bound.
    EXPECT_EQ(cfg.Warnings.front(),
              "f:11: line longer than 65536 bytes with its variables expanded; skipped");
}

TEST(FidoConfig, MissingIncludeIsAWarningMissingMainFileAnError)
{
    TTempDir dir;
    // The second include names a folder, which must be refused like a missing file instead of
    // being read as an empty one.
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
        ReadFidoConfig(dir / "none");
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below sees only what the reader throws.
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
    while (std::getline(in, line)) {
        // Split by hand so that empty columns survive, the last one included: a line with six tabs
        // always gives seven fields. In order they are tag, kind, base type, path, group, AKA and
        // description, and the code below needs all seven.
        std::vector<std::string> f;
        size_t pos = 0;
        for (;;) {
            const size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos) break;
            pos = tab + 1;
        }
        // A "-" in the path or group column means none and becomes empty, as AreaLine prints it.
        // AKA and description are taken over as they stand.
        std::string path = f[3] == "-" ? "" : f[3];
        // "[BASEDIR]" has 9 characters, so with /tmp/t as the folder "[BASEDIR]/x" becomes
        // /tmp/t/x.
        if (StartsWith(path, "[BASEDIR]")) path = baseDir + path.substr(9);
        const std::string kind = f[1] == "netmail" ? "netmail" : f[1] == "echo" ? "echo" : "local";
        out.push_back(f[0] + "|" + f[2] + "|" + kind + "|" + path + "|" +
                      (f[4] == "-" ? "" : f[4]) + "|" + f[5] + "|" + f[6]);
    }
    return out;
}

TEST(FidoConfig, ReadsTheReferenceConfigurationLikeTheHuskyParser)
{
    TTempDir dir;
    std::string config = testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/config"));
    // An offset into the text, not a line number. The search must succeed before the replacement,
    // which would throw for npos; the 21 there is the length of the text searched for.
    const size_t line2 = config.find("set BASEDIR=/srv/fido");
    ASSERT_NE(line2, std::string::npos);
    config.replace(line2, 21, "set BASEDIR=" + dir.Path);
    WriteFileBytes(dir / "etc/config", config);
    WriteFileBytes(dir / "etc/more.areas",
                   testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/more.areas")));

    TAreaList list;
    // Given a folder with a slash at its end, the list has to find the file named config in it by
    // itself.
    list.LoadConfig(dir.Path + "/etc/", ctFidoConfig);
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i) {
        const TArea& a = *list.GetArea(i);
        // The area is copied back into the parser's own type so that AreaLine can print it and
        // both reference tests share one format.
        TCfgArea c;
        c.Name = a.Name;
        c.Style = a.Style;
        c.AreaStyle = a.AreaStyle;
        c.Path = a.Path;
        c.Group = a.Group;
        c.Aka = a.Aka;
        // Set for every area, so that the AKA is always printed and compared with the fixture.
        c.HasAka = true;
        c.Description = a.Description;
        c.Passthrough = a.Passthrough;
        got.push_back(AreaLine(c));
    }
    // File order: the netmail, bad, dupe and local areas stand before the echo areas there.
    ASSERT_EQ(got.size(), 13u);
    // Positions have to be checked before the sort below, which loses the file order; the size
    // asserted above makes the indexes valid. The bar is part of each compared prefix, so a longer
    // tag with the same beginning does not pass.
    EXPECT_EQ(got[0].substr(0, 8), "NetMail|");
    EXPECT_EQ(got[4].substr(0, 12), "Sysop.Notes|");
    EXPECT_EQ(got[8], "ZNET.ANN|Passthrough|echo||Z|21:2/150|Zone 21 announcements");
    EXPECT_EQ(got[12].substr(0, 14), "UA.NODEFAULTS|");
    std::vector<std::string> want = ExpectedFixtureAreas(dir.Path);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(list.Warnings().empty());
    EXPECT_EQ(list.EchoTossLog(), dir.Path + "/log/toss.log");
    EXPECT_EQ(list.SysopName(), "Olga Nodeop");
    // Clearing has to drop the settings read along with the areas too, or the log path of the old
    // configuration would linger.
    list.Clear();
    EXPECT_TRUE(list.EchoTossLog().empty());
}

// The larger configuration of a node (groups, passthrough areas, includes two deep, continued
// lines, variables and the environment) read from the folder the husky parser ran in, and from
// another one: the areas are those it listed, in each case.
TEST(FidoConfig, ReadsTheNodeConfigurationLikeTheHuskyParser)
{
    TTempDir dir;
    std::string config = testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/node/config"));
    const size_t line2 = config.find("set BASEDIR=/srv/fido");
    ASSERT_NE(line2, std::string::npos);
    config.replace(line2, 21, "set BASEDIR=" + dir.Path);
    WriteFileBytes(dir / "config", config);
    // The names keep their inc/ part, since the includes in the configuration are written relative
    // to its folder.
    for (const char* inc : {"inc/echo.areas", "inc/more.areas"})
        WriteFileBytes(
            dir / inc,
            testutil::ReadFileBytes(testutil::FixturePath(std::string("fidoconfig/node/") + inc)));

    std::vector<std::string> want;
    std::istringstream in(
        testutil::ReadFileBytes(testutil::FixturePath("fidoconfig/node/expected.tsv")));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t pos = 0;
        for (;;) {
            const size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos) break;
            pos = tab + 1;
        }
        // Stops at a damaged fixture line before the columns are used. ASSERT_EQ needs a function
        // that returns void, so it can stand in a test body but not in a helper that returns a
        // vector.
        ASSERT_EQ(f.size(), 7u) << line;
        std::string path = f[3] == "-" ? "" : f[3];
        if (StartsWith(path, "[BASEDIR]")) path = dir.Path + path.substr(9);
        const std::string kind = f[1] == "netmail" ? "netmail" : f[1] == "echo" ? "echo" : "local";
        want.push_back(f[0] + "|" + f[2] + "|" + kind + "|" + path + "|" +
                       (f[4] == "-" ? "" : f[4]) + "|" + f[5] + "|" + f[6]);
    }
    std::sort(want.begin(), want.end());

    // The first folder has the includes where their names say. The second is never created, so
    // each include is found only by falling back and adds a warning, while the areas must stay the
    // same.
    for (const std::string& workDir : {dir.Path, dir / "elsewhere"}) {
        TFidoConfigOptions o;
        o.WorkDir = workDir;
        o.GetEnv = [](const std::string& name, std::string& value) {
            // Only this exact spelling is set. The configuration also uses KESTRODESC, which must
            // therefore be reported as not set in both runs.
            if (name != "KestroDesc") return false;
            value = "from the environment";
            return true;
        };
        const TTosserConfig cfg = ReadFidoConfig(dir / "config", o);
        std::vector<std::string> got;
        for (const TCfgArea& a : cfg.Areas) got.push_back(AreaLine(a));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << workDir;
        std::string warnings = dir.Path + "/config:51: variable KESTRODESC is not set\n";
        if (workDir != dir.Path)
            warnings = dir.Path + "/config:42: include inc/echo.areas: not in the working folder " +
                       workDir + "; " + dir.Path + "/inc/echo.areas is read\n" + dir.Path +
                       "/inc/echo.areas:5: include inc/more.areas: not in the working folder " +
                       workDir + "; " + dir.Path + "/inc/more.areas is read\n" + warnings;
        EXPECT_EQ(WarningLines(cfg), warnings);
    }

    // The area list keeps the passthrough areas as such, with no base to count.
    TAreaList list;
    list.LoadConfig(dir / "config", ctFidoConfig);
    // The tag is written FWD.ONE, as the error text below shows, so the lookup must ignore case.
    const TArea* fwd = list.FindArea("fwd.one");
    ASSERT_NE(fwd, nullptr);
    EXPECT_TRUE(fwd->Passthrough);
    EXPECT_FALSE(list.FindArea("C.SHARP")->Passthrough);
    TMsgBase base;
    // Counting reports the refusal in its result instead of throwing, and does not open a base for
    // such an area.
    const TAreaCount count = CountArea(*fwd, base);
    EXPECT_FALSE(count.Opened);
    EXPECT_EQ(count.Error, "area FWD.ONE is a passthrough area");
    // Neither loading the configuration nor the refused count may leave a message base folder
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "msgbase"));
}

// ---------------------------------------------------------------- finding the file

TEST(FidoConfig, EmptyCfgPathFindsTheFileThroughFIDOCONFIG)
{
    const char* old = std::getenv("FIDOCONFIG");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv that
    // follows. From here on old serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("FIDOCONFIG", "/some/where/config", 1);
    EXPECT_EQ(FidoConfigDefaultPath(), "/some/where/config");
    EXPECT_EQ(ResolveCfgPath("", ctFidoConfig), "/some/where/config");
    // A path given by the caller wins over the variable, and the variable counts only for its own
    // configuration type: the same empty path stays empty for ctSquish.
    EXPECT_EQ(ResolveCfgPath("/mine", ctFidoConfig), "/mine");
    EXPECT_EQ(ResolveCfgPath("", ctSquish), "");
    ::setenv("CMCONFIGFILE", "/etc/crashmail/crashmail.prefs", 1);
    EXPECT_EQ(ResolveCfgPath("", ctCrashMail), "/etc/crashmail/crashmail.prefs");
    ::unsetenv("CMCONFIGFILE");
    // With its variable gone there is no built-in path to fall back on for this type.
    EXPECT_EQ(ResolveCfgPath("", ctCrashMail), "");
    // A variable that was not set is removed again rather than set to an empty value, since the
    // two are different for code that calls getenv later in the same process.
    if (old)
        ::setenv("FIDOCONFIG", saved.c_str(), 1);
    else
        ::unsetenv("FIDOCONFIG");
}

TEST(FidoConfig, AreaListKeepsUtf8AndConvertsOemDescriptions)
{
    TTempDir dir;
    // Both areas carry the same word, in A as six bytes of UTF-8 and in B as three bytes in an OEM
    // code page. The second cannot be UTF-8, as 0x8F never starts a character there, so it is
    // converted, and both must end up as the same six bytes. Converting A as well would garble it.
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
