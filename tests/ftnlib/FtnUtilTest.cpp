/*
 * Checks conversions between date, text and code page forms against fixed literals, so a change of
 * rounding, case handling or bit layout shows at once. Most cases go both ways, to the stored form
 * and back. The last test also exercises formatted text, the assertion macro and the process-wide
 * trace sink, which it has to put back because the other tests of the program share it.
 */
#include <gtest/gtest.h>

#include "CodePage.h"
#include "Exception.h"
#include "FtnUtil.h"

using namespace ftn;

namespace {

TEST(FtnUtil, DosStampsRoundTripAndRejectInvalid)
{
    const TDateTime dt = EncodeDateTime(2024, 6, 6, 14, 20, 0);
    // The DOS date packs year since 1980, month and day: 44 * 512 + 6 * 32 + 6 = 0x58c6. The time
    // below packs 14 * 2048 + 20 * 32 = 0x7280.
    EXPECT_EQ(DateTimeToDosDate(dt), 0x58c6);
    EXPECT_EQ(DateTimeToDosTime(dt), 0x7280);
    EXPECT_DOUBLE_EQ(DosToDateTime(0x58c6, 0x7280), dt);
    EXPECT_EQ(DosToDateTime(0, 0x7280), 0);
    EXPECT_EQ(DosToDateTime(0x0002, 0x0002), 0) << "month 0 is no date";
    EXPECT_EQ(DateTimeToDosDate(0), 0);
    EXPECT_TRUE(IsPlausibleDosStamp(0x58c6, 0x7280, 1990));
    // 0x0027 decodes as 7 January 1980, a real date, so only the year limit of 1990 turns it down.
    EXPECT_FALSE(IsPlausibleDosStamp(0x0027, 0x0027, 1990)) << "zone 39 is not a stamp of 1980";
}

TEST(FtnUtil, UnixSecondsAndFormatting)
{
    EXPECT_EQ(UnixToDateTime(0), 0);
    EXPECT_EQ(DateTimeToUnix(0), 0);
    const TDateTime dt = UnixToDateTime(1717236000);  // 2024-06-01 10:00:00
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", dt), "2024-06-01 10:00:00");
    EXPECT_EQ(DateTimeToUnix(dt), 1717236000);
    EXPECT_EQ(FormatDateTime("dd mmm yy  hh:nn:ss", dt), "01 Jun 24  10:00:00");
    EXPECT_EQ(FormatDateTime("ddd, d mmmm yyyy", dt), "Sat, 1 June 2024");
    // Half a second past 23:59:59 must not round up to 24:00:00, while the next check, under a
    // tenth of a millisecond short of nine, must not drop to 08:59:59.
    EXPECT_EQ(FormatDateTime("hh:nn:ss", EncodeDateTime(2024, 1, 1, 23, 59, 59) + 0.5 / 86400),
              "23:59:59");
    EXPECT_EQ(FormatDateTime("hh:nn:ss", EncodeDateTime(2024, 1, 1, 9, 0, 0) - 1e-9), "09:00:00");
}

TEST(FtnUtil, TextHelpers)
{
    EXPECT_EQ(MonthFromName("Dec"), 12);
    try {
        MonthFromName("dec");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid month dec");
    }
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("/var/spool"), "/var/spool/");
    EXPECT_EQ(AddBackslash("/var/spool/"), "/var/spool/");

    std::string s = "first ,  second,third";
    EXPECT_EQ(CutField(s, ','), "first ");
    EXPECT_EQ(s, "  second,third");
    s = "  x";
    EXPECT_EQ(CutField(s, ','), "  x");
    EXPECT_EQ(s, "");
    EXPECT_EQ(LastCharPos("a.b.c", '.'), 4u);
    EXPECT_EQ(LastCharPos("abc", '.'), 0u);
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_THROW(StrToInt("99999999999"), EConvertError);
    EXPECT_THROW(StrToInt("4x"), EConvertError);
}

TEST(CodePage, ConvertsBothWaysKeepingTheCharacterCount)
{
    const TCodePage& cp866 = *TCodePage::Find("cp866");
    const std::string oem =
        "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2 \xf0\xf1\xfc";  // Иван Петров Ёё№
    const std::string utf8 = cp866.ToUtf8(oem);
    EXPECT_EQ(utf8, "Иван Петров Ёё№");
    EXPECT_EQ(Utf8Length(utf8), oem.size());
    EXPECT_EQ(cp866.FromUtf8(utf8), oem);
    EXPECT_EQ(cp866.FromUtf8("\x01MSGID: ok €"), "\x01MSGID: ok ?")
        << "missing characters become ?";
    // Every defined byte of every single-byte set comes back as it was.
    for (const TCodePage* cp : TCodePage::All()) {
        if (cp->IsUtf8()) continue;
        std::string all;
        for (int b = 0x80; b < 0x100; ++b) {
            bool lossy = false;
            cp->ToUtf8(std::string(1, static_cast<char>(b)), &lossy);
            if (!lossy) all += static_cast<char>(b);
        }
        // Up to five of the 128 upper bytes may be undefined in a set.
        EXPECT_GE(all.size(), 123u) << cp->Name();
        EXPECT_EQ(cp->FromUtf8(cp->ToUtf8(all)), all) << cp->Name();
        EXPECT_EQ(Utf8Length(cp->ToUtf8(all)), all.size()) << cp->Name();
    }
    EXPECT_EQ(TCodePage::Find("EBCDIC"), nullptr);
    // The letters take two bytes each, so five bytes hold two letters and half of the third, which
    // is dropped whole.
    EXPECT_EQ(Utf8CutBytes("Жук", 5), "Жу");
    EXPECT_EQ(Utf8Left("Жук", 2), "Жу");
    EXPECT_EQ(Utf8Mid("Жук", 1, 1), "у");
}

TEST(Exception, FormatsAndAsserts)
{
    EXPECT_EQ(Format("%s %d %x %X", "a", -3, 255, 255), "a -3 ff FF");
    EXPECT_EQ(Format("%s", std::string(600, 'x').c_str()).size(), 600u);
    try {
        FTN_ASSERT(1 == 2, "MsgBase");
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(std::string(e.what()).rfind("Assertion failure (MsgBase, line ", 0) == 0)
            << e.what();
    }
    std::vector<std::string> seen;
    SetTraceSink([&](const std::string& line) { seen.push_back(line); });
    DebugLogFmt("Invalid OriginAddr %s", "x");
    // The sink captures the local `seen` by reference, so it must be removed before the test
    // returns.
    SetTraceSink(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(8), " Invalid OriginAddr x");
    EXPECT_EQ(seen[0][2], ':');
}

}  // namespace
