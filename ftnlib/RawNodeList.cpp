/*
 * Turns raw nodelists and point lists into one compact index and answers lookups from it. Names
 * resolve to list files, whose texts, inflated where needed, pass line by line through a compiler
 * that packs entries into runs sharing zone, net, region and hub; source, run and order tables are
 * appended behind that text. Loading checks the whole image before keeping it, so the later walks
 * decode entries without checks of their own. Address lookups go through the sorted order table,
 * while text search scans the packed bytes and works back to the entry. An entry is referred to by
 * its byte offset in the text.
 */
#include "RawNodeList.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ByteCursor.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "NodeList.h"
#include "SharedLibrary.h"

namespace ftn {

namespace {

// Load compares these four bytes and the version before reading on, so a change to the layout
// needs a new version number; an index of the old layout is then refused as not well formed.
constexpr char kMagic[4] = {'K', 'N', 'D', 'X'};
constexpr uint32_t kVersion = 1;
// Eleven 32-bit values take 44 bytes; the last four stay zero from the buffer's initial fill. Load
// insists that the text begins exactly here.
constexpr size_t kHeaderSize = 48;
// Four 16-bit numbers and three 32-bit ones, 8 + 12 bytes. Finish writes this layout and Load
// divides by it to check the run count, so both change together.
constexpr size_t kRunSize = 20;
// A run holds at most this many entries, so that finding the entry at a text position walks a
// short way.
constexpr uint32_t kMaxRun = 128;
// What a compressed list may inflate to; beyond it the list is taken as unreadable.
constexpr size_t kMaxListSize = size_t(1) << 30;
constexpr int kFieldCount = 5;  // system name, place, sysop name, phone, flags
constexpr int kStationField = 0, kLocationField = 1, kSysOpField = 2;

[[noreturn]] void CannotOpen(const std::string& path)
{
    throw ENodelistError("Cannot open nodelist file " + path);
}

// A number in 7-bit groups, lowest first, at `out`; returns the end.
char* PutVarAt(char* out, uint32_t v)
{
    // While more than seven bits remain, the high bit marks that another group follows. 300
    // becomes AC 02: the low seven bits 2C with the mark, then 300 >> 7 = 2.
    while (v >= 0x80) {
        *out++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<char>(v);
    return out;
}

// The word with its underscores turned into blanks: a byte is an underscore when it XORs to
// zero with one, found exactly (no borrow runs between the bytes), and XOR with 0x7F turns "_"
// into " ".
inline uint64_t BlankedWord(uint64_t w)
{
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL, kOnes = 0x0101010101010101ULL;
    // From here on a byte of `x` is zero exactly where the word holds an underscore.
    const uint64_t x = w ^ (kOnes * '_');
    // Adding 7F to a byte's low seven bits carries into its top bit unless they are all zero, and
    // OR with `x` covers bytes whose own top bit is set. After the inversion 80 is left in the
    // underscore bytes and 0 in the others. For "A", 41 XOR 5F is 1E, 1E + 7F is 9D, the top bit
    // is set and the byte is left alone.
    const uint64_t zero = ~(((x & kLow) + kLow) | x | kLow);
    // Each 80 shifts down to 01 and grows to 7F, and 5F XOR 7F gives 20, the blank. Other bytes
    // are XORed with zero and stay as they are.
    return w ^ ((zero >> 7) * 0x7F);
}

// A number of at most three 7-bit groups (enough for node * 16 + 15 and a speed) at `p`,
// advancing it; false when it runs past `end` or is longer.
bool GetVar(const uint8_t*& p, const uint8_t* end, uint32_t& v)
{
    v = 0;
    // Three groups carry 21 bits. The largest head, 32767 * 16 + 15 = 524287, needs 19, so a
    // longer number can only come from a damaged index, and Load refuses it through this result.
    for (int shift = 0; shift < 21; shift += 7) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Overwrites four bytes already in the string; it does not grow it. Finish uses it for the header,
// whose room the constructor set aside.
void PutU32At(std::string& s, size_t at, uint32_t v)
{
    PutU32(reinterpret_cast<uint8_t*>(s.data() + at), v);
}

void AppendU32(std::string& s, uint32_t v)
{
    uint8_t b[4];
    PutU32(b, v);
    s.append(reinterpret_cast<const char*>(b), 4);
}

void AppendU16(std::string& s, uint16_t v)
{
    uint8_t b[2];
    PutU16(b, v);
    s.append(reinterpret_cast<const char*>(b), 2);
}

// A decimal number of 0..32767, -1 otherwise (empty, a sign, another character, too large).
int SmallNumber(std::string_view s)
{
    // The length limit keeps the sum at 99999 or below, so `v` cannot overflow before the range
    // check. Leading zeros count towards the five characters: "00100" is 100, "000100" is refused.
    if (s.empty() || s.size() > 5) return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v <= 32767 ? v : -1;
}

// The speed field as a lookup reports it: a decimal number, 0 when it is not one or too large.
uint32_t Speed(std::string_view s)
{
    // "9600" gives 9600, whereas "65536" fails the range check and "115200" the length check, both
    // giving 0. The result fits the 16-bit Baud of a lookup, and Load refuses an index with a
    // larger value.
    if (s.empty() || s.size() > 5) return 0;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v <= 0xFFFF ? v : 0;
}

// The first comma in [p, end), or `end`; `limit` (at or after `end`) is where the readable bytes
// end. Eight bytes at a time, since fields are short and a search call per field costs more: a
// byte of the word is a comma when it XORs to zero with one, and the lowest such byte is found
// exactly by the borrow trick (only bytes above a zero one can be flagged falsely).
const char* NextComma(const char* p, const char* end, const char* limit)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    // The word is read while eight bytes are readable before `limit`, even when that passes `end`;
    // this is what lets the fast path serve short fields near a line's end. On a big-endian
    // machine the loop is skipped, because the lowest set bit would not be the first byte there.
    while (std::endian::native == std::endian::little && p + 8 <= limit && p < end) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t x = w ^ (kOnes * ',');
        const uint64_t hit = (x - kOnes) & ~x & kHigh;
        if (hit) {
            // The trailing zero count divided by 8 is the byte's position in the word: a comma in
            // the third byte sets bit 23, and 23 >> 3 = 2.
            const char* c = p + (__builtin_ctzll(hit) >> 3);
            // The word may reach into the next line, so a comma found at or after `end` is not one
            // of this field's.
            return c < end ? c : end;
        }
        p += 8;
    }
    while (p < end && *p != ',') ++p;
    return p < end ? p : end;
}

// "zone:net/node" of a Boss line (a ".0" point and an "@domain" are allowed).
bool ParseBoss(std::string_view s, int& zone, int& net, int& node)
{
    // "2:5020/1042.0@fidonet" loses its domain here and its zero point below, leaving zone 2, net
    // 5020 and node 1042. A point other than 0 fails, since a Boss line has to name a node. On
    // failure the output numbers may be partly set, so they count only when the result is true.
    if (const size_t at = s.find('@'); at != std::string_view::npos) s = s.substr(0, at);
    const size_t colon = s.find(':'), slash = s.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
        return false;
    std::string_view nodePart = s.substr(slash + 1);
    if (const size_t dot = nodePart.find('.'); dot != std::string_view::npos) {
        if (SmallNumber(nodePart.substr(dot + 1)) != 0) return false;
        nodePart = nodePart.substr(0, dot);
    }
    zone = SmallNumber(s.substr(0, colon));
    net = SmallNumber(s.substr(colon + 1, slash - colon - 1));
    node = SmallNumber(nodePart);
    return zone >= 0 && net >= 0 && node >= 0;
}

// ---- the compiler ----

class TCompiler {
public:
    // The index is built in one buffer: the header's room, the entries' text, then the tables.
    TCompiler(const TRawProgress& progress, const TRawWarning& warning, size_t listBytes)
        : progress_(progress), warning_(warning)
    {
        // The eighth on top leaves room for the tables and for entries that end up longer than
        // their lines. It is only a reservation; compressed lists, counted here by their file
        // size, can grow the buffer beyond it.
        text_.reserve(kHeaderSize + listBytes + listBytes / 8);
        text_.assign(kHeaderSize, '\0');
    }

    // Called once per list, in the order of the source table. Runs and text add up over the calls,
    // while zone, net and the rest of the structure start afresh in each list.
    void AddList(const std::string& path, const std::string& text, size_t doneBefore, size_t total);
    // Ends the work: it moves the buffer out, so the compiler cannot be used for another list
    // afterwards.
    std::string Finish(const std::vector<TRawSource>& sources);
    int64_t Entries() const { return entries_; }

private:
    // A stretch of consecutive entries with the same structure, so that these four numbers are
    // stored once instead of per entry. Region and Hub are -1 where there is none. No end is kept,
    // because a run ends where the next one begins.
    struct TRun {
        int16_t Zone, Net, Region, Hub;
        uint32_t Begin, Count;
    };
    // Begins a run at the present end of the text, dropping a preceding run that got no entries.
    // `Begin` leaves out the header, as do the entry references of the finished index.
    void StartRun(int zone, int net, int region, int hub)
    {
        CloseRun();
        runs_.push_back({static_cast<int16_t>(zone), static_cast<int16_t>(net),
                         static_cast<int16_t>(region), static_cast<int16_t>(hub),
                         static_cast<uint32_t>(text_.size() - kHeaderSize), 0});
    }
    void CloseRun()
    {
        // An empty run comes from a Boss line without points, for example. Load refuses runs with
        // a zero count, so none may be left when the tables are written.
        if (!runs_.empty() && runs_.back().Count == 0) runs_.pop_back();
    }
    void Warn(const std::string& path, size_t line, const std::string& what)
    {
        if (warning_) warning_(path + ":" + std::to_string(line) + ": " + what);
    }
    // Puts one field at `out` and its closing zero, "_" as a blank when `blanks`; returns the
    // end. The field is copied eight bytes at a time while whole words can be read from the
    // list's text (up to `limit`); the last word may write up to seven bytes beyond the zero,
    // into room the next field or the entry's end takes back.
    static char* PutField(char* out, std::string_view f, bool blanks, const char* limit)
    {
        const char* src = f.data();
        const size_t n = f.size();
        // The loop reads whole words, up to seven bytes past the field; this test makes sure that
        // they still lie in the list's text. A field near the end of the text takes the plain copy
        // below.
        if (static_cast<size_t>(limit - src) >= n + 8) {
            for (size_t i = 0; i < n; i += 8) {
                uint64_t w;
                std::memcpy(&w, src + i, 8);
                if (blanks) w = BlankedWord(w);
                std::memcpy(out + i, &w, 8);
            }
        } else {
            std::memcpy(out, src, n);
            if (blanks)
                for (size_t i = 0; i < n; ++i)
                    if (out[i] == '_') out[i] = ' ';
        }
        // Written after the copy, because the last word may have put a foreign byte here.
        out[n] = '\0';
        return out + n + 1;
    }

    const TRawProgress& progress_;
    const TRawWarning& warning_;
    std::string text_;
    std::vector<TRun> runs_;
    int64_t entries_ = 0;
};

void TCompiler::AddList(const std::string& path, const std::string& text, size_t doneBefore,
                        size_t total)
{
    // The structure known so far in this list: zone -1 until a Zone or Boss line.
    int zone = -1, net = -1, node = -1, region = -1, hub = -1;
    bool boss = false;  // below a Boss line every entry is a point of `node`
    bool open = false;  // a run of the present structure has been started
    size_t lineNo = 0;
    size_t nextReport = 0;
    const char* const base = text.data();
    const char* const textEnd = base + text.size();
    size_t at = 0;
    while (at < text.size()) {
        const char* lineStart = base + at;
        const char* nl = static_cast<const char*>(std::memchr(lineStart, '\n', text.size() - at));
        size_t len = nl ? static_cast<size_t>(nl - lineStart) : text.size() - at;
        // Moves on by the raw length, before a "\r" is taken off. After a last line without a line
        // end this passes the end of the text by one, which is why the progress below takes the
        // smaller of the two.
        at += len + 1;
        ++lineNo;
        // Reports about once per megabyte of list text, not per line, to keep the callback cheap.
        if (progress_ && at >= nextReport) {
            progress_(static_cast<int>((doneBefore + std::min(at, text.size())) * 100 /
                                       std::max<size_t>(total, 1)));
            nextReport = at + (1 << 20);
        }
        if (len && lineStart[len - 1] == '\r') --len;
        std::string_view line(lineStart, len);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '\x1A') break;  // the end-of-file mark of DOS lists
        // A zero byte closes each stored field, so one inside a line would shift the fields behind
        // it and Load would see a damaged run.
        if (line.find('\0') != std::string_view::npos) {
            Warn(path, lineNo, "a zero byte in the line");
            continue;
        }
        // The fields up to the speed; the flags are the rest.
        std::string_view f[7];
        size_t n = 0;
        size_t pos = 0;
        const char* const lineEnd = line.data() + line.size();
        for (const char* q = line.data(); n < 7;) {
            const char* fieldStart = q;
            q = NextComma(q, lineEnd, textEnd);
            f[n++] = std::string_view(fieldStart, static_cast<size_t>(q - fieldStart));
            if (q == lineEnd) {
                // One past the line marks that nothing follows the last field. A line ending right
                // after the speed thus gives empty flags, as does one with a closing comma, where
                // `pos` equals the line's size.
                pos = line.size() + 1;
                break;
            }
            ++q;
            pos = static_cast<size_t>(q - line.data());
        }
        const std::string_view keyword = f[0];
        // Comes before the field count is checked, since a Boss line has an address but not the
        // seven fields of an entry.
        if (keyword == "Boss") {
            int z, nt, nd;
            if (n < 2 || !ParseBoss(f[1], z, nt, nd)) {
                Warn(path, lineNo, "not a Boss address: " + std::string(line));
                // Its points belong to no node known.
                zone = -1, boss = false;
                continue;
            }
            // Unlike a Host line, a Boss line carries its zone itself, so a point list needs no
            // Zone line. Region and hub are unknown in it.
            zone = z, net = nt, node = nd, region = -1, hub = -1;
            boss = true;
            StartRun(zone, net, region, hub);
            open = true;
            continue;
        }
        // Six commas are needed, so that the speed in the seventh field exists; the flags behind
        // it may be missing. "Hub,100,Main,City,Name,Phone" has six fields and is refused.
        if (n < 7) {
            Warn(path, lineNo, "not a nodelist entry: " + std::string(line));
            continue;
        }
        uint8_t kind = nkNormal;
        enum { kEntry, kZone, kRegion, kHost, kHub, kPoint } what = kEntry;
        // An empty keyword is an ordinary node and keeps nkNormal and kEntry. Keywords match in
        // this exact spelling: "HUB" ends in the warning below.
        if (keyword.empty()) {
        } else if (keyword == "Zone") {
            what = kZone;
        } else if (keyword == "Region") {
            what = kRegion;
        } else if (keyword == "Host") {
            what = kHost;
        } else if (keyword == "Hub") {
            what = kHub;
            kind = nkHub;
        } else if (keyword == "Pvt") {
            kind = nkPvt;
        } else if (keyword == "Hold") {
            kind = nkHold;
        } else if (keyword == "Down") {
            kind = nkDown;
        } else if (keyword == "Point") {
            what = kPoint;
        } else {
            Warn(path, lineNo, "unknown keyword \"" + std::string(keyword) + "\"");
            continue;
        }
        const int number = SmallNumber(f[1]);
        if (number < 0) {
            Warn(path, lineNo, "not a node number: \"" + std::string(f[1]) + "\"");
            continue;
        }
        int point = 0;
        switch (what) {
            case kZone:
                // The entry of a Zone line is node 0 of the net that bears the zone's number:
                // "Zone,2,..." is 2:2/0. It also ends the region, the hub and a Boss section
                // before it.
                zone = net = number, node = 0, region = -1, hub = -1, boss = false;
                StartRun(zone, net, region, hub);
                open = true;
                break;
            case kRegion:
            case kHost:
                if (zone < 0) {
                    Warn(path, lineNo, "no Zone or Boss line before this entry");
                    continue;
                }
                // The entry itself is node 0 of the new net. Its hub ends, while the region stays
                // for a Host and is replaced by a Region line: after "Region,50" and "Host,5020"
                // the run is net 5020 in region 50.
                net = number, node = 0, hub = -1, boss = false;
                if (what == kRegion) region = number;
                StartRun(zone, net, region, hub);
                open = true;
                break;
            case kHub:
                if (zone < 0 || boss) {
                    Warn(
                        path, lineNo,
                        zone < 0 ? "no Zone or Boss line before this entry" : "a Hub among points");
                    continue;
                }
                // Set before the run starts, so the hub's own entry lies in the run that names it
                // as hub, together with the nodes below it.
                node = hub = number;
                StartRun(zone, net, region, hub);
                open = true;
                break;
            case kPoint:
            case kEntry:
                if (zone < 0) {
                    Warn(path, lineNo, "no Zone or Boss line before this entry");
                    continue;
                }
                // Under a Boss line the number of an entry is a point of the boss, whatever its
                // keyword of Pvt, Hold or Down. A "Point" line elsewhere belongs to the last node
                // read; for that reason a point leaves `node` unchanged.
                if (boss || what == kPoint) {
                    // Point 0 means the node itself: the head's point bit would stay clear, and
                    // the entry would pass for a second record of the boss.
                    if (number == 0) {
                        Warn(path, lineNo, "a point numbered 0");
                        continue;
                    }
                    point = number;
                } else {
                    node = number;
                }
                break;
        }
        // A full run is continued by a new one with the same structure. 300 nodes below one hub
        // line give runs of 128, 128 and 45 entries, the hub's own included.
        if (!open || runs_.back().Count >= kMaxRun) {
            StartRun(zone, net, region, hub);
            open = true;
        }
        // The entry is built in one piece: its fields are at most the line's bytes less the six
        // commas, with five zeros and at most nine bytes of numbers, and a field's last word
        // writes at most seven bytes more.
        const std::string_view flags = pos <= line.size() ? line.substr(pos) : std::string_view();
        // Offset of the new entry in the index buffer; inside this block it hides the `at` that
        // walks the list.
        const size_t at = text_.size();
        text_.resize(at + line.size() + 16);
        char* out = text_.data() + at;
        // The head packs the kind into the low three bits, the point mark into bit 3 and the node
        // above them. Hub 100 gives 100 * 16 + 1 = 1601, stored as C1 0C. ReadEntry and the check
        // in Load take it apart the same way.
        out = PutVarAt(out, (static_cast<uint32_t>(node) << 4) | (point ? 8u : 0u) | kind);
        if (point) out = PutVarAt(out, static_cast<uint32_t>(point));
        out = PutVarAt(out, Speed(f[6]));
        // Names and places get their underscores turned into blanks; phone and flags keep theirs.
        // The order of these five calls is the field numbering that FieldText and Search use.
        out = PutField(out, f[2], true, textEnd);
        out = PutField(out, f[3], true, textEnd);
        out = PutField(out, f[4], true, textEnd);
        out = PutField(out, f[5], false, textEnd);
        out = PutField(out, flags, false, textEnd);
        // Cuts off the spare room, so that the next entry begins directly behind the closing zero
        // of the flags. Load walks the entries back to back and needs them without gaps.
        text_.resize(static_cast<size_t>(out - text_.data()));
        ++runs_.back().Count;
        ++entries_;
    }
    CloseRun();
}

std::string TCompiler::Finish(const std::vector<TRawSource>& sources)
{
    CloseRun();
    // Offsets are stored in 32 bits. Stopping below the full 4 GB leaves room for the tables that
    // are still to be appended behind the text.
    if (text_.size() > 0xF0000000u) throw ENodelistError("Cannot create nodelist index");
    std::string& out = text_;
    const uint32_t textSize = static_cast<uint32_t>(text_.size() - kHeaderSize);
    // The source table follows the text at once; Load demands that text offset plus text size
    // equals this offset.
    const uint32_t sourcesOff = static_cast<uint32_t>(out.size());
    for (const TRawSource& s : sources) {
        AppendU32(out, static_cast<uint32_t>(s.Path.size()));
        out += s.Path;
        // Both 64-bit values are written low half first, the order in which Load joins them again.
        AppendU32(out, static_cast<uint32_t>(static_cast<uint64_t>(s.Size)));
        AppendU32(out, static_cast<uint32_t>(static_cast<uint64_t>(s.Size) >> 32));
        AppendU32(out, static_cast<uint32_t>(static_cast<uint64_t>(s.MTime)));
        AppendU32(out, static_cast<uint32_t>(static_cast<uint64_t>(s.MTime) >> 32));
    }
    const uint32_t runsOff = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < runs_.size(); ++i) {
        const TRun& r = runs_[i];
        AppendU16(out, static_cast<uint16_t>(r.Zone));
        AppendU16(out, static_cast<uint16_t>(r.Net));
        AppendU16(out, static_cast<uint16_t>(r.Region));
        AppendU16(out, static_cast<uint16_t>(r.Hub));
        AppendU32(out, r.Begin);
        // The last run ends with the text. Writing the end here spares the reader a look at the
        // next run.
        AppendU32(out, i + 1 < runs_.size() ? runs_[i + 1].Begin : textSize);
        AppendU32(out, r.Count);
    }
    const uint32_t orderOff = static_cast<uint32_t>(out.size());
    std::vector<uint32_t> order(runs_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    // Sorts run numbers, not the runs, which stay in text order for the search by offset in RunOf.
    // The sort has to be stable: of several runs with the same zone and net the one read first
    // stays in front, so for a duplicate address Find answers with the first entry.
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return std::pair(runs_[a].Zone, runs_[a].Net) < std::pair(runs_[b].Zone, runs_[b].Net);
    });
    for (uint32_t i : order) AppendU32(out, i);
    // The header is filled last, when the offsets and the total size are known. The total at byte
    // 40 lets Load recognise a file that was cut short.
    std::memcpy(out.data(), kMagic, 4);
    PutU32At(out, 4, kVersion);
    PutU32At(out, 8, static_cast<uint32_t>(sources.size()));
    PutU32At(out, 12, static_cast<uint32_t>(runs_.size()));
    PutU32At(out, 16, static_cast<uint32_t>(entries_));
    PutU32At(out, 20, sourcesOff);
    PutU32At(out, 24, runsOff);
    PutU32At(out, 28, orderOff);
    PutU32At(out, 32, static_cast<uint32_t>(kHeaderSize));
    PutU32At(out, 36, textSize);
    PutU32At(out, 40, static_cast<uint32_t>(out.size()));
    return std::move(text_);
}

// ---- dates of day-numbered lists ----

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, so the leap day falls at a year's end. For 1 January 1970 the year
    // becomes 1969: era 4, year 369 of it, day 306, which makes 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The day number of a list's name: "NODELIST.352" gives 352 (3 digits), "NODELIST.Z52" 52 (two
// digits after a letter); a ".gz" or ".zip" ending is passed over. -1 without one.
int DayNumber(std::string name, int& digits)
{
    // The lower-case copy serves the comparison only; the day is read from `name` itself.
    // "NODELIST.352.GZ" loses its ending and gives 352. One ending at most is taken off.
    const std::string lower = LowerAscii(name);
    for (const char* suffix : {".gz", ".zip"}) {
        const size_t n = std::strlen(suffix);
        if (lower.size() > n && lower.compare(lower.size() - n, n, suffix) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    const size_t dot = name.rfind('.');
    // The extension has to be exactly three characters, dot included four.
    if (dot == std::string::npos || name.size() - dot != 4) return -1;
    const char* e = name.c_str() + dot + 1;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(e[0]) && digit(e[1]) && digit(e[2])) {
        const int v = (e[0] - '0') * 100 + (e[1] - '0') * 10 + (e[2] - '0');
        digits = 3;
        return v >= 1 && v <= 366 ? v : -1;
    }
    if (((e[0] >= 'A' && e[0] <= 'Z') || (e[0] >= 'a' && e[0] <= 'z')) && digit(e[1]) &&
        digit(e[2])) {
        // The hundreds are lost in such a name; `digits` tells ListDate to try each of them. 0 is
        // a valid result here, as "Z00" can stand for day 100, 200 or 300.
        digits = 2;
        return (e[1] - '0') * 10 + (e[2] - '0');
    }
    return -1;
}

// The issue date of a list, in days since 1970: its day number put into the year (and, for a
// two-digit number, the hundred) nearest its modification time; the modification day without a
// day number.
int64_t ListDate(const std::string& name, int64_t mtimeNs)
{
    const int64_t mday = mtimeNs >= 0 ? mtimeNs / 1000000000LL / 86400 : 0;
    int digits = 0;
    const int day = DayNumber(name, digits);
    if (day < 0) return mday;
    const time_t secs = static_cast<time_t>(mday * 86400);
    struct tm parts {};
    gmtime_r(&secs, &parts);
    const int64_t year = parts.tm_year + 1900;
    int64_t best = mday;
    int64_t bestDistance = -1;
    // The neighbouring years matter around New Year. "NODELIST.352" modified on 3 January 2024 has
    // the candidates 18 December 2023, 16 days off, and 17 December 2024, 349 days off; 2023 wins.
    // With "NODELIST.Z52" day 52 of 2024 is 49 days off, so day 352 of 2023 wins again.
    for (int64_t y = year - 1; y <= year + 1; ++y) {
        for (int hundreds = 0; hundreds <= (digits == 2 ? 3 : 0); ++hundreds) {
            const int d = day + hundreds * 100;
            // Drops day 0, which a two-digit name can give, and day 366 of a year that has only
            // 365.
            if (d < 1 || d > (IsLeap(y) ? 366 : 365)) continue;
            const int64_t date = DaysFromCivil(y, 1, 1) + d - 1;
            const int64_t distance = date > mday ? date - mday : mday - date;
            // Strictly nearer, so of two equally distant dates the earlier stays.
            if (bestDistance < 0 || distance < bestDistance) best = date, bestDistance = distance;
        }
    }
    return best;
}

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?[") != std::string::npos;
}

std::string Inflate(const std::string& data, const std::string& path)
{
    z_stream z{};
    // 15 is the largest window, and the added 32 makes zlib detect a gzip or zlib header by
    // itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK) CannotOpen(path);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    char buf[1 << 16];
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - z.avail_out);
        // Checked after each buffer, so a small file that inflates enormously is stopped about 64
        // KB past the limit.
        if (out.size() > kMaxListSize) break;
        // A gzip file may hold several members one after another.
        if (rc == Z_STREAM_END && z.avail_in > 0) {
            // Starts on the next member with the input position kept; the text of all members is
            // joined in `out`.
            inflateReset(&z);
            rc = Z_OK;
        } else if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            break;  // cut short
        }
    }
    inflateEnd(&z);
    // Breaking out on an error or on input that ends early leaves another code than Z_STREAM_END.
    // The size is tested again because the limit may be passed by the very buffer that ended the
    // stream.
    if (rc != Z_STREAM_END || out.size() > kMaxListSize) CannotOpen(path);
    return out;
}

// libzip, loaded when the first zipped list is read (SharedLibrary.h).
struct TZipLib {
    // The library is opened first, then each function is looked up by name. The pointer types come
    // from zip.h through decltype, so calls are checked by the compiler although nothing is
    // linked.
    TZipLib() : lib(KESTRO_LIBZIP_SONAME, "zipped nodelists")
    {
        lib.Bind(open, "zip_open");
        lib.Bind(numEntries, "zip_get_num_entries");
        lib.Bind(getName, "zip_get_name");
        lib.Bind(fopenIndex, "zip_fopen_index");
        lib.Bind(fread, "zip_fread");
        lib.Bind(fclose, "zip_fclose");
        lib.Bind(close, "zip_close");
    }
    TSharedLibrary lib;
    decltype(&::zip_open) open;
    decltype(&::zip_get_num_entries) numEntries;
    decltype(&::zip_get_name) getName;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_close) close;
};

const TZipLib& ZipLib(const std::string& path)
{
    try {
        // Loaded once and shared by later calls. When the constructor throws, C++ leaves the
        // static uninitialised, so the next zipped list tries again.
        static const TZipLib lib;
        return lib;
    } catch (const ESharedLibraryError& e) {
        throw ENodelistError("Cannot open nodelist file " + path + ": " + e.Message());
    }
}

// Returns the first entry of the archive that is not a folder and ignores the rest. An archive
// without one, an entry that cannot be read to its end and one beyond the size limit raise the
// same error as a missing file.
std::string Unzip(const std::string& path)
{
    const TZipLib& zip = ZipLib(path);
    int err = 0;
    zip_t* archive = zip.open(path.c_str(), ZIP_RDONLY, &err);
    if (!archive) CannotOpen(path);
    std::string out;
    bool ok = false;
    const zip_int64_t count = zip.numEntries(archive, 0);
    for (zip_int64_t i = 0; i < count && !ok; ++i) {
        const char* name = zip.getName(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name || !*name || name[std::strlen(name) - 1] == '/') continue;
        zip_file_t* f = zip.fopenIndex(archive, static_cast<zip_uint64_t>(i), 0);
        if (!f) break;
        char buf[1 << 16];
        zip_int64_t got;
        // Provisional: a read error or the size limit takes it back. An empty entry leaves it true
        // and gives an empty list.
        ok = true;
        while ((got = zip.fread(f, buf, sizeof buf)) > 0) {
            out.append(buf, static_cast<size_t>(got));
            if (out.size() > kMaxListSize) {
                ok = false;
                break;
            }
        }
        if (got < 0) ok = false;
        zip.fclose(f);
        break;
    }
    // Runs on success and failure alike, before the error is raised, so the archive is not left
    // open.
    zip.close(archive);
    if (!ok) CannotOpen(path);
    return out;
}

// Writes a cache file through a temporary file and a rename, without waiting for the disk: a cache
// that a crash loses or cuts short is compiled again.
void WriteCacheFile(const std::string& path, const std::string& data)
{
    // The process number keeps two running processes from writing into the same temporary file. It
    // lies beside the target, since a rename works only within one file system.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw EInOutError(SysErrorText(errno) + ": " + temp);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved at once, because the close and the unlink that follow may change errno.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw EInOutError(SysErrorText(err) + ": " + temp);
        }
        done += static_cast<size_t>(n);
    }
    // The rename replaces an old index in one step: a reader opening the path gets the old file or
    // the complete new one. A failing close counts as a failed write and leaves the target
    // untouched.
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw EInOutError(SysErrorText(err) + ": " + path);
    }
}

// Each byte is XORed in before the multiplication, so the order of bytes counts. Passing an
// earlier result as `h` continues that hash, which is how CachePath covers several paths. The
// value ends up in file names, so a change here leaves existing cached indexes unfound.
uint64_t Fnv1a(std::string_view s, uint64_t h = 1469598103934665603ULL)
{
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finding the lists

std::string TRawNodeIndex::NewestList(const std::string& dir, const std::string& name)
{
    std::string folder = ExtractFileDir(name);
    const std::string pattern = ExtractFileName(name);
    // A file directly below the root would otherwise be looked for in `dir`, when its folder part
    // comes back empty. Other relative folders are taken below `dir`.
    if (folder.empty() && !name.empty() && name[0] == '/') folder = "/";
    if (folder.empty())
        folder = dir;
    else if (folder[0] != '/' && !dir.empty())
        folder = JoinPath(dir, folder);
    if (pattern.empty()) return "";
    // A plain name needs no date: it is the file of that name, in whatever case, or nothing.
    if (!HasWildcard(pattern)) {
        const std::string found = FindFileNoCase(folder, pattern);
        return !found.empty() && FileExists(found) ? found : "";
    }
    std::vector<std::string> names;
    if (!ListDirectory(folder.empty() ? "." : folder, names)) return "";
    std::string best;
    int64_t bestDate = 0, bestTime = 0;
    for (const std::string& n : names) {
        if (fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) != 0) continue;
        const std::string path = JoinPath(folder, n);
        const int64_t mtime = FileModTime(path);
        const int64_t date = ListDate(n, mtime);
        // The issue date decides first, so an old list copied today does not beat a newer issue.
        // Equal dates go to the later modification time, and equal times to the greater path,
        // which makes the choice independent of the order of the directory listing.
        if (best.empty() || date > bestDate || (date == bestDate && mtime > bestTime) ||
            (date == bestDate && mtime == bestTime && path > best))
            best = path, bestDate = date, bestTime = mtime;
    }
    return best;
}

std::vector<std::string> TRawNodeIndex::ResolveLists(const std::string& dir,
                                                     const std::vector<std::string>& names)
{
    std::vector<std::string> lists;
    for (const std::string& name : names) {
        const std::string path = NewestList(dir, name);
        // One name without a file fails the whole call, so no index is built from only some of the
        // lists. The result keeps the order of `names`, on which the cache name, IsCurrentFor and
        // the precedence of duplicates depend.
        if (path.empty()) CannotOpen(name.empty() || name[0] == '/' ? name : JoinPath(dir, name));
        lists.push_back(path);
    }
    return lists;
}

TRawSource TRawNodeIndex::SourceOf(const std::string& path)
{
    TRawSource s;
    s.Path = path;
    s.Size = FileSizeOf(path);
    // A file that cannot be looked at gets -1 for both values and so differs from the record of a
    // list that was read.
    s.MTime = s.Size < 0 ? -1 : FileModTime(path);
    return s;
}

std::string TRawNodeIndex::ReadListText(const std::string& path)
{
    std::string data;
    if (!ReadWholeFile(path, data)) CannotOpen(path);
    // Compression is recognised by the first bytes, not by the name, so a gzipped "NODELIST.352"
    // without the ending is read too. Unzip gets the path, because libzip opens the file itself.
    if (data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0x1F &&
        static_cast<uint8_t>(data[1]) == 0x8B)
        return Inflate(data, path);
    if (data.size() >= 4 && data.compare(0, 4, "PK\x03\x04", 4) == 0) return Unzip(path);
    return data;
}

// ---------------------------------------------------------------------------------------------
// Compiling

std::string TRawNodeIndex::CompileToMemory(const std::vector<std::string>& lists,
                                           const TRawProgress& progress, const TRawWarning& warning)
{
    std::vector<TRawSource> sources;
    size_t total = 0;
    for (const std::string& path : lists) {
        // Size and time are taken before a list is read. When a list is replaced in between, the
        // index records the old state, IsCurrentFor finds a difference and the list is compiled
        // again; taken afterwards, they would hide the change.
        sources.push_back(SourceOf(path));
        total += static_cast<size_t>(std::max<int64_t>(sources.back().Size, 0));
    }
    TCompiler compiler(progress, warning, total);
    size_t done = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const std::string text = ReadListText(lists[i]);
        // The sizes of compressed lists are their files'; progress counts in file bytes.
        const size_t fileSize = static_cast<size_t>(std::max<int64_t>(sources[i].Size, 0));
        // Scales the total to the inflated text, in which AddList counts. A single list of 100
        // bytes that inflates to 300 gets a total of 300 and so ends at 100 percent; for
        // uncompressed lists the factor is 1.
        compiler.AddList(lists[i], text, done,
                         total * (text.size() ? text.size() : 1) / std::max<size_t>(fileSize, 1));
        done += fileSize;
    }
    if (progress) progress(100);
    return compiler.Finish(sources);
}

int64_t TRawNodeIndex::Compile(const std::vector<std::string>& lists, const std::string& indexPath,
                               const TRawProgress& progress, const TRawWarning& warning)
{
    const std::string bytes = CompileToMemory(lists, progress, warning);
    WriteIndexFile(indexPath, bytes);
    // Byte 16 of the header is the number of entries, where Finish put it.
    return GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + 16);
}

void TRawNodeIndex::WriteIndexFile(const std::string& indexPath, const std::string& bytes)
{
    const std::string folder = ExtractFileDir(indexPath);
    if (!folder.empty()) {
        std::error_code ec;
        // The error code is not looked at: if the folder is still missing, opening the temporary
        // file fails and raises EInOutError with the path.
        std::filesystem::create_directories(folder, ec);
    }
    WriteCacheFile(indexPath, bytes);
}

std::string TRawNodeIndex::CachePath(const std::string& cacheDir,
                                     const std::vector<std::string>& lists)
{
    uint64_t h = Fnv1a("kestro nodelist");
    // The line end separates the paths, so "ab", "c" and "a", "bc" get different names. Since the
    // resolved paths go in, the arrival of NODELIST.359 after NODELIST.352 leads to another index
    // file, and so does a changed order of lists.
    for (const std::string& l : lists) h = Fnv1a(l + '\n', h);
    char name[40];
    std::snprintf(name, sizeof name, "nodelist-%016llx.ndx", static_cast<unsigned long long>(h));
    return JoinPath(cacheDir, name);
}

std::string TRawNodeIndex::DefaultCacheDir()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative value is passed over. Without it the folder lies below HOME, or below the current
    // directory when HOME is unset or empty.
    if (xdg && *xdg == '/') return JoinPath(xdg, "kestro");
    const char* home = std::getenv("HOME");
    return JoinPath(JoinPath(home && *home ? home : ".", ".cache"), "kestro");
}

// ---------------------------------------------------------------------------------------------
// Reading

void TRawNodeIndex::Clear()
{
    data_.clear();
    sources_.clear();
    runs_.clear();
    order_.clear();
    textBegin_ = 0;
    textSize_ = 0;
    entryCount_ = 0;
}

bool TRawNodeIndex::LoadFile(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        // A file that cannot be read leaves the index empty, just as a malformed one does; the
        // entries loaded before are gone in both cases.
        Clear();
        return false;
    }
    return Load(std::move(bytes));
}

// Takes over the image when every check passes. The members are set only at the end, so a refused
// image leaves the index empty rather than half filled. What is checked here is what ReadEntry,
// Find and Search rely on without testing it again.
bool TRawNodeIndex::Load(std::string bytes)
{
    Clear();
    // The fold table of the lists' character set: each byte to the byte of its lower case.
    for (int b = 0; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        std::string utf8 = b < 0x80 ? c : codePage_->ToUtf8(c);
        size_t p = 0;
        const char32_t cp = Utf8Decode(utf8, p);
        std::string folded;
        Utf8Append(folded, FoldCase(cp));
        const std::string back = b < 0x80 ? folded : codePage_->FromUtf8(folded);
        // A byte whose lower case does not come back as a single byte of the character set, or
        // comes back as "?", folds to itself. This keeps folding one byte to one byte, so Search
        // can compare in place and its offsets stay true.
        fold_[b] = back.size() == 1 && back != "?" ? static_cast<uint8_t>(back[0])
                                                   : static_cast<uint8_t>(b);
    }
    try {
        TByteCursor<ENodelistError> cur(bytes, "Invalid nodelist index");
        if (cur.Bytes(4) != std::string_view(kMagic, 4) || cur.U32() != kVersion) return false;
        const uint32_t sourceCount = cur.U32(), runCount = cur.U32(), entries = cur.U32();
        const uint32_t sourcesOff = cur.U32(), runsOff = cur.U32(), orderOff = cur.U32();
        const uint32_t textOff = cur.U32(), textSize = cur.U32(), fileSize = cur.U32();
        // The parts have to follow one another as Finish wrote them: text, sources, runs, order,
        // end of file. The 64-bit sums keep large damaged values from wrapping, and an order
        // offset beyond the file gives a difference that no run count can equal.
        if (fileSize != bytes.size() || textOff != kHeaderSize ||
            static_cast<uint64_t>(textOff) + textSize != sourcesOff || runsOff < sourcesOff ||
            orderOff < runsOff || (orderOff - runsOff) / kRunSize != runCount ||
            (orderOff - runsOff) % kRunSize != 0 ||
            static_cast<uint64_t>(runCount) * 4 != static_cast<uint64_t>(fileSize) - orderOff)
            return false;
        cur.Seek(sourcesOff);
        std::vector<TRawSource> sources;
        for (uint32_t i = 0; i < sourceCount; ++i) {
            TRawSource s;
            const uint32_t len = cur.U32();
            if (len > runsOff - cur.Pos()) return false;
            s.Path = std::string(cur.Bytes(len));
            const uint64_t sizeLo = cur.U32(), sizeHi = cur.U32();
            const uint64_t timeLo = cur.U32(), timeHi = cur.U32();
            s.Size = static_cast<int64_t>(sizeLo | (sizeHi << 32));
            s.MTime = static_cast<int64_t>(timeLo | (timeHi << 32));
            sources.push_back(std::move(s));
        }
        // The source table has to fill its space exactly, otherwise the run table would be read
        // from the wrong place.
        if (cur.Pos() != runsOff) return false;
        std::vector<TRun> runs(runCount);
        uint32_t expectBegin = 0;
        size_t total = 0;
        const uint8_t* text = reinterpret_cast<const uint8_t*>(bytes.data()) + textOff;
        for (TRun& r : runs) {
            r.Zone = cur.I16(), r.Net = cur.I16(), r.Region = cur.I16(), r.Hub = cur.I16();
            r.Begin = cur.U32(), r.End = cur.U32(), r.Count = cur.U32();
            // Each run begins where the previous one ended, the first at 0. RunOf needs this,
            // since it looks only at the beginnings.
            if (r.Begin != expectBegin || r.End < r.Begin || r.End > textSize || r.Count == 0 ||
                r.Count > kMaxRun)
                return false;
            expectBegin = r.End;
            // Every entry of the run, ending exactly at the run's end.
            const uint8_t* p = text + r.Begin;
            const uint8_t* end = text + r.End;
            for (uint32_t k = 0; k < r.Count; ++k) {
                uint32_t head, value;
                // Decodes the entry the way ReadEntry will. Five closing zeros inside the run are
                // confirmed for each entry; without that, a later memchr could return null and the
                // walk would go astray.
                if (!GetVar(p, end, head) || (head & 7) > nkDown || (head >> 4) > 32767)
                    return false;
                if ((head & 8) && (!GetVar(p, end, value) || value == 0 || value > 32767))
                    return false;
                if (!GetVar(p, end, value) || value > 0xFFFF) return false;
                for (int fld = 0; fld < kFieldCount; ++fld) {
                    const void* z = std::memchr(p, 0, static_cast<size_t>(end - p));
                    if (!z) return false;
                    p = static_cast<const uint8_t*>(z) + 1;
                }
            }
            if (p != end) return false;
            total += r.Count;
        }
        // The runs must cover the text completely, and their counts add up to the header's number
        // of entries.
        if (expectBegin != textSize || total != entries) return false;
        std::vector<uint32_t> order(runCount);
        std::vector<bool> seen(runCount);
        for (uint32_t& o : order) {
            o = cur.U32();
            // With as many places as runs and no number allowed twice, the table names each run
            // exactly once.
            if (o >= runCount || seen[o]) return false;
            seen[o] = true;
        }
        for (size_t i = 1; i < order.size(); ++i) {
            const TRun &a = runs[order[i - 1]], &b = runs[order[i]];
            // Find searches this table by halving, so one misplaced run could hide a net. Equal
            // keys are fine: a net is often spread over many runs.
            if (std::pair(a.Zone, a.Net) > std::pair(b.Zone, b.Net)) return false;
        }
        // The run offsets are relative to the text, so moving the bytes into the member does not
        // invalidate them.
        data_ = std::move(bytes);
        sources_ = std::move(sources);
        runs_ = std::move(runs);
        order_ = std::move(order);
        textBegin_ = textOff;
        textSize_ = textSize;
        entryCount_ = entries;
        return true;
    } catch (const ENodelistError&) {
        Clear();
        return false;
    }
}

bool TRawNodeIndex::IsCurrentFor(const std::vector<std::string>& lists) const
{
    // The lists are compared place by place, so the same files in another order count as a
    // different index, in line with the precedence of duplicates.
    if (!IsLoaded() || lists.size() != sources_.size()) return false;
    for (size_t i = 0; i < lists.size(); ++i)
        if (!(SourceOf(lists[i]) == sources_[i])) return false;
    return true;
}

const TRawNodeIndex::TRun& TRawNodeIndex::RunOf(TEntryRef ref) const
{
    // Finds the first run that begins after `ref`; the one before it holds the entry. With runs
    // beginning at 0, 500 and 900, offset 620 leads to the third and so to the second run. The
    // assertion fails when there are no runs.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), ref,
                               [](uint32_t v, const TRun& r) { return v < r.Begin; });
    FTN_ASSERT(it != runs_.begin(), "RawNodeList");
    return *(it - 1);
}

namespace {

// One entry of the text, as the walks need it: where it ends and where its fields begin.
struct TEntryView {
    uint32_t Node = 0, Point = 0, Kind = 0, Baud = 0;
    // A field reaches from its own pointer to one byte before the next, that byte being its
    // closing zero. The sixth pointer gives the last field the same rule and serves as the start
    // of the next entry.
    const uint8_t* Fields[kFieldCount + 1] = {};  // the last: the entry's end
};

// Decodes the entry at `p` (which Load has checked).
const uint8_t* ReadEntry(const uint8_t* p, const uint8_t* end, TEntryView& e)
{
    uint32_t head = 0;
    // The result is not tested here or below, because Load has refused an image in which any of
    // these numbers fails. `p` must therefore be the start of an entry; from any other byte the
    // fields would be misread.
    GetVar(p, end, head);
    e.Node = head >> 4;
    e.Kind = head & 7;
    e.Point = 0;
    if (head & 8) GetVar(p, end, e.Point);
    GetVar(p, end, e.Baud);
    for (int f = 0; f < kFieldCount; ++f) {
        e.Fields[f] = p;
        p = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p))) + 1;
    }
    e.Fields[kFieldCount] = p;
    return p;
}

std::string FieldText(const TEntryView& e, int f)
{
    return std::string(reinterpret_cast<const char*>(e.Fields[f]),
                       static_cast<size_t>(e.Fields[f + 1] - e.Fields[f] - 1));
}

}  // namespace

// Finds the first run of the zone and net by halving, then walks the entries of that net's runs
// one after another. The first match wins, and when none is found `data` is left as it was.
bool TRawNodeIndex::Find(const TFidoAddr& addr, TNodeData& data) const
{
    const uint8_t* text = reinterpret_cast<const uint8_t*>(data_.data()) + textBegin_;
    const auto key = std::pair(addr.Zone, addr.Net);
    auto it = std::lower_bound(order_.begin(), order_.end(), key, [this](uint32_t i, auto k) {
        return std::pair(runs_[i].Zone, runs_[i].Net) < k;
    });
    // A negative point is taken as 0, the node itself. A negative node gets no such treatment and
    // matches nothing.
    const uint32_t point = addr.Point < 0 ? 0 : static_cast<uint32_t>(addr.Point);
    for (; it != order_.end() && std::pair(runs_[*it].Zone, runs_[*it].Net) == key; ++it) {
        const TRun& r = runs_[*it];
        const uint8_t* p = text + r.Begin;
        const uint8_t* end = text + r.End;
        while (p < end) {
            const uint8_t* start = p;
            TEntryView e;
            p = ReadEntry(p, end, e);
            if (static_cast<int>(e.Node) == addr.Node && e.Point == point) {
                Entry(static_cast<TEntryRef>(start - text), data);
                return true;
            }
        }
    }
    return false;
}

// Goes through all runs and skips those of other zones and nets, so the matches come ordered by
// zone and net, not in list order. The walk ends as soon as `each` returns false.
void TRawNodeIndex::FindAddresses(const TFidoAddr& pattern,
                                  const std::function<bool(TEntryRef)>& each) const
{
    auto matches = [](int16_t want, uint32_t have) {
        return want < 0 || static_cast<uint32_t>(want) == have;
    };
    const uint8_t* text = reinterpret_cast<const uint8_t*>(data_.data()) + textBegin_;
    for (uint32_t i : order_) {
        const TRun& r = runs_[i];
        if ((pattern.Zone >= 0 && pattern.Zone != r.Zone) ||
            (pattern.Net >= 0 && pattern.Net != r.Net))
            continue;
        const uint8_t* p = text + r.Begin;
        const uint8_t* end = text + r.End;
        while (p < end) {
            const uint8_t* start = p;
            TEntryView e;
            p = ReadEntry(p, end, e);
            // The point differs from the other parts: only kWildcard matches all points, while
            // another negative value means 0. A pattern without a point thus yields nodes and not
            // their points.
            const bool pointOk =
                pattern.Point == TFidoAddr::kWildcard
                    ? true
                    : e.Point == static_cast<uint32_t>(std::max<int16_t>(pattern.Point, 0));
            if (matches(pattern.Node, e.Node) && pointOk &&
                !each(static_cast<TEntryRef>(start - text)))
                return;
        }
    }
}

// Scans the packed text as one stretch of bytes and decodes entries only around hits, which is
// much cheaper than decoding them all. Hits come in list order, each entry at most once, until
// `each` returns false. The query is UTF-8 and is converted to the lists' character set first.
void TRawNodeIndex::Search(std::string_view query, unsigned fields,
                           const std::function<bool(TEntryRef)>& each) const
{
    // A query with a character that the lists' set lacks cannot occur in them, so nothing is
    // reported; converted anyway, it might match a replacement character.
    if (query.empty() || !IsLoaded() || !codePage_->MissingChars(query).empty()) return;
    std::string q = codePage_->FromUtf8(query);
    for (char& c : q) c = static_cast<char>(fold_[static_cast<uint8_t>(c)]);
    const uint8_t* const text = reinterpret_cast<const uint8_t*>(data_.data()) + textBegin_;
    const size_t size = textSize_;
    const size_t m = q.size();
    // Also keeps `last`, the last place where the whole query still fits, from lying before the
    // text.
    if (m > size) return;
    const uint8_t q0 = static_cast<uint8_t>(q[0]);
    const uint8_t* qs = reinterpret_cast<const uint8_t*>(q.data());
    // The entry the last hit fell into, so that hits in one run do not walk it again.
    size_t run = 0;
    const uint8_t* entryStart = nullptr;
    const uint8_t* cursor = nullptr;  // the next entry to decode in `run`
    TEntryView e;
    bool haveEntry = false;
    const uint8_t* p = text;
    const uint8_t* const last = text + size - m;
    while (p <= last) {
        if (fold_[*p] != q0) {
            ++p;
            continue;
        }
        size_t k = 1;
        while (k < m && fold_[p[k]] == qs[k]) ++k;
        if (k < m) {
            ++p;
            continue;
        }
        // A hit: find its entry, from the last one when it lies in the same run.
        const uint32_t at = static_cast<uint32_t>(p - text);
        // The scan only moves forward, so within a run the walk continues from `cursor`. Past the
        // run's end the new run is found by its beginning, and the entry decoded last no longer
        // counts.
        if (!haveEntry || at >= runs_[run].End) {
            auto it = std::upper_bound(runs_.begin(), runs_.end(), at,
                                       [](uint32_t v, const TRun& r) { return v < r.Begin; });
            run = static_cast<size_t>(it - runs_.begin()) - 1;
            cursor = text + runs_[run].Begin;
            haveEntry = false;
        }
        const uint8_t* runEnd = text + runs_[run].End;
        // Decodes on until the entry that contains the hit. `cursor` is then already behind it,
        // and `entryStart` holds the offset to report.
        while (!haveEntry || p >= e.Fields[kFieldCount]) {
            entryStart = cursor;
            cursor = ReadEntry(cursor, runEnd, e);
            haveEntry = true;
        }
        bool inField = false;
        for (int f : {kStationField, kLocationField, kSysOpField}) {
            const unsigned bit = f == kStationField    ? sfStation
                                 : f == kLocationField ? sfLocation
                                                       : sfSysOp;
            // The raw scan also hits heads, speeds, phones, flags and fields that were not asked
            // for. Only a hit that begins in a wanted field counts.
            if ((fields & bit) && p >= e.Fields[f] && p < e.Fields[f + 1]) inField = true;
        }
        if (!inField) {
            // Moves on by one byte, not to the entry's end, because a wanted field of the same
            // entry may still follow.
            ++p;
            continue;
        }
        if (!each(static_cast<TEntryRef>(entryStart - text))) return;
        // Skips the rest of the entry, so a name found in both the station and the sysop field is
        // reported once.
        p = e.Fields[kFieldCount];
    }
}

// `ref` has to be an entry's start, as Find, FindAddresses and Search hand out. Zone and net come
// from the run, the rest from the entry; the domain stays empty. Text is converted to UTF-8 only
// here, since the index keeps the bytes of the lists.
void TRawNodeIndex::Entry(TEntryRef ref, TNodeData& data) const
{
    const TRun& r = RunOf(ref);
    const uint8_t* text = reinterpret_cast<const uint8_t*>(data_.data()) + textBegin_;
    TEntryView e;
    ReadEntry(text + ref, text + r.End, e);
    data.Addr = {r.Zone, r.Net, static_cast<int16_t>(e.Node), static_cast<int16_t>(e.Point), ""};
    data.NodeKind = static_cast<uint8_t>(e.Kind);
    data.Baud = static_cast<uint16_t>(e.Baud);
    data.StationName = codePage_->ToUtf8(FieldText(e, 0));
    data.Location = codePage_->ToUtf8(FieldText(e, 1));
    data.SysOpName = codePage_->ToUtf8(FieldText(e, 2));
    data.Phone = codePage_->ToUtf8(FieldText(e, 3));
    data.Flags = codePage_->ToUtf8(FieldText(e, 4));
}

TNodeStructure TRawNodeIndex::Structure(TEntryRef ref) const
{
    const TRun& r = RunOf(ref);
    // Both belong to the run, so no entry needs decoding. -1 means none: a node listed directly
    // below a Host line has no hub, and points below a Boss line have neither. For a hub's own
    // entry the hub is its own number.
    return {r.Region, r.Hub};
}

}  // namespace ftn
