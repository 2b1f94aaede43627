// *.MSG message areas: a directory of N.msg files, each a 190-byte header and the text, with
// per-user last-read numbers in "lastread".
#pragma once

#include <array>
#include <string>
#include <vector>

#include "MsgBase.h"

namespace ftn {

class TMsgMsg : public TMailMsg {
public:
    static constexpr size_t kHeaderSize = 190;
    // The highest message number other FTN software can see: the header words hold 16 bits.
    static constexpr int kMaxFileNo = 65535;

    // Lists the area directory; opens no message file. `opusLayout` selects the Opus header
    // (binary dates at 176-183) in place of the FTS-1 one (zones and points there).
    TMsgMsg(TMsgBase* owner, const std::string& path, bool opusLayout);

    void ReadMsg(int n) override;
    void InitNew() override;
    void WriteMsg() override;
    void Kill() override;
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
    void CopyTo(TMailMsg* dest) override;
    int GetReplyCount() override;
    void AddReply(int n) override;
    bool LinkToOriginal() override;

    // File number of position p (0 for 0), and the position of file number f (0 when absent).
    int FileNoOf(int p) const;
    int PosOfFileNo(int f) const;
    // The real file name of position p (1..Count; another position is a programming error).
    const std::string& FileNameOf(int p) const;

    struct TMsgFile {
        int Number;
        std::string Name;  // as found on disk
    };

    int32_t HighestNo = 0;
    std::string AreaDir;
    std::string DateText;
    TDateTime DateArrived = 0;
    std::array<uint8_t, kHeaderSize> Header{};
    // By number, built when a message is first needed (a count never needs it); until then it
    // holds only the files whose names do not follow from their numbers.
    mutable std::vector<TMsgFile> Files;
    bool OpusLayout;

private:
    uint16_t Word(size_t offset) const
    {
        return static_cast<uint16_t>(Header[offset] | (Header[offset + 1] << 8));
    }
    void SetWord(size_t offset, uint16_t v);
    void ClearCurrent();
    bool IsHighWaterMark(const std::string& name) const;
    std::string LastReadPath() const;

    void BuildFiles() const;
    void RemoveDeadWritersFiles();

    // The numbers of the files named "<number>.msg", until the list of files is built.
    mutable std::vector<int32_t> plainNumbers_;
    mutable bool filesBuilt_ = true;
    std::string lastReadName_;  // the real name of "lastread" in the area, "" when there is none
    unsigned tmpSerial_ = 0;    // numbers the temporary names of new messages
    // The temporary files of new messages found in the listing, until the first write.
    std::vector<std::string> tempFiles_;
};

}  // namespace ftn
