// JAM message bases: a header file ".jhr" (a 1024-byte base header, then message headers with
// their subfields), a text file ".jdt", an index ".jdx" with one 8-byte record per message
// number, and a last-read file ".jlr" with one 16-byte record per user.
//
// The four files stay open while the object lives. Positions 1..Count follow the order of the
// index; the JAM message numbers are translated to positions through PosMap. Updates hold a
// lock on byte 0 of ".jhr", the byte the Unix tossers lock as well.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO.h"
#include "MsgBase.h"

namespace ftn {

class TJAMMsg : public TMailMsg {
public:
    static constexpr size_t kBaseHeaderSize = 1024;
    static constexpr size_t kMsgHeaderSize = 76;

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

    // The message number of position p, 0 when there is none.
    uint32_t MsgNumOfPos(int p) const;
    // The header offset of message number m; -1 when m is outside the base's numbers or deleted.
    int64_t HdrOfsOfMsgNum(int64_t m) const;
    // The position of message number m; 0 when m is outside the base's numbers or deleted.
    int PosOfMsgNum(int64_t m) const;

    // Rebuilds IndexRecs and PosMap from ".jdx" for the active messages the base header counts.
    void LoadIndex();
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
    std::vector<TIndexRec> IndexRecs;  // active messages in position order
    std::vector<int32_t> PosMap;       // per index record: its position, or -1
    uint32_t UserCrc = 0xFFFFFFFFu;    // 0xFFFFFFFF: no user name given
    int64_t LastReadRecPos = -1;
    int LockCount = 0;
    // The index has records that point outside the header file or twice at one header.
    bool IndexDamaged = false;
    // The highest header offset of the index, -1 for none.
    int64_t MaxHdrOffset = -1;
    std::array<uint8_t, kMsgHeaderSize> MsgHeader{};
    std::vector<int> ReplyChain;
    int ReplyCount = -1;  // -1 until the chain is built

private:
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
    std::array<uint8_t, 16> lastReadRec_{};
    bool lastReadRecFresh_ = false;
    // SEEN-BY and PATH lines from the subfields; they follow the text, as in a stored echomail.
    TStringList TrailLines;
};

}  // namespace ftn
