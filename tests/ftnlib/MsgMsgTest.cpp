/*
 * Reads, writes and deletes numbered *.msg files in temporary folders through TMsgBase and checks
 * both the messages and the bytes left on disk. THeader, Word and MsgFile build message files by
 * hand; Put stores them in the fixture's folder, and OpenBase opens it as an area. Files have to
 * be in place before OpenBase, because the area lists its folder on opening and later files do not
 * join that list. A test that opens the fixture's base again has to close it first. The last two
 * tests work on copies of stored areas.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "ByteCursor.h"
#include "FileIO.h"
#include "MsgMsg.h"
#include "TestUtil.h"

using namespace ftn;
using namespace testutil;

namespace {

struct THeader {
    std::string From = "Sender", To = "All", Subject = "Subject", Date = "06 Jun 24  10:00:00";
    uint16_t W[13] = {};  // words at 164..188, index (offset - 164) / 2
};

// A message file built byte by byte: the 190-byte header, the text and its zero byte.
std::string MsgFile(const THeader& h, const std::string& text)
{
    // The text fields take 36 + 36 + 72 + 20 = 164 bytes, so W begins at offset 164; its 13 words
    // end the header at 190.
    std::string s;
    AppendField(s, h.From, 36);
    AppendField(s, h.To, 36);
    AppendField(s, h.Subject, 72);
    AppendField(s, h.Date, 20);
    for (uint16_t w : h.W) AppendU16(s, w);
    return s + text + '\0';
}

// Gives write access to a header word by its byte offset in the file: 184 becomes index (184 -
// 164) / 2 = 10. The offset must be even and within 164..188, the range of the array.
uint16_t& Word(THeader& h, int offset)
{
    return h.W[(offset - 164) / 2];
}

class MsgArea : public ::testing::Test {
protected:
    void Put(const std::string& name, const std::string& data) { WriteFileBytes(dir / name, data); }
    TMsgBase& OpenBase(TMsgBaseStyle style = msFTS1, TAreaStyle area = asEcho)
    {
        base.SetStyle(style);
        base.SetPathName(dir.Path);
        base.SetAreaStyle(area);
        base.Open();
        return base;
    }
    TTempDir dir;
    TMsgBase base;
};

TEST_F(MsgArea, ListsOnlyNumberedMessageFilesAndOpensNone)
{
    THeader h;
    // Three of these names count: 1.msg, 2.msg and 10.MSG, whatever the case of the extension. The
    // number zero, a letter before the number, another extension and, below, a folder named 5.msg
    // do not. The order is by number, so 10.MSG is message 3.
    for (const char* name : {"1.msg", "2.msg", "10.MSG", "0.msg", "x1.msg", "3.msg.bak", "4.txt"}) {
        h.Subject = name;
        Put(name, MsgFile(h, "Text of " + std::string(name) + "\r"));
    }
    Put("readme.txt", "hello");
    std::filesystem::create_directory(dir / "5.msg");
    IoStats.Reset();
    OpenBase();
    EXPECT_EQ(IoStats.Opens, 0u) << "opening lists the directory only";
    EXPECT_EQ(base.MsgCount(), 3);
    EXPECT_EQ(base.GotoMsg(3)->Subject, "10.MSG");

    // A rewrite keeps the file's own name; a new message takes the next number in lower case.
    base.Msg()->Subject = "Changed";
    base.WriteMsg();
    // Fails only if 10.msg exists without 10.MSG, that is, if the rewrite changed the name. On a
    // file system that ignores case both names are found and the check passes.
    EXPECT_FALSE(FileExists(dir / "10.msg") && !FileExists(dir / "10.MSG"));
    TMailMsg* m = base.NewMsg();
    m->Subject = "New";
    base.WriteMsg();
    EXPECT_EQ(base.CurrentNo(), 4);
    EXPECT_TRUE(FileExists(dir / "11.msg"));
    base.Close();
    OpenBase();
    EXPECT_EQ(base.GotoMsg(3)->Subject, "Changed");
    EXPECT_EQ(base.GotoMsg(4)->Subject, "New");
}

TEST_F(MsgArea, NewMessagesStartAtTwoAndNeverReplaceAFile)
{
    // This folder goes at the end of the test body, before the fixture's base does, so the base is
    // closed and moved to dir first.
    TTempDir net;
    base.SetPathName(net.Path);
    base.SetAreaStyle(asNetmail);
    base.Open();
    base.NewMsg();
    base.WriteMsg();
    EXPECT_TRUE(FileExists(net / "2.msg")) << "netmail areas too: tossers skip 1.msg";
    EXPECT_FALSE(FileExists(net / "1.msg"));
    base.Close();

    OpenBase(msFTS1, asEcho);
    base.NewMsg();
    base.WriteMsg();
    EXPECT_TRUE(FileExists(dir / "2.msg"));
    EXPECT_FALSE(FileExists(dir / "1.msg"));
    // Another program writes 3.msg while the area is open: the next message becomes 4.msg.
    Put("3.msg", MsgFile(THeader{}, "theirs\r"));
    // The base listed only 2.msg and would take 3 next; it has to notice the file on disk and move
    // on to 4. The foreign 3.msg stays outside the open area, so the count is 2 and not 3.
    base.NewMsg()->Subject = "Mine";
    base.WriteMsg();
    EXPECT_EQ(ReadFileBytes(dir / "3.msg"), MsgFile(THeader{}, "theirs\r"));
    EXPECT_TRUE(FileExists(dir / "4.msg"));
    EXPECT_EQ(base.MsgCount(), 2);
}

TEST_F(MsgArea, ReplyLinksTimesReadAndDeletion)
{
    THeader h;
    // The file holds links as message file numbers, while the methods use positions in the area:
    // 10.msg is the third file, so 10 reads as 3. A link to a file that is not there reads as 0
    // but still counts in GetReplyCount.
    Word(h, 184) = 10;  // reply-to
    Word(h, 188) = 7;   // next reply, no such file
    Word(h, 164) = 3;
    Put("1.msg", MsgFile(h, "a\r"));
    Put("2.msg", MsgFile(THeader{}, "b\r"));
    Put("10.msg", MsgFile(THeader{}, "c\r"));
    OpenBase();
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->GetReplyTo(), 3);
    EXPECT_EQ(m->GetReplyCount(), 1);
    EXPECT_EQ(m->GetReply(1), 0);
    EXPECT_EQ(m->GetReply(2), 0);
    EXPECT_EQ(m->GetTimesRead(), 3);
    // Positions 2 and 3 are stored as file numbers 2 and 10, so the link to 10.msg survives the
    // deletion and reads as its new position 2. AddReply takes the place of the link to the
    // missing 7.msg.
    m->SetReplyTo(2);
    m->AddReply(3);
    base.WriteMsg();
    base.GotoMsg(2);
    base.DeleteMsg();
    EXPECT_FALSE(FileExists(dir / "2.msg"));
    EXPECT_EQ(base.MsgCount(), 2);
    m = base.GotoMsg(1);
    EXPECT_EQ(m->GetReplyTo(), 0) << "2.msg is gone";
    EXPECT_EQ(m->GetReply(1), 2) << "10.msg is now position 2";
}

TEST_F(MsgArea, LastReadFileOfEveryLength)
{
    for (const char* name : {"2.msg", "4.msg", "6.msg"}) Put(name, MsgFile(THeader{}, "x\r"));
    OpenBase();
    EXPECT_EQ(base.GetLastRead(), 0) << "no lastread file";
    // The file is an array of 16-bit little-endian message file numbers, indexed by user number.
    // Files 2, 4 and 6 are positions 1 to 3, so the bytes 04 00 give user 0 position 2, while user
    // 1, whose entry would start at byte 2, gets 0. A number without a file leads to the next
    // higher one, 5 to 6.msg, or past the end to the last message. Half an entry counts as none.
    struct {
        std::string File;
        int UserNo;
        int Expected;
    } cases[] = {
        {"", 0, 0},
        {std::string("\x04\x00", 2), 0, 2},
        {std::string("\x04\x00", 2), 1, 0},
        {std::string("\x04", 1), 0, 0},
        {std::string("\x00\x00\x06\x00", 4), 1, 3},
        {std::string("\x05\x00", 2), 0, 3},  // 5.msg is gone: where the search ended
        {std::string("\x09\x00", 2), 0, 3},
        {std::string("\x01\x00", 2), 0, 1},
    };
    for (auto& c : cases) {
        Put("lastread", c.File);
        base.Close();
        base.Open();
        base.SetUserNo(c.UserNo);
        IoStats.Reset();
        EXPECT_EQ(base.GetLastRead(), c.Expected) << c.UserNo << " " << c.File.size();
        // Only the user's own 2-byte entry may be read, however long the file is.
        EXPECT_LE(IoStats.BytesRead, 2u);
    }
    Put("lastread", std::string("\x02\x00\x04\x00", 4));
    base.SetUserNo(5);
    // The entry of user 5 starts at byte 10. Position 3 is stored as file number 6, the entries of
    // users 0 and 1 are kept, and the gap for users 2 to 4 is filled with zeros, 12 bytes in all.
    base.SetLastRead(3);
    EXPECT_EQ(ReadFileBytes(dir / "lastread"),
              std::string("\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x06\x00", 12));
    std::filesystem::remove(dir / "lastread");
    Put("LASTREAD", std::string("\x04\x00", 2));
    base.Close();
    base.Open();
    base.SetUserNo(0);
    EXPECT_EQ(base.GetLastRead(), 2) << "found whatever the case of its name";
    base.SetLastRead(1);
    EXPECT_EQ(ReadFileBytes(dir / "LASTREAD"), std::string("\x02\x00", 2));
}

TEST_F(MsgArea, UserWithoutPointerHasReadNothingAfterAnotherUserWrote)
{
    for (const char* name : {"2.msg", "4.msg"}) Put(name, MsgFile(THeader{}, "x\r"));
    OpenBase();
    base.SetUserNo(2);
    base.SetLastRead(2);  // fills the entries of users 0 and 1 with 0
    // A zero entry must not be looked up like other numbers: the search that leads a missing 1.msg
    // to the next file would end at 2.msg and report an unread message as read.
    for (int user : {0, 1}) {
        base.SetUserNo(user);
        EXPECT_EQ(base.GetLastRead(), 0) << "user " << user;
    }
    base.SetUserNo(2);
    EXPECT_EQ(base.GetLastRead(), 2);
}

// A post killed before its message got a number leaves its ".kestro-PID-N.tmp" behind. Reading
// leaves such files alone; the first write of any kind removes those whose writer is gone, and
// nothing else: not a living writer's, not a name that only looks alike.
TEST_F(MsgArea, TheFirstWriteRemovesTheTemporaryFilesOfWritersThatAreGone)
{
    // A child that exits at once and is reaped gives the number of a process that is gone. Without
    // waitpid it would remain as a zombie, whose number is still in use.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
    const std::vector<std::string> removed = {".kestro-" + gone + "-0.tmp",
                                              ".kestro-" + gone + "-17.tmp"};
    // After the living writer's file come near misses of the pattern: an added suffix, no leading
    // dot, no counter, a counter that is not a number, a leading zero, no process number, capitals
    // and a different naming scheme.
    const std::vector<std::string> kept = {".kestro-" + alive + "-0.tmp",
                                           ".kestro-" + gone + "-0.tmp.bak",
                                           "kestro-" + gone + "-0.tmp",
                                           ".kestro-" + gone + ".tmp",
                                           ".kestro-" + gone + "-x.tmp",
                                           ".kestro-0" + gone + "-0.tmp",
                                           ".kestro--0.tmp",
                                           ".KESTRO-" + gone + "-0.TMP",
                                           "2.msg.tmp" + gone};
    const std::vector<std::pair<std::string, std::function<void(TMsgBase&)>>> writes = {
        {"append",
         [](TMsgBase& b) {
             b.NewMsg()->Subject = "New";
             b.WriteMsg();
         }},
        {"rewrite",
         [](TMsgBase& b) {
             b.GotoMsg(1)->Subject = "Changed";
             b.WriteMsg();
         }},
        {"delete",
         [](TMsgBase& b) {
             b.GotoMsg(2);
             b.DeleteMsg();
         }},
        {"last read", [](TMsgBase& b) { b.SetLastRead(1); }},
    };
    // Each kind of write gets a fresh folder and base, since only a first write can show that this
    // kind cleans up by itself.
    for (const auto& [op, write] : writes) {
        SCOPED_TRACE(op);
        TTempDir area;
        for (const char* name : {"2.msg", "3.msg"})
            WriteFileBytes(area / name, MsgFile(THeader{}, "x\r"));
        for (const auto& names : {removed, kept})
            for (const std::string& name : names) WriteFileBytes(area / name, "half a message");
        TMsgBase b;
        b.SetStyle(msFTS1);
        b.SetPathName(area.Path);
        const auto before = TreeBytes(area.Path);
        b.Open();
        EXPECT_EQ(b.MsgCount(), 2);
        b.GotoMsg(2);
        b.GetLastRead();
        EXPECT_EQ(TreeBytes(area.Path), before) << "reading removed or changed a file";
        write(b);
        for (const std::string& name : removed) EXPECT_FALSE(FileExists(area / name)) << name;
        for (const std::string& name : kept) EXPECT_TRUE(FileExists(area / name)) << name;
    }
}

TEST_F(MsgArea, ShortOrUnreadableFileReadsAsEmptyMessage)
{
    // 100 bytes are fewer than the 190 of the header. The letters must not turn up as names: the
    // message is empty, its date is 0, and the neighbouring 2.msg still reads.
    Put("1.msg", std::string(100, 'A'));
    Put("2.msg", MsgFile(THeader{}, "ok\r"));
    OpenBase();
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->State, ftn::stReadFailed);
    EXPECT_TRUE(m->FromName.empty() && m->Subject.empty());
    EXPECT_EQ(m->GetDateWritten(), 0);
    EXPECT_EQ(base.GotoMsg(2)->State, ftn::stCurrent);
    // Taken away while the area is open: the message keeps its position, and GotoMsg reports the
    // loss in State instead of throwing.
    std::filesystem::remove(dir / "2.msg");
    EXPECT_EQ(base.GotoMsg(2)->State, ftn::stReadFailed);
}

TEST_F(MsgArea, BothHeaderLayouts)
{
    const TFidoAddr def = TFidoAddr::CreateFromNumbers(2, 5020, 9999, 0, nullptr);
    base.SetDefaultAka(&def);
    THeader h;
    Word(h, 166) = 56;    // dest node
    Word(h, 168) = 100;   // orig node
    Word(h, 172) = 5020;  // orig net
    Word(h, 174) = 234;   // dest net
    Word(h, 176) = 1;     // FTS-1: dest zone
    Word(h, 178) = 2;     // orig zone
    Word(h, 180) = 3;     // dest point
    Word(h, 182) = 7;     // orig point
    Put("2.msg", MsgFile(h, "fts\r"));
    THeader o = h;
    // DOS date and time words: (44 << 9) | (6 << 5) | 6 = 0x58c6 with 44 years after 1980, and (14
    // << 11) | (20 << 5) = 0x7280.
    Word(o, 176) = 0x58c6;  // written 2024-06-06 14:20:00
    Word(o, 178) = 0x7280;
    Word(o, 180) = 0x58c6;  // arrived 2024-06-06 14:30:00
    Word(o, 182) = 0x73c0;
    Put("3.msg", MsgFile(o, "opus\r\x01TOPT 4\r"));

    OpenBase(msFTS1);
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100.7");
    EXPECT_EQ(m->GetToAddr().AsString(), "1:234/56.3");
    EXPECT_EQ(m->GetDateArrived(), 0);
    // Binary dates in an FTS-1 header are not taken for zones and points.
    m = base.GotoMsg(2);
    // The zones come from the default address and the points from the header are ignored; the
    // addressee's point 4 comes from the TOPT line in the text.
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100");
    EXPECT_EQ(m->GetToAddr().AsString(), "2:234/56.4");
    base.Close();

    OpenBase(msOpus);
    m = base.GotoMsg(2);
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateArrived()), "2024-06-06 14:30:00");
    m = base.GotoMsg(1);
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100") << "Opus: default zone, point 0";
    m->SetDateArrived(EncodeDateTime(2024, 6, 7, 8, 0, 0));
    base.WriteMsg();
    const std::string bytes = ReadFileBytes(dir / "2.msg");
    EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + 176), 0x58c6)
        << "06 Jun 24 written";
    // The new arrival: 7 June is one above 0x58c6, and 8 o'clock is 8 << 11 = 0x4000.
    EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + 180), 0x58c7);
    EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + 182), 0x4000);
}

// Midnight packs into a time word of 0, so a zero there cannot be taken to mean that no arrival is
// recorded; the date word has to count.
TEST_F(MsgArea, OpusArrivalAtMidnightKeepsItsDate)
{
    OpenBase(msOpus);
    TMailMsg* m = base.NewMsg();
    m->Subject = "Midnight";
    m->SetDateArrived(EncodeDateTime(2024, 6, 7, 0, 0, 0));  // DOS time word 0
    base.WriteMsg();
    base.Close();
    OpenBase(msOpus);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", base.GotoMsg(1)->GetDateArrived()),
              "2024-06-07 00:00:00");
}

TEST_F(MsgArea, CyrillicNamesThroughTheCodePage)
{
    OpenBase();
    TMailMsg* m = base.NewMsg();
    m->FromName = "Иван Петров";
    m->ToName = std::string();
    // The letter takes two bytes in memory and one in the code page. The 72 bytes fit the 36-byte
    // field only if the length is measured after the conversion.
    for (int i = 0; i < 36; ++i) m->ToName += "Ж";
    m->Subject = "Привет из Москвы";
    m->Lines = {"Ёлка №1"};
    base.WriteMsg();
    const std::string bytes = ReadFileBytes(dir / "2.msg");
    EXPECT_EQ(bytes.substr(0, 11), "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2");
    EXPECT_EQ(bytes.substr(36, 36), std::string(36, '\x86')) << "36 letters fill the 36-byte field";
    // The first \r ends the line before the body. The literal is split before the 1, which would
    // otherwise be read as another hex digit of \xfc.
    const std::string text =
        "\r\xf0\xab\xaa\xa0 \xfc"
        "1\r" +
        std::string(1, '\0');
    EXPECT_EQ(bytes.substr(bytes.size() - text.size()), text);
    base.Close();
    OpenBase();
    m = base.GotoMsg(1);
    EXPECT_EQ(m->FromName, "Иван Петров");
    EXPECT_EQ(m->ToName.size(), 72u);
    EXPECT_EQ(m->Subject, "Привет из Москвы");
    EXPECT_EQ(m->GetLines().back(), "Ёлка №1");
    base.Close();
    base.SetOEMConvert(false);
    OpenBase();
    EXPECT_EQ(base.GotoMsg(1)->FromName, "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2");
}

TEST_F(MsgArea, ReadsTheTossedEchoFixture)
{
    // The test writes a message at the end, so it works on a copy and the stored area stays as it
    // is.
    CopyTree(FixturePath("msg/echo"), dir.Path);
    OpenBase();
    // 1.msg is the tosser's high-water mark, not mail.
    ASSERT_EQ(base.MsgCount(), 3);
    EXPECT_EQ(base.GetLastRead(), 2) << "lastread holds 3.msg";
    struct {
        const char* From;
        const char* To;
        const char* Subject;
        const char* Date;
        const char* Origin;
    } expected[] = {
        {"Alice Peer", "All", "MSG echo topic", "2024-06-06 10:00:00", "2:5020/100"},
        {"Bob Peer", "Alice Peer", "Re: MSG echo topic", "2024-06-06 10:20:00", "2:5020/200"},
        {"Carol Peer", "All", "New topic", "2024-06-06 11:00:00", "2:5020/300"},
    };
    for (int i = 0; i < 3; ++i) {
        TMailMsg* m = base.GotoMsg(i + 1);
        EXPECT_EQ(m->FromName, expected[i].From);
        EXPECT_EQ(m->ToName, expected[i].To);
        EXPECT_EQ(m->Subject, expected[i].Subject);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), expected[i].Date);
        EXPECT_EQ(m->GetAttr(), TMsgAttrs{maSent});
        EXPECT_EQ(m->GetOriginAddr()->AsString(), expected[i].Origin);
        // Message 2 names message 1 in its REPLY kludge, yet GetReplyTo stays 0: the kludge is not
        // turned into a link.
        EXPECT_EQ(m->GetReplyTo(), 0);
        EXPECT_EQ(m->GetLines().back(), "\x01PATH: 5020/9999");
    }
    EXPECT_EQ(base.GotoMsg(2)->GetKludge("REPLY"), base.GotoMsg(1)->GetKludge("MSGID"));
    // A new message goes after the high-water mark's highest number.
    base.NewMsg();
    base.WriteMsg();
    EXPECT_TRUE(FileExists(dir / "5.msg"));
}

TEST_F(MsgArea, ReadsTheNetmailFixture)
{
    CopyTree(FixturePath("msg/netmail"), dir.Path);
    OpenBase(msFTS1, asNetmail);
    ASSERT_EQ(base.MsgCount(), 2);
    EXPECT_EQ(base.GetLastRead(), 0);
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->Subject, "Netmail from a point");
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100.7");
    EXPECT_EQ(m->GetToAddr().AsString(), "2:5020/9999");
    EXPECT_EQ(m->GetAttr(), (TMsgAttrs{maPrivate, maSent}));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), "2024-06-06 11:30:00");
    m = base.GotoMsg(2);
    EXPECT_EQ(m->FromName, "Pete Point");
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/9999.1");
    EXPECT_EQ(m->GetToAddr().AsString(), "1:234/56");
    EXPECT_EQ(m->GetAttr(), (TMsgAttrs{maPrivate, maKillSent, maLocal}));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), "2024-06-06 14:20:00");
    // The colon is part of the prefix searched for; the value starts after the space and does not
    // contain it.
    EXPECT_EQ(m->GetKludge("PID:"), "basewrite 1");
}

}  // namespace
