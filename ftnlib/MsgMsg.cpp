#include "MsgMsg.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ByteCursor.h"
#include "FileIO.h"

namespace ftn {

namespace {

// Header word offsets.
constexpr size_t kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170, kOrigNet = 172,
                 kDestNet = 174, kW176 = 176, kW178 = 178, kW180 = 180, kW182 = 182, kReplyTo = 184,
                 kAttr = 186, kNextReply = 188;

// The number of a name of the form "<digits>.msg" (any case), else 0.
int MsgFileNumber(std::string_view name)
{
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 9 || name.size() - dot != 4 ||
        strncasecmp(name.data() + dot, ".msg", 4) != 0)
        return 0;
    int n = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// The process id in the name of a new message's temporary file, ".kestro-PID-N.tmp" (both
// numbers decimal, as the writer prints them), else 0.
int TempFileWriter(std::string_view name)
{
    constexpr std::string_view prefix = ".kestro-", suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos) return 0;
    // A decimal number without leading zeros, below `limit`.
    const auto number = [](std::string_view digits, uint64_t limit, uint64_t& value) {
        if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1))
            return false;
        value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return value <= limit;
    };
    uint64_t pid = 0, serial = 0;
    if (!number(name.substr(0, dash), INT32_MAX, pid) || pid == 0 ||
        !number(name.substr(dash + 1), UINT32_MAX, serial))
        return 0;
    return static_cast<int>(pid);
}

}  // namespace

TMsgMsg::TMsgMsg(TMsgBase* owner, const std::string& path, bool opusLayout)
    : TMailMsg(owner, path), AreaDir(AddBackslash(path)), OpusLayout(opusLayout)
{
    // One listing of the folder, its names read in place. Counting needs only how many message
    // files there are and the highest number, so no list of names is built here: the names
    // follow from the numbers except where a file is not called "<number>.msg".
    const bool listed = !path.empty() && ForEachFile(AreaDir, [&](std::string_view name) {
        const int n = MsgFileNumber(name);
        if (n == 0) {
            if (TempFileWriter(name) != 0) {
                tempFiles_.emplace_back(name);
                return;
            }
            if (strcasecmp(std::string(name).c_str(), "lastread") == 0 &&
                (lastReadName_.empty() || name == "lastread"))
                lastReadName_ = name;
            return;
        }
        HighestNo = std::max(HighestNo, n);
        if (n == 1 && IsHighWaterMark(std::string(name))) return;
        if (name[0] != '0' && name.substr(name.size() - 4) == ".msg")
            plainNumbers_.push_back(n);
        else
            Files.push_back({n, std::string(name)});
    });
    if (!listed) {
        // A folder that is not there (or a file in its place) is no empty area: the caller
        // would show an area without mail and write new messages nowhere.
        const int err = path.empty() ? ENOENT : errno;
        throw EMBError(Format(err == ENOENT    ? "The message area folder %s does not exist"
                              : err == ENOTDIR ? "The message area %s is not a folder"
                                               : "Cannot read the message area folder %s",
                              path.c_str()));
    }
    Count = static_cast<int32_t>(plainNumbers_.size() + Files.size());
    filesBuilt_ = plainNumbers_.empty() && Files.empty();
    MsgNo = -1;
}

// The list of the files by number, made when a message is first needed.
void TMsgMsg::BuildFiles() const
{
    if (filesBuilt_) return;
    Files.reserve(Files.size() + plainNumbers_.size());
    for (const int n : plainNumbers_) Files.push_back({n, std::to_string(n) + ".msg"});
    plainNumbers_ = {};
    std::sort(Files.begin(), Files.end(),
              [](const TMsgFile& a, const TMsgFile& b) { return a.Number < b.Number; });
    filesBuilt_ = true;
}

// Tossers that keep a high-water mark in an echo area store it as an empty 1.msg that is not
// mail; it is left out of the list (its number still counts for HighestNo).
bool TMsgMsg::IsHighWaterMark(const std::string& name) const
{
    const std::string path = AreaDir + name;
    const int64_t size = FileSizeOf(path);
    if (size < static_cast<int64_t>(kHeaderSize) || size > static_cast<int64_t>(kHeaderSize) + 1)
        return false;
    TFile f;
    uint8_t h[kHeaderSize];
    if (!f.Open(path, TFile::fmRead) || !f.ReadExact(0, h, sizeof h)) return false;
    TByteCursor<EMBError> c(h, sizeof h, "Message base is corrupted");
    const std::string from = c.ZString(36);
    c.Skip(36);
    const std::string subject = c.ZString(72);
    return subject == "HighWater mark" || from == "-=|smapi internal|=-";
}

// A post killed between writing its temporary file and linking it to a number leaves the file
// behind. No reader lists it, but nothing else would ever remove it: the first write under the
// area removes those whose writer is gone. A living writer's file is about to become a message;
// one of another user's process cannot be told apart from a living one and stays as well.
void TMsgMsg::RemoveDeadWritersFiles()
{
    for (const std::string& name : tempFiles_) {
        const pid_t pid = TempFileWriter(name);
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        RemoveFile(AreaDir + name);
    }
    tempFiles_.clear();
}

void TMsgMsg::SetWord(size_t offset, uint16_t v)
{
    PutU16(Header.data() + offset, v);
}

void TMsgMsg::ClearCurrent()
{
    FromName.clear();
    ToName.clear();
    Subject.clear();
    FromAddr = ToAddr = TFidoAddr::CreateFromNumbers(0, 0, 0, 0, DefaultAka());
    Lines.clear();
    Attr = TMsgAttrs();
    DateText.clear();
    DateArrived = 0;
    Header.fill(0);
    TextLoaded = true;
    KludgesLoaded = true;
}

void TMsgMsg::ReadMsg(int n)
{
    State = stCurrent;
    BeginRead();
    const std::string path = AreaDir + FileNameOf(n);
    TFile f;
    std::string data;
    if (f.Open(path, TFile::fmRead)) {
        const int64_t size = f.Size();
        data.resize(static_cast<size_t>(size));
        data.resize(f.ReadAt(0, data.data(), data.size()));
    }
    // An unreadable file, and one shorter than its header, leave an empty message.
    if (!f.IsOpen() || data.size() < kHeaderSize) {
        State = stReadFailed;
        ClearCurrent();
        return;
    }
    std::copy_n(reinterpret_cast<const uint8_t*>(data.data()), kHeaderSize, Header.begin());
    // The header fields are in the set the body's CHRS kludge names.
    ChooseCharset(std::string_view(data).substr(kHeaderSize));
    TByteCursor<EMBError> c(data.data(), kHeaderSize, "Message base is corrupted");
    FromName = FieldFromOem(c.ZString(36), 36);
    ToName = FieldFromOem(c.ZString(36), 36);
    Subject = FieldFromOem(c.ZString(72), 72);
    DateText = c.ZString(20);

    const uint16_t attrWord = Word(kAttr);
    Attr = TMsgAttrs();
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (MsgAttrInfo[i].MsgBit && (attrWord & MsgAttrInfo[i].MsgBit))
            Attr.Include(static_cast<TMsgAttr>(i));

    Lines.clear();
    SetTextFromBuffer(std::string_view(data).substr(kHeaderSize));

    // Some writers put Opus-style binary dates at 176-183 of an FTS-1 header; words that form a
    // valid recent DOS stamp are no zone and point numbers.
    const bool datesInHeader =
        OpusLayout || (IsPlausibleDosStamp(Word(kW176), Word(kW178), 1990) &&
                       ((Word(kW180) == 0 && Word(kW182) == 0) ||
                        IsPlausibleDosStamp(Word(kW180), Word(kW182), 1990)));
    // Midnight is stored as a time word of 0 and stays a time.
    if (OpusLayout) DateArrived = DosStampToDateTime(Word(kW180), Word(kW182));

    const auto i16 = [&](size_t off) { return static_cast<int16_t>(Word(off)); };
    if (datesInHeader) {
        const TFidoAddr* def = DefaultAka();
        FromAddr = TFidoAddr::CreateFromNumbers(0, i16(kOrigNet), i16(kOrigNode), 0, def);
        ToAddr = TFidoAddr::CreateFromNumbers(0, i16(kDestNet), i16(kDestNode), 0, def);
    } else {
        FromAddr = TFidoAddr::CreateFromNumbers(i16(kW178), i16(kOrigNet), i16(kOrigNode),
                                                i16(kW182), DefaultAka());
        ToAddr = TFidoAddr::CreateFromNumbers(i16(kW176), i16(kDestNet), i16(kDestNode), i16(kW180),
                                              DefaultAka());
    }
    ParseControlKludges();
}

void TMsgMsg::InitNew()
{
    TMailMsg::InitNew();
    Header.fill(0);
    DateArrived = 0;
}

void TMsgMsg::WriteMsg()
{
    RemoveDeadWritersFiles();
    const bool isNew = State == stNew;
    PrepareCharsetForWrite();
    uint8_t* h = Header.data();
    PutField(h + 0, 36, FieldToOem(FromName, 36));
    PutField(h + 36, 36, FieldToOem(ToName, 36));
    PutField(h + 72, 72, FieldToOem(Subject, 72));
    PutField(h + 144, 20, DateText.substr(0, 19));
    const TMsgAttrs attrs = GetAttr();
    SetWord(kDestNode, static_cast<uint16_t>(ToAddr.Node));
    SetWord(kOrigNode, static_cast<uint16_t>(FromAddr.Node));
    SetWord(kOrigNet, static_cast<uint16_t>(FromAddr.Net));
    SetWord(kDestNet, static_cast<uint16_t>(ToAddr.Net));
    if (OpusLayout) {
        const TDateTime written = StrToMsgDate(DateText);
        SetWord(kW176, DateTimeToDosDate(written));
        SetWord(kW178, DateTimeToDosTime(written));
        SetWord(kW180, DateTimeToDosDate(DateArrived));
        SetWord(kW182, DateTimeToDosTime(DateArrived));
    } else {
        SetWord(kW176, static_cast<uint16_t>(ToAddr.Zone));
        SetWord(kW178, static_cast<uint16_t>(FromAddr.Zone));
        SetWord(kW180, static_cast<uint16_t>(ToAddr.Point));
        SetWord(kW182, static_cast<uint16_t>(FromAddr.Point));
    }
    uint16_t word = 0;
    uint32_t stored = 0;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (MsgAttrInfo[i].MsgBit) {
            stored |= 1u << i;
            if (attrs.Has(static_cast<TMsgAttr>(i))) word |= MsgAttrInfo[i].MsgBit;
        }
    SetWord(kAttr, word);
    BuildControlKludges(ExtraFlagsText(attrs, stored));

    std::string data(reinterpret_cast<const char*>(h), kHeaderSize);
    data += WriteText();
    data += '\0';

    if (isNew) {
        // The message is written in full under a temporary name that no reader lists, then given
        // its number: a writer killed on the way leaves no half message under a number.
        const std::string tmp =
            AreaDir + Format(".kestro-%d-%u.tmp", static_cast<int>(::getpid()), tmpSerial_++);
        {
            TFile f;
            if (!f.Open(tmp, TFile::fmCreate))
                throw EInOutError(Format("Cannot create file \"%s\". %s", tmp.c_str(),
                                         SysErrorText(errno).c_str()));
            try {
                f.WriteAt(0, data.data(), data.size());
            } catch (...) {
                f.Close();
                RemoveFile(tmp);
                throw;
            }
        }
        // The number goes above every message in the area now, not only above those listed at
        // the opening: a tosser that exports above its high-water mark would never send a
        // message stored below one another program added since (and deleted below it).
        int highest = HighestNo;
        ForEachFile(AreaDir, [&](std::string_view name) {
            highest = std::max(highest, MsgFileNumber(name));
        });
        // A new area starts at 2.msg: tossers keep their high-water mark in 1.msg and some never
        // scan that file, in netmail areas too, so mail written there would never be sent.
        int number = std::max(highest, 1) + 1;
        // Never replace a file another program created since the listing: take the next free
        // number. The link refuses an existing lower-case name; the upper-case one that
        // DOS-minded programs write is looked up directly.
        for (;; ++number) {
            if (number > kMaxFileNo) {
                RemoveFile(tmp);
                throw EMBError(Format("The message area %s is full", AreaDir.c_str()));
            }
            if (FileSizeOf(AreaDir + std::to_string(number) + ".MSG") >= 0) continue;
            const std::string path = AreaDir + std::to_string(number) + ".msg";
            if (LinkFile(tmp, path)) break;
            if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
                // A file system without links (a FAT stick, some shares): the number is taken
                // by an empty file first, and the message renamed over it.
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    ::close(fd);
                    if (::rename(tmp.c_str(), path.c_str()) == 0) break;
                    ::unlink(path.c_str());
                }
            }
            if (errno != EEXIST) {
                const int err = errno;
                RemoveFile(tmp);
                throw EInOutError(Format("Cannot create file \"%s%d.msg\". %s", AreaDir.c_str(),
                                         number, SysErrorText(err).c_str()));
            }
        }
        if (FileExists(tmp)) RemoveFile(tmp);
        HighestNo = number;
        BuildFiles();
        Files.push_back({number, std::to_string(number) + ".msg"});
        Count = static_cast<int32_t>(Files.size());
        MsgNo = Count;
    } else {
        WriteFileAtomic(AreaDir + FileNameOf(MsgNo), data);
    }
    State = stCurrent;
}

void TMsgMsg::Kill()
{
    if (State == stNew || State == stNone) {
        State = stNone;
        return;
    }
    RemoveDeadWritersFiles();
    const std::string path = AreaDir + FileNameOf(MsgNo);
    // A file that is gone already was deleted by another program (a tosser's purge) since the
    // area was listed: the message is deleted as the user asked, and the listing follows.
    if (!RemoveFile(path) && errno != ENOENT)
        throw EInOutError(
            Format("Cannot delete file \"%s\". %s", path.c_str(), SysErrorText(errno).c_str()));
    State = stNone;
    BuildFiles();
    Files.erase(Files.begin() + (MsgNo - 1));
    Count -= 1;
}

TDateTime TMsgMsg::GetDateWritten()
{
    return State == stReadFailed ? 0 : StrToMsgDate(DateText);
}

void TMsgMsg::SetDateWritten(TDateTime value)
{
    DateText = MsgDateText(value);
}

TDateTime TMsgMsg::GetDateArrived()
{
    return OpusLayout && State != stReadFailed ? DateArrived : 0;
}

void TMsgMsg::SetDateArrived(TDateTime value)
{
    if (OpusLayout) DateArrived = value;
}

const std::string& TMsgMsg::FileNameOf(int p) const
{
    BuildFiles();
    FTN_ASSERT(p >= 1 && p <= static_cast<int>(Files.size()), "MsgMsg");
    return Files[static_cast<size_t>(p - 1)].Name;
}

int TMsgMsg::FileNoOf(int p) const
{
    BuildFiles();
    if (p <= 0 || p > static_cast<int>(Files.size())) return 0;
    return Files[static_cast<size_t>(p - 1)].Number;
}

int TMsgMsg::PosOfFileNo(int f) const
{
    BuildFiles();
    if (f == 0) return 0;
    auto it = std::lower_bound(Files.begin(), Files.end(), f,
                               [](const TMsgFile& e, int n) { return e.Number < n; });
    return it != Files.end() && it->Number == f ? static_cast<int>(it - Files.begin()) + 1 : 0;
}

int TMsgMsg::GetReplyTo()
{
    return PosOfFileNo(Word(kReplyTo));
}

void TMsgMsg::SetReplyTo(int n)
{
    SetWord(kReplyTo, static_cast<uint16_t>(FileNoOf(n)));
}

int TMsgMsg::GetReply(int i)
{
    return i == 1 ? PosOfFileNo(Word(kNextReply)) : 0;
}

int TMsgMsg::GetReplyCount()
{
    return Word(kNextReply) != 0 ? 1 : 0;
}

void TMsgMsg::AddReply(int n)
{
    SetWord(kNextReply, static_cast<uint16_t>(FileNoOf(n)));
}

bool TMsgMsg::LinkToOriginal()
{
    if (MsgNo < 1 || MsgNo > Count) return false;
    const int original = Word(kReplyTo), reply = FileNoOf(MsgNo);
    if (original == 0 || reply == 0 || original == reply) return false;
    const int pos = PosOfFileNo(original);
    if (pos == 0) return false;
    // A *.MSG area has no lock: the original's next-reply word is read from its file right
    // before it is written, and those two bytes are all that is written, in place, as the
    // tossers' linkers rewrite a header. The one field takes one reply.
    const std::string path = AreaDir + FileNameOf(pos);
    TFile f;
    if (!f.Open(path, TFile::fmReadWrite)) {
        if (errno == ENOENT) return false;  // deleted by another program since the listing
        throw EInOutError(
            Format("Cannot open file \"%s\". %s", path.c_str(), SysErrorText(errno).c_str()));
    }
    uint8_t b[2];
    if (!f.ReadExact(kNextReply, b, sizeof b)) return false;
    const int next = b[0] | (b[1] << 8);
    if (next == reply) return true;
    // A reply another program stored since the listing counts: its file is looked for on disk.
    const auto exists = [this](int number) {
        return FileSizeOf(AreaDir + std::to_string(number) + ".msg") >= 0 ||
               FileSizeOf(AreaDir + std::to_string(number) + ".MSG") >= 0;
    };
    if (next != 0 && exists(next)) return false;
    b[0] = static_cast<uint8_t>(reply & 0xFF);
    b[1] = static_cast<uint8_t>(reply >> 8);
    f.WriteAt(kNextReply, b, sizeof b);
    return true;
}

int TMsgMsg::GetTimesRead()
{
    return Word(kTimesRead);
}

void TMsgMsg::SetTimesRead(int n)
{
    SetWord(kTimesRead, static_cast<uint16_t>(n));
}

void TMsgMsg::CopyTo(TMailMsg* dest)
{
    TMailMsg::CopyTo(dest);
    if (auto* d = dynamic_cast<TMsgMsg*>(dest)) d->SetWord(kCost, Word(kCost));
}

// The name was found while listing the directory, so no second listing is needed.
std::string TMsgMsg::LastReadPath() const
{
    return AreaDir + (lastReadName_.empty() ? "lastread" : lastReadName_);
}

int TMsgMsg::GetLastRead()
{
    if (Count == 0) return 0;
    if (lastReadName_.empty()) return 0;
    TFile f;
    if (!f.Open(LastReadPath(), TFile::fmRead)) {
        if (errno == ENOENT) return 0;  // removed since the area was listed
        throw EMBError("Cannot open lastread file");
    }
    uint8_t w[2];
    if (!f.ReadExact(2 * static_cast<int64_t>(Owner->UserNo()), w, 2)) return 0;
    const int target = GetU16(w);
    // 0 marks a user who has read nothing, as in the entries that writing a later user's
    // pointer adds; the search below would report message 1 as read.
    if (target == 0) return 0;
    if (!filesBuilt_) {
        // A number that is there is at the position after every smaller one: no sorted list is
        // needed for it, as when an area is counted.
        int below = 0;
        bool found = false;
        const auto look = [&](int n) {
            below += n < target;
            found = found || n == target;
        };
        for (const int n : plainNumbers_) look(n);
        for (const TMsgFile& f : Files) look(f.Number);
        if (found) return below + 1;
    }
    BuildFiles();
    int low = 0, high = Count - 1, middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const int number = Files[static_cast<size_t>(middle)].Number;
        if (number == target) break;
        if (number < target)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return middle + 1;
}

void TMsgMsg::SetLastRead(int n)
{
    RemoveDeadWritersFiles();
    TFile f;
    if (!f.Open(LastReadPath(), TFile::fmOpenOrCreate))
        throw EMBError("Cannot create lastread file");
    if (lastReadName_.empty()) lastReadName_ = "lastread";
    const int64_t need = 2 * (static_cast<int64_t>(Owner->UserNo()) + 1);
    if (f.Size() < need) f.SetSize(need);
    uint8_t w[2];
    PutU16(w, static_cast<uint16_t>(FileNoOf(n)));
    f.WriteAt(need - 2, w, 2);
}

}  // namespace ftn
