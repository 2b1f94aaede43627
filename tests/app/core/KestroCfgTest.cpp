/*
 * Checks that a configuration object over an ini file reads, writes, upgrades and saves it
 * correctly. Single settings come from a table whose rows pair a section, key, default and sample
 * with a getter and a setter, and one parameterised test runs them. Those settings reach the disk
 * at once, while lists, colours and default attributes stay in memory, filled by Load and written
 * by Save. Many results are checked through a second reader on the same path, so that memory
 * cannot stand in for the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "FidoAddr.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "KestroCfg.h"
#include "Version.h"

using namespace ftn;
using namespace kestro;

namespace {

class TTempDir {
public:
    TTempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestro-cfg-XXXXXX").string();
        // mkdtemp replaces the six X characters in tmpl itself, so the string must be writable and
        // end in them. Path takes its own copy before tmpl goes out of scope.
        Path = ::mkdtemp(tmpl.data());
    }
    ~TTempDir() { std::filesystem::remove_all(Path); }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

class KestroCfgTest : public ::testing::Test {
protected:
    TTempDir dir;
    // Members are initialised in order of declaration, so dir has to stay above path. This names a
    // file without creating it.
    std::string path = dir / "kestro.ini";
};

// ---------------------------------------------------------------- single keys

struct TKeyRow {
    const char* Name;
    const char* Section;
    const char* Key;
    std::string Default;  // as read: texts as they are, numbers and booleans as text
    std::string Sample;   // a value other than the default, as written to the file
    std::function<std::string(const TConfiguration&)> Get;
    std::function<void(TConfiguration&, const std::string&)> Set;
};
void PrintTo(const TKeyRow& row, std::ostream* os)
{
    *os << row.Name;
}

// A row of the key's name (its ident), its section, its default and its entry of the table.
TKeyRow TextKey(const char* name, const char* section, std::string def, const TSetting& s)
{
    // The name serves both as test name and as key. The lambdas keep the address of s, not a copy,
    // so the setting must outlive the row.
    return {name,
            section,
            name,
            std::move(def),
            "some text",
            [p = &s](const TConfiguration& c) { return c.Text(*p); },
            [p = &s](TConfiguration& c, const std::string& v) { c.SetText(*p, v); }};
}
TKeyRow IntKey(const char* name, const char* section, int def, const TSetting& s)
{
    // The sample is fixed at 1, so a row needs another default, such as 0 or 2, for the read after
    // the write to prove a change.
    return {name,
            section,
            name,
            std::to_string(def),
            "1",
            [p = &s](const TConfiguration& c) { return std::to_string(c.Int(*p)); },
            [p = &s](TConfiguration& c, const std::string& v) { c.SetInt(*p, std::stoi(v)); }};
}
TKeyRow BoolKey(const char* name, const char* section, bool def, const TSetting& s)
{
    return {name,
            section,
            name,
            def ? "1" : "0",
            def ? "0" : "1",
            [p = &s](const TConfiguration& c) { return std::string(c.Bool(*p) ? "1" : "0"); },
            [p = &s](TConfiguration& c, const std::string& v) { c.SetBool(*p, v == "1"); }};
}
// The token is used twice, as text for the key and as a name in settings, so the identifier in the
// code has to match the key in the file.
#define TEXT_KEY(name, section, def) TextKey(#name, section, def, settings::name)
#define INT_KEY(name, section, def) IntKey(#name, section, def, settings::name)
#define BOOL_KEY(name, section, def) BoolKey(#name, section, def, settings::name)

class KestroCfgKeyTest : public KestroCfgTest, public ::testing::WithParamInterface<TKeyRow> {};

TEST_P(KestroCfgKeyTest, ReadsDefaultAndWritesThrough)
{
    const TKeyRow& row = GetParam();
    TConfiguration cfg(path);
    EXPECT_EQ(row.Get(cfg), row.Default);
    EXPECT_FALSE(FileExists(path));

    row.Set(cfg, row.Sample);
    // A second reader sees what is on disk, not what cfg may hold. The "<missing>" fallback tells
    // an absent key from one stored empty.
    EXPECT_EQ(TIniFile(path).ReadString(row.Section, row.Key, "<missing>"), row.Sample);
    EXPECT_EQ(row.Get(cfg), row.Sample);

    // A value changed by hand while the store is open is what the next read gives.
    TIniFile(path).WriteString(row.Section, row.Key, row.Default);
    EXPECT_EQ(row.Get(cfg), row.Default);
}

// The defaults are written out by hand, so a changed default in the settings makes its row fail.
// The last argument turns the key name into the test's suffix, which Google Test requires to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    KestroCfg, KestroCfgKeyTest,
    ::testing::Values(
        TEXT_KEY(Version, "Main", ""), INT_KEY(CfgType, "Path", 0), TEXT_KEY(CfgPath, "Path", ""),
        INT_KEY(NdlIndexType, "Path", 0), TEXT_KEY(NdlPath, "Path", ""),
        TEXT_KEY(NdlLists, "Path", ""), BOOL_KEY(DispLocalHigh, "MsgReader", true),
        BOOL_KEY(DispAutoNext, "MsgReader", true), BOOL_KEY(PageDownReadsOn, "MsgReader", true),
        BOOL_KEY(ReadOnNextArea, "MsgReader", true), TEXT_KEY(OutputFile, "MsgReader", ""),
        BOOL_KEY(DetectURL, "MsgReader", true), BOOL_KEY(MarkQuotedTearOrigin, "MsgEditor", false),
        BOOL_KEY(ReplaceTypedCyrillic, "MsgEditor", true), TEXT_KEY(Tagline, "Templates", ""),
        TEXT_KEY(Tearline, "Templates", ""), TEXT_KEY(Origin, "Templates", ""),
        BOOL_KEY(EnableInternet, "Internet", true), TEXT_KEY(InternetGate, "Internet", ""),
        INT_KEY(ScanExecTime, "Exec", 2), TEXT_KEY(NetProg, "Exec", ""),
        TEXT_KEY(EchoProg, "Exec", ""), TEXT_KEY(RescanFlag, "Exec", ""),
        TEXT_KEY(SortType, "AreaList", ""), INT_KEY(ArealistType, "AreaList", 2),
        BOOL_KEY(ShowIcons, "AreaList", true), BOOL_KEY(NotifyPersonal, "AreaList", true)),
    [](const auto& info) { return std::string(info.param.Name); });

// Two entries of the table on one key would overwrite each other in the file.
TEST_F(KestroCfgTest, EverySettingHasAKeyOfItsOwn)
{
    // Ini names are matched without regard to case, so they are folded before comparing:
    // "Path/CfgType" and "PATH/CFGTYPE" would count as one.
    std::set<std::string> keys;
    for (const TSetting* s : Settings) {
        const std::string key = UpperAscii(std::string(s->Section) + "/" + s->Ident);
        EXPECT_TRUE(keys.insert(key).second) << key;
    }
}

TEST_F(KestroCfgTest, SectionAndKeyNamesIgnoreCase)
{
    WriteFile(path, "[arealist]\nsorttype=TE\nARealistType=1\n[MSGREADER]\ndispautonext=0\n");
    TConfiguration cfg(path);
    EXPECT_EQ(cfg.Text(settings::SortType), "TE");
    EXPECT_EQ(cfg.Int(settings::ArealistType), 1);
    EXPECT_FALSE(cfg.Bool(settings::DispAutoNext));
    cfg.SetText(settings::SortType, "U");
    // Nothing but the value after sorttype= may change: the spelling, the order and the other
    // lines stay byte for byte.
    EXPECT_EQ(ReadFile(path),
              "[arealist]\nsorttype=U\nARealistType=1\n[MSGREADER]\ndispautonext=0\n");
}

// ---------------------------------------------------------------- upgrade

TEST_F(KestroCfgTest, UpgradesVersion1031)
{
    // Some old values differ from today's defaults, time 1 against 2 and URL detection 0 against
    // 1, so a value lost on the way would show up as the default.
    WriteFile(
        path,
        "[Main]\nVersion=1.0.3.1\n"
        "[Flags]\nFlagsCreationTime=1\nNetFlag=/usr/bin/scan-net\nEchoFlag=/usr/bin/scan-echo\n"
        "[Internet]\nEnableInet=1\nInternetGate=2:5020/9\n"
        "[MsgReader]\nAutoURLDetect=0\nDispAutoNext=0\n");
    // The constructor does the upgrade: no other call comes before the file is found at 1.0.3.3.
    TConfiguration cfg(path);
    EXPECT_FALSE(cfg.NeedsUpgrade());
    EXPECT_EQ(cfg.Text(settings::Version), "1.0.3.3");
    EXPECT_EQ(cfg.Int(settings::ScanExecTime), 1);
    EXPECT_EQ(cfg.Text(settings::NetProg), "/usr/bin/scan-net");
    EXPECT_EQ(cfg.Text(settings::EchoProg), "/usr/bin/scan-echo");
    EXPECT_TRUE(cfg.Bool(settings::EnableInternet));
    EXPECT_FALSE(cfg.Bool(settings::DetectURL));
    TIniFile ini(path);
    // Old names must be gone once their values have moved, and the Flags section with them, while
    // InternetGate stays as it was.
    EXPECT_FALSE(ini.SectionExists("Flags"));
    EXPECT_FALSE(ini.ValueExists("Internet", "EnableInet"));
    EXPECT_FALSE(ini.ValueExists("MsgReader", "AutoURLDetect"));
    EXPECT_EQ(ini.ReadString("Internet", "InternetGate", ""), "2:5020/9");
    EXPECT_FALSE(cfg.Bool(settings::DispAutoNext));
}

TEST_F(KestroCfgTest, UpgradeOfAFileWithoutOldKeysTakesTheirDefaults)
{
    WriteFile(path, "[Main]\nVersion=1.0.3.2\n");
    TConfiguration cfg(path);
    EXPECT_EQ(cfg.Text(settings::Version), "1.0.3.3");
    EXPECT_EQ(cfg.Int(settings::ScanExecTime), 2);
    EXPECT_EQ(cfg.Text(settings::NetProg), "");
    // The old keys defaulted to off, and the upgrade writes that.
    EXPECT_FALSE(cfg.Bool(settings::EnableInternet));
    // Both settings default to true when the file has no key, as the key table shows, so false has
    // to come from a stored value.
    EXPECT_FALSE(cfg.Bool(settings::DetectURL));
}

TEST_F(KestroCfgTest, OtherVersionsAreLeftUnchanged)
{
    for (const char* version : {"", "1.0.3.3", "1.0.3.11", "1.0.3.10"}) {
        const std::string text =
            std::string("[Main]\nVersion=") + version + "\n[Flags]\nNetFlag=x\n";
        WriteFile(path, text);
        TConfiguration cfg(path);
        EXPECT_FALSE(cfg.NeedsUpgrade());
        EXPECT_EQ(ReadFile(path), text) << version;
    }
    std::filesystem::remove(path);
    TConfiguration missing(path);
    EXPECT_FALSE(FileExists(path));
}

// ---------------------------------------------------------------- lists

TEST_F(KestroCfgTest, LoadReadsListsByKeyNumber)
{
    // Entries are looked up by number, not by place in the file. Names has keys 0 and 2 and gives
    // two entries, the text of 0 and an empty one for the absent 1; key 2 is not used. Addresses
    // come out as 0, 1 although 1 is written first, and the empty key 3 adds nothing.
    WriteFile(path,
              "[Names]\n0=Ivan Petrov\n2=Not used\n"
              "[Addresses]\n1=2:5020/100.1\n0=2:5020/100\n3=\n"
              "[ExcludedAreas]\n0=BAD\n"
              "[TwitList]\n0=N|Bad Guy\n1=S|spam\n");
    TConfiguration cfg(path);
    cfg.Load();
    EXPECT_EQ(cfg.Names, (TStringList{"Ivan Petrov", ""}));
    EXPECT_EQ(cfg.Addresses, (TStringList{"2:5020/100", "2:5020/100.1"}));
    // The file has no RobotNames section, so the two built-in names are used. A section that is
    // present but empty gives an empty list instead.
    EXPECT_EQ(cfg.RobotNames, (TStringList{"areafix", "allfix"}));
    EXPECT_EQ(cfg.ExcludedAreas, (TStringList{"BAD"}));
    EXPECT_EQ(cfg.TwitList, (TStringList{"N|Bad Guy", "S|spam"}));
    EXPECT_EQ(cfg.DefaultAttr, TMsgAttrs{maLocal});
    ASSERT_EQ(cfg.Colors.Count(), 7);
    for (const TColorDefault& d : ColorDefaults)
        EXPECT_EQ(cfg.Colors.Value(d.Name), d.Value) << d.Name;
}

TEST_F(KestroCfgTest, ListsHoldAtMost256Entries)
{
    std::string text = "[Names]\n";
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + "=n" + std::to_string(i) + "\n";
    WriteFile(path, text);
    TConfiguration cfg(path);
    cfg.Load();
    // ASSERT rather than EXPECT, since back() on an empty vector is undefined. Of the 300 keys, 0
    // to 255 are kept.
    ASSERT_EQ(cfg.Names.size(), 256u);
    EXPECT_EQ(cfg.Names.back(), "n255");
}

TEST_F(KestroCfgTest, EmptyRobotNamesSectionGivesAnEmptyListAndSurvivesSave)
{
    WriteFile(path, "[RobotNames]\n[Colors]\n");
    TConfiguration cfg(path);
    cfg.Load();
    EXPECT_TRUE(cfg.RobotNames.empty());
    // Save has to keep the bare section header: without it the next Load would bring back areafix
    // and allfix.
    cfg.Save();
    TConfiguration again(path);
    again.Load();
    EXPECT_TRUE(again.RobotNames.empty());
}

TEST_F(KestroCfgTest, ColorsKeepOwnEntriesAndCompleteTheDefaults)
{
    // quoting replaces the default of Quoting despite its case, the empty Origin falls back to
    // 32768, and MyOwn joins the seven defaults, which makes eight.
    WriteFile(path, "[Colors]\nquoting=255\nOrigin=\nMyOwn=42\n");
    TConfiguration cfg(path);
    cfg.Load();
    EXPECT_EQ(cfg.Colors.Value("Quoting"), "255");
    EXPECT_EQ(cfg.Colors.Value("Origin"), "32768");
    EXPECT_EQ(cfg.Colors.Value("MyOwn"), "42");
    EXPECT_EQ(cfg.Colors.Count(), 8);
}

struct TDefAttrRow {
    const char* Name;
    const char* Stored;  // nullptr: no DefAttr key
    uint32_t Bits;
    // Text expected from Save: a comma before each name, and an empty string when no bit is set.
    const char* Saved;
};
void PrintTo(const TDefAttrRow& row, std::ostream* os)
{
    *os << row.Name;
}

class KestroCfgDefAttrTest : public KestroCfgTest,
                             public ::testing::WithParamInterface<TDefAttrRow> {};

TEST_P(KestroCfgDefAttrTest, LoadsAndSavesAbbreviations)
{
    const TDefAttrRow& row = GetParam();
    // A null Stored writes an empty file, while "" writes the key without a value. Without the key
    // Load gives Local; with an empty one it gives no attribute.
    WriteFile(path, row.Stored ? std::string("[MsgEditor]\nDefAttr=") + row.Stored + "\n" : "");
    TConfiguration cfg(path);
    cfg.Load();
    EXPECT_EQ(cfg.DefaultAttr.Bits, row.Bits);
    cfg.Save();
    // The key must be written even when the mask is 0, or the next Load would find no key and set
    // Local again.
    EXPECT_EQ(TIniFile(path).ReadString("MsgEditor", "DefAttr", "<missing>"), row.Saved);
}

// In the third row 0x103 has bits 0, 1 and 8 set, one for each of the three names typed with mixed
// separators. Save puts them in its own order, Pvt, Cra, Loc. Unknown words are dropped, so loc
// and PVT leave 0.
INSTANTIATE_TEST_SUITE_P(
    KestroCfg, KestroCfgDefAttrTest,
    ::testing::Values(
        TDefAttrRow{"Missing", nullptr, 1u << maLocal, ",Loc"},
        TDefAttrRow{"PvtKs", "Pvt,K/s", (1u << maPrivate) | (1u << maKillSent), ",Pvt,K/s"},
        TDefAttrRow{"AnyOrderAndSeparators", "Loc Pvt;Cra", 0x103, ",Pvt,Cra,Loc"},
        TDefAttrRow{"CaseMatters", "loc,PVT", 0, ""}, TDefAttrRow{"NpdIsNotADefault", "NPD", 0, ""},
        TDefAttrRow{"Empty", "", 0, ""}, TDefAttrRow{"Locked", "Lok", 1u << maLocked, ",Lok"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(KestroCfgTest, SaveRewritesTheListSectionsOnly)
{
    // Names shrinks from keys 0, 1 and 5 to a single entry, so stale keys would show if Save wrote
    // new values without clearing the section.
    WriteFile(path,
              "; my notes\n[Main]\nVersion=1.0.3.11\n"
              "[Names]\n0=Old\n1=Older\n5=Stale\n"
              "[Colors]\nNormalText=1\n");
    TConfiguration cfg(path);
    cfg.Load();
    cfg.Names = {"Ivan Petrov"};
    cfg.Addresses = {"2:5020/100", "2:5020/100.1"};
    cfg.TwitList.clear();
    cfg.DefaultAttr = TMsgAttrs{maPrivate, maLocal};
    cfg.Save();
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Main", "Version", ""), "1.0.3.11");
    EXPECT_EQ(ini.ReadSectionValues("Names"),
              (std::vector<std::pair<std::string, std::string>>{{"0", "Ivan Petrov"}}));
    EXPECT_EQ(ini.ReadSection("Addresses"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(ini.ReadSection("RobotNames"), (std::vector<std::string>{"0", "1"}));
    // An empty twit list leaves no section behind, unlike RobotNames, where an absent section
    // means the defaults.
    EXPECT_FALSE(ini.SectionExists("TwitList"));
    EXPECT_EQ(ini.ReadSection("Colors"),
              (std::vector<std::string>{"NormalText", "Kludges", "Quoting", "Origin", "Background",
                                        "AreaListText", "AreaListBG"}));
    EXPECT_EQ(ini.ReadString("Colors", "NormalText", ""), "1");
    EXPECT_EQ(ini.ReadString("MsgEditor", "DefAttr", ""), ",Pvt,Loc");
    // rfind with position 0 can match at the very start only, so the comment must still be the
    // first line.
    EXPECT_EQ(ReadFile(path).rfind("; my notes\n", 0), 0u);

    TConfiguration again(path);
    again.Load();
    EXPECT_EQ(again.Names, cfg.Names);
    EXPECT_EQ(again.Addresses, cfg.Addresses);
    EXPECT_EQ(again.RobotNames, (TStringList{"areafix", "allfix"}));
    EXPECT_EQ(again.DefaultAttr, cfg.DefaultAttr);
}

TEST_F(KestroCfgTest, StoreVersionWritesTheProgramsFileVersion)
{
    TConfiguration cfg(path);
    TExtCfg context;
    context.StoreVersion(cfg);
    // The number is written out here, so this test has to change together with the program's
    // version.
    EXPECT_EQ(VersionInfo.FileVersion, "1.0.3.11");
    EXPECT_EQ(TIniFile(path).ReadString("Main", "Version", ""), "1.0.3.11");
}

// ---------------------------------------------------------------- own names and addresses

TEST_F(KestroCfgTest, RecognisesOwnNamesAndAddressesWhateverTheCase)
{
    TConfiguration cfg(path);
    cfg.Names = {"Ivan Petrov", "Иван Петров"};
    cfg.Addresses = {"2:5020/100.1"};
    EXPECT_TRUE(cfg.IsMyName("IVAN PETROV"));
    // Case folding has to cover Cyrillic letters in UTF-8 and not just ASCII.
    EXPECT_TRUE(cfg.IsMyName("иван ПЕТРОВ"));
    EXPECT_FALSE(cfg.IsMyName("Ivan Petro"));
    EXPECT_FALSE(cfg.IsMyName(""));
    EXPECT_TRUE(cfg.IsMyAddress("2:5020/100.1"));
    EXPECT_FALSE(cfg.IsMyAddress("2:5020/100"));
}

// ---------------------------------------------------------------- AreaDef.ini

TEST_F(KestroCfgTest, AreaDefValuesAreCopiedIntoTheAreaInfo)
{
    WriteFile(dir / "AreaDef.ini",
              "[TEST.ECHO]\nTemplateName=echo.tpl\nAreaReplyTo=NET\nSysOpName=Ivan\n"
              "Tearline=my tear\nOrigin=my origin\n"
              "[HALF]\nSysOpName=Half\n");
    TIniFile areaDefs(dir / "AreaDef.ini");
    TAreaInfo info;
    ReadAreaDef(areaDefs, "test.echo", info);
    EXPECT_EQ(info.TemplateName, "echo.tpl");
    EXPECT_EQ(info.AreaReplyTo, "NET");
    EXPECT_EQ(info.SysOpName, "Ivan");
    EXPECT_EQ(info.Tearline, "my tear");
    EXPECT_EQ(info.Origin, "my origin");

    // Without a section the record keeps what it had; with one, a missing key empties its copy.
    ReadAreaDef(areaDefs, "NO.SUCH.AREA", info);
    EXPECT_EQ(info.SysOpName, "Ivan");
    ReadAreaDef(areaDefs, "Half", info);
    EXPECT_EQ(info.SysOpName, "Half");
    EXPECT_EQ(info.TemplateName, "");
    EXPECT_EQ(info.Origin, "");

    // A reader on a path with no file acts as one without sections, so the record is left alone.
    TIniFile missing(dir / "none.ini");
    TAreaInfo untouched;
    ReadAreaDef(missing, "TEST.ECHO", untouched);
    EXPECT_EQ(untouched.TemplateName, "");
}

}  // namespace
