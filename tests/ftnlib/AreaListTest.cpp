/*
 * Runs TAreaList through unit tests: small configuration files are written into a temporary
 * folder, read by the list, and the resulting areas, error texts and trace lines are compared. The
 * text formats are spelled out as literals, while the binary FASTECHO.CFG is assembled byte by
 * byte by a builder whose fields a test changes before the file is written. Failures are compared
 * by their exact message, and trace output is caught through a sink that is global to the process.
 * The last part writes real message bases and checks what CountArea returns and how much file
 * access it costs. One test runs an external program and is skipped where that program is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "AddrList.h"
#include "AreaList.h"
#include "ByteCursor.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;
using testutil::WriteFileBytes;

namespace {

// Collects the trace lines written while it lives.
class TTraceCapture {
public:
    TTraceCapture()
    {
        // The sink keeps a pointer to this object, so the capture must stay where it was built.
        // The first nine characters of a line are dropped before it is stored, and substr throws
        // std::out_of_range on a line shorter than that.
        SetTraceSink([this](const std::string& line) { Lines.push_back(line.substr(9)); });
    }
    // Unhooks the sink before Lines is destroyed, or the next trace call would write into a dead
    // object. It sets no sink rather than restoring an earlier one, so captures don't nest.
    ~TTraceCapture() { SetTraceSink(nullptr); }
    std::vector<std::string> Lines;
};

// Runs f and hands back the message of the EAreaListError it throws, so that a test can compare
// the whole text. Without a throw the test is marked failed and gets an empty string; an exception
// of another type passes through to the test framework.
std::string ExpectAreaListError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EAreaListError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no EAreaListError";
    return "";
}

// ---------------------------------------------------------------- the list

TEST(AreaList, KeysInUpperCaseAndLaterDuplicateMovesToTheEnd)
{
    TAreaList list;
    list.Add(std::make_unique<TArea>("Test.Echo", "first", "/a", msSquish, asEcho, "A", nullptr));
    list.Add(std::make_unique<TArea>("OTHER", "", "/b", msJAM, asEcho, "A", nullptr));
    EXPECT_EQ(list.FindArea("test.echo")->Description, "first");
    EXPECT_EQ(list.FindArea("TEST.ECHO"), list.GetArea(0));
    EXPECT_EQ(list.FindArea("none"), nullptr);
    TTraceCapture trace;
    // The same name in another case replaces the first entry instead of adding a third. The old
    // area at index 0 goes away and the new one is appended, so OTHER slides from index 1 to 0 and
    // the count stays at 2.
    list.Add(std::make_unique<TArea>("TEST.ECHO", "second", "/c", msOpus, asLocal, "B", nullptr));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetArea(0)->Name, "OTHER");
    EXPECT_EQ(list.GetArea(1)->Description, "second");
    EXPECT_EQ(list.FindArea("Test.Echo"), list.GetArea(1));
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"TAreaList.Add: overwriting area TEST.ECHO"}));

    // With two areas the valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside on
    // either side.
    EXPECT_EQ(ExpectAreaListError([&] { list.GetArea(-1); }),
              "TAreaList.GetArea: index -1 out of range");
    EXPECT_EQ(ExpectAreaListError([&] { list.GetArea(2); }),
              "TAreaList.GetArea: index 2 out of range");
    // A null pointer and a default-built area break a precondition of Add, and so raise the
    // assertion exception and not EAreaListError, which is kept for bad input.
    EXPECT_THROW(list.Add(nullptr), EAssertionFailed);
    EXPECT_THROW(list.Add(std::make_unique<TArea>()), EAssertionFailed);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clear must empty the lookup by name together with the list; a leftover entry would be found
    // here.
    EXPECT_EQ(list.FindArea("OTHER"), nullptr);
}

TEST(AreaList, EmptyAreaAndGivenAka)
{
    // An area built without arguments has usable defaults, among them a zero address and no
    // attached Info.
    TArea plain;
    EXPECT_EQ(plain.Style, msOpus);
    EXPECT_EQ(plain.AreaStyle, asNetmail);
    EXPECT_EQ(plain.Aka.Zone, 0);
    EXPECT_EQ(plain.Aka.Net, 0);
    EXPECT_EQ(plain.Info, nullptr);
    const TFidoAddr aka = TFidoAddr::CreateFromString("1:2/3", nullptr);
    // The address is passed by pointer because it is optional: other tests give nullptr where the
    // area has no address of its own.
    TArea full("N", "D", "/p", msJAM, asEcho, "G", &aka);
    EXPECT_EQ(full.Aka.AsString(), "1:2/3");
}

// ---------------------------------------------------------------- FirstWord

struct TFirstWordRow {
    const char* Name;
    const char* Text;
    // Expected return value, with its quotes still in place.
    const char* Word;
    // Expected remainder, since FirstWord cuts the word out of the string it is given.
    const char* Rest;
};
// Found by GoogleTest through argument-dependent lookup; a failing case is then shown by its name
// and not as a dump of the struct's bytes.
void PrintTo(const TFirstWordRow& row, std::ostream* os)
{
    *os << row.Name;
}

class FirstWordTest : public ::testing::TestWithParam<TFirstWordRow> {};

TEST_P(FirstWordTest, CutsTheFirstWord)
{
    // A modifiable copy is needed because the call shortens its argument; the remainder can be
    // checked only after the call.
    std::string text = GetParam().Text;
    EXPECT_EQ(FirstWord(text), GetParam().Word);
    EXPECT_EQ(text, GetParam().Rest);
}

// The rows fix the splitting rules. A run of blanks counts as one separator, and tabs in the
// remainder come back as spaces. Blanks inside quotes opened within the word don't end it, but a
// quote after the first blank belongs to the remainder. A closing quote ends the word even with no
// blank after it, so "a b"c d leaves c d. With no closing quote the whole text is the word.
INSTANTIATE_TEST_SUITE_P(
    AreaList, FirstWordTest,
    ::testing::Values(TFirstWordRow{"NoSpace", "single", "single", ""},
                      TFirstWordRow{"Plain", "EchoArea  TEST /path", "EchoArea", "TEST /path"},
                      TFirstWordRow{"Tabs", "a\t\tb\tc", "a", "b c"},
                      TFirstWordRow{"Quoted", "-$N\"two words\"  next", "-$N\"two words\"", "next"},
                      TFirstWordRow{"QuoteAfterSpace", "word \"quoted here\"", "word",
                                    "\"quoted here\""},
                      TFirstWordRow{"Unmatched", "-$N\"no end of it", "-$N\"no end of it", ""},
                      TFirstWordRow{"QuotedGlued", "\"a b\"c d", "\"a b\"", "c d"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AreaList, FirstWordTellsOfUnmatchedQuotes)
{
    TTraceCapture trace;
    std::string text = "x\"y z";
    // The returned word is of no interest here, only the trace line that the open quote causes.
    FirstWord(text);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"FirstWord: unmatched quotes in x\"y z"}));
}

// ---------------------------------------------------------------- AREAS.BBS

TEST(AreaList, ReadsAreasBbs)
{
    TTempDir dir;
    const TFidoAddr def = TFidoAddr::CreateFromString("2:5020/100", nullptr);
    // Three of these seven lines give areas. A bare path means netmail in *.MSG format, "$" means
    // Squish and "!" means JAM, the last also after leading blanks. The comment, the "P" line, the
    // blank line and the line holding only further addresses add nothing.
    WriteFileBytes(dir / "AREAS.BBS",
                   "/ftn/netmail NETMAIL\r\n"
                   "; a comment\r\n"
                   "P passthrough area\r\n"
                   "   \r\n"
                   "$/ftn/squish/test\tTEST.ECHO  2:5020/1 2:5020/2\r\n"
                   "2:5020/3 2:5020/4\r\n"
                   "  !/ftn/jam/jtest JAM.ECHO\r\n");
    TAreaList list;
    // The default address has to be set before reading, because areas receive it while they are
    // being read.
    list.SetDefaultAka(&def);
    list.ReadAreasBbs(dir / "AREAS.BBS");
    ASSERT_EQ(list.Count(), 3);
    const TArea* net = list.GetArea(0);
    EXPECT_EQ(net->Name, "NETMAIL");
    EXPECT_EQ(net->Path, "/ftn/netmail");
    EXPECT_EQ(net->Style, msOpus);
    EXPECT_EQ(net->AreaStyle, asNetmail);
    const TArea* sq = list.GetArea(1);
    EXPECT_EQ(sq->Name, "TEST.ECHO");
    EXPECT_EQ(sq->Path, "/ftn/squish/test");
    EXPECT_EQ(sq->Style, msSquish);
    EXPECT_EQ(sq->AreaStyle, asEcho);
    EXPECT_EQ(sq->Group, "A");
    EXPECT_EQ(sq->Description, "");
    // The addresses after the tag, 2:5020/1 and 2:5020/2, don't become the area's own address; the
    // default does.
    EXPECT_EQ(sq->Aka.AsString(), "2:5020/100");
    const TArea* jam = list.GetArea(2);
    EXPECT_EQ(jam->Path, "/ftn/jam/jtest");
    EXPECT_EQ(jam->Style, msJAM);
    EXPECT_EQ(jam->AreaStyle, asEcho);
}

// The first line of an AREAS.BBS that names the system ("name ! sysop") is no area, whether it
// has one word or several; "#" in place of a path marks a passthrough area without a base.
TEST(AreaList, AreasBbsSkipsTheOriginLineAndPassthroughAreas)
{
    TTempDir dir;
    // Both spellings matter: read as an area line, the first would give path "My" and name
    // "Point", while the second is a single word and would stop the reading with an error. The
    // comment line before them shows that the origin line need not be the very first in the file.
    for (const char* origin : {"My Point Station ! John Doe", "Station!Doe"}) {
        WriteFileBytes(dir / "areas.bbs", std::string("; areas of the point\r\n") + origin +
                                              "\r\n"
                                              "#/ftn/pass PASS.THRU 2:5020/1\r\n"
                                              "!/ftn/jam/a A.ECHO 2:5020/1\r\n");
        TAreaList list;
        list.ReadAreasBbs(dir / "areas.bbs");
        ASSERT_EQ(list.Count(), 1) << origin;
        EXPECT_EQ(list.GetArea(0)->Name, "A.ECHO");
    }
}

TEST(AreaList, AreasBbsLineOfOneWordStopsTheReading)
{
    TTempDir dir;
    WriteFileBytes(dir / "areas.bbs", "$/sq/a A.ECHO\n$/sq/lonely\n$/sq/b B.ECHO\n");
    TAreaList list;
    // Line numbers in messages start at 1. Areas read before the bad line stay in the list, and
    // B.ECHO after it isn't reached. The expected text is one literal because the operator merely
    // joins it to the folder's path.
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadAreasBbs(dir / "areas.bbs"); }),
              dir / "areas.bbs:2: the area has no name");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetArea(0)->Name, "A.ECHO");
}

TEST(AreaList, MissingConfigurationCannotBeOpened)
{
    TTempDir dir;
    TAreaList list;
    const std::string missing = dir / "nothing.cfg";
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadAreasBbs(missing); }), "Cannot open " + missing);
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadFastEchoCfg(missing); }),
              "Cannot open " + missing);
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadSquishCfg(missing); }), "Cannot open " + missing);
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadEcholist(missing); }), "Cannot open " + missing);
    // A folder is no configuration file either.
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadAreasBbs(dir.Path); }), "Cannot open " + dir.Path);
}

// ---------------------------------------------------------------- LoadConfig

TEST(AreaList, LoadConfigFindsTheDefaultFileInAFolderWhateverItsCase)
{
    TTempDir dir;
    WriteFileBytes(dir / "areas.bbs", "$/sq/a A.ECHO\n");
    WriteFileBytes(dir / "Squish.Cfg", "EchoArea S.ECHO /sq/s -$\n");
    TAreaList list;
    // A path ending in a slash stands for a folder, and the configuration type decides which file
    // name is looked for in it. The files on disk differ in case from those names and must still
    // be found.
    list.LoadConfig(dir.Path + "/", ctAreasBbs);
    list.LoadConfig(dir.Path + "/", ctSquish);
    // A type number that matches no configuration kind adds nothing and throws nothing.
    list.LoadConfig(dir.Path + "/", 7);
    // Here the path names the file itself, again in another case. Reading A.ECHO a second time
    // replaces it and moves it to the end, which is why S.ECHO comes first below.
    list.LoadConfig(dir / "AREAS.bbs", ctAreasBbs);  // the same area again
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetArea(0)->Name, "S.ECHO");
    EXPECT_EQ(list.GetArea(1)->Name, "A.ECHO");
    // When no spelling of the file exists, the message carries the default name in upper case.
    EXPECT_EQ(ExpectAreaListError([&] { list.LoadConfig(dir.Path + "/", ctFastEcho); }),
              "Cannot open " + dir.Path + "/FASTECHO.CFG");
    EXPECT_THROW(list.LoadConfig("", ctAreasBbs), EAssertionFailed);
}

// ---------------------------------------------------------------- SQUISH.CFG

TEST(AreaList, ReadsSquishCfg)
{
    TTempDir dir;
    const TFidoAddr def = TFidoAddr::CreateFromString("2:5020/100", nullptr);
    // "\x8f\xe0\xa8\xa2\xa5\xe2" is "Привет" in CP866.
    WriteFileBytes(
        dir / "squish.cfg",
        "\xEF\xBB\xBF"  // a byte order mark before the first line
        "Address 2:5020/100\n"
        "NetArea NETMAIL /ftn/netmail ; the netmail -$ area\n"
        "echoarea TEST.ECHO /ftn/sq/test -$ -p2:5020/100.1 -$gB -$N\"Test echo area\" other\n"
        "EchoArea PASS.THRU /ftn/pass -0 -$\n"
        "EchoArea X.PASS /ftn/x -$ -$n\"foo\" -0\n"
        "BadArea BAD_MSGS /ftn/bad\n"
        "DUPEAREA DUPES /ftn/dupes -$\n"
        "LocalArea MINE /ftn/mine -$N\x8f\xe0\xa8\xa2\xa5\xe2 -$N\"\"\n"
        "EchoArea OPEN.Q /ftn/open -$N\"no end -$\n"
        "EchoArea AFTER /ftn/after -P1:2/3\n"
        "EchoArea RU.WIN-0 /ftn/echo-0 -$\n"
        "EchoArea QUOTED.ZERO /ftn/q -$N\"Talk -0 here\"\n");
    // The capture has to exist before the reading starts, since the line checked at the end is the
    // first one traced.
    TTraceCapture trace;
    TAreaList list;
    list.SetDefaultAka(&def);
    list.ReadSquishCfg(dir / "squish.cfg");
    // Twelve lines give nine areas: the Address line isn't an area, and the two EchoArea lines
    // with the word -0 are passthrough areas that are left out.
    ASSERT_EQ(list.Count(), 9);

    const TArea* net = list.FindArea("NETMAIL");
    EXPECT_EQ(net->AreaStyle, asNetmail);
    EXPECT_EQ(net->Style, msOpus);  // the -$ was in the comment
    EXPECT_EQ(net->Path, "/ftn/netmail");
    EXPECT_EQ(net->Aka.AsString(), "2:5020/100");

    const TArea* echo = list.FindArea("TEST.ECHO");
    // The options may stand in any order after the path, and the unknown word "other" at the end
    // of the line is ignored. The -p address takes the place of the default one that NETMAIL
    // received.
    EXPECT_EQ(echo->Style, msSquish);
    EXPECT_EQ(echo->AreaStyle, asEcho);
    EXPECT_EQ(echo->Path, "/ftn/sq/test");
    EXPECT_EQ(echo->Aka.AsString(), "2:5020/100.1");
    EXPECT_EQ(echo->Group, "B");
    EXPECT_EQ(echo->Description, "Test echo area");

    EXPECT_EQ(list.FindArea("PASS.THRU"), nullptr);
    EXPECT_EQ(list.FindArea("X.PASS"), nullptr);
    // Areas for bad and duplicate messages count as local, the same as those declared with
    // LocalArea.
    EXPECT_EQ(list.FindArea("BAD_MSGS")->AreaStyle, asLocal);
    EXPECT_EQ(list.FindArea("DUPES")->AreaStyle, asLocal);
    const TArea* mine = list.FindArea("MINE");
    EXPECT_EQ(mine->AreaStyle, asLocal);
    EXPECT_EQ(mine->Description, "\"\"");  // the last -$N wins; two quotes alone stay
    // The open quote swallows the rest of the line, so the -$ after it is text and not the Squish
    // switch, and the style stays at *.MSG. The quote itself is kept because there is no closing
    // one to strip with it.
    EXPECT_EQ(list.FindArea("OPEN.Q")->Description, "\"no end -$");
    EXPECT_EQ(list.FindArea("OPEN.Q")->Style, msOpus);
    // Option letters work in either case: -P here, -p further up.
    EXPECT_EQ(list.FindArea("AFTER")->Aka.AsString(), "1:2/3");
    // Only the word -0 marks a passthrough area, not the text inside a tag, path or description.
    EXPECT_EQ(list.FindArea("RU.WIN-0")->Path, "/ftn/echo-0");
    EXPECT_EQ(list.FindArea("QUOTED.ZERO")->Description, "Talk -0 here");
    // The kind is reported in upper case though the file has "Address". The byte order mark must
    // be gone by then, or its three bytes would stand in front of the word. Other trace lines may
    // follow, such as the one for the unmatched quote.
    EXPECT_EQ(trace.Lines.front(),
              "Unknown area style ADDRESS in Squish cfg " + (dir / "squish.cfg") + ", ignoring");
}

TEST(AreaList, SquishCfgDescriptionFromOem)
{
    TTempDir dir;
    WriteFileBytes(dir / "squish.cfg",
                   "EchoArea RU.ECHO /sq/ru -$N\"\x8f\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0\"\n");
    TAreaList list;
    list.ReadSquishCfg(dir / "squish.cfg");
    EXPECT_EQ(list.GetArea(0)->Description, "Привет мир");
    TAreaList raw;
    // A null code page switches conversion off, and the description keeps the bytes of the file.
    raw.SetCodePage(nullptr);
    raw.ReadSquishCfg(dir / "squish.cfg");
    EXPECT_EQ(raw.GetArea(0)->Description, "\x8f\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0");
}

TEST(AreaList, SquishCfgLineWithOnlyTheKindStopsTheReading)
{
    TTempDir dir;
    WriteFileBytes(dir / "squish.cfg", "EchoArea A /a\nEchoArea\nEchoArea B /b\n");
    TAreaList list;
    // The second line has a kind but no tag. As with AREAS.BBS, reading stops there, with area A
    // kept and B not reached.
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadSquishCfg(dir / "squish.cfg"); }),
              dir / "squish.cfg:2: the area has no name");
    EXPECT_EQ(list.Count(), 1);
    WriteFileBytes(dir / "squish.cfg", "EchoArea A /a\n\nEchoArea B /b -p2:5020/x\n");
    TAreaList bad;
    EXPECT_EQ(ExpectAreaListError([&] { bad.ReadSquishCfg(dir / "squish.cfg"); }),
              dir / "squish.cfg:3: Invalid address 2:5020/x");
}

// ---------------------------------------------------------------- ECHOLIST.TXT

TEST(AreaList, EcholistFillsOnlyMissingDescriptions)
{
    TTempDir dir;
    WriteFileBytes(dir / "echolist.txt",
                   "TEST.ECHO   Test \x8f\xe0\xa8\xa2\xa5\xe2 echo\r\n"
                   "KEPT.ECHO New text\r\n"
                   "UNKNOWN.ECHO Something\r\n"
                   "lonely.echo\r\n"
                   "\r\n");
    TAreaList list;
    list.Add(std::make_unique<TArea>("Test.Echo", "", "/t", msSquish, asEcho, "A", nullptr));
    list.Add(
        std::make_unique<TArea>("KEPT.ECHO", "Old text", "/k", msSquish, asEcho, "A", nullptr));
    list.Add(std::make_unique<TArea>("LONELY.ECHO", "", "/l", msSquish, asEcho, "A", nullptr));
    // Lines are matched to areas by name without regard to case, and the text goes through the
    // same code page conversion as in SQUISH.CFG. A name that isn't in the list, UNKNOWN.ECHO,
    // adds no area.
    list.ReadEcholist(dir / "echolist.txt");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetArea(0)->Description, "Test Привет echo");
    EXPECT_EQ(list.GetArea(1)->Description, "Old text");
    // A line of one word has no text after the name, so the word itself serves as the description,
    // in the file's own case.
    EXPECT_EQ(list.GetArea(2)->Description, "lonely.echo");
}

// ---------------------------------------------------------------- FASTECHO.CFG

struct TFeArea {
    std::string Name;
    // Zero-based index into the builder's Addrs, not an address.
    uint8_t Aka = 0;
    // Zero-based group number: 0 to 25 stand for A to Z, and the digits follow, so 25 gives "Z",
    // 26 gives "1" and 27 gives "2".
    uint8_t Group = 0;
    // In the cases used here the low hex digit picks the format (1 *.MSG, 2 Squish, 3 JAM) and the
    // high one the kind (0 echo, 1 netmail, 2 and F local). So 0x13 is JAM netmail, and the
    // default is a Squish echo.
    uint16_t Flags = 0x02;
    std::string Path;
    std::string Description;
};

// A FASTECHO.CFG built from the layout: header, extension blocks, node records, area records.
struct TFeBuilder {
    uint16_t Revision = 6;
    std::string NetmailPath = "/ftn/netmail";
    // Order matters, since areas refer to these by position and the netmail area uses the first.
    std::vector<TFidoAddrRec> Addrs = {{2, 5020, 100, 1, "fidonet"}, {1, 2, 3, 0, ""}};
    bool OtherBlockFirst = false;
    uint32_t AddrBlockSpare = 0;  // bytes of room after the address records
    uint16_t NodeCount = 2;
    uint16_t NodeRecSize = 40;
    // The last field used starts at 138 and takes 54 bytes, so 192 is the smallest record that
    // holds them.
    uint16_t AreaRecSize = 192;
    std::vector<TFeArea> Areas;

    std::string Build() const
    {
        // The last header field lies at 4640 and takes four bytes, which makes 4644 the offset of
        // the first extension block.
        std::string header(4644, '\0');
        auto* h = reinterpret_cast<uint8_t*>(header.data());
        PutU16(h + 0, Revision);
        PutU16(h + 6, NodeCount);
        PutU16(h + 8, static_cast<uint16_t>(Areas.size()));
        PutField(h + 12, 56, NetmailPath);
        h[3250] = static_cast<uint8_t>(Addrs.size());
        PutU16(h + 4630, AreaRecSize);
        PutU16(h + 4638, NodeRecSize);

        std::string ext;
        if (OtherBlockFirst) {
            // A block is a 16-bit type, a 32-bit length and then that many bytes. The reader has
            // to step over this one by its length to reach the addresses.
            testutil::AppendU16(ext, 3);
            testutil::AppendU32(ext, 10);
            ext += std::string(10, '\x07');  // bytes that would read as block type 7
        }
        testutil::AppendU16(ext, 7);
        // The length leaves out the block's own six bytes of type and length. An address takes 4 *
        // 2 + 34 = 42 bytes, so the two default ones give 84.
        testutil::AppendU32(ext, static_cast<uint32_t>(Addrs.size() * 42 + AddrBlockSpare));
        for (const TFidoAddrRec& a : Addrs) {
            testutil::AppendU16(ext, static_cast<uint16_t>(a.Zone));
            testutil::AppendU16(ext, static_cast<uint16_t>(a.Net));
            testutil::AppendU16(ext, static_cast<uint16_t>(a.Node));
            testutil::AppendU16(ext, static_cast<uint16_t>(a.Point));
            testutil::AppendField(ext, a.Domain, 34);
        }
        ext += std::string(AddrBlockSpare, '\x07');
        // Written only now that the blocks are complete. Unlike a block's length this total
        // includes the block headers: 6 + 84 = 90 by default, so node records start at 4734 and,
        // after 2 * 40 bytes, area records at 4814.
        PutU32(h + 4640, static_cast<uint32_t>(ext.size()));

        std::string out = header + ext + std::string(size_t(NodeCount) * NodeRecSize, '\xEE');
        for (const TFeArea& a : Areas) {
            // The buffer holds at least 192 bytes so that the fields below fit even when a test
            // asks for shorter records; the resize after them cuts it to the size the header
            // states. The filler is not zero, so bytes read from a wrong offset don't pass for an
            // empty field.
            std::string rec(std::max<size_t>(AreaRecSize, 192), '\xCC');
            auto* r = reinterpret_cast<uint8_t*>(rec.data());
            PutField(r, 60, a.Name);
            r[60] = a.Aka;
            r[61] = a.Group;
            PutU16(r + 62, a.Flags);
            PutField(r + 82, 56, a.Path);
            PutField(r + 138, 54, a.Description);
            rec.resize(AreaRecSize);
            out += rec;
        }
        return out;
    }
};

class FastEchoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Six records of which four become areas: flags 0x00 and 0x04 name no format the list
        // supports. Tests refer to these by position, for instance index 2 for JAM.NET.
        fe.Areas = {
            {"SQ.ECHO", 0, 1, 0x02, "/ftn/sq/echo", "\x8f\xe0\xa8\xa2\xa5\xe2"},
            {"NOTHING", 0, 0, 0x00, "/ftn/none", ""},
            {"JAM.NET", 1, 27, 0x13, "/ftn/jam/net", "Jam netmail"},
            {"HUDSON", 0, 0, 0x04, "/ftn/hmb", ""},
            {"MSG.LOCAL", 0, 25, 0x21, "/ftn/msg/local", ""},
            {"JAM.OTHER", 1, 26, 0xF3, "/ftn/jam/other", ""},
        };
    }
    // Builds the file anew at each call, so a test must change fe before calling it.
    TAreaList Read()
    {
        WriteFileBytes(path, fe.Build());
        TAreaList list;
        list.ReadFastEchoCfg(path);
        return list;
    }

    // Must stay declared before path, whose initializer uses it.
    TTempDir dir;
    std::string path = dir / "FASTECHO.CFG";
    TFeBuilder fe;
};

TEST_F(FastEchoTest, ReadsNetmailFirstThenTheAreasOfKnownFormats)
{
    TAreaList list = Read();
    ASSERT_EQ(list.Count(), 5);
    const TArea* net = list.GetArea(0);
    EXPECT_EQ(net->Name, "NETMAIL");
    // The netmail area has no area record. The file supplies only its path, in the header; the
    // name, this text and the blank group come from the reader.
    EXPECT_EQ(net->Description, "FastEcho Netmail Area");
    EXPECT_EQ(net->Path, "/ftn/netmail");
    EXPECT_EQ(net->Style, msOpus);
    EXPECT_EQ(net->AreaStyle, asNetmail);
    EXPECT_EQ(net->Group, " ");
    EXPECT_EQ(net->Aka.FormatAddr(afDomain), "2:5020/100.1@fidonet");

    const TArea* sq = list.GetArea(1);
    EXPECT_EQ(sq->Name, "SQ.ECHO");
    EXPECT_EQ(sq->Style, msSquish);
    EXPECT_EQ(sq->AreaStyle, asEcho);
    EXPECT_EQ(sq->Group, "B");
    EXPECT_EQ(sq->Path, "/ftn/sq/echo");
    EXPECT_EQ(sq->Description, "Привет");

    const TArea* jam = list.GetArea(2);
    EXPECT_EQ(jam->Name, "JAM.NET");
    EXPECT_EQ(jam->Style, msJAM);
    EXPECT_EQ(jam->AreaStyle, asNetmail);
    EXPECT_EQ(jam->Group, "2");
    EXPECT_EQ(jam->Aka.AsString(), "1:2/3");

    EXPECT_EQ(list.GetArea(3)->Name, "MSG.LOCAL");
    EXPECT_EQ(list.GetArea(3)->Style, msOpus);
    EXPECT_EQ(list.GetArea(3)->AreaStyle, asLocal);
    EXPECT_EQ(list.GetArea(3)->Group, "Z");
    EXPECT_EQ(list.GetArea(4)->AreaStyle, asLocal);
    EXPECT_EQ(list.GetArea(4)->Group, "1");
    EXPECT_EQ(list.FindArea("NOTHING"), nullptr);
    EXPECT_EQ(list.FindArea("HUDSON"), nullptr);
}

TEST_F(FastEchoTest, LargerRecordsAndBlocksBeforeTheAddresses)
{
    // The reader must step by the sizes stated in the header: each record now has 58 bytes of
    // filler behind the known fields, the address block has room for a third address though the
    // header counts two, and without nodes the areas follow the extension blocks directly.
    fe.AreaRecSize = 250;
    fe.OtherBlockFirst = true;
    fe.AddrBlockSpare = 42;
    fe.NodeCount = 0;
    TAreaList list = Read();
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.GetArea(0)->Aka.AsString(), "2:5020/100.1");
    // A wrong step would add up from record to record, so the last of the six is the one to check.
    EXPECT_EQ(list.GetArea(4)->Name, "JAM.OTHER");
    EXPECT_EQ(list.GetArea(4)->Path, "/ftn/jam/other");
}

TEST_F(FastEchoTest, OtherRevisionIsRejected)
{
    fe.Revision = 5;
    EXPECT_EQ(ExpectAreaListError([&] { Read(); }), "Unknown FASTECHO.CFG revision 5");
}

TEST_F(FastEchoTest, AddressIndexBeyondTheSystemAddresses)
{
    // Two addresses allow the indexes 0 and 1, so 2 is the first one outside.
    fe.Areas[2].Aka = 2;
    WriteFileBytes(path, fe.Build());
    TAreaList list;
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadFastEchoCfg(path); }),
              path + ": area JAM.NET: AKA 2 is not defined (2 addresses)");
    EXPECT_EQ(list.Count(), 2);  // the netmail area and the one before

    // Without addresses even the netmail area, which takes index 0, can't be built, and so nothing
    // is added.
    fe.Addrs.clear();
    WriteFileBytes(path, fe.Build());
    TAreaList none;
    EXPECT_EQ(ExpectAreaListError([&] { none.ReadFastEchoCfg(path); }),
              path + ": area NETMAIL: AKA 0 is not defined (0 addresses)");
    EXPECT_EQ(none.Count(), 0);
}

struct TDamageRow {
    const char* Name;
    size_t Keep;           // bytes kept of the built file; 0 keeps all
    uint16_t AreaRecSize;  // 0 keeps the builder's
    uint32_t ExtSize;      // 0 keeps the built size
};
void PrintTo(const TDamageRow& row, std::ostream* os)
{
    *os << row.Name;
}

// FastEchoTest is a plain fixture, so the parameter comes in through WithParamInterface.
class FastEchoDamageTest : public FastEchoTest, public ::testing::WithParamInterface<TDamageRow> {};

TEST_P(FastEchoDamageTest, IsReportedNamingTheFileAndAddsNothing)
{
    const TDamageRow& row = GetParam();
    // Order matters: the record size must be set before Build, which writes it into the header,
    // while the block size is patched into the finished bytes. Cutting comes last, since the patch
    // at 4640 needs the full header.
    if (row.AreaRecSize) fe.AreaRecSize = row.AreaRecSize;
    std::string data = fe.Build();
    if (row.ExtSize) PutU32(reinterpret_cast<uint8_t*>(data.data()) + 4640, row.ExtSize);
    if (row.Keep) data.resize(row.Keep);
    WriteFileBytes(path, data);
    TAreaList list;
    EXPECT_EQ(ExpectAreaListError([&] { list.ReadFastEchoCfg(path); }),
              "Damaged FASTECHO.CFG " + path);
    // Holds even for the cut inside the last area, where five records are whole: sizes are checked
    // against the file before the first area is added. An undefined address index, in contrast,
    // keeps the areas read so far.
    EXPECT_EQ(list.Count(), 0);
}

// The sums follow the layout: 4644 header, 6 block header, 84 addresses, 80 nodes, then 192 for
// each area. The cut at 50 falls 8 bytes into the second address. The huge block size is chosen
// for overflow: 4644 + 0xFFFFFFF0 in 32 bits wraps round to 4628, which would look like an offset
// inside the file.
INSTANTIATE_TEST_SUITE_P(
    AreaList, FastEchoDamageTest,
    ::testing::Values(TDamageRow{"OneByte", 1, 0, 0}, TDamageRow{"ShortHeader", 4000, 0, 0},
                      TDamageRow{"InsideTheAddresses", 4644 + 6 + 50, 0, 0},
                      TDamageRow{"InsideTheNodes", 4644 + 6 + 84 + 10, 0, 0},
                      TDamageRow{"InsideTheLastArea", 4644 + 6 + 84 + 80 + 5 * 192 + 100, 0, 0},
                      TDamageRow{"RecordsTooSmall", 0, 100, 0},
                      TDamageRow{"BlocksBeyondTheEnd", 0, 0, 0xFFFFFFF0u}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- a real peer

// CrashMail's crashexport writes an AREAS.BBS from a CrashMail configuration. It writes the
// default origin line first, *.MSG areas with their bare path, JAM areas with "!" before the
// path and passthrough areas with "#" in place of a path; it writes no netmail area.
TEST(AreaList, ReadsAreasBbsWrittenByCrashExport)
{
    // The shell returns non-zero when it can't find the program, and the test is then skipped
    // rather than failed.
    if (std::system("command -v crashexport >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no crashexport";
    TTempDir dir;
    WriteFileBytes(dir / "crashmail.prefs",
                   "SYSOP \"Test Sysop\"\n"
                   "AKA 2:5020/100.1\n"
                   "DOMAIN \"FidoNet\"\n"
                   "NETMAIL \"NETMAIL\" 2:5020/100.1 MSG \"" +
                       dir.Path +
                       "/msg/netmail\"\n"
                       "AREA \"BAD\" 2:5020/100.1 MSG \"" +
                       dir.Path +
                       "/msg/bad\"\n"
                       "AREA \"TEST.JAM\" 2:5020/100.1 JAM \"" +
                       dir.Path +
                       "/jam/testjam\"\n"
                       "EXPORT 2:5020/1\n"
                       "DESCRIPTION \"A JAM echo\"\n"
                       "AREA \"TEST.MSG\" 2:5020/100.1 MSG \"" +
                       dir.Path +
                       "/msg/testmsg\"\n"
                       "AREA \"PASS.THRU\" 2:5020/100.1\n"
                       "EXPORT 2:5020/1\n");
    // The single quotes keep a temporary path with blanks in one argument.
    const std::string cmd = "crashexport '" + (dir / "crashmail.prefs") + "' '" +
                            (dir / "areas.bbs") + "' AREASBBS >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    TAreaList list;
    list.LoadConfig(dir.Path + "/", ctAreasBbs);
    // The origin line "Default origin ! Test Sysop" and the passthrough area are no areas.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetArea(0)->Name, "BAD");

    const TArea* bad = list.FindArea("BAD");
    EXPECT_EQ(bad->Path, dir.Path + "/msg/bad");
    EXPECT_EQ(bad->Style, msOpus);
    EXPECT_EQ(bad->AreaStyle, asNetmail);  // a bare path is always read as netmail

    const TArea* jam = list.FindArea("test.jam");
    EXPECT_EQ(jam->Path, dir.Path + "/jam/testjam");
    EXPECT_EQ(jam->Style, msJAM);
    EXPECT_EQ(jam->AreaStyle, asEcho);
    EXPECT_EQ(jam->Group, "A");
    EXPECT_EQ(jam->Description, "");  // AREAS.BBS carries no descriptions

    EXPECT_EQ(list.FindArea("TEST.MSG")->Path, dir.Path + "/msg/testmsg");
    EXPECT_EQ(list.FindArea("PASS.THRU"), nullptr);
    EXPECT_EQ(list.FindArea("NETMAIL"), nullptr);
}

// ---------------------------------------------------------------- counting an area

// Writes `count` short messages into a new base and marks `lastRead` read for the user.
void WriteBase(const std::string& path, TMsgBaseStyle style, int count, int lastRead,
               const std::string& user)
{
    TMsgBase base;
    // Format, path and user are set before Open; the last-read mark set further down is kept for
    // this user.
    base.SetStyle(style);
    base.SetPathName(path);
    base.SetUserName(user);
    base.Open();
    for (int i = 0; i < count; ++i) {
        // WriteMsg takes no argument and stores the message that NewMsg has just begun, so the
        // fields must be filled in between the two calls.
        TMailMsg* m = base.NewMsg();
        m->FromName = "Sender";
        m->ToName = "All";
        m->Subject = "Subject";
        m->GetLines() = {"Text"};
        base.WriteMsg();
    }
    // With 0 no mark is written at all.
    if (lastRead > 0) base.SetLastRead(lastRead);
    base.Close();
}

// More than 65,535 messages: the count and the last read are full numbers, not their low 16 bits
// (100,000 read as 34,464, and 99,000 as 33,464).
TEST(AreaList, CountAreaGivesFullCountsOfALargeArea)
{
    TTempDir dir;
    WriteBase(dir / "big", msJAM, 100000, 99000, "Sysop");
    const TArea area("BIG", "", dir / "big", msJAM, asEcho, "A", nullptr);
    TMsgBase base;
    // Must be the name given to WriteBase, because the last-read mark is looked up by user.
    base.SetUserName("Sysop");
    const TAreaCount count = CountArea(area, base);
    EXPECT_TRUE(count.Opened);
    // Both numbers are checked on their own, since the difference wouldn't tell: cut to 16 bits,
    // 34,464 - 33,464 is 1000 as well.
    EXPECT_EQ(count.MsgCount, 100000);
    EXPECT_EQ(count.LastRead, 99000);
    // CountArea closes the base again, so one object can serve for a whole row of areas.
    EXPECT_FALSE(base.IsOpen());

    TAreaInfo info;
    info.MsgCount = count.MsgCount;
    info.LastRead = count.LastRead;
    EXPECT_EQ(info.MsgCount - info.LastRead, 1000);
}

TEST(AreaList, CountAreaOfABaseThatCannotBeOpenedIsEmpty)
{
    TTempDir dir;
    WriteBase(dir / "sq", msSquish, 3, 2, "Sysop");
    TMsgBase base;
    base.SetUserName("Sysop");
    const TArea area("SQ", "", dir / "sq", msSquish, asEcho, "A", nullptr);
    const TAreaCount good = CountArea(area, base);
    EXPECT_EQ(good.MsgCount, 3);
    EXPECT_EQ(good.LastRead, 2);
    // A base header whose highest message number disagrees with its count is refused at open.
    std::string header = testutil::ReadFileBytes(dir / "sq.sqd");
    // The base still holds three messages while its header now gives 9 as the highest number.
    header[8] = 9;
    WriteFileBytes(dir / "sq.sqd", header);
    // The same base object is used again on purpose: the 3 and 2 of the successful count must not
    // show through when the open is refused. CountArea reports this in its result and lets no
    // exception out.
    const TAreaCount bad = CountArea(area, base);
    EXPECT_FALSE(bad.Opened);
    EXPECT_EQ(bad.MsgCount, 0);
    EXPECT_EQ(bad.LastRead, 0);
    EXPECT_FALSE(base.IsOpen());
}

// What counting one area asks of the system, through the library's own counters: one open for
// reading of each file the count reads, no lookup of a name before its open, no listing but the
// one of a *.MSG folder, no open of the JAM text file, and each file read as little as it can.
struct TCountIoCase {
    const char* Name;
    TMsgBaseStyle Style;
    // Opens and Listings must match exactly; Reads is an upper limit.
    uint64_t Opens, Listings, Reads;
    uint64_t FileStats;  // questions about the open files, the opens' own included
};
void PrintTo(const TCountIoCase& row, std::ostream* os)
{
    *os << row.Name;
}

class AreaListCountIo : public ::testing::TestWithParam<TCountIoCase> {};

TEST_P(AreaListCountIo, OpensEachFileItReadsOnceForReading)
{
    TTempDir dir;
    const std::string path = dir / "area";
    // A *.MSG area is a folder, made here before the base is opened; the other formats keep files
    // that begin with this path.
    if (GetParam().Style == msOpus) std::filesystem::create_directories(path);
    WriteBase(path, GetParam().Style, 64, 40, "Sysop");
    const TArea area("AREA", "", path, GetParam().Style, asEcho, "A", nullptr);
    TMsgBase base;
    base.SetUserName("Sysop");
    // The counters are shared by the whole process, so they are cleared after WriteBase, whose own
    // opens and writes would otherwise be counted too.
    IoStats.Reset();
    const TAreaCount count = CountArea(area, base);
    EXPECT_EQ(count.MsgCount, 64);
    EXPECT_EQ(count.LastRead, 40);
    EXPECT_EQ(IoStats.Opens, GetParam().Opens);
    EXPECT_EQ(IoStats.ReadWriteOpens, 0u);
    EXPECT_EQ(IoStats.Stats, 0u);
    EXPECT_EQ(IoStats.Listings, GetParam().Listings);
    // Fewer reads or file questions than listed are welcome, so these two are limits while the
    // other counters are compared exactly.
    EXPECT_LE(IoStats.Reads, GetParam().Reads);
    EXPECT_LE(IoStats.FileStats, GetParam().FileStats);
    EXPECT_EQ(IoStats.Writes, 0u);
}

// *.MSG: the folder's listing and "lastread". Squish: ".sqd" (its header), ".sqi" and ".sql".
// JAM: ".jhr" (its header), ".jdx" and ".jlr". Each is read once, and JAM asks nothing about its
// files but what each open asks.
INSTANTIATE_TEST_SUITE_P(Formats, AreaListCountIo,
                         ::testing::Values(TCountIoCase{"msg", msOpus, 1, 1, 1, 1},
                                           TCountIoCase{"squish", msSquish, 3, 0, 3, 4},
                                           TCountIoCase{"jam", msJAM, 3, 0, 3, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
