#include "SqMsg.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "ByteCursor.h"

namespace ftn {

namespace {

// Base header fields.
constexpr size_t bhLength = 0, bhNumMsg = 4, bhHighMsg = 8, bhSkipMsg = 12, bhUid = 20, bhBase = 24,
                 bhBeginFrame = 104, bhLastFrame = 108, bhFreeFrame = 112, bhLastFreeFrame = 116,
                 bhEndFrame = 120, bhMaxMsg = 124, bhSzSqhdr = 130;
constexpr size_t kBaseNameSize = 80;

// Message header fields.
constexpr size_t mhAttr = 0, mhFrom = 4, mhTo = 40, mhSubject = 76, mhOrig = 148, mhDest = 156,
                 mhDateWritten = 164, mhDateArrived = 168, mhReplyTo = 174, mhReplies = 178,
                 mhUMsgId = 214, mhDateText = 218;
constexpr size_t kDateTextSize = 20;
constexpr int kMaxReplies = 9;
static_assert(std::tuple_size_v<decltype(TStoredMsg::Replies)> == kMaxReplies);

constexpr uint32_t kAttrReceived = 0x00000004;
constexpr uint32_t kAttrScanned = 0x00010000;
constexpr uint32_t kAttrUid = 0x00020000;
constexpr uint32_t kAttrRead = 0x00080000;
constexpr uint32_t kAttrLocked = 0x40000000;
constexpr uint32_t kHashReceived = 0x80000000;

constexpr int64_t kMaxMessages = 0x1000000;
// Offsets are dwords compared as signed numbers by other readers; the data file stays below.
constexpr int64_t kMaxDataSize = 0x7FFFFFFF;

// The Squish attribute bit of a member, 0 for the members kept in a FLAGS kludge.
uint32_t SquishBit(int member)
{
    if (member <= maFileUpdateRequest) return MsgAttrInfo[member].MsgBit;
    if (member == maScanned) return kAttrScanned;
    if (member == maLocked) return kAttrLocked;
    return 0;
}

// Frame header fields.
constexpr size_t fhId = 0, fhNextFrame = 4, fhPrevFrame = 8, fhFrameLength = 12, fhMsgLength = 16,
                 fhCLen = 20, fhFrameType = 24, fhReserved = 26;
static_assert(fhReserved + 2 == TSquishMsg::kFrameHeaderSize);

// Index record fields.
constexpr size_t irOfs = 0, irUMsgId = 4, irHash = 8;
static_assert(irHash + 4 == TSquishMsg::kIndexRecSize);

TSqFrameHeader ParseFrame(const uint8_t* p)
{
    TSqFrameHeader h;
    h.Id = GetU32(p + fhId);
    h.NextFrame = GetU32(p + fhNextFrame);
    h.PrevFrame = GetU32(p + fhPrevFrame);
    h.FrameLength = GetU32(p + fhFrameLength);
    h.MsgLength = GetU32(p + fhMsgLength);
    h.CLen = GetU32(p + fhCLen);
    h.FrameType = GetU16(p + fhFrameType);
    h.Reserved = GetU16(p + fhReserved);
    return h;
}

void PutFrame(uint8_t* p, const TSqFrameHeader& h)
{
    PutU32(p + fhId, h.Id);
    PutU32(p + fhNextFrame, h.NextFrame);
    PutU32(p + fhPrevFrame, h.PrevFrame);
    PutU32(p + fhFrameLength, h.FrameLength);
    PutU32(p + fhMsgLength, h.MsgLength);
    PutU32(p + fhCLen, h.CLen);
    PutU16(p + fhFrameType, h.FrameType);
    PutU16(p + fhReserved, h.Reserved);
}

// One index record from the kIndexRecSize bytes at `p`, and back.
TSqIndexRec GetIndexRec(const uint8_t* p)
{
    return {GetU32(p + irOfs), GetU32(p + irUMsgId), GetU32(p + irHash)};
}

void PutIndexRec(uint8_t* p, const TSqIndexRec& r)
{
    PutU32(p + irOfs, r.Ofs);
    PutU32(p + irUMsgId, r.UMsgId);
    PutU32(p + irHash, r.Hash);
}

// Where index record `i` (0-based) starts in the index file.
int64_t IndexRecPos(int64_t i)
{
    return i * static_cast<int64_t>(TSquishMsg::kIndexRecSize);
}

// The text of a zero-terminated field of `n` bytes.
std::string_view ZField(const uint8_t* p, size_t n)
{
    const auto* c = reinterpret_cast<const char*>(p);
    const void* z = std::memchr(c, 0, n);
    return std::string_view(c, z ? static_cast<size_t>(static_cast<const char*>(z) - c) : n);
}

int32_t Signed(uint32_t v)
{
    return static_cast<int32_t>(v);
}

}  // namespace

// The rules are compared as the format's other readers compare them, as signed numbers.
const char* TSquishMsg::BaseHeaderFault(const std::array<uint8_t, kBaseHeaderSize>& header)
{
    const uint8_t* p = header.data();
    const int64_t num = Signed(GetU32(p + bhNumMsg));
    const int64_t high = Signed(GetU32(p + bhHighMsg));
    const int64_t uid = Signed(GetU32(p + bhUid));
    const int64_t end = Signed(GetU32(p + bhEndFrame));
    const uint16_t length = GetU16(p + bhLength);
    if (high < num) return "highest message number below the number of messages";
    if (uid + 1 < num) return "next UMSGID below the number of messages";
    if (uid + 1 < high) return "next UMSGID below the highest message number";
    if (num > kMaxMessages) return "more than 16777216 messages";
    if (high != num) return "highest message number not the number of messages";
    if (length < kBaseHeaderSize) return "header length below 256";
    if (length >= 1024) return "header length of 1024 or more";
    if (end < Signed(GetU32(p + bhBeginFrame))) return "first frame beyond the end of data";
    if (end < Signed(GetU32(p + bhLastFrame))) return "last frame beyond the end of data";
    if (end < Signed(GetU32(p + bhFreeFrame))) return "first free frame beyond the end of data";
    if (end < Signed(GetU32(p + bhLastFreeFrame))) return "last free frame beyond the end of data";
    if (end == 0) return "end of data is 0";
    // A negative count, an end of data inside the base header, and frame headers shorter than
    // their 28 bytes would make the writers overwrite the header or the frames.
    if (num < 0) return "negative number of messages";
    if (end < static_cast<int64_t>(kBaseHeaderSize)) return "end of data inside the base header";
    if (GetU16(p + bhSzSqhdr) < kFrameHeaderSize) return "frame header size below 28";
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Opening

TSquishMsg::TSquishMsg(TMsgBase* owner, const std::string& path) : TMailMsg(owner, path)
{
    BasePath = path;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        path.size() - dot == 4 && strncasecmp(path.c_str() + dot, ".SQ", 3) == 0)
        BasePath = path.substr(0, dot);

    // Each file is opened by its usual name at once: no lookup by name before the open, and a
    // base opened for reading only is never opened for writing.
    const bool forUpdate = !(Owner && Owner->OpenReadOnly());
    bool dataReadOnly = !forUpdate, indexReadOnly = !forUpdate;
    const auto openData = [&] {
        const bool found = DataFile.OpenExt(BasePath, ".sqd", forUpdate, dataReadOnly);
        // The size it has now, not after the index was looked for: a creator between the two
        // would make a base being created look damaged.
        if (found) DataFile.SizeAtOpen();
        if (!found && errno != ENOENT)
            throw EMBError(Format("Cannot open Squish message base file %s",
                                  ResolveExt(BasePath, ".SQD").c_str()));
        return found;
    };
    bool haveData = openData();
    const bool haveIndex = IndexFile.OpenExt(BasePath, ".sqi", forUpdate, indexReadOnly);
    if (haveIndex) IndexFile.SizeAtOpen();
    if (!haveIndex && errno != ENOENT)
        throw EMBError(Format("Cannot open Squish message base index file %s",
                              ResolveExt(BasePath, ".SQI").c_str()));
    // A writer creating the base makes the data file before the index, so an index found after
    // the data file was missing may belong to a base that came into being between the two
    // opens; its data file is then there at a second look. Only a data file still missing
    // means a damaged base.
    if (!haveData && haveIndex) haveData = openData();
    ReadOnly = dataReadOnly || indexReadOnly;
    // A data file of 0 bytes is what a creation killed before its header leaves; it holds no
    // message, so the base reads as not yet created.
    const bool emptyData =
        haveData && DataFile.SizeAtOpen() == 0 && (!haveIndex || IndexFile.SizeAtOpen() == 0);
    Count = 0;
    MsgNo = 0;
    LockCount = 0;
    if ((!haveData || emptyData) && !haveIndex) {
        // Nothing exists yet: the base reads as empty and only an append creates it, so that
        // counting and reading never leave files behind.
        DataFile.Close();
        Missing = true;
        return;
    }
    // A base that is only partly present is damaged; opening it must not replace what is left.
    if (!haveData)
        throw EMBError(Format("Cannot open Squish message base file %s",
                              ResolveExt(BasePath, ".SQD").c_str()));
    if (!haveIndex)
        throw EMBError(Format("Cannot open Squish message base index file %s",
                              ResolveExt(BasePath, ".SQI").c_str()));
    if (emptyData) {
        Missing = true;
        return;
    }
    dataSize_ = DataFile.SizeAtOpen();
    ReadBaseHeader(BaseHeader);
    Count = Signed(Hdr(bhHighMsg));
    FitCountToIndex();
}

// A writer killed in a delete leaves an index shorter than the header's count, or with its last
// record twice; the base is read as far as the index holds, and the counts are corrected at
// the next write (RepairUnderLock).
//
// A small index is read whole here and kept as the loaded index: one read tells how many
// records there are and gives them all, which costs less than the size question and the reads
// of the search for the last read that would follow, and nothing reads it again. A large index
// is left on disk; one size question and one short read of its last two records fit the count.
void TSquishMsg::FitCountToIndex()
{
    Index.clear();
    IndexLoaded = false;
    const int64_t bytes = IndexRecPos(Count);
    if (bytes <= kIndexReadWhole) {
        const size_t got = ReadIndexInto(static_cast<size_t>(Count));
        Count = static_cast<int32_t>(got / kIndexRecSize);
        Index.resize(static_cast<size_t>(Count));
        if (Count >= 2 && std::memcmp(&Index[Count - 2], &Index[Count - 1], kIndexRecSize) == 0) {
            Count -= 1;
            Index.pop_back();
        }
        IndexLoaded = true;
        return;
    }
    const int64_t records = IndexFile.Size() / static_cast<int64_t>(kIndexRecSize);
    if (Count > records) Count = static_cast<int32_t>(records);
    if (Count >= 2) {
        uint8_t b[2 * kIndexRecSize];
        if (IndexFile.ReadExact(IndexRecPos(Count - 2), b, sizeof b) &&
            std::memcmp(b, b + kIndexRecSize, kIndexRecSize) == 0)
            Count -= 1;
    }
}

// Creates the files of a base that did not exist when it was opened. The data file is created
// without truncating, before the index, and locked before its header is written, so that
// writers creating the same base at once end with one header and every message: whoever takes
// the lock first writes the header, the others find it there and read it.
void TSquishMsg::CreateBase()
{
    const std::string dataPath = ResolveExt(BasePath, ".SQD");
    const std::string indexPath = ResolveExt(BasePath, ".SQI");
    const std::string folder = ExtractFileDir(BasePath);
    if (ExtractFileName(BasePath).empty() || !DirectoryExists(folder.empty() ? "." : folder))
        throw EMBError(Format("Cannot create Squish message base file %s", dataPath.c_str()));
    if (!DataFile.IsOpen() && !DataFile.Open(dataPath, TFile::fmOpenOrCreate))
        throw EMBError(Format("Cannot create Squish message base file %s", dataPath.c_str()));
    if (!IndexFile.IsOpen() && !IndexFile.Open(indexPath, TFile::fmOpenOrCreate))
        throw EMBError(
            Format("Cannot create Squish message base index file %s", indexPath.c_str()));
    {
        const TFileLock lock(DataFile, LockTimeoutMs);
        if (!lock.Held()) throw EMBError("The Squish message base is locked");
        if (DataFile.Size() == 0) {
            BaseHeader.fill(0);
            PutU16(BaseHeader.data() + bhLength, kBaseHeaderSize);
            SetHdr(bhUid, 1);
            PutField(BaseHeader.data() + bhBase, kBaseNameSize - 1, BasePath);
            SetHdr(bhEndFrame, kBaseHeaderSize);
            PutU16(BaseHeader.data() + bhSzSqhdr, kFrameHeaderSize);
            // The index is emptied first: its records mean nothing without a header.
            IndexFile.SetSize(0);
            DataFile.WriteAt(0, BaseHeader.data(), BaseHeader.size());
        } else {
            // Another writer created the base first and may have stored messages already.
            ReadBaseHeader(BaseHeader);
        }
        Count = Signed(Hdr(bhHighMsg));
        FitCountToIndex();
    }
    Missing = false;
}

void TSquishMsg::CheckWritable()
{
    if (ReadOnly)
        throw EMBError(Format("The Squish message base %s is read-only", BasePath.c_str()));
    if (Missing) CreateBase();
}

TSquishMsg::~TSquishMsg() = default;

uint32_t TSquishMsg::Hdr(size_t offset) const
{
    return GetU32(BaseHeader.data() + offset);
}
void TSquishMsg::SetHdr(size_t offset, uint32_t value)
{
    PutU32(BaseHeader.data() + offset, value);
}
uint32_t TSquishMsg::FrameHeaderSize() const
{
    return GetU16(BaseHeader.data() + bhSzSqhdr);
}
uint32_t TSquishMsg::MsgU32(size_t offset) const
{
    return GetU32(MsgHeader.data() + offset);
}
void TSquishMsg::SetMsgU32(size_t offset, uint32_t value)
{
    PutU32(MsgHeader.data() + offset, value);
}

void TSquishMsg::ReadBaseHeader(std::array<uint8_t, kBaseHeaderSize>& header)
{
    std::array<uint8_t, kBaseHeaderSize> h{};
    const char* fault = DataFile.ReadExact(0, h.data(), h.size()) ? BaseHeaderFault(h)
                                                                  : "file shorter than 256 bytes";
    if (fault) {
        DebugLogFmt("Squish message base header of %s is corrupt: %s", DataFile.Path().c_str(),
                    fault);
        Corrupt("Squish message base header is corrupt");
    }
    header = h;
}

void TSquishMsg::Corrupt(const std::string& text)
{
    State = stCorrupt;
    throw EMBError(text);
}

// ---------------------------------------------------------------------------------------------
// The index

void TSquishMsg::LoadIndex()
{
    if (IndexLoaded || Missing) return;
    const int64_t bytes = IndexRecPos(Count);
    // The size is checked before anything is allocated from the count of the base header.
    if (Count < 0 || IndexFile.Size() < bytes) Corrupt("Error reading Squish message base index");
    if (ReadIndexInto(static_cast<size_t>(Count)) != static_cast<size_t>(bytes))
        Corrupt("Error reading Squish message base index");
    IndexLoaded = true;
}

// Reads the first `records` records of the index file straight into Index (sized for them), the
// one buffer of the index; returns the bytes read.
size_t TSquishMsg::ReadIndexInto(size_t records)
{
    static_assert(sizeof(TSqIndexRec) == kIndexRecSize);
    Index.resize(records);
    if (records == 0) return 0;
    const size_t got = IndexFile.ReadAt(0, Index.data(), records * kIndexRecSize);
    if constexpr (std::endian::native != std::endian::little) {
        for (TSqIndexRec& r : Index) r = GetIndexRec(reinterpret_cast<const uint8_t*>(&r));
    }
    return got;
}

const TSqIndexRec& TSquishMsg::Rec(int p)
{
    FTN_ASSERT(p >= 1 && p <= Count, "SqMsg");
    LoadIndex();
    return Index[static_cast<size_t>(p - 1)];
}

uint32_t TSquishMsg::UidOfPos(int p)
{
    return Rec(p).UMsgId;
}

int TSquishMsg::PosOfUid(uint32_t u)
{
    if (Count <= 0) return 0;
    LoadIndex();
    // The numbers rise by one from message to message until one is deleted from the middle, and
    // a purge from the front keeps that: the position they would give is tried first.
    if (!Index.empty() && u >= Index.front().UMsgId) {
        const size_t guess = u - Index.front().UMsgId;
        if (guess < static_cast<size_t>(Count) && guess < Index.size() && Index[guess].UMsgId == u)
            return static_cast<int>(guess) + 1;
    }
    int low = 1, high = Count;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const uint32_t v = Index[static_cast<size_t>(middle - 1)].UMsgId;
        if (v == u) return middle;
        if (v < u)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

uint32_t TSquishMsg::SquishHash(std::string_view name)
{
    uint32_t h = 0;
    for (size_t i = 0; i < name.size() && i < 36 && name[i] != '\0'; ++i) {
        uint32_t c = static_cast<uint8_t>(name[i]);
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        h = (h << 4) + c;
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) h |= g >> 24;
    }
    return h & 0x7FFFFFFFu;
}

// Tossers mark a received message in its index record by bit 31 of the hash, so that a scan for
// unreceived mail needs the index alone.
uint32_t TSquishMsg::IndexHash() const
{
    const uint32_t hash = SquishHash(ZField(MsgHeader.data() + mhTo, 36));
    return (MsgU32(mhAttr) & kAttrReceived) ? hash | kHashReceived : hash;
}

// The position whose record holds this frame (and UMSGID, when the message has one); 0 when none.
int TSquishMsg::Locate(uint32_t ofs, uint32_t uid) const
{
    const auto matches = [&](const TSqIndexRec& r) {
        return r.Ofs == ofs && (uid == 0 || r.UMsgId == uid);
    };
    if (MsgNo >= 1 && MsgNo <= Count && matches(Index[static_cast<size_t>(MsgNo - 1)]))
        return MsgNo;
    for (size_t i = Index.size(); i-- > 0;)
        if (matches(Index[i])) return static_cast<int>(i) + 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Frames

TSqFrameHeader TSquishMsg::ReadFrameHeader(uint32_t offset)
{
    uint8_t b[kFrameHeaderSize];
    if (offset < kBaseHeaderSize || !ReadDataBytes(offset, b, sizeof b))
        Corrupt(Format("Invalid frame offset %lld", static_cast<long long>(offset)));
    const TSqFrameHeader h = ParseFrame(b);
    if (h.Id != kFrameId) Corrupt(Format("Invalid frame ID %x at offset %x", h.Id, offset));
    return h;
}

void TSquishMsg::WriteFrameHeader(uint32_t offset, TSqFrameHeader header, uint16_t type)
{
    FTN_ASSERT(header.Id == kFrameId, "SqMsg");
    header.FrameType = type;
    uint8_t b[kFrameHeaderSize];
    PutFrame(b, header);
    DataWrite(offset, b, sizeof b);
}

void TSquishMsg::DataWrite(int64_t pos, const void* buf, size_t len)
{
    if (LockCount == 0) {
        DataFile.WriteAt(pos, buf, len);
        return;
    }
    pending_.push_back({false, false, pos, std::string(static_cast<const char*>(buf), len)});
}

void TSquishMsg::IndexWrite(int64_t pos, const void* buf, size_t len)
{
    if (LockCount == 0) {
        IndexFile.WriteAt(pos, buf, len);
        return;
    }
    pending_.push_back({true, false, pos, std::string(static_cast<const char*>(buf), len)});
}

void TSquishMsg::IndexCut(int64_t size)
{
    if (LockCount == 0) {
        IndexFile.SetSize(size);
        return;
    }
    pending_.push_back({true, true, size, {}});
}

// The bytes of the data file as they will be once the pending writes are made; false when some
// of them lie beyond the file and no pending write gives them.
bool TSquishMsg::ReadDataBytes(int64_t pos, uint8_t* buf, size_t len)
{
    size_t got = DataFile.ReadAt(pos, buf, len);
    if (pending_.empty()) return got == len;
    std::vector<bool> known(len, false);
    std::fill_n(known.begin(), got, true);
    for (const TPendingWrite& w : pending_) {
        if (w.Index || w.Cut) continue;
        const int64_t from = std::max(pos, w.Pos);
        const int64_t to =
            std::min(pos + static_cast<int64_t>(len), w.Pos + static_cast<int64_t>(w.Bytes.size()));
        for (int64_t i = from; i < to; ++i) {
            buf[i - pos] = static_cast<uint8_t>(w.Bytes[static_cast<size_t>(i - w.Pos)]);
            known[static_cast<size_t>(i - pos)] = true;
        }
    }
    return std::all_of(known.begin(), known.end(), [](bool k) { return k; });
}

void TSquishMsg::Commit()
{
    std::vector<TPendingWrite> writes;
    writes.swap(pending_);
    for (const TPendingWrite& w : writes) {
        TFile& f = w.Index ? IndexFile : DataFile;
        if (w.Cut)
            f.SetSize(w.Pos);
        else
            f.WriteAt(w.Pos, w.Bytes.data(), w.Bytes.size());
    }
}

void TSquishMsg::Reload()
{
    try {
        ReadBaseHeader(BaseHeader);
        Count = Signed(Hdr(bhHighMsg));
        FitCountToIndex();
    } catch (const Exception&) {
        // The next lock reads the header again and reports what it finds.
        BaseHeader.fill(0);
    }
}

void TSquishMsg::FrameLengthError()
{
    Corrupt(Format("Invalid frame length (msg_length %d, clen %d, frame offset %X)",
                   Signed(FrameHeader.MsgLength), Signed(FrameHeader.CLen), FrameOfs));
}

// Whether a link of the frame points beyond the end of data. Another program may have appended
// frames since the header was read, so a link beyond the known end is checked once more against
// the header on disk before it counts as corrupt.
bool TSquishMsg::LinkBeyondEnd(const TSqFrameHeader& header)
{
    const auto beyond = [&](uint32_t end) {
        return header.NextFrame > end || header.PrevFrame > end;
    };
    if (!beyond(Hdr(bhEndFrame))) return false;
    std::array<uint8_t, kBaseHeaderSize> fresh{};
    if (!DataFile.ReadExact(0, fresh.data(), fresh.size()) || BaseHeaderFault(fresh)) return true;
    return beyond(GetU32(fresh.data() + bhEndFrame));
}

// The size the data file had when it was last asked answers for every read within it, so that
// reading a message asks the system nothing but the read. A range beyond it asks again, since
// another program (or this one) may have appended since; a file that shrank meanwhile gives a
// short read, which the callers check.
bool TSquishMsg::DataHolds(int64_t pos, uint64_t len)
{
    const auto within = [&] {
        return pos >= 0 && static_cast<uint64_t>(pos) + len <= static_cast<uint64_t>(dataSize_);
    };
    if (within()) return true;
    dataSize_ = DataFile.Size();
    return within();
}

std::string TSquishMsg::ReadData(int64_t pos, uint64_t len)
{
    std::string data;
    ReadDataInto(pos, len, data);
    return data;
}

void TSquishMsg::ReadDataInto(int64_t pos, uint64_t len, std::string& data)
{
    if (!DataHolds(pos, len)) FrameLengthError();
    data.resize(static_cast<size_t>(len));
    if (!DataFile.ReadExact(pos, data.data(), data.size())) FrameLengthError();
}

// ---------------------------------------------------------------------------------------------
// Reading

void TSquishMsg::ReadMsg(int n)
{
    State = stCurrent;
    BeginRead();
    // Until the headers are read there is nothing to load: a failed read leaves an empty body.
    Lines.clear();
    TextLoaded = true;
    KludgesLoaded = true;
    FrameOfs = 0;
    const uint32_t ofs = Rec(n).Ofs;
    if (ofs == 0) throw EMBError(Format("Unknown frame offset for message %i", n));

    // Frame header and message header come in one read.
    const uint32_t headerSize = FrameHeaderSize();
    std::vector<uint8_t>& buf = headerBuf_;
    buf.resize(headerSize + kMsgHeaderSize);
    const size_t got = ofs < kBaseHeaderSize ? 0 : DataFile.ReadAt(ofs, buf.data(), buf.size());
    if (got < kFrameHeaderSize)
        Corrupt(Format("Invalid frame offset %lld", static_cast<long long>(ofs)));
    TSqFrameHeader frame = ParseFrame(buf.data());
    if (frame.Id != kFrameId) Corrupt(Format("Invalid frame ID %x at offset %x", frame.Id, ofs));
    // What a message uses never reaches beyond its frame: the bytes after it belong to the
    // following frames (and would change when another message is stored there).
    frame.MsgLength = std::min(frame.MsgLength, frame.FrameLength);
    const uint16_t type = frame.FrameType;
    if (type == ftFree || type == ftReserved || type > ftUpdate || LinkBeyondEnd(frame))
        Corrupt(Format("Invalid frame header at offset %i", Signed(ofs)));
    if (type == ftUpdate) throw EMBError("The frame is being updated by another task");
    if (got < buf.size()) Corrupt(Format("Invalid frame header at offset %i", Signed(ofs)));
    std::copy_n(buf.begin() + headerSize, kMsgHeaderSize, MsgHeader.begin());
    FrameOfs = ofs;
    FrameHeader = frame;
    ControlPos = static_cast<int64_t>(ofs) + headerSize + kMsgHeaderSize;
    TextLoaded = false;
    KludgesLoaded = false;

    const uint8_t* mh = MsgHeader.data();
    const uint32_t attr = MsgU32(mhAttr);
    Attr = TMsgAttrs();
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (const uint32_t bit = SquishBit(i); bit && (attr & bit))
            Attr.Include(static_cast<TMsgAttr>(i));
    const auto word = [&](size_t off) { return static_cast<int16_t>(GetU16(mh + off)); };
    FromAddr = TFidoAddr::CreateFromNumbers(word(mhOrig), word(mhOrig + 2), word(mhOrig + 4),
                                            word(mhOrig + 6), DefaultAka());
    ToAddr = TFidoAddr::CreateFromNumbers(word(mhDest), word(mhDest + 2), word(mhDest + 4),
                                          word(mhDest + 6), DefaultAka());
    // The stamps are read so that midnight is a time: the writer stores it as a time word of 0.
    DateWritten = DosStampToDateTime(GetU16(mh + mhDateWritten), GetU16(mh + mhDateWritten + 2));
    DateArrived = DosStampToDateTime(GetU16(mh + mhDateArrived), GetU16(mh + mhDateArrived + 2));

    const std::string_view from = ZField(mh + mhFrom, 36), to = ZField(mh + mhTo, 36),
                           subject = ZField(mh + mhSubject, 72);
    // Plain ASCII reads the same in every set; names in 8-bit characters need the set that the
    // CHRS kludge of the control information names, so that is read now rather than on demand.
    const auto eightBit = [](std::string_view t) {
        return std::any_of(t.begin(), t.end(), [](char c) { return (c & 0x80) != 0; });
    };
    if (HonoursCharsetKludge() && (eightBit(from) || eightBit(to) || eightBit(subject)))
        ReadControlForCharset();
    FromName = FieldFromOem(from, 36);
    ToName = FieldFromOem(to, 36);
    Subject = FieldFromOem(subject, 72);
}

bool TSquishMsg::PeekStored(int n, TStoredMsg& out, unsigned parts)
{
    const bool withControl = (parts & TStoredMsg::pkControl) != 0;
    const bool withText = (parts & TStoredMsg::pkText) != 0;
    // Whatever ReadMsg or ReadStoredBody would check, and fail on, is left for them to report.
    const uint32_t ofs = Rec(n).Ofs;
    if (ofs < kBaseHeaderSize) return false;
    const auto lend = [this](int64_t at, size_t len, std::string& copy) {
        std::string_view v = DataFile.ViewAt(at, len);
        if (v.data()) return v;
        copy.resize(len);
        copy.resize(DataFile.ReadAt(at, copy.data(), len));
        return std::string_view(copy);
    };
    const uint32_t headerSize = FrameHeaderSize();
    const std::string_view head = lend(ofs, headerSize + kMsgHeaderSize, peekHeader_);
    if (head.size() != headerSize + kMsgHeaderSize) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(head.data());
    TSqFrameHeader frame = ParseFrame(p);
    if (frame.Id != kFrameId) return false;
    frame.MsgLength = std::min(frame.MsgLength, frame.FrameLength);
    const uint16_t type = frame.FrameType;
    if (type == ftFree || type == ftReserved || type > ftUpdate || LinkBeyondEnd(frame))
        return false;
    if (type == ftUpdate) return false;
    const uint8_t* mh = p + headerSize;

    out.Clear();
    out.FromName = ZField(mh + mhFrom, 36);
    out.ToName = ZField(mh + mhTo, 36);
    out.Subject = ZField(mh + mhSubject, 72);
    if (parts & TStoredMsg::pkLinks) {
        // As GetReplyTo, GetReplyCount and GetReply give them.
        const auto position = [&](size_t off) {
            const uint32_t u = GetU32(mh + off);
            return u != 0 ? PosOfUid(u) : 0;
        };
        out.ReplyTo = position(mhReplyTo);
        for (int i = 0; i < kMaxReplies; ++i)
            if (GetU32(mh + mhReplies + 4 * static_cast<size_t>(i)) != 0) ++out.ReplyCount;
        for (int i = 0; i < out.ReplyCount; ++i)
            out.Replies[static_cast<size_t>(i)] = position(mhReplies + 4 * static_cast<size_t>(i));
        out.DateWritten =
            DosStampToDateTime(GetU16(mh + mhDateWritten), GetU16(mh + mhDateWritten + 2));
        out.Links = true;
    }
    const auto eightBit = [](std::string_view t) {
        return std::any_of(t.begin(), t.end(), [](char c) { return (c & 0x80) != 0; });
    };
    if (!withControl && !withText &&
        !(HonoursCharsetKludge() &&
          (eightBit(out.FromName) || eightBit(out.ToName) || eightBit(out.Subject)))) {
        out.Charset = CharsetFor(nullptr);
        return true;
    }
    const uint64_t clen = frame.CLen;
    const int64_t textLength = static_cast<int64_t>(frame.MsgLength) - static_cast<int64_t>(clen) -
                               static_cast<int64_t>(kMsgHeaderSize);
    if (textLength < 0) return false;
    const int64_t controlPos = static_cast<int64_t>(ofs) + headerSize + kMsgHeaderSize;
    const uint64_t len = withText ? clen + static_cast<uint64_t>(textLength) : clen;
    if (!DataHolds(controlPos, len)) return false;
    const std::string_view body = lend(controlPos, static_cast<size_t>(len), peekBody_);
    if (body.size() != len) return false;
    const std::string_view control = body.substr(0, clen);
    if (control.size() > 1 && control[0] != '\x01') return false;
    out.Charset = CharsetFor(
        HonoursCharsetKludge() ? FindCharsetKludge(control, Owner->IbmPcCodePage()) : nullptr);
    if (withControl) out.Control = control;
    if (withText) out.Text = body.substr(clen);
    return true;
}

// Reads the control information of the message just read for its CHRS kludge and keeps it as
// the loaded kludges. Damaged control information is left for ReadKludges to report when the
// kludges are asked for, as for a message with plain ASCII names.
void TSquishMsg::ReadControlForCharset()
{
    const uint64_t clen = FrameHeader.CLen;
    if (clen + kMsgHeaderSize > FrameHeader.MsgLength || !DataHolds(ControlPos, clen)) return;
    std::string control(static_cast<size_t>(clen), '\0');
    if (!DataFile.ReadExact(ControlPos, control.data(), control.size())) return;
    if (control.size() > 1 && control[0] != '\x01') return;
    ApplyControl(control);
}

// Splits the control information at its 0x01 bytes into kludge lines. Writers store it with or
// without the final zero byte; both end the same way.
void TSquishMsg::ApplyControl(std::string_view control)
{
    DebugLog("TSquishMsg.ReadKludges");
    ChooseCharset(control);
    Lines.clear();
    if (control.size() > 1) {
        if (control[0] != '\x01') throw EMBError("Invalid control information");
        const size_t zero = control.find('\0');
        if (zero != std::string_view::npos) control = control.substr(0, zero);
        size_t start = 1;
        while (start <= control.size()) {
            size_t next = control.find('\x01', start);
            if (next == std::string_view::npos) next = control.size();
            if (next > start)
                Lines.push_back("\x01" + FromOem(control.substr(start, next - start)));
            start = next + 1;
        }
    }
    if (AreaStyle == asNetmail) ParseControlKludges();
    KludgesLoaded = true;
    TextLoaded = false;
}

void TSquishMsg::ReadKludges()
{
    FTN_ASSERT(FrameOfs != 0, "SqMsg");
    if (static_cast<uint64_t>(FrameHeader.CLen) + kMsgHeaderSize > FrameHeader.MsgLength)
        FrameLengthError();
    ApplyControl(ReadData(ControlPos, FrameHeader.CLen));
}

void TSquishMsg::ReadText()
{
    FTN_ASSERT(FrameOfs != 0, "SqMsg");
    const int64_t textLength = static_cast<int64_t>(FrameHeader.MsgLength) - FrameHeader.CLen -
                               static_cast<int64_t>(kMsgHeaderSize);
    if (textLength < 0) FrameLengthError();
    if (!KludgesLoaded) {
        // Control information and text lie together; one read fetches both.
        const std::string data =
            ReadData(ControlPos, FrameHeader.CLen + static_cast<uint64_t>(textLength));
        ApplyControl(std::string_view(data).substr(0, FrameHeader.CLen));
        SetTextFromBuffer(std::string_view(data).substr(FrameHeader.CLen));
    } else {
        SetTextFromBuffer(
            ReadData(ControlPos + FrameHeader.CLen, static_cast<uint64_t>(textLength)));
    }
    TextLoaded = true;
}

bool TSquishMsg::ReadStoredBody(std::string& stored)
{
    stored.clear();
    if (TextLoaded || FrameOfs == 0) return false;
    const uint64_t clen = FrameHeader.CLen;
    const int64_t textLength = static_cast<int64_t>(FrameHeader.MsgLength) -
                               static_cast<int64_t>(clen) - static_cast<int64_t>(kMsgHeaderSize);
    // What would make ReadText fail is left for it to report.
    if (textLength < 0) return false;
    if (KludgesLoaded) {
        ReadDataInto(ControlPos + static_cast<int64_t>(clen), static_cast<uint64_t>(textLength),
                     stored);
        return true;
    }
    ReadDataInto(ControlPos, clen + static_cast<uint64_t>(textLength), stored);
    const std::string_view control = std::string_view(stored).substr(0, clen);
    if (control.size() > 1 && control[0] != '\x01') return false;
    if (AreaStyle == asNetmail) {
        // The control kludges of a netmail set the addresses, and one that does not parse is an
        // error of the read: they are applied as ReadText applies them.
        ApplyControl(control);
        stored.erase(0, clen);
    } else {
        ChooseCharset(control);
    }
    return true;
}

void TSquishMsg::SetReadAhead(bool on)
{
    DataFile.SetReadAhead(on ? TMsgBase::kReadAheadWindow : 0);
}

// ---------------------------------------------------------------------------------------------
// Fields

void TSquishMsg::InitNew()
{
    TMailMsg::InitNew();
    DateWritten = Now();
    DateArrived = 0;
    MsgHeader.fill(0);
    FrameHeader = TSqFrameHeader();
    FrameOfs = 0;
    ControlPos = 0;
}

TDateTime TSquishMsg::GetDateWritten()
{
    return DateWritten;
}

void TSquishMsg::SetDateWritten(TDateTime value)
{
    DateWritten = value;
    std::memset(MsgHeader.data() + mhDateText, 0, kDateTextSize);
}

TDateTime TSquishMsg::GetDateArrived()
{
    return DateArrived;
}

void TSquishMsg::SetDateArrived(TDateTime value)
{
    DateArrived = value;
}

int TSquishMsg::GetReplyTo()
{
    const uint32_t u = MsgU32(mhReplyTo);
    return u != 0 ? PosOfUid(u) : 0;
}

void TSquishMsg::SetReplyTo(int n)
{
    SetMsgU32(mhReplyTo, UidOfPos(n));
}

int TSquishMsg::GetReply(int i)
{
    if (i < 1 || i > kMaxReplies) return 0;
    const uint32_t u = MsgU32(mhReplies + 4 * static_cast<size_t>(i - 1));
    return u != 0 ? PosOfUid(u) : 0;
}

int TSquishMsg::GetReplyCount()
{
    int count = 0;
    for (int i = 0; i < kMaxReplies; ++i)
        if (MsgU32(mhReplies + 4 * static_cast<size_t>(i)) != 0) ++count;
    return count;
}

void TSquishMsg::AddReply(int n)
{
    const uint32_t u = UidOfPos(n);
    for (int i = 0; i < kMaxReplies; ++i) {
        const size_t off = mhReplies + 4 * static_cast<size_t>(i);
        if (MsgU32(off) == 0) {
            SetMsgU32(off, u);
            return;
        }
    }
}

bool TSquishMsg::LinkToOriginal()
{
    const uint32_t original = MsgU32(mhReplyTo), reply = MsgU32(mhUMsgId);
    if (FrameOfs == 0 || original == 0 || reply == 0 || original == reply) return false;
    const uint32_t ownOfs = FrameOfs;
    bool linked = false;
    // The original's header is read again under the lock: a tosser may have linked other
    // replies to it since it was read. Only the one slot is written.
    TBaseLock<TSquishMsg> lock(*this);
    if (const int pos = PosOfUid(original); pos != 0) {
        const uint32_t ofs = Index[static_cast<size_t>(pos - 1)].Ofs;
        const TSqFrameHeader frame = ReadFrameHeader(ofs);
        const int64_t at = static_cast<int64_t>(ofs) + FrameHeaderSize();
        std::array<uint8_t, kMsgHeaderSize> h{};
        if (frame.FrameType != ftNormal || frame.MsgLength < kMsgHeaderSize ||
            !ReadDataBytes(at, h.data(), h.size()))
            Corrupt(Format("Invalid frame header at offset %i", Signed(ofs)));
        int slot = -1;
        for (int i = 0; i < kMaxReplies && !linked; ++i) {
            const uint32_t u = GetU32(h.data() + mhReplies + 4 * static_cast<size_t>(i));
            if (u == reply)
                linked = true;
            else if (slot < 0 && (u == 0 || PosOfUid(u) == 0))
                slot = i;
        }
        if (!linked && slot >= 0) {
            uint8_t b[4];
            PutU32(b, reply);
            DataWrite(at + mhReplies + 4 * slot, b, sizeof b);
            linked = true;
        }
    }
    lock.Release();
    // The lock may have taken in messages another program added or removed.
    if (const int own = Locate(ownOfs, reply); own != 0) MsgNo = own;
    return linked;
}

int TSquishMsg::GetTimesRead()
{
    return (MsgU32(mhAttr) & kAttrRead) ? 1 : 0;
}

void TSquishMsg::SetTimesRead(int n)
{
    const uint32_t attr = MsgU32(mhAttr);
    SetMsgU32(mhAttr, n > 0 ? attr | kAttrRead : attr & ~kAttrRead);
}

void TSquishMsg::ConvertFields(bool withKludges)
{
    uint8_t* mh = MsgHeader.data();
    const TMsgAttrs attrs = GetAttr();
    uint32_t mapped = 0, value = 0, storedMembers = 0;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (const uint32_t bit = SquishBit(i)) {
            mapped |= bit;
            storedMembers |= 1u << i;
            if (attrs.Has(static_cast<TMsgAttr>(i))) value |= bit;
        }
    SetMsgU32(mhAttr, (MsgU32(mhAttr) & ~mapped) | value);
    if (withKludges) BuildControlKludges(ExtraFlagsText(attrs, storedMembers));
    PutField(mh + mhFrom, 36, FieldToOem(FromName, 36));
    PutField(mh + mhTo, 36, FieldToOem(ToName, 36));
    PutField(mh + mhSubject, 72, FieldToOem(Subject, 72));
    const TFidoAddr& from = GetFromAddr();
    const TFidoAddr& to = GetToAddr();
    const int16_t numbers[8] = {from.Zone, from.Net, from.Node, from.Point,
                                to.Zone,   to.Net,   to.Node,   to.Point};
    for (size_t i = 0; i < 8; ++i) PutU16(mh + mhOrig + 2 * i, static_cast<uint16_t>(numbers[i]));
    PutU16(mh + mhDateWritten, DateTimeToDosDate(DateWritten));
    PutU16(mh + mhDateWritten + 2, DateTimeToDosTime(DateWritten));
    PutU16(mh + mhDateArrived, DateTimeToDosDate(DateArrived));
    PutU16(mh + mhDateArrived + 2, DateTimeToDosTime(DateArrived));
    if (mh[mhDateText] == 0) PutField(mh + mhDateText, kDateTextSize, MsgDateText(DateWritten));
}

// Converts the fields and returns what follows the message header: the leading kludge lines as
// control information (or a lone 0x01) and a zero byte, then the other lines each ended by a
// carriage return, and a zero byte.
std::string TSquishMsg::BuildBody(uint32_t& clen)
{
    ConvertFields(true);
    const TStringList& lines = GetLines();
    std::string body;
    size_t i = 0;
    // A netmail reading parses the address kludges of the control information: one whose value
    // does not parse (in a text a peer wrote) ends the control information and stays in the
    // text with what follows, so that storing the message never makes it unreadable.
    const auto control = [this](const std::string& line) {
        if (line.empty() || line[0] != '\x01') return false;
        try {
            TFidoAddr from, to;
            ApplyAddressKludge(line.substr(1), from, to, DefaultAka());
            return true;
        } catch (const Exception&) {
            return false;
        }
    };
    for (; i < lines.size() && control(lines[i]); ++i) body += ToOem(lines[i]);
    if (body.empty()) body = "\x01";
    body += '\0';
    clen = static_cast<uint32_t>(body.size());
    // An empty text reads back as one empty line; that line is stored as the empty text again,
    // so that a message read and written unchanged still fits its frame.
    if (i + 1 == lines.size() && lines[i].empty()) ++i;
    for (; i < lines.size(); ++i) {
        body += ToOem(lines[i]);
        body += '\r';
    }
    body += '\0';
    if (body.size() + kMsgHeaderSize > static_cast<size_t>(kMaxDataSize) / 2)
        throw EMBError("Message is too large for a Squish message base");
    return body;
}

// ---------------------------------------------------------------------------------------------
// Locking

void TSquishMsg::LockBase()
{
    if (LockCount == 0) {
        CheckWritable();
        if (!DataFile.Lock(LockTimeoutMs)) throw EMBError("The Squish message base is locked");
        pending_.clear();
        chainChecked_ = false;
        // The checks and the repairs below stage their writes like the operation that follows.
        LockCount = 1;
        try {
            std::array<uint8_t, kBaseHeaderSize> fresh{};
            ReadBaseHeader(fresh);
            // Another program changed the base since it was read: take its messages in before
            // anything is written, so that writing the index back keeps them. The index is read
            // under the lock, where no other writer is half-way through changing it.
            if (fresh != BaseHeader) {
                BaseHeader = fresh;
                Count = Signed(Hdr(bhHighMsg));
                FitCountToIndex();
            }
            LoadIndex();
            RepairUnderLock();
        } catch (...) {
            LockCount = 0;
            const bool changed = !pending_.empty() || repairPending_;
            pending_.clear();
            repairPending_ = false;
            if (changed) Reload();
            DataFile.Unlock();
            throw;
        }
        return;
    }
    ++LockCount;
}

void TSquishMsg::UnlockBase()
{
    FTN_ASSERT(LockCount > 0, "SqMsg");
    if (LockCount > 1) {
        --LockCount;
        return;
    }
    try {
        if (repairPending_) WriteBaseHeader();
        LockCount = 0;
        Commit();
    } catch (...) {
        LockCount = 0;
        pending_.clear();
        repairPending_ = false;
        Reload();
        DataFile.Unlock();
        throw;
    }
    repairPending_ = false;
    DataFile.Unlock();
}

void TSquishMsg::AbandonLock()
{
    FTN_ASSERT(LockCount > 0, "SqMsg");
    if (--LockCount > 0) return;
    const bool changed = !pending_.empty() || repairPending_;
    pending_.clear();
    repairPending_ = false;
    // What this object changed in memory for the dropped writes follows the files again.
    if (changed) Reload();
    DataFile.Unlock();
}

void TSquishMsg::WriteBaseHeader()
{
    DataWrite(0, BaseHeader.data(), BaseHeader.size());
    repairPending_ = false;
}

void TSquishMsg::WriteIndexFrom(size_t record)
{
    if (record >= Index.size()) return;
    std::vector<uint8_t> data((Index.size() - record) * kIndexRecSize);
    for (size_t i = record; i < Index.size(); ++i)
        PutIndexRec(data.data() + IndexRecPos(static_cast<int64_t>(i - record)), Index[i]);
    IndexWrite(IndexRecPos(static_cast<int64_t>(record)), data.data(), data.size());
}

// What a writer killed on the way leaves, mended before anything else is written. The writes
// below are ordered so that a kill leaves only these traces; each is recognised exactly (a frame
// that no index record holds, links that stop one step short) and costs a frame header read or
// two. Anything else is left for the checks of the writers, which refuse a corrupt base.
void TSquishMsg::RepairUnderLock()
{
    bool headerChanged = false;
    const auto indexed = [&](uint32_t ofs) {
        return std::any_of(Index.begin(), Index.end(),
                           [&](const TSqIndexRec& r) { return r.Ofs == ofs; });
    };
    // A killed delete leaves the index shorter than the counts (FitCountToIndex read it so),
    // a killed append an index record the counts do not cover.
    const uint32_t lostMessages = static_cast<uint32_t>(Count) < Hdr(bhHighMsg)
                                      ? Hdr(bhHighMsg) - static_cast<uint32_t>(Count)
                                      : 0;
    if (static_cast<uint32_t>(Count) != Hdr(bhHighMsg) ||
        static_cast<uint32_t>(Count) != Hdr(bhNumMsg)) {
        SetHdr(bhNumMsg, static_cast<uint32_t>(Count));
        SetHdr(bhHighMsg, static_cast<uint32_t>(Count));
        headerChanged = true;
    }

    // The ends of the message chain: a delete killed between unlinking a frame and writing
    // the base header leaves the header pointing at the frame it took out.
    if (const uint32_t last = Hdr(bhLastFrame); last != 0) {
        const TSqFrameHeader tail = ReadFrameHeader(last);
        if (!indexed(last)) {
            if (tail.FrameType == ftNormal && tail.NextFrame == 0 &&
                (tail.PrevFrame == 0 || ReadFrameHeader(tail.PrevFrame).NextFrame == 0)) {
                SetHdr(bhLastFrame, tail.PrevFrame);
                if (tail.PrevFrame == 0) SetHdr(bhBeginFrame, 0);
                headerChanged = true;
            }
        } else if (tail.PrevFrame != 0) {
            // An append killed before its last step: the frame before does not link to it yet.
            TSqFrameHeader before = ReadFrameHeader(tail.PrevFrame);
            if (before.NextFrame == 0 && before.FrameType == ftNormal) {
                before.NextFrame = last;
                WriteFrameHeader(tail.PrevFrame, before, before.FrameType);
            }
        }
    }
    if (const uint32_t first = Hdr(bhBeginFrame); first != 0 && !indexed(first)) {
        const TSqFrameHeader head = ReadFrameHeader(first);
        if (head.FrameType == ftNormal && head.PrevFrame == 0 &&
            (head.NextFrame == 0 || ReadFrameHeader(head.NextFrame).PrevFrame == 0)) {
            SetHdr(bhBeginFrame, head.NextFrame);
            if (head.NextFrame == 0) SetHdr(bhLastFrame, 0);
            headerChanged = true;
        }
    }
    // The end of the free chain: a delete killed while it added a frame leaves the link to it,
    // before or after the frame was marked free.
    if (const uint32_t lastFree = Hdr(bhLastFreeFrame); lastFree != 0) {
        TSqFrameHeader tail = ReadFrameHeader(lastFree);
        if (tail.FrameType == ftFree && tail.NextFrame != 0) {
            const TSqFrameHeader next = ReadFrameHeader(tail.NextFrame);
            if (next.FrameType == ftFree && next.PrevFrame == lastFree && next.NextFrame == 0) {
                SetHdr(bhLastFreeFrame, tail.NextFrame);
                headerChanged = true;
            } else if (next.FrameType == ftNormal && !indexed(tail.NextFrame)) {
                tail.NextFrame = 0;
                WriteFrameHeader(lastFree, tail, ftFree);
            }
        }
    }
    // The header's end of the free chain names no free frame at its end (a damaged header):
    // the end is where the chain from its start ends, when that chain holds only free frames.
    if (const uint32_t lastFree = Hdr(bhLastFreeFrame); lastFree != 0 || Hdr(bhFreeFrame) != 0) {
        bool sound = false;
        if (lastFree != 0) {
            const TSqFrameHeader tail = ReadFrameHeader(lastFree);
            sound = tail.FrameType == ftFree && tail.NextFrame == 0;
        }
        if (!sound) {
            uint32_t end = 0;
            std::unordered_set<uint32_t> seen;
            for (uint32_t f = Hdr(bhFreeFrame); f != 0 && seen.insert(f).second;) {
                const TSqFrameHeader h = ReadFrameHeader(f);
                if (h.FrameType != ftFree) break;
                if (h.NextFrame == 0) end = f;
                f = h.NextFrame;
            }
            if (end != 0 || Hdr(bhFreeFrame) == 0) {
                SetHdr(bhLastFreeFrame, end);
                headerChanged = true;
            }
        }
    }
    // The header is written with the write that follows; a write refused by its checks
    // leaves it as it was.
    if (headerChanged) repairPending_ = true;
    // The delete that left fewer index records than counted took its message out of the index
    // but not yet out of the chain: such frames are freed now. Only this rare case walks the
    // whole chain.
    if (lostMessages != 0) FreeUnindexedFrames(lostMessages);
}

// Frees the frames of the message chain that no index record holds (what a killed delete
// leaves), at most `lost` of them: the messages the counts held beyond the index. Anything else
// is damage this cannot tell from a kill (an index record lost or doubled, a chain that loops or
// leads outside the file, a free chain whose end is no free frame); freeing there could free a
// message, so nothing is written and the writers' own checks decide.
void TSquishMsg::FreeUnindexedFrames(uint32_t lost)
{
    std::unordered_set<uint32_t> indexed;
    for (const TSqIndexRec& r : Index) indexed.insert(r.Ofs);
    if (indexed.size() != Index.size()) return;
    std::vector<uint32_t> ghosts;
    // A delete killed half-way through unlinking leaves the frame after it linking back to the
    // frame taken out; the walk notes each back link to set to the frame it came from.
    std::vector<std::pair<uint32_t, TSqFrameHeader>> relinks;
    std::unordered_set<uint32_t> seen;
    try {
        uint32_t before = 0;
        for (uint32_t f = Hdr(bhBeginFrame); f != 0;) {
            if (!seen.insert(f).second) return;
            TSqFrameHeader h = ReadFrameHeader(f);
            if (h.PrevFrame != before) {
                h.PrevFrame = before;
                relinks.emplace_back(f, h);
            }
            if (h.FrameType == ftNormal && !indexed.count(f)) ghosts.push_back(f);
            before = f;
            f = h.NextFrame;
        }
        if (ghosts.size() > lost) return;
        if (const uint32_t lastFree = Hdr(bhLastFreeFrame); !ghosts.empty() && lastFree != 0) {
            const TSqFrameHeader tail = ReadFrameHeader(lastFree);
            if (tail.FrameType != ftFree || tail.NextFrame != 0 || seen.count(lastFree)) return;
        }
    } catch (const EMBError&) {
        State = stNone;
        return;
    }
    for (const auto& [f, h] : relinks) WriteFrameHeader(f, h, h.FrameType);
    for (uint32_t f : ghosts) FreeFrame(f);
}

// ---------------------------------------------------------------------------------------------
// Frame allocation

// Finds room for a message of `size` bytes: the first free frame that fits, taken out of the
// free chain at once (a kill after that only leaves its room unused), else the end of data. The
// chain is checked before the first write, so a corrupt one leaves the files as they were.
uint32_t TSquishMsg::AllocFrame(uint32_t size, TSqFrameHeader& frame)
{
    const uint32_t headerSize = FrameHeaderSize();
    const uint32_t end = Hdr(bhEndFrame);
    uint32_t found = 0;
    TSqFrameHeader free;
    std::unordered_set<uint32_t> seen;
    for (uint32_t f = Hdr(bhFreeFrame); f != 0; f = free.NextFrame) {
        CheckBase(seen.insert(f).second);  // a free chain that runs in a circle
        free = ReadFrameHeader(f);
        if (free.FrameType != ftFree) Corrupt("A non-free frame found in free frame chain");
        if (free.FrameLength >= size) {
            found = f;
            break;
        }
    }
    const uint32_t last = Hdr(bhLastFrame);
    if (last != 0) {
        CheckBase(last != found);
        CheckBase(ReadFrameHeader(last).NextFrame == 0);
    }
    if (found != 0) {
        if (static_cast<uint64_t>(found) + headerSize + free.FrameLength > end)
            Corrupt(Format("Invalid frame header at offset %i", Signed(found)));
        CheckRoom(found, size);
        // A free frame that an index record still names would give that record the new message.
        CheckBase(std::none_of(Index.begin(), Index.end(),
                               [&](const TSqIndexRec& r) { return r.Ofs == found; }));
        if (free.PrevFrame != 0) CheckBase(ReadFrameHeader(free.PrevFrame).NextFrame == found);
        if (free.NextFrame != 0) CheckBase(ReadFrameHeader(free.NextFrame).PrevFrame == found);
    } else if (static_cast<int64_t>(end) + headerSize + size > kMaxDataSize) {
        throw EMBError("Squish message base is full");
    } else {
        // A frame the base knows at or beyond its end of data (a damaged header) would be
        // overwritten by the new one.
        CheckRoom(end, size, true);
    }

    if (found != 0) {
        frame = free;
        if (found == Hdr(bhFreeFrame)) SetHdr(bhFreeFrame, free.NextFrame);
        if (found == Hdr(bhLastFreeFrame)) SetHdr(bhLastFreeFrame, free.PrevFrame);
        UnlinkFrame(free);
        WriteBaseHeader();
        return found;
    }
    frame = TSqFrameHeader();
    frame.Id = kFrameId;
    frame.FrameLength = size;
    return end;
}

void TSquishMsg::UnlinkFrame(const TSqFrameHeader& header)
{
    if (header.PrevFrame != 0) {
        TSqFrameHeader prev = ReadFrameHeader(header.PrevFrame);
        prev.NextFrame = header.NextFrame;
        WriteFrameHeader(header.PrevFrame, prev, prev.FrameType);
    }
    if (header.NextFrame != 0) {
        TSqFrameHeader next = ReadFrameHeader(header.NextFrame);
        next.PrevFrame = header.PrevFrame;
        WriteFrameHeader(header.NextFrame, next, next.FrameType);
    }
}

// Checks that the message frame at `offset` can be freed: a message frame whose neighbours link
// back to it, held by one index record only.
void TSquishMsg::CheckFreeable(uint32_t offset)
{
    const TSqFrameHeader h = ReadFrameHeader(offset);
    CheckBase(h.FrameType == ftNormal);
    if (h.PrevFrame != 0)
        CheckBase(h.PrevFrame != offset && ReadFrameHeader(h.PrevFrame).NextFrame == offset);
    else
        CheckBase(Hdr(bhBeginFrame) == offset);
    if (h.NextFrame != 0)
        CheckBase(h.NextFrame != offset && ReadFrameHeader(h.NextFrame).PrevFrame == offset);
    else
        CheckBase(Hdr(bhLastFrame) == offset);
    CheckBase(std::count_if(Index.begin(), Index.end(),
                            [&](const TSqIndexRec& r) { return r.Ofs == offset; }) == 1);
    const uint32_t lastFree = Hdr(bhLastFreeFrame);
    if (lastFree != 0) {
        CheckBase(lastFree != offset);
        const TSqFrameHeader tail = ReadFrameHeader(lastFree);
        CheckBase(tail.FrameType == ftFree && tail.NextFrame == 0);
    }
}

// A delete takes a frame out of the chain by its two neighbours; a third frame linking to it
// (a loop) would keep it in the chain once it is free. The walk costs a header read per message
// and runs once per lock; the deletes under that lock keep the chain sound.
void TSquishMsg::CheckMessageChain()
{
    std::unordered_set<uint32_t> seen;
    uint32_t before = 0;
    for (uint32_t f = Hdr(bhBeginFrame); f != 0;) {
        CheckBase(seen.insert(f).second);
        const TSqFrameHeader h = ReadFrameHeader(f);
        CheckBase((h.FrameType == ftNormal || h.FrameType == ftUpdate) && h.PrevFrame == before);
        before = f;
        f = h.NextFrame;
    }
    CheckBase(before == Hdr(bhLastFrame));
    chainChecked_ = true;
}

// A writer fills a frame up to the length its header gives. A frame whose length reaches into
// the next one (a damaged header, or a peer's bad write) would have the write land on that
// frame's header and message; every frame the base knows is looked at first: the messages of
// the index, the frames the base header names and the free chain.
void TSquishMsg::CheckRoom(uint32_t offset, uint32_t size, bool fresh)
{
    const uint64_t from = static_cast<uint64_t>(offset), to = from + FrameHeaderSize() + size;
    const auto check = [&](uint32_t other) {
        if (fresh && other >= from && other < to) CheckBase(false);
        if (other != offset && other > from && other < to)
            Corrupt(Format("Invalid frame header at offset %i", Signed(offset)));
    };
    for (const TSqIndexRec& r : Index) check(r.Ofs);
    for (const size_t field : {bhBeginFrame, bhLastFrame, bhFreeFrame, bhLastFreeFrame})
        check(Hdr(field));
    std::unordered_set<uint32_t> seen;
    for (uint32_t f = Hdr(bhFreeFrame); f != 0 && seen.insert(f).second;) {
        check(f);
        f = ReadFrameHeader(f).NextFrame;
    }
}

// Moves the message frame at `offset` (already out of the index) from the message chain to the
// end of the free chain. The base header is written between the two steps: a kill in the first
// leaves the frame in neither chain (its room unused), one in the second what RepairUnderLock
// mends.
void TSquishMsg::FreeFrame(uint32_t offset)
{
    TSqFrameHeader h = ReadFrameHeader(offset);
    if (offset == Hdr(bhBeginFrame)) SetHdr(bhBeginFrame, h.NextFrame);
    if (offset == Hdr(bhLastFrame)) SetHdr(bhLastFrame, h.PrevFrame);
    UnlinkFrame(h);
    WriteBaseHeader();

    const uint32_t lastFree = Hdr(bhLastFreeFrame);
    h.NextFrame = 0;
    if (lastFree != 0) {
        TSqFrameHeader tail = ReadFrameHeader(lastFree);
        tail.NextFrame = offset;
        WriteFrameHeader(lastFree, tail, ftFree);
        h.PrevFrame = lastFree;
    } else {
        SetHdr(bhFreeFrame, offset);
        h.PrevFrame = 0;
    }
    WriteFrameHeader(offset, h, ftFree);
    SetHdr(bhLastFreeFrame, offset);
    WriteBaseHeader();
}

// ---------------------------------------------------------------------------------------------
// Writing

void TSquishMsg::WriteMsg()
{
    if (State == stNew)
        AppendMsg();
    else
        RewriteMsg();
}

// The message goes in the order the readers tolerate: the frame with its data (referenced by
// nothing yet), then its index record, then the base header that counts it, and last the link
// from the frame before. A kill at any point leaves every earlier message readable.
void TSquishMsg::AppendMsg()
{
    uint32_t clen = 0;
    const std::string body = BuildBody(clen);
    const uint32_t size = static_cast<uint32_t>(kMsgHeaderSize + body.size());

    // Count is raised only under the lock: a lock that cannot be had leaves it and the files as
    // they were.
    TBaseLock<TSquishMsg> lock(*this);
    const int32_t countBefore = Count;
    const auto headerBefore = BaseHeader;
    try {
        TSqFrameHeader frame;
        const uint32_t ofs = AllocFrame(size, frame);
        const uint32_t last = Hdr(bhLastFrame);
        const uint32_t uid = Hdr(bhUid);
        SetMsgU32(mhUMsgId, uid);
        SetMsgU32(mhAttr, MsgU32(mhAttr) | kAttrUid);

        std::string data(reinterpret_cast<const char*>(MsgHeader.data()), kMsgHeaderSize);
        data += body;
        DataWrite(static_cast<int64_t>(ofs) + FrameHeaderSize(), data.data(), data.size());
        frame.MsgLength = size;
        frame.CLen = clen;
        frame.NextFrame = 0;
        frame.PrevFrame = last;
        WriteFrameHeader(ofs, frame, ftNormal);
        frame.FrameType = ftNormal;

        Index.push_back({ofs, uid, IndexHash()});
        Count += 1;
        WriteIndexFrom(Index.size() - 1);

        if (ofs == Hdr(bhEndFrame)) SetHdr(bhEndFrame, ofs + size + FrameHeaderSize());
        SetHdr(bhUid, uid + 1);
        SetHdr(bhNumMsg, Hdr(bhNumMsg) + 1);
        SetHdr(bhHighMsg, Hdr(bhHighMsg) + 1);
        if (last == 0) SetHdr(bhBeginFrame, ofs);
        SetHdr(bhLastFrame, ofs);
        WriteBaseHeader();
        if (last != 0) {
            TSqFrameHeader old = ReadFrameHeader(last);
            old.NextFrame = ofs;
            WriteFrameHeader(last, old, old.FrameType);
        }
        // Records a peer left beyond the count are no messages.
        const int64_t indexBytes = IndexRecPos(static_cast<int64_t>(Index.size()));
        if (IndexFile.Size() > indexBytes) IndexCut(indexBytes);
        FrameOfs = ofs;
        FrameHeader = frame;
        ControlPos = static_cast<int64_t>(ofs) + FrameHeaderSize() + kMsgHeaderSize;
    } catch (...) {
        Count = countBefore;
        Index.resize(static_cast<size_t>(Count));
        // What reached the disk stays as the repair under the next lock finds it; the header
        // in memory follows the file again at that lock.
        BaseHeader = headerBefore;
        throw;
    }
    lock.Release();
    MsgNo = Count;
    State = stCurrent;
    TrimToMaximum();
}

void TSquishMsg::TrimToMaximum()
{
    if (Hdr(bhMaxMsg) == 0 || Hdr(bhMaxMsg) >= static_cast<uint32_t>(Count)) return;
    const uint32_t ownOfs = FrameOfs, ownUid = MsgU32(mhUMsgId);
    {
        TBaseLock<TSquishMsg> lock(*this);
        int64_t excess = static_cast<int64_t>(Count) - Hdr(bhMaxMsg);
        const int64_t skip = Hdr(bhSkipMsg);
        for (; excess > 0 && skip + 1 <= Count; --excess) KillMsg(static_cast<int>(skip + 1));
        lock.Release();
    }
    MsgNo = Count;
    const int own = Locate(ownOfs, ownUid);
    if (own != 0)
        MsgNo = own;
    else
        State = stNone;  // the trim took the new message itself
}

// The message data is written before the frame header that gives its lengths; a kill between
// them leaves the message readable with its old lengths.
void TSquishMsg::RewriteMsg()
{
    FTN_ASSERT(FrameOfs != 0 && MsgNo >= 1 && MsgNo <= Count, "SqMsg");
    LoadIndex();
    uint32_t clen = 0;
    const std::string body = BuildBody(clen);
    const uint32_t size = static_cast<uint32_t>(kMsgHeaderSize + body.size());
    if (FrameHeader.FrameLength < size) throw EMBError("Cannot grow an existing message");

    // The lock keeps a tosser from freeing or relinking the frame while it is rewritten.
    TBaseLock<TSquishMsg> lock(*this);
    const int pos = Locate(FrameOfs, MsgU32(mhUMsgId));
    if (pos == 0) throw EMBError(Format("Unknown frame offset for message %i", MsgNo));
    TSqFrameHeader frame = ReadFrameHeader(FrameOfs);
    if (frame.FrameType != ftNormal ||
        static_cast<uint64_t>(FrameOfs) + FrameHeaderSize() + frame.FrameLength > Hdr(bhEndFrame))
        Corrupt(Format("Invalid frame header at offset %i", Signed(FrameOfs)));
    if (frame.FrameLength < size) throw EMBError("Cannot grow an existing message");
    // Even within the length already stored: a frame length reaching into the next frame lets
    // a reader show that frame's bytes as text, and writing them back would overwrite it.
    CheckRoom(FrameOfs, size);
    frame.MsgLength = size;
    frame.CLen = clen;
    std::string data(reinterpret_cast<const char*>(MsgHeader.data()), kMsgHeaderSize);
    data += body;
    DataWrite(static_cast<int64_t>(FrameOfs) + FrameHeaderSize(), data.data(), data.size());
    WriteFrameHeader(FrameOfs, frame, ftNormal);
    frame.FrameType = ftNormal;
    FrameHeader = frame;
    MsgNo = pos;
    TSqIndexRec& rec = Index[static_cast<size_t>(pos - 1)];
    rec.Hash = IndexHash();
    WriteIndexFrom(static_cast<size_t>(pos - 1));
    lock.Release();
    State = stCurrent;
}

void TSquishMsg::WriteHeader()
{
    if (State == stNew) {
        WriteMsg();
        return;
    }
    FTN_ASSERT(FrameOfs != 0 && MsgNo >= 1 && MsgNo <= Count, "SqMsg");
    LoadIndex();
    ConvertFields(false);
    TBaseLock<TSquishMsg> lock(*this);
    const int pos = Locate(FrameOfs, MsgU32(mhUMsgId));
    if (pos == 0) throw EMBError(Format("Unknown frame offset for message %i", MsgNo));
    if (ReadFrameHeader(FrameOfs).FrameType != ftNormal)
        Corrupt(Format("Invalid frame header at offset %i", Signed(FrameOfs)));
    DataWrite(static_cast<int64_t>(FrameOfs) + FrameHeaderSize(), MsgHeader.data(), kMsgHeaderSize);
    MsgNo = pos;
    // The received mark and the recipient live in the index record too.
    TSqIndexRec& rec = Index[static_cast<size_t>(pos - 1)];
    const uint32_t hash = IndexHash();
    if (rec.Hash != hash) {
        rec.Hash = hash;
        WriteIndexFrom(static_cast<size_t>(pos - 1));
    }
    lock.Release();
}

// ---------------------------------------------------------------------------------------------
// Deleting

void TSquishMsg::Kill()
{
    if (State == stNone || State == stNew) {
        State = stNone;
        return;
    }
    KillMsg(MsgNo);
}

void TSquishMsg::KillMany(const std::vector<int>& positions)
{
    // The messages are taken by their records as the base stood before the lock; another
    // program may move them meanwhile.
    LoadIndex();
    std::vector<TSqIndexRec> left(
        Index.begin(), Index.begin() + std::min(static_cast<size_t>(Count), Index.size()));
    std::vector<std::pair<TSqIndexRec, int>> doomed;
    for (int n : positions) {
        FTN_ASSERT(n >= 1 && n <= static_cast<int>(left.size()), "SqMsg");
        doomed.emplace_back(left[static_cast<size_t>(n - 1)], n);
        left.erase(left.begin() + (n - 1));
    }
    // The deletes stage their writes under this one lock, which writes them all at its release;
    // a refused one drops them all.
    TBaseLock<TSquishMsg> lock(*this);
    for (const auto& [rec, n] : doomed) KillRecord(rec, n);
    lock.Release();
    State = stNone;
}

// The message leaves the index first (a kill then leaves it deleted for every reader that goes
// by the index, and counts that RepairUnderLock corrects), then the counts, then the chains.
void TSquishMsg::KillMsg(int n)
{
    const TSqIndexRec rec = Rec(n);
    TBaseLock<TSquishMsg> lock(*this);
    KillRecord(rec, n);
    lock.Release();
}

void TSquishMsg::KillRecord(const TSqIndexRec& rec, int n)
{
    if (rec.Ofs == 0) Corrupt("Unknown offset in TSquishMsg.KillMsg");
    // After another program changed the base the message may have moved or be gone.
    int pos = n;
    if (pos > Count || Index[static_cast<size_t>(pos - 1)].Ofs != rec.Ofs ||
        Index[static_cast<size_t>(pos - 1)].UMsgId != rec.UMsgId) {
        pos = 0;
        for (size_t i = 0; i < Index.size() && pos == 0; ++i)
            if (Index[i].Ofs == rec.Ofs && Index[i].UMsgId == rec.UMsgId)
                pos = static_cast<int>(i) + 1;
    }
    if (pos == 0) return;
    if (!chainChecked_) CheckMessageChain();
    CheckFreeable(rec.Ofs);
    Index.erase(Index.begin() + (pos - 1));
    Count -= 1;
    WriteIndexFrom(static_cast<size_t>(pos - 1));
    IndexCut(IndexRecPos(static_cast<int64_t>(Index.size())));
    SetHdr(bhNumMsg, Hdr(bhNumMsg) - 1);
    SetHdr(bhHighMsg, Hdr(bhHighMsg) - 1);
    FreeFrame(rec.Ofs);
}

// ---------------------------------------------------------------------------------------------
// Last read

std::string TSquishMsg::LastReadPath() const
{
    return ResolveExt(BasePath, ".SQL");
}

int TSquishMsg::GetLastRead()
{
    TFile f;
    bool readOnly = true;
    if (!f.OpenExt(BasePath, ".sql", false, readOnly)) {
        if (errno == ENOENT) return 0;
        throw EMBError(Format("Cannot open Squish lastread file %s", LastReadPath().c_str()));
    }
    const int user = Owner->UserNo();
    uint8_t b[4];
    if (user < 0 || !f.ReadExact(4 * static_cast<int64_t>(user), b, 4)) return 0;
    const uint32_t uid = GetU32(b);
    if (uid == 0 || Count <= 0) return 0;
    // The stored UMSGID says how far the user has read; when that message was deleted since,
    // the messages before it stay read.
    // The area counts ask for this after opening: while a large index is not loaded, the
    // search reads the few records it looks at instead of the whole index.
    if (!IndexLoaded && IndexFile.SizeAtOpen() < IndexRecPos(Count))
        Corrupt("Error reading Squish message base index");
    const auto uidAt = [&](int i) {
        if (IndexLoaded) return Index[static_cast<size_t>(i)].UMsgId;
        uint8_t r[4];
        if (!IndexFile.ReadExact(IndexRecPos(i) + irUMsgId, r, 4))
            Corrupt("Error reading Squish message base index");
        return GetU32(r);
    };
    int low = 0, high = Count;  // the number of leading records with a UMSGID up to uid
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (uidAt(middle) <= uid)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void TSquishMsg::SetLastRead(int n)
{
    FTN_ASSERT(n >= 0 && n <= Count, "SqMsg");
    if (Missing) return;  // nothing to mark read, and no file is made for it
    const uint32_t uid = n == 0 ? 0 : UidOfPos(n);
    const std::string path = LastReadPath();
    TFile f;
    if (!f.Open(path, TFile::fmOpenOrCreate))
        throw EMBError(Format("Cannot open or create Squish lastread file %s", path.c_str()));
    const int user = Owner->UserNo();
    FTN_ASSERT(user >= 0, "SqMsg");
    const int64_t need = 4 * (static_cast<int64_t>(user) + 1);
    if (f.Size() < need) f.SetSize(need);
    uint8_t b[4];
    PutU32(b, uid);
    f.WriteAt(need - 4, b, 4);
}

}  // namespace ftn
