// JAM message bases: a header file ".jhr" (a 1024-byte base header, then message headers with
// their subfields), a text file ".jdt", an index ".jdx" with one 8-byte record per message
// number, and a last-read file ".jlr" with one 16-byte record per user.
//
// The four files stay open while the object lives. Positions 1..Count follow the order of the
// index; the JAM message numbers are translated to positions through PosMap. Opening reads the
// index once and counts it; IndexRecs and PosMap are built from those bytes when a message is
// first needed, so that a count and the last read (the area window's rescan) never build them.
// Updates hold a lock on byte 0 of ".jhr", the byte the Unix tossers lock as well.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileIO.h"
#include "MsgBase.h"

namespace ftn {

class TJAMMsg : public TMailMsg {
public:
    static constexpr size_t kBaseHeaderSize = 1024;
    static constexpr size_t kMsgHeaderSize = 76;
    // One ".jdx" record: the CRC of the recipient's name and the header offset.
    static constexpr size_t kIndexRecSize = 8;
    // One ".jlr" record: user CRC, user id, last-read and highest-read message numbers.
    static constexpr size_t kLastReadRecSize = 16;
    // An index of up to this many records is kept whole from its reading at the open; a larger
    // one is counted through a window of this size and read again to build the positions.
    static constexpr int64_t kIndexWindowRecords = 8192;

    // Opens the base at `path` (with an extension .jhr/.jdt/.jdx/.jlr in any case, or without
    // one), or creates it when its ".jhr" does not exist. Raises EMBError "Cannot open JAM
    // message base ... file %s", "Cannot create JAM message base ... file %s" or "Message base
    // is corrupted".
    TJAMMsg(TMsgBase* owner, const std::string& path);
    ~TJAMMsg() override;

    void ReadMsg(int n) override;
    void ReadText() override;
    void InitNew() override;
    void WriteMsg() override;
    void WriteHeader() override;
    void Kill() override;
    TDateTime GetDateWritten() override;
    void SetDateWritten(TDateTime value) override;
    TDateTime GetDateArrived() override;
    void SetDateArrived(TDateTime value) override;
    int GetReplyTo() override;
    void SetReplyTo(int n) override;
    int GetReply(int i) override;
    void SetUserName(const std::string& name) override;
    int GetLastRead() override;
    void SetLastRead(int n) override;
    int GetTimesRead() override;
    void SetTimesRead(int n) override;
    void CopyTo(TMailMsg* dest) override;
    int GetReplyCount() override;
    void AddReply(int n) override;
    bool LinkToOriginal() override;
    // Read-ahead windows on ".jhr" and ".jdt"; the headers are then read at their real length.
    void SetReadAhead(bool on) override;
    bool GetReplyLinks(int& firstReply, int& nextReply) override;
    // The text as stored, then the SEEN-BY and PATH lines (the kludges are in Lines already).
    bool ReadStoredBody(std::string& stored) override;
    // From the header and its subfields alone (and the text when asked for); names and subject
    // as the last of their subfields, the control lines built as ReadMsg builds them.
    bool PeekStored(int n, TStoredMsg& out, unsigned parts) override;

    // The message number of position p, 0 when there is none.
    uint32_t MsgNumOfPos(int p);
    // The header offset of message number m; -1 when m is outside the base's numbers or deleted.
    int64_t HdrOfsOfMsgNum(int64_t m);
    // The position of message number m; 0 when m is outside the base's numbers or deleted.
    int PosOfMsgNum(int64_t m);

    // Rereads ".jdx" and rebuilds IndexRecs and PosMap from it at once.
    void LoadIndex();
    // Builds IndexRecs and PosMap from the index read at the open, when they are not built yet.
    void EnsureIndex();
    bool IndexBuilt() const { return indexBuilt_; }
    // Marks the message header at `offset` deleted and its text empty.
    void MarkDeleted(int64_t offset);
    void BuildReplyChain();
    void FindLastRead();
    // Nested lock of the base. The outermost LockBase takes the lock on byte 0 of ".jhr"
    // (retrying for LockTimeoutMs; "The JAM message base is locked" when it stays held),
    // rereads the base header and reloads the index when another program changed the base.
    // The outermost UnlockBase counts the change and writes the base header back.
    void LockBase();
    void UnlockBase();
    // Leaves the lock after a failed write without counting a change.
    void AbandonLock();

    // The JAM attribute bits of a set of attributes, without the area kind, and back.
    static uint32_t AttrToJam(TMsgAttrs attrs);
    static TMsgAttrs JamToAttr(uint32_t jam);

    struct TIndexRec {
        uint32_t UserCrc;
        uint32_t HdrOffset;
        uint32_t MsgNum;
    };

    std::string BasePath;
    TFile HdrFile, TxtFile, IdxFile, LrdFile;
    std::array<uint8_t, kBaseHeaderSize> FixedHeader{};
    uint32_t BaseMsgNum = 1;
    int64_t LastMsgNum = 0;
    // Active messages in position order, and per index record its position or -1; both empty
    // until EnsureIndex builds them.
    std::vector<TIndexRec> IndexRecs;
    std::vector<int32_t> PosMap;
    uint32_t UserCrc = 0xFFFFFFFFu;  // 0xFFFFFFFF: no user name given
    int64_t LastReadRecPos = -1;
    int LockCount = 0;
    // The index has records that point outside the header file or twice at one header.
    bool IndexDamaged = false;
    // The highest header offset of the index, -1 for none.
    int64_t MaxHdrOffset = -1;
    std::array<uint8_t, kMsgHeaderSize> MsgHeader{};
    std::vector<int> ReplyChain;
    int ReplyCount = -1;  // -1 until the chain is built

    struct TLastReadRec {
        uint32_t UserCrc = 0;
        uint32_t UserId = 0;
        uint32_t LastRead = 0;
        uint32_t HighRead = 0;
    };

private:
    // The subfields and the text of the current message as they are stored, and the CRCs the
    // header and the index record keep of them.
    struct TStoredBody {
        std::string Subfields;
        std::string Text;
        uint32_t UserCrc = 0;
        uint32_t MsgIdCrc = 0;
        uint32_t ReplyCrc = 0;
    };
    // Where a write puts the message: its number and its header, where the old header was, and
    // whether the text is written.
    struct TPlacement {
        bool IsNew = false;
        uint32_t Number = 0;
        int64_t HdrOfs = -1;
        int64_t OldHdrOfs = -1;
        bool WriteText = true;  // false for a rewrite whose text is the stored one
    };
    // Whether the text file holds `text` at `offset` with the stored `length`.
    bool SameStoredText(int64_t offset, uint32_t length, const std::string& text);
    TStoredBody BuildBody(bool isNew);
    TPlacement PlaceMsg(const TStoredBody& body, bool isNew);
    void StoreMsg(const TStoredBody& body, const TPlacement& at);

    // Reads the `size` bytes of ".jdx" into indexBytes_; a file cut since its size was taken
    // is read as far as it holds whole records.
    void ReadIndexFile(int64_t size);
    // Counts the records of indexBytes_ that point at a header (Count, IndexDamaged,
    // MaxHdrOffset) and notes the position of the last-read number; builds the arrays at once
    // when the records are not in header order (only then can two point at one header).
    void CountIndex();
    // Reads the records `from` to `to` (not included); `at` points at the first. Returns the
    // records read, fewer only when the file was cut.
    int64_t ReadIndexRecords(int64_t from, int64_t to, const uint8_t*& at);
    struct TIndexCount {
        int32_t Active = 0;
        int64_t MaxOfs = -1;
        bool SizeAsked = false;
    };
    // Counts the records `from` to `to` (not included) into `count`; false at the first that
    // is out of header order.
    bool CountRecords(const uint8_t* p, int64_t from, int64_t to, TIndexCount& count);
    void BuildIndex();
    // The position of the last message at or before message number `number`.
    int PosAtOrBefore(int64_t number);
    // Whether the bytes up to `end` lie within the file. The size known from the open or the
    // last write is asked again before the answer is no, since a tosser may have appended.
    static bool Within(const TFile& file, int64_t& knownSize, int64_t end);
    // Opens one of the other files of an existing base by the names the header file's case
    // suggests; a folder listing only when the header file itself needed one.
    bool OpenPart(TFile& file, const char* ext, bool forUpdate, bool& readOnly);
    // The CRC that finds a user's last-read record.
    uint32_t NameCrc(const std::string& name) const;

    uint32_t Hdr(size_t offset) const;
    void SetHdr(size_t offset, uint32_t value);
    uint32_t Fixed(size_t offset) const;
    void SetFixed(size_t offset, uint32_t value);
    void OpenExisting(bool forUpdate);
    void OpenTextFile();
    void CreateNew();
    // Raises the read-only error, and creates the files of the base that do not exist yet.
    void CheckWritable();
    void OpenLastReadForWriting();
    bool ReadFixedHeader(std::array<uint8_t, kBaseHeaderSize>& into) const;
    void ReadMsgHeaderAt(int64_t offset, uint8_t* into);
    std::string LastReadPath() const;

    // Offset of the current message's header in ".jhr" (-1 for a new message) and its number.
    int64_t HdrOffset = -1;
    uint32_t CurMsgNum = 0;
    // The user's last-read record as FindLastRead found it, until GetLastRead takes it.
    TLastReadRec lastReadRec_;
    bool lastReadRecFresh_ = false;
    // The user whose record FindLastRead looked for last (kNone: none looked for yet).
    uint32_t lastReadSoughtCrc_ = 0xFFFFFFFFu;

    // The index as read at the open (kept whole when small, else a window on it), until the
    // arrays are built.
    std::unique_ptr<uint8_t[]> indexBytes_;
    int64_t indexRecords_ = 0;
    int64_t indexRecordsRead_ = 0;
    bool indexKept_ = true;
    bool indexBuilt_ = false;
    // Every counted record points at a header above the previous one's: no duplicates.
    bool indexOrdered_ = true;
    // The header file size the records were judged by.
    int64_t indexHdrBound_ = 0;
    // The last-read number of the record found before the index was counted, and its position.
    int64_t countedLastRead_ = -1;
    int countedLastReadPos_ = 0;
    // The sizes of ".jhr" and ".jdt" as far as they are known (the open, the last write).
    int64_t hdrSize_ = 0;
    int64_t txtSize_ = 0;
    // The header file was found only by a folder listing (its name in an unusual case).
    bool hdrNameListed_ = false;
    // SEEN-BY and PATH lines from the subfields; they follow the text, as in a stored echomail.
    TStringList TrailLines;
    bool readAhead_ = false;
    // The header and subfields of the message read last, as read.
    std::string readBuf_;
    // Reads the stored text of the current message into `text`.
    void ReadStoredText(std::string& text);
    // What PeekStored reads, when the read-ahead window cannot lend it.
    std::string peekHeader_, peekText_, peekControl_, peekTrail_;
    // The last charset kludge PeekStored looked at, as stored, and the set it named with the
    // IBM PC set given: the messages of a base mostly name one set in the same words.
    std::string peekChrs_;
    const TCodePage* peekChrsSet_ = nullptr;
    const TCodePage* peekChrsIbmPc_ = nullptr;
};

}  // namespace ftn
