/*
 * Turns message templates into text and compares the result line by line: macros written as @Name
 * are replaced from a TTemplateSource, and a tagline, a tearline and an origin line can follow.
 * FilledSource supplies the common source, and ExpandOne sends a single line through
 * BuildTemplateText. Tables check the macros and the helpers that cut words, dates and origins,
 * then whole messages are built. The last test gets its source from FillFromProfile instead. The
 * macro table needs a fixed clock, which its fixture sets before each case and clears afterwards.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AreaList.h"
#include "FtnUtil.h"
#include "KestroCfg.h"
#include "MyTpl.h"
#include "TestUtil.h"

using namespace kestro;

namespace {

// A source with every field filled with a value of its own, as the editor would hand it over.
TTemplateSource FilledSource()
{
    TTemplateSource s;
    s.FromName = "Ivan Petrovich Sidorov";
    s.FromAddr = "2:5020/1.7";
    // Spelled differently from the name FindArea returns, so that @CEcho shows whether the listed
    // spelling, "Kestro.Talk", replaces the tag.
    s.TargetArea = "KESTRO.TALK";
    s.ToName = "Мария Иванова";
    s.ToAddr = "2:5030/2";
    s.Subject = "Re: templates";
    s.OrigMsg.SrcArea = "su.general";
    // The uneven blanks are deliberate: @OName must keep them as they are, while @OFName and
    // @OLName must skip them.
    s.OrigMsg.SrcFromName = "  Anna   Karenina ";
    s.OrigMsg.SrcFromAddr = "2:463/10";
    s.OrigMsg.SrcToName = "Oblonsky";
    s.OrigMsg.SrcToAddr = "2:463/11.2";
    s.OrigMsg.SrcSubject = "templates";
    s.OrigMsg.SrcWritten = "01 Jun 1998  10:00:00";
    s.Tearline = "tear";
    s.Version = TVersionInfo{"9.8.7.6", "Kestro/test", "Kestro under test"};
    // The lookup ignores case, fills in the listed name and description and returns true. On false
    // the area is left untouched and the tag itself has to serve. It captures nothing, so copies
    // of the source can use it freely.
    s.FindArea = [](const std::string& tag, TAreaRef& area) {
        if (ftn::SameTextAscii(tag, "kestro.talk")) {
            area = {"Kestro.Talk", "Talk about Kestro"};
            return true;
        }
        if (ftn::SameTextAscii(tag, "SU.GENERAL")) {
            area = {"SU.GENERAL", "General talks"};
            return true;
        }
        return false;
    };
    return s;
}

std::string ExpandOne(const TTemplateSource& source, const std::string& line)
{
    // Works on a copy, so the caller's source keeps its own template lines and can be used again.
    TTemplateSource s = source;
    s.TemplateLines = {line};
    const std::vector<std::string> out = BuildTemplateText(s, true, false);
    // This function returns a value, and GoogleTest's ASSERT macros work only in functions
    // returning void. The check therefore does not stop the run, and the test for an empty result
    // below keeps out[0] in range.
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? std::string() : out[0];
}

struct TMacroCase {
    const char* Token;
    const char* Expected;
};
void PrintTo(const TMacroCase& row, std::ostream* os)
{
    *os << ::testing::PrintToString(row.Token);
}

class MyTplMacro : public ::testing::TestWithParam<TMacroCase> {
protected:
    // @CDate and @CTime read the clock, so their expected values hold only at this moment:
    // 02:04:01 gives "02:04", without the seconds.
    void SetUp() override { ftn::SetNowOverride(ftn::EncodeDateTime(2026, 12, 21, 2, 4, 1)); }
    // The override is global to the process, so one left in place would reach the tests that run
    // after this one.
    void TearDown() override { ftn::SetNowOverride(0); }
};

TEST_P(MyTplMacro, YieldsItsValue)
{
    const TMacroCase& c = GetParam();
    // The brackets make the edges of the value visible: blanks at either end of @OName are
    // compared too, and an empty value such as @DLName leaves "[]". They also show that a macro
    // ends at a character that is not part of its name.
    EXPECT_EQ(ExpandOne(FilledSource(), std::string("[@") + c.Token + "]"),
              std::string("[") + c.Expected + "]");
}

// The L forms take the second word, not the last: "Ivan Petrovich Sidorov" gives "Petrovich".
// @TSubj is the subject of the new message and @Subject that of the original. The table has a row
// for each of the 29 registered macros, so a new macro needs a row here.
INSTANTIATE_TEST_SUITE_P(
    AllTokens, MyTplMacro,
    ::testing::Values(TMacroCase{"CName", "Ivan Petrovich Sidorov"}, TMacroCase{"CFName", "Ivan"},
                      TMacroCase{"CLName", "Petrovich"}, TMacroCase{"CAddr", "2:5020/1.7"},
                      TMacroCase{"CDate", "21 Dec 2026"}, TMacroCase{"CTime", "02:04"},
                      TMacroCase{"CEcho", "Kestro.Talk"}, TMacroCase{"CDesc", "Talk about Kestro"},
                      TMacroCase{"OName", "  Anna   Karenina "}, TMacroCase{"OFName", "Anna"},
                      TMacroCase{"OLName", "Karenina"}, TMacroCase{"OAddr", "2:463/10"},
                      TMacroCase{"ODate", "01 Jun 1998"}, TMacroCase{"OTime", "10:00"},
                      TMacroCase{"OEcho", "SU.GENERAL"}, TMacroCase{"ODesc", "General talks"},
                      TMacroCase{"DName", "Oblonsky"}, TMacroCase{"DFName", "Oblonsky"},
                      TMacroCase{"DLName", ""}, TMacroCase{"DAddr", "2:463/11.2"},
                      TMacroCase{"TName", "Мария Иванова"}, TMacroCase{"TFName", "Мария"},
                      TMacroCase{"TLName", "Иванова"}, TMacroCase{"TAddr", "2:5030/2"},
                      TMacroCase{"TSubj", "Re: templates"}, TMacroCase{"Subject", "templates"},
                      TMacroCase{"PID", "Kestro/test"}, TMacroCase{"LongPID", "Kestro under test"},
                      TMacroCase{"Version", "9.8.7.6"}),
    [](const auto& info) { return std::string(info.param.Token); });

TEST(MyTpl, RegistersTheMacrosInTableOrder)
{
    const auto tokens = MacroTokens();
    // Has to be an ASSERT, since the indexed checks below would read past the end of a shorter
    // table. A macro added in the middle moves the positions checked here.
    ASSERT_EQ(tokens.size(), 29u);
    EXPECT_EQ(tokens.front().Name, "CName");
    EXPECT_EQ(tokens[12].Name, "ODate");
    EXPECT_EQ(tokens[25].Name, "Subject");
    EXPECT_EQ(tokens.back().Name, "Version");
}

TEST(MyTpl, UnknownAreaStandsForItsTagWithoutDescription)
{
    TTemplateSource s = FilledSource();
    s.TargetArea = "NOT.LISTED";
    // The bar at the end proves that the description became an empty text and that the macro did
    // not stay in the line.
    EXPECT_EQ(ExpandOne(s, "@CEcho|@CDesc|"), "NOT.LISTED||");
    // A source without a lookup is allowed and acts like one that finds nothing: the tag appears
    // as the original message had it, in lower case.
    s.FindArea = nullptr;
    EXPECT_EQ(ExpandOne(s, "@OEcho|@ODesc|"), "su.general||");
}

struct TWordCase {
    const char* Text;
    const char* First;
    const char* Second;
};
void PrintTo(const TWordCase& row, std::ostream* os)
{
    *os << ::testing::PrintToString(row.Text);
}

class MyTplWords : public ::testing::TestWithParam<TWordCase> {};

TEST_P(MyTplWords, TakesFirstAndSecondWord)
{
    EXPECT_EQ(FirstWordOf(GetParam().Text), GetParam().First);
    EXPECT_EQ(SecondWordOf(GetParam().Text), GetParam().Second);
}

// A run of blanks counts as one separator and leading blanks are skipped, so "   lead  and   runs
// " gives "lead" and "and". Words after the second are ignored, and a missing word is an empty
// text.
INSTANTIATE_TEST_SUITE_P(Names, MyTplWords,
                         ::testing::Values(TWordCase{"First Second", "First", "Second"},
                                           TWordCase{"Single", "Single", ""},
                                           TWordCase{"One Two Three", "One", "Two"},
                                           TWordCase{"   lead  and   runs  ", "lead", "and"},
                                           TWordCase{"", "", ""}, TWordCase{"    ", "", ""},
                                           TWordCase{"Сергей Жуков", "Сергей", "Жуков"}));

struct TWrittenCase {
    const char* Written;
    const char* Date;
    const char* Time;
};
void PrintTo(const TWrittenCase& row, std::ostream* os)
{
    *os << ::testing::PrintToString(row.Written);
}

class MyTplWritten : public ::testing::TestWithParam<TWrittenCase> {};

TEST_P(MyTplWritten, CutsDateAndTimeByCharacters)
{
    EXPECT_EQ(WrittenDate(GetParam().Written), GetParam().Date);
    EXPECT_EQ(WrittenTime(GetParam().Written), GetParam().Time);
}

// Both parts are found from the colon, and without one both are empty. "1:2" has too little in
// front of the colon for a date, yet the time still takes what is there.
INSTANTIATE_TEST_SUITE_P(
    Texts, MyTplWritten,
    ::testing::Values(TWrittenCase{"21 Dec 2026  02:04:01", "21 Dec 2026", "02:04"},
                      TWrittenCase{"01 Jun 1998  10:00:00", "01 Jun 1998", "10:00"},
                      // Two-byte letters before the colon: positions count characters.
                      TWrittenCase{"21 Дек 2026  02:04:01", "21 Дек 2026", "02:04"},
                      TWrittenCase{"no colon", "", ""}, TWrittenCase{"", "", ""},
                      TWrittenCase{"1:2", "", "1:2"}));

struct TOriginCase {
    const char* Name;
    size_t OriginLength;
    const char* Addr;
    size_t KeptLength;
};
void PrintTo(const TOriginCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MyTplOrigin : public ::testing::TestWithParam<TOriginCase> {};

TEST_P(MyTplOrigin, CutsTheOriginToFitTheLine)
{
    const TOriginCase& c = GetParam();
    const std::string origin(c.OriginLength, 'o');
    const std::string line = OriginLine(origin, c.Addr);
    // The fixed parts take 14 characters: 11 for " * Origin: " and 3 for the blank and the
    // brackets. A line of 79 therefore leaves 65 for origin and address together. With the 9
    // characters of "2:5020/12" the origin keeps 56, and 11 + 56 + 2 + 9 + 1 = 79.
    EXPECT_EQ(line, " * Origin: " + std::string(c.KeptLength, 'o') + " (" + c.Addr + ")");
    // The bound holds for every address that leaves room for an origin at all.
    if (std::string(c.Addr).size() <= 65) {
        // At 65 characters of address the origin has shrunk to nothing. A longer address is still
        // written in full, so the line then exceeds 79.
        EXPECT_LE(line.size(), 79u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MyTplOrigin,
                         ::testing::Values(TOriginCase{"CutTo56", 60, "2:5020/12", 56},
                                           TOriginCase{"Exactly67StaysWhole", 50, "2:5020/1234.56",
                                                       50},
                                           // 68 is cut, to the 51 characters it has already.
                                           TOriginCase{"OneOverKeeps51", 51, "2:5020/1234.56", 51},
                                           TOriginCase{"TwoOverLosesOne", 52, "2:5020/1234.56", 51},
                                           TOriginCase{"Empty", 0, "2:5020/12", 0},
                                           TOriginCase{"AddressTooLong", 10,
                                                       "2:5020/12345.12345@fidonet.example.org."
                                                       "long.enough.to.pass.sixty.five.characters",
                                                       0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MyTpl, OriginCutCountsCharactersNotBytes)
{
    std::string origin;
    for (int i = 0; i < 60; ++i) origin += "ж";
    // The letter takes two bytes in UTF-8, so the 56 characters kept are 112 bytes. A cut by bytes
    // would leave only 28 letters.
    EXPECT_EQ(OriginLine(origin, "2:5020/12"),
              " * Origin: " + origin.substr(0, 56 * 2) + " (2:5020/12)");
}

TEST(MyTpl, OriginIsCutBeforeItsTokensExpand)
{
    TTemplateSource s = FilledSource();
    // 57 characters before expansion, cut to 65 - 10 = 55 of them, then expanded.
    s.Origins = {"@CName " + std::string(50, 'x')};
    const auto out = BuildTemplateText(s, false, true);
    // Of the 55 characters kept, "@CName " takes 7, which leaves 48 of the 50 x. The name then
    // grows to 22 characters and the line to 95, so the limit of 79 applies to the unexpanded
    // origin only.
    EXPECT_EQ(out.back(),
              " * Origin: Ivan Petrovich Sidorov " + std::string(48, 'x') + " (2:5020/1.7)");
}

TEST(MyTpl, ClosingLinesWithTemplate)
{
    TTemplateSource s = FilledSource();
    // "@Quote" is not a registered macro, so it must come through unchanged.
    s.TemplateLines = {"Hello @TFName!", "@Quote"};
    s.Taglines = {"first tag", "second tag by @CFName", "third tag"};
    s.Origins = {"origin one", "origin two of @CAddr"};
    s.Tearline = "@PID";
    s.Version = VersionInfo;
    // Stands in for the random draw and returns an index from 0: three taglines give 1, the
    // second, and two origins give 0, the first. It needs at least two entries, because count - 2
    // would wrap round below that.
    s.Random = [](size_t count) { return count - 2; };
    EXPECT_EQ(BuildTemplateText(s, true, true),
              (std::vector<std::string>{"Hello Мария!", "@Quote", "", "... second tag by Ivan",
                                        "--- Kestro/lnx", " * Origin: origin one (2:5020/1.7)"}));
}

TEST(MyTpl, ClosingLinesWithoutTemplateHaveNoTagline)
{
    TTemplateSource s = FilledSource();
    s.TemplateLines = {"Hello"};
    s.Taglines = {"tag"};
    s.Tearline.clear();
    // The tearline and the origin line appear even when their texts are empty, with their fixed
    // parts intact. The tagline depends on the template and is left out although one is
    // configured.
    EXPECT_EQ(BuildTemplateText(s, false, true),
              (std::vector<std::string>{"", "--- ", " * Origin:  (2:5020/1.7)"}));
}

TEST(MyTpl, WithoutClosingLinesOnlyTheTemplate)
{
    TTemplateSource s = FilledSource();
    // "@Changed" begins like the macros of the C group but matches none of them, so it stays as
    // text. The empty last line must survive as a line of its own.
    s.TemplateLines = {"@Changed by @CName", ""};
    s.Taglines = {"tag"};
    EXPECT_EQ(BuildTemplateText(s, true, false),
              (std::vector<std::string>{"@Changed by Ivan Petrovich Sidorov", ""}));
    EXPECT_TRUE(BuildTemplateText(s, false, false).empty());
}

TEST(MyTpl, DefaultGeneratorDrawsEveryEntry)
{
    TTemplateSource s = FilledSource();
    s.Taglines = {"a", "b", "c"};
    s.Origins = {"x", "y"};
    std::set<std::string> tags, origins;
    // Stops as soon as every entry has been seen, and gives up after 200 rounds. With even draws
    // the chance of missing one of three taglines that long is practically nil.
    for (int i = 0; i < 200 && (tags.size() < 3 || origins.size() < 2); ++i) {
        const auto out = BuildTemplateText(s, true, true);
        // With no template lines the result is the blank line, tagline, tearline and origin, which
        // is why the tagline is read from index 1 and the origin from index 3.
        ASSERT_EQ(out.size(), 4u);
        tags.insert(out[1]);
        origins.insert(out[3]);
    }
    EXPECT_EQ(tags, (std::set<std::string>{"... a", "... b", "... c"}));
    EXPECT_EQ(origins.size(), 2u);
}

}  // namespace

namespace {

TEST(MyTpl, FillFromProfileTakesContextConfigurationAndAreaList)
{
    testutil::TTempDir dir;
    testutil::WriteFileBytes(dir / "kestro.ini",
                             "[Templates]\nTearline=@PID tear\n[RobotNames]\n0=FileFix\n");
    TConfiguration configuration(dir / "kestro.ini");
    configuration.Load();
    TExtCfg context;
    context.FromName = "Ivan Sidorov";
    context.FromAddr = "2:5020/1";
    context.TemplateLines = {"@CFName in @CEcho (@CDesc), from @OEcho"};
    context.Origins = {"home"};
    ftn::TAreaList areas;
    areas.Add(std::make_unique<ftn::TArea>("Kestro.Talk", "Talk about Kestro", "/x", ftn::msOpus,
                                           ftn::asEcho, "A", nullptr));

    TTemplateSource s;
    // Fills in what the profile knows: names, template and origins from the context, tearline and
    // robot names from the configuration, and the area lookup from the list. The areas of the
    // message at hand are set by the caller afterwards.
    FillFromProfile(s, context, configuration, areas);
    s.TargetArea = "KESTRO.TALK";
    s.OrigMsg.SrcArea = "NOT.LISTED";
    EXPECT_EQ(s.RobotNames, std::vector<std::string>{"FileFix"});
    // No tagline is configured, so the blank line is followed directly by the tearline. The
    // version behind @PID is not set in this test either, and the area that is not listed appears
    // under its tag.
    EXPECT_EQ(BuildTemplateText(s, true, true),
              (std::vector<std::string>{"Ivan in Kestro.Talk (Talk about Kestro), from NOT.LISTED",
                                        "", "--- Kestro/lnx tear", " * Origin: home (2:5020/1)"}));
}

}  // namespace
