#include "JAMMsg.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "ByteCursor.h"
#include "CRC32.h"

namespace ftn {

namespace {

const char* const kCorrupt = "Message base is corrupted";

// Base header offsets.
constexpr size_t kFxCreated = 4, kFxModCounter = 8, kFxActive = 12, kFxPasswordCrc = 16,
                 kFxBaseMsgNum = 20;

// Message header offsets.
constexpr size_t kRevision = 4, kSubfieldLen = 8, kTimesRead = 12, kMsgIdCrc = 16, kReplyCrc = 20,
                 kReplyTo = 24, kReply1st = 28, kReplyNext = 32, kDateWritten = 36,
                 kDateReceived = 40, kDateProcessed = 44, kMsgNum = 48, kAttribute = 52,
                 kTxtOffset = 60, kTxtLen = 64, kPasswordCrc = 68, kCost = 72;

constexpr uint32_t kDeleted = 0x80000000u;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Subfield identifiers.
enum : uint16_t {
    sfOAddress = 0,
    sfDAddress = 1,
    sfSenderName = 2,
    sfRecvrName = 3,
    sfMsgId = 4,
    sfReplyId = 5,
    sfSubject = 6,
    sfPid = 7,
    sfFtsKludge = 2000,
    sfSeenBy = 2001,
    sfPath = 2002,
    sfFlags = 2003,
    sfTzUtc = 2004,
};

// JAM attribute value of each attribute member, 0 when it has none.
constexpr uint32_t kJamBit[kMsgAttrCount] = {
    0x00000004, 0x00000100, 0x00000008, 0x00000010, 0x00002000, 0x00000002, 0x00040000,
    0x00000020, 0x00000001, 0x00000080, 0x00001000, 0x00010000, 0,          0,
    0,          0x00000040, 0x00000400, 0x00000800, 0x00000200, 0x00008000, 0x00004000,
    0x00020000, 0,          0x40000000, 0,
};

uint32_t AreaKindBit(TAreaStyle style)
{
    switch (style) {
        case asNetmail:
            return 0x02000000;
        case asLocal:
            return 0x00800000;
        case asEcho:
            return 0x01000000;
    }
    return 0;
}

const uint8_t kSignature[4] = {'J', 'A', 'M', 0};

bool HasSignature(const uint8_t* p)
{
    return std::memcmp(p, kSignature, 4) == 0;
}

// The CRC that JAM keeps of names and ids: of the stored bytes, with A-Z lower-cased.
uint32_t LowerCrc(const std::string& stored)
{
    return JamCrc32(LowerAscii(stored));
}

// The path without a JAM extension: ".jd*", ".jh*" and ".jl*" in any case are dropped.
std::string StripJamExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    const std::string ext = UpperAscii(path.substr(dot, 3));
    if (ext == ".JD" || ext == ".JH" || ext == ".JL") return path.substr(0, dot);
    return path;
}

bool LineStarts(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The text of an address subfield. An address read without a zone (and no default address to
// take one from) has the zone -1, which is stored without a zone: "-1:" would not parse again.
std::string AddrText(TFidoAddr addr)
{
    if (addr.Zone < 0) addr.Zone = 0;
    return addr.AsString();
}

void AddSubfield(std::string& buf, uint16_t id, std::string_view data)
{
    uint8_t head[8];
    PutU16(head, id);
    PutU16(head + 2, 0);
    PutU32(head + 4, static_cast<uint32_t>(data.size()));
    buf.append(reinterpret_cast<const char*>(head), sizeof head);
    buf.append(data.data(), data.size());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and creating

TJAMMsg::TJAMMsg(TMsgBase* owner, const std::string& path) : TMailMsg(owner, path)
{
    BasePath = StripJamExtension(path);
    UserCrc = kNone;
    ReplyCount = -1;
    LockCount = 0;
    // The files are opened by their usual names at once, without a lookup by name first; a base
    // opened for reading only is never opened for writing, and its text file waits until a
    // text is read.
    const bool forUpdate = !(Owner && Owner->OpenReadOnly());
    bool readOnly = !forUpdate;
    const bool haveHdr = HdrFile.OpenExt(BasePath, ".jhr", forUpdate, readOnly);
    if (!haveHdr && errno != ENOENT)
        throw EMBError(Format("Cannot open JAM message base header file %s",
                              ResolveExt(BasePath, ".jhr").c_str()));
    ReadOnly = readOnly;
    if (haveHdr) {
        // A header file of 0 bytes beside no messages is what a creation killed before its
        // header leaves; the base reads as not yet created.
        if (HdrFile.SizeAtOpen() != 0 || FileSizeOf(ResolveExt(BasePath, ".jdt")) > 0 ||
            FileSizeOf(ResolveExt(BasePath, ".jdx")) > 0) {
            OpenExisting(forUpdate);
            return;
        }
        HdrFile.Close();
    } else if (FileExists(ResolveExt(BasePath, ".jdt")) ||
               FileExists(ResolveExt(BasePath, ".jdx")) || FileExists(LastReadPath())) {
        // A base whose header file is gone while its other files remain is damaged: opening it
        // must neither replace nor truncate what is left.
        throw EMBError(Format("Cannot open JAM message base header file %s",
                              ResolveExt(BasePath, ".jhr").c_str()));
    }
    // Nothing exists yet: the base reads as empty and only a write creates it.
    ReadOnly = !forUpdate;
    Missing = true;
    BaseMsgNum = 1;
    Count = 0;
    LastMsgNum = 0;
}

TJAMMsg::~TJAMMsg() = default;

bool TJAMMsg::ReadFixedHeader(std::array<uint8_t, kBaseHeaderSize>& into) const
{
    return HdrFile.ReadExact(0, into.data(), into.size()) && HasSignature(into.data());
}

void TJAMMsg::OpenExisting(bool forUpdate)
{
    CheckBase(ReadFixedHeader(FixedHeader));
    const bool empty = Fixed(kFxActive) == 0;

    // Tossers built on some JAM libraries never write ".jlr", and an empty base may lack its
    // text and index files; those open all the same, and the missing files are created by the
    // first write.
    const auto openPart = [&](TFile& file, const char* ext, const char* what, bool mayLack) {
        bool partReadOnly = !forUpdate;
        if (file.OpenExt(BasePath, ext, forUpdate, partReadOnly)) {
            ReadOnly = ReadOnly || partReadOnly;
            return;
        }
        if (errno == ENOENT && mayLack) return;
        throw EMBError(Format("Cannot open JAM message base %s file %s", what,
                              ResolveExt(BasePath, ext).c_str()));
    };
    if (forUpdate) openPart(TxtFile, ".jdt", "text", empty);
    openPart(IdxFile, ".jdx", "index", empty);
    openPart(LrdFile, ".jlr", "lastread", true);

    LoadIndex();
    Count = static_cast<int32_t>(IndexRecs.size());
    FindLastRead();
}

// A base opened for reading only opens its text file when the first text is read.
void TJAMMsg::OpenTextFile()
{
    if (TxtFile.IsOpen()) return;
    bool readOnly = true;
    if (!TxtFile.OpenExt(BasePath, ".jdt", false, readOnly))
        throw EMBError(Format("Cannot open JAM message base text file %s",
                              ResolveExt(BasePath, ".jdt").c_str()));
}

// Creates the header file of a base that did not exist when it was opened. It is created
// without truncating and locked before its header is written, so that two writers creating the
// same base at once end with one header.
void TJAMMsg::CreateNew()
{
    const std::string hdrPath = ResolveExt(BasePath, ".jhr");
    const std::string folder = ExtractFileDir(BasePath);
    if (ExtractFileName(BasePath).empty() || !DirectoryExists(folder.empty() ? "." : folder) ||
        (!HdrFile.IsOpen() && !HdrFile.Open(hdrPath, TFile::fmOpenOrCreate)))
        throw EMBError(Format("Cannot create JAM message base header file %s", hdrPath.c_str()));
    if (!HdrFile.Lock(LockTimeoutMs)) throw EMBError("The JAM message base is locked");
    try {
        if (HdrFile.Size() == 0) {
            FixedHeader.fill(0);
            std::memcpy(FixedHeader.data(), kSignature, 4);
            SetFixed(kFxCreated, static_cast<uint32_t>(DateTimeToUnix(Now())));
            SetFixed(kFxPasswordCrc, kNone);
            SetFixed(kFxBaseMsgNum, 1);
            HdrFile.WriteAt(0, FixedHeader.data(), FixedHeader.size());
        } else {
            CheckBase(ReadFixedHeader(FixedHeader));
        }
    } catch (...) {
        HdrFile.Unlock();
        throw;
    }
    HdrFile.Unlock();
}

void TJAMMsg::CheckWritable()
{
    if (ReadOnly) throw EMBError(Format("The JAM message base %s is read-only", BasePath.c_str()));
    const bool wasMissing = Missing;
    if (Missing) CreateNew();
    const auto create = [&](TFile& file, const char* ext, const char* what) {
        if (file.IsOpen()) return;
        const std::string p = ResolveExt(BasePath, ext);
        if (!file.Open(p, TFile::fmOpenOrCreate))
            throw EMBError(Format("Cannot create JAM message base %s file %s", what, p.c_str()));
    };
    create(TxtFile, ".jdt", "text");
    create(IdxFile, ".jdx", "index");
    if (wasMissing) {
        // A new base gets all four files. Tossers on some JAM libraries take a base without
        // ".jlr" for one that is not there and create it afresh over the messages stored.
        OpenLastReadForWriting();
        Missing = false;
        LoadIndex();
        Count = static_cast<int32_t>(IndexRecs.size());
        FindLastRead();
    }
}

std::string TJAMMsg::LastReadPath() const
{
    return ResolveExt(BasePath, ".jlr");
}

void TJAMMsg::OpenLastReadForWriting()
{
    if (LrdFile.IsOpen()) return;
    const std::string p = LastReadPath();
    if (!LrdFile.Open(p, TFile::fmOpenOrCreate))
        throw EMBError(Format("Cannot create JAM message base lastread file %s", p.c_str()));
}

uint32_t TJAMMsg::Hdr(size_t offset) const
{
    return GetU32(MsgHeader.data() + offset);
}
void TJAMMsg::SetHdr(size_t offset, uint32_t value)
{
    PutU32(MsgHeader.data() + offset, value);
}
uint32_t TJAMMsg::Fixed(size_t offset) const
{
    return GetU32(FixedHeader.data() + offset);
}
void TJAMMsg::SetFixed(size_t offset, uint32_t value)
{
    PutU32(FixedHeader.data() + offset, value);
}

// ---------------------------------------------------------------------------------------------
// Index

// Every record of the index that points at a header counts, whatever the base header's count
// of active messages says: tossers that race each other leave it lower than the messages they
// stored, and a writer killed after its index record leaves it one off. Records that point
// outside the header file, or at a header another record has, make the base unwritable
// (IndexDamaged) but are no reason to hide the others.
void TJAMMsg::LoadIndex()
{
    BaseMsgNum = Fixed(kFxBaseMsgNum);
    if (BaseMsgNum == 0) BaseMsgNum = 1;
    const int64_t records = IdxFile.IsOpen() ? IdxFile.Size() / 8 : 0;
    const int64_t hdrSize = HdrFile.IsOpen() ? HdrFile.Size() : 0;
    IndexRecs.clear();
    PosMap.assign(static_cast<size_t>(records), -1);
    IndexDamaged = false;
    MaxHdrOffset = -1;
    std::unordered_set<uint32_t> offsets;

    constexpr size_t kChunkRecords = 8192;
    std::vector<uint8_t> chunk;
    for (int64_t k = 0; k < records;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(kChunkRecords, records - k));
        chunk.resize(n * 8);
        CheckBase(IdxFile.ReadExact(k * 8, chunk.data(), chunk.size()));
        for (size_t i = 0; i < n; ++i, ++k) {
            const uint32_t crc = GetU32(&chunk[i * 8]);
            const uint32_t ofs = GetU32(&chunk[i * 8 + 4]);
            if (ofs == kNone) continue;
            if (ofs < kBaseHeaderSize || ofs + static_cast<int64_t>(kMsgHeaderSize) > hdrSize ||
                !offsets.insert(ofs).second) {
                IndexDamaged = true;
                continue;
            }
            IndexRecs.push_back({crc, ofs, static_cast<uint32_t>(BaseMsgNum + k)});
            PosMap[static_cast<size_t>(k)] = static_cast<int32_t>(IndexRecs.size());
            MaxHdrOffset = std::max<int64_t>(MaxHdrOffset, ofs);
        }
    }
    LastMsgNum = static_cast<int64_t>(BaseMsgNum) + records - 1;
}

uint32_t TJAMMsg::MsgNumOfPos(int p) const
{
    if (p < 1 || p > static_cast<int>(IndexRecs.size())) return 0;
    return IndexRecs[static_cast<size_t>(p - 1)].MsgNum;
}

int TJAMMsg::PosOfMsgNum(int64_t m) const
{
    if (m < BaseMsgNum || m > LastMsgNum) return 0;
    const size_t k = static_cast<size_t>(m - BaseMsgNum);
    if (k >= PosMap.size() || PosMap[k] < 0) return 0;
    return PosMap[k];
}

int64_t TJAMMsg::HdrOfsOfMsgNum(int64_t m) const
{
    const int p = PosOfMsgNum(m);
    if (p == 0) return -1;
    return static_cast<int64_t>(IndexRecs[static_cast<size_t>(p - 1)].HdrOffset);
}

// ---------------------------------------------------------------------------------------------
// Locking

void TJAMMsg::LockBase()
{
    if (LockCount == 0) {
        CheckWritable();
        if (!HdrFile.Lock(LockTimeoutMs)) throw EMBError("The JAM message base is locked");
        try {
            std::array<uint8_t, kBaseHeaderSize> fresh{};
            CheckBase(ReadFixedHeader(fresh));
            // Another program changed the base when its counter moved. The active count and
            // the index size are compared as well: appending from a stale index would
            // overwrite the other program's index record.
            const bool changed = GetU32(fresh.data() + kFxModCounter) != Fixed(kFxModCounter) ||
                                 GetU32(fresh.data() + kFxActive) != Fixed(kFxActive) ||
                                 GetU32(fresh.data() + kFxBaseMsgNum) != Fixed(kFxBaseMsgNum) ||
                                 IdxFile.Size() / 8 != LastMsgNum - BaseMsgNum + 1;
            FixedHeader = fresh;
            if (changed) {
                LoadIndex();
                Count = static_cast<int32_t>(IndexRecs.size());
                if (UserCrc != kNone && LastReadRecPos < 0) FindLastRead();
            }
            // A write relies on the index: one that points outside the headers or twice at one
            // header would be made worse by it.
            CheckBase(!IndexDamaged);
        } catch (...) {
            HdrFile.Unlock();
            throw;
        }
    }
    ++LockCount;
}

void TJAMMsg::UnlockBase()
{
    FTN_ASSERT(LockCount > 0, "JAMMsg");
    if (--LockCount > 0) return;
    try {
        // The count of active messages is what the index holds: a writer killed between its
        // index record and this header, or a tosser's library that lost count, left it off.
        SetFixed(kFxActive, static_cast<uint32_t>(IndexRecs.size()));
        SetFixed(kFxModCounter, Fixed(kFxModCounter) + 1);
        HdrFile.WriteAt(0, FixedHeader.data(), FixedHeader.size());
    } catch (...) {
        HdrFile.Unlock();
        throw;
    }
    HdrFile.Unlock();
}

void TJAMMsg::AbandonLock()
{
    FTN_ASSERT(LockCount > 0, "JAMMsg");
    if (--LockCount > 0) return;
    HdrFile.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Reading

void TJAMMsg::ReadMsgHeaderAt(int64_t offset, uint8_t* into)
{
    CheckBase(offset >= static_cast<int64_t>(kBaseHeaderSize) &&
              HdrFile.ReadExact(offset, into, kMsgHeaderSize) && HasSignature(into));
}

void TJAMMsg::ReadMsg(int n)
{
    FTN_ASSERT(n >= 1 && n <= static_cast<int>(IndexRecs.size()), "JAMMsg");
    State = stCurrent;
    BeginRead();
    // Until the header is read, no message is current: a failed read leaves nothing that a
    // later write or delete could take for the previous message.
    HdrOffset = -1;
    CurMsgNum = 0;
    const TIndexRec& rec = IndexRecs[static_cast<size_t>(n - 1)];
    const int64_t offset = rec.HdrOffset;
    const int64_t hdrSize = HdrFile.Size();
    CheckBase(offset + static_cast<int64_t>(kMsgHeaderSize) <= hdrSize);

    // One read usually brings the header and all of its subfields.
    constexpr size_t kFirstRead = 512;
    std::string buf(static_cast<size_t>(std::min<int64_t>(kFirstRead, hdrSize - offset)), '\0');
    CheckBase(HdrFile.ReadAt(offset, buf.data(), buf.size()) == buf.size());
    const auto* h = reinterpret_cast<const uint8_t*>(buf.data());
    CheckBase(HasSignature(h) && GetU16(h + kRevision) == 1);
    const uint32_t subLen = GetU32(h + kSubfieldLen);
    CheckBase(subLen <= hdrSize - offset - static_cast<int64_t>(kMsgHeaderSize));
    const size_t have = buf.size();
    if (kMsgHeaderSize + subLen > have) {
        buf.resize(kMsgHeaderSize + subLen);
        CheckBase(HdrFile.ReadExact(offset + static_cast<int64_t>(have), buf.data() + have,
                                    buf.size() - have));
    }
    std::memcpy(MsgHeader.data(), buf.data(), kMsgHeaderSize);
    HdrOffset = offset;
    CurMsgNum = rec.MsgNum;

    Attr = JamToAttr(Hdr(kAttribute));
    FromName.clear();
    ToName.clear();
    Subject.clear();
    Lines.clear();
    TrailLines.clear();
    ReplyChain.clear();
    ReplyCount = -1;
    bool haveFrom = false, haveTo = false, haveMsgId = false, haveReply = false, havePid = false;
    TFidoAddr from, to;
    // Names, subject and kludges are decoded once the CHRS kludge among the subfields is known.
    std::string_view fromName, toName, subject;
    std::vector<std::pair<size_t, std::string_view>> kludges;  // line index, stored value
    const TCodePage* named = nullptr;

    TByteCursor<EMBError> c(std::string_view(buf).substr(kMsgHeaderSize, subLen), kCorrupt);
    try {
        while (!c.AtEnd()) {
            const uint16_t id = c.U16();
            c.U16();  // the high identifier is not used
            const uint32_t len = c.U32();
            const std::string_view data = c.Bytes(len);
            switch (id) {
                case sfOAddress:
                    if (!haveFrom) from = TFidoAddr::CreateFromString(std::string(data));
                    haveFrom = true;
                    break;
                case sfDAddress:
                    if (!haveTo) to = TFidoAddr::CreateFromString(std::string(data));
                    haveTo = true;
                    break;
                case sfSenderName:
                    fromName = data;
                    break;
                case sfRecvrName:
                    toName = data;
                    break;
                case sfSubject:
                    subject = data;
                    break;
                case sfMsgId:
                    if (!haveMsgId) Lines.push_back("\x01MSGID: " + std::string(data));
                    haveMsgId = true;
                    break;
                case sfReplyId:
                    if (!haveReply) Lines.push_back("\x01REPLY: " + std::string(data));
                    haveReply = true;
                    break;
                case sfPid:
                    if (!havePid) Lines.push_back("\x01PID: " + std::string(data));
                    havePid = true;
                    break;
                case sfFtsKludge: {
                    std::string_view value;
                    if (!named && HonoursCharsetKludge() && IsCharsetKludge(data, &value))
                        named = CharsetFromKludge(value, Owner->IbmPcCodePage());
                    kludges.emplace_back(Lines.size(), data);
                    Lines.emplace_back();
                    break;
                }
                case sfTzUtc:
                    Lines.push_back("\x01TZUTC: " + std::string(data));
                    break;
                case sfSeenBy:
                    TrailLines.push_back("SEEN-BY: " + std::string(data));
                    break;
                case sfPath:
                    TrailLines.push_back("\x01PATH: " + std::string(data));
                    break;
                case sfFlags:
                    FlagsToAttr(std::string(data));
                    break;
                default:
                    break;  // other subfields are not shown
            }
        }
    } catch (const EMBError&) {
        State = stCorrupt;
        throw;
    }
    ChooseCharset(named);
    FromName = FieldFromOem(fromName, 36);
    ToName = FieldFromOem(toName, 36);
    Subject = FieldFromOem(subject, 72);
    for (const auto& [index, data] : kludges) Lines[index] = "\x01" + FromOem(data);
    FromAddr = haveFrom ? from : TFidoAddr();
    ToAddr = haveTo ? to : TFidoAddr();
    TextLoaded = false;
    KludgesLoaded = true;
}

void TJAMMsg::ReadText()
{
    if (HdrOffset < 0) {
        TextLoaded = true;
        return;
    }
    const uint32_t ofs = Hdr(kTxtOffset);
    const uint32_t len = Hdr(kTxtLen);
    OpenTextFile();
    const int64_t size = TxtFile.Size();
    CheckBase(ofs <= size && len <= size - ofs);
    std::string text(len, '\0');
    CheckBase(TxtFile.ReadExact(ofs, text.data(), text.size()));
    SetTextFromBuffer(text);
    Lines.insert(Lines.end(), TrailLines.begin(), TrailLines.end());
    TextLoaded = true;
}

TMsgAttrs TJAMMsg::JamToAttr(uint32_t jam)
{
    TMsgAttrs a;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (kJamBit[i] && (jam & kJamBit[i])) a.Include(static_cast<TMsgAttr>(i));
    return a;
}

uint32_t TJAMMsg::AttrToJam(TMsgAttrs attrs)
{
    uint32_t jam = 0;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (attrs.Has(static_cast<TMsgAttr>(i))) jam |= kJamBit[i];
    return jam;
}

// ---------------------------------------------------------------------------------------------
// Writing

void TJAMMsg::InitNew()
{
    MsgHeader.fill(0);
    std::memcpy(MsgHeader.data(), kSignature, 4);
    PutU16(MsgHeader.data() + kRevision, 1);
    SetHdr(kMsgNum, static_cast<uint32_t>(LastMsgNum + 1));
    SetHdr(kMsgIdCrc, kNone);
    SetHdr(kReplyCrc, kNone);
    SetHdr(kPasswordCrc, kNone);
    TMailMsg::InitNew();  // sets the date written
    ReplyChain.clear();
    ReplyCount = 0;
    TrailLines.clear();
    HdrOffset = -1;
    CurMsgNum = 0;
}

void TJAMMsg::WriteMsg()
{
    bool isNew = State == stNew;
    FTN_ASSERT(isNew || HdrOffset >= 0, "JAMMsg");
    PrepareCharsetForWrite();
    SetCharsetKludge();
    const TStringList& lines = GetLines();
    std::string sub;
    AddSubfield(sub, sfOAddress, AddrText(FromAddr));
    if (ToAddr.Net != -1 && ToAddr.Node != -1) AddSubfield(sub, sfDAddress, AddrText(ToAddr));
    // The names and the subject keep the limits of the other formats in bytes, so that a
    // tosser exporting the message into a packet need not cut a character in two.
    const std::string toName = FieldToOem(ToName, 36);
    if (!FromName.empty()) AddSubfield(sub, sfSenderName, FieldToOem(FromName, 36));
    if (!ToName.empty()) AddSubfield(sub, sfRecvrName, toName);
    if (!Subject.empty()) AddSubfield(sub, sfSubject, FieldToOem(Subject, 72));

    uint32_t msgIdCrc = kNone, replyCrc = kNone;
    bool haveMsgId = false, havePid = false;
    std::string text;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '\x01') {
            const auto value = [&](size_t prefix) { return Trim(line.substr(prefix)); };
            if (LineStarts(line, "\x01MSGID:")) {
                const std::string v = value(7);
                AddSubfield(sub, sfMsgId, v);
                msgIdCrc = LowerCrc(v);
                haveMsgId = true;
            } else if (LineStarts(line, "\x01REPLY:")) {
                const std::string v = value(7);
                AddSubfield(sub, sfReplyId, v);
                replyCrc = LowerCrc(v);
            } else if (LineStarts(line, "\x01PID:")) {
                AddSubfield(sub, sfPid, value(5));
                havePid = true;
            } else if (LineStarts(line, "\x01PATH:")) {
                AddSubfield(sub, sfPath, value(6));
            } else if (LineStarts(line, "\x01TZUTC:")) {
                AddSubfield(sub, sfTzUtc, value(7));
            } else if (LineStarts(line,
                                  "\x01"
                                  "FLAGS:") ||
                       LineStarts(line,
                                  "\x01"
                                  "FLAGS ")) {
                // The names go into the attributes; the FLAGS subfield is built from those.
                FlagsToAttr(value(6));
            } else if (LineStarts(line,
                                  "\x01"
                                  "FMPT") ||
                       LineStarts(line, "\x01TOPT") || LineStarts(line, "\x01INTL")) {
                // The address subfields hold the full addresses.
            } else {
                AddSubfield(sub, sfFtsKludge, ToOem(Trim(line.substr(1))));
            }
        } else if (LineStarts(line, "SEEN-BY:")) {
            AddSubfield(sub, sfSeenBy, Trim(line.substr(8)));
        } else {
            text += ToOem(line);
            text += '\r';
        }
    }
    // The generated kludges also go into the lines, as the other formats keep them, so that a
    // second write of the same message keeps them.
    if (isNew && !haveMsgId) {
        const std::string v = FromAddr.AsString() + " " + MakeMsgIdSerial();
        AddSubfield(sub, sfMsgId, v);
        msgIdCrc = LowerCrc(v);
        SetKludge("MSGID:", v);
    }
    if (isNew && !havePid && !Owner->PID().empty()) {
        AddSubfield(sub, sfPid, Owner->PID());
        SetKludge("PID:", Owner->PID());
    }

    uint32_t jamMembers = 0;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (kJamBit[i]) jamMembers |= 1u << i;
    const std::string flags = TrimLeft(ExtraFlagsText(Attr, jamMembers));
    if (!flags.empty()) AddSubfield(sub, sfFlags, flags);

    TBaseLock<TJAMMsg> lock(*this);
    // A message that another program deleted since it was read is stored as a new one: its
    // index record is gone, and bringing it back would not match the base's active count.
    if (!isNew && HdrOfsOfMsgNum(CurMsgNum) < 0) isNew = true;
    const uint32_t userCrc = LowerCrc(toName);
    const uint32_t oldSubLen = Hdr(kSubfieldLen);
    const uint32_t oldTxtLen = Hdr(kTxtLen);
    const int64_t hdrSize = HdrFile.Size();
    const int64_t txtSize = TxtFile.Size();
    SetHdr(kSubfieldLen, static_cast<uint32_t>(sub.size()));
    SetHdr(kTxtLen, static_cast<uint32_t>(text.size()));
    SetHdr(kMsgIdCrc, msgIdCrc);
    SetHdr(kReplyCrc, replyCrc);
    SetHdr(kAttribute, AttrToJam(Attr) | AreaKindBit(Owner->AreaStyle()));

    int64_t hdrOfs, oldHdrOfs = -1;
    uint32_t number;
    if (isNew) {
        // The number follows the last index record, also when another program appended
        // meanwhile (the index was reloaded under the lock).
        number = static_cast<uint32_t>(LastMsgNum + 1);
        hdrOfs = hdrSize;
        SetHdr(kMsgNum, number);
        SetHdr(kTxtOffset, static_cast<uint32_t>(txtSize));
    } else {
        number = CurMsgNum;
        oldHdrOfs = HdrOfsOfMsgNum(number);
        // The header stays only when its subfields keep their length. Shorter ones written in
        // place would leave stale bytes between this header and the next, and the programs
        // that walk ".jhr" from header to header (to pack the base or rebuild its index) would
        // lose every message behind them; the old header, marked deleted, keeps its length.
        hdrOfs = sub.size() != oldSubLen ? hdrSize : oldHdrOfs;
        if (text.size() > oldTxtLen) SetHdr(kTxtOffset, static_cast<uint32_t>(txtSize));
    }
    CheckBase(number >= BaseMsgNum);
    // A new header goes at the end of the header file: the last header there must be whole,
    // or the new one would be taken for the rest of it.
    if (isNew && MaxHdrOffset >= 0) {
        uint8_t last[kMsgHeaderSize];
        ReadMsgHeaderAt(MaxHdrOffset, last);
        CheckBase(MaxHdrOffset + static_cast<int64_t>(kMsgHeaderSize) +
                      GetU32(last + kSubfieldLen) <=
                  hdrSize);
    }
    CheckBase(hdrOfs + kMsgHeaderSize + sub.size() <= 0xFFFFFFFFu &&
              Hdr(kTxtOffset) + static_cast<int64_t>(text.size()) <= 0xFFFFFFFFu);

    // The text and the header go first and the index record last, so that a base left by an
    // interrupted write still opens with what it held before.
    TxtFile.WriteAt(Hdr(kTxtOffset), text.data(), text.size());
    std::string record(reinterpret_cast<const char*>(MsgHeader.data()), kMsgHeaderSize);
    record += sub;
    HdrFile.WriteAt(hdrOfs, record.data(), record.size());
    uint8_t idx[8];
    PutU32(idx, userCrc);
    PutU32(idx + 4, static_cast<uint32_t>(hdrOfs));
    const int64_t k = static_cast<int64_t>(number) - BaseMsgNum;
    IdxFile.WriteAt(k * 8, idx, sizeof idx);

    if (isNew) {
        Count = static_cast<int32_t>(IndexRecs.size()) + 1;
        LastMsgNum = number;
        SetFixed(kFxActive, Fixed(kFxActive) + 1);
        IndexRecs.push_back({userCrc, static_cast<uint32_t>(hdrOfs), number});
        PosMap.resize(static_cast<size_t>(k + 1), -1);
        PosMap[static_cast<size_t>(k)] = Count;
        MsgNo = Count;
    } else {
        if (hdrOfs != oldHdrOfs) MarkDeleted(oldHdrOfs);
        if (const int p = PosOfMsgNum(number)) {
            IndexRecs[static_cast<size_t>(p - 1)].UserCrc = userCrc;
            IndexRecs[static_cast<size_t>(p - 1)].HdrOffset = static_cast<uint32_t>(hdrOfs);
            MsgNo = p;
        }
    }
    HdrOffset = hdrOfs;
    CurMsgNum = number;
    lock.Release();
    State = stCurrent;
}

void TJAMMsg::WriteHeader()
{
    if (State == stNew) {
        WriteMsg();
        return;
    }
    FTN_ASSERT(HdrOffset >= 0, "JAMMsg");
    CheckWritable();
    SetHdr(kAttribute, Hdr(kAttribute) | AttrToJam(Attr));
    HdrFile.WriteAt(HdrOffset, MsgHeader.data(), kMsgHeaderSize);
}

void TJAMMsg::MarkDeleted(int64_t offset)
{
    uint8_t h[kMsgHeaderSize];
    ReadMsgHeaderAt(offset, h);
    PutU32(h + kAttribute, GetU32(h + kAttribute) | kDeleted);
    PutU32(h + kTxtLen, 0);
    HdrFile.WriteAt(offset, h, sizeof h);
}

void TJAMMsg::Kill()
{
    if (State == stNone || State == stNew) {
        State = stNone;
        return;
    }
    TBaseLock<TJAMMsg> lock(*this);
    const int64_t ofs = HdrOfsOfMsgNum(CurMsgNum);
    // A message another program deleted meanwhile is gone already. The index record goes
    // first: a kill after it leaves the message deleted for every reader that goes by the
    // index, and the count is corrected at the next write.
    if (ofs >= 0) {
        const uint8_t gone[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        IdxFile.WriteAt((static_cast<int64_t>(CurMsgNum) - BaseMsgNum) * 8, gone, sizeof gone);
        MarkDeleted(ofs);
        LoadIndex();
        Count = static_cast<int32_t>(IndexRecs.size());
    }
    HdrOffset = -1;
    lock.Release();
    State = stNone;
}

// ---------------------------------------------------------------------------------------------
// Header fields

TDateTime TJAMMsg::GetDateWritten()
{
    return UnixToDateTime(Hdr(kDateWritten));
}

void TJAMMsg::SetDateWritten(TDateTime value)
{
    SetHdr(kDateWritten, static_cast<uint32_t>(DateTimeToUnix(value)));
}

TDateTime TJAMMsg::GetDateArrived()
{
    const uint32_t v = Hdr(kDateProcessed);
    return v == 0 ? 0 : UnixToDateTime(v);
}

void TJAMMsg::SetDateArrived(TDateTime value)
{
    SetHdr(kDateProcessed, value == 0 ? 0 : static_cast<uint32_t>(DateTimeToUnix(value)));
}

int TJAMMsg::GetReplyTo()
{
    return PosOfMsgNum(Hdr(kReplyTo));
}

void TJAMMsg::SetReplyTo(int n)
{
    SetHdr(kReplyTo, n == 0 ? 0 : MsgNumOfPos(n));
}

int TJAMMsg::GetTimesRead()
{
    return static_cast<int>(Hdr(kTimesRead));
}

void TJAMMsg::SetTimesRead(int n)
{
    SetHdr(kTimesRead, static_cast<uint32_t>(n));
}

void TJAMMsg::CopyTo(TMailMsg* dest)
{
    TMailMsg::CopyTo(dest);
    if (auto* d = dynamic_cast<TJAMMsg*>(dest)) {
        d->SetHdr(kDateReceived, Hdr(kDateReceived));
        d->SetHdr(kPasswordCrc, Hdr(kPasswordCrc));
        d->SetHdr(kCost, Hdr(kCost));
    }
}

// ---------------------------------------------------------------------------------------------
// Replies

void TJAMMsg::BuildReplyChain()
{
    ReplyChain.clear();
    ReplyCount = 0;
    if (HdrOffset < 0) return;
    // A damaged base may link replies in a circle; each position is taken once.
    std::vector<bool> seen(IndexRecs.size() + 1, false);
    uint32_t number = Hdr(kReply1st);
    for (;;) {
        const int p = PosOfMsgNum(number);
        if (p == 0 || seen[static_cast<size_t>(p)]) break;
        seen[static_cast<size_t>(p)] = true;
        ReplyChain.push_back(p);
        ++ReplyCount;
        uint8_t h[kMsgHeaderSize];
        ReadMsgHeaderAt(IndexRecs[static_cast<size_t>(p - 1)].HdrOffset, h);
        number = GetU32(h + kReplyNext);
    }
}

int TJAMMsg::GetReplyCount()
{
    if (ReplyCount < 0) BuildReplyChain();
    return ReplyCount;
}

int TJAMMsg::GetReply(int i)
{
    if (ReplyCount < 0) BuildReplyChain();
    return i >= 1 && i <= ReplyCount ? ReplyChain[static_cast<size_t>(i - 1)] : 0;
}

void TJAMMsg::AddReply(int p)
{
    if (ReplyCount < 0) BuildReplyChain();
    const uint32_t number = MsgNumOfPos(p);
    if (!ReplyChain.empty()) {
        CheckWritable();
        const int64_t ofs = IndexRecs[static_cast<size_t>(ReplyChain.back() - 1)].HdrOffset;
        uint8_t h[kMsgHeaderSize];
        ReadMsgHeaderAt(ofs, h);
        PutU32(h + kReplyNext, number);
        HdrFile.WriteAt(ofs, h, sizeof h);
    } else {
        SetHdr(kReply1st, number);
    }
    ++ReplyCount;
    ReplyChain.push_back(p);
}

// ---------------------------------------------------------------------------------------------
// Last read

void TJAMMsg::SetUserName(const std::string& name)
{
    // The stored names are in the base's code page (not the set of the message read last); so
    // is the name whose CRC finds the record.
    UserCrc = LowerCrc(Owner->OEMConvert() ? Owner->CodePage().FromUtf8(name) : name);
    FindLastRead();
}

void TJAMMsg::FindLastRead()
{
    LastReadRecPos = -1;
    lastReadRecFresh_ = false;
    if (UserCrc == kNone || !LrdFile.IsOpen()) return;
    const int64_t records = LrdFile.Size() / 16;
    constexpr int64_t kChunkRecords = 256;
    std::vector<uint8_t> chunk;
    for (int64_t k = 0; k < records; k += kChunkRecords) {
        const size_t n = static_cast<size_t>(std::min(kChunkRecords, records - k));
        chunk.resize(n * 16);
        if (!LrdFile.ReadExact(k * 16, chunk.data(), chunk.size())) return;
        for (size_t i = 0; i < n; ++i)
            if (GetU32(&chunk[i * 16]) == UserCrc) {
                LastReadRecPos = (k + static_cast<int64_t>(i)) * 16;
                // The record just read serves the next GetLastRead, so that opening and
                // asking for the last read (as a count does) reads the file once.
                std::memcpy(lastReadRec_.data(), &chunk[i * 16], 16);
                lastReadRecFresh_ = true;
                return;
            }
    }
}

int TJAMMsg::GetLastRead()
{
    if (LastReadRecPos < 0) return 0;
    uint8_t rec[16];
    if (lastReadRecFresh_) {
        std::memcpy(rec, lastReadRec_.data(), sizeof rec);
        lastReadRecFresh_ = false;
    } else if (!LrdFile.ReadExact(LastReadRecPos, rec, sizeof rec)) {
        return 0;
    }
    const int64_t number = GetU32(rec + 8);
    // A last-read number that was deleted, or purged beyond the end, still means that every
    // message up to it was read: the position is that of the last message at or before it.
    if (number < BaseMsgNum || Count == 0) return 0;
    if (number > LastMsgNum) return Count;
    for (int64_t k = number - BaseMsgNum; k >= 0; --k)
        if (PosMap[static_cast<size_t>(k)] >= 0) return PosMap[static_cast<size_t>(k)];
    return 0;
}

void TJAMMsg::SetLastRead(int n)
{
    // A base that does not exist yet has nothing to mark read, and no file is made for it.
    if (UserCrc == kNone || Missing) return;
    lastReadRecFresh_ = false;
    TBaseLock<TJAMMsg> lock(*this);
    OpenLastReadForWriting();
    if (LastReadRecPos < 0) FindLastRead();
    uint8_t rec[16] = {};
    if (LastReadRecPos < 0 || !LrdFile.ReadExact(LastReadRecPos, rec, sizeof rec)) {
        const int64_t size = LrdFile.Size();
        if (LastReadRecPos < 0) LastReadRecPos = (size + 15) / 16 * 16;
        std::memset(rec, 0, sizeof rec);
        PutU32(rec, UserCrc);
        PutU32(rec + 4, UserCrc);
    }
    const uint32_t number = MsgNumOfPos(n);
    PutU32(rec + 8, number);
    if (number > GetU32(rec + 12)) PutU32(rec + 12, number);
    LrdFile.WriteAt(LastReadRecPos, rec, sizeof rec);
    lock.Release();
}

}  // namespace ftn
