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

// A walk reads ".jhr" and ".jdt" side by side: each window is a quarter of
// TMsgBase::kReadAheadWindow, so that the two stay in a core's own cache while the bytes lent
// from them are looked at (a search of 100,000 messages takes 7-10 % less than with two windows
// of 1 MiB).
constexpr size_t kWalkWindow = TMsgBase::kReadAheadWindow / 4;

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

// The text of an address subfield, which must read back as the same address. An address read
// without a zone (and no default address to take one from) has the zone -1, which is stored
// without a zone: "-1:" would not parse again. A net, node or point read from a number beyond
// 16 bits holds its low 16 bits and may be negative (or look like a wildcard); it is stored as
// those bits unsigned, which read back to the same value.
std::string AddrText(TFidoAddr addr)
{
    if (addr.Zone < 0) addr.Zone = 0;
    const bool wrapped =
        addr.Net < TFidoAddr::kUnknown || addr.Node < TFidoAddr::kUnknown || addr.Point < 0;
    if (!wrapped) return addr.AsString();
    const auto bits = [](int16_t v) { return std::to_string(static_cast<uint16_t>(v)); };
    std::string text = addr.Zone != 0 ? std::to_string(addr.Zone) + ":" : "";
    text += bits(addr.Net) + "/" + bits(addr.Node);
    if (addr.Point != 0) text += "." + bits(addr.Point);
    return text;
}

// The records of ".jdx" and ".jlr". A deleted message's index record is all 0xFF.
struct TIndexFileRec {
    uint32_t UserCrc = kNone;
    uint32_t HdrOffset = kNone;
};

inline TIndexFileRec GetIndexRec(const uint8_t* p)
{
    return {GetU32(p), GetU32(p + 4)};
}

inline void PutIndexRec(uint8_t* p, const TIndexFileRec& rec)
{
    PutU32(p, rec.UserCrc);
    PutU32(p + 4, rec.HdrOffset);
}

inline TJAMMsg::TLastReadRec GetLastReadRec(const uint8_t* p)
{
    return {GetU32(p), GetU32(p + 4), GetU32(p + 8), GetU32(p + 12)};
}

inline void PutLastReadRec(uint8_t* p, const TJAMMsg::TLastReadRec& rec)
{
    PutU32(p, rec.UserCrc);
    PutU32(p + 4, rec.UserId);
    PutU32(p + 8, rec.LastRead);
    PutU32(p + 12, rec.HighRead);
}

constexpr size_t kIdxRec = TJAMMsg::kIndexRecSize;
constexpr size_t kLrdRec = TJAMMsg::kLastReadRecSize;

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
    bool haveHdr = HdrFile.OpenExt(BasePath, ".jhr", forUpdate, readOnly);
    // Its size as it is now, before the other files are looked for.
    if (haveHdr) HdrFile.SizeAtOpen();
    const auto noHeader = [&] {
        return EMBError(Format("Cannot open JAM message base header file %s",
                               ResolveExt(BasePath, ".jhr").c_str()));
    };
    if (!haveHdr && errno != ENOENT) throw noHeader();
    if (!haveHdr && (FileExists(ResolveExt(BasePath, ".jdt")) ||
                     FileExists(ResolveExt(BasePath, ".jdx")) || FileExists(LastReadPath()))) {
        // A writer creating the base makes its header file first, so files found without one
        // may be of a creation that began after the header was looked for: it is looked for
        // once more. A base whose header file is gone while its other files remain is damaged:
        // opening it must neither replace nor truncate what is left.
        haveHdr = HdrFile.OpenExt(BasePath, ".jhr", forUpdate, readOnly);
        if (!haveHdr) throw noHeader();
        HdrFile.SizeAtOpen();
    }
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
    const std::string& hdrPath = HdrFile.Path();
    hdrNameListed_ = hdrPath != BasePath + ".jhr" && hdrPath != BasePath + ".JHR";
    hdrSize_ = HdrFile.SizeAtOpen();

    // Tossers built on some JAM libraries never write ".jlr", and an empty base may lack its
    // text and index files; those open all the same, and the missing files are created by the
    // first write.
    const auto openPart = [&](TFile& file, const char* ext, const char* what, bool mayLack) {
        bool partReadOnly = !forUpdate;
        if (OpenPart(file, ext, forUpdate, partReadOnly)) {
            ReadOnly = ReadOnly || partReadOnly;
            return;
        }
        if (errno == ENOENT && mayLack) return;
        throw EMBError(Format("Cannot open JAM message base %s file %s", what,
                              ResolveExt(BasePath, ext).c_str()));
    };
    if (forUpdate) {
        openPart(TxtFile, ".jdt", "text", empty);
        txtSize_ = TxtFile.IsOpen() ? TxtFile.SizeAtOpen() : 0;
    }
    openPart(IdxFile, ".jdx", "index", empty);
    openPart(LrdFile, ".jlr", "lastread", true);

    // The owner's user is known before the base opens: its last-read record is looked up
    // first, so that counting the index also finds the position of the last-read number.
    if (Owner) {
        UserCrc = NameCrc(Owner->UserName());
        FindLastRead();
        if (lastReadRecFresh_) countedLastRead_ = lastReadRec_.LastRead;
    }
    // The sizes taken by the opens serve: a count asks the system nothing more.
    ReadIndexFile(IdxFile.IsOpen() ? IdxFile.SizeAtOpen() : 0);
    CountIndex();
}

bool TJAMMsg::OpenPart(TFile& file, const char* ext, bool forUpdate, bool& readOnly)
{
    if (hdrNameListed_) return file.OpenExt(BasePath, ext, forUpdate, readOnly);
    // The files of a base are named alike: where the header file has its usual name, the
    // others have theirs, in lower or in upper case. Looking for a missing one in a listing of
    // the folder (the ".jlr" that many tossers never write) would make every count of such an
    // area list the whole folder.
    readOnly = !forUpdate;
    const auto attempt = [&](const std::string& path) {
        return forUpdate ? file.OpenForUpdate(path, readOnly) : file.Open(path, TFile::fmRead);
    };
    if (attempt(BasePath + ext)) return true;
    if (errno != ENOENT) return false;
    return attempt(BasePath + UpperAscii(ext));
}

uint32_t TJAMMsg::NameCrc(const std::string& name) const
{
    // The stored names are in the base's code page (not the set of the message read last); so
    // is the name whose CRC finds the record.
    return LowerCrc(Owner && Owner->OEMConvert() ? Owner->CodePage().FromUtf8(name) : name);
}

// A base opened for reading only opens its text file when the first text is read.
void TJAMMsg::OpenTextFile()
{
    if (TxtFile.IsOpen()) return;
    bool readOnly = true;
    if (!OpenPart(TxtFile, ".jdt", false, readOnly))
        throw EMBError(Format("Cannot open JAM message base text file %s",
                              ResolveExt(BasePath, ".jdt").c_str()));
    txtSize_ = TxtFile.SizeAtOpen();
    if (readAhead_) TxtFile.SetReadAhead(kWalkWindow);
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
    const TFileLock lock(HdrFile, LockTimeoutMs);
    if (!lock.Held()) throw EMBError("The JAM message base is locked");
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
        if (&file == &TxtFile) txtSize_ = file.SizeAtOpen();
        if (&file == &TxtFile && readAhead_) file.SetReadAhead(kWalkWindow);
    };
    create(TxtFile, ".jdt", "text");
    create(IdxFile, ".jdx", "index");
    if (wasMissing) {
        // A new base gets all four files. Tossers on some JAM libraries take a base without
        // ".jlr" for one that is not there and create it afresh over the messages stored.
        OpenLastReadForWriting();
        Missing = false;
        LoadIndex();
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
    hdrSize_ = HdrFile.IsOpen() ? HdrFile.Size() : 0;
    ReadIndexFile(IdxFile.IsOpen() ? IdxFile.Size() : 0);
    countedLastRead_ = -1;
    CountIndex();
    EnsureIndex();
}

void TJAMMsg::ReadIndexFile(int64_t size)
{
    BaseMsgNum = Fixed(kFxBaseMsgNum);
    if (BaseMsgNum == 0) BaseMsgNum = 1;
    IndexRecs.clear();
    PosMap.clear();
    indexBuilt_ = false;
    indexBytes_.reset();
    const int64_t records = size / static_cast<int64_t>(kIdxRec);
    indexRecords_ = records;
    indexRecordsRead_ = 0;
    indexKept_ = records <= kIndexWindowRecords;
    if (records > 0)
        indexBytes_ = std::make_unique_for_overwrite<uint8_t[]>(
            static_cast<size_t>(std::min(records, kIndexWindowRecords)) * kIdxRec);
    LastMsgNum = static_cast<int64_t>(BaseMsgNum) + records - 1;
}

// A small index is kept whole, a large one passes through a window of kIndexWindowRecords, so
// that counting a large area reads its index in pieces that are counted while they are still
// in the processor's cache and holds no copy of it.
int64_t TJAMMsg::ReadIndexRecords(int64_t from, int64_t to, const uint8_t*& at)
{
    uint8_t* into = indexBytes_.get() + (indexKept_ ? from * static_cast<int64_t>(kIdxRec) : 0);
    const size_t want = static_cast<size_t>(to - from) * kIdxRec;
    const size_t got = IdxFile.ReadAt(from * static_cast<int64_t>(kIdxRec), into, want);
    at = into;
    const int64_t read = static_cast<int64_t>(got / kIdxRec);
    if (indexKept_) indexRecordsRead_ = from + read;
    // A file cut since its size was taken ends the index with its last whole record.
    if (got < want) {
        indexRecords_ = from + read;
        LastMsgNum = static_cast<int64_t>(BaseMsgNum) + indexRecords_ - 1;
    }
    return read;
}

// The number of header offsets from the base header on that leave room for a whole header
// below `bound`: a record counts when its offset minus the base header's size is below it, one
// unsigned comparison that a deleted record (0xFFFFFFFF) fails as well.
static uint64_t HeaderRoom(int64_t bound)
{
    const int64_t room = bound - static_cast<int64_t>(TJAMMsg::kBaseHeaderSize) -
                         static_cast<int64_t>(TJAMMsg::kMsgHeaderSize) + 1;
    return room > 0 ? static_cast<uint64_t>(room) : 0;
}

bool TJAMMsg::CountRecords(const uint8_t* p, int64_t from, int64_t to, TIndexCount& count)
{
    int32_t active = count.Active;
    int64_t maxOfs = count.MaxOfs;
    uint64_t room = HeaderRoom(indexHdrBound_);
    const auto counts = [&room](uint64_t ofs) { return ofs - kBaseHeaderSize < room; };
    // The usual index, records pointing whole into the header file each above the one before,
    // is taken a block of records at a time with one branch: offsets that rise through the
    // block lie within the header file when the first does not lie in the base header and the
    // last leaves room for a whole header (a deleted record's 0xFFFFFFFF never does). A block
    // that holds anything else is looked at one record at a time.
    constexpr int kBlock = 4;
    int64_t singly = from;
    // A header file beyond 4 GiB must not let a deleted record's offset pass as the last.
    const auto lastOffset = [this] {
        return std::min<int64_t>(indexHdrBound_ - static_cast<int64_t>(kMsgHeaderSize),
                                 int64_t{kNone} - 1);
    };
    int64_t limit = lastOffset();
    for (int64_t k = from; k < to;) {
        if (k >= singly && k + kBlock <= to) {
            const int64_t a = GetIndexRec(p).HdrOffset;
            const int64_t b = GetIndexRec(p + kIdxRec).HdrOffset;
            const int64_t c = GetIndexRec(p + 2 * kIdxRec).HdrOffset;
            const int64_t d = GetIndexRec(p + 3 * kIdxRec).HdrOffset;
            if ((a > maxOfs) & (a >= static_cast<int64_t>(kBaseHeaderSize)) & (b > a) & (c > b) &
                (d > c) & (d <= limit)) {
                maxOfs = d;
                active += kBlock;
                k += kBlock;
                p += kBlock * kIdxRec;
                continue;
            }
            singly = k + kBlock;
        }
        const int64_t ofs = GetIndexRec(p).HdrOffset;
        ++k;
        p += kIdxRec;
        // A deleted record takes the same way as a counted one, so that the scattered deletions
        // of a purged base cost no second wrong guess of the branch.
        const bool deleted = ofs == kNone;
        if (deleted | (counts(static_cast<uint64_t>(ofs)) & (ofs > maxOfs))) {
            maxOfs = deleted ? maxOfs : ofs;
            active += !deleted;
            continue;
        }
        const int64_t end = ofs + static_cast<int64_t>(kMsgHeaderSize);
        // A header beyond the size taken at the open may have been appended since; the size
        // is asked once, so that every record is judged by the same bound.
        if (end > indexHdrBound_ && !count.SizeAsked) {
            count.SizeAsked = true;
            indexHdrBound_ = hdrSize_ = HdrFile.Size();
            room = HeaderRoom(indexHdrBound_);
            limit = lastOffset();
            --k;
            p -= kIdxRec;
            continue;
        }
        if (ofs < static_cast<int64_t>(kBaseHeaderSize) || end > indexHdrBound_) {
            IndexDamaged = true;
            continue;
        }
        // Records in header order cannot point twice at one header; others are checked
        // against each other while the arrays are built.
        return false;
    }
    count.Active = active;
    count.MaxOfs = maxOfs;
    return true;
}

void TJAMMsg::CountIndex()
{
    IndexDamaged = false;
    indexOrdered_ = true;
    indexHdrBound_ = hdrSize_;
    TIndexCount count;
    // The records up to the last-read number give its position.
    const int64_t lastReadEnd =
        countedLastRead_ < BaseMsgNum
            ? -1
            : std::min<int64_t>(indexRecords_, countedLastRead_ - BaseMsgNum + 1);
    countedLastReadPos_ = 0;
    bool ordered = true;
    for (int64_t from = 0; ordered && from < indexRecords_;) {
        const uint8_t* at = nullptr;
        const int64_t to =
            from + ReadIndexRecords(from, std::min(indexRecords_, from + kIndexWindowRecords), at);
        if (from < lastReadEnd && lastReadEnd <= to) {
            ordered = CountRecords(at, from, lastReadEnd, count);
            countedLastReadPos_ = count.Active;
            ordered =
                ordered && CountRecords(at + (lastReadEnd - from) * static_cast<int64_t>(kIdxRec),
                                        lastReadEnd, to, count);
        } else {
            ordered = CountRecords(at, from, to, count);
        }
        if (to == from) break;
        from = to;
    }
    if (lastReadEnd >= indexRecords_) countedLastReadPos_ = count.Active;
    if (!ordered) {
        indexOrdered_ = false;
        BuildIndex();
        return;
    }
    MaxHdrOffset = count.MaxOfs;
    Count = count.Active;
}

void TJAMMsg::BuildIndex()
{
    IndexRecs.clear();
    IndexRecs.reserve(static_cast<size_t>(indexOrdered_ ? Count : 0));
    IndexDamaged = false;
    MaxHdrOffset = -1;
    std::unordered_set<uint32_t> offsets;
    const auto add = [&](const uint8_t* p, int64_t from, int64_t to) {
        for (int64_t k = from; k < to; ++k, p += kIdxRec) {
            const TIndexFileRec rec = GetIndexRec(p);
            if (rec.HdrOffset == kNone) continue;
            if (rec.HdrOffset < kBaseHeaderSize ||
                rec.HdrOffset + static_cast<int64_t>(kMsgHeaderSize) > indexHdrBound_ ||
                (!indexOrdered_ && !offsets.insert(rec.HdrOffset).second)) {
                IndexDamaged = true;
                continue;
            }
            IndexRecs.push_back(
                {rec.UserCrc, rec.HdrOffset, static_cast<uint32_t>(BaseMsgNum + k)});
            PosMap[static_cast<size_t>(k)] = static_cast<int32_t>(IndexRecs.size());
            MaxHdrOffset = std::max<int64_t>(MaxHdrOffset, rec.HdrOffset);
        }
    };
    const uint8_t* at = nullptr;
    if (indexKept_) {
        if (indexRecordsRead_ < indexRecords_)
            ReadIndexRecords(indexRecordsRead_, indexRecords_, at);
        PosMap.assign(static_cast<size_t>(indexRecords_), -1);
        if (indexRecords_ > 0) add(indexBytes_.get(), 0, indexRecords_);
    } else {
        // A large index passed through the window while it was counted and is read again. A
        // record that another program removed meanwhile is gone from the positions as well.
        PosMap.assign(static_cast<size_t>(indexRecords_), -1);
        for (int64_t from = 0; from < indexRecords_;) {
            const int64_t read =
                ReadIndexRecords(from, std::min(indexRecords_, from + kIndexWindowRecords), at);
            add(at, from, from + read);
            if (read == 0) break;
            from += read;
        }
        PosMap.resize(static_cast<size_t>(indexRecords_));
    }
    Count = static_cast<int32_t>(IndexRecs.size());
    indexBuilt_ = true;
    indexBytes_.reset();
}

void TJAMMsg::EnsureIndex()
{
    if (!indexBuilt_) BuildIndex();
}

uint32_t TJAMMsg::MsgNumOfPos(int p)
{
    EnsureIndex();
    if (p < 1 || p > static_cast<int>(IndexRecs.size())) return 0;
    return IndexRecs[static_cast<size_t>(p - 1)].MsgNum;
}

int TJAMMsg::PosOfMsgNum(int64_t m)
{
    EnsureIndex();
    if (m < BaseMsgNum || m > LastMsgNum) return 0;
    const size_t k = static_cast<size_t>(m - BaseMsgNum);
    if (k >= PosMap.size() || PosMap[k] < 0) return 0;
    return PosMap[k];
}

int64_t TJAMMsg::HdrOfsOfMsgNum(int64_t m)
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
        // Every write goes by the positions.
        EnsureIndex();
        TFileLock lock(HdrFile, LockTimeoutMs);
        if (!lock.Held()) throw EMBError("The JAM message base is locked");
        std::array<uint8_t, kBaseHeaderSize> fresh{};
        CheckBase(ReadFixedHeader(fresh));
        // Another program changed the base when its counter moved. The active count and the
        // index size are compared as well: appending from a stale index would overwrite the
        // other program's index record.
        const bool changed =
            GetU32(fresh.data() + kFxModCounter) != Fixed(kFxModCounter) ||
            GetU32(fresh.data() + kFxActive) != Fixed(kFxActive) ||
            GetU32(fresh.data() + kFxBaseMsgNum) != Fixed(kFxBaseMsgNum) ||
            IdxFile.Size() / static_cast<int64_t>(kIdxRec) != LastMsgNum - BaseMsgNum + 1;
        FixedHeader = fresh;
        if (changed) {
            LoadIndex();
            if (UserCrc != kNone && LastReadRecPos < 0) FindLastRead();
        }
        // A write relies on the index: one that points outside the headers or twice at one
        // header would be made worse by it.
        CheckBase(!IndexDamaged);
        lock.Keep();
    }
    ++LockCount;
}

void TJAMMsg::UnlockBase()
{
    FTN_ASSERT(LockCount > 0, "JAMMsg");
    if (--LockCount > 0) return;
    const TFileLock lock(HdrFile);
    // The count of active messages is what the index holds: a writer killed between its index
    // record and this header, or a tosser's library that lost count, left it off.
    SetFixed(kFxActive, static_cast<uint32_t>(IndexRecs.size()));
    SetFixed(kFxModCounter, Fixed(kFxModCounter) + 1);
    HdrFile.WriteAt(0, FixedHeader.data(), FixedHeader.size());
}

void TJAMMsg::AbandonLock()
{
    FTN_ASSERT(LockCount > 0, "JAMMsg");
    if (--LockCount > 0) return;
    HdrFile.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TJAMMsg::Within(const TFile& file, int64_t& knownSize, int64_t end)
{
    if (end <= knownSize) return true;
    knownSize = file.Size();
    return end <= knownSize;
}

void TJAMMsg::ReadMsgHeaderAt(int64_t offset, uint8_t* into)
{
    CheckBase(offset >= static_cast<int64_t>(kBaseHeaderSize) &&
              HdrFile.ReadExact(offset, into, kMsgHeaderSize) && HasSignature(into));
}

void TJAMMsg::ReadMsg(int n)
{
    FTN_ASSERT(n >= 1 && n <= Count, "JAMMsg");
    EnsureIndex();
    // A large index is read a second time to build the positions: messages that another
    // program removed since it was counted are no longer there.
    if (n > static_cast<int>(IndexRecs.size())) throw EMBError("Invalid message number");
    State = stCurrent;
    BeginRead();
    // Until the header is read, no message is current: a failed read leaves nothing that a
    // later write or delete could take for the previous message.
    HdrOffset = -1;
    CurMsgNum = 0;
    const TIndexRec& rec = IndexRecs[static_cast<size_t>(n - 1)];
    const int64_t offset = rec.HdrOffset;
    CheckBase(Within(HdrFile, hdrSize_, offset + static_cast<int64_t>(kMsgHeaderSize)));

    // One read usually brings the header and all of its subfields; it ends early only at the
    // end of the file. A walk reads ahead: the header and its subfields are taken at their
    // length from the window.
    constexpr size_t kFirstRead = 512;
    std::string& buf = readBuf_;
    buf.resize(readAhead_ ? kMsgHeaderSize : kFirstRead);
    buf.resize(HdrFile.ReadAt(offset, buf.data(), buf.size()));
    CheckBase(buf.size() >= kMsgHeaderSize);
    const auto* h = reinterpret_cast<const uint8_t*>(buf.data());
    CheckBase(HasSignature(h) && GetU16(h + kRevision) == 1);
    const uint32_t subLen = GetU32(h + kSubfieldLen);
    // The subfields must lie within the file before their room is taken.
    CheckBase(Within(HdrFile, hdrSize_,
                     offset + static_cast<int64_t>(kMsgHeaderSize) + static_cast<int64_t>(subLen)));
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
                    if (!haveFrom)
                        from = TFidoAddr::CreateFromString(std::string(data), DefaultAka());
                    haveFrom = true;
                    break;
                case sfDAddress:
                    if (!haveTo) to = TFidoAddr::CreateFromString(std::string(data), DefaultAka());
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
    const TFidoAddr none = TFidoAddr::CreateFromNumbers(0, 0, 0, 0, DefaultAka());
    FromAddr = haveFrom ? from : none;
    ToAddr = haveTo ? to : none;
    TextLoaded = false;
    KludgesLoaded = true;
}

void TJAMMsg::ReadStoredText(std::string& text)
{
    const uint32_t ofs = Hdr(kTxtOffset);
    const uint32_t len = Hdr(kTxtLen);
    OpenTextFile();
    CheckBase(Within(TxtFile, txtSize_, static_cast<int64_t>(ofs) + len));
    text.resize(len);
    CheckBase(TxtFile.ReadExact(ofs, text.data(), text.size()));
}

void TJAMMsg::ReadText()
{
    if (HdrOffset < 0) {
        TextLoaded = true;
        return;
    }
    std::string text;
    ReadStoredText(text);
    SetTextFromBuffer(text);
    Lines.insert(Lines.end(), TrailLines.begin(), TrailLines.end());
    TextLoaded = true;
}

bool TJAMMsg::ReadStoredBody(std::string& stored)
{
    stored.clear();
    if (TextLoaded || HdrOffset < 0) return false;
    // The trail lines are kept as stored, not decoded: in ASCII they read the same in every set.
    for (const std::string& line : TrailLines)
        if (std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; }))
            return false;
    ReadStoredText(stored);
    for (const std::string& line : TrailLines) (stored += '\r') += line;
    return true;
}

bool TJAMMsg::PeekStored(int n, TStoredMsg& out, unsigned parts)
{
    const bool withControl = (parts & TStoredMsg::pkControl) != 0;
    const bool withText = (parts & TStoredMsg::pkText) != 0;
    FTN_ASSERT(n >= 1 && n <= Count, "JAMMsg");
    EnsureIndex();
    // Whatever ReadMsg would check, and fail on, is left for it to report.
    if (n > static_cast<int>(IndexRecs.size())) return false;
    const int64_t offset = IndexRecs[static_cast<size_t>(n - 1)].HdrOffset;
    if (!Within(HdrFile, hdrSize_, offset + static_cast<int64_t>(kMsgHeaderSize))) return false;
    const auto lend = [](const TFile& file, int64_t at, size_t len, std::string& copy) {
        std::string_view v = file.ViewAt(at, len);
        if (v.data()) return v;
        copy.resize(len);
        copy.resize(file.ReadAt(at, copy.data(), len));
        return std::string_view(copy);
    };
    std::string_view head = lend(HdrFile, offset, kMsgHeaderSize, peekHeader_);
    if (head.size() != kMsgHeaderSize) return false;
    const auto* h = reinterpret_cast<const uint8_t*>(head.data());
    if (!HasSignature(h) || GetU16(h + kRevision) != 1) return false;
    const uint32_t subLen = GetU32(h + kSubfieldLen);
    if (!Within(HdrFile, hdrSize_,
                offset + static_cast<int64_t>(kMsgHeaderSize) + static_cast<int64_t>(subLen)))
        return false;
    head = lend(HdrFile, offset, kMsgHeaderSize + subLen, peekHeader_);
    if (head.size() != kMsgHeaderSize + subLen) return false;
    h = reinterpret_cast<const uint8_t*>(head.data());

    out.Clear();
    const TCodePage* named = nullptr;
    bool haveMsgId = false, haveReply = false, havePid = false;
    std::string& control = peekControl_;
    std::string& trail = peekTrail_;
    control.clear();
    trail.clear();
    const auto line = [](std::string& to, const char* prefix, std::string_view data) {
        to.append(prefix).append(data) += '\r';
    };
    // The subfields as ReadMsg walks them.
    const uint8_t* p = h + kMsgHeaderSize;
    const uint8_t* const end = p + subLen;
    while (p != end) {
        if (end - p < 8 || GetU32(p + 4) > static_cast<size_t>(end - p - 8)) return false;
        const uint16_t id = GetU16(p);
        const std::string_view data(reinterpret_cast<const char*>(p + 8), GetU32(p + 4));
        p += 8 + data.size();
        switch (id) {
            case sfSenderName:
                out.FromName = data;
                break;
            case sfRecvrName:
                out.ToName = data;
                break;
            case sfSubject:
                out.Subject = data;
                break;
            case sfFtsKludge: {
                std::string_view value;
                if (!named && !data.empty() && (data[0] == 'C' || data[0] == 'c') &&
                    HonoursCharsetKludge()) {
                    const TCodePage* ibmPc = &Owner->IbmPcCodePage();
                    if (ibmPc == peekChrsIbmPc_ && data == peekChrs_) {
                        named = peekChrsSet_;
                    } else if (IsCharsetKludge(data, &value)) {
                        named = CharsetFromKludge(value, *ibmPc);
                        peekChrs_.assign(data);
                        peekChrsSet_ = named;
                        peekChrsIbmPc_ = ibmPc;
                    }
                }
                if (withControl) line(control, "\x01", data);
                break;
            }
            case sfMsgId:
                if (withControl && !haveMsgId) line(control, "\x01MSGID: ", data);
                haveMsgId = true;
                break;
            case sfReplyId:
                if (withControl && !haveReply) line(control, "\x01REPLY: ", data);
                haveReply = true;
                break;
            case sfPid:
                if (withControl && !havePid) line(control, "\x01PID: ", data);
                havePid = true;
                break;
            case sfTzUtc:
                if (withControl) line(control, "\x01TZUTC: ", data);
                break;
            case sfSeenBy:
            case sfPath:
                if (withText) {
                    // As ReadStoredBody: SEEN-BY and PATH lines in 8-bit characters are
                    // searched decoded.
                    if (std::any_of(data.begin(), data.end(),
                                    [](char ch) { return (ch & 0x80) != 0; }))
                        return false;
                    trail += '\r';
                    trail.append(id == sfSeenBy ? "SEEN-BY: " : "\x01PATH: ").append(data);
                }
                break;
            default:
                break;
        }
    }
    out.Charset = CharsetFor(named);
    out.Control = control;
    out.Trail = trail;
    if (parts & TStoredMsg::pkLinks) {
        out.ReplyTo = PosOfMsgNum(GetU32(h + kReplyTo));
        out.FirstReply = PosOfMsgNum(GetU32(h + kReply1st));
        out.NextReply = PosOfMsgNum(GetU32(h + kReplyNext));
        out.DateWritten = UnixToDateTime(GetU32(h + kDateWritten));
        out.Links = true;
    }
    if (withText) {
        const uint32_t ofs = GetU32(h + kTxtOffset);
        const uint32_t len = GetU32(h + kTxtLen);
        OpenTextFile();
        if (!Within(TxtFile, txtSize_, static_cast<int64_t>(ofs) + len)) return false;
        out.Text = lend(TxtFile, ofs, len, peekText_);
        if (out.Text.size() != len) return false;
    }
    return true;
}

void TJAMMsg::SetReadAhead(bool on)
{
    readAhead_ = on;
    const size_t window = on ? kWalkWindow : 0;
    HdrFile.SetReadAhead(window);
    TxtFile.SetReadAhead(window);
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

namespace {

// How a kludge line of the text is stored: as a subfield of its own, as attributes (the FLAGS
// subfield is built from those), or not at all (the address subfields hold the full addresses
// that INTL, FMPT and TOPT give). Lines that no rule names become FTS kludge subfields.
enum TKludgeStore { ksSubfield, ksFlags, ksDropped };

struct TKludgeRule {
    const char* Prefix;  // with its 0x01, compared with regard to case
    size_t ValueAt;      // where the value begins; blanks around it are dropped
    TKludgeStore Store;
    uint16_t Subfield;
};

// The first rule whose prefix begins the line applies.
const TKludgeRule kKludgeRules[] = {
    {"\x01MSGID:", 7, ksSubfield, sfMsgId},
    {"\x01REPLY:", 7, ksSubfield, sfReplyId},
    {"\x01PID:", 5, ksSubfield, sfPid},
    {"\x01PATH:", 6, ksSubfield, sfPath},
    {"\x01TZUTC:", 7, ksSubfield, sfTzUtc},
    {"\x01"
     "FLAGS:",
     6, ksFlags, 0},
    {"\x01"
     "FLAGS ",
     6, ksFlags, 0},
    {"\x01"
     "FMPT",
     0, ksDropped, 0},
    {"\x01TOPT", 0, ksDropped, 0},
    {"\x01INTL", 0, ksDropped, 0},
};

const TKludgeRule* KludgeRuleOf(const std::string& line)
{
    for (const TKludgeRule& rule : kKludgeRules)
        if (LineStarts(line, rule.Prefix)) return &rule;
    return nullptr;
}

}  // namespace

// The subfields in the order they are stored: the addresses, the names and the subject, then
// the kludges and trail lines in the order of the lines, then a MSGID and a PID generated for
// a new message, then the FLAGS subfield.
TJAMMsg::TStoredBody TJAMMsg::BuildBody(bool isNew)
{
    TStoredBody body;
    body.MsgIdCrc = kNone;
    body.ReplyCrc = kNone;
    std::string& sub = body.Subfields;
    AddSubfield(sub, sfOAddress, AddrText(FromAddr));
    if (ToAddr.Net != -1 && ToAddr.Node != -1) AddSubfield(sub, sfDAddress, AddrText(ToAddr));
    // The names and the subject keep the limits of the other formats in bytes, so that a
    // tosser exporting the message into a packet need not cut a character in two.
    const std::string toName = FieldToOem(ToName, 36);
    if (!FromName.empty()) AddSubfield(sub, sfSenderName, FieldToOem(FromName, 36));
    if (!ToName.empty()) AddSubfield(sub, sfRecvrName, toName);
    if (!Subject.empty()) AddSubfield(sub, sfSubject, FieldToOem(Subject, 72));
    body.UserCrc = LowerCrc(toName);

    bool haveMsgId = false, havePid = false;
    for (const std::string& line : GetLines()) {
        if (LineStarts(line, "SEEN-BY:")) {
            AddSubfield(sub, sfSeenBy, Trim(line.substr(8)));
            continue;
        }
        if (line.empty() || line[0] != '\x01') {
            body.Text += ToOem(line);
            body.Text += '\r';
            continue;
        }
        const TKludgeRule* rule = KludgeRuleOf(line);
        if (!rule) {
            AddSubfield(sub, sfFtsKludge, ToOem(Trim(line.substr(1))));
            continue;
        }
        const std::string value = rule->Store == ksDropped ? "" : Trim(line.substr(rule->ValueAt));
        if (rule->Store == ksFlags) FlagsToAttr(value);
        if (rule->Store != ksSubfield) continue;
        AddSubfield(sub, rule->Subfield, value);
        if (rule->Subfield == sfMsgId) {
            body.MsgIdCrc = LowerCrc(value);
            haveMsgId = true;
        } else if (rule->Subfield == sfReplyId) {
            body.ReplyCrc = LowerCrc(value);
        } else if (rule->Subfield == sfPid) {
            havePid = true;
        }
    }
    // The generated kludges also go into the lines, as the other formats keep them, so that a
    // second write of the same message keeps them.
    if (isNew && !haveMsgId) {
        const std::string v = FromAddr.AsString() + " " + MakeMsgIdSerial();
        AddSubfield(sub, sfMsgId, v);
        body.MsgIdCrc = LowerCrc(v);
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
    return body;
}

void TJAMMsg::WriteMsg()
{
    bool isNew = State == stNew;
    FTN_ASSERT(isNew || HdrOffset >= 0, "JAMMsg");
    PrepareCharsetForWrite();
    SetCharsetKludge();
    const TStoredBody body = BuildBody(isNew);

    TBaseLock<TJAMMsg> lock(*this);
    // A message that another program deleted since it was read is stored as a new one: its
    // index record is gone, and bringing it back would not match the base's active count.
    if (!isNew && HdrOfsOfMsgNum(CurMsgNum) < 0) isNew = true;
    const TPlacement at = PlaceMsg(body, isNew);
    StoreMsg(body, at);
    lock.Release();
    State = stCurrent;
}

// Fills the header for the write and decides, under the lock, where the header and the text
// go; refuses (with the files unchanged) a write the base's structures cannot take.
TJAMMsg::TPlacement TJAMMsg::PlaceMsg(const TStoredBody& body, bool isNew)
{
    const uint32_t oldSubLen = Hdr(kSubfieldLen);
    const uint32_t oldTxtLen = Hdr(kTxtLen);
    const int64_t hdrSize = HdrFile.Size();
    const int64_t txtSize = TxtFile.Size();
    SetHdr(kSubfieldLen, static_cast<uint32_t>(body.Subfields.size()));
    SetHdr(kTxtLen, static_cast<uint32_t>(body.Text.size()));
    SetHdr(kMsgIdCrc, body.MsgIdCrc);
    SetHdr(kReplyCrc, body.ReplyCrc);
    SetHdr(kAttribute, AttrToJam(Attr) | AreaKindBit(Owner->AreaStyle()));

    TPlacement at;
    at.IsNew = isNew;
    if (isNew) {
        // The number follows the last index record, also when another program appended
        // meanwhile (the index was reloaded under the lock).
        at.Number = static_cast<uint32_t>(LastMsgNum + 1);
        at.HdrOfs = hdrSize;
        SetHdr(kMsgNum, at.Number);
        SetHdr(kTxtOffset, static_cast<uint32_t>(txtSize));
    } else {
        at.Number = CurMsgNum;
        at.OldHdrOfs = HdrOfsOfMsgNum(at.Number);
        // The header stays only when its subfields keep their length. Shorter ones written in
        // place would leave stale bytes between this header and the next, and the programs
        // that walk ".jhr" from header to header (to pack the base or rebuild its index) would
        // lose every message behind them; the old header, marked deleted, keeps its length.
        at.HdrOfs = body.Subfields.size() != oldSubLen ? hdrSize : at.OldHdrOfs;
        // A text written over the stored one would leave, when the writer is killed before
        // the header that follows it, the new text under the old length: the head of one
        // message with the tail of the other. A changed text goes to the end of the text file
        // instead, and the header points at it once it is there; the old text's room stays
        // unused until the base is packed. An unchanged text stays and is not written again.
        at.WriteText = !SameStoredText(Hdr(kTxtOffset), oldTxtLen, body.Text);
        if (at.WriteText) SetHdr(kTxtOffset, static_cast<uint32_t>(txtSize));
    }
    CheckBase(at.Number >= BaseMsgNum);
    // A new header goes at the end of the header file: the last header there must be whole,
    // or the new one would be taken for the rest of it.
    if (isNew && MaxHdrOffset >= 0) {
        uint8_t last[kMsgHeaderSize];
        ReadMsgHeaderAt(MaxHdrOffset, last);
        CheckBase(MaxHdrOffset + static_cast<int64_t>(kMsgHeaderSize) +
                      GetU32(last + kSubfieldLen) <=
                  hdrSize);
    }
    CheckBase(at.HdrOfs + kMsgHeaderSize + body.Subfields.size() <= 0xFFFFFFFFu &&
              Hdr(kTxtOffset) + static_cast<int64_t>(body.Text.size()) <= 0xFFFFFFFFu);
    hdrSize_ = hdrSize;
    txtSize_ = txtSize;
    return at;
}

bool TJAMMsg::SameStoredText(int64_t offset, uint32_t length, const std::string& text)
{
    if (length != text.size()) return false;
    if (length == 0) return true;
    std::string stored(length, '\0');
    return TxtFile.ReadExact(offset, stored.data(), stored.size()) && stored == text;
}

// The text and the header go first and the index record last, so that a base left by an
// interrupted write still opens with what it held before.
void TJAMMsg::StoreMsg(const TStoredBody& body, const TPlacement& at)
{
    const int64_t txtOfs = Hdr(kTxtOffset);
    if (at.WriteText) TxtFile.WriteAt(txtOfs, body.Text.data(), body.Text.size());
    txtSize_ = std::max<int64_t>(txtSize_, txtOfs + static_cast<int64_t>(body.Text.size()));
    std::string record(reinterpret_cast<const char*>(MsgHeader.data()), kMsgHeaderSize);
    record += body.Subfields;
    HdrFile.WriteAt(at.HdrOfs, record.data(), record.size());
    hdrSize_ = std::max<int64_t>(hdrSize_, at.HdrOfs + static_cast<int64_t>(record.size()));
    uint8_t idx[kIdxRec];
    PutIndexRec(idx, {body.UserCrc, static_cast<uint32_t>(at.HdrOfs)});
    const int64_t k = static_cast<int64_t>(at.Number) - BaseMsgNum;
    IdxFile.WriteAt(k * static_cast<int64_t>(kIdxRec), idx, sizeof idx);

    if (at.IsNew) {
        Count = static_cast<int32_t>(IndexRecs.size()) + 1;
        LastMsgNum = at.Number;
        SetFixed(kFxActive, Fixed(kFxActive) + 1);
        IndexRecs.push_back({body.UserCrc, static_cast<uint32_t>(at.HdrOfs), at.Number});
        PosMap.resize(static_cast<size_t>(k + 1), -1);
        PosMap[static_cast<size_t>(k)] = Count;
        MaxHdrOffset = std::max(MaxHdrOffset, at.HdrOfs);
        MsgNo = Count;
    } else {
        if (at.HdrOfs != at.OldHdrOfs) MarkDeleted(at.OldHdrOfs);
        if (const int p = PosOfMsgNum(at.Number)) {
            IndexRecs[static_cast<size_t>(p - 1)].UserCrc = body.UserCrc;
            IndexRecs[static_cast<size_t>(p - 1)].HdrOffset = static_cast<uint32_t>(at.HdrOfs);
            MsgNo = p;
        }
        MaxHdrOffset = std::max(MaxHdrOffset, at.HdrOfs);
    }
    HdrOffset = at.HdrOfs;
    CurMsgNum = at.Number;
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
        uint8_t gone[kIdxRec];
        PutIndexRec(gone, {});
        IdxFile.WriteAt(
            (static_cast<int64_t>(CurMsgNum) - BaseMsgNum) * static_cast<int64_t>(kIdxRec), gone,
            sizeof gone);
        MarkDeleted(ofs);
        LoadIndex();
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
    EnsureIndex();
    // A damaged base may link replies in a circle; each position is taken once. A chain is a
    // few replies long and is searched as it grows; only a long one is given a set, so that
    // reading a message costs nothing in proportion to the size of the base.
    constexpr size_t kShortChain = 32;
    std::unordered_set<int> seen;
    const auto taken = [&](int p) {
        if (ReplyChain.size() < kShortChain)
            return std::find(ReplyChain.begin(), ReplyChain.end(), p) != ReplyChain.end();
        if (seen.empty()) seen.insert(ReplyChain.begin(), ReplyChain.end());
        return !seen.insert(p).second;
    };
    uint32_t number = Hdr(kReply1st);
    for (;;) {
        const int p = PosOfMsgNum(number);
        if (p == 0 || taken(p)) break;
        ReplyChain.push_back(p);
        ++ReplyCount;
        uint8_t h[kMsgHeaderSize];
        ReadMsgHeaderAt(IndexRecs[static_cast<size_t>(p - 1)].HdrOffset, h);
        number = GetU32(h + kReplyNext);
    }
}

bool TJAMMsg::GetReplyLinks(int& firstReply, int& nextReply)
{
    firstReply = HdrOffset < 0 ? 0 : PosOfMsgNum(Hdr(kReply1st));
    nextReply = HdrOffset < 0 ? 0 : PosOfMsgNum(Hdr(kReplyNext));
    return true;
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

bool TJAMMsg::LinkToOriginal()
{
    const uint32_t original = Hdr(kReplyTo), reply = CurMsgNum;
    if (HdrOffset < 0 || original == 0 || reply == 0 || original == reply) return false;
    bool linked = false;
    // The chain is followed through the headers as they are on disk under the lock: a tosser
    // may have linked other replies since this program read them. The link goes where a peer
    // puts it: into the original's first reply when it has none, else into the next-reply link
    // of the last reply of its chain. A link to a message that is gone ends the chain, and the
    // new reply takes its place.
    TBaseLock<TJAMMsg> lock(*this);
    if (const int64_t origOfs = HdrOfsOfMsgNum(original); origOfs >= 0) {
        uint8_t h[kMsgHeaderSize];
        ReadMsgHeaderAt(origOfs, h);
        int64_t linkAt = origOfs + static_cast<int64_t>(kReply1st);
        uint32_t number = GetU32(h + kReply1st);
        std::unordered_set<uint32_t> seen;
        for (;;) {
            if (number == reply) {
                linked = true;
                break;
            }
            const int64_t ofs = HdrOfsOfMsgNum(number);
            // A chain that comes back to a reply it passed ends there too.
            if (ofs < 0 || !seen.insert(number).second) break;
            ReadMsgHeaderAt(ofs, h);
            linkAt = ofs + static_cast<int64_t>(kReplyNext);
            number = GetU32(h + kReplyNext);
        }
        if (!linked) {
            uint8_t b[4];
            PutU32(b, reply);
            HdrFile.WriteAt(linkAt, b, sizeof b);
            // Other programs see the change by the base's counter.
            lock.Release();
            linked = true;
        }
    }
    // The lock may have taken in messages another program added or removed.
    if (const int own = PosOfMsgNum(reply); own != 0) MsgNo = own;
    return linked;
}

// ---------------------------------------------------------------------------------------------
// Last read

void TJAMMsg::SetUserName(const std::string& name)
{
    const uint32_t crc = NameCrc(name);
    // The owner's user was looked up when the base opened; the same name needs no second look.
    if (crc != kNone && crc == UserCrc && lastReadSoughtCrc_ == crc) return;
    UserCrc = crc;
    FindLastRead();
}

void TJAMMsg::FindLastRead()
{
    LastReadRecPos = -1;
    lastReadRecFresh_ = false;
    lastReadSoughtCrc_ = UserCrc;
    if (UserCrc == kNone || !LrdFile.IsOpen()) return;
    // The file is read in pieces until one comes back short, as far as it holds whole records:
    // a read that ends early costs less than asking for the size first.
    constexpr size_t kChunkRecords = 256;
    uint8_t chunk[kChunkRecords * kLrdRec];
    for (int64_t pos = 0;;) {
        const size_t got = LrdFile.ReadAt(pos, chunk, sizeof chunk);
        for (size_t i = 0; i + kLrdRec <= got; i += kLrdRec)
            if (GetU32(chunk + i) == UserCrc) {
                LastReadRecPos = pos + static_cast<int64_t>(i);
                // The record just read serves the next GetLastRead, so that opening and
                // asking for the last read (as a count does) reads the file once.
                lastReadRec_ = GetLastReadRec(chunk + i);
                lastReadRecFresh_ = true;
                return;
            }
        if (got < sizeof chunk) return;
        pos += static_cast<int64_t>(got);
    }
}

int TJAMMsg::GetLastRead()
{
    if (LastReadRecPos < 0) return 0;
    TLastReadRec rec;
    if (lastReadRecFresh_) {
        rec = lastReadRec_;
        lastReadRecFresh_ = false;
    } else {
        uint8_t raw[kLrdRec];
        if (!LrdFile.ReadExact(LastReadRecPos, raw, sizeof raw)) return 0;
        rec = GetLastReadRec(raw);
    }
    return PosAtOrBefore(rec.LastRead);
}

// A last-read number that was deleted, or purged beyond the end, still means that every
// message up to it was read: the position is that of the last message at or before it.
int TJAMMsg::PosAtOrBefore(int64_t number)
{
    if (number < BaseMsgNum || Count == 0) return 0;
    if (number > LastMsgNum) return Count;
    // Counting the index at the open found the position of the number read then.
    if (!indexBuilt_ && number == countedLastRead_) return countedLastReadPos_;
    EnsureIndex();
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
    uint8_t raw[kLrdRec];
    TLastReadRec rec;
    if (LastReadRecPos >= 0 && LrdFile.ReadExact(LastReadRecPos, raw, sizeof raw)) {
        rec = GetLastReadRec(raw);
    } else {
        // A new record goes after the last whole one.
        if (LastReadRecPos < 0) {
            const int64_t size = LrdFile.Size();
            const int64_t recSize = static_cast<int64_t>(kLrdRec);
            LastReadRecPos = (size + recSize - 1) / recSize * recSize;
        }
        rec = {UserCrc, UserCrc, 0, 0};
    }
    const uint32_t number = MsgNumOfPos(n);
    rec.LastRead = number;
    if (number > rec.HighRead) rec.HighRead = number;
    PutLastReadRec(raw, rec);
    LrdFile.WriteAt(LastReadRecPos, raw, sizeof raw);
    lock.Release();
}

}  // namespace ftn
