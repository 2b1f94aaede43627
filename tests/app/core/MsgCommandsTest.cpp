/*
 * Checks the commands a reader runs on messages: exporting one as text, addressing a copy, and
 * marking and deleting several. The functions work on plain values and give back a text, an
 * address or a plan, so no message base is opened, and just the export to a file touches the disk.
 * The marking and deletion tests share one kind of set, which keeps message numbers as zero-padded
 * text although plans must be ordered by number.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FidoAddr.h"
#include "MsgBase.h"
#include "MsgCommands.h"

using namespace kestro;

namespace {

TEST(MsgCommands, ExportLaysTheHeaderOutIn79CharactersAndEndsEveryLineWithCrLf)
{
    TExportHeader h;
    h.Caption = std::string(60, 'C');
    h.MsgNum = "5 of 10";
    h.Flags = "Pvt  Loc";
    h.FromName = "Ivan Petrov";
    h.FromAddr = "2:5020/1042.7";
    h.Written = "22 Dec 2026  13:45:07";
    h.ToName = "All";
    h.ToAddr = "";
    h.Arrived = "";
    h.Subject = "Тема";
    const std::string text = ExportText(h, {"Hello", "^MSGID: 2:5020/1042.7 1234abcd", ""});
    // The caption row is 2 + 60 + 1 + 16 = 79 characters wide. "Msg  : 5 of 10" takes 14, and 26
    // spaces bring the flags to column 41. An empty address and date still leave their separators,
    // hence the four spaces after All.
    const std::string expected = "- " + std::string(60, 'C') + " " + std::string(16, '-') + "\r\n" +
                                 "Msg  : 5 of 10" + std::string(26, ' ') + "Pvt  Loc\r\n" +
                                 "From : Ivan Petrov  2:5020/1042.7  22 Dec 2026  13:45:07\r\n" +
                                 "To   : All    \r\n" + "Subj : Тема\r\n" + std::string(79, '-') +
                                 "\r\n" + "Hello\r\n^MSGID: 2:5020/1042.7 1234abcd\r\n\r\n";
    EXPECT_EQ(text, expected);
}

TEST(MsgCommands, ExportCaptionCountsCharactersAndALongOneStaysWhole)
{
    TExportHeader h;
    h.Caption = "ФИДО.ТЕХ (2:5020/1042.7)";  // 24 characters, 32 bytes
    const std::string first = ExportText(h, {}).substr(0, ExportText(h, {}).find("\r\n"));
    // The two leading characters, the 24 of the caption and a space make 27, which leaves 52
    // dashes. Counting UTF-8 bytes would give fewer.
    EXPECT_EQ(first, "- " + h.Caption + " " + std::string(79 - 27, '-'));
    h.Caption = std::string(90, 'x');
    const std::string longFirst = ExportText(h, {}).substr(0, ExportText(h, {}).find("\r\n"));
    // 2 + 90 + 1 is already past 79, so the number of dashes must stop at zero instead of going
    // negative.
    EXPECT_EQ(longFirst, "- " + h.Caption + " ");
}

TEST(MsgCommands, AFailedExportNamesTheChosenFileAndKeepsTheOldOne)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestro-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "no-such-folder" / "msg.txt").string();
    try {
        WriteExport(missing, "text\r\n");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The user chose this name; the temporary file beside it means nothing to them.
        const std::string text = e.what();
        EXPECT_NE(text.find("\"" + missing + "\""), std::string::npos) << text;
        EXPECT_EQ(text.find(".tmp"), std::string::npos) << text;
    }
    // A write over an existing file replaces it whole.
    const std::string existing = (dir / "msg.txt").string();
    std::ofstream(existing) << "old";
    WriteExport(existing, "new\r\n");
    std::ifstream in(existing);
    // Without the extra parentheses this line would declare a function instead of a string.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "new\r\n");
    std::filesystem::remove_all(dir);
}

TEST(MsgCommands, ACopyIsAddressedByTheKindOfItsTargetArea)
{
    const auto addr = [](const char* text) {
        return ftn::TFidoAddr::CreateFromString(text, nullptr);
    };
    // A netmail copy needs a recipient, so an absent one is filled with the sender's address. An
    // echo copy loses its recipient, and a local copy keeps what it had.
    struct Row {
        ftn::TAreaStyle Target;
        const char* To;  // "" for a copy without a recipient address
        const char* Expected;
    } rows[] = {{ftn::asNetmail, "", "2:5020/1042.7"}, {ftn::asNetmail, "2:463/1", "2:463/1"},
                {ftn::asEcho, "2:463/1", ""},          {ftn::asEcho, "", ""},
                {ftn::asLocal, "2:463/1", "2:463/1"},  {ftn::asLocal, "", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.To) + " into style " + std::to_string(int(row.Target)));
        ftn::TFidoAddr from = addr("2:5020/1042.7");
        ftn::TFidoAddr to =
            *row.To ? addr(row.To) : ftn::TFidoAddr::CreateFromNumbers(0, 0, 0, 0, nullptr);
        const ftn::TFidoAddr def = addr("21:1/1");
        AdjustCopyAddresses(row.Target, from, to, &def);
        EXPECT_EQ(NoAddress(to) ? std::string() : to.AsString(), row.Expected);
        if (NoAddress(to)) {
            // A cleared echo address ends with zone 21, taken from def, and still counts as no
            // address; one that was absent from the start keeps zone 0.
            EXPECT_EQ(to.Zone, row.To == std::string() ? 0 : 21);
        }
    }
}

TEST(MsgCommands, MarkedDeletionGoesFromTheHighestAndKeepsTheReaderOnItsMessage)
{
    TMarkedMsgs marked;
    for (int n : {2, 4, 9}) marked.Add(n);
    TMarkedDeletion plan = PlanMarkedDeletion(marked, 6, 10);
    // Going from the highest down keeps the numbers still to be deleted valid. Messages 2 and 4
    // lie below 6, so it becomes 6 - 2 = 4.
    EXPECT_EQ(plan.Order, (std::vector<int>{9, 4, 2}));
    EXPECT_EQ(plan.ShowAfter, 4);  // the message that was 6

    // The current message and all after it go: the last one left is shown.
    marked.Clear();
    for (int n = 5; n <= 10; ++n) marked.Add(n);
    plan = PlanMarkedDeletion(marked, 8, 10);
    EXPECT_EQ(plan.ShowAfter, 4);

    // Everything goes: nothing is left to show. Marks past the end are not deleted.
    marked.Clear();
    for (int n = 1; n <= 3; ++n) marked.Add(n);
    marked.Add(7);
    plan = PlanMarkedDeletion(marked, 2, 3);
    EXPECT_EQ(plan.Order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(plan.ShowAfter, 0);

    // Numbers beyond six digits keep their order.
    marked.Clear();
    marked.Add(999999);
    marked.Add(1000001);
    // The padding stops at six digits, so as text 1000001 would sort before 999999; the plan has
    // to compare numbers.
    plan = PlanMarkedDeletion(marked, 1000000, 1000005);
    EXPECT_EQ(plan.Order, (std::vector<int>{1000001, 999999}));
    EXPECT_EQ(plan.ShowAfter, 999999);
}

TEST(MsgCommands, MarkingCommands)
{
    TMarkedMsgs marked;
    // The last argument is the message count. New marks join those present, 4 and 5 and then 1 and
    // 2, so toggling all five leaves 3.
    MarkNewer(marked, 3, 5);
    EXPECT_EQ(marked.Numbers(), (std::vector<int>{4, 5}));
    MarkOlder(marked, 1);  // nothing before message 1
    EXPECT_EQ(marked.Count(), 2);
    MarkOlder(marked, 3);
    EXPECT_EQ(marked.Numbers(), (std::vector<int>{1, 2, 4, 5}));
    ToggleAll(marked, 5);
    EXPECT_EQ(marked.Numbers(), (std::vector<int>{3}));
    MarkAll(marked, 5);
    EXPECT_EQ(marked.Count(), 5);
    EXPECT_EQ(*marked.Items().begin(), "000001");
}

TEST(MsgCommands, AReplyGoesToTheAreaOfAShownAreaLine)
{
    EXPECT_EQ(AreaOfReply("^AREA:FIDO.TECH"), "FIDO.TECH");
    EXPECT_EQ(AreaOfReply("^AREA: SU.KESTRO "), "SU.KESTRO");
    EXPECT_EQ(AreaOfReply("AREA:FIDO.TECH"), "");  // not a kludge line as shown
    EXPECT_EQ(AreaOfReply("Hello"), "");
    EXPECT_EQ(AreaOfReply(""), "");
}

}  // namespace
