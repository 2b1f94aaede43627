/*
 * Implements what messages of the different storage formats have in common and the base object
 * that callers work through. TMsgBase::Open creates the TMailMsg subclass for the chosen style,
 * and that single object serves as both the open base and its current message. Moving to a message
 * sets MsgNo and calls the virtual ReadMsg; text and kludges may be loaded later, when GetLines,
 * GetAttr or an address getter first needs them. Stored text is decoded by FromOem in the
 * message's charset and encoded again by ToOem, which gives back the original bytes where decoding
 * lost some. MSGID serials are drawn from state shared by the whole process.
 */
#include "MsgBase.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "FileIO.h"
#include "JAMMsg.h"
#include "MsgMsg.h"
#include "SqMsg.h"

namespace ftn {

// The row index is cast to TMsgAttr, so the rows must stay in the order of that enum. A null
// second entry keeps an attribute out of the FLAGS kludge in both directions: FlagsToAttr and
// ExtraFlagsText skip it.
const TMsgAttrInfo MsgAttrInfo[kMsgAttrCount] = {
    {"Pvt", "PVT", 0x0001},   {"Cra", "CRA", 0x0002},   {"Rcv", "RCV", 0x0004},
    {"Snt", "SNT", 0x0008},   {"Att", "FIL", 0x0010},   {"Trs", nullptr, 0x0020},
    {"Orp", nullptr, 0x0040}, {"K/s", "K/S", 0x0080},   {"Loc", nullptr, 0x0100},
    {"Hld", "HLD", 0x0200},   {"Frq", "FRQ", 0x0800},   {"RRq", "RRQ", 0x1000},
    {"RRc", nullptr, 0x2000}, {"ARq", nullptr, 0x4000}, {"URq", nullptr, 0x8000},
    {"A/s", "A/S", 0},        {"Dir", "DIR", 0},        {"Zon", "ZON", 0},
    {"Imm", "IMM", 0},        {"Kfs", "KFS", 0},        {"Tfs", "TFS", 0},
    {"Cfm", "CFM", 0},        {"Scn", nullptr, 0},      {"Lok", "LOK", 0},
    {"NPD", "NPD", 0},
};

// Gives 0 for a zero date or one that is not in the calendar, as long as the time is zero too.
TDateTime DosStampToDateTime(uint16_t dosDate, uint16_t dosTime)
{
    // A zero time is midnight and is decoded below from the date alone: 0x5A21 gives 1980 + 45 =
    // 2025, month 1, day 1.
    if (dosTime != 0) return DosToDateTime(dosDate, dosTime);
    TDateTime dt = 0;
    if (dosDate == 0 ||
        !TryEncodeDateTime(1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31, 0, 0, 0, dt))
        return 0;
    return dt;
}

// The index found is also the TMsgAttr value; -1 means that no label matches, whatever the case of
// its letters.
int AttrFromLabel(const std::string& label)
{
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (SameTextAscii(label, MsgAttrInfo[i].Label)) return i;
    return -1;
}

// One counter for all message objects of the process; being atomic, it never hands two threads the
// same value until it wraps.
std::atomic<uint32_t> TMailMsg::MsgIdCounter{0};

// ---------------------------------------------------------------------------------------------
// TMailMsg

TMailMsg::TMailMsg(TMsgBase* owner, const std::string& path) : Owner(owner), PathName(path)
{
    FromAddr = ToAddr = TFidoAddr::CreateFromNumbers(0, 0, 0, 0, DefaultAka());
}

const TFidoAddr* TMailMsg::DefaultAka() const
{
    return Owner ? Owner->DefaultAka() : nullptr;
}

TMailMsg::~TMailMsg() = default;

// Turns the object into a blank message to be appended; whatever message it held before is
// dropped.
void TMailMsg::InitNew()
{
    FromName.clear();
    ToName.clear();
    Subject.clear();
    FromAddr = ToAddr = TFidoAddr::CreateFromNumbers(0, 0, 0, 0, DefaultAka());
    Attr = TMsgAttrs{maLocal};
    Lines.clear();
    // Both flags are set although nothing was read: otherwise the getters would call ReadText or
    // ReadKludges for a message that is not stored yet.
    TextLoaded = true;
    KludgesLoaded = true;
    BeginRead();
    // Must follow BeginRead, which sets Charset to the page used for reading.
    Charset = &Owner->WriteCodePage();
    SetDateWritten(Now());
    MsgNo = Count + 1;
    State = stNew;
}

// The reference is to the live list, so edits through it change the message.
TStringList& TMailMsg::GetLines()
{
    if (!TextLoaded) ReadText();
    return Lines;
}

// Kludges can change the attributes and the addresses, so these three getters parse them first;
// reading the fields directly may miss FLAGS, INTL, FMPT or TOPT.
TMsgAttrs TMailMsg::GetAttr()
{
    if (!KludgesLoaded) ReadKludges();
    return Attr;
}

TFidoAddr& TMailMsg::GetFromAddr()
{
    if (!KludgesLoaded) ReadKludges();
    return FromAddr;
}

TFidoAddr& TMailMsg::GetToAddr()
{
    if (!KludgesLoaded) ReadKludges();
    return ToAddr;
}

// Replaces the first kludge that starts with `name`, wherever it stands, or inserts a new one. The
// name is compared as a prefix, so "MSGID" also finds "MSGID:".
void TMailMsg::SetKludge(const std::string& name, const std::string& value)
{
    TStringList& lines = GetLines();
    const std::string line = "\x01" + name + " " + value;
    long insertAt = -2;  // not yet known
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const bool isKludge = !l.empty() && l[0] == '\x01';
        if (isKludge && l.compare(1, name.size(), name) == 0) {
            lines[i] = line;
            return;
        }
        // Notes the slot just before the last kludge of the leading block: with kludges at 0 to 2
        // and text at 3, the new line goes in at 2. A list that starts with text gives -1, and one
        // without text stays at -2; both become 0 below.
        if (insertAt == -2 && !isKludge) insertAt = static_cast<long>(i) - 1;
    }
    if (insertAt < 0) insertAt = 0;
    lines.insert(lines.begin() + insertAt, line);
}

// Returns what follows the first space, or the whole line without its \x01 when it has no space.
// An absent kludge and one with an empty value both give "".
std::string TMailMsg::GetKludge(const std::string& name)
{
    for (const std::string& l : GetLines()) {
        if (l.empty() || l[0] != '\x01' || l.compare(1, name.size(), name) != 0) continue;
        const size_t space = l.find(' ');
        return TrimLeft(space == std::string::npos ? l.substr(1) : l.substr(space + 1));
    }
    return "";
}

void TMailMsg::GetText(TStringList* target, bool withKludges)
{
    FTN_ASSERT(target != nullptr, "MsgBase");
    target->clear();
    for (const std::string& l : GetLines())
        if (withKludges || l.empty() || l[0] != '\x01') target->push_back(l);
}

std::string TMailMsg::GetOrigin()
{
    // Searched from the end, so the last origin line counts even when quoted ones stand above it.
    // The prefix is 10 characters long and substr(11) also skips the space after the colon.
    const TStringList& lines = GetLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->compare(0, 10, " * Origin:") == 0) return it->size() > 11 ? it->substr(11) : "";
    return "";
}

// Takes the address from the last parentheses of the origin line, which must close at its end.
// Null when there is no origin, no such parentheses or no valid address in them.
std::unique_ptr<TFidoAddr> TMailMsg::GetOriginAddr()
{
    const std::string origin = TrimRight(GetOrigin());
    if (origin.empty()) return nullptr;
    const size_t open = origin.rfind('(');
    if (open == std::string::npos || origin.back() != ')') return nullptr;
    const std::string inner = origin.substr(open + 1, origin.size() - open - 2);
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < inner.size()) {
        while (pos < inner.size() && inner[pos] == ' ') ++pos;
        const size_t start = pos;
        while (pos < inner.size() && inner[pos] != ' ') ++pos;
        if (pos > start) words.push_back(inner.substr(start, pos - start));
    }
    if (words.empty()) return nullptr;
    try {
        auto addr =
            std::make_unique<TFidoAddr>(TFidoAddr::CreateFromString(words.back(), DefaultAka()));
        // The last word is the address; with exactly two words, as in "(fidonet 2:1/2)", the first
        // one is its domain.
        if (words.size() == 2) addr->Domain = words[0];
        return addr;
    } catch (const Exception&) {
        DebugLogFmt("Invalid OriginAddr %s", inner.c_str());
        return nullptr;
    }
}

namespace {

std::mutex msgIdFileLock;
std::string msgIdFile;

// Issues `wanted`, or the serial after the last one in the file when that is not below it,
// and stores what it issued. False when the file cannot be used.
bool IssueFromFile(uint32_t& serial)
{
    // The mutex orders the threads of this process and guards msgIdFile; the lock on the file
    // orders the processes.
    std::lock_guard<std::mutex> guard(msgIdFileLock);
    if (msgIdFile.empty()) return false;
    TFile f;
    if (!f.Open(msgIdFile, TFile::fmOpenOrCreate) || !f.Lock(2000)) return false;
    try {
        char text[16] = {};
        const size_t got = f.ReadAt(0, text, 8);
        uint32_t last = 0;
        // A file with fewer than eight bytes, such as one just created, or with a character that
        // is no hex digit holds no last serial; the wanted one is then issued as it is.
        bool haveLast = got == 8;
        for (size_t i = 0; i < got && haveLast; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) haveLast = false;
            last = (last << 4) | static_cast<uint32_t>(digit < 0 ? 0 : digit);
        }
        // The time-based values wrap around within 32 bits every few years; compared as a
        // difference, "above" stays right across the wrap.
        if (haveLast && static_cast<int32_t>(serial - last) <= 0) serial = last + 1;
        // With 0000000A in the file and 00000008 wanted, the difference is -2, so 0000000B is
        // issued and stored. An equal serial counts as used as well.
        const std::string stored = Format("%08X\n", serial);
        f.WriteAt(0, stored.data(), stored.size());
        // Cuts off what a longer file held after the nine bytes just written.
        f.SetSize(static_cast<int64_t>(stored.size()));
    } catch (const Exception&) {
        return false;
    }
    // Released only after the write, so that the next process to get the lock reads this serial.
    f.Unlock();
    return true;
}

}  // namespace

// An empty path turns the file off, and MakeMsgIdSerial then mixes in the process id instead.
void SetMsgIdSerialFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(msgIdFileLock);
    msgIdFile = path;
}

// The first variable that is set and not empty decides. The result ends in a slash so that a file
// name can be appended, and is empty when none of the three is usable.
std::string KestroHomeDir()
{
    std::string home;
    if (const char* k = std::getenv("KESTRO_HOME"); k && *k) {
        home = k;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        home = std::string(x) + "/kestro";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        home = std::string(h) + "/.local/share/kestro";
    }
    if (!home.empty() && home.back() != '/') home += '/';
    return home;
}

std::string TMailMsg::MakeMsgIdSerial()
{
    const double secs = std::round((Now() - 25000.0) * 86400.0);
    // Goes through int64_t because converting a double beyond the range of uint32_t directly is
    // undefined; the second cast just keeps the low 32 bits.
    uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(secs));
    // The shift leaves room for 16 serials per second before the counter runs into the next
    // second's values: seconds 0x123 with counter 5 give 0x1235. The counter is not reset each
    // second, so it also separates calls within the same second.
    v = (v << 4) + MsgIdCounter.fetch_add(1);
    // Two processes writing in the same second would issue the same serial, and a tosser's
    // dupe check would drop the second message; the serial file orders them. Without it the
    // process id keeps the serials of different processes apart.
    if (!IssueFromFile(v)) v ^= static_cast<uint32_t>(::getpid()) * 0x9E3779B1u;
    return Format("%08X", v);
}

// Appends to Lines without clearing them, so kludges put there earlier stay in front. The charset
// must be chosen before the call, since each line is decoded here. Text after a zero byte is
// ignored.
void TMailMsg::SetTextFromBuffer(std::string_view buffer)
{
    const size_t zero = buffer.find('\0');
    if (zero != std::string_view::npos) buffer = buffer.substr(0, zero);
    size_t start = 0;
    for (;;) {
        const size_t cr = buffer.find('\r', start);
        if (cr == std::string_view::npos) {
            Lines.push_back(FromOem(buffer.substr(start)));
            break;
        }
        Lines.push_back(FromOem(buffer.substr(start, cr - start)));
        start = cr + 1;
        // A final CR ends the last line and does not start an empty one: "a\rb\r" gives two lines,
        // while "a\r\rb" gives three. An empty buffer gives one empty line.
        if (start >= buffer.size()) break;
    }
    TextLoaded = true;
}

// Each line gets a CR, the last one too, which SetTextFromBuffer reads back without an extra line.
std::string TMailMsg::WriteText()
{
    std::string out;
    for (const std::string& l : GetLines()) {
        out += ToOem(l);
        out += '\r';
    }
    return out;
}

void TMailMsg::ParseControlKludges()
{
    // Walks Lines directly, because GetLines would call ReadText when the text is not loaded yet.
    for (const std::string& line : Lines) {
        if (line.empty() || line[0] != '\x01') continue;
        const std::string k = line.substr(1);
        if (StartsWith(k, "FLAGS"))
            FlagsToAttr(TrimLeft(k.substr(5)));
        else
            ApplyAddressKludge(k, FromAddr, ToAddr, DefaultAka());
    }
    KludgesLoaded = true;
}

void TMailMsg::ApplyAddressKludge(const std::string& k, TFidoAddr& from, TFidoAddr& to,
                                  const TFidoAddr* defaultAddr)
{
    // The destination comes first, then the origin. Only the zones are taken: "INTL 2:1/2 1:3/4"
    // sets to.Zone to 2 and from.Zone to 1, and net and node stay as they were.
    if (StartsWith(k, "INTL")) {
        std::string rest = TrimLeft(k.substr(4));
        const size_t space = rest.find(' ');
        const std::string dest = rest.substr(0, space);
        const std::string orig = space == std::string::npos ? "" : TrimLeft(rest.substr(space));
        if (!dest.empty()) to.Zone = TFidoAddr::CreateFromString(dest, defaultAddr).Zone;
        if (!orig.empty()) from.Zone = TFidoAddr::CreateFromString(orig, defaultAddr).Zone;
    } else if (StartsWith(k, "FMPT")) {
        from.Point = static_cast<int16_t>(StrToInt(TrimLeft(k.substr(4))));
    } else if (StartsWith(k, "TOPT")) {
        to.Point = static_cast<int16_t>(StrToInt(TrimLeft(k.substr(4))));
    }
}

// Only adds attributes; those already set from the message header stay. The names are searched
// anywhere in the text, with their case.
void TMailMsg::FlagsToAttr(const std::string& text)
{
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (MsgAttrInfo[i].FlagName && text.find(MsgAttrInfo[i].FlagName) != std::string::npos)
            Attr.Include(static_cast<TMsgAttr>(i));
}

// Bit i of `storedMembers` says that the base's own header already keeps attribute i, so it is
// left out here. With Pvt (0) and Dir (16) set and storedMembers 0x1, the result is " DIR"; the
// leading space is trimmed by BuildControlKludges.
std::string TMailMsg::ExtraFlagsText(TMsgAttrs attrs, uint32_t storedMembers)
{
    std::string flags;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (attrs.Has(static_cast<TMsgAttr>(i)) && !((storedMembers >> i) & 1u) &&
            MsgAttrInfo[i].FlagName) {
            flags += ' ';
            flags += MsgAttrInfo[i].FlagName;
        }
    return flags;
}

void TMailMsg::BuildControlKludges(const std::string& extraFlags)
{
    if (AreaStyle == asNetmail) {
        // Works on copies, since the points are cleared only for the INTL line; they travel in
        // FMPT and TOPT.
        TFidoAddr to = ToAddr, from = FromAddr;
        to.Point = 0;
        from.Point = 0;
        SetKludge("INTL", to.FormatAddr(0) + " " + from.FormatAddr(0));
        if (FromAddr.Point != 0) SetKludge("FMPT", std::to_string(FromAddr.Point));
        if (ToAddr.Point != 0) SetKludge("TOPT", std::to_string(ToAddr.Point));
    }
    // A rewritten message keeps the MSGID and PID it was stored with, so replies that refer to it
    // still match.
    if (State == stNew) {
        // A MSGID the caller gave (a copy of a message, a script's own id) is kept.
        if (GetKludge("MSGID").empty())
            SetKludge("MSGID:", FromAddr.AsString() + " " + MakeMsgIdSerial());
        if (!Owner->PID().empty()) SetKludge("PID:", Owner->PID());
    }
    if (!extraFlags.empty()) SetKludge("FLAGS", TrimLeft(extraFlags));
    SetCharsetKludge();
}

// StrToMsgDate reads this layout by fixed columns, so a change here needs the same change there.
std::string TMailMsg::MsgDateText(TDateTime value)
{
    return FormatDateTime("dd mmm yy  hh:nn:ss", value);
}

TDateTime TMailMsg::StrToMsgDate(const std::string& text)
{
    // `pos1` counts from 1. A text that is too short or holds a non-digit leaves `out` untouched
    // and fails the parse.
    auto number = [&](size_t pos1, size_t len, int& out) {
        if (text.size() < pos1 - 1 + len) return false;
        int v = 0;
        for (size_t i = 0; i < len; ++i) {
            const char c = text[pos1 - 1 + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        return true;
    };
    int day = 0, yy = 0, hour = 0, minute = 0, second = 0;
    if (number(1, 2, day) && text.size() >= 6 && number(8, 2, yy) && number(12, 2, hour) &&
        number(15, 2, minute) && number(18, 2, second)) {
        try {
            const int month = MonthFromName(text.substr(3, 3));
            const int current = DecodeDateTime(Now()).Year;
            // Places the two-digit year in the hundred years that start 80 years back. In 2025 the
            // window is 1945 to 2044: 45 stays 1945, while 44 gives 1944, which is below it and
            // becomes 2044.
            int year = ((current - 80) / 100) * 100 + yy;
            if (year < current - 80) year += 100;
            TDateTime dt = 0;
            if (TryEncodeDateTime(year, month, day, hour, minute, second, dt)) return dt;
        } catch (const EConvertError&) {
        }
    }
    // A date that cannot be read becomes the current time instead of an error.
    return Now();
}

void TMailMsg::CheckBase(bool condition)
{
    if (!condition) {
        // Set before the throw, so the object still shows the corruption after the exception has
        // been caught.
        State = stCorrupt;
        throw EMBError("Message base is corrupted");
    }
}

std::string TMailMsg::FromOem(std::string_view text) const
{
    if (!Owner->OEMConvert()) return std::string(text);
    const TCodePage& set = CurrentCharset();
    bool lossy = false;
    std::string decoded = set.ToUtf8(text, &lossy);
    if (lossy) {
        // The saved bytes are valid for one charset only, so a change of set drops them.
        if (rawCharset_ != &set) rawText_.clear();
        rawCharset_ = &set;
        // Different byte strings can decode to the same text, so each one is kept, in the order of
        // reading.
        rawText_[decoded].Stored.emplace_back(text);
    }
    return decoded;
}

std::string TMailMsg::ToOem(std::string_view text) const
{
    if (!Owner->OEMConvert()) return std::string(text);
    const TCodePage& set = CurrentCharset();
    if (!rawText_.empty() && rawCharset_ == &set) {
        auto it = rawText_.find(std::string(text));
        if (it != rawText_.end()) {
            TRawBytes& raw = it->second;
            // Hands out the saved forms in turn: two lines that decoded alike from bytes A and B
            // are written as A, then B. This holds only while lines are encoded in the order in
            // which they were decoded.
            return raw.Stored[raw.Next++ % raw.Stored.size()];
        }
    }
    return set.FromUtf8(text);
}

std::string TMailMsg::FieldToOem(const std::string& text, size_t maxBytes) const
{
    // Encoded before the cut, because the limit counts stored bytes, not characters.
    const std::string stored = ToOem(text);
    if (!Owner->OEMConvert()) return Utf8CutBytes(stored, maxBytes);
    return std::string(CurrentCharset().CutStored(stored, maxBytes));
}

const TCodePage& TMailMsg::CurrentCharset() const
{
    return Charset ? *Charset : Owner->CodePage();
}

const TCodePage& TMailMsg::StoreCharset() const
{
    // A new message is judged by the write page even when its Charset still names another one.
    return State == stNew ? Owner->WriteCodePage() : CurrentCharset();
}

std::string TMailMsg::LostCharacters()
{
    if (!Owner->OEMConvert()) return "";
    const TCodePage& set = StoreCharset();
    // Mirrors the test in ToOem: saved bytes are used only while the set is the one they were
    // decoded with.
    const bool keepsRaw = State != stNew && rawCharset_ == &set;
    std::string all;
    const auto add = [&](const std::string& text) {
        if (keepsRaw && rawText_.count(text)) return;  // written back as it was stored
        all += text;
        all += '\n';
    };
    add(FromName);
    add(ToName);
    add(Subject);
    for (const std::string& line : GetLines()) add(line);
    return set.MissingChars(all);
}

// Has to run before the fields of another message are decoded, or ToOem could write back bytes
// saved from the previous one.
void TMailMsg::BeginRead()
{
    Charset = &Owner->CodePage();
    rawText_.clear();
    rawCharset_ = nullptr;
}

bool TMailMsg::HonoursCharsetKludge() const
{
    return Owner->OEMConvert() && Owner->AutoCharset();
}

void TMailMsg::ChooseCharset(const TCodePage* named)
{
    Charset = named && HonoursCharsetKludge() ? named : &Owner->CodePage();
}

// Makes the same choice as ChooseCharset but leaves the message alone, and returns null when
// nothing is converted; TStoredMsg::Decode copies the bytes for a null set.
const TCodePage* TMailMsg::CharsetFor(const TCodePage* named) const
{
    if (!Owner->OEMConvert()) return nullptr;
    return named && HonoursCharsetKludge() ? named : &Owner->CodePage();
}

std::string TStoredMsg::Decode(std::string_view field, size_t maxChars) const
{
    std::string text = Charset ? Charset->ToUtf8(field) : std::string(field);
    // A character takes at least one stored byte.
    return field.size() <= maxChars ? text : Utf8Left(text, maxChars);
}

void TMailMsg::ChooseCharset(std::string_view storedKludges)
{
    ChooseCharset(HonoursCharsetKludge() ? FindCharsetKludge(storedKludges, Owner->IbmPcCodePage())
                                         : nullptr);
}

void TMailMsg::PrepareCharsetForWrite()
{
    // Repeats the choice made in InitNew, so that a write page changed since then takes effect. A
    // stored message keeps the set it was read in.
    if (State == stNew && Owner->OEMConvert()) Charset = &Owner->WriteCodePage();
}

void TMailMsg::SetCharsetKludge()
{
    // A rewritten message keeps its charset and therefore its kludge as well.
    if (State != stNew || !Owner->OEMConvert()) return;
    const std::string line =
        "\x01"
        "CHRS: " +
        CharsetKludgeValue(*Charset);
    TStringList& lines = GetLines();
    bool replaced = false;
    for (size_t i = 0; i < lines.size();) {
        if (!lines[i].empty() && lines[i][0] == '\x01' &&
            IsCharsetKludge(std::string_view(lines[i]).substr(1))) {
            // A copied message's own kludge gives way to the one of the set it is written in.
            if (replaced) {
                lines.erase(lines.begin() + static_cast<long>(i));
                // The next line has moved into slot i, so the index must not advance.
                continue;
            }
            lines[i] = line;
            replaced = true;
        }
        ++i;
    }
    if (!replaced) SetKludge("CHRS:", CharsetKludgeValue(*Charset));
}

std::string TMailMsg::FieldFromOem(std::string_view stored, size_t maxChars) const
{
    // A character takes at least one stored byte: a field no longer than the limit in bytes
    // needs no cut.
    if (stored.size() <= maxChars) return FromOem(stored);
    return Utf8Left(FromOem(stored), maxChars);
}

void TMailMsg::KillMany(const std::vector<int>& positions)
{
    for (int n : positions) {
        MsgNo = n;
        // Kill works on the message read last, so each one is read first. A position is used as it
        // stands when its turn comes, after the earlier deletes.
        ReadMsg(n);
        Kill();
    }
}

void TMailMsg::CopyTo(TMailMsg* dest)
{
    FTN_ASSERT(dest != nullptr, "MsgBase");
    // Called only for their loading: the fields below are read directly and would otherwise miss
    // what the kludges and the text add.
    GetAttr();
    GetLines();
    dest->FromName = FromName;
    dest->FromAddr = FromAddr;
    dest->ToName = ToName;
    dest->ToAddr = ToAddr;
    dest->Subject = Subject;
    dest->Attr = Attr;
    dest->Lines = Lines;
    // Without this, GetLines on the destination could call ReadText although its lines were just
    // assigned.
    dest->TextLoaded = true;
    // The dates go through the virtual accessors because each format stores them in its own way.
    dest->SetDateWritten(GetDateWritten());
    dest->SetDateArrived(GetDateArrived());
}

// ---------------------------------------------------------------------------------------------
// TMsgBase

TMsgBase::TMsgBase() : codePage_(&TCodePage::Default()), ibmPc_(&TCodePage::Cp437()) {}

TMsgBase::~TMsgBase()
{
    // The message object points back at this base, so it is destroyed while the members here still
    // exist.
    Close();
}

void TMsgBase::SetAreaStyle(TAreaStyle value)
{
    areaStyle_ = value;
    if (msg_) msg_->AreaStyle = value;
}

void TMsgBase::SetPathName(const std::string& value)
{
    pathName_ = value;
    if (msg_) {
        // An open base is reopened at once under the new path, which loses the position; if Open
        // throws, the base stays closed.
        Close();
        Open();
    }
}

void TMsgBase::SetStyle(TMsgBaseStyle value)
{
    style_ = value;
    if (msg_) {
        Close();
        Open();
    }
}

void TMsgBase::SetUserNo(int value)
{
    userNo_ = value;
    if (msg_) msg_->SetUserNo(value);
}

void TMsgBase::SetUserName(const std::string& value)
{
    userName_ = value;
    if (msg_) msg_->SetUserName(value);
}

void TMsgBase::Open()
{
    if (msg_) throw EMBError("Message base is already open!");
    // Kept in a local until it is fully set up, so an exception on the way leaves the base closed.
    std::unique_ptr<TMailMsg> m;
    switch (style_) {
        case msFTS1:
            m = std::make_unique<TMsgMsg>(this, pathName_, false);
            break;
        case msOpus:
            m = std::make_unique<TMsgMsg>(this, pathName_, true);
            break;
        case msSquish:
            m = std::make_unique<TSquishMsg>(this, pathName_);
            break;
        case msJAM:
            m = std::make_unique<TJAMMsg>(this, pathName_);
            break;
        case msPkt:
            throw EMBError("Packet message bases are not supported");
        case msHudson:
            throw EMBError("Hudson message bases are not supported");
    }
    m->AreaStyle = areaStyle_;
    m->SetUserNo(userNo_);
    m->SetUserName(userName_);
    if (readAhead_) m->SetReadAhead(true);
    // Only from here on do the setters and the navigation methods see the base as open.
    msg_ = std::move(m);
}

void TMsgBase::SetReadAhead(bool value)
{
    if (value == readAhead_) return;
    readAhead_ = value;
    if (msg_) msg_->SetReadAhead(value);
}

void TMsgBase::Close()
{
    msg_.reset();
}

void TMsgBase::CheckOpen() const
{
    if (!msg_) throw EMBError("Message base not open");
}

TMailMsg* TMsgBase::Msg() const
{
    CheckOpen();
    return msg_.get();
}

bool TMsgBase::BaseExists() const
{
    CheckOpen();
    return !msg_->Missing;
}

bool TMsgBase::ReadOnly() const
{
    CheckOpen();
    return msg_->ReadOnly;
}

void TMsgBase::Rewind()
{
    CheckOpen();
    // Position 0 lies before the first message, so NextMsg reads message 1.
    msg_->MsgNo = 0;
}

// At or beyond the last message: another program may have removed messages since the position
// was taken.
bool TMsgBase::AtEnd() const
{
    CheckOpen();
    return msg_->MsgNo >= msg_->Count;
}

bool TMsgBase::AtBegin() const
{
    CheckOpen();
    // Position 1 counts as the beginning too, because no message precedes it.
    return msg_->MsgNo < 2;
}

// A position below 0 (a base just opened as *.MSG, or a second delete at the first message)
// lies before the first message like 0 does: the next message is message 1.
TMailMsg* TMsgBase::NextMsg()
{
    if (AtEnd()) throw EMBError("At end of message base");
    msg_->MsgNo = std::max(msg_->MsgNo, 0) + 1;
    msg_->ReadMsg(msg_->MsgNo);
    return msg_.get();
}

TMailMsg* TMsgBase::PrevMsg()
{
    if (AtBegin()) throw EMBError("At beginning of message base");
    // The base may have shrunk since the last move: from position 10 with 6 messages left, this
    // goes to 6, not 9.
    msg_->MsgNo = std::min(msg_->MsgNo - 1, msg_->Count);
    msg_->ReadMsg(msg_->MsgNo);
    return msg_.get();
}

TMailMsg* TMsgBase::GotoMsg(int n)
{
    CheckOpen();
    // Checked before MsgNo changes, so a refused number keeps the current position.
    if (n < 1 || n > msg_->Count) throw EMBError("Invalid message number");
    msg_->MsgNo = n;
    msg_->ReadMsg(n);
    return msg_.get();
}

int TMsgBase::CurrentNo() const
{
    CheckOpen();
    return msg_->MsgNo;
}

int TMsgBase::MsgCount() const
{
    CheckOpen();
    return msg_->Count;
}

TMailMsg* TMsgBase::NewMsg()
{
    CheckOpen();
    // Reuses the one message object, so pointers returned by earlier moves now show the new
    // message.
    msg_->InitNew();
    return msg_.get();
}

void TMsgBase::WriteMsg()
{
    CheckOpen();
    // Only a new message or the current one can be stored; anything else would write over a
    // message the caller never read.
    if (msg_->State != stNew)
        FTN_ASSERT(msg_->State != stNone && msg_->MsgNo >= 1 && msg_->MsgNo <= msg_->Count,
                   "MsgBase");
    msg_->WriteMsg();
}

bool TMsgBase::LinkToOriginal()
{
    CheckOpen();
    if (msg_->State != stCurrent) return false;
    return msg_->LinkToOriginal();
}

void TMsgBase::DeleteMsg()
{
    CheckOpen();
    msg_->Kill();
    // Steps back so that NextMsg reads the message that followed: after deleting 3 the position is
    // 2, and the next one read is the former 4.
    msg_->MsgNo -= 1;
    // WriteMsg refuses this state, so the deleted message cannot be stored over its neighbour.
    msg_->State = stNone;
}

void TMsgBase::DeleteMsgs(const std::vector<int>& positions)
{
    CheckOpen();
    // The bound drops by one per entry, as each earlier delete leaves one message fewer: with 5
    // messages {5, 4} passes and {4, 5} is refused. The whole list is checked before the first
    // delete, so a bad entry removes nothing.
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] < 1 || positions[i] > msg_->Count - static_cast<int>(i))
            throw EMBError("Invalid message number");
    msg_->KillMany(positions);
    msg_->MsgNo = 0;
    msg_->State = stNone;
}

int TMsgBase::GetLastRead()
{
    CheckOpen();
    return msg_->GetLastRead();
}

void TMsgBase::SetLastRead(int n)
{
    CheckOpen();
    msg_->SetLastRead(n);
}

// Read-ahead stays on while the walk exists, and the destructor restores the earlier setting; the
// base must therefore outlive the walk.
TMsgWalk::TMsgWalk(TMsgBase& base, int first)
    : base_(base), readAheadBefore_(base.ReadAhead()), next_(std::max(first, 1))
{
    base_.SetReadAhead(true);
}

TMsgWalk::~TMsgWalk()
{
    base_.SetReadAhead(readAheadBefore_);
}

TMailMsg* TMsgWalk::Next()
{
    // The count is asked on each call, so the walk follows a base that grows or shrinks meanwhile.
    if (next_ > base_.MsgCount()) return nullptr;
    // Advanced before the read, so after an exception from GotoMsg the next call goes on with the
    // following message.
    number_ = next_++;
    return base_.GotoMsg(number_);
}

// Positions shift when messages are deleted, so the format's own number is returned where it has
// one. Any other message type falls back to the position itself.
uint32_t StableIdOf(TMsgBase& base, int p)
{
    TMailMsg* msg = base.Msg();
    if (auto* sq = dynamic_cast<TSquishMsg*>(msg)) return sq->UidOfPos(p);
    if (auto* jam = dynamic_cast<TJAMMsg*>(msg)) return jam->MsgNumOfPos(p);
    if (auto* m = dynamic_cast<TMsgMsg*>(msg)) return static_cast<uint32_t>(m->FileNoOf(p));
    return static_cast<uint32_t>(p);
}

}  // namespace ftn
