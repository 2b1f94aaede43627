/*
 * Checks how a CrashMail configuration becomes a list of areas, along two paths: TAreaList loads
 * it from a folder as the program's area list, and the parser is run directly on text or on a file
 * to look at its areas and warnings. The tests flatten the areas to text, so that one comparison
 * covers their number, order and fields. Warnings are compared word for word, including the file
 * name and line number in front, so adding or removing a line in a sample configuration shifts the
 * numbers expected below it. The last test needs the example file of an installed CrashMail and is
 * skipped without it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "AreaList.h"
#include "CrashMailCfg.h"
#include "TestUtil.h"

using namespace ftn;

namespace {

// Gives one line per area with the fields split by "|", so a failed comparison shows which area
// and field differ. The two styles are printed as numbers: "BAD|4|1|/ftn/bad||2:200/108.7|" is an
// area of message base style 4 and area style 1, with no group and no description.
std::string AreaLines(const TAreaList& list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        const TArea& a = *list.GetArea(i);
        out += a.Name + "|" + std::to_string(a.Style) + "|" + std::to_string(a.AreaStyle) + "|" +
               a.Path + "|" + a.Group + "|" + a.Aka.AsString() + "|" + a.Description + "\n";
    }
    return out;
}

TEST(CrashMailCfg, ReadsTheAreaBlocks)
{
    // Four of the areas must not reach the list: the DEFAULT_A template, PASS.THRU without a
    // message base, EMPTY.TYPE with an empty type and path, and NEW.ONE, which is marked
    // UNCONFIRMED. The description under PASS.THRU must vanish with its area and not replace that
    // of R20_INTRESSE.
    testutil::TTempDir dir;
    testutil::WriteFileBytes(dir / "crashmail.prefs",
                             "; CrashMail II\n"
                             "SYSOP \"Johan Sysop\"\n"
                             "LOGFILE \"/var/log/crashmail.log\"\n"
                             "AKA 2:200/207.6\n"
                             "DOMAIN \"FidoNet\"\n"
                             "AKA 2:200/108.7\n"
                             "NODE 2:200/100.0 \"ZIP\" \"\" PACKNETMAIL AUTOADD\n"
                             "MSG_HIGHWATER\n"
                             "NETMAIL \"NETMAIL\" 2:200/207.6 MSG \"/ftn/netmail\"\n"
                             "AREA \"BAD\" 2:200/108.7 JAM \"/ftn/bad\"\n"
                             "AREA \"DEFAULT_A\" 2:200/108.7 JAM \"/ftn/%a\"\n"
                             "AREA \"R20_INTRESSE\" 2:200/108.7 JAM \"/ftn/R20_Intresse\"\n"
                             "EXPORT %2:200/100.0\n"
                             "DESCRIPTION \"Intresseklubben i R20\"\n"
                             "GROUP A\n"
                             "area \"PASS.THRU\" 2:200/108.7\n"
                             "DESCRIPTION \"not on the area before\"\n"
                             "AREA \"EMPTY.TYPE\" 2:200/108.7 \"\" \"\"\n"
                             "AREA \"MSG.ECHO\" 2:200/207.6 MSG \"/ftn/msg echo\"\n"
                             "  description \"blank in path\"\n"
                             "AREA \"NEW.ONE\" 2:200/108.7 JAM \"/ftn/new\"\n"
                             "UNCONFIRMED\n"
                             "LOCALAREA \"MY.NOTES\" 2:200/207.6 JAM \"/ftn/notes\"\n");
    TAreaList list;
    // Only the folder is given, so the loader has to find crashmail.prefs in it by itself.
    list.LoadConfig(dir.Path + "/", ctCrashMail);
    EXPECT_EQ(AreaLines(list),
              "NETMAIL|0|0|/ftn/netmail||2:200/207.6|\n"
              "BAD|4|1|/ftn/bad||2:200/108.7|\n"
              "R20_INTRESSE|4|2|/ftn/R20_Intresse|A|2:200/108.7|Intresseklubben i R20\n"
              "MSG.ECHO|0|2|/ftn/msg echo||2:200/207.6|blank in path\n"
              "MY.NOTES|4|1|/ftn/notes||2:200/207.6|\n");
    // Ties the 0 printed for NETMAIL above to the constant it stands for.
    EXPECT_EQ(list.GetArea(0)->Style, msFTS1);
    // The areas left out are legitimate configuration, so they are dropped without a warning.
    EXPECT_TRUE(list.Warnings().empty());
    EXPECT_EQ(list.SysopName(), "Johan Sysop");
    // LOGFILE is the tosser's own log and must not be taken for the echotoss log.
    EXPECT_EQ(list.EchoTossLog(), "");
}

TEST(CrashMailCfg, LinesItCannotUnderstandAreWarnings)
{
    const TTosserConfig cfg = ParseCrashMailCfg(
        "DESCRIPTION \"before any area\"\n"
        "AKA 2:5020/1\n"
        "FROBNICATE 1\n"
        "AREA \"GOOD.ONE\" 2:5020/1 JAM \"/j/good\"\n"
        "AREA \"HUDSON\" 2:5020/1 HMB \"/h\"\n"
        "DESCRIPTION \"belongs to the skipped area\"\n"
        "AREA \"NO.PATH\" 2:5020/1 JAM\n"
        "AREA \"NO.AKA\"\n"
        "AREA \"BAD.AKA\" 2:x/y MSG \"/m/bad.aka\"\n"
        "AREA\n"
        "AREA \"GOOD.TWO\" 2:5020/1 MSG \"/m/good\"\n",
        "cm.prefs");
    std::string names;
    for (const TCfgArea& a : cfg.Areas) names += a.Name + " " + a.Aka.AsString() + "\n";
    // An unreadable address does not cost the area: BAD.AKA stays and takes 2:5020/1 from the AKA
    // line. A missing path, address or tag does.
    EXPECT_EQ(names, "GOOD.ONE 2:5020/1\nBAD.AKA 2:5020/1\nGOOD.TWO 2:5020/1\n");
    // The description after the skipped HUDSON area must not fall back on the last area that was
    // kept.
    EXPECT_EQ(cfg.Areas[0].Description, "");
    EXPECT_EQ(
        cfg.Warnings,
        (std::vector<std::string>{
            "cm.prefs:1: DESCRIPTION outside an area", "cm.prefs:3: unknown keyword FROBNICATE",
            "cm.prefs:5: unknown message base type HMB; area HUDSON skipped",
            "cm.prefs:7: area NO.PATH has no path", "cm.prefs:8: area NO.AKA has no address",
            "cm.prefs:9: invalid address 2:x/y; area BAD.AKA takes the main address",
            "cm.prefs:10: AREA without an area tag"}));
}

// Words as CrashMail reads them (crashexport of CrashMail II 1.7 lists the same): a backslash
// takes the next character as it is, inside quotes and out; a quote inside a word is a
// character; paths and descriptions keep 79 bytes, each cut with a warning naming the line.
TEST(CrashMailCfg, QuotedStringsEscapesAndFieldLengths)
{
    const std::string longPath = "/ftn/" + std::string(90, 'p');
    // The limit of 79 bytes falls between D0 and 96, the two halves of one letter. The cut gives
    // up the whole letter, which leaves 78 bytes.
    const std::string longText = std::string(78, 'd') + "\xD0\x96tail";  // U+0416 at byte 78
    // The C++ literals add a layer of escapes: \\\" here is \" in the file. In T2 the file holds
    // \t, which gives the letter t and not a tab. After "no end" the backslash turns the closing
    // quote into a character, so the word runs to the end of the line. In T5 the closing quote
    // ends the word, and the letters right behind it are dropped.
    const TTosserConfig cfg = ParseCrashMailCfg(
        "AKA 2:200/1\n"
        "AREA \"T1\" 2:200/1 JAM \"/ftn/a\\\"b\\\\c\"\n"
        "DESCRIPTION \"He said \\\"hi\\\" and C:\\\\FIDO\"\n"
        "AREA \"T2\" 2:200/1 MSG \"/ftn/x\\ty\"\n"
        "DESCRIPTION \"no end\\\"\n"
        "AREA T3 2:200/1 JAM unquoted\\\"x\n"
        "DESCRIPTION un\\ quoted \"second\"\n"
        "AREA T4 2:200/1 JAM /ftn/t4\n"
        "DESCRIPTION un\"quo\"ted words\n"
        "AREA T5 2:200/1 JAM \"/ftn/t5\"tail\n"
        "DESCRIPTION \"abc\"def\n"
        "AREA LONG 2:200/1 JAM \"" +
            longPath + "\"\nDESCRIPTION \"" + longText + "\"\n",
        "cm.prefs");
    std::string lines;
    for (const TCfgArea& a : cfg.Areas) lines += a.Name + "|" + a.Path + "|" + a.Description + "\n";
    EXPECT_EQ(lines,
              "T1|/ftn/a\"b\\c|He said \"hi\" and C:\\FIDO\n"
              "T2|/ftn/xty|no end\"\n"
              "T3|unquoted\"x|un quoted\n"
              "T4|/ftn/t4|un\"quo\"ted\n"
              "T5|/ftn/t5|abc\n"
              "LONG|" +
                  longPath.substr(0, 79) + "|" + std::string(78, 'd') + "\n");
    // Only the two cuts are reported; extra words after a path or a description pass without a
    // warning.
    EXPECT_EQ(cfg.Warnings,
              (std::vector<std::string>{"cm.prefs:12: path cut to 79 bytes, as CrashMail reads it",
                                        "cm.prefs:13: description cut to 79 bytes, as CrashMail "
                                        "reads it"}));
}

TEST(CrashMailCfg, ReadsTheExampleThatComesWithCrashMail)
{
    // Every keyword of the example configuration CrashMail ships is known to the reader.
    const std::string example = "/usr/share/doc/crashmail/example.prefs.gz";
    if (!std::filesystem::exists(example)) GTEST_SKIP() << "crashmail is not installed";
    testutil::TTempDir dir;
    // The parser is given plain text, so the example is unpacked into the test's own folder first.
    ASSERT_EQ(std::system(("gzip -dc " + example + " > " + (dir / "example.prefs")).c_str()), 0);
    const TTosserConfig cfg = ReadCrashMailCfg(dir / "example.prefs");
    EXPECT_EQ(cfg.Warnings, std::vector<std::string>{});
    std::string names;
    for (const TCfgArea& a : cfg.Areas) names += a.Name + " ";
    EXPECT_EQ(names, "NETMAIL BAD R20_INTRESSE R20_TRASHCAN ");
}

}  // namespace
