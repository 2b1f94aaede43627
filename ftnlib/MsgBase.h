// The message model and the access to message bases.
//
// TMsgBase is what callers configure, open and navigate; TMailMsg holds the current message and
// the state of the open base. Each storage format (*.MSG, Squish, JAM) derives from TMailMsg.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CodePage.h"
#include "Exception.h"
#include "FidoAddr.h"
#include "FtnUtil.h"

namespace ftn {

class EMBError : public Exception {
public:
    using Exception::Exception;
};

enum TMsgBaseStyle { msFTS1, msOpus, msPkt, msSquish, msJAM, msHudson };
enum TAreaStyle { asNetmail, asLocal, asEcho };

// Where a message object stands. The values are those the message model has always used, so
// they are kept as they are (2 is not used).
enum TMsgState : uint8_t {
    stNone = 0,        // nothing current: after creation and after a delete
    stCurrent = 1,     // the current message was read or stored
    stNew = 3,         // a new message not yet stored
    stReadFailed = 4,  // opening the current *.MSG file failed; the header is cleared
    stCorrupt = 5,     // the base was found corrupt
};

// Members of the attribute set, numbered as the bits of TMsgAttrs.
enum TMsgAttr {
    maPrivate = 0,
    maCrash,
    maReceived,
    maSent,
    maFileAttached,
    maInTransit,
    maOrphan,
    maKillSent,
    maLocal,
    maHold,
    maFileRequest,
    maReturnReceiptRequest,
    maIsReturnReceipt,
    maAuditRequest,
    maFileUpdateRequest,
    maArchiveSent,
    maDirect,
    maZoneGate,
    maImmediate,
    maKillFileSent,
    maTruncFileSent,
    maConfirmReceipt,
    maScanned,
    maLocked,
    maNPD,
};
constexpr int kMsgAttrCount = 25;

// A set of TMsgAttr members, bit n for member n.
struct TMsgAttrs {
    uint32_t Bits = 0;
    constexpr TMsgAttrs() = default;
    constexpr explicit TMsgAttrs(uint32_t bits) : Bits(bits) {}
    constexpr TMsgAttrs(std::initializer_list<TMsgAttr> members)
    {
        for (TMsgAttr m : members) Bits |= 1u << m;
    }
    constexpr bool Has(TMsgAttr m) const { return (Bits >> m) & 1u; }
    void Include(TMsgAttr m) { Bits |= 1u << m; }
    void Exclude(TMsgAttr m) { Bits &= ~(1u << m); }
    void Set(TMsgAttr m, bool on) { on ? Include(m) : Exclude(m); }
    constexpr bool Empty() const { return Bits == 0; }
    friend constexpr bool operator==(TMsgAttrs a, TMsgAttrs b) { return a.Bits == b.Bits; }
};

struct TMsgAttrInfo {
    const char* Label;     // shown by the reader: "Pvt", "Cra", ...
    const char* FlagName;  // name in a FLAGS kludge, nullptr when none
    uint16_t MsgBit;       // bit of a *.MSG attribute word, 0 when none
};
// Label, FLAGS name and *.MSG bit of every member, in member order.
extern const TMsgAttrInfo MsgAttrInfo[kMsgAttrCount];
// The member with that label (case-insensitive); -1 when none.
int AttrFromLabel(const std::string& label);

// A DOS date and time word pair of a message header as a date-time, 0 when the date word holds
// no date. Unlike DosToDateTime, a time word of 0 is midnight: a message written at 00:00:00
// keeps its date.
TDateTime DosStampToDateTime(uint16_t dosDate, uint16_t dosTime);

using TStringList = std::vector<std::string>;

class TMsgBase;

// A message as stored, looked at without reading it (TMailMsg::PeekStored): the fields are the
// stored bytes, undecoded, and stay valid until the next read through the base.
struct TStoredMsg {
    // What a look is asked for besides the names and the subject.
    enum TParts : unsigned { pkControl = 1, pkText = 2, pkLinks = 4 };

    std::string_view FromName, ToName, Subject;
    // The lines before the text as the reader shows them, 0x01 first and each ended by a
    // carriage return (the kludges a JAM header holds as subfields, the control information of a
    // Squish frame), when they were asked for; the bytes may hold more than those lines.
    std::string_view Control;
    // The text as stored, then the SEEN-BY and PATH lines a JAM header holds, each begun by a
    // carriage return, when asked for.
    std::string_view Text, Trail;
    // The set the fields and lines decode with; nullptr when the base does not convert (the
    // bytes are taken as they are).
    const TCodePage* Charset = nullptr;
    // With the links asked for: the reply links as the message gives them (GetReplyTo;
    // GetReplyLinks where the format chains the replies through their headers, JAM; GetReply
    // from 1 to GetReplyCount where it lists them in the message, Squish, ReplyCount of them in
    // Replies) and the date written; 0 otherwise.
    int ReplyTo = 0, FirstReply = 0, NextReply = 0;
    int ReplyCount = 0;
    std::array<int, 9> Replies{};
    TDateTime DateWritten = 0;
    bool Links = false;  // the links and the date were given

    // Every field empty (cheaper than assigning a new object, which the compiler builds in
    // memory first).
    void Clear()
    {
        FromName = {};
        ToName = {};
        Subject = {};
        Control = {};
        Text = {};
        Trail = {};
        Charset = nullptr;
        ReplyTo = 0;
        FirstReply = 0;
        NextReply = 0;
        ReplyCount = 0;
        DateWritten = 0;
        Links = false;
    }
    // A stored field decoded as the message's reading decodes it, cut to `maxChars`
    // characters.
    std::string Decode(std::string_view field, size_t maxChars) const;
};
// The lengths, in characters, of the names and the subject of a message.
constexpr size_t kNameChars = 36;
constexpr size_t kSubjectChars = 72;

class TMailMsg {
public:
    TMailMsg(TMsgBase* owner, const std::string& path);
    virtual ~TMailMsg();
    TMailMsg(const TMailMsg&) = delete;
    TMailMsg& operator=(const TMailMsg&) = delete;

    // ---- the operations each format supplies ----
    virtual void ReadMsg(int n) = 0;
    virtual void ReadText() {}
    virtual void ReadKludges() {}
    virtual void InitNew();
    virtual void WriteMsg() = 0;
    virtual void WriteHeader() { WriteMsg(); }
    virtual void Kill() = 0;
    // Deletes the messages at the positions given, each as the base stands after the deletes
    // before it (so highest first for a set). By default each is read and killed in turn.
    virtual void KillMany(const std::vector<int>& positions);
    virtual TDateTime GetDateWritten() = 0;
    virtual void SetDateWritten(TDateTime value) = 0;
    virtual TDateTime GetDateArrived() { return 0; }
    virtual void SetDateArrived(TDateTime) {}
    virtual int GetReplyTo() { return 0; }
    virtual void SetReplyTo(int) {}
    virtual int GetReply(int) { return 0; }
    virtual void SetUserNo(int) {}
    virtual void SetUserName(const std::string&) {}
    virtual int GetLastRead() { return 0; }
    virtual void SetLastRead(int) {}
    virtual int GetTimesRead() { return 0; }
    virtual void SetTimesRead(int) {}
    virtual void CopyTo(TMailMsg* dest);
    virtual int GetReplyCount() { return 0; }
    virtual void AddReply(int) {}
    // Adds the current message, a reply just stored, to the reply list of the message its
    // reply-to link names, where the format keeps such a list: Squish the first free of the
    // nine reply slots, JAM the original's first reply or else the next-reply link of the last
    // reply in its chain, *.MSG the original's one next-reply field. A slot or link that names
    // no message of the base (a deleted reply) counts as free. The link is all that is written,
    // in the headers as they are on disk, under the base's lock where the format has one, so
    // that what another program wrote meanwhile stays. False, with nothing written, when the
    // message answers none, its original is gone or the list is full; true also when the reply
    // is listed already. The current message stays current. Raises the base's errors (a lock
    // that cannot be had, a corrupt header).
    virtual bool LinkToOriginal() { return false; }
    // Read-ahead for a walk through the base (see TMsgBase::SetReadAhead).
    virtual void SetReadAhead(bool) {}
    // For a base that keeps the replies to a message as a chain through the replies' own headers
    // (JAM): the positions of the current message's first reply and of the next reply to the
    // message it answers, 0 for none; GetReply follows that chain. A walk that takes both from
    // every message has the reply lists of all without reading a header twice. False for the
    // formats that keep the list in the message itself (GetReply reads nothing).
    virtual bool GetReplyLinks(int& firstReply, int& nextReply)
    {
        firstReply = nextReply = 0;
        return false;
    }
    // For a search of the stored bytes: puts into `stored`, undecoded, the bytes that the lines
    // GetLines would add to those Lines holds now are made of (the control information and the
    // text as stored, SEEN-BY and PATH lines each ended by a carriage return), without loading
    // them; Charset is then the set they decode with. The bytes may hold more than those lines
    // (a zero byte and what follows it). False when the format cannot give them apart from the
    // lines (*.MSG loads them with the header); the lines are then the only way.
    virtual bool ReadStoredBody(std::string& stored)
    {
        stored.clear();
        return false;
    }
    // A look at message `n` as stored, for a walk that decides from the stored bytes which
    // messages to read (a search) or needs a few header fields of each (the topic tree): the
    // current message stays as it is, and nothing is decoded. The control lines, the text and
    // the links are taken only when `parts` (TStoredMsg::TParts) asks for them. False when the
    // format cannot give the message apart from reading it (*.MSG), or when this message must be
    // read to know it (control information that reading would refuse, 8-bit SEEN-BY lines); raises
    // what reading the message raises for a base whose structure is damaged.
    virtual bool PeekStored(int n, TStoredMsg& out, unsigned parts)
    {
        (void)n, (void)out, (void)parts;
        return false;
    }

    // ---- the format-independent part ----
    TStringList& GetLines();
    TMsgAttrs GetAttr();
    TFidoAddr& GetFromAddr();
    TFidoAddr& GetToAddr();
    void SetKludge(const std::string& name, const std::string& value);
    std::string GetKludge(const std::string& name);
    // Copies the body into `target` (required), without the 0x01 lines unless `withKludges`.
    void GetText(TStringList* target, bool withKludges);
    std::string GetOrigin();
    // The address of the origin line, or nullptr. The caller owns the result.
    std::unique_ptr<TFidoAddr> GetOriginAddr();
    // The serial of a new MSGID: 8 hexadecimal digits from the time and a process-wide counter,
    // unique across the processes and runs of the user through the serial file (see
    // SetMsgIdSerialFile): the serial issued is the time-based value, or the last one issued
    // plus 1 when that is not above it.
    static std::string MakeMsgIdSerial();
    // Splits a stored body at carriage returns into Lines (OEM converted).
    void SetTextFromBuffer(std::string_view buffer);
    // Every line converted to OEM and ended by a carriage return.
    std::string WriteText();
    void ParseControlKludges();
    // Applies an INTL, FMPT or TOPT kludge (`kludge` without its leading ^A) to the addresses;
    // raises the reading's error for a value that does not parse. Other kludges change nothing.
    // A zone left out is taken from `defaultAddr` (may be null).
    static void ApplyAddressKludge(const std::string& kludge, TFidoAddr& from, TFidoAddr& to,
                                   const TFidoAddr* defaultAddr);
    void FlagsToAttr(const std::string& text);
    void BuildControlKludges(const std::string& extraFlags);
    static TDateTime StrToMsgDate(const std::string& text);
    static std::string MsgDateText(TDateTime value);  // "dd mmm yy  hh:nn:ss"
    void CheckBase(bool condition);
    // Stored text of the current message to UTF-8 through its set (Charset). A text that does
    // not decode cleanly (an undefined byte, malformed UTF-8) keeps its stored bytes aside, so
    // that ToOem writes them back unchanged while the text is not edited.
    std::string FromOem(std::string_view text) const;
    // UTF-8 to the stored form in the message's set; a character the set lacks becomes "?".
    std::string ToOem(std::string_view text) const;
    // ToOem, then cut to `maxBytes` without splitting a character.
    std::string FieldToOem(const std::string& text, size_t maxBytes) const;
    // The text of a stored field: FromOem, cut to `maxChars` characters.
    std::string FieldFromOem(std::string_view stored, size_t maxChars) const;

    // The set the current message is stored in: Charset, or the base's code page before a
    // message is read.
    const TCodePage& CurrentCharset() const;
    // The set a message whose stored kludges name `named` (nullptr: none known) is read with,
    // as Charset becomes for it; nullptr when the base does not convert.
    const TCodePage* CharsetFor(const TCodePage* named) const;
    // The set the message will be written in: the base's write set for a new message (the
    // writers give it the matching CHRS kludge), its own set for a stored one.
    const TCodePage& StoreCharset() const;
    // The characters of the names, the subject and the lines that the set the message will be
    // written in lacks, each once in the order they occur (written as "?"); empty when nothing
    // is lost. Callers ask the user before WriteMsg when this is not empty.
    std::string LostCharacters();

    // The FLAGS text of the members of `attrs` that `stored` does not cover, in bit order, each
    // preceded by a space.
    static std::string ExtraFlagsText(TMsgAttrs attrs, uint32_t storedMembers);

    TMsgBase* Owner;
    TMsgState State = stNone;
    int32_t Count = 0;
    int32_t MsgNo = 0;
    TAreaStyle AreaStyle = asLocal;
    TStringList Lines;
    TFidoAddr FromAddr;
    TFidoAddr ToAddr;
    TMsgAttrs Attr;
    bool TextLoaded = false;
    bool KludgesLoaded = false;
    // The base's files do not exist yet: it reads as empty and the first append creates it.
    bool Missing = false;
    // The files could be opened for reading only: reading works, every write is refused.
    bool ReadOnly = false;
    std::string FromName;  // up to 36 characters
    std::string ToName;    // up to 36 characters
    std::string Subject;   // up to 72 characters

    // The set the current message's text is stored in: the one its CHRS (or CHARSET) kludge
    // names when that is known and the base honours it, else the base's code page; a new
    // message gets the base's write set. Chosen by the readers before they decode the header.
    const TCodePage* Charset = nullptr;

    static std::atomic<uint32_t> MsgIdCounter;

    // The owner's DefaultAka, null without an owner.
    const TFidoAddr* DefaultAka() const;

    // How long a write waits for the lock of a base that another program holds.
    int LockTimeoutMs = 5000;

protected:
    // Forgets the previous message's set and kept stored bytes; every ReadMsg starts with it.
    void BeginRead();
    // Chooses Charset for the message being read from its stored kludge bytes (the body of a
    // *.MSG file, Squish control information, JAM kludge subfields), when the base honours the
    // CHRS kludge and converts at all.
    void ChooseCharset(std::string_view storedKludges);
    void ChooseCharset(const TCodePage* named);
    bool HonoursCharsetKludge() const;
    // Before a new message is stored, it takes the base's write set; the writers call it before
    // they convert anything.
    void PrepareCharsetForWrite();
    // A new message's CHRS kludge names the set it is written in; a CHRS or CHARSET kludge
    // copied from another message is replaced. BuildControlKludges calls it last.
    void SetCharsetKludge();

    std::string PathName;

private:
    // Stored bytes of the texts that did not decode cleanly, by their decoded text, and the set
    // they were decoded with. Different bytes can decode to the same text (every malformed byte
    // is U+FFFD); they are kept in the order they were read and handed out in that order, which
    // is the order the writers encode the lines in.
    struct TRawBytes {
        std::vector<std::string> Stored;
        size_t Next = 0;
    };
    mutable std::unordered_map<std::string, TRawBytes> rawText_;
    mutable const TCodePage* rawCharset_ = nullptr;
};

// Holds the write lock of a base (Squish, JAM) for a scope: LockBase when made; Release leaves it
// as UnlockBase does, writing what changed. Leaving the scope by an error gives the lock up with
// AbandonLock, which writes nothing more: a failed write counts no change.
template <class TBase>
class TBaseLock {
public:
    explicit TBaseLock(TBase& base) : base_(&base) { base_->LockBase(); }
    ~TBaseLock()
    {
        if (base_) base_->AbandonLock();
    }
    TBaseLock(const TBaseLock&) = delete;
    TBaseLock& operator=(const TBaseLock&) = delete;
    void Release()
    {
        TBase* b = base_;
        base_ = nullptr;
        b->UnlockBase();
    }

private:
    TBase* base_;
};

// The file that keeps the last MSGID serial issued, shared under a lock by every Kestro
// process of the user (the program and kestro-cli keep it in the Kestro home). Without one, or
// when it cannot be written, the serial mixes in the process id instead.
void SetMsgIdSerialFile(const std::string& path);
// The Kestro home of the user: $KESTRO_HOME, else $XDG_DATA_HOME/kestro, else
// $HOME/.local/share/kestro; with a trailing "/"; "" when none can be named.
std::string KestroHomeDir();
// The name of the serial file in the Kestro home.
constexpr const char* kMsgIdSerialName = "msgid.serial";

class TMsgBase {
public:
    TMsgBase();
    ~TMsgBase();
    TMsgBase(const TMsgBase&) = delete;
    TMsgBase& operator=(const TMsgBase&) = delete;

    // ---- properties ----
    TAreaStyle AreaStyle() const { return areaStyle_; }
    void SetAreaStyle(TAreaStyle value);
    const std::string& AreaTag() const { return areaTag_; }
    void SetAreaTag(const std::string& value) { areaTag_ = value; }
    bool OEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool value) { oemConvert_ = value; }
    // The code page of the base's text when OEMConvert is on (CP866 by default).
    // It is the set of messages without a known CHRS kludge and the set new messages are written
    // in, unless WriteUtf8 is on.
    const TCodePage& CodePage() const { return *codePage_; }
    void SetCodePage(const TCodePage& value) { codePage_ = &value; }
    // Whether a message's own CHRS or CHARSET kludge chooses the set it is read with (on by
    // default); off, every message is read with CodePage.
    bool AutoCharset() const { return autoCharset_; }
    void SetAutoCharset(bool value) { autoCharset_ = value; }
    // The set a CHRS kludge "IBMPC" stands for: CP437 by default; nets that write it on CP866
    // text set CP866.
    const TCodePage& IbmPcCodePage() const { return *ibmPc_; }
    void SetIbmPcCodePage(const TCodePage& value) { ibmPc_ = &value; }
    // Whether new messages are written in UTF-8 rather than in CodePage.
    bool WriteUtf8() const { return writeUtf8_; }
    void SetWriteUtf8(bool value) { writeUtf8_ = value; }
    // The set new messages are written in.
    const TCodePage& WriteCodePage() const { return writeUtf8_ ? TCodePage::Utf8() : *codePage_; }
    const std::string& PathName() const { return pathName_; }
    void SetPathName(const std::string& value);
    const std::string& PID() const { return pid_; }
    void SetPID(const std::string& value) { pid_ = value; }
    TMsgBaseStyle Style() const { return style_; }
    void SetStyle(TMsgBaseStyle value);
    int UserNo() const { return userNo_; }
    void SetUserNo(int value);
    const std::string& UserName() const { return userName_; }
    void SetUserName(const std::string& value);
    // The base's files are opened for reading only (a count, a dump): no file is opened for
    // writing, and every write is refused as for a base that cannot be written. Takes effect at
    // the next Open.
    bool OpenReadOnly() const { return openReadOnly_; }
    void SetOpenReadOnly(bool value) { openReadOnly_ = value; }
    // The address that completes what a stored message leaves out (the zone of a *.MSG header,
    // a short address in a kludge or an origin line): the AKA of the area. Null (the default)
    // completes nothing. A copy is kept.
    const TFidoAddr* DefaultAka() const { return defaultAka_ ? &*defaultAka_ : nullptr; }
    void SetDefaultAka(const TFidoAddr* value)
    {
        defaultAka_ = value ? std::optional<TFidoAddr>(*value) : std::nullopt;
    }
    // Read-ahead for a walk through the base in message order (a search, the topic tree, a dump,
    // an index of every message): while it is on, the base reads the files that hold the
    // messages (".jhr" and ".jdt", ".sqd") in windows of kReadAheadWindow bytes rather than once
    // per header and text, so that a walk reads each byte about once. Off (the default), every
    // message is read by itself, as a reader showing one message wants it. It can be changed
    // while the base is open and holds across a reopen. TMsgWalk turns it on for a walk.
    bool ReadAhead() const { return readAhead_; }
    void SetReadAhead(bool value);
    static constexpr size_t kReadAheadWindow = 1 << 20;

    // ---- operations ----
    void Open();
    void Close();
    bool IsOpen() const { return msg_ != nullptr; }
    void Rewind();
    bool AtEnd() const;
    bool AtBegin() const;
    TMailMsg* NextMsg();
    TMailMsg* PrevMsg();
    TMailMsg* GotoMsg(int n);
    int CurrentNo() const;
    int MsgCount() const;
    TMailMsg* NewMsg();
    void WriteMsg();
    // The current message, a reply just stored, joins the reply list of the message it answers
    // (TMailMsg::LinkToOriginal).
    bool LinkToOriginal();
    void DeleteMsg();
    // Deletes the messages at `positions`, each as the base stands after the deletes before it
    // (highest first to delete a set). A Squish base loses them in one write under one lock or,
    // refused, none; the other formats delete one after the other. No message is current
    // afterwards.
    void DeleteMsgs(const std::vector<int>& positions);
    int GetLastRead();
    void SetLastRead(int n);
    // False when the base's files do not exist yet (it reads as empty; an append creates it).
    bool BaseExists() const;
    // True when the base could be opened for reading only.
    bool ReadOnly() const;
    // The current message object; raises "Message base not open" when closed.
    TMailMsg* Msg() const;

private:
    void CheckOpen() const;

    TAreaStyle areaStyle_ = asLocal;
    std::string areaTag_;
    bool oemConvert_ = true;
    const TCodePage* codePage_;
    bool autoCharset_ = true;
    const TCodePage* ibmPc_;
    bool writeUtf8_ = false;
    std::string pathName_;
    std::string pid_;
    TMsgBaseStyle style_ = msFTS1;
    int userNo_ = 0;
    std::string userName_;
    bool openReadOnly_ = false;
    std::optional<TFidoAddr> defaultAka_;
    bool readAhead_ = false;
    std::unique_ptr<TMailMsg> msg_;
};

// A walk through every message of an open base in message order, reading ahead while it lasts:
//
//     ftn::TMsgWalk walk(base);            // from message 1 (or a given number) to the last
//     while (ftn::TMailMsg* m = walk.Next()) {
//         ... m->Subject, m->GetLines() ...  // the header is read; the text when asked for
//     }
//
// Next raises the base's errors for a message that cannot be read (EMBError and the address and
// conversion errors of its kludges); the walk goes on with the message after it at the next
// call, so a caller that wants every readable message catches around the body of the loop. A
// message that another program deletes during the walk may make the count shrink: the walk ends
// at the base's count as it is at each step. The destructor puts read-ahead back as it found
// it; the base's current message is the last one walked. The base is not written by the walk;
// writing to it meanwhile (marking a message read) is fine.
class TMsgWalk {
public:
    explicit TMsgWalk(TMsgBase& base, int first = 1);
    ~TMsgWalk();
    TMsgWalk(const TMsgWalk&) = delete;
    TMsgWalk& operator=(const TMsgWalk&) = delete;

    // The next message, read and current; nullptr after the last.
    TMailMsg* Next();
    // The number of the message Next returned last (0 before the first).
    int Number() const { return number_; }

private:
    TMsgBase& base_;
    bool readAheadBefore_;
    int next_;
    int number_ = 0;
};

// The stable id of message `p` of an open base, which names the message for as long as it
// exists, whatever is deleted before it: the UMSGID of Squish, the message number of JAM, the
// file number of *.MSG.
uint32_t StableIdOf(TMsgBase& base, int p);

}  // namespace ftn
