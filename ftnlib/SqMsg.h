// Squish message bases: a data file (".sqd") holding a base header and two doubly linked chains
// of frames (stored messages and free frames), an index file (".sqi") with one record per
// message, and a last-read file (".sql") with one UMSGID per user.
//
// The files are shared in place with tossers and other editors. Appends, deletions and rewrites
// run under a one-byte lock on the data file, which excludes the Unix tossers that lock the same
// byte.
#pragma once

#include <array>
#include <string_view>

#include "FileIO.h"
#include "MsgBase.h"

namespace ftn {

// The 28-byte header in front of every frame of the data file.
struct TSqFrameHeader {
    uint32_t Id = 0;
    uint32_t NextFrame = 0;    // next frame of its chain, 0 at the end
    uint32_t PrevFrame = 0;    // previous frame of its chain, 0 at the start
    uint32_t FrameLength = 0;  // bytes available after the frame header
    uint32_t MsgLength = 0;    // bytes used: message header + control information + text
    uint32_t CLen = 0;         // length of the control information
    uint16_t FrameType = 0;
    uint16_t Reserved = 0;
};

// One 12-byte record of the index file.
struct TSqIndexRec {
    uint32_t Ofs = 0;  // frame offset
    uint32_t UMsgId = 0;
    uint32_t Hash = 0;  // SquishHash of the recipient, bit 31 set when the message was received
};

class TSquishMsg : public TMailMsg {
public:
    static constexpr uint32_t kFrameId = 0xAFAE4453;
    static constexpr size_t kBaseHeaderSize = 256;
    static constexpr size_t kFrameHeaderSize = 28;
    static constexpr size_t kMsgHeaderSize = 238;
    static constexpr size_t kIndexRecSize = 12;
    // An index up to this size (about 2,700 messages) is read whole when the base opens and kept:
    // one read costs less than the search of a count, and a reader needs it anyway. A larger
    // one is read when a message is first needed, and a count searches it record by record.
    static constexpr int64_t kIndexReadWhole = 32 * 1024;
    enum TFrameType : uint16_t { ftNormal = 0, ftFree = 1, ftReserved = 2, ftUpdate = 3 };

    // Opens the base at `path` (the base path, or the data or index file's name with an
    // extension ".sq?" of any case), or creates an empty one with lower-case extensions. Raises
    // EMBError "Cannot open Squish message base file %s" (and the index, create and
    // "Squish message base header is corrupt" texts).
    TSquishMsg(TMsgBase* owner, const std::string& path);
    ~TSquishMsg() override;

    // Reads the frame and message header of position n; control information and text follow on
    // demand. Raises the frame errors ("Invalid frame offset %d", "Invalid frame ID %x at offset
    // %x", "Invalid frame header at offset %i", "The frame is being updated by another task").
    void ReadMsg(int n) override;
    void ReadText() override;
    void ReadKludges() override;
    void InitNew() override;
    // Appends a new message (stNew) or rewrites the current one in its frame; raises
    // "The Squish message base is locked" and "Cannot grow an existing message".
    void WriteMsg() override;
    // Stores only the 238-byte message header of the current message.
    void WriteHeader() override;
    void Kill() override;
    // Under one lock, so that the message chain is walked once for all of them; the messages
    // are not read.
    void KillMany(const std::vector<int>& positions) override;
    TDateTime GetDateWritten() override;
    void SetDateWritten(TDateTime value) override;
    TDateTime GetDateArrived() override;
    void SetDateArrived(TDateTime value) override;
    int GetReplyTo() override;
    void SetReplyTo(int n) override;
    int GetReply(int i) override;
    int GetLastRead() override;
    void SetLastRead(int n) override;
    int GetTimesRead() override;
    void SetTimesRead(int n) override;
    int GetReplyCount() override;
    void AddReply(int n) override;
    bool LinkToOriginal() override;
    // A read-ahead window on the data file.
    void SetReadAhead(bool on) override;
    // The control information (or, in netmail, whose control kludges are applied here as
    // ReadText applies them, the kludges are in Lines) and the text as stored.
    bool ReadStoredBody(std::string& stored) override;
    // From the frame and message headers (and the control information and the text, which lie
    // together, when asked for or when the names need the CHRS kludge's set).
    bool PeekStored(int n, TStoredMsg& out, unsigned parts) override;

    // The first rule of the format that a base header breaks, as a short text for the trace,
    // or nullptr when the header is sound. Opening and locking refuse a header with a fault as
    // "Squish message base header is corrupt".
    static const char* BaseHeaderFault(const std::array<uint8_t, kBaseHeaderSize>& header);

    // Deletes the message at position n from the base.
    void KillMsg(int n);
    // Deletes the message of index record `rec`, found near position `n`, under the lock held;
    // nothing when another program deleted it meanwhile.
    void KillRecord(const TSqIndexRec& rec, int n);

    // The hash the index keeps of a recipient name (up to its zero byte or 36 characters).
    static uint32_t SquishHash(std::string_view name);
    // UMSGID of position p (1..Count); position of UMSGID u, 0 when no message has it.
    uint32_t UidOfPos(int p);
    int PosOfUid(uint32_t u);

    // Nested lock of the base. The outermost LockBase takes the lock on byte 0 of the data file
    // (waiting up to LockTimeoutMs), reads the base header again (and the index, when another
    // program changed the base) and mends what a killed writer left; the outermost UnlockBase
    // releases it. The writers write the base header and the index themselves, in the order
    // that a kill at any point leaves a base that opens. AbandonLock is UnlockBase on an error.
    void LockBase();
    void UnlockBase();
    void AbandonLock();

    std::string BasePath;
    TFile DataFile;
    TFile IndexFile;
    std::vector<TSqIndexRec> Index;  // loaded on first use
    bool IndexLoaded = false;
    std::array<uint8_t, kBaseHeaderSize> BaseHeader{};
    int LockCount = 0;
    uint32_t FrameOfs = 0;
    int64_t ControlPos = 0;
    TSqFrameHeader FrameHeader;
    std::array<uint8_t, kMsgHeaderSize> MsgHeader{};
    TDateTime DateWritten = 0;
    TDateTime DateArrived = 0;

private:
    uint32_t Hdr(size_t offset) const;
    void SetHdr(size_t offset, uint32_t value);
    uint32_t FrameHeaderSize() const;
    uint32_t MsgU32(size_t offset) const;
    void SetMsgU32(size_t offset, uint32_t value);

    void ReadBaseHeader(std::array<uint8_t, kBaseHeaderSize>& header);
    void FitCountToIndex();
    void RepairUnderLock();
    void FreeUnindexedFrames(uint32_t lost);
    void WriteBaseHeader();
    // Writes the index records from `record` to the end (the file is not cut).
    void WriteIndexFrom(size_t record);
    void CheckFreeable(uint32_t offset);
    // Raises the corruption error when another frame starts among the `size` bytes that follow
    // the header of the frame at `offset`: a frame length that reaches into another frame.
    // `fresh`: no frame is at `offset` yet (the end of data), so none may start there either.
    void CheckRoom(uint32_t offset, uint32_t size, bool fresh = false);
    void CreateBase();
    // Raises the read-only error, and creates the files of a base that does not exist yet.
    void CheckWritable();
    void LoadIndex();
    size_t ReadIndexInto(size_t records);
    const TSqIndexRec& Rec(int p);
    uint32_t IndexHash() const;

    TSqFrameHeader ReadFrameHeader(uint32_t offset);
    void WriteFrameHeader(uint32_t offset, TSqFrameHeader header, uint16_t type);
    [[noreturn]] void Corrupt(const std::string& text);
    [[noreturn]] void FrameLengthError();
    bool LinkBeyondEnd(const TSqFrameHeader& header);
    bool DataHolds(int64_t pos, uint64_t len);
    std::string ReadData(int64_t pos, uint64_t len);
    void ReadDataInto(int64_t pos, uint64_t len, std::string& data);
    void ApplyControl(std::string_view control);
    void ReadControlForCharset();

    void ConvertFields(bool withKludges);
    std::string BuildBody(uint32_t& clen);
    void AppendMsg();
    void RewriteMsg();
    void TrimToMaximum();
    uint32_t AllocFrame(uint32_t size, TSqFrameHeader& frame);
    void FreeFrame(uint32_t offset);
    void UnlinkFrame(const TSqFrameHeader& header);
    int Locate(uint32_t ofs, uint32_t uid) const;
    std::string LastReadPath() const;

    // Writes to the files under the lock wait here until the outermost UnlockBase makes them in
    // their order, after every check of the operation has passed; a refusal anywhere drops them,
    // so a refused write leaves the files as they were. Reads of frame headers under the lock
    // see them.
    struct TPendingWrite {
        bool Index;  // to the index file, else the data file
        bool Cut;    // the file's size becomes Pos
        int64_t Pos;
        std::string Bytes;
    };
    void DataWrite(int64_t pos, const void* buf, size_t len);
    void IndexWrite(int64_t pos, const void* buf, size_t len);
    void IndexCut(int64_t size);
    bool ReadDataBytes(int64_t pos, uint8_t* buf, size_t len);
    void Commit();
    // Takes the base header and the index from the files again (after dropped writes).
    void Reload();
    // Walks the message chain once under the lock: a chain that loops, links to no frame of its
    // own or does not end at the header's last frame is refused before a frame is freed in it.
    void CheckMessageChain();

    std::vector<TPendingWrite> pending_;
    bool chainChecked_ = false;   // the message chain was walked under the current lock
    bool repairPending_ = false;  // the base header in memory holds repairs not yet written
    int64_t dataSize_ = 0;        // the data file's size when it was last asked
    // The frame and message header as last read.
    std::vector<uint8_t> headerBuf_;
    // What PeekStored reads, when the read-ahead window cannot lend it.
    std::string peekHeader_, peekBody_;
};

}  // namespace ftn
