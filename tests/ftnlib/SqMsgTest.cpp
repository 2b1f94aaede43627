#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "ByteCursor.h"
#include "FileIO.h"
#include "SqMsg.h"
#include "SquishCheck.h"
#include "TestUtil.h"

using namespace ftn;
using namespace testutil;

namespace {

// Reads a stored 32-bit field at a byte offset. Nothing checks the range: the caller must know
// that `off + 4` lies inside `data`.
uint32_t FileU32(const std::string& data, size_t off)
{
    return GetU32(reinterpret_cast<const uint8_t*>(data.data()) + off);
}

// Patches bytes of a file in place.
void Patch(const std::string& path, size_t off, const std::string& bytes)
{
    std::string data = ReadFileBytes(path);
    // Replacing equal lengths keeps the file size and so every other offset. A failed ASSERT
    // returns from this helper only; the test that called it goes on.
    ASSERT_LE(off + bytes.size(), data.size());
    data.replace(off, bytes.size(), bytes);
    WriteFileBytes(path, data);
}
// Copies one file, writable.
void CopyFile(const std::string& src, const std::string& dst)
{
    WriteFileBytes(dst, ReadFileBytes(src));
}

// Returns the stored bytes, so that sums lay out neighbouring fields: U32(5) + U32(4) patched in
// at offset 4 of the base header sets the message count to 5 and the highest message number to 4.
std::string U32(uint32_t v)
{
    std::string s;
    AppendU32(s, v);
    return s;
}
std::string U16(uint16_t v)
{
    std::string s;
    AppendU16(s, v);
    return s;
}

// The fewest messages whose index a count leaves on disk.
constexpr int kLargeIndex =
    static_cast<int>(TSquishMsg::kIndexReadWhole / TSquishMsg::kIndexRecSize) + 1;

class SqMsgTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        base.Close();
        // Every base a test wrote to must stay valid for other readers.
        if (!written.empty()) {
            EXPECT_EQ(SquishCheck(written, exactIndex), "") << written;
        }
    }
    // Copies a reference base into the temporary folder; returns its base path.
    std::string Copy(const std::string& name)
    {
        for (const char* ext : {".sqd", ".sqi", ".sql"}) {
            const std::string src = FixturePath("squish/" + name + ext);
            if (FileExists(src)) CopyFile(src, dir / (name + ext));
        }
        return dir / name;
    }
    TSquishMsg* Open(const std::string& path, TAreaStyle area = asEcho)
    {
        base.Close();
        base.SetStyle(msSquish);
        base.SetPathName(path);
        base.SetAreaStyle(area);
        base.Open();
        return Sq();
    }
    TSquishMsg* Sq() { return dynamic_cast<TSquishMsg*>(base.Msg()); }
    // Appends a message; returns its number.
    int Post(const std::string& subject,
             const TStringList& lines = {"Hello", "", " * Origin: Home (2:5020/100)"},
             TMsgAttrs attrs = TMsgAttrs{maLocal})
    {
        TMailMsg* m = base.NewMsg();
        m->FromName = "Paul Point";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/1234.5", nullptr);
        m->ToName = "Nick Node";
        m->ToAddr = TFidoAddr::CreateFromString("1:234/56.7", nullptr);
        m->Subject = subject;
        m->Attr = attrs;
        m->Lines = lines;
        m->SetDateWritten(EncodeDateTime(2024, 6, 5, 7, 45, 0));
        base.WriteMsg();
        return base.CurrentNo();
    }
    // A new base in the temporary folder holding `n` messages "Message 1" ...
    std::string NewBase(int n, const std::string& name = "area")
    {
        const std::string path = dir / name;
        Open(path);
        for (int i = 1; i <= n; ++i) Post("Message " + std::to_string(i));
        written = path;
        return path;
    }
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> out;
        base.Rewind();
        while (!base.AtEnd()) out.push_back(base.NextMsg()->Subject);
        return out;
    }

    TTempDir dir;
    TMsgBase base;
    std::string written;  // the base to check when the test ends
    bool exactIndex = true;
};

// ---------------------------------------------------------------------------------------------
// The reference bases, read back in the dump's canonical form.

std::string Escape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // As a plain signed char a byte from 0x80 up would be negative and fall into the `c <
        // 0x20` branch. Unsigned, it passes through unchanged, as the dumps hold the stored bytes.
        const auto c = static_cast<unsigned char>(s[i]);
        // Only a leading 0x01, the mark of a kludge line, becomes '@'. Anywhere else it is written
        // as \x01, so "\x01PID: x" gives "@PID: x".
        if (i == 0 && c == 1)
            out += '@';
        else if (c < 0x20 || c == 0x7F)
            out += Format("\\x%02x", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string AttrText(uint32_t attr)
{
    // Names follow the hex value in ascending bit order: 0x20101 gives "0x00020101 PVT LOC UID". A
    // bit that is not in the table, such as 0x10000, shows up in the hex value alone.
    static const std::pair<uint32_t, const char*> names[] = {
        {0x0001, "PVT"}, {0x0002, "CRA"}, {0x0004, "RCV"}, {0x0008, "SNT"}, {0x0010, "FIL"},
        {0x0020, "TRS"}, {0x0040, "ORP"}, {0x0080, "K/S"}, {0x0100, "LOC"}, {0x0200, "HLD"},
        {0x0400, "DIR"}, {0x0800, "FRQ"}, {0x1000, "RRQ"}, {0x2000, "CPT"}, {0x4000, "ARQ"},
        {0x8000, "URQ"}, {0x20000, "UID"}};
    std::string s = Format("0x%08x", attr);
    for (const auto& [bit, name] : names)
        if (attr & bit) s += std::string(" ") + name;
    return s;
}

std::string Addr(const TFidoAddr& a)
{
    // The point is written even when it is 0, as in 2:5020/100.0.
    return Format("%d:%d/%d.%d", a.Zone, a.Net, a.Node, a.Point);
}

// The base as the dump shows it, all of it read through TMsgBase (the last-read line aside,
// which the dump shows as the stored UMSGID; the last-read positions have their own test).
std::string DumpOf(TMsgBase& base, TSquishMsg* sq, bool netmail)
{
    // `sq` has to be the object behind `base`: the raw headers are read from it while `base` does
    // the moving. Offset 8 of the base header holds the highest message number and 16 the
    // high-water mark.
    const uint8_t* bh = sq->BaseHeader.data();
    std::string out = Format("area: squish echo=%d\ncount: %d\nhigh: %u\nhwm: %u\n",
                             netmail ? 0 : 1, base.MsgCount(), GetU32(bh + 8), GetU32(bh + 16));
    base.Rewind();
    while (!base.AtEnd()) {
        TMailMsg* m = base.NextMsg();
        const int n = base.CurrentNo();
        out += Format("msg %d uid=%u\n", n, sq->UidOfPos(n));
        out += "from: " + Escape(m->FromName) + "\nto: " + Escape(m->ToName) +
               "\nsubj: " + Escape(m->Subject) + "\n";
        const TMsgAttrs attrs = m->GetAttr();
        // The other bits are rebuilt from the TMsgAttrs members, so that the dump tests that
        // mapping as well. This one has no member and is taken from the raw header.
        uint32_t dword = GetU32(sq->MsgHeader.data()) & 0x20000;  // the UMSGID-valid bit
        for (int i = 0; i < kMsgAttrCount; ++i)
            if (attrs.Has(static_cast<TMsgAttr>(i))) dword |= MsgAttrInfo[i].MsgBit;
        out += "orig: " + Addr(m->GetFromAddr()) + "\ndest: " + Addr(m->GetToAddr()) + "\n";
        out += "attr: " + AttrText(dword) + "\n";
        out += "date: " + FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()) + "\n";
        // The date text fills the last 20 bytes of the 238-byte message header, from offset 218
        // on, and is read up to its NUL.
        out +=
            "ftsdate: " + std::string(reinterpret_cast<const char*>(sq->MsgHeader.data() + 218)) +
            "\n";
        // The interface gives links as message numbers, while the dump has UMSGIDs, so each number
        // is turned back with UidOfPos. 0 means no link and is never looked up.
        const int replyTo = m->GetReplyTo();
        out += "replyto: " + std::to_string(replyTo ? sq->UidOfPos(replyTo) : 0) + "\nreplies:";
        for (int i = 1; i <= 9; ++i)
            if (int r = m->GetReply(i)) out += " " + std::to_string(sq->UidOfPos(r));
        out += "\n";
        // The control information alone first, then the whole body.
        m->ReadKludges();
        // Taken before GetLines adds the text. GetLines returns the control lines first and the
        // text after them, so this count is the index of the first body line.
        const size_t kludges = m->Lines.size();
        for (const std::string& l : m->Lines) out += "ctrl: " + Escape(l) + "\n";
        const TStringList& lines = m->GetLines();
        for (size_t i = kludges; i < lines.size(); ++i) out += "body: " + Escape(lines[i]) + "\n";
        out += "end\n";
    }
    out += Format("total: %d\n", base.MsgCount());
    return out;
}

struct TReferenceBase {
    const char* Name;
    bool Netmail;
};
// GoogleTest finds this overload through the argument's namespace and prints the row by its name
// instead of as raw bytes. The other row types below have one for the same reason.
void PrintTo(const TReferenceBase& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgReference : public SqMsgTest, public ::testing::WithParamInterface<TReferenceBase> {};

TEST_P(SqMsgReference, ReadsEveryFieldAsTheDumpShows)
{
    const TReferenceBase& r = GetParam();
    base.SetOEMConvert(false);  // the dumps hold the stored bytes
    TSquishMsg* sq = Open(Copy(r.Name), r.Netmail ? asNetmail : asEcho);
    std::string expected =
        ReadFileBytes(FixturePath(std::string("squish/") + r.Name + ".dump.txt"));
    const size_t lr = expected.find("lastread0:");
    // Removes the last-read line with its line end. The dump has to contain it: with `lr` at npos,
    // erase would throw std::out_of_range.
    expected.erase(lr, expected.find('\n', lr) + 1 - lr);
    EXPECT_EQ(DumpOf(base, sq, r.Netmail), expected);
    EXPECT_EQ(SquishCheck(dir / r.Name, false), "") << "the checker accepts what the peer wrote";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SqMsgReference,
                         ::testing::Values(TReferenceBase{"basic", false},
                                           TReferenceBase{"deleted", false},
                                           TReferenceBase{"cyrillic", false},
                                           TReferenceBase{"netmail", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TLastReadCase {
    const char* Name;
    int User;
    int Expected;
};
void PrintTo(const TLastReadCase& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgLastRead : public SqMsgTest, public ::testing::WithParamInterface<TLastReadCase> {};

TEST_P(SqMsgLastRead, GivesThePositionTheUserHasReadUpTo)
{
    // The user number picks the record in the last-read file.
    base.SetUserNo(GetParam().User);
    Open(Copy(GetParam().Name));
    EXPECT_TRUE(Sq()->IndexLoaded) << "a small index is read whole at opening";
    // Reset after opening, so that the limit covers the last-read lookup and not the loading of
    // the index.
    IoStats.Reset();
    EXPECT_EQ(base.GetLastRead(), GetParam().Expected);
    EXPECT_LE(IoStats.Reads, 1u) << "the last-read record alone";
}

// A stored UMSGID becomes the position of the last message whose UMSGID is not above it. In
// "deleted" the UMSGIDs are 1, 2, 4 and 5, so a stored 3 gives position 2, and position 4 is
// UMSGID 5.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SqMsgLastRead,
    ::testing::Values(TLastReadCase{"basic", 0, 3}, TLastReadCase{"basic", 1, 5},
                      TLastReadCase{"basic", 2, 0},  // beyond the file
                      // UMSGID 3 was deleted: messages 1 and 2 stay read.
                      TLastReadCase{"deleted", 0, 2}, TLastReadCase{"deleted", 1, 4},
                      TLastReadCase{"cyrillic", 0, 1}, TLastReadCase{"netmail", 0, 0}),
    [](const auto& info) {
        // Gives names such as "basic_user0". The fixture name alone would repeat, and GoogleTest
        // requires a different name for each parameter.
        return std::string(info.param.Name) + "_user" + std::to_string(info.param.User);
    });

TEST_F(SqMsgTest, ConvertsCp866TextAndHashesTheStoredBytes)
{
    Open(Copy("cyrillic"));
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->FromName, "Иван Петров");
    EXPECT_EQ(m->ToName, "Мария Сидорова");
    EXPECT_EQ(m->Subject, "Привет из Москвы");
    EXPECT_EQ(m->GetKludge("CHRS"), "CP866 2");
    const std::string sqi = ReadFileBytes(dir / "cyrillic.sqi");
    const std::string sqd = ReadFileBytes(dir / "cyrillic.sqd");
    for (int i = 0; i < 2; ++i) {
        // An index record is 12 bytes: the frame offset at 0, the UMSGID at 4 and the hash of the
        // recipient's name at 8.
        const uint32_t ofs = FileU32(sqi, 12 * i);
        // The name is fetched from the file and not from `ToName`, which has been converted: 28
        // bytes of frame header, then 4 of attributes and 36 of the sender's name come before it.
        const std::string to(sqd.c_str() + ofs + 28 + 40);
        // The top bit of the stored hash is the received mark, not part of the hash, and is masked
        // off before comparing.
        EXPECT_EQ(TSquishMsg::SquishHash(to), FileU32(sqi, 12 * i + 8) & 0x7FFFFFFF) << i;
    }
    // The bytes of "all" give this value when each step shifts the sum left by four bits and adds
    // the next byte: 0x61, 0x67C, 0x682C.
    EXPECT_EQ(TSquishMsg::SquishHash("All"), 0x682Cu);
    EXPECT_EQ(TSquishMsg::SquishHash("Carol Peer"), 0x15E7FBD2u);
    EXPECT_EQ(TSquishMsg::SquishHash("ALICE PEER"), TSquishMsg::SquishHash("alice peer"));
}

TEST_F(SqMsgTest, FollowsReplyLinksByUmsgid)
{
    Open(Copy("deleted"));
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->GetReplyCount(), 2);
    EXPECT_EQ(m->GetReply(1), 2);
    EXPECT_EQ(m->GetReply(2), 3) << "UMSGID 4 is message 3 after the deletion";
    // Reply slots are numbered from 1 to 9. A number outside that range gives 0, the same answer
    // as an empty slot.
    EXPECT_EQ(m->GetReply(0), 0);
    EXPECT_EQ(m->GetReply(10), 0);
    EXPECT_EQ(base.GotoMsg(3)->GetReplyTo(), 1);
    EXPECT_EQ(base.GotoMsg(4)->GetReplyTo(), 0);
}

TEST_F(SqMsgTest, ReadsHeadersWithoutControlInformationOrText)
{
    Open(Copy("basic"));
    base.Rewind();
    IoStats.Reset();
    TMailMsg* m = base.NextMsg();
    EXPECT_EQ(m->Subject, "Fixture topic");
    EXPECT_LE(IoStats.Reads, 2u) << "the index once and both headers in one read";
    EXPECT_FALSE(m->TextLoaded);
    EXPECT_FALSE(m->KludgesLoaded);
    IoStats.Reset();
    base.NextMsg();
    // With the index in memory by now, moving on costs one read of 266 bytes, the frame header and
    // message header together. More bytes would mean that control information or text had come
    // along.
    EXPECT_EQ(IoStats.Reads, 1u);
    EXPECT_EQ(IoStats.BytesRead, 28u + 238u);
    IoStats.Reset();
    EXPECT_EQ(m->GetLines().size(), 3u + 11u);
    EXPECT_EQ(IoStats.Reads, 1u) << "control information and text together";
}

// ---------------------------------------------------------------------------------------------
// Opening and creating

TEST_F(SqMsgTest, OpeningCreatesNothingAndTheFirstAppendCreatesTheBase)
{
    const std::string path = dir / "Area";
    TSquishMsg* sq = Open(path);
    EXPECT_EQ(base.MsgCount(), 0);
    EXPECT_FALSE(base.BaseExists());
    EXPECT_EQ(base.GetLastRead(), 0);
    // Setting position 0 on a base that does not exist has to do nothing; the check below would
    // find a last-read file left in the folder.
    base.SetLastRead(0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path)) << "reading and counting create no file";
    EXPECT_EQ(Post("First"), 1);
    EXPECT_TRUE(base.BaseExists());
    // One record of 12 bytes for the one message.
    EXPECT_EQ(FileSizeOf(path + ".sqi"), 12);
    const std::string h = ReadFileBytes(path + ".sqd");
    // The word at offset 0 is the header's own length. With 256 there, the first frame follows at
    // 256, as the checks on offset 104 and on FrameOfs confirm.
    EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(h.data())), 256);
    EXPECT_EQ(FileU32(h, 20), 2u) << "next UMSGID";
    EXPECT_EQ(FileU32(h, 104), 256u) << "first frame";
    EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(h.data()) + 130), 28);
    // The header stores the base path from offset 24 on, without an extension and ended by a NUL.
    EXPECT_EQ(std::string(h.c_str() + 24), path);
    EXPECT_EQ(sq->FrameOfs, 256u);
    EXPECT_EQ(sq->UidOfPos(1), 1u);
    written = path;
}

class SqMsgPathForms : public SqMsgTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SqMsgPathForms, OpenTheSamePairOfFiles)
{
    // The files on disk have upper-case extensions, so on a case-sensitive file system each form
    // below has to be matched without regard to case. "BASIC" differs even in the base name.
    CopyFile(FixturePath("squish/basic.sqd"), dir / "basic.SQD");
    CopyFile(FixturePath("squish/basic.sqi"), dir / "basic.SQI");
    Open(dir / GetParam());
    EXPECT_EQ(base.MsgCount(), 5);
    // The first five characters are the name without extension, in the case given: "basic.Sqi"
    // gives "basic", and "BASIC" stays "BASIC".
    EXPECT_EQ(Sq()->BasePath, dir / std::string(GetParam()).substr(0, 5));
    std::vector<std::string> names;
    ListDirectory(dir.Path, names);
    EXPECT_EQ(names.size(), 2u) << "no file was created";
}

INSTANTIATE_TEST_SUITE_P(Forms, SqMsgPathForms,
                         ::testing::Values("basic", "basic.sqd", "basic.SQD", "basic.Sqi", "BASIC"),
                         [](const auto& info) {
                             // A dot is not allowed in a GoogleTest name, so "basic.sqd" at index
                             // 1 becomes "basic_sqd_1".
                             std::string s = info.param;
                             for (char& c : s)
                                 if (c == '.') c = '_';
                             return s + "_" + std::to_string(info.index);
                         });

// Each row breaks one rule of the base header (of "basic": 5 messages, next UMSGID 6, frames
// from 256 to 2363, end of data 2853); the rule is named in the trace, the error is the same.
struct THeaderCase {
    // `Bytes` replace what stands at `Offset` in the .sqd file. `Fault` is the text that
    // BaseHeaderFault must give for the patched header; for a header without fault that function
    // returns null.
    const char* Name;
    size_t Offset;
    std::string Bytes;
    const char* Fault;
};
void PrintTo(const THeaderCase& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgCorruptHeader : public SqMsgTest, public ::testing::WithParamInterface<THeaderCase> {};

TEST_P(SqMsgCorruptHeader, IsRejectedAndLeavesTheBaseClosed)
{
    const std::string path = Copy("basic");
    Patch(path + ".sqd", GetParam().Offset, GetParam().Bytes);
    std::array<uint8_t, TSquishMsg::kBaseHeaderSize> header{};
    const std::string data = ReadFileBytes(path + ".sqd");
    // The header is taken from the patched file, so the rule is tested on the same bytes that Open
    // is about to read.
    std::copy_n(data.begin(), header.size(), header.begin());
    ASSERT_NE(TSquishMsg::BaseHeaderFault(header), nullptr);
    EXPECT_STREQ(TSquishMsg::BaseHeaderFault(header), GetParam().Fault);
    base.SetStyle(msSquish);
    base.SetPathName(path);
    try {
        base.Open();
        // FAIL returns from the test and throws nothing, so the handler below cannot take it for
        // the expected error.
        FAIL() << "opened";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Squish message base header is corrupt");
    }
    EXPECT_FALSE(base.IsOpen());
}

// Several rows change more than one field, so that an earlier rule does not hide the one meant.
// HighestAboveCount uses 6, which the next UMSGID of 6 still permits. TooManyMessages raises
// count, highest number and next UMSGID together to 16777217. EndOfDataZero and
// EndOfDataInsideHeader clear the four frame links first, since a link left in place would lie
// beyond the end of data.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqMsgCorruptHeader,
    ::testing::Values(
        THeaderCase{"CountAboveHighest", 4, U32(5) + U32(4),
                    "highest message number below the number of messages"},
        THeaderCase{"CountBeyondNextUid", 4, U32(8) + U32(8),
                    "next UMSGID below the number of messages"},
        THeaderCase{"HighestBeyondNextUid", 4, U32(5) + U32(8),
                    "next UMSGID below the highest message number"},
        THeaderCase{"HighestAboveCount", 4, U32(5) + U32(6),
                    "highest message number not the number of messages"},
        THeaderCase{"TooManyMessages", 4,
                    U32(0x1000001) + U32(0x1000001) + U32(0) + U32(0) + U32(0x1000001),
                    "more than 16777216 messages"},
        THeaderCase{"HeaderLengthShort", 0, U16(255), "header length below 256"},
        THeaderCase{"HeaderLengthLong", 0, U16(1024), "header length of 1024 or more"},
        THeaderCase{"EndOfDataBeforeFirstFrame", 104, U32(3000),
                    "first frame beyond the end of data"},
        THeaderCase{"EndOfDataBeforeLastFrame", 120, U32(2000),
                    "last frame beyond the end of data"},
        THeaderCase{"EndOfDataBeforeFreeFrame", 112, U32(3000),
                    "first free frame beyond the end of data"},
        THeaderCase{"EndOfDataBeforeLastFreeFrame", 116, U32(3000),
                    "last free frame beyond the end of data"},
        THeaderCase{"EndOfDataZero", 104, U32(0) + U32(0) + U32(0) + U32(0) + U32(0),
                    "end of data is 0"},
        THeaderCase{"NegativeCount", 4, U32(0xFFFFFFFF) + U32(0xFFFFFFFF),
                    "negative number of messages"},
        THeaderCase{"EndOfDataInsideHeader", 104, U32(0) + U32(0) + U32(0) + U32(0) + U32(100),
                    "end of data inside the base header"},
        THeaderCase{"FrameHeaderSizeZero", 130, U16(0), "frame header size below 28"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SqMsgTest, RejectsADataFileShorterThanItsHeader)
{
    const std::string path = Copy("basic");
    // 200 bytes are fewer than the 256 of a base header. The error has to be the same as for a
    // header with wrong contents.
    WriteFileBytes(path + ".sqd", ReadFileBytes(path + ".sqd").substr(0, 200));
    base.SetStyle(msSquish);
    base.SetPathName(path);
    // The inner handler compares the text and throws on, because EXPECT_THROW can check only the
    // type. Without the `throw` it would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                base.Open();
            } catch (const EMBError& e) {
                EXPECT_STREQ(e.what(), "Squish message base header is corrupt");
                throw;
            }
        },
        EMBError);
}

// ---------------------------------------------------------------------------------------------
// Corrupt frames and lengths

struct TFrameCase {
    const char* Name;
    // Gets the base path without extension and edits the files before they are opened.
    std::function<void(const std::string& path)> Damage;
    int Msg;
    bool ReadText;  // the error comes when the text is read
    const char* Error;
    // Compared with the object's State after the error. The rows keep apart faults that leave
    // different states, such as a corrupt frame and one that another task is updating.
    int State;
};
void PrintTo(const TFrameCase& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgCorruptFrame : public SqMsgTest, public ::testing::WithParamInterface<TFrameCase> {};

TEST_P(SqMsgCorruptFrame, RaisesTheErrorWithoutReadingPastAnEnd)
{
    const TFrameCase& c = GetParam();
    const std::string path = Copy("basic");
    c.Damage(path);
    Open(path);
    try {
        TMailMsg* m = base.GotoMsg(c.Msg);
        // Reaching this line means that GotoMsg raised nothing. That is right only for rows whose
        // damage lies in the lengths or the control information, which are looked at when the
        // lines are read.
        ASSERT_TRUE(c.ReadText) << "the header was read";
        m->GetLines();
        FAIL() << "no error";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), c.Error);
    }
    EXPECT_EQ(Sq()->State, c.State);
}

// Returns a function that patches later, when the test runs. The capture is by value because `off`
// and `bytes` are parameters that are gone by then.
const auto sqd = [](size_t off, std::string bytes) {
    return [=](const std::string& p) { Patch(p + ".sqd", off, bytes); };
};
const auto sqi = [](size_t off, std::string bytes) {
    return [=](const std::string& p) { Patch(p + ".sqi", off, bytes); };
};
const auto truncateSqd = [](size_t size) {
    return [=](const std::string& p) {
        WriteFileBytes(p + ".sqd", ReadFileBytes(p + ".sqd").substr(0, size));
    };
};

// Frames start at 256, 772, 1323, 1848 and 2363. Within a frame, next is at 4, previous at 8, the
// frame length at 12, the message length at 16, the control length at 20 and the type at 24.
// Cutting at 1000 removes frame 1323 whole but splits message 2, whose headers end at 772 + 28 +
// 238 = 1038. The error texts mix bases: "offset 100" in the ID and length errors is hexadecimal
// for 256, while "offset 256" is decimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqMsgCorruptFrame,
    ::testing::Values(
        TFrameCase{"OffsetInsideHeader", sqi(0, U32(100)), 1, false, "Invalid frame offset 100", 5},
        TFrameCase{"OffsetBeyondFile", sqi(0, U32(99999)), 1, false, "Invalid frame offset 99999",
                   5},
        TFrameCase{"OffsetZero", sqi(12, U32(0)), 2, false, "Unknown frame offset for message 2",
                   1},
        TFrameCase{"WrongId", sqd(256, U32(0x12345678)), 1, false,
                   "Invalid frame ID 12345678 at offset 100", 5},
        TFrameCase{"FreeFrameInIndex", sqd(256 + 24, U16(1)), 1, false,
                   "Invalid frame header at offset 256", 5},
        TFrameCase{"ReservedType", sqd(256 + 24, U16(2)), 1, false,
                   "Invalid frame header at offset 256", 5},
        TFrameCase{"UnknownType", sqd(256 + 24, U16(7)), 1, false,
                   "Invalid frame header at offset 256", 5},
        TFrameCase{"BeingUpdated", sqd(256 + 24, U16(3)), 1, false,
                   "The frame is being updated by another task", 1},
        TFrameCase{"NextBeyondEnd", sqd(256 + 4, U32(5000)), 1, false,
                   "Invalid frame header at offset 256", 5},
        TFrameCase{"PrevBeyondEnd", sqd(772 + 8, U32(5000)), 2, false,
                   "Invalid frame header at offset 772", 5},
        TFrameCase{"ControlLongerThanMessage", sqd(256 + 20, U32(9999)), 1, true,
                   "Invalid frame length (msg_length 488, clen 9999, frame offset 100)", 5},
        TFrameCase{"ControlWithout01", sqd(256 + 28 + 238, "X"), 1, true,
                   "Invalid control information", 1},
        TFrameCase{"TruncatedBeforeFrame", truncateSqd(1000), 3, false, "Invalid frame offset 1323",
                   5},
        TFrameCase{"TruncatedInMessageHeader", truncateSqd(1000), 2, false,
                   "Invalid frame header at offset 772", 5},
        TFrameCase{"TruncatedInText", truncateSqd(2700), 5, true,
                   "Invalid frame length (msg_length 462, clen 44, frame offset 93B)", 5}),
    [](const auto& info) { return std::string(info.param.Name); });

// A message that claims more bytes than its frame holds shows what its frame holds, never the
// bytes of the frames after it (its text would change when another message is stored there).
TEST_F(SqMsgTest, AMessageLongerThanItsFrameIsCutToTheFrame)
{
    const std::string path = Copy("basic");
    Open(path);
    // A copy, because GetLines returns a list that belongs to the message, and the base is opened
    // again before the comparison.
    const TStringList before = base.GotoMsg(4)->GetLines();
    // The frame at 1848 ends at 2363, so it has 487 bytes after its 28-byte header. The claimed
    // length would run far beyond the end of the file.
    Patch(path + ".sqd", 1848 + 16, U32(0x7FFFFFF0));  // msg_length of message 4
    Open(path);
    EXPECT_EQ(base.GotoMsg(4)->GetLines(), before) << "what the frame holds, and nothing after it";
}

// A writer killed in a delete leaves the index shorter than the header's count: the base is
// read as far as the index holds, and the next write mends the counts.
TEST_F(SqMsgTest, AnIndexShorterThanTheCountIsReadAndMended)
{
    const std::string path = Copy("basic");
    // 50 bytes hold four whole records of 12 and two bytes of a fifth, which must not count as a
    // message.
    WriteFileBytes(path + ".sqi", ReadFileBytes(path + ".sqi").substr(0, 50));
    Open(path);
    ASSERT_EQ(base.MsgCount(), 4);
    for (int i = 1; i <= 4; ++i) base.GotoMsg(i)->GetLines();
    EXPECT_EQ(Post("After"), 5);
    // The count in the header was 5 before as well, but it now stands for the four indexed
    // messages and the new one.
    EXPECT_EQ(FileU32(ReadFileBytes(path + ".sqd"), 4), 5u);
    EXPECT_EQ(testutil::SquishCheck(path), "");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(SqMsgTest, StoresLeadingKludgesInTheControlInformation)
{
    // Set before posting, since the PID kludge is made when the message is written.
    base.SetPID("Kestro 1.0");
    const std::string path = NewBase(0);
    // Only the REPLY line stands before the first text line. The later kludge and the SEEN-BY line
    // have to keep their places in the text, so that the order of the lines survives.
    Post("Kludges", {"\x01REPLY: 2:5020/1 12345678", "Text line", "\x01Not a control kludge",
                     "SEEN-BY: 5020/1"});
    TSquishMsg* sq = Sq();
    const std::string data = ReadFileBytes(path + ".sqd");
    const uint32_t clen = FileU32(data, 256 + 20), msgLength = FileU32(data, 256 + 16);
    const std::string control = data.substr(256 + 28 + 238, clen);
    // The message length counts the 238-byte message header, the control information and the text,
    // so the text is what remains after taking off the first two.
    const std::string text = data.substr(256 + 28 + 238 + clen, msgLength - 238 - clen);
    const std::string msgid = "\x01MSGID: 2:5020/1234.5 ";
    ASSERT_EQ(control.substr(0, msgid.size()), msgid);
    // The eight characters skipped are the serial number of the MSGID, which differs from run to
    // run. Kludges follow each other with only their 0x01 between them, and one NUL ends them all.
    // The literal is split before CHRS because C is a hex digit and would be read into the \x01
    // escape.
    EXPECT_EQ(control.substr(msgid.size() + 8),
              std::string("\x01PID: Kestro 1.0\x01"
                          "CHRS: CP866 2\x01REPLY: 2:5020/1 12345678") +
                  '\0');
    // Each text line ends with a carriage return and the whole text with a NUL, which the message
    // length includes.
    EXPECT_EQ(text, std::string("Text line\r\x01Not a control kludge\rSEEN-BY: 5020/1\r") + '\0');
    EXPECT_EQ(FileU32(data, 256 + 28), 0x00020100u) << "local and the UMSGID-valid bit";

    Open(path);
    TMailMsg* m = base.GotoMsg(1);
    m->ReadKludges();
    // MSGID, PID, CHRS and REPLY. The three text lines come after them and make seven, so index 4
    // is the first line of text.
    EXPECT_EQ(m->Lines.size(), 4u);
    EXPECT_EQ(m->GetLines().size(), 7u);
    EXPECT_EQ(m->GetLines()[4], "Text line");
    EXPECT_EQ(m->GetKludge("PID"), "Kestro 1.0");
    (void)sq;
}

TEST_F(SqMsgTest, AMessageWithoutKludgesStoresTwoControlBytes)
{
    const std::string path = NewBase(1);
    TMailMsg* m = base.GotoMsg(1);
    TStringList text;
    // With false the text comes without its kludges. Giving it back as the only lines makes the
    // rewrite store a message that has none.
    m->GetText(&text, false);
    m->Lines = text;
    base.WriteMsg();
    const std::string data = ReadFileBytes(path + ".sqd");
    EXPECT_EQ(FileU32(data, 256 + 20), 2u);
    // The length argument is needed because the string contains a NUL, at which the one-argument
    // constructor would stop.
    EXPECT_EQ(data.substr(256 + 28 + 238, 2), std::string("\x01\0", 2));
    Open(path);
    m = base.GotoMsg(1);
    m->ReadKludges();
    EXPECT_TRUE(m->Lines.empty());
    EXPECT_EQ(m->GetLines(), text);
}

TEST_F(SqMsgTest, StoresEveryFieldAndKeepsBitsWithoutMembers)
{
    const std::string path = dir / "net";
    Open(path, asNetmail);
    // A mix of attributes that have a bit in the stored word and three that have none there:
    // direct, immediate and NPD travel in the FLAGS kludge instead.
    const TMsgAttrs attrs{maPrivate, maLocal,  maDirect, maImmediate,
                          maScanned, maLocked, maNPD,    maFileRequest};
    Post("Attributes", {"Body"}, attrs);
    TSquishMsg* sq = Open(path, asNetmail);
    TMailMsg* m = base.GotoMsg(1);
    // Private, local, file request, scanned and locked, in the order written, and last the
    // UMSGID-valid bit. The 0x0400 bit is not set for direct.
    EXPECT_EQ(GetU32(sq->MsgHeader.data()),
              0x0001u | 0x0100u | 0x0800u | 0x00010000u | 0x40000000u | 0x00020000u);
    EXPECT_EQ(m->GetAttr(), attrs) << "DIR, IMM and NPD come back from FLAGS";
    EXPECT_EQ(m->GetKludge("FLAGS"), "DIR IMM NPD");
    // The destination comes first, and neither address has its point. The full addresses read back
    // below show that the points are kept as well.
    EXPECT_EQ(m->GetKludge("INTL"), "1:234/56 2:5020/1234");
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/1234.5");
    EXPECT_EQ(m->GetToAddr().AsString(), "1:234/56.7");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), "2024-06-05 07:45:00");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sq->MsgHeader.data() + 218)),
              "05 Jun 24  07:45:00");
    EXPECT_EQ(m->GetDateArrived(), 0);

    // A rewrite keeps the read mark and the UMSGID bit, which no member stands for.
    m->SetTimesRead(1);
    m->Subject = "Changed";
    m->Attr.Exclude(maLocked);
    base.WriteMsg();
    Open(path, asNetmail);
    m = base.GotoMsg(1);
    EXPECT_EQ(m->Subject, "Changed");
    EXPECT_EQ(m->GetTimesRead(), 1);
    // Compared with the first write, the locked bit 0x40000000 is gone and the read mark
    // 0x00080000 has come in; the rest has to be the same.
    EXPECT_EQ(GetU32(Sq()->MsgHeader.data()),
              0x0001u | 0x0100u | 0x0800u | 0x00010000u | 0x00020000u | 0x00080000u);
    written = path;
}

TEST_F(SqMsgTest, RewriteThatNoLongerFitsLeavesTheMessageUnchanged)
{
    const std::string path = NewBase(2);
    const std::string before = ReadFileBytes(path + ".sqd");
    TMailMsg* m = base.GotoMsg(1);
    // The frame was made for the message as first written, so 500 more characters cannot fit in
    // it.
    m->GetLines().push_back(std::string(500, 'x'));
    try {
        base.WriteMsg();
        FAIL() << "grew";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Cannot grow an existing message");
    }
    EXPECT_EQ(ReadFileBytes(path + ".sqd"), before);

    // Fetched again to drop the refused edit. The long line would otherwise still be in the
    // message's list.
    m = base.GotoMsg(1);
    m->GetLines().resize(1);
    m->Subject = "Shorter";
    // The index holds a hash of the recipient's name, so this change has to reach the .sqi file
    // too. The check after the test compares the two files.
    m->ToName = "Somebody Else";
    base.WriteMsg();
    Open(path);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Shorter", "Message 2"}));
    EXPECT_EQ(base.GotoMsg(1)->ToName, "Somebody Else");
    // A shorter message stays in its old frame, so the file neither grows nor shrinks.
    EXPECT_EQ(FileSizeOf(path + ".sqd"), static_cast<int64_t>(before.size()));
}

TEST_F(SqMsgTest, MessageWithoutTextIsRewrittenUnchangedInItsFrame)
{
    const std::string path = dir / "area";
    Open(path);
    Post("Only kludges", {});
    Post("Next");
    written = path;
    const std::string before = ReadFileBytes(path + ".sqd");
    Open(path);
    // Only the received mark is changed; the lines go back just as they were read.
    TMailMsg* m = base.GotoMsg(1);
    ASSERT_EQ(m->GetLines().back(), "") << "an empty text reads as one empty line";
    m->Attr.Include(maReceived);
    base.WriteMsg();  // the empty line must not make the message one byte longer than its frame
    EXPECT_EQ(FileSizeOf(path + ".sqd"), static_cast<int64_t>(before.size()));
    Open(path);
    m = base.GotoMsg(1);
    EXPECT_TRUE(m->GetAttr().Has(maReceived));
    EXPECT_EQ(m->GetLines().back(), "");
    EXPECT_EQ(base.GotoMsg(2)->Subject, "Next");
}

TEST_F(SqMsgTest, MessageWrittenAtMidnightKeepsItsDates)
{
    const std::string path = dir / "area";
    Open(path);
    TMailMsg* m = base.NewMsg();
    m->Subject = "Midnight";
    // The date word is 0x58C5 (44 years after 1980, month 6, day 5) beside a time word of 0. Only
    // both words being 0 may be taken for no date.
    m->SetDateWritten(EncodeDateTime(2024, 6, 5, 0, 0, 0));  // DOS time word 0
    m->SetDateArrived(EncodeDateTime(2024, 6, 6, 0, 0, 0));
    base.WriteMsg();
    written = path;
    Open(path);
    m = base.GotoMsg(1);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), "2024-06-05 00:00:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateArrived()), "2024-06-06 00:00:00");
    EXPECT_EQ(DosStampToDateTime(0, 0), 0) << "no arrival date";
    // The low five bits are the day and the next four the month, so 0x0002 is day 2 of month 0.
    EXPECT_EQ(DosStampToDateTime(0x0002, 0), 0) << "month 0 is no date";
}

TEST_F(SqMsgTest, WriteHeaderStoresTheHeaderAndTheReceivedMark)
{
    const std::string path = Copy("basic");
    Open(path);
    const std::string before = ReadFileBytes(path + ".sqd");
    TMailMsg* m = base.GotoMsg(5);
    m->Attr.Include(maReceived);
    m->AddReply(1);
    m->WriteHeader();
    const std::string after = ReadFileBytes(path + ".sqd");
    // Up to here come the base header, the other four frames and the frame header of message 5.
    // Only the 238 bytes of its message header may differ.
    EXPECT_EQ(after.substr(0, 2363 + 28), before.substr(0, 2363 + 28));
    EXPECT_EQ(after.substr(2363 + 28 + 238), before.substr(2363 + 28 + 238))
        << "control information and text";
    // Message 5 has the fifth record, so its hash is at 4 * 12 + 8 = 56. The received mark is the
    // top bit, and the hash below it stays the same.
    EXPECT_EQ(FileU32(ReadFileBytes(path + ".sqi"), 4 * 12 + 8), 0x15E7FBD2u | 0x80000000u);
    Open(path);
    m = base.GotoMsg(5);
    EXPECT_TRUE(m->GetAttr().Has(maReceived));
    EXPECT_EQ(m->GetReply(1), 1);
    written = path;
    exactIndex = true;
}

TEST_F(SqMsgTest, KeepsNineRepliesAtMost)
{
    const std::string path = NewBase(11);
    TMailMsg* m = base.GotoMsg(1);
    // Ten replies are offered, messages 2 to 11. The tenth finds no free slot and is dropped
    // without an error, which leaves message 10 in slot 9.
    for (int i = 2; i <= 11; ++i) m->AddReply(i);
    EXPECT_EQ(m->GetReplyCount(), 9);
    base.Msg()->WriteHeader();
    Open(path);
    m = base.GotoMsg(1);
    EXPECT_EQ(m->GetReplyCount(), 9);
    EXPECT_EQ(m->GetReply(9), 10);
    m->AddReply(11);
    EXPECT_EQ(m->GetReply(9), 10);
    m = base.GotoMsg(5);
    // The link back to the parent has its own field and takes none of the nine reply slots.
    m->SetReplyTo(1);
    EXPECT_EQ(m->GetReplyTo(), 1);
    EXPECT_EQ(m->GetReplyCount(), 0);
}

TEST_F(SqMsgTest, AppendingToAReferenceBaseKeepsItValid)
{
    const std::string path = Copy("basic");
    Open(path);
    Post("Sixth");
    EXPECT_EQ(base.MsgCount(), 6);
    EXPECT_EQ(Sq()->UidOfPos(6), 6u);
    // The new frame starts where the data ended, right behind message 5.
    EXPECT_EQ(Sq()->FrameOfs, 2853u);
    Open(path);
    EXPECT_EQ(base.GotoMsg(6)->Subject, "Sixth");
    EXPECT_EQ(base.GotoMsg(5)->Subject, "Unrelated question");
    written = path;
}

TEST_F(SqMsgTest, ReusesTheFreedFrameOfAReferenceBase)
{
    const std::string path = Copy("deleted");
    Open(path);
    Post("Fits in the free frame");
    // The free frame at 1323 has room for 497 bytes, up to the next frame at 1848. The UMSGID in
    // the next check is 6 and not the deleted 3, as UMSGIDs are not given out again.
    EXPECT_EQ(Sq()->FrameOfs, 1323u) << "first fit from the free chain";
    EXPECT_EQ(Sq()->UidOfPos(5), 6u);
    const std::string h = ReadFileBytes(path + ".sqd");
    // Offset 112 is the first free frame, and 0 means that the chain is empty.
    EXPECT_EQ(FileU32(h, 112), 0u);
    // The order of the message chain is therefore not the order in the file: the last message now
    // lies before frames 1848 and 2363.
    EXPECT_EQ(FileU32(h, 108), 1323u) << "the reused frame is the last of the message chain";
    EXPECT_EQ(FileU32(h, 120), 2853u) << "the end of data stays";
    EXPECT_EQ(FileSizeOf(path + ".sqi"), 5 * 12);
    written = path;
}

TEST_F(SqMsgTest, DeletingAndAppendingKeepBothChainsValid)
{
    const std::string path = NewBase(5);
    // Checked after every step, since a broken link could be covered up by the next delete.
    const auto step = [&](const char* what) { EXPECT_EQ(SquishCheck(path), "") << what; };
    base.GotoMsg(2);
    // Remembered before the delete. This frame is the first to enter the free chain and so the
    // first one tried when a small message comes.
    const uint32_t freed = Sq()->FrameOfs;
    base.DeleteMsg();
    step("delete 2");
    // Four messages are left after the first delete, so number 4 is "Message 5".
    base.GotoMsg(4);  // the last message
    base.DeleteMsg();
    step("delete the last");
    base.GotoMsg(1);
    base.DeleteMsg();
    step("delete the first");
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Message 3", "Message 4"}));
    Post("Small", {"x"});
    EXPECT_EQ(Sq()->FrameOfs, freed) << "the oldest free frame that fits";
    step("reuse");
    // 40 lines of 70 characters and a carriage return make 2840 bytes, more than any frame freed
    // so far can hold.
    Post("Large", TStringList(40, std::string(70, 'y')));
    step("append at the end");
    while (base.MsgCount() > 0) {
        base.GotoMsg(1);
        base.DeleteMsg();
        step("delete all");
    }
    // Posting into the emptied base shows that both chains and the counts came through with no
    // message left.
    Post("Again");
    Open(path);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Again"}));
}

TEST_F(SqMsgTest, TrimsToTheMaximumKeepingTheSkippedMessages)
{
    const std::string path = NewBase(6);
    // Closed, so that the patched header is read when the base is opened again.
    base.Close();
    Patch(path + ".sqd", 12, U32(1));   // skip count
    Patch(path + ".sqd", 124, U32(5));  // maximum messages
    Open(path);
    // Six messages and the new one make seven for a maximum of five, so two have to go. The skip
    // count keeps message 1, and messages 2 and 3 are deleted. The number returned is the one
    // after the trimming.
    EXPECT_EQ(Post("Message 7"), 5);
    EXPECT_EQ(base.MsgCount(), 5);
    Open(path);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Message 1", "Message 4", "Message 5",
                                                    "Message 6", "Message 7"}));
}

// ---------------------------------------------------------------------------------------------
// Failed writes leave the base as it was

struct TWriteFailure {
    const char* Name;
    std::function<void(const std::string& path)> Damage;
    const char* Error;
};
void PrintTo(const TWriteFailure& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgWriteFailure : public SqMsgTest, public ::testing::WithParamInterface<TWriteFailure> {};

TEST_P(SqMsgWriteFailure, RestoresCountAndChangesNoFile)
{
    const std::string path = Copy("deleted");
    GetParam().Damage(path);
    // Read after the damage: the damaged files are what the refused append has to leave byte for
    // byte.
    const std::string sqdBefore = ReadFileBytes(path + ".sqd"),
                      sqiBefore = ReadFileBytes(path + ".sqi");
    Open(path);
    try {
        Post("Does not get in");
        FAIL() << "appended";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), GetParam().Error);
    }
    // The append may already have been counted when the error came, so the count has to be back at
    // 4.
    EXPECT_EQ(base.MsgCount(), 4);
    EXPECT_EQ(ReadFileBytes(path + ".sqd"), sqdBefore);
    EXPECT_EQ(ReadFileBytes(path + ".sqi"), sqiBefore);
}

// 1323 is the free frame and 2363 the last message. In FreeChainCycle the 12 bytes from offset 4
// are next, previous and frame length: the frame follows itself and holds only 10 bytes, so a
// search without a stop would go round forever. FreeFrameBeyondEnd claims 100000 bytes where the
// data ends at 2853.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqMsgWriteFailure,
    ::testing::Values(TWriteFailure{"NonFreeFrameInFreeChain", sqd(1323 + 24, U16(0)),
                                    "A non-free frame found in free frame chain"},
                      // Too small for the message, and pointing back at itself.
                      TWriteFailure{"FreeChainCycle", sqd(1323 + 4, U32(1323) + U32(0) + U32(10)),
                                    "Message base is corrupted"},
                      TWriteFailure{"LastFrameWithNextLink", sqd(2363 + 4, U32(256)),
                                    "Message base is corrupted"},
                      TWriteFailure{"FreeFrameBeyondEnd", sqd(1323 + 12, U32(100000)),
                                    "Invalid frame header at offset 1323"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The reported faults: a delete on a looped or inconsistent chain left a free frame inside the
// message chain, and with a duplicate index record made the base unreadable. Such a delete is
// refused and changes nothing.
struct TChainDamage {
    const char* Name;
    std::function<void(const std::string& path)> Damage;
};
void PrintTo(const TChainDamage& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgDeleteRefused : public SqMsgTest, public ::testing::WithParamInterface<TChainDamage> {};

TEST_P(SqMsgDeleteRefused, OnAChainItCannotTrustAndChangesNothing)
{
    const std::string path = Copy("basic");
    GetParam().Damage(path);
    // The folder as a whole is compared, not only the files that the damage touched.
    const auto before = TreeBytes(dir.Path);
    Open(path);
    // Loading message 3 succeeds for every row. The faults lie in its links and neighbours, which
    // only the delete has to look at.
    base.GotoMsg(3);
    try {
        base.DeleteMsg();
        FAIL() << "deleted";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Message base is corrupted");
    }
    EXPECT_EQ(TreeBytes(dir.Path), before);
}

// Message 3 is the frame at 1323, between 772 and 1848. The rows break its own next link, the link
// back from 1848 and the link on from 772. The last one gives the index record of message 4 the
// offset of message 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqMsgDeleteRefused,
    ::testing::Values(
        TChainDamage{"FrameLinksToItself",
                     [](const std::string& p) { Patch(p + ".sqd", 1323 + 4, U32(1323)); }},
        TChainDamage{"NextFrameDoesNotLinkBack",
                     [](const std::string& p) { Patch(p + ".sqd", 1848 + 8, U32(256)); }},
        TChainDamage{"PreviousFrameDoesNotLinkOn",
                     [](const std::string& p) { Patch(p + ".sqd", 772 + 4, U32(1848)); }},
        TChainDamage{"TwoIndexRecordsForOneFrame",
                     [](const std::string& p) { Patch(p + ".sqi", 3 * 12, U32(1323)); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Frame offsets of a base's messages, from its index.
std::vector<uint32_t> FrameOffsets(const std::string& path)
{
    const std::string sqi = ReadFileBytes(path + ".sqi");
    std::vector<uint32_t> out;
    for (size_t at = 0; at + 12 <= sqi.size(); at += 12) out.push_back(FileU32(sqi, at));
    return out;
}

// A write refused on a damaged base writes nothing, not even the mending of what a killed
// writer left (which the lock does first): the files are compared byte for byte. A loop in the
// message chain refuses a delete, which would otherwise leave a free frame in the chain; a post
// refuses a free frame an index record still names and a frame the base knows at its end of
// data, which it would otherwise overwrite.
struct TRefusedWrite {
    const char* Name;
    std::function<void(const std::string& path, const std::vector<uint32_t>& ofs)> Damage;
    int Delete;  // the message to delete; 0 posts one
    const char* Error;
    std::vector<int> Batch = {};  // else these are deleted as one batch
};
void PrintTo(const TRefusedWrite& row, std::ostream* os)
{
    *os << row.Name;
}

class SqMsgRefusedWrite : public SqMsgTest, public ::testing::WithParamInterface<TRefusedWrite> {};

TEST_P(SqMsgRefusedWrite, WritesNothing)
{
    const std::string path = NewBase(4);
    written.clear();
    const TRefusedWrite& row = GetParam();
    base.Close();
    row.Damage(path, FrameOffsets(path));
    const auto before = TreeBytes(dir.Path);
    Open(path);
    try {
        if (!row.Batch.empty()) {
            base.DeleteMsgs(row.Batch);
        } else if (row.Delete != 0) {
            base.GotoMsg(row.Delete);
            base.DeleteMsg();
        } else {
            Post("Does not get in");
        }
        ADD_FAILURE() << "written";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), row.Error);
    }
    EXPECT_EQ(Sq()->LockCount, 0);
    EXPECT_TRUE(TreeBytes(dir.Path) == before) << "the files changed";
}

// Message 3 does not link on to message 4 yet: what an append killed before its last step
// leaves, and what the lock mends.
void KilledAppend(const std::string& p, const std::vector<uint32_t>& ofs)
{
    Patch(p + ".sqd", ofs[2] + 4, U32(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqMsgRefusedWrite,
    ::testing::Values(TRefusedWrite{"ChainLoopsBackToTheFirstMessage",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        Patch(p + ".sqd", ofs[3] + 4, U32(ofs[0]));
                                    },
                                    1, "Message base is corrupted"},
                      TRefusedWrite{"ChainLoopsInTheMiddle",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        Patch(p + ".sqd", ofs[2] + 4, U32(ofs[1]));
                                    },
                                    2, "Message base is corrupted"},
                      TRefusedWrite{"KilledAppendAndALoopedChain",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        KilledAppend(p, ofs);
                                        Patch(p + ".sqd", ofs[3] + 4, U32(ofs[0]));
                                    },
                                    1, "Message base is corrupted"},
                      TRefusedWrite{"KilledAppendAndAMessageInTheFreeChain",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        KilledAppend(p, ofs);
                                        Patch(p + ".sqd", 112, U32(ofs[0]));
                                    },
                                    0, "A non-free frame found in free frame chain"},
                      TRefusedWrite{"EndOfDataAtTheLastMessage",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        Patch(p + ".sqd", 120, U32(ofs[3]));
                                    },
                                    0, "Message base is corrupted"},
                      TRefusedWrite{"FreeFrameStillIndexed",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        TMsgBase b;
                                        b.SetStyle(msSquish);
                                        b.SetPathName(p);
                                        b.Open();
                                        b.GotoMsg(2);
                                        b.DeleteMsg();
                                        b.Close();
                                        Patch(p + ".sqi", 0, U32(ofs[1]));
                                    },
                                    0, "Message base is corrupted"},
                      // A batch writes at its end: one refused delete drops those before it.
                      TRefusedWrite{"BatchOnALoopedChain",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        Patch(p + ".sqd", ofs[2] + 4, U32(ofs[1]));
                                    },
                                    0,
                                    "Message base is corrupted",
                                    {4, 2}},
                      TRefusedWrite{"BatchWhoseSecondDeleteIsRefused",
                                    [](const std::string& p, const std::vector<uint32_t>& ofs) {
                                        Patch(p + ".sqi", 2 * 12, U32(ofs[1]));
                                    },
                                    0,
                                    "Message base is corrupted",
                                    {4, 2}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SqMsgTest, DeleteRefusesAFrameThatIsNoMessage)
{
    const std::string path = Copy("basic");
    Open(path);
    base.GotoMsg(2);
    // Patched after GotoMsg has read the frame, so the delete passes only if it trusts the header
    // in memory. It has to read the type on disk again.
    Patch(path + ".sqd", 772 + 24, U16(1));
    try {
        base.DeleteMsg();
        FAIL() << "deleted";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Message base is corrupted");
    }
    EXPECT_EQ(Sq()->State, ftn::stCorrupt);
    EXPECT_EQ(base.MsgCount(), 5);
    // The index in memory counts from 0 and KillMsg from 1, so this is the record of message 3. An
    // offset of 0 stands for an unknown frame.
    Sq()->Index[2].Ofs = 0;
    try {
        Sq()->KillMsg(3);
        FAIL() << "deleted";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Unknown offset in TSquishMsg.KillMsg");
    }
}

// ---------------------------------------------------------------------------------------------
// Sharing the base with other programs

TEST_F(SqMsgTest, AHeaderDamagedAfterOpeningStopsTheAppend)
{
    const std::string path = NewBase(2);
    // The base is open at this point, so the damage is found only because a write reads the base
    // header again.
    Patch(path + ".sqd", 4, U32(1));  // number of messages below the highest
    try {
        Post("Third");
        FAIL() << "appended";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Squish message base header is corrupt");
    }
    EXPECT_EQ(Sq()->State, ftn::stCorrupt);
    // The failed append must leave neither its count nor a held lock behind.
    EXPECT_EQ(base.MsgCount(), 2);
    EXPECT_EQ(Sq()->LockCount, 0);
    TFile f;
    ASSERT_TRUE(f.Open(path + ".sqd", TFile::fmReadWrite));
    EXPECT_TRUE(f.TryLock()) << "the lock was released";
    // Puts the right count back, because NewBase has set `written` and the base is checked after
    // the test.
    Patch(path + ".sqd", 4, U32(2));
}

TEST_F(SqMsgTest, StoresLastReadAsUmsgidPerUser)
{
    const std::string path = NewBase(3);
    base.SetUserNo(2);
    base.SetLastRead(2);
    std::string sql = ReadFileBytes(path + ".sql");
    // Each user has a 4-byte record, so user 2 is at offset 8 and the first record written for
    // that user makes the file 12 bytes long.
    ASSERT_EQ(sql.size(), 12u);
    EXPECT_EQ(FileU32(sql, 8), 2u);
    EXPECT_EQ(base.GetLastRead(), 2);
    base.GotoMsg(2);
    base.DeleteMsg();
    EXPECT_EQ(base.GetLastRead(), 1) << "the message before the deleted one stays read";
    base.SetUserNo(0);
    EXPECT_EQ(base.GetLastRead(), 0);
    base.SetLastRead(2);
    sql = ReadFileBytes(path + ".sql");
    // Message 2 is the one with UMSGID 3 since the delete above. The file stores the UMSGID, not
    // the position, which is why a last read survives deletions.
    EXPECT_EQ(FileU32(sql, 0), 3u);
    EXPECT_EQ(FileU32(sql, 8), 2u) << "other users are kept";
    base.SetLastRead(0);
    EXPECT_EQ(base.GetLastRead(), 0);
}

// Writers that meet at a base none of them has created: each process opens the area at the
// same moment and posts; every one must find the base the first of them made, and no creator
// may empty what another already stored.
TEST_F(SqMsgTest, WritersCreatingOneBaseAtOnceKeepEveryMessage)
{
    constexpr int kWriters = 6, kPostsEach = 2, kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const std::string path = dir / ("area" + std::to_string(round));
        // The pipe is the starting signal. Each child waits in read, and when the parent closes
        // the last write end they all see the end of the file at the same moment. A child closes
        // its own copy of that end first, or it would wait forever.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                char c;
                (void)!::read(start[0], &c, 1);  // returns when the parent lets all go at once
                int code = 0;
                // No exception may leave this block: the child is a copy of the test program and
                // would go on running the remaining tests. For the same reason it ends with _exit,
                // which skips destructors and exit handlers copied from the parent.
                try {
                    // Each child opens the base with an object of its own, as a separate program
                    // would, and not with the one copied by the fork.
                    TMsgBase mine;
                    mine.SetStyle(msSquish);
                    mine.SetPathName(path);
                    mine.Open();
                    for (int j = 0; j < kPostsEach; ++j) {
                        TMailMsg* m = mine.NewMsg();
                        m->FromName = "Writer";
                        m->ToName = "All";
                        m->Subject = "w" + std::to_string(w) + " m" + std::to_string(j);
                        mine.WriteMsg();
                    }
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "writer %d: %s\n", w, e.what());
                    code = 1;
                }
                ::_exit(code);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // A child that was killed by a signal counts as a failure too, not only one that
            // returned 1.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        Open(path);
        std::vector<std::string> subjects = Subjects();
        // Which writer comes first differs from round to round, so only the set of twelve subjects
        // can be compared.
        std::sort(subjects.begin(), subjects.end());
        std::vector<std::string> expected;
        for (int w = 0; w < kWriters; ++w)
            for (int j = 0; j < kPostsEach; ++j)
                expected.push_back("w" + std::to_string(w) + " m" + std::to_string(j));
        EXPECT_EQ(subjects, expected) << "round " << round;
        EXPECT_EQ(SquishCheck(path), "") << "round " << round;
        // One failed round is enough; the remaining ones would only repeat the report.
        if (HasFailure()) break;
    }
}

// A large index stays on disk for a count: the last read is found by reading the records the
// search looks at, and gives what the loaded index gives, also for a UMSGID deleted since.
TEST_F(SqMsgTest, ALargeIndexIsSearchedRecordByRecordForTheLastRead)
{
    // One more than the limit, so that the delete below leaves exactly the smallest number of
    // messages for which opening does not read the index.
    const int n = kLargeIndex + 1;  // one deleted below
    const std::string path = NewBase(n);
    base.SetLastRead(1234);
    base.GotoMsg(1234);
    base.DeleteMsg();
    Open(path);
    EXPECT_FALSE(Sq()->IndexLoaded);
    IoStats.Reset();
    // UMSGID 1234 is still stored but its message is gone, so the search has to end at the one
    // before it.
    EXPECT_EQ(base.GetLastRead(), 1233);
    EXPECT_FALSE(Sq()->IndexLoaded);
    // Twelve halvings are enough for a range of 4095 records. Reading the index from the start
    // would go far beyond this limit.
    EXPECT_LE(IoStats.Reads, 1u + 12u) << "the last-read record and a dozen index records";
    // Going to a message needs the index, so it is loaded here and the second lookup runs on
    // memory.
    base.GotoMsg(1);
    EXPECT_EQ(base.GetLastRead(), 1233) << "and the same from the loaded index";
}

// A batch of deletes walks the message chain once under its one lock: a header read per
// message for the walk and a few reads per delete, where a lock per delete walks it each time.
TEST_F(SqMsgTest, ABatchOfDeletesWalksTheChainOnce)
{
    constexpr int kMessages = 200;
    const std::string path = NewBase(kMessages);
    const std::vector<int> doomed = {190, 150, 120, 80, 40, 10, 9, 1};
    std::vector<std::string> expected = Subjects();
    for (int n : doomed) expected.erase(expected.begin() + (n - 1));
    Open(path);
    base.GotoMsg(1);
    IoStats.Reset();
    base.DeleteMsgs(doomed);
    const uint64_t batchReads = IoStats.Reads;
    EXPECT_LT(batchReads, kMessages + 8u * doomed.size());
    EXPECT_EQ(base.CurrentNo(), 0);
    EXPECT_EQ(Subjects(), expected);

    Open(path);
    IoStats.Reset();
    for (int n : doomed) {
        base.GotoMsg(n);
        base.DeleteMsg();
    }
    EXPECT_GT(IoStats.Reads, 4 * batchReads) << "one lock each, and a walk each";
}

// Reading a message asks the system for no file size: the size known from the open serves, and
// only a read beyond it asks again. A file that grew is read in full, one that shrank under the
// reader gives the frame error instead of bytes from outside it.
TEST_F(SqMsgTest, ReadsMessagesWithTheSizeKnownFromTheOpen)
{
    const std::string path = NewBase(3);
    Open(path);
    IoStats.Reset();
    for (int n = 1; n <= 3; ++n) {
        TMailMsg* m = base.GotoMsg(n);
        m->ReadKludges();
        EXPECT_EQ(m->GetLines().size(), 5u) << n;  // MSGID, PID, and the three lines
    }
    EXPECT_EQ(IoStats.FileStats, 0u);

    // Written through the same open object, so its data now lies beyond the size known from the
    // open.
    EXPECT_EQ(Post("Grown"), 4);
    TMailMsg* grown = base.GotoMsg(4);
    EXPECT_EQ(grown->Subject, "Grown");
    EXPECT_EQ(grown->GetLines().back(), " * Origin: Home (2:5020/100)");

    base.GotoMsg(3);
    const TSquishMsg* sq = Sq();
    // The text begins at ControlPos + CLen, so two of its bytes remain. Both headers and the
    // control information stay whole, and the error can come only from the length check.
    const int64_t cut = sq->ControlPos + sq->FrameHeader.CLen + 2;  // inside the text
    ASSERT_EQ(::truncate((path + ".sqd").c_str(), cut), 0);
    written.clear();  // the cut base is damaged on purpose
    try {
        base.GotoMsg(3)->GetLines();
        FAIL() << "read beyond the end of the file";
    } catch (const EMBError& e) {
        // rfind with position 0 looks for the phrase at the start of the text only. The numbers
        // after it depend on the frame and are not compared.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid frame length (", 0), 0u) << e.what();
    }
}

// Another writer deletes a message between this one's opening and its first write: the index is
// taken in again under the lock, whether it was read at opening (small) or not yet (large).
TEST_F(SqMsgTest, AppendsAfterAnotherWriterDeletedSinceTheOpening)
{
    for (const int n : {3, kLargeIndex}) {
        const std::string path = NewBase(n, "area" + std::to_string(n));
        Open(path);
        {
            // The inner block ends the other writer's life here, so its files are closed before
            // this one posts.
            TMsgBase other;
            other.SetStyle(msSquish);
            other.SetPathName(path);
            other.Open();
            other.GotoMsg(1);
            other.DeleteMsg();
        }
        // One message was deleted and one added. With the index from the opening the result would
        // be n + 1.
        EXPECT_EQ(Post("Mine"), n) << n;
        // Called here because `written` holds only the path of the base made last.
        EXPECT_EQ(SquishCheck(path), "") << n;
        Open(path);
        const std::vector<std::string> subjects = Subjects();
        ASSERT_EQ(subjects.size(), static_cast<size_t>(n)) << n;
        EXPECT_EQ(subjects.front(), "Message 2") << n;
        EXPECT_EQ(subjects.back(), "Mine") << n;
    }
}

}  // namespace

// A frame length that reaches into the next frame (message 1's 488 bytes end where message 2's
// frame begins, and the free frame's 497 where message 4's does): a longer rewrite or a long new
// message in the free frame would have written over the next frame's header. Both are refused
// and change nothing.
TEST_F(SqMsgTest, AWriteNeverReachesIntoTheNextFrame)
{
    const std::string path = Copy("deleted");
    // 256 + 28 + 1256 = 1540 is past message 2's frame at 772 but below the end of data at 2853. A
    // check against the end of data alone would let it through.
    Patch(path + ".sqd", 256 + 12, U32(1256));   // message 1's frame length
    Patch(path + ".sqd", 1323 + 12, U32(1000));  // the free frame's
    const auto before = TreeBytes(dir.Path);
    Open(path);
    TMailMsg* m = base.GotoMsg(1);
    m->GetLines().push_back("One line more");
    // Runs a write that must fail with the given text. ADD_FAILURE does not return, so the folder
    // is compared even when the write went through.
    const auto refused = [&](const std::function<void()>& write, const char* error) {
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const EMBError& e) {
            EXPECT_STREQ(e.what(), error);
        }
        EXPECT_EQ(TreeBytes(dir.Path), before);
    };
    refused([&] { base.WriteMsg(); }, "Invalid frame header at offset 256");
    Open(path);
    // Twelve lines of 41 bytes and the 238-byte header make 730 before any kludge: within the 1000
    // bytes that the free frame claims, but more than the 497 it really has.
    refused([&] { Post("Long", TStringList(12, std::string(40, 'x'))); },
            "Invalid frame header at offset 1323");
    // What fits in the room the frames really have is written as before.
    Open(path);
    m = base.GotoMsg(1);
    // Cut to three lines, the message is shorter than the 488 bytes its frame has room for.
    m->GetLines().resize(3);
    EXPECT_NO_THROW(base.WriteMsg());
    EXPECT_EQ(Post("Short"), 5);
    Open(path);
    std::vector<std::string> subjects;
    ASSERT_NO_THROW(subjects = Subjects());
    EXPECT_EQ(subjects.size(), 5u);
    EXPECT_EQ(subjects.back(), "Short");
}

// Message 1's frame length reaches into message 2's frame, and its stored length beyond; its
// text ends without a carriage return right before message 2. Rewriting it adds that return and
// so one byte more than was read: the write is refused rather than landing on message 2's
// frame ID (found by the Squish fuzz target, its input joins the seeds).
TEST_F(SqMsgTest, ARewriteWithinTheStoredLengthNeverReachesIntoTheNextFrame)
{
    const std::string path = NewBase(0);
    Post("One", {"Hello"});
    Post("Two");
    base.Close();
    const std::vector<uint32_t> ofs = FrameOffsets(path);
    const uint32_t length = ofs[1] - ofs[0] - 28;
    Patch(path + ".sqd", ofs[1] - 2, "X");  // "Hello\r\0" becomes "HelloX\0"
    Patch(path + ".sqd", ofs[0] + 12, U32(length + 40) + U32(length + 100));
    const auto before = TreeBytes(dir.Path);
    Open(path);
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->GetLines().back(), "HelloX");
    m->Subject = "Re";
    try {
        base.WriteMsg();
        ADD_FAILURE() << "written";
    } catch (const EMBError& e) {
        EXPECT_STREQ(e.what(), "Invalid frame header at offset 256");
    }
    EXPECT_TRUE(TreeBytes(dir.Path) == before) << "the files changed";
    written.clear();
    Open(path);
    std::vector<std::string> subjects;
    ASSERT_NO_THROW(subjects = Subjects());
    EXPECT_EQ(subjects, (std::vector<std::string>{"One", "Two"}));
}

// A delete killed after the index lost its record leaves a message frame no record holds; the
// next write frees it. When the free chain's end in the base header names a message frame
// instead of a free one, freeing would have linked onto that message and marked it free: the
// repair then writes nothing, and every message stays readable.
TEST_F(SqMsgTest, TheRepairOfAKilledDeleteNeverFreesAMessage)
{
    const std::string path = NewBase(3);
    base.Close();
    const std::string sqi = ReadFileBytes(path + ".sqi");
    // Keeps the first and third records. The header still counts three messages and the frame of
    // message 2 is still linked in the chain, as after a delete that stopped halfway.
    WriteFileBytes(path + ".sqi", sqi.substr(0, 12) + sqi.substr(24, 12));  // message 2 taken out
    Patch(path + ".sqd", 116, U32(256));  // the free chain "ends" at message 1
    Open(path);
    // Two records are left, so the new message is the third.
    EXPECT_EQ(Post("New"), 3);
    Open(path);
    std::vector<std::string> subjects;
    ASSERT_NO_THROW(subjects = Subjects());
    EXPECT_EQ(subjects, (std::vector<std::string>{"Message 1", "Message 3", "New"}));
}

// A netmail reading parses the address kludges of the control information only (a netmail
// write makes its own). A text from an echo area that starts with one that does not parse is
// readable as netmail, and storing the message must keep it so: that line stays in the text
// instead of moving into the control information.
TEST_F(SqMsgTest, AnAddressKludgeThatDoesNotParseStaysInTheText)
{
    const std::string path = NewBase(1);
    // Posted in an echo area, where both lines are ordinary kludges. The literals are split after
    // \x01 because F is a hex digit and would become part of the escape.
    Post("Odd", {"\x01"
                 "FMPTD:",
                 "\x01"
                 "PID: x",
                 "Hello"});
    // The first pass reads the message as posted and rewrites it under the new subject. The second
    // finds that subject and shows that the rewritten message can still be read as netmail.
    for (const char* subject : {"Odd", "Odd again"}) {
        Open(path, asNetmail);
        TMailMsg* m = nullptr;
        ASSERT_NO_THROW(m = base.GotoMsg(2));
        EXPECT_EQ(m->Subject, subject);
        EXPECT_EQ(m->GetLines().back(), "Hello");
        // Opened again as an echo area for the rewrite, because a netmail write would replace the
        // address kludges with its own.
        Open(path);
        m = base.GotoMsg(2);
        m->GetLines();
        m->Subject = "Odd again";
        base.WriteMsg();
    }
}
