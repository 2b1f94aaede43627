// TJAMMsg against the reference bases that other FTN software wrote, and the rules of writing,
// deleting, replies, last-read records and damaged bases.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ByteCursor.h"
#include "CRC32.h"
#include "FileIO.h"
#include "JAMMsg.h"
#include "JamCheck.h"
#include "TestUtil.h"

using namespace ftn;
using namespace testutil;

namespace {

// Headers, texts, index and last-read records. Snapshot joins the files in this order, and
// CopyFixture skips those a reference base does not have.
const char* const kJamExts[] = {".jhr", ".jdt", ".jdx", ".jlr"};

// Reads the stored bytes directly, without TJAMMsg, so the expectations do not depend on the code
// under test. There is no bounds check: four bytes must exist at off.
uint32_t U32At(const std::string& s, size_t off)
{
    return GetU32(reinterpret_cast<const uint8_t*>(s.data()) + off);
}

// Overwrites four bytes in place and leaves the length of the file as it was. An offset outside
// the file fails the test and writes nothing.
void PatchU32(const std::string& path, size_t off, uint32_t v)
{
    std::string data = ReadFileBytes(path);
    ASSERT_LE(off + 4, data.size());
    PutU32(reinterpret_cast<uint8_t*>(data.data()) + off, v);
    WriteFileBytes(path, data);
}

// A message header as stored, with its subfields.
struct TRawHeader {
    uint32_t Offset = 0;
    std::string Bytes;  // the 76 header bytes
    std::vector<std::pair<uint16_t, std::string>> Subfields;
    // Offsets count from the start of the message header. Those used most are 12 times read, 28
    // first reply, 32 next reply, 48 message number, 52 attributes, 60 text offset and 64 text
    // length.
    uint32_t Field(size_t off) const { return U32At(Bytes, off); }
    // Gives every value stored under one id, in file order. An empty result is how the tests prove
    // that a subfield was not written.
    std::vector<std::string> Values(uint16_t id) const
    {
        std::vector<std::string> out;
        for (const auto& [i, v] : Subfields)
            if (i == id) out.push_back(v);
        return out;
    }
};

// Decodes one header independently of TJAMMsg and copies what it finds, so the result outlives
// jhr. Reading past the end raises std::runtime_error, not EMBError, which keeps a broken
// expectation apart from an error that the base itself reports.
TRawHeader RawHeaderAt(const std::string& jhr, uint32_t offset)
{
    TRawHeader h;
    h.Offset = offset;
    TByteCursor<std::runtime_error> c(jhr, "bad test header");
    c.Seek(offset);
    h.Bytes = std::string(c.Bytes(76));
    // The second cursor covers exactly the subfield bytes that the header announces at offset 8.
    // Each entry is a 16-bit id, 16 bits that are skipped, a 32-bit length and the data, so the
    // loop ends cleanly only when the lengths add up.
    TByteCursor<std::runtime_error> s(c.Bytes(h.Field(8)), "bad test subfield");
    while (!s.AtEnd()) {
        const uint16_t id = s.U16();
        s.U16();
        const uint32_t len = s.U32();
        h.Subfields.emplace_back(id, std::string(s.Bytes(len)));
    }
    return h;
}

// The index record k of a base: {user CRC, header offset}.
std::pair<uint32_t, uint32_t> IndexRecord(const std::string& base, size_t k)
{
    // Records are eight bytes long and counted from 0, while positions start at 1. A deleted
    // message keeps its record, so after a deletion k is no longer position minus one: message 4
    // stays in record 3 even when it has moved up to position 3.
    const std::string jdx = ReadFileBytes(base + ".jdx");
    return {U32At(jdx, k * 8), U32At(jdx, k * 8 + 4)};
}

TRawHeader RawHeaderOfRecord(const std::string& base, size_t k)
{
    return RawHeaderAt(ReadFileBytes(base + ".jhr"), IndexRecord(base, k).second);
}

class JamTest : public ::testing::Test {
protected:
    // Copies a reference base into the temporary folder; returns its path without extension.
    std::string CopyFixture(const std::string& name)
    {
        // A missing file is left missing, as the last-read file of the netmail base is. A copied
        // file takes over the permissions of its source, so write access is added for the tests
        // that patch or rewrite the copy.
        for (const char* ext : kJamExts) {
            const std::string src = FixturePath("jam/" + name + ext);
            if (!FileExists(src)) continue;
            std::filesystem::copy_file(src, Dir / (name + ext));
            std::filesystem::permissions(Dir / (name + ext), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
        return Dir / name;
    }

    std::unique_ptr<TMsgBase> Open(const std::string& path, TAreaStyle style = asEcho,
                                   const std::string& user = "", bool oem = false)
    {
        // The setters come before Open. With oem left false, names and texts are compared as they
        // are stored; the CP866 test asks for conversion.
        auto base = std::make_unique<TMsgBase>();
        base->SetStyle(msJAM);
        base->SetPathName(path);
        base->SetOEMConvert(oem);
        base->SetUserName(user);
        base->SetAreaStyle(style);
        base->Open();
        return base;
    }

    // Gives access to what TMsgBase does not show, such as message numbers and whether the index
    // was built. The cast gives null for a base of another style.
    static TJAMMsg* Jam(TMsgBase& base) { return dynamic_cast<TJAMMsg*>(base.Msg()); }

    // Appends a message with the given subject and body and returns its position.
    static int Post(TMsgBase& base, const std::string& subject, const TStringList& body = {"Text."},
                    const std::string& to = "All")
    {
        TMailMsg* m = base.NewMsg();
        m->FromName = "Kestro User";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/1.3", nullptr);
        m->ToName = to;
        m->Subject = subject;
        m->Lines = body;
        base.WriteMsg();
        // WriteMsg makes the new message the current one, so this is its position and not its
        // stored number.
        return base.CurrentNo();
    }

    std::string Snapshot(const std::string& base)
    {
        std::string all;
        // The separator marks where one file ends, so bytes that moved from the end of one file to
        // the start of the next still show up as a change.
        for (const char* ext : kJamExts) all += ReadFileBytes(base + ext) + "|";
        return all;
    }

    TTempDir Dir;
};

// ---------------------------------------------------------------------------------------------
// Reference bases, compared with their dumps

struct TDumpMsg {
    uint32_t Uid = 0;
    std::string From, To, Subj, Orig, Dest, Date;
    uint32_t Attr = 0;
    uint32_t ReplyTo = 0;
    TStringList Lines;
};

// Undoes the escapes of the dump. An @ stands for the \x01 of a kludge only as the first
// character; further on it is an ordinary character. For \x41 the two digits are read as 0x41,
// giving the letter A, and i moves over the rest of the sequence. The length check leaves an
// escape cut short as it stands.
std::string Unescape(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i == 0 && v[0] == '@')
            out += '\x01';
        else if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(v.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else
            out += v[i];
    }
    return out;
}

// Each line that begins with "msg " starts a new entry, and the key lines that follow fill the
// last one. The ctrl and body lines go into one list in their order, which is the form GetLines
// returns.
std::vector<TDumpMsg> ParseDump(const std::string& path)
{
    std::vector<TDumpMsg> msgs;
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        // The key ends at the first colon alone, while the value needs a colon and a space, so a
        // line such as "body:" is still recognized and has an empty value.
        const std::string key = line.substr(0, line.find(':'));
        const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (line.rfind("msg ", 0) == 0) {
            msgs.emplace_back();
            msgs.back().Uid = static_cast<uint32_t>(std::stoul(line.substr(line.find("uid=") + 4)));
        } else if (msgs.empty()) {
            // Lines in front of the first message describe the base and have no entry to go to.
            continue;
        } else if (key == "from")
            msgs.back().From = value;
        else if (key == "to")
            msgs.back().To = value;
        else if (key == "subj")
            msgs.back().Subj = value;
        else if (key == "orig")
            msgs.back().Orig = value;
        else if (key == "dest")
            msgs.back().Dest = value;
        else if (key == "date")
            msgs.back().Date = value;
        else if (key == "attr")
            msgs.back().Attr = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        else if (key == "replyto")
            msgs.back().ReplyTo = static_cast<uint32_t>(std::stoul(value));
        else if (key == "ctrl" || key == "body") {
            const std::string l =
                Unescape(line.size() > key.size() + 2 ? line.substr(key.size() + 2) : "");
            // The dump's library makes INTL, FMPT and TOPT up from the address subfields; the
            // base holds none of them.
            if (key == "ctrl" && (l.rfind("\x01INTL", 0) == 0 ||
                                  l.rfind("\x01"
                                          "FMPT",
                                          0) == 0 ||
                                  l.rfind("\x01TOPT", 0) == 0))
                continue;
            msgs.back().Lines.push_back(l);
        }
    }
    return msgs;
}

// The dump gives attributes as the bits in the MsgBit column of MsgAttrInfo, not as JAM bits, so
// the set is turned into the same word before comparing.
uint32_t MsgWord(TMsgAttrs attrs)
{
    uint32_t w = 0;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (attrs.Has(static_cast<TMsgAttr>(i))) w |= MsgAttrInfo[i].MsgBit;
    return w;
}

// One reference base with what it must show. LastRead and RepliesOfFirst are positions among the
// messages still present, not stored message numbers.
struct TFixtureCase {
    const char* Name;
    TAreaStyle Style;
    bool AddressSubfields;  // OADDRESS (and, in netmail, DADDRESS) are stored
    std::string UserName;
    int LastRead;
    std::vector<int> RepliesOfFirst;
};
// Lets the test framework name a case in its output instead of dumping the bytes of the struct.
void PrintTo(const TFixtureCase& row, std::ostream* os)
{
    *os << row.Name;
}

class JamFixture : public JamTest, public ::testing::WithParamInterface<TFixtureCase> {};

TEST_P(JamFixture, ReadsEveryMessageAsTheDumpShows)
{
    const TFixtureCase& tc = GetParam();
    const std::string path = CopyFixture(tc.Name);
    // Taken before the first open and compared after Close, so a write made anywhere between the
    // two, including one on closing, is noticed.
    const std::string before = Snapshot(path);
    const auto expected = ParseDump(FixturePath(std::string("jam/") + tc.Name + ".dump.txt"));
    auto base = Open(path, tc.Style, tc.UserName);
    // Fatal, because the loop takes one message from the base for each message of the dump.
    ASSERT_EQ(base->MsgCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(base->GetLastRead(), tc.LastRead);
    base->Rewind();
    for (const TDumpMsg& want : expected) {
        TMailMsg* m = base->NextMsg();
        SCOPED_TRACE("uid " + std::to_string(want.Uid));
        EXPECT_EQ(Jam(*base)->MsgNumOfPos(base->CurrentNo()), want.Uid);
        EXPECT_EQ(m->FromName, want.From);
        EXPECT_EQ(m->ToName, want.To);
        EXPECT_EQ(m->Subject, want.Subj);
        EXPECT_EQ(MsgWord(m->GetAttr()), want.Attr);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), want.Date);
        // A reply link is stored as a message number and handed out as a position, so it is mapped
        // back for the comparison. For a message that answers nothing, position 0 has to give
        // number 0.
        EXPECT_EQ(Jam(*base)->MsgNumOfPos(m->GetReplyTo()), want.ReplyTo);
        // Three of the bases have no address subfields, so their addresses are not compared here.
        if (tc.AddressSubfields) {
            EXPECT_TRUE(
                SameAddr(m->GetFromAddr(), TFidoAddr::CreateFromString(want.Orig, nullptr)));
            if (tc.Style == asNetmail) {
                EXPECT_TRUE(
                    SameAddr(m->GetToAddr(), TFidoAddr::CreateFromString(want.Dest, nullptr)));
            }
        }
        EXPECT_EQ(m->GetLines(), want.Lines);
    }
    base->GotoMsg(1);
    std::vector<int> replies;
    // Replies are counted from 1.
    for (int i = 1; i <= base->Msg()->GetReplyCount(); ++i)
        replies.push_back(base->Msg()->GetReply(i));
    EXPECT_EQ(replies, tc.RepliesOfFirst);
    base->Close();
    EXPECT_EQ(Snapshot(path), before) << "reading changed the base";
}

INSTANTIATE_TEST_SUITE_P(
    Jam, JamFixture,
    ::testing::Values(TFixtureCase{"basic", asEcho, false, "Sysop", 3, {2, 4}},
                      // The last-read number 3 was deleted: messages 1 and 2 stay read.
                      TFixtureCase{"deleted", asEcho, false, "sysop", 2, {2, 3}},
                      TFixtureCase{"cyrillic", asEcho, false, "SysOp", 1, {2}},
                      TFixtureCase{"netmail", asNetmail, true, "Sysop", 0, {}},
                      TFixtureCase{"crashmail", asEcho, true, "Sysop", 0, {2}}),
    [](const ::testing::TestParamInfo<TFixtureCase>& info) { return info.param.Name; });

TEST_F(JamTest, FindsTheLastReadRecordOfEachUser)
{
    // The last-read file holds one record per user, found by the CRC of the name in lower case.
    // That is why alice peer finds the record of Alice Peer, and a name without a record gives 0.
    const std::string path = CopyFixture("basic");
    EXPECT_EQ(Open(path, asEcho, "Alice Peer")->GetLastRead(), 5);
    EXPECT_EQ(Open(path, asEcho, "Nobody Here")->GetLastRead(), 0);
    EXPECT_EQ(Open(CopyFixture("deleted"), asEcho, "alice peer")->GetLastRead(), 4);
}

TEST_F(JamTest, ConvertsCp866NamesAndTextsAndKeepsTheirCrc)
{
    const std::string path = CopyFixture("cyrillic");
    auto base = Open(path, asEcho, "", true);
    TMailMsg* m = base->GotoMsg(1);
    EXPECT_EQ(m->FromName, "Иван Петров");
    EXPECT_EQ(m->ToName, "Мария Сидорова");
    EXPECT_EQ(m->Subject, "Привет из Москвы");
    EXPECT_EQ(m->GetLines().at(3), "Привет, Мария!");
    // A message written to the same name gets the index CRC the other software stored.
    Post(*base, "Ответ", {"Текст."}, "Мария Сидорова");
    // Record 2 is the message just posted, record 0 the one the other software wrote to the same
    // name. The two agree only if the CRC is taken from the CP866 bytes that are stored; the fixed
    // value below rules out that both were changed together.
    EXPECT_EQ(IndexRecord(path, 2).first, IndexRecord(path, 0).first);
    EXPECT_EQ(IndexRecord(path, 2).first, 0x466f0d17u);
    EXPECT_EQ(RawHeaderOfRecord(path, 2).Values(3).at(0),
              TCodePage::Default().FromUtf8("Мария Сидорова"));
}

TEST_F(JamTest, NetmailBaseWithoutLastReadFileOpensAndCreatesItOnlyToStoreOne)
{
    const std::string path = CopyFixture("netmail");
    {
        // Reading the last-read position of a user without a record must not create the file,
        // which is checked after this block.
        auto base = Open(path, asNetmail, "Paul Point");
        EXPECT_EQ(base->MsgCount(), 2);
        EXPECT_EQ(base->GetLastRead(), 0);
    }
    EXPECT_FALSE(FileExists(path + ".jlr"));
    {
        auto base = Open(path, asNetmail, "Paul Point");
        base->SetLastRead(2);
        EXPECT_EQ(base->GetLastRead(), 2);
    }
    const std::string jlr = ReadFileBytes(path + ".jlr");
    // One record of 16 bytes: the CRC of the user name, the user id, for which the same CRC is
    // stored, the last message read and the highest one read.
    ASSERT_EQ(jlr.size(), 16u);
    EXPECT_EQ(U32At(jlr, 0), JamCrc32("paul point"));
    EXPECT_EQ(U32At(jlr, 4), JamCrc32("paul point"));
    EXPECT_EQ(U32At(jlr, 8), 2u);
    EXPECT_EQ(U32At(jlr, 12), 2u);
}

TEST_F(JamTest, EmptyBaseWithoutTextAndIndexFilesOpens)
{
    const std::string path = Dir / "empty";
    Open(path);
    std::filesystem::remove(path + ".jdt");
    std::filesystem::remove(path + ".jdx");
    std::filesystem::remove(path + ".jlr");
    auto base = Open(path);
    EXPECT_EQ(base->MsgCount(), 0);
    EXPECT_FALSE(FileExists(path + ".jdt")) << "reading creates no file";
    EXPECT_EQ(Post(*base, "First"), 1);
    EXPECT_TRUE(FileExists(path + ".jdt"));
    EXPECT_TRUE(FileExists(path + ".jdx"));
}

TEST_F(JamTest, BaseWithMessagesButNoIndexFileIsRefused)
{
    // The header file still counts messages that can no longer be located. Opening this base as
    // empty would hide them, so an error that names the index file is expected.
    const std::string path = CopyFixture("basic");
    std::filesystem::remove(path + ".jdx");
    try {
        Open(path);
        FAIL() << "opened";
    } catch (const EMBError& e) {
        EXPECT_EQ(e.Message(), "Cannot open JAM message base index file " + path + ".jdx");
    }
}

// ---------------------------------------------------------------------------------------------
// New bases and appending

TEST_F(JamTest, OpeningCreatesNothingAndTheFirstAppendCreatesTheBase)
{
    const std::string path = Dir / "Area";
    auto base = Open(path, asEcho, "Me");
    EXPECT_EQ(base->MsgCount(), 0);
    EXPECT_FALSE(base->BaseExists());
    EXPECT_EQ(base->GetLastRead(), 0);
    // Storing position 0 in a base that does not exist has nothing to record, so it must not bring
    // the last-read file into being either.
    base->SetLastRead(0);
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path)) << "reading and counting create no file";
    EXPECT_EQ(Post(*base, "First"), 1);
    EXPECT_EQ(FileSizeOf(path + ".jdx"), 8);
    EXPECT_GT(FileSizeOf(path + ".jdt"), 0);
    EXPECT_EQ(FileSizeOf(path + ".jlr"), 0) << "a new base has all four files";
    const std::string jhr = ReadFileBytes(path + ".jhr");
    EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
    // One active message, no password (all bits set) and a first message number of 1. The creation
    // date at offset 4 depends on the clock, so it is only checked for not being zero.
    EXPECT_EQ(U32At(jhr, 12), 1u);
    EXPECT_EQ(U32At(jhr, 16), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(jhr, 20), 1u);
    EXPECT_NE(U32At(jhr, 4), 0u);
    // The first message header follows the 1024 bytes of the base header.
    EXPECT_EQ(U32At(ReadFileBytes(path + ".jdx"), 4), 1024u);
}

TEST_F(JamTest, EveryPathFormOpensTheSameFiles)
{
    const std::string path = CopyFixture("basic");
    // With the extensions in upper case, the names the library would form itself do not exist and
    // have to be found without regard to case. The last-read value 3 shows that the fourth file is
    // found as well.
    for (const char* ext : kJamExts) std::filesystem::rename(path + ext, path + UpperAscii(ext));
    for (const std::string& form : {path, path + ".JHR", path + ".jdt", path + ".Jdx"}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(Open(form, asEcho, "sysop")->GetLastRead(), 3);
    }
    // Opening must not have created a lower-case twin beside the existing header file.
    EXPECT_FALSE(FileExists(path + ".jhr"));
}

TEST_F(JamTest, FirstMessageGetsNumberOneAtTheEndOfTheBaseHeader)
{
    const std::string path = Dir / "area";
    {
        auto base = Open(path);
        EXPECT_EQ(Post(*base, "First", {"Line one", "", "Line three"}), 1);
        EXPECT_EQ(base->MsgCount(), 1);
    }
    // The index CRC belongs to the receiver, All, taken in lower case.
    EXPECT_EQ(IndexRecord(path, 0), std::make_pair(JamCrc32("all"), 1024u));
    const TRawHeader h = RawHeaderOfRecord(path, 0);
    EXPECT_EQ(h.Field(48), 1u);           // message number
    EXPECT_EQ(h.Field(60), 0u);           // text offset
    EXPECT_EQ(h.Field(52), 0x01000001u);  // local, echo area
    // Each text line ends in a carriage return, the last one too, and an empty line is just that
    // character.
    EXPECT_EQ(ReadFileBytes(path + ".jdt"), "Line one\r\rLine three\r");
    EXPECT_EQ(U32At(ReadFileBytes(path + ".jhr"), 12), 1u);
    auto base = Open(path);
    TMailMsg* m = base->GotoMsg(1);
    EXPECT_EQ(m->Subject, "First");
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/1.3");
}

TEST_F(JamTest, NewMessageGetsMsgIdPidAndAllSubfieldsInOrder)
{
    const std::string path = Dir / "area";
    auto base = Open(path);
    base->SetPID("Kestro 1.0");
    TMailMsg* m = base->NewMsg();
    m->FromName = "Kestro User";
    m->FromAddr = TFidoAddr::CreateFromString("2:5020/1", nullptr);
    m->ToName = "All";
    m->Subject = "Subject";
    m->Lines = {"\x01REPLY: 2:5020/100 5a000001",
                "\x01"
                "CHRS: CP866 2",
                "Body",
                "SEEN-BY: 5020/1 2",
                "\x01PATH: 5020/1",
                "\x01TZUTC: 0300"};
    base->WriteMsg();
    const TRawHeader h = RawHeaderOfRecord(path, 0);
    // The order is compared, not only the set. Addresses, names and subject come first, then the
    // kludges in the order of the lines, and at the end the MSGID and the PID, which were added
    // because the message had none.
    std::vector<uint16_t> ids;
    for (const auto& s : h.Subfields) ids.push_back(s.first);
    EXPECT_EQ(ids, (std::vector<uint16_t>{0, 1, 2, 3, 6, 5, 2000, 2001, 2002, 2004, 4, 7}));
    EXPECT_EQ(h.Values(0).at(0), "2:5020/1");
    EXPECT_EQ(h.Values(5).at(0), "2:5020/100 5a000001");
    EXPECT_EQ(h.Values(2000).at(0), "CHRS: CP866 2");
    EXPECT_EQ(h.Values(2001).at(0), "5020/1 2");
    EXPECT_EQ(h.Values(7).at(0), "Kestro 1.0");
    const std::string msgId = h.Values(4).at(0);
    // The serial number after the address differs from run to run, so only the address and the
    // space, nine characters, can be compared.
    EXPECT_EQ(msgId.substr(0, 9), "2:5020/1 ");
    // The CRC is taken from the whole identifier in lower case. Offset 20 holds the same for the
    // REPLY kludge, whose text is fixed, so its value can be given as a number.
    EXPECT_EQ(h.Field(16), JamCrc32(LowerAscii(msgId)));
    EXPECT_EQ(h.Field(20), 0x30d32b73u);
    EXPECT_EQ(h.Field(68), 0xFFFFFFFFu);
    EXPECT_EQ(ReadFileBytes(path + ".jdt"), "Body\r");

    // Written again, the message keeps the MSGID and PID it was given.
    EXPECT_EQ(m->GetKludge("MSGID"), msgId);
    // The message is already stored, so this call rewrites it. A second append would raise the
    // count to 2, and a new MSGID would break the replies that refer to the first one.
    base->WriteMsg();
    EXPECT_EQ(RawHeaderOfRecord(path, 0).Values(4), std::vector<std::string>{msgId});
    EXPECT_EQ(RawHeaderOfRecord(path, 0).Values(7), std::vector<std::string>{"Kestro 1.0"});
    EXPECT_EQ(base->MsgCount(), 1);
}

TEST_F(JamTest, DeletingTheLastAndAppendingKeepsNumbersAcrossReopen)
{
    const std::string path = Dir / "area";
    {
        auto base = Open(path);
        Post(*base, "One");
        Post(*base, "Two");
        Post(*base, "Three");
        base->GotoMsg(3);
        base->DeleteMsg();
        EXPECT_EQ(base->MsgCount(), 2);
        EXPECT_EQ(Post(*base, "Four"), 3);
        // The number of a deleted message is not used again. The message takes position 3 but gets
        // number 4, because the emptied index record still holds the place of number 3.
        EXPECT_EQ(Jam(*base)->MsgNumOfPos(3), 4u);
    }
    EXPECT_EQ(IndexRecord(path, 2), std::make_pair(0xFFFFFFFFu, 0xFFFFFFFFu));
    // Read by record: the four messages ever written occupy records 0 to 3, and record 2 is the
    // empty one.
    EXPECT_EQ(RawHeaderOfRecord(path, 3).Field(48), 4u);
    auto base = Open(path);
    EXPECT_EQ(base->MsgCount(), 3);
    EXPECT_EQ(base->GotoMsg(3)->Subject, "Four");
    EXPECT_EQ(Jam(*base)->MsgNumOfPos(3), 4u);
}

TEST_F(JamTest, DeleteMarksTheHeaderAndKeepsNavigationOnTheFollowingMessage)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path);
    base->GotoMsg(3);
    base->DeleteMsg();
    // The position steps back to 2 so that NextMsg reads what was message 4. Staying on 3 would
    // skip that message in a loop that deletes while it walks.
    EXPECT_EQ(base->CurrentNo(), 2);
    EXPECT_EQ(base->MsgCount(), 4);
    EXPECT_EQ(base->NextMsg()->FromName, "Dave Peer");
    const std::string jhr = ReadFileBytes(path + ".jhr");
    // 1502 is where the third header of this base begins. The top bit marks it as deleted, its
    // text length becomes 0 and the active count falls from 5 to 4, while the text file keeps its
    // size of 796 bytes.
    EXPECT_EQ(U32At(jhr, 1502 + 52), 0x8100000Cu);
    EXPECT_EQ(U32At(jhr, 1502 + 64), 0u);
    EXPECT_EQ(U32At(jhr, 12), 4u);
    EXPECT_EQ(FileSizeOf(path + ".jdt"), 796);
}

// ---------------------------------------------------------------------------------------------
// Rewriting

TEST_F(JamTest, RewriteWithMoreKludgesMovesTheHeaderToTheEnd)
{
    const std::string path = CopyFixture("basic");
    // A header that grows is expected at the old end of the file, so the size before the rewrite
    // is its new offset.
    const int64_t oldSize = FileSizeOf(path + ".jhr");
    {
        auto base = Open(path);
        TMailMsg* m = base->GotoMsg(2);
        TStringList& lines = m->GetLines();
        // The longer kludges no longer fit between this header and the next, so writing in place
        // would run into message 3.
        lines.insert(lines.begin(),
                     "\x01X-EXTRA: a long kludge line that makes the subfields grow");
        m->Subject = "Changed subject";
        base->WriteMsg();
        EXPECT_EQ(IndexRecord(path, 1).second, oldSize);
        m = base->GotoMsg(2);
        EXPECT_EQ(m->Subject, "Changed subject");
        EXPECT_EQ(m->GetLines().at(1), "\x01MSGID: 2:5020/200 5b000002");
        EXPECT_EQ(m->GetKludge("X-EXTRA:"), "a long kludge line that makes the subfields grow");
    }
    const std::string jhr = ReadFileBytes(path + ".jhr");
    // 1249 is the old place of the header. It is marked as deleted and its text length is cleared,
    // so a program that walks the header file does not take it for a second copy of the message.
    EXPECT_EQ(U32At(jhr, 1249 + 52) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(U32At(jhr, 1249 + 64), 0u);
    auto base = Open(path);
    EXPECT_EQ(base->MsgCount(), 5);
    TMailMsg* m = base->GotoMsg(2);
    EXPECT_EQ(m->Subject, "Changed subject");
    EXPECT_EQ(m->GetLines().at(4), "Hello Alice,");
    // Reply links name message numbers, not header offsets, so the move leaves them valid in both
    // directions.
    EXPECT_EQ(m->GetReplyTo(), 1);
    EXPECT_EQ(base->GotoMsg(1)->GetReplyCount(), 2);
}

// JamCheck returns an empty text for a base it finds sound. Running it on bases from other writers
// first shows that an empty result further down means the format is kept, not just that the base
// suits this writer.
TEST(JamCheck, AcceptsTheBasesOfOtherWriters)
{
    for (const char* name : {"basic", "deleted", "cyrillic", "netmail", "crashmail"})
        EXPECT_EQ(testutil::JamCheck(testutil::FixturePath(std::string("jam/") + name)), "")
            << name;
}

TEST_F(JamTest, RewriteWithFewerKludgesKeepsTheHeaderFileWalkable)
{
    const std::string path = Dir / "area";
    auto base = Open(path);
    Post(*base, "First", {"\x01X-EXTRA: a kludge that the rewrite drops", "Text."});
    Post(*base, "Second");
    const int64_t oldSize = FileSizeOf(path + ".jhr");
    TMailMsg* m = base->GotoMsg(1);
    TStringList& lines = m->GetLines();
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.rfind("\x01X-EXTRA:", 0) == 0; }),
        lines.end());
    ASSERT_EQ(lines.size(), 2u);  // MSGID and the text
    base->WriteMsg();
    // Shorter subfields in place would leave stale bytes in front of the second header.
    EXPECT_EQ(testutil::JamCheck(path), "");
    // A header that shrinks moves to the end as well, the same as one that grows; only subfields
    // of unchanged length may be rewritten in place.
    EXPECT_EQ(IndexRecord(path, 0).second, oldSize);
    auto again = Open(path);
    EXPECT_EQ(again->GotoMsg(1)->GetKludge("X-EXTRA:"), "");
    EXPECT_EQ(again->GotoMsg(2)->Subject, "Second");
}

TEST_F(JamTest, RewritingAnUnchangedMessageKeepsItsSubfieldsLinesAndLinks)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path);
    const TStringList before = base->GotoMsg(1)->GetLines();
    const TRawHeader old = RawHeaderOfRecord(path, 0);
    base->WriteMsg();
    const TRawHeader now = RawHeaderOfRecord(path, 0);
    // The writer always stores the addresses; everything else comes back as it was.
    auto withoutAddresses = [](std::vector<std::pair<uint16_t, std::string>> v) {
        std::erase_if(v, [](const auto& s) { return s.first <= 1; });
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(withoutAddresses(now.Subfields), withoutAddresses(old.Subfields));
    // Bytes 12 to 59 run from the times read through the links, dates, number and attributes, and
    // the next line compares the rest from 60 on. The first 12 bytes are left out because they
    // include the subfield length, which grows by the added addresses.
    EXPECT_EQ(now.Bytes.substr(12, 48), old.Bytes.substr(12, 48));
    EXPECT_EQ(now.Bytes.substr(60), old.Bytes.substr(60));
    EXPECT_EQ(Open(path)->GotoMsg(1)->GetLines(), before);
}

// A changed text is never written over the stored one, which a killed writer would leave half
// replaced: it goes to the end of ".jdt", shorter or longer. An unchanged one stays.
TEST_F(JamTest, AChangedTextGoesToTheEndAnUnchangedOneStays)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path);
    TMailMsg* m = base->GotoMsg(3);
    TStringList& lines = m->GetLines();  // MSGID, PID, nine text lines, SEEN-BY, PATH
    // Keeps the two kludges at the head and the two control lines at the tail, so the text is
    // changed and the subfields are not.
    lines.erase(lines.begin() + 2, lines.end() - 2);
    lines.insert(lines.begin() + 2, "Short.");
    base->WriteMsg();
    // The text file was 796 bytes long, so the new text begins there. It is seven bytes, the six
    // characters of "Short." and a carriage return, which makes the file 803 bytes long.
    EXPECT_EQ(RawHeaderOfRecord(path, 2).Field(60), 796u);
    EXPECT_EQ(RawHeaderOfRecord(path, 2).Field(64), 7u);
    EXPECT_EQ(FileSizeOf(path + ".jdt"), 803);

    m = base->GotoMsg(3);
    EXPECT_EQ(m->GetLines(),
              (TStringList{"\x01MSGID: 2:5020/300 5c000003", "\x01PID: basewrite 1", "Short.",
                           "SEEN-BY: 5020/100 300 9999", "\x01PATH: 5020/300 100"}));
    m->Subject = "Same text";
    base->WriteMsg();
    EXPECT_EQ(RawHeaderOfRecord(path, 2).Field(60), 796u);
    EXPECT_EQ(FileSizeOf(path + ".jdt"), 803) << "an unchanged text is not written again";

    m = base->GotoMsg(3);
    // The message has five lines at this point, so 40 more give the 45 expected after the write.
    // The text starts at 803, again the old end, and the next message is read to show that its own
    // text was not touched.
    m->GetLines().insert(m->GetLines().begin() + 2, 40, "A much longer text than before.");
    base->WriteMsg();
    EXPECT_EQ(RawHeaderOfRecord(path, 2).Field(60), 803u);
    EXPECT_EQ(Open(path)->GotoMsg(3)->GetLines().size(), 45u);
    EXPECT_EQ(Open(path)->GotoMsg(4)->GetLines().at(3), "Hi Alice,");
}

TEST_F(JamTest, IntlAndFmptAreNotStoredTheAddressSubfieldsCarryThem)
{
    const std::string path = Dir / "netmail";
    {
        auto base = Open(path, asNetmail);
        TMailMsg* m = base->NewMsg();
        m->FromName = "Paul Point";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/1234.5", nullptr);
        m->ToName = "Nick Node";
        m->ToAddr = TFidoAddr::CreateFromString("1:234/56", nullptr);
        m->Subject = "Netmail";
        m->Lines = {"\x01INTL 1:234/56 2:5020/1234",
                    "\x01"
                    "FMPT 5",
                    "\x01TOPT 7", "Hello."};
        base->WriteMsg();
    }
    const TRawHeader h = RawHeaderOfRecord(path, 0);
    EXPECT_EQ(h.Values(0), (std::vector<std::string>{"2:5020/1234.5"}));
    // The address set on the message decides: the TOPT line asks for point 7, yet the stored
    // address has none.
    EXPECT_EQ(h.Values(1), (std::vector<std::string>{"1:234/56"}));
    // A kludge stored in addition to the address subfields would come back as a second, possibly
    // different, source of the address.
    EXPECT_TRUE(h.Values(2000).empty());
    EXPECT_EQ(h.Field(52), 0x02000001u);
    auto base = Open(path, asNetmail);
    TMailMsg* m = base->GotoMsg(1);
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/1234.5");
    EXPECT_EQ(m->GetToAddr().AsString(), "1:234/56");
    EXPECT_EQ(m->GetKludge("INTL"), "");
    EXPECT_EQ(m->GetLines().back(), "Hello.");
}

struct TAttrCase {
    const char* Name;
    TMsgAttrs Attrs;
    // The expected word at offset 52. An attribute without a JAM bit is listed in Flags instead,
    // as the text stored in subfield 2003.
    uint32_t JamBits;  // area kind included
    std::vector<std::string> Flags;
};
void PrintTo(const TAttrCase& row, std::ostream* os)
{
    *os << row.Name;
}

class JamAttrs : public JamTest, public ::testing::WithParamInterface<TAttrCase> {};

TEST_P(JamAttrs, MapsAttributesToJamBitsAndFlags)
{
    const std::string path = Dir / "area";
    {
        // A local area adds 0x00800000. With the bit 0x400 of maDirect the first case gives
        // 0x00800400, while maNPD has no bit and goes into the flags.
        auto base = Open(path, asLocal);
        base->NewMsg();
        base->Msg()->FromName = "A";
        base->Msg()->Attr = GetParam().Attrs;
        base->WriteMsg();
    }
    const TRawHeader h = RawHeaderOfRecord(path, 0);
    EXPECT_EQ(h.Field(52), GetParam().JamBits);
    EXPECT_EQ(h.Values(2003), GetParam().Flags);
    TMsgAttrs back = GetParam().Attrs;
    back.Exclude(maScanned);  // has neither a JAM bit nor a FLAGS name
    EXPECT_EQ(Open(path, asLocal)->GotoMsg(1)->GetAttr(), back);
}

INSTANTIATE_TEST_SUITE_P(
    Jam, JamAttrs,
    ::testing::Values(TAttrCase{"DirectAndNpd", {maDirect, maNPD}, 0x00800400u, {"NPD"}},
                      TAttrCase{"ScannedHasNoFlag", {maScanned, maLocal}, 0x00800001u, {}},
                      TAttrCase{"AllMapped",
                                {maPrivate, maCrash, maReceived, maSent, maFileAttached,
                                 maInTransit, maOrphan, maKillSent, maLocal, maHold, maFileRequest,
                                 maReturnReceiptRequest, maArchiveSent, maZoneGate, maImmediate,
                                 maKillFileSent, maTruncFileSent, maConfirmReceipt, maLocked},
                                0x4087FBFFu,
                                {}}),
    [](const ::testing::TestParamInfo<TAttrCase>& info) { return info.param.Name; });

TEST_F(JamTest, FlagsKludgeLineGoesIntoTheAttributes)
{
    const std::string path = Dir / "area";
    {
        auto base = Open(path);
        Post(*base, "Flags",
             {"\x01"
              "FLAGS DIR NPD",
              "Text"});
    }
    const TRawHeader h = RawHeaderOfRecord(path, 0);
    // The line is taken apart: DIR has a bit in the attribute word, NPD is stored as a flag, and
    // the line itself must not be stored as a kludge.
    EXPECT_EQ(h.Field(52) & 0x400u, 0x400u);
    EXPECT_EQ(h.Values(2003), (std::vector<std::string>{"NPD"}));
    EXPECT_TRUE(h.Values(2000).empty());
}

TEST_F(JamTest, WriteHeaderSetsBitsAndTimesReadWithoutTouchingSubfields)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path);
    TMailMsg* m = base->GotoMsg(1);
    m->Attr.Include(maReceived);
    m->Attr.Exclude(maSent);
    m->SetTimesRead(7);
    // Writes the fixed header alone. It adds attribute bits but removes none, so taking out maSent
    // has no effect: 0x01000019 holds the new read bit 0x8 next to the sent bit 0x10.
    m->WriteHeader();
    const TRawHeader h = RawHeaderOfRecord(path, 0);
    EXPECT_EQ(h.Field(52), 0x01000019u);  // sent stays set
    EXPECT_EQ(h.Field(12), 7u);
    EXPECT_EQ(h.Subfields.size(), 8u);
    EXPECT_EQ(U32At(ReadFileBytes(path + ".jhr"), 8), 2u) << "no lock, no counter";
}

TEST_F(JamTest, CopyToAnotherJamBaseCarriesTheJamFields)
{
    const std::string src = CopyFixture("crashmail");
    // The first header begins at 1024. A cost other than 0 is patched in, because a field that was
    // lost in the copy could not be told from one that was 0 to begin with.
    PatchU32(src + ".jhr", 1024 + 72, 42);  // cost
    auto from = Open(src);
    auto to = Open(Dir / "copy");
    TMailMsg* dest = to->NewMsg();
    from->GotoMsg(1)->CopyTo(dest);
    to->WriteMsg();
    const TRawHeader h = RawHeaderOfRecord(Dir / "copy", 0);
    EXPECT_EQ(h.Field(72), 42u);
    // Offset 44 holds a date that the generic message does not show, so it can only arrive through
    // the copying of the JAM fields.
    EXPECT_EQ(h.Field(44), RawHeaderOfRecord(src, 0).Field(44));
    auto copy = Open(Dir / "copy");
    TMailMsg* m = copy->GotoMsg(1);
    EXPECT_EQ(m->Subject, "JAM tossed topic");
    EXPECT_EQ(m->GetLines(), from->GotoMsg(1)->GetLines());
}

// ---------------------------------------------------------------------------------------------
// Replies and last read

TEST_F(JamTest, ReplyChainWhoseFirstReplyWasDeletedIsEmpty)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path);
    base->GotoMsg(2);
    // The chain runs through the replies themselves: message 1 points to 2, and 2 points to 4.
    // With 2 gone, message 4 can no longer be reached from message 1, and asking for a reply
    // outside the count gives 0.
    base->DeleteMsg();
    EXPECT_EQ(base->GotoMsg(1)->GetReplyCount(), 0);
    EXPECT_EQ(base->Msg()->GetReply(1), 0);
}

TEST_F(JamTest, AddReplyLinksTheLastReplyAtOnceAndTheFirstWithTheNextWrite)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path);
    const int n = Post(*base, "Re: Fixture topic");
    // Message 1 already has the replies 2 and 4, so the new one is linked behind 4. That changes
    // the header of message 4, not the current one, and has to be on disk at once: record 3 now
    // names 6 as its next reply.
    base->GotoMsg(1)->AddReply(n);
    EXPECT_EQ(RawHeaderOfRecord(path, 3).Field(32), 6u);
    EXPECT_EQ(base->Msg()->GetReplyCount(), 3);

    base->GotoMsg(5);
    // Message 5 has no replies yet, so the link belongs into its own header. It stays in memory
    // until WriteHeader stores it at offset 28.
    base->Msg()->AddReply(n);
    base->Msg()->WriteHeader();
    EXPECT_EQ(RawHeaderOfRecord(path, 4).Field(28), 6u);
    base->GotoMsg(n)->SetReplyTo(5);
    base->WriteMsg();
    auto again = Open(path);
    EXPECT_EQ(again->GotoMsg(5)->GetReply(1), 6);
    EXPECT_EQ(again->GotoMsg(6)->GetReplyTo(), 5);
    EXPECT_EQ(again->GotoMsg(1)->GetReply(3), 6);
}

TEST_F(JamTest, ReplyChainThatFormsACycleEnds)
{
    const std::string path = CopyFixture("basic");
    // The chain would run 2, 4, 2, 4 without end; it has to stop when a reply comes up a second
    // time, which leaves two.
    PatchU32(path + ".jhr", 1719 + 32, 2);  // message 4's next reply points back to 2
    auto base = Open(path);
    EXPECT_EQ(base->GotoMsg(1)->GetReplyCount(), 2);
}

TEST_F(JamTest, SetLastReadUpdatesTheUsersRecordOrAppendsOne)
{
    const std::string path = CopyFixture("basic");
    // The record of this user comes first in the file. Going back from 3 to 2 changes the last
    // message read but leaves the highest one read at 3.
    Open(path, asEcho, "sysop")->SetLastRead(2);
    Open(path, asEcho, "Carol Peer")->SetLastRead(4);
    const std::string jlr = ReadFileBytes(path + ".jlr");
    // Three records of 16 bytes: the two of the reference base and the one appended for Carol
    // Peer.
    ASSERT_EQ(jlr.size(), 48u);
    EXPECT_EQ(U32At(jlr, 8), 2u);
    EXPECT_EQ(U32At(jlr, 12), 3u) << "highest read stays";
    EXPECT_EQ(U32At(jlr, 32), JamCrc32("carol peer"));
    EXPECT_EQ(U32At(jlr, 36), JamCrc32("carol peer"));
    EXPECT_EQ(U32At(jlr, 40), 4u);
    EXPECT_EQ(U32At(jlr, 44), 4u);
    EXPECT_EQ(Open(path, asEcho, "Carol Peer")->GetLastRead(), 4);
}

TEST_F(JamTest, EmptyUserNameReadsAndWritesNoLastRead)
{
    const std::string path = CopyFixture("basic");
    const std::string before = ReadFileBytes(path + ".jlr");
    auto base = Open(path, asEcho, "");
    // All bits set stands for no user. No record is looked up or written under it, so the file
    // keeps its bytes even after SetLastRead.
    EXPECT_EQ(Jam(*base)->UserCrc, 0xFFFFFFFFu);
    EXPECT_EQ(base->GetLastRead(), 0);
    base->SetLastRead(4);
    EXPECT_EQ(ReadFileBytes(path + ".jlr"), before);
}

// ---------------------------------------------------------------------------------------------
// Creating the base, and the modification counter

TEST_F(JamTest, MissingFolderGivesTheCreateError)
{
    const std::string path = Dir / "missing/area";
    // Opening succeeds, since a base that does not exist counts as empty; the missing folder comes
    // to light when the first append has to create the files.
    auto base = Open(path);
    try {
        Post(*base, "Nowhere");
        FAIL() << "created";
    } catch (const EMBError& e) {
        EXPECT_EQ(e.Message(), "Cannot create JAM message base header file " + path + ".jhr");
    }
}

TEST_F(JamTest, EveryUpdateCountsInTheModificationCounter)
{
    const std::string path = Dir / "area";
    auto base = Open(path, asEcho, "Me");
    // Read from the file each time, because other programs learn of a change from the stored
    // counter at offset 8.
    const auto counter = [&] { return U32At(ReadFileBytes(path + ".jhr"), 8); };
    Post(*base, "One");
    EXPECT_EQ(counter(), 1u);
    base->SetLastRead(1);
    EXPECT_EQ(counter(), 2u);
    base->GotoMsg(1);
    base->DeleteMsg();
    EXPECT_EQ(counter(), 3u);
    // The updates above have released their locks, so one more unlock has no lock to match and
    // must raise the assertion error.
    EXPECT_THROW(Jam(*base)->UnlockBase(), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Damaged bases

enum TFailAt { faOpen, faRead, faText, faReplies };

struct TDamageCase {
    const char* Name;
    std::function<void(const std::string& base)> Damage;
    TFailAt At;
    int Msg;
};
void PrintTo(const TDamageCase& row, std::ostream* os)
{
    *os << row.Name;
}

class JamDamaged : public JamTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(JamDamaged, ReportsACorruptBase)
{
    const TDamageCase& tc = GetParam();
    const std::string path = CopyFixture("basic");
    tc.Damage(path);
    try {
        auto base = Open(path, asEcho, "sysop");
        // Reaching this line means that the open raised nothing, which is wrong for the faOpen
        // cases. The same check follows GotoMsg, so an error reported too late fails the test as
        // much as a missing one.
        ASSERT_NE(tc.At, faOpen) << "opened";
        TMailMsg* m = base->GotoMsg(tc.Msg);
        ASSERT_NE(tc.At, faRead) << "read";
        if (tc.At == faText)
            m->GetLines();
        else
            m->GetReplyCount();
        FAIL() << "no error";
    } catch (const EMBError& e) {
        EXPECT_EQ(e.Message(), "Message base is corrupted");
    }
}

// resize_file sets the length either way, so a size above the current one would extend the file
// with zero bytes.
void Truncate(const std::string& file, size_t size)
{
    std::filesystem::resize_file(file, size);
}

// What racing tossers and killed writers leave: the index is what counts. Such a base is read as
// far as its index is sound; a write mends the counts, or, where the index itself is unsound
// (it points outside the header file, or twice at one header), is refused and changes nothing.
struct TIndexDamage {
    const char* Name;
    std::function<void(const std::string& base)> Damage;
    int Count;      // the messages read
    bool Writable;  // a post is stored (and counted) or refused
};
void PrintTo(const TIndexDamage& row, std::ostream* os)
{
    *os << row.Name;
}

class JamIndexDamage : public JamTest, public ::testing::WithParamInterface<TIndexDamage> {};

TEST_P(JamIndexDamage, IsReadAsFarAsTheIndexHoldsAndMendedOrRefusedByAWrite)
{
    const TIndexDamage& tc = GetParam();
    const std::string path = CopyFixture("basic");
    tc.Damage(path);
    auto base = Open(path, asEcho, "sysop");
    ASSERT_EQ(base->MsgCount(), tc.Count);
    // The messages that are counted must also be readable, so a record that was left out by the
    // count cannot come back under another position.
    for (int i = 1; i <= tc.Count; ++i) base->GotoMsg(i)->GetLines();
    const auto before = testutil::TreeBytes(Dir.Path);
    if (tc.Writable) {
        // The post is numbered after the messages found through the index, whatever the damaged
        // header claims. The stored count has to match from then on, for a fresh open as well.
        EXPECT_EQ(Post(*base, "After"), tc.Count + 1);
        EXPECT_EQ(U32At(ReadFileBytes(path + ".jhr"), 12), static_cast<uint32_t>(tc.Count + 1))
            << "active messages mended";
        EXPECT_EQ(Open(path)->MsgCount(), tc.Count + 1);
        EXPECT_EQ(testutil::JamCheck(path), "");
    } else {
        try {
            Post(*base, "After");
            ADD_FAILURE() << "stored";
        } catch (const EMBError& e) {
            EXPECT_EQ(e.Message(), "Message base is corrupted");
        }
        // Compares every file of the folder, since a refusal that came after part of the work was
        // done would leave the base worse than before.
        EXPECT_EQ(testutil::TreeBytes(Dir.Path), before) << "a refused write changes nothing";
    }
}

// The reported fault: a post onto a header file cut inside its last header wrote the new header
// where the rest of the old one belonged.
TEST_F(JamTest, APostOntoATruncatedLastHeaderIsRefused)
{
    const std::string path = CopyFixture("basic");
    // The fifth header begins at 1929. The cut leaves its 76 fixed bytes whole and breaks off in
    // the subfields, so a look at the fixed part alone would find nothing wrong.
    Truncate(path + ".jhr", 1929 + 100);
    const auto before = testutil::TreeBytes(Dir.Path);
    auto base = Open(path);
    try {
        Post(*base, "After");
        ADD_FAILURE() << "stored";
    } catch (const EMBError& e) {
        EXPECT_EQ(e.Message(), "Message base is corrupted");
    }
    // The index is intact, so five messages are still counted; only the write has to look at the
    // end of the header file.
    EXPECT_EQ(base->MsgCount(), 5);
    EXPECT_EQ(testutil::TreeBytes(Dir.Path), before) << "not even the modification counter";
}

// Offset 12 of the header file is the active count, and offset 12 of the index is the header
// offset in the second record. An index cut to 20 bytes has two whole records and four stray
// bytes, so two messages remain. A record that points to a header already taken is not counted
// again, which gives 4 for the copied offset and 5 for the extra trailing record.
INSTANTIATE_TEST_SUITE_P(
    Jam, JamIndexDamage,
    ::testing::Values(
        TIndexDamage{"ActiveCountAboveIndex", [](auto p) { PatchU32(p + ".jhr", 12, 6); }, 5, true},
        TIndexDamage{"ActiveCountBelowIndex", [](auto p) { PatchU32(p + ".jhr", 12, 2); }, 5, true},
        TIndexDamage{"HugeActiveCount", [](auto p) { PatchU32(p + ".jhr", 12, 0xFFFFFFF0u); }, 5,
                     true},
        TIndexDamage{"IndexCutInsideARecord", [](auto p) { Truncate(p + ".jdx", 20); }, 2, true},
        TIndexDamage{"IndexOffsetBelowBaseHeader", [](auto p) { PatchU32(p + ".jdx", 12, 100); }, 4,
                     false},
        TIndexDamage{"IndexOffsetBeyondHeaderFile", [](auto p) { PatchU32(p + ".jdx", 12, 90000); },
                     4, false},
        TIndexDamage{"TwoRecordsForOneHeader",
                     [](auto p) { PatchU32(p + ".jdx", 12, U32At(ReadFileBytes(p + ".jdx"), 4)); },
                     4, false},
        TIndexDamage{"ExtraTrailingRecord",
                     [](auto p) {
                         std::string jdx = ReadFileBytes(p + ".jdx");
                         WriteFileBytes(p + ".jdx", jdx + jdx.substr(jdx.size() - 8));
                     },
                     5, false}),
    [](const ::testing::TestParamInfo<TIndexDamage>& info) { return info.param.Name; });

// The messages used begin at 1024, 1249 and 1929. The wrong signatures differ from JAM in their
// first letter. Offset 1024 + 76 + 4 is the length in the first subfield of message 1. The text
// offset 0xFFFFFF00 is chosen near the top of 32 bits, where adding the text length could wrap
// around to a small number.
INSTANTIATE_TEST_SUITE_P(
    Jam, JamDamaged,
    ::testing::Values(
        TDamageCase{"HeaderFileShorterThanBaseHeader", [](auto p) { Truncate(p + ".jhr", 1000); },
                    faOpen, 0},
        TDamageCase{"WrongBaseSignature", [](auto p) { PatchU32(p + ".jhr", 0, 0x004D414Bu); },
                    faOpen, 0},
        TDamageCase{"HeaderFileCutInsideLastMessage",
                    [](auto p) { Truncate(p + ".jhr", 1929 + 100); }, faRead, 5},
        TDamageCase{"WrongMessageSignature",
                    [](auto p) { PatchU32(p + ".jhr", 1249, 0x004D414Bu); }, faRead, 2},
        TDamageCase{"WrongRevision", [](auto p) { PatchU32(p + ".jhr", 1249 + 4, 2); }, faRead, 2},
        TDamageCase{"SubfieldLengthBeyondFile",
                    [](auto p) { PatchU32(p + ".jhr", 1024 + 8, 5000); }, faRead, 1},
        TDamageCase{"SubfieldBeyondSubfieldLength",
                    [](auto p) { PatchU32(p + ".jhr", 1024 + 76 + 4, 149); }, faRead, 1},
        TDamageCase{"TextBeyondTextFile", [](auto p) { PatchU32(p + ".jhr", 1024 + 64, 5000); },
                    faText, 1},
        TDamageCase{"TextOffsetBeyondTextFile",
                    [](auto p) { PatchU32(p + ".jhr", 1929 + 60, 0xFFFFFF00u); }, faText, 5},
        TDamageCase{"TextFileTruncated", [](auto p) { Truncate(p + ".jdt", 100); }, faText, 2},
        TDamageCase{"ReplyHeaderDamaged", [](auto p) { PatchU32(p + ".jhr", 1249, 0); }, faReplies,
                    1}),
    [](const ::testing::TestParamInfo<TDamageCase>& info) { return info.param.Name; });

TEST_F(JamTest, EveryTruncationOfTheReferenceBaseFailsCleanly)
{
    // Each cut either still opens and reads or reports the base as corrupted; nothing else.
    const std::string path = CopyFixture("basic");
    const std::string jhr = ReadFileBytes(path + ".jhr");
    // Steps of 7 put cuts into the base header, the fixed headers, the subfields and their
    // boundaries without trying each byte. Each round cuts the original bytes, starting with an
    // empty file.
    for (size_t cut = 0; cut < jhr.size(); cut += 7) {
        WriteFileBytes(path + ".jhr", jhr.substr(0, cut));
        try {
            auto base = Open(path);
            base->Rewind();
            while (!base->AtEnd()) {
                TMailMsg* m = base->NextMsg();
                m->GetLines();
                m->GetReplyCount();
            }
        } catch (const EMBError& e) {
            EXPECT_EQ(e.Message(), "Message base is corrupted") << "cut at " << cut;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The bytes the writer stores

namespace {

// The header file without its creation date, the one field of a new base that depends on when
// it was written.
std::string HeaderFileWithoutDate(const std::string& path)
{
    std::string jhr = ReadFileBytes(path);
    // Overwrites the four bytes at offset 4 with zeros so that the rest stays at its offset.
    // Applied to both files, it removes the only difference that the clock causes.
    if (jhr.size() >= 8) jhr.replace(4, 4, 4, '\0');
    return jhr;
}

}  // namespace

// Every subfield kind, the kludges that are dropped or become attributes, a rewrite in place
// and one that moves the header, and a deletion, compared byte for byte with the base the
// writer stored when these cases were first written ("written" fixture).
TEST_F(JamTest, WritesTheSameBytesAsTheWrittenFixture)
{
    const std::string out = Dir / "written";
    {
        auto target = Open(out, asNetmail);
        target->SetPID("Kestro 1.0");
        for (const char* name : {"basic", "netmail"}) {
            auto source = Open(CopyFixture(name), asEcho);
            source->Rewind();
            while (!source->AtEnd()) {
                TMailMsg* from = source->NextMsg();
                // CopyTo fills the message that NewMsg has just made current in the target, and
                // WriteMsg stores it. The five messages of the first base and the two of the
                // second become numbers 1 to 7.
                from->CopyTo(target->NewMsg());
                target->WriteMsg();
            }
        }
        TMailMsg* m = target->NewMsg();
        m->FromName = "Kestro User";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/1.3", nullptr);
        m->ToName = "Paul Point";
        m->ToAddr = TFidoAddr::CreateFromString("1:234/56.7", nullptr);
        m->Subject = "Every kludge";
        // The date is fixed, and the lines bring a MSGID and a PID of their own, because generated
        // values would make the bytes differ from run to run.
        m->SetDateWritten(EncodeDateTime(2024, 6, 7, 9, 0, 0));
        m->Attr.Include(maDirect);
        m->Lines = {"\x01INTL 1:234/56 2:5020/1",
                    "\x01"
                    "FMPT 3",
                    "\x01TOPT 7",
                    "\x01MSGID: 2:5020/1.3 5a000001",
                    "\x01REPLY: 1:234/56.7 00c0ffee",
                    "\x01PID: Other 2.0",
                    "\x01TZUTC: 0300",
                    "\x01"
                    "FLAGS NPD",
                    "\x01X-ANY: value  ",
                    "Body line",
                    "",
                    "SEEN-BY: 5020/1 2",
                    "\x01PATH: 5020/1"};
        target->WriteMsg();

        // More subfields move the header to the end, a shorter text stays in place, and the
        // deleted message keeps its header marked.
        m = target->GotoMsg(1);
        m->GetLines().push_back("\x01X-MORE: kludge");
        target->WriteMsg();
        m = target->GotoMsg(2);
        TStringList& lines = m->GetLines();
        // Goes straight from the search to erase, so the second message has to contain an origin
        // line.
        lines.erase(std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind(" * Origin", 0) == 0;
        }));
        target->WriteMsg();
        target->GotoMsg(3);
        // The block ends here so that the base is destroyed before its files are compared.
        target->DeleteMsg();
    }
    EXPECT_EQ(HeaderFileWithoutDate(out + ".jhr"),
              HeaderFileWithoutDate(FixturePath("jam/written.jhr")));
    EXPECT_EQ(ReadFileBytes(out + ".jdt"), ReadFileBytes(FixturePath("jam/written.jdt")));
    EXPECT_EQ(ReadFileBytes(out + ".jdx"), ReadFileBytes(FixturePath("jam/written.jdx")));
    EXPECT_EQ(testutil::JamCheck(out), "");
}

// ---------------------------------------------------------------------------------------------
// What opening, counting and reading ask of the files

namespace {

constexpr int kLargeCount = 300;

// A base of kLargeCount messages whose every 7th number a tosser's purge took out of the index,
// with a last-read record of "Sysop" at `lastRead`.
class JamIndexIo : public JamTest {
protected:
    void SetUp() override
    {
        Path = Dir / "large";
        {
            auto base = Open(Path);
            for (int i = 1; i <= kLargeCount; ++i) Post(*base, "Message " + std::to_string(i));
        }
        std::string jdx = ReadFileBytes(Path + ".jdx");
        // Record k belongs to message number k + 1, so this wipes the numbers 7, 14 and so on up
        // to 294 and leaves 258 messages.
        for (size_t k = 6; k < kLargeCount; k += 7) jdx.replace(k * 8, 8, 8, '\xFF');
        WriteFileBytes(Path + ".jdx", jdx);
    }

    void SetLastReadRecord(uint32_t lastRead)
    {
        std::string rec(TJAMMsg::kLastReadRecSize, '\0');
        auto* p = reinterpret_cast<uint8_t*>(rec.data());
        PutU32(p, JamCrc32("sysop"));
        PutU32(p + 4, JamCrc32("sysop"));
        PutU32(p + 8, lastRead);
        PutU32(p + 12, lastRead);
        // The record of another user stands in front, so the right one has to be found by its CRC
        // and cannot just be the first.
        WriteFileBytes(Path + ".jlr", std::string(16, '\x11') + rec);
    }

    // The active messages up to message number n.
    static int ActiveUpTo(int64_t n)
    {
        n = std::min<int64_t>(n, kLargeCount);
        // Every seventh number is missing: 150 holds 21 of them and gives position 129, and 7
        // gives 6, the message before it.
        return n <= 0 ? 0 : static_cast<int>(n - n / 7);
    }

    std::string Path;
};

}  // namespace

// The count and the last read come from one read of each file, by the sizes the opens took;
// the positions are built only when a message is read, from the same bytes.
TEST_F(JamIndexIo, CountAndLastReadReadEachFileOnceAndBuildNoIndex)
{
    SetLastReadRecord(150);
    const int64_t jdx = FileSizeOf(Path + ".jdx");
    IoStats.Reset();
    // Opened as a count opens it: for reading, without the text file.
    auto base = std::make_unique<TMsgBase>();
    base->SetStyle(msJAM);
    base->SetPathName(Path);
    base->SetUserName("Sysop");
    base->SetOpenReadOnly(true);
    base->Open();
    EXPECT_EQ(base->MsgCount(), ActiveUpTo(kLargeCount));
    EXPECT_EQ(base->GetLastRead(), ActiveUpTo(150));
    EXPECT_FALSE(Jam(*base)->IndexBuilt());
    // The header file, the index and the last-read file; the text file is not opened for a count.
    EXPECT_EQ(IoStats.Opens, 3u);
    // The sizes of the header file and the index; the last-read file's size is never used.
    EXPECT_EQ(IoStats.FileStats, 2u);
    EXPECT_EQ(IoStats.Stats, 0u);
    EXPECT_EQ(IoStats.Listings, 0u);
    EXPECT_EQ(IoStats.Reads, 3u);
    // The base header, the 300 index records of eight bytes and the two last-read records, 3456
    // bytes in total.
    EXPECT_EQ(int64_t(IoStats.BytesRead), 1024 + jdx + 32);

    IoStats.Reset();
    TMailMsg* m = base->GotoMsg(ActiveUpTo(150));
    EXPECT_EQ(m->Subject, "Message 150");
    EXPECT_TRUE(Jam(*base)->IndexBuilt());
    // Building the positions must use the bytes kept from the count; with the index read again,
    // the total would exceed its size.
    EXPECT_LT(int64_t(IoStats.BytesRead), jdx) << "the index is not read again";
    EXPECT_EQ(Jam(*base)->MsgNumOfPos(base->MsgCount()), uint32_t(kLargeCount));
    // A number whose record was wiped has no position, so the answer is 0.
    EXPECT_EQ(Jam(*base)->PosOfMsgNum(7), 0);
}

// Whether the last read is taken from the count or from the built index, it is the position of
// the last message at or before the stored number.
TEST_F(JamIndexIo, LastReadOfTheCountIsThePositionTheIndexGives)
{
    // Picked around the edges: nothing read, a deleted number (7 and 294) with its neighbours, the
    // last message, and numbers past the end, which have to give the last position.
    for (const uint32_t lastRead : {0u, 1u, 6u, 7u, 8u, 150u, 294u, 299u, 300u, 301u, 90000u}) {
        SCOPED_TRACE(lastRead);
        SetLastReadRecord(lastRead);
        EXPECT_EQ(Open(Path, asEcho, "Sysop")->GetLastRead(), ActiveUpTo(lastRead));
        auto built = Open(Path, asEcho, "Sysop");
        // Reading a message forces the positions to be built, so the next check takes the other of
        // the two ways.
        built->GotoMsg(1);
        EXPECT_EQ(built->GetLastRead(), ActiveUpTo(lastRead));
    }
    // A user named after the open has the record looked up then.
    SetLastReadRecord(100);
    auto base = Open(Path, asEcho, "Somebody Else");
    EXPECT_EQ(base->GetLastRead(), 0);
    base->SetUserName("Sysop");
    EXPECT_EQ(base->GetLastRead(), ActiveUpTo(100));
}

// A rewrite that moves a header to the end leaves the index out of header order; such an index
// is counted through the built positions, with the same result.
TEST_F(JamIndexIo, AnIndexOutOfHeaderOrderCountsTheSame)
{
    SetLastReadRecord(200);
    {
        auto base = Open(Path);
        TMailMsg* m = base->GotoMsg(10);
        // The added kludge lengthens the subfields and moves the header to the end, so its index
        // record points further than the ones that follow it.
        m->GetLines().push_back("\x01X-MOVED: yes");
        base->WriteMsg();
    }
    auto base = Open(Path, asEcho, "Sysop");
    // Already true before a message is read: offsets that do not ascend rule out the quick count.
    EXPECT_TRUE(Jam(*base)->IndexBuilt());
    EXPECT_EQ(base->MsgCount(), ActiveUpTo(kLargeCount));
    EXPECT_EQ(base->GetLastRead(), ActiveUpTo(200));
    EXPECT_EQ(base->GotoMsg(10)->GetKludge("X-MOVED"), "yes");
}

// Tossers built on some JAM libraries write no ".jlr": its absence costs no listing of the
// folder, in either case of the names.
TEST_F(JamTest, ABaseWithoutLastReadFileIsCountedWithoutAListing)
{
    const std::string path = CopyFixture("netmail");
    for (const bool upper : {false, true}) {
        SCOPED_TRACE(upper);
        if (upper)
            for (const char* ext : {".jhr", ".jdt", ".jdx"})
                std::filesystem::rename(path + ext, path + UpperAscii(ext));
        // Reset after the files were renamed, so only the open and the counting below are
        // measured. The second round has the names in upper case, where the missing file could
        // tempt the search into listing the folder.
        IoStats.Reset();
        auto base = Open(path, asNetmail, "Sysop");
        EXPECT_EQ(base->MsgCount(), 2);
        EXPECT_EQ(base->GetLastRead(), 0);
        EXPECT_EQ(IoStats.Listings, 0u);
        EXPECT_EQ(IoStats.Stats, 0u);
        EXPECT_EQ(base->GotoMsg(2)->GetLines().empty(), false);
    }
}

// Reading messages asks no file size of the system while the sizes known from the open hold;
// a file that grew (another writer appended) or shrank under the reader is still read within
// its bounds.
TEST_F(JamTest, ReadingTakesTheSizesFromTheOpenAndFollowsFilesThatChange)
{
    const std::string path = CopyFixture("basic");
    auto base = Open(path, asEcho, "Sysop");
    // Reset after the open, which has to ask for the sizes once; the walk through all messages
    // must then manage without.
    IoStats.Reset();
    base->Rewind();
    while (!base->AtEnd()) base->NextMsg()->GetLines();
    EXPECT_EQ(IoStats.FileStats, 0u);

    // Another writer's message lies beyond the sizes this reader knows; the lock of a
    // last-read update reloads the index.
    Post(*Open(path), "From the other writer", TStringList(200, "A long line of text."));
    // Taking the lock makes this reader load the index again, and the sizes known from the open
    // have to be renewed with it. The 200 lines appended lie wholly behind the old end of the text
    // file.
    base->SetLastRead(5);
    ASSERT_EQ(base->MsgCount(), 6);
    const TStringList& lines = base->GotoMsg(6)->GetLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "A long line of text."), 200);

    // Cut files: the error, never bytes from outside them.
    const auto expectCorrupt = [&](int msg) {
        try {
            base->GotoMsg(msg)->GetLines();
            ADD_FAILURE() << "read message " << msg;
        } catch (const EMBError& e) {
            EXPECT_EQ(e.Message(), "Message base is corrupted");
        }
    };
    Truncate(path + ".jdt", 100);
    expectCorrupt(3);
    Truncate(path + ".jhr", 1929 + 100);
    expectCorrupt(5);
}

// An index larger than the window it is counted through is read again to build the positions;
// what another program removed in between is gone from them, never read from a stale copy.
TEST_F(JamTest, ALargeIndexIsCountedThroughAWindowAndReadAgainForThePositions)
{
    const std::string path = Dir / "huge";
    // Just over one window of records, so the count needs more than one read and the bytes of the
    // whole index are not at hand afterwards.
    const int total = static_cast<int>(TJAMMsg::kIndexWindowRecords) + 100;
    {
        auto base = Open(path, asEcho, "Sysop");
        for (int i = 1; i <= total; ++i) Post(*base, "Message " + std::to_string(i));
        base->SetLastRead(total - 50);
    }
    auto base = Open(path, asEcho, "Sysop");
    EXPECT_EQ(base->MsgCount(), total);
    EXPECT_EQ(base->GetLastRead(), total - 50);
    EXPECT_FALSE(Jam(*base)->IndexBuilt());
    // Another program deletes the last two messages before the first is read.
    std::string jdx = ReadFileBytes(path + ".jdx");
    // Marks the last two records, 16 bytes, as deleted while the base above stays open with its
    // earlier count.
    jdx.replace(jdx.size() - 16, 16, 16, '\xFF');
    WriteFileBytes(path + ".jdx", jdx);
    const auto expectError = [&](const std::function<void()>& read, const std::string& text) {
        try {
            read();
            ADD_FAILURE() << "read a removed message";
        } catch (const EMBError& e) {
            EXPECT_EQ(e.Message(), text);
        }
    };
    // The position was valid by the earlier count. Building the positions reads the index again
    // and finds the message gone, and from then on the count is lower by two as well.
    expectError([&] { base->GotoMsg(total); }, "Invalid message number");
    EXPECT_EQ(base->MsgCount(), total - 2);
    EXPECT_EQ(base->GotoMsg(total - 2)->Subject, "Message " + std::to_string(total - 2));
    // The current message is now the last one, so the step beyond it must fail and not run into
    // the removed records.
    expectError([&] { base->NextMsg(); }, "At end of message base");
}

namespace {

// How many file changes may still pass before the process ends. The start value -1 only moves away
// from 0, so a run that leaves it alone is counted but not stopped.
std::atomic<int> rewriteChangesLeft{-1};
std::atomic<int> rewriteChangesSeen{0};

void StopRewriteAtChange(const char*, const std::string&)
{
    ++rewriteChangesSeen;
    // fetch_sub returns the value before the subtraction, so 0 stops before the first change and 2
    // lets two through. _exit runs no destructors, so nothing is tidied up, as after a kill.
    if (rewriteChangesLeft.fetch_sub(1) == 0) _exit(0);
}

// The lines of message 3 of the basic fixture, read from a fresh open.
TStringList LinesOfThird(const std::string& path)
{
    // Uses a base object of its own, so the lines come from the files and not from what another
    // object remembers.
    TMsgBase base;
    base.SetStyle(msJAM);
    base.SetPathName(path);
    base.SetOEMConvert(false);
    base.Open();
    return base.GotoMsg(3)->GetLines();
}

}  // namespace

// A rewrite stopped before each of its file changes (as a kill stops it) leaves the message as
// it was or as it was written, never the head of one text with the tail of the other.
TEST_F(JamTest, AKilledRewriteLeavesTheOldOrTheNewText)
{
    const std::string orig = CopyFixture("basic");
    const TStringList before = LinesOfThird(orig);
    const auto rewrite = [](const std::string& path) {
        TMsgBase base;
        base.SetStyle(msJAM);
        base.SetPathName(path);
        base.SetOEMConvert(false);
        base.SetAreaStyle(asEcho);
        base.Open();
        TMailMsg* m = base.GotoMsg(3);
        TStringList& lines = m->GetLines();
        // The first three lines and the last two stay, then the third is replaced. The kludges are
        // untouched, so the subfields keep their length and the header is rewritten where it is.
        lines.erase(lines.begin() + 3, lines.end() - 2);  // shorter, same subfields
        lines[2] = "Replaced.";
        base.WriteMsg();
    };
    TTempDir done;
    testutil::CopyTree(Dir.Path, done.Path);
    // A trial run on a copy: it counts the file changes of one whole rewrite and yields the lines
    // that a completed one leaves.
    rewriteChangesSeen = 0;
    FileChangeHook = StopRewriteAtChange;
    rewrite(done / "basic");
    FileChangeHook = nullptr;
    const int changes = rewriteChangesSeen;
    const TStringList after = LinesOfThird(done / "basic");
    ASSERT_NE(after, before);
    // With a single change there would be no halfway state to test.
    ASSERT_GT(changes, 1);

    // Each round works on a fresh copy and stops one change later than the round before, so every
    // state between two changes is seen.
    for (int stopAt = 0; stopAt < changes; ++stopAt) {
        SCOPED_TRACE("stopped before change " + std::to_string(stopAt + 1));
        TTempDir work;
        testutil::CopyTree(Dir.Path, work.Path);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // fork gives the child its own copy of this variable and of the hook, so the parent is
            // not affected.
            rewriteChangesLeft = stopAt;
            FileChangeHook = StopRewriteAtChange;
            try {
                rewrite(work / "basic");
            } catch (...) {
                _exit(2);
            }
            // The codes tell how the child ended: 0 comes from the hook, 1 means that the rewrite
            // ran to its end without being stopped, and 2 that it raised an error. Only 0 is a
            // valid round.
            _exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const TStringList now = LinesOfThird(work / "basic");
        EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
        // The message being readable is not enough; the rest of the base has to be well formed in
        // each state too.
        EXPECT_EQ(testutil::JamCheck(work / "basic"), "");
    }
}

// Header offsets are 32 bits wide: in a header file grown beyond 4 GiB (garbage appended), a
// deleted record's 0xFFFFFFFF is still no header, also as the last record of the index.
TEST_F(JamTest, ADeletedRecordIsNoHeaderInAHeaderFileBeyondFourGiB)
{
    const std::string path = CopyFixture("basic");
    Truncate(path + ".jdx", 4 * 8);
    // The index now has four records, and both halves of the last one are set to the mark of a
    // deleted message.
    PatchU32(path + ".jdx", 3 * 8, 0xFFFFFFFFu);
    PatchU32(path + ".jdx", 3 * 8 + 4, 0xFFFFFFFFu);
    // The header file becomes longer than 0xFFFFFFFF, so a check of the offset against the file
    // size would accept the mark as a real place. It has to be recognized by its value.
    std::filesystem::resize_file(path + ".jhr", (int64_t{1} << 32) + 4096);
    auto base = Open(path);
    EXPECT_EQ(base->MsgCount(), 3);
    EXPECT_EQ(base->GotoMsg(3)->Subject, "Another topic");
}

// A long reply chain that turns back on itself ends as a short one does, each reply once.
TEST_F(JamTest, ALongReplyChainThatFormsACycleEnds)
{
    const std::string path = Dir / "chain";
    constexpr uint32_t kMessages = 40;
    {
        auto base = Open(path);
        for (uint32_t i = 1; i <= kMessages; ++i) Post(*base, "Message " + std::to_string(i));
    }
    // No message was deleted, so number n is found in record n - 1 and equals its position.
    const auto header = [&](uint32_t number) { return IndexRecord(path, number - 1).second; };
    PatchU32(path + ".jhr", header(1) + 28, 2);
    for (uint32_t n = 2; n < kMessages; ++n) PatchU32(path + ".jhr", header(n) + 32, n + 1);
    // Message 1 names 2 as its first reply, each reply names the next up to 40, and 40 points back
    // to 5. The walk has to end there with the 39 replies 2 to 40, each counted once.
    PatchU32(path + ".jhr", header(kMessages) + 32, 5);
    auto base = Open(path);
    TMailMsg* m = base->GotoMsg(1);
    ASSERT_EQ(m->GetReplyCount(), int(kMessages - 1));
    EXPECT_EQ(m->GetReply(1), 2);
    EXPECT_EQ(m->GetReply(int(kMessages - 1)), int(kMessages));
}

// An address subfield with a number beyond 16 bits reads as its low 16 bits; a rewrite stores
// it so that it reads back the same, and the message stays readable.
TEST_F(JamTest, ARewriteKeepsAnAddressReadFromANumberBeyondSixteenBits)
{
    struct TCase {
        const char* Written;
        const char* Stored;  // of the same length, patched over the written text
    };
    // Both texts of a pair have the same length, so the patch shifts no offset and no subfield
    // length. In the first pair the colon becomes a digit, which makes the net 245020; its low 16
    // bits are 48412.
    for (const TCase& tc : {TCase{"2:5020/1234.5", "245020/1234.5"},
                            TCase{"1:2/12345", "1:2/65534"}, TCase{"1:2/3.12345", "1:2/3.40000"}}) {
        SCOPED_TRACE(tc.Stored);
        const std::string path = Dir / "wide";
        // The cases share one path, so the base of the round before is removed.
        for (const char* ext : kJamExts) std::filesystem::remove(path + ext);
        {
            auto base = Open(path, asNetmail);
            TMailMsg* m = base->NewMsg();
            m->FromName = "Sender";
            m->FromAddr = TFidoAddr::CreateFromString(tc.Written, nullptr);
            m->ToName = "All";
            m->Subject = "Wide";
            m->Lines = {"Text."};
            base->WriteMsg();
        }
        std::string jhr = ReadFileBytes(path + ".jhr");
        // The first match is the sender's address subfield, which is written ahead of the
        // generated MSGID that also contains the address.
        const size_t at = jhr.find(tc.Written);
        ASSERT_NE(at, std::string::npos);
        jhr.replace(at, std::strlen(tc.Stored), tc.Stored);
        WriteFileBytes(path + ".jhr", jhr);

        TFidoAddr read;
        {
            auto base = Open(path, asNetmail);
            TMailMsg* m = base->GotoMsg(1);
            // Kept as the reference for the second read. What counts is that the address does not
            // change between the two, since the rewrite stores it anew from this value.
            read = m->GetFromAddr();
            m->Subject = "Rewritten";
            base->WriteMsg();
        }
        auto base = Open(path, asNetmail);
        TMailMsg* m = nullptr;
        // An address stored in a form that cannot be read back would make the message unreadable,
        // so the read itself is checked before its fields.
        ASSERT_NO_THROW(m = base->GotoMsg(1));
        EXPECT_TRUE(SameAddr(m->GetFromAddr(), read)) << m->GetFromAddr().AsString();
        EXPECT_EQ(m->Subject, "Rewritten");
    }
}
