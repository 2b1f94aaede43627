/*
 * Finds nodelist entries by zone, net, node and point through one of four index formats and fills
 * a TNodeData with the result. TNodeList keeps the settings and owns a single index object that
 * exists only while the list is open; Lookup goes straight to its FindNode. Two formats hold
 * sorted records, searched on disk, that lead to a byte offset in a text nodelist, whose line
 * ReadNodelistLine fetches and ParseNodeLine splits. The Argus format carries the fields of a node
 * itself, and the raw one compiles the text lists into an index in memory. Open must come before
 * Lookup, and changing a setting the open index depends on closes and reopens it.
 */
#include "NodeList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "ByteCursor.h"
#include "FtnUtil.h"

namespace ftn {

namespace {

const char* const kInvalidIndex = "Invalid nodelist index";

[[noreturn]] void InvalidIndex()
{
    throw ENodelistError(kInvalidIndex);
}

[[noreturn]] void InvalidPos(int64_t pos)
{
    throw ENodelistError(
        Format("Nodelist index corrupt (invalid pos %lld)", static_cast<long long>(pos)));
}

// -1, 0 or 1 comparing two addresses by zone, net, node and point.
int CompareNumbers(int16_t z1, int16_t n1, int16_t f1, int16_t p1, const TFidoAddr& b)
{
    // The order of the elements is the sort order: the first difference decides, so 2:5020/900
    // comes before 2:5030/1. Compile must sort by the same signed 16-bit fields, or the binary
    // search would miss records that exist.
    const int16_t a[4] = {z1, n1, f1, p1};
    const int16_t c[4] = {b.Zone, b.Net, b.Node, b.Point};
    for (int i = 0; i < 4; ++i)
        if (a[i] != c[i]) return a[i] < c[i] ? -1 : 1;
    return 0;
}

// Binary search of `count` records sorted by address, one positioned read per probe; `found` is
// the matching record when the result is true.
template <class TRec, class TRead>
bool FindSorted(int64_t count, const TFidoAddr& addr, TRead read, TRec& found)
{
    // The candidates are the n records from lo on. With five records the first probe is 2; if that
    // record is too small, lo becomes 3 and n 2 (records 3 and 4), otherwise n becomes 2 (records
    // 0 and 1). An empty index makes no probe at all.
    int64_t lo = 0;
    int64_t n = count;
    while (n > 0) {
        const int64_t mid = lo + n / 2;
        // Each probe overwrites `found`, so after a miss it holds some unrelated record and must
        // not be used.
        found = read(mid);
        const int c = CompareNumbers(found.Zone, found.Net, found.Node, found.Point, addr);
        if (c == 0) return true;
        if (c < 0) {
            lo = mid + 1;
            n -= n / 2 + 1;
        } else {
            n /= 2;
        }
    }
    return false;
}

// The path of a nodelist file that an index names. Only the file name part of the stored name is
// used, so that an index (outside input) cannot make a lookup read a file outside the nodelist
// directory, and a name that an index compiled under DOS stored with its drive and folder still
// resolves. The file is found whatever the case of its name.
std::string NodelistFilePath(const std::string& dir, const std::string& stored)
{
    // The colon counts as a separator too, so "C:\NL\NODELIST.123" and "C:NODELIST.123" both give
    // "NODELIST.123".
    const size_t cut = stored.find_last_of("/\\:");
    const std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    // When no file matches, the plain joined path is returned rather than an error; opening it
    // then fails in ReadNodelistLine, whose message names the file.
    const std::string found = name.empty() ? "" : FindFileNoCase(dir, name);
    return found.empty() ? dir + name : found;
}

// The existing regular file `name` in `dir` whatever its case, "" when there is none.
std::string FindIndexFile(const std::string& dir, const std::string& name)
{
    const std::string path = FindFileNoCase(dir, name);
    return !path.empty() && FileExists(path) ? path : "";
}

// Nodelist fields write a space as an underscore: "Blue_Station" becomes "Blue Station".
std::string Underscores(std::string s)
{
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNodelistIndex

TNodelistIndex::TNodelistIndex(TNodeList* owner, const std::string& dir)
    : Owner(owner), dir_(AddBackslash(dir))
{
}

TNodelistIndex::~TNodelistIndex() = default;

// ---------------------------------------------------------------------------------------------
// TTMailNLIndex

TTMailNLIndex::TTMailNLIndex(TNodeList* owner, const std::string& dir) : TNodelistIndex(owner, dir)
{
    // The compiler writes "ndxlist.t-m"; a numbered variant replaces it only when it is newer.
    std::string best = FindIndexFile(Dir(), "ndxlist.t-m");
    // This file is required even when a numbered variant is present: without it the constructor
    // throws before any digit is tried.
    if (best.empty())
        throw ENodelistError(
            Format("Cannot open nodelist index %s", (Dir() + "ndxlist.t-m").c_str()));
    int64_t bestTime = FileModTime(best);
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string candidate = FindIndexFile(Dir(), std::string("ndxlist.t-") + digit);
        if (candidate.empty()) continue;
        const int64_t t = FileModTime(candidate);
        // Equal times keep the earlier choice. With times 100 for "t-m", 120 for "t-3" and 120 for
        // "t-5", the file used is "t-3".
        if (t > bestTime) {
            best = candidate;
            bestTime = t;
        }
    }
    if (!file_.Open(best, TFile::fmRead))
        throw ENodelistError(Format("Cannot open nodelist index %s", best.c_str()));

    const int64_t size = file_.Size();
    // A file that ends exactly where the records start is valid and has no nodes. The division
    // below leaves out an incomplete record at the end.
    if (size < kRecordsStart) InvalidIndex();
    uint8_t header[kNameSlots * kNameSize];
    if (!file_.ReadExact(0, header, sizeof header)) InvalidIndex();
    TByteCursor<ENodelistError> cur(header, sizeof header, kInvalidIndex);
    for (std::string& name : names_) name = cur.ZString(kNameSize);
    count_ = (size - kRecordsStart) / static_cast<int64_t>(kRecordSize);
}

// Reads the fields in the order in which Compile writes them; the two must change together. The
// index is not checked here: GetNode asserts it, and FindSorted stays below the count.
TTMailNLIndex::TRecord TTMailNLIndex::ReadRecord(int64_t index) const
{
    uint8_t buf[kRecordSize];
    // A record inside the count can only be missing when the file was cut short meanwhile.
    if (!file_.ReadExact(kRecordsStart + index * static_cast<int64_t>(kRecordSize), buf,
                         sizeof buf))
        InvalidIndex();
    TByteCursor<ENodelistError> cur(buf, sizeof buf, kInvalidIndex);
    TRecord r{};
    r.Zone = cur.I16();
    r.Net = cur.I16();
    r.Node = cur.I16();
    r.Point = cur.I16();
    // Compile writes these two bytes as zero.
    cur.Skip(2);
    r.Locator = cur.U32();
    return r;
}

void TTMailNLIndex::ReadLine(const TRecord& r, TNodeData& data) const
{
    // The top byte picks the file and the low 24 bits are the line's offset less one: 0x02000063
    // is the line at offset 100 of the file in slot 2.
    const uint32_t slot = r.Locator >> 24;
    // A byte can name 256 slots, more than the table may have, and a slot without a name belongs
    // to no file. Both are caught before the name is used.
    if (slot >= static_cast<uint32_t>(kNameSlots) || names_[slot].empty()) InvalidIndex();
    const int64_t offset = static_cast<int64_t>(r.Locator & 0xFFFFFF) + 1;
    TNodeList::ParseNodeLine(
        TNodeList::ReadNodelistLine(NodelistFilePath(Dir(), names_[slot]), offset), data);
}

// The index is a position in address order, from 0 to the count less one. The address is taken
// from the record because the text line holds just one number of it.
void TTMailNLIndex::GetNode(int index, TNodeData& data)
{
    FTN_ASSERT(index >= 0 && index < count_, "NodeList");
    const TRecord r = ReadRecord(index);
    data.Addr = {r.Zone, r.Net, r.Node, r.Point, ""};
    ReadLine(r, data);
}

bool TTMailNLIndex::FindNode(const TFidoAddr& addr, TNodeData& data)
{
    // Set before the search, so that after a miss `data` carries the address asked for while its
    // other fields keep what they had.
    data.Addr = addr.AsRec();
    TRecord r{};
    // Every probe reads the file, but there are few of them: at most 14 for 10000 records.
    if (!FindSorted(
            count_, addr, [this](int64_t i) { return ReadRecord(i); }, r))
        return false;
    ReadLine(r, data);
    return true;
}

// Builds the index that the constructor reads. It walks the lines of each list, carrying the
// current zone, net and node along, makes one record for each line that has an address, sorts the
// records and writes them after the table of file names. Returns the number of records.
int64_t TTMailNLIndex::Compile(const std::string& dir, const std::vector<std::string>& files)
{
    // The position of a file in the list becomes its slot number in the locators, so there can be
    // no more files than slots.
    FTN_ASSERT(files.size() <= static_cast<size_t>(kNameSlots), "NodeList");
    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    std::vector<TRecord> records;
    std::string header;
    for (size_t slot = 0; slot < files.size(); ++slot) {
        // One byte is kept back so that a zero always ends the name within its slot.
        std::string name = files[slot].substr(0, kNameSize - 1);
        name.resize(kNameSize, '\0');
        header += name;
        std::string text;
        if (!ReadWholeFile(base + files[slot], text))
            throw ENodelistError("Cannot open nodelist file " + base + files[slot]);
        // The context starts afresh with each file: nothing carries over from the last zone, net
        // or "Boss" line of the file before.
        int zone = 0, net = 0, node = 0;
        bool points = false;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // The last line may have no line end; it then runs to the end of the text.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // Taken before `at` moves on, since the locator needs the start of this line and not
            // of the next.
            const size_t offset = at;
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A locator holds the line's offset less one in 24 bits: the first byte of a file,
            // and what lies beyond 16 MB, cannot be named.
            if (line.empty() || line[0] == ';' || offset == 0 || offset > 0xFFFFFF) continue;
            const size_t c1 = line.find(',');
            if (c1 == std::string::npos) continue;
            const std::string keyword = line.substr(0, c1);
            const size_t c2 = line.find(',', c1 + 1);
            const std::string field =
                line.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1);
            int point = 0;
            // "Boss,2:5020/100" makes no record itself but sets the address that the following
            // entries are points of. One whose address cannot be read ends the point section
            // instead.
            if (keyword == "Boss") {
                int z = 0, n = 0, f = 0;
                points = std::sscanf(field.c_str(), "%d:%d/%d", &z, &n, &f) == 3;
                if (points) zone = z, net = n, node = f;
                continue;
            }
            // A second field that is not a number gives -1, and the line is passed over without
            // touching the current address.
            const int number = StrToIntDef(field, -1);
            if (number < 0) continue;
            // A zone is also a net of the same number. "Zone,2" gives 2:2/0, then "Host,5020"
            // gives 2:5020/0, and then ",100" gives 2:5020/100. These header lines also end a
            // point section.
            if (keyword == "Zone") {
                zone = net = number;
                node = 0;
                points = false;
            } else if (keyword == "Region" || keyword == "Host") {
                net = number;
                node = 0;
                points = false;
            } else if (points) {
                // Below a "Boss" line every entry is a point of that node.
                point = number;
            } else if (keyword == "Point") {
                // With no "Boss" line in force the point has no node to belong to here. It must
                // not reach the last branch, which would take its number for a node.
                continue;
            } else {
                node = number;
            }
            // For slot 1 and a line at offset 300 the locator is 0x0100012B: 1 in the top byte and
            // 299 below it. Offset 0 was skipped above, so the subtraction cannot wrap.
            records.push_back({static_cast<int16_t>(zone), static_cast<int16_t>(net),
                               static_cast<int16_t>(node), static_cast<int16_t>(point),
                               (static_cast<uint32_t>(slot) << 24) |
                                   (static_cast<uint32_t>(offset - 1) & 0xFFFFFF)});
        }
    }
    // Slots that no file uses are filled with zeros, so they read back as empty names, which
    // ReadLine refuses.
    header.resize(kRecordsStart, '\0');
    // The keys are compared in the same order as in CompareNumbers, on which FindSorted depends.
    // Records with equal addresses stay in the order of the files and lines; a lookup returns
    // whichever of them it probes first.
    std::stable_sort(records.begin(), records.end(), [](const TRecord& a, const TRecord& b) {
        return std::tie(a.Zone, a.Net, a.Node, a.Point) < std::tie(b.Zone, b.Net, b.Node, b.Point);
    });
    std::string data = header;
    data.reserve(header.size() + records.size() * kRecordSize);
    // Writes the low byte first whatever the byte order of the machine. The locator below likewise
    // goes out low word first, which makes it one 32-bit little-endian number.
    auto put16 = [&data](uint16_t v) {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
    };
    for (const TRecord& r : records) {
        put16(static_cast<uint16_t>(r.Zone));
        put16(static_cast<uint16_t>(r.Net));
        put16(static_cast<uint16_t>(r.Node));
        put16(static_cast<uint16_t>(r.Point));
        put16(0);
        put16(static_cast<uint16_t>(r.Locator & 0xFFFF));
        put16(static_cast<uint16_t>(r.Locator >> 16));
    }
    WriteFileAtomic(base + "ndxlist.t-m", data);
    return static_cast<int64_t>(records.size());
}

// ---------------------------------------------------------------------------------------------
// TSFMailNLIndex

TSFMailNLIndex::TSFMailNLIndex(TNodeList* owner, const std::string& dir)
    : TNodelistIndex(owner, dir)
{
    std::string path = FindIndexFile(Dir(), "adndl.idx");
    // The plain name is kept when nothing was found, so that the failing open has a path to
    // report.
    if (path.empty()) path = Dir() + "adndl.idx";
    if (!file_.Open(path, TFile::fmRead))
        throw ENodelistError(Format("Cannot open nodelist index %s", path.c_str()));

    const int64_t size = file_.Size();
    uint8_t head[5];
    // The head is a 32-bit position of the first record and one byte with the number of file
    // names.
    if (!file_.ReadExact(0, head, sizeof head)) InvalidIndex();
    TByteCursor<ENodelistError> hc(head, sizeof head, kInvalidIndex);
    start_ = hc.I32();
    const size_t fileCount = hc.U8();
    const int64_t namesEnd = 5 + static_cast<int64_t>(fileCount * kNameEntrySize);
    // The records may not begin inside the names or beyond the end of the file. A start equal to
    // the size is allowed and gives an empty index.
    if (start_ < namesEnd || start_ > size) InvalidIndex();

    std::string names(fileCount * kNameEntrySize, '\0');
    if (!file_.ReadExact(5, names.data(), names.size())) InvalidIndex();
    TByteCursor<ENodelistError> nc(names, kInvalidIndex);
    for (size_t i = 0; i < fileCount; ++i) {
        names_.push_back(nc.PString(kNameMax));
        // A name takes one length byte and kNameMax characters; the rest of the entry is skipped
        // so that the next name starts at its own entry.
        nc.Skip(kNameEntrySize - 1 - kNameMax);
    }
    count_ = (size - start_) / static_cast<int64_t>(kRecordSize);
}

// Unlike the packed locator of TTMailNLIndex, the file number and the line offset are separate
// fields here, and the offset is used as stored, without adding one.
TSFMailNLIndex::TRecord TSFMailNLIndex::ReadRecord(int64_t index) const
{
    uint8_t buf[kRecordSize];
    if (!file_.ReadExact(start_ + index * static_cast<int64_t>(kRecordSize), buf, sizeof buf))
        InvalidIndex();
    TByteCursor<ENodelistError> cur(buf, sizeof buf, kInvalidIndex);
    TRecord r{};
    r.Zone = cur.I16();
    r.Net = cur.I16();
    r.Node = cur.I16();
    r.Point = cur.I16();
    cur.Skip(2);
    r.FileNo = cur.U8();
    r.Offset = cur.U32();
    return r;
}

void TSFMailNLIndex::ReadLine(const TRecord& r, TNodeData& data) const
{
    // Offset 0 means the index has no line for the node; its file number is then not used.
    if (r.Offset == 0) {
        // Parsing an empty line clears the text fields and the speed and sets nkNormal, so nothing
        // from an earlier lookup stays in `data`. The node still counts as found.
        TNodeList::ParseNodeLine("", data);
        return;
    }
    // File numbers start at 1: number 1 is names_[0], and 0 names no file.
    if (r.FileNo == 0 || r.FileNo > names_.size()) InvalidIndex();
    TNodeList::ParseNodeLine(
        TNodeList::ReadNodelistLine(NodelistFilePath(Dir(), names_[r.FileNo - 1]), r.Offset), data);
}

void TSFMailNLIndex::GetNode(int index, TNodeData& data)
{
    FTN_ASSERT(index >= 0 && index < count_, "NodeList");
    const TRecord r = ReadRecord(index);
    data.Addr = {r.Zone, r.Net, r.Node, r.Point, ""};
    ReadLine(r, data);
}

bool TSFMailNLIndex::FindNode(const TFidoAddr& addr, TNodeData& data)
{
    data.Addr = addr.AsRec();
    TRecord r{};
    if (!FindSorted(
            count_, addr, [this](int64_t i) { return ReadRecord(i); }, r))
        return false;
    ReadLine(r, data);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TArgusNLIndex

namespace {

// A number of the Argus data records: 7-bit groups, most significant first, the high bit set
// while another byte follows; the fifth byte ends the number whatever its high bit.
uint64_t ArgusNumber(TByteCursor<ENodelistError>& cur)
{
    // The bytes 0x82 0x2C give (2 << 7) | 0x2C = 300. Five groups make up to 35 bits, more than a
    // 32-bit variable could hold.
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t b = cur.U8();
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return v;
}

std::string ArgusText(TByteCursor<ENodelistError>& cur)
{
    const uint64_t len = ArgusNumber(cur);
    // Compared while still 64 bits wide, before the cast to size_t, which could cut a large length
    // down to one that seems to fit.
    if (len > cur.Remaining()) cur.Fail();
    return std::string(cur.Bytes(static_cast<size_t>(len)));
}

}  // namespace

// Loading at once makes a missing or damaged file fail when the nodelist is opened, not at the
// first lookup.
TArgusNLIndex::TArgusNLIndex(TNodeList* owner, const std::string& dir) : TNodelistIndex(owner, dir)
{
    Load();
}

TArgusNLIndex::TFileId TArgusNLIndex::IdOfPath(const std::string& path)
{
    struct stat st {};
    TFileId id;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.Dev = static_cast<int64_t>(st.st_dev);
    id.Ino = static_cast<int64_t>(st.st_ino);
    id.Size = st.st_size;
    // Whole nanoseconds, so that a rewrite within the same second can show as a change. Load must
    // build the time in the same way, or an unchanged file would look replaced.
    id.MTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

// Node tables are read on first use, so this grows as lookups touch new blocks and falls to 0
// after Release.
size_t TArgusNLIndex::LoadedBlockCount() const
{
    return static_cast<size_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](const TBlock& b) { return b.Loaded; }));
}

// Reads the directory of blocks and the node count of each, but no node entries; LoadEntries
// fetches those when a lookup needs them. Everything is checked against the size of the open file.
void TArgusNLIndex::Load()
{
    path_ = FindIndexFile(Dir(), "nodelist.bin");
    if (path_.empty()) path_ = Dir() + "nodelist.bin";
    if (!file_.Open(path_, TFile::fmRead))
        throw ENodelistError(Format("Cannot open %s", path_.c_str()));
    try {
        // The identity of the open file, not of the path: the file may be replaced at any time,
        // and what was read must be compared with what the path names later.
        struct stat st {};
        if (::fstat(file_.Handle(), &st) != 0)
            throw ENodelistError(Format("Cannot open %s", path_.c_str()));
        loadedId_.Dev = static_cast<int64_t>(st.st_dev);
        loadedId_.Ino = static_cast<int64_t>(st.st_ino);
        loadedId_.Size = st.st_size;
        loadedId_.MTime =
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        const int64_t size = loadedId_.Size;

        uint8_t word[4];
        if (!file_.ReadExact(0, word, 4)) InvalidIndex();
        const int32_t dirPos = static_cast<int32_t>(GetU32(word));
        // Four bytes must remain for the entry count: in a file of 100 bytes the directory can
        // start at 96 at the latest.
        if (dirPos < 0 || dirPos > size - 4) InvalidPos(dirPos);
        if (!file_.ReadExact(dirPos, word, 4)) InvalidPos(dirPos);
        const int32_t entryCount = static_cast<int32_t>(GetU32(word));
        // Checked before the memory is reserved, so a damaged count cannot ask for more than the
        // file could hold. Dividing the space left avoids a product that might overflow.
        if (entryCount < 0 ||
            entryCount > (size - dirPos - 4) / static_cast<int64_t>(kDirEntrySize))
            InvalidIndex();

        std::string entries(static_cast<size_t>(entryCount) * kDirEntrySize, '\0');
        if (!file_.ReadExact(dirPos + 4, entries.data(), entries.size())) InvalidIndex();
        TByteCursor<ENodelistError> cur(entries, kInvalidIndex);
        std::vector<TBlock> blocks(static_cast<size_t>(entryCount));
        int64_t first = 0;
        for (TBlock& b : blocks) {
            b.Zone = cur.I32();
            b.Net = cur.I32();
            cur.Skip(4);
            b.Pos = cur.I32();
            if (b.Pos < 0 || b.Pos > size - 4) InvalidPos(b.Pos);
            if (!file_.ReadExact(b.Pos, word, 4)) InvalidPos(b.Pos);
            b.Count = static_cast<int32_t>(GetU32(word));
            if (b.Count < 0 || b.Count > (size - b.Pos - 4) / static_cast<int64_t>(kNodeEntrySize))
                InvalidIndex();
            // The running total gives every block its range of overall indexes: counts 3, 5 and 2
            // start at 0, 3 and 8, and the node count becomes 10.
            b.FirstIndex = first;
            first += b.Count;
            // Blocks of a sound file do not overlap, so all node tables together fit in it. Entries
            // that share one block would otherwise multiply what lookups load into memory.
            if (first > size / static_cast<int64_t>(kNodeEntrySize)) InvalidIndex();
        }
        // The members change only after every block has passed its checks; loaded_ comes last.
        blocks_ = std::move(blocks);
        nodeCount_ = first;
        loaded_ = true;
    } catch (...) {
        // Closes the file and clears the identity set above, so that a failed load is not taken
        // for a current one.
        Release();
        throw;
    }
}

void TArgusNLIndex::Release()
{
    file_.Close();
    blocks_.clear();
    nodeCount_ = 0;
    loadedId_ = {};
    loaded_ = false;
}

void TArgusNLIndex::EnsureCurrent()
{
    // A compiler that writes a new "nodelist.bin" changes its time, its size or the file itself;
    // any of these makes the next lookup load the new one. A failed load leaves nothing loaded,
    // so the lookup after it tries again.
    if (loaded_ && IdOfPath(path_) == loadedId_) return;
    // The blocks and their cached tables describe the old file, so they go before the new one is
    // opened.
    Release();
    Load();
}

// Reads the node table of one block and keeps it until Release. The block is marked loaded only
// after the whole table was read, so a failure leaves it to be tried again.
void TArgusNLIndex::LoadEntries(TBlock& b)
{
    if (b.Loaded) return;
    std::string raw(static_cast<size_t>(b.Count) * kNodeEntrySize, '\0');
    if (!file_.ReadExact(b.Pos + 4, raw.data(), raw.size())) InvalidIndex();
    TByteCursor<ENodelistError> cur(raw, kInvalidIndex);
    std::vector<TNodeEntry> entries(static_cast<size_t>(b.Count));
    for (TNodeEntry& e : entries) {
        // The size of the node's data record, which ReadData needs to find the records after it.
        e.Length = cur.U8();
        cur.Skip(2);
        e.Node = cur.I16();
        e.Point = cur.I16();
    }
    b.Entries = std::move(entries);
    b.Loaded = true;
}

void TArgusNLIndex::ReadData(const TBlock& b, size_t i, TNodeData& data)
{
    // The data records follow the node table without gaps and in the same order, so a position is
    // the sum of the lengths before it. With lengths 40, 35 and 50, the third record starts 75
    // bytes into the data.
    int64_t pos = b.Pos + 4 + b.Count * static_cast<int64_t>(kNodeEntrySize);
    for (size_t k = 0; k < i; ++k) pos += b.Entries[k].Length;
    const size_t len = b.Entries[i].Length;
    if (pos + static_cast<int64_t>(len) > loadedId_.Size) InvalidPos(pos);
    // A length comes from a single byte, so it is at most 255 and fits.
    uint8_t buf[256];
    if (!file_.ReadExact(pos, buf, len)) InvalidPos(pos);

    TByteCursor<ENodelistError> cur(buf, len, kInvalidIndex);
    // Three numbers stand before the station name; they are read only to get past them.
    for (int k = 0; k < 3; ++k) ArgusNumber(cur);
    // No node kind is taken from this format, so the field is set to keep a value from an earlier
    // lookup from staying.
    data.NodeKind = nkNormal;
    data.StationName = ArgusText(cur);
    data.SysOpName = ArgusText(cur);
    data.Baud = static_cast<uint16_t>(ArgusNumber(cur));
    data.Phone = ArgusText(cur);
    data.Flags = ArgusText(cur);
    data.Location = ArgusText(cur);
}

// The index applies to the file as it is now: EnsureCurrent may load a new one with other counts.
// An index out of range is therefore an exception here, not an assertion.
void TArgusNLIndex::GetNode(int index, TNodeData& data)
{
    EnsureCurrent();
    for (TBlock& b : blocks_) {
        // A block with FirstIndex 3 and Count 5 covers 3 to 7; one with no nodes covers nothing.
        if (index < b.FirstIndex || index >= b.FirstIndex + b.Count) continue;
        LoadEntries(b);
        const size_t i = static_cast<size_t>(index - b.FirstIndex);
        data.Addr = {static_cast<int16_t>(b.Zone), static_cast<int16_t>(b.Net), b.Entries[i].Node,
                     b.Entries[i].Point, ""};
        ReadData(b, i, data);
        return;
    }
    throw ENodelistError(Format("TArgusNLIndex.GetNode: cannot find %d", index));
}

bool TArgusNLIndex::FindNode(const TFidoAddr& addr, TNodeData& data)
{
    data.Addr = addr.AsRec();
    EnsureCurrent();
    for (TBlock& b : blocks_) {
        // The search goes on after a block without the node, because several blocks may have the
        // same zone and net.
        if (b.Zone != addr.Zone || b.Net != addr.Net) continue;
        LoadEntries(b);
        for (size_t i = 0; i < b.Entries.size(); ++i) {
            if (b.Entries[i].Node == addr.Node && b.Entries[i].Point == addr.Point) {
                ReadData(b, i, data);
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TRawNLIndex

bool TRawNLIndex::Prepare(const std::string& dir, const std::vector<std::string>& names,
                          const std::string& cacheDir, TRawNodeIndex& into, std::string* indexPath,
                          const TRawProgress& progress, const TRawWarning& warning)
{
    // Tries the cached index first and compiles only when it cannot be loaded or does not match
    // the lists. Returns true when it compiled; in both cases `into` is ready for use.
    const std::vector<std::string> lists = TRawNodeIndex::ResolveLists(dir, names);
    const std::string path = TRawNodeIndex::CachePath(cacheDir, lists);
    if (indexPath) *indexPath = path;
    if (into.LoadFile(path) && into.IsCurrentFor(lists)) return false;
    std::string bytes = TRawNodeIndex::CompileToMemory(lists, progress, warning);
    // The cache only saves the next compile: one that cannot be written is no error.
    try {
        // Must come before Load below, which takes the bytes away. Load uses the memory and not
        // the file just written, so a failed write does not matter to it.
        TRawNodeIndex::WriteIndexFile(path, bytes);
    } catch (const Exception& e) {
        DebugLog(std::string("Nodelist index not cached: ") + e.what());
    }
    if (!into.Load(std::move(bytes))) throw ENodelistError("Cannot create nodelist index");
    return true;
}

TRawNLIndex::TRawNLIndex(TNodeList* owner, const std::string& dir)
    : TNodelistIndex(owner, dir), cacheDir_(owner->CacheDir())
{
    const TRawWarning& warn = owner->RawWarning();
    compiled_ = Prepare(Dir(), owner->RawLists(), owner->CacheDir(), index_, &indexPath_, {},
                        warn ? warn : TRawWarning([](const std::string& t) { DebugLog(t); }));
}

void TRawNLIndex::GetNode(int index, TNodeData& data)
{
    FTN_ASSERT(index >= 0 && static_cast<size_t>(index) < index_.EntryCount(), "NodeList");
    int left = index;
    // The wildcard address matches all entries, so the walk passes them in the index's own order
    // and costs time in proportion to the position.
    index_.FindAddresses(
        TFidoAddr::CreateFromNumbers(TFidoAddr::kWildcard, TFidoAddr::kWildcard,
                                     TFidoAddr::kWildcard, TFidoAddr::kWildcard, nullptr),
        [&](TRawNodeIndex::TEntryRef ref) {
            // For index 2 the callback runs with 2, 1 and 0 left; the third call reads the entry
            // and returns false to end the walk.
            if (left-- > 0) return true;
            index_.Entry(ref, data);
            return false;
        });
}

bool TRawNLIndex::Refresh()
{
    const TRawWarning& warn = Owner->RawWarning();
    try {
        const std::vector<std::string> lists =
            TRawNodeIndex::ResolveLists(Dir(), Owner->RawLists());
        if (index_.IsCurrentFor(lists)) return false;
        // The new index is built aside and moved in only when complete, so a list that cannot be
        // read or compiled leaves the old index answering lookups.
        TRawNodeIndex fresh;
        compiled_ = Prepare(Dir(), Owner->RawLists(), cacheDir_, fresh, &indexPath_, {},
                            warn ? warn : TRawWarning([](const std::string& t) { DebugLog(t); }));
        index_ = std::move(fresh);
        return true;
    } catch (const Exception& e) {
        DebugLog(std::string("Nodelist index kept: ") + e.what());
        return false;
    }
}

bool TRawNLIndex::FindNode(const TFidoAddr& addr, TNodeData& data)
{
    // Each lookup first checks the lists for changes. The result is ignored: when the refresh
    // fails, the index at hand is used.
    Refresh();
    if (!index_.Find(addr, data)) {
        data.Addr = addr.AsRec();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TNodeList

TNodeList::TNodeList() = default;

TNodeList::~TNodeList()
{
    Close();
}

void TNodeList::SetIndexType(TNodelistIndexType value)
{
    if (value == indexType_) return;
    indexType_ = value;
    Reopen();
}

void TNodeList::SetNodelistPath(const std::string& value)
{
    if (value == nodelistPath_) return;
    nodelistPath_ = value;
    Reopen();
}

void TNodeList::SetRawLists(const std::vector<std::string>& value)
{
    if (value == rawLists_) return;
    rawLists_ = value;
    // Only the raw index reads these lists, so another open index stays as it is; the new value is
    // used once the type becomes nliRaw. SetCacheDir works in the same way.
    if (indexType_ == nliRaw) Reopen();
}

std::string TNodeList::CacheDir() const
{
    return cacheDir_.empty() ? TRawNodeIndex::DefaultCacheDir() : cacheDir_;
}

void TNodeList::SetCacheDir(const std::string& value)
{
    if (value == cacheDir_) return;
    cacheDir_ = value;
    if (indexType_ == nliRaw) Reopen();
}

// Applies a changed setting to an open nodelist and does nothing to a closed one. The setters
// store the value first, so if Open throws, the new setting stays and the nodelist is left closed.
void TNodeList::Reopen()
{
    if (!IsOpen()) return;
    Close();
    Open();
}

void TNodeList::Open()
{
    if (IsOpen()) throw ENodelistError("Nodelist already open");
    if (!DirectoryExists(nodelistPath_)) throw ENodelistError("Invalid nodelist path");
    // The files are resolved against the directory instead of changing into it: the current
    // directory belongs to the whole process, and a relative path is taken as of this moment.
    std::error_code ec;
    std::string dir = std::filesystem::absolute(nodelistPath_, ec).string();
    if (ec) throw ENodelistError("Invalid nodelist path");
    // The constructors open and check the index files. If one throws, index_ stays empty and
    // IsOpen remains false, so Open can be called again.
    switch (indexType_) {
        case nliTMail:
            index_ = std::make_unique<TTMailNLIndex>(this, dir);
            break;
        case nliSFMail:
            index_ = std::make_unique<TSFMailNLIndex>(this, dir);
            break;
        case nliArgus:
            index_ = std::make_unique<TArgusNLIndex>(this, dir);
            break;
        case nliRaw:
            index_ = std::make_unique<TRawNLIndex>(this, dir);
            break;
    }
    // Reached without an index only when the type is none of the four values above.
    if (!index_) throw ENodelistError("Cannot create nodelist index");
}

void TNodeList::Close()
{
    index_.reset();
}

// A null address is a programming error, while a closed nodelist is reported as ENodelistError.
// False means that the address is not listed; it is not an error.
bool TNodeList::Lookup(const TFidoAddr* addr, TNodeData& data)
{
    FTN_ASSERT(addr != nullptr, "NodeList");
    if (!IsOpen()) throw ENodelistError("Nodelist not opened");
    return index_->FindNode(*addr, data);
}

// Splits a line such as "Pvt,7,Blue_Station,Some_Town,Some_Sysop,-Unpublished-,300,CM,XA" into
// nkPvt, "Blue Station", the town, the sysop, the phone, speed 300 and the flags "CM,XA". A short
// line leaves the remaining fields empty. The address in `data` is not touched.
void TNodeList::ParseNodeLine(const std::string& line, TNodeData& data)
{
    size_t pos = 0;
    // The position alone cannot tell that the fields are used up: after "Hub," it equals the
    // length of the line, yet one more empty field follows.
    bool ended = false;
    // The text up to the next comma, or the whole rest when none follows; empty once the line
    // has run out of fields.
    auto next = [&]() -> std::string {
        if (ended) return "";
        const size_t comma = line.find(',', pos);
        std::string field;
        if (comma == std::string::npos) {
            field = line.substr(pos);
            ended = true;
        } else {
            field = line.substr(pos, comma - pos);
            pos = comma + 1;
        }
        return field;
    };

    // The calls of next() must keep the order of the fields in the line. An empty keyword, "Zone",
    // "Host" and other words not listed below all give nkNormal.
    const std::string keyword = next();
    if (keyword == "Hub")
        data.NodeKind = nkHub;
    else if (keyword == "Pvt")
        data.NodeKind = nkPvt;
    else if (keyword == "Hold")
        data.NodeKind = nkHold;
    else if (keyword == "Down")
        data.NodeKind = nkDown;
    else
        data.NodeKind = nkNormal;
    next();  // the node number: the index already gave the address
    data.StationName = Underscores(next());
    data.Location = Underscores(next());
    data.SysOpName = Underscores(next());
    data.Phone = next();
    // A missing speed, or one that is not a number, becomes 0.
    data.Baud = static_cast<uint16_t>(StrToIntDef(next(), 0));
    // The flags are themselves separated by commas, so the rest of the line is taken whole instead
    // of through next().
    data.Flags = ended ? "" : line.substr(pos);
}

std::string TNodeList::ReadNodelistLine(const std::string& fileName, int64_t offset)
{
    // No line can be named by such an offset; the empty result parses into empty fields.
    if (offset <= 0) return "";
    TFile f;
    if (!f.Open(fileName, TFile::fmRead))
        throw ENodelistError("Cannot open nodelist file " + fileName);
    char buf[kMaxLineLength];
    // A single read is enough: a line near the end of the file gives fewer bytes, and a line
    // longer than the buffer is cut at kMaxLineLength.
    const size_t n = f.ReadAt(offset, buf, sizeof buf);
    // Nodelists end their lines in CR LF; one converted to Unix line ends has LF alone, which
    // must end the line as well or the next lines would run into the flags.
    const std::string_view text(buf, n);
    const size_t end = text.find_first_of("\r\n");
    return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

}  // namespace ftn
