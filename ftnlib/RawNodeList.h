// Raw nodelists and point lists, and Kestro's own compiled index of them.
//
// A raw list is the text the nets distribute: "NODELIST.352" (the extension is the day of the
// year it was issued), point lists in the "Point" format (points as "Point" lines below their
// node, in a nodelist's structure) and in the "Boss" format ("Boss,2:5020/100" followed by the
// points of that node), plain or compressed (".gz", ".zip", and the archive names "NODELIST.Z52"
// that replace the first digit of the day number by a letter).
//
// Why an index of our own rather than a mailer's (T-Mail's "ndxlist.t-m"): those index only the
// address and point into the text files by byte offset (24 bits, so a list beyond 16 MB cannot
// be named, and an offset into a compressed list means nothing); a search by name, system or
// place would have to read every list again. The compiled index holds every entry's fields itself,
// in the list's own character set and with underscores already turned into blanks, grouped in
// runs of one zone, net and hub, so that:
//  - a lookup by address is a binary search over the runs' (zone, net) and a walk of one run;
//  - a search by part of a name is one pass over the entries' text with a case-folding table of
//    the list's character set, with no copy of the text in another form;
//  - it is smaller than the lists it comes from (the keyword, the node number and the speed take
//    one or two bytes instead of their text).
// The index is a cache: it records the path, size and modification time of every list it was
// compiled from, is compiled again when one of them differs (or another list became the newest
// by day number), and a file that is not a complete, well-formed index is compiled again too.
//
// File layout (little-endian): a 48-byte header ("KNDX", version, counts, section offsets and the
// file size), the entries' text, the sources (path, size, modification time), the runs (20 bytes
// each: zone, net, region, hub, text offset, text end, entry count) and the runs' order by zone
// and net (a u32 each). An entry is a number (7-bit groups, low group first, high bit for "more")
// node * 16 + 8 (when a point follows) + kind, the point number when flagged, the speed, then the
// system name, place, sysop name, phone and flags, each ended by a zero byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "FidoAddr.h"

namespace ftn {

struct TNodeData;

// Progress of a compile in percent, and a line of a list that is no entry ("file:line: what").
using TRawProgress = std::function<void(int percent)>;
using TRawWarning = std::function<void(const std::string& text)>;

// One raw list as the index records it.
struct TRawSource {
    std::string Path;
    int64_t Size = -1;
    int64_t MTime = -1;  // nanoseconds
    bool operator==(const TRawSource&) const = default;
};

// Where an entry lies in its nodelist's structure.
struct TNodeStructure {
    int16_t Region = -1;  // the region the net belongs to, -1 none
    int16_t Hub = -1;     // the node number of its hub, -1 none
};

// A compiled index held in memory.
class TRawNodeIndex {
public:
    // What the last pass over an entry found: an entry's text position within the index.
    using TEntryRef = uint32_t;

    // ---- finding the lists ----
    // The list a name stands for: the name itself when it holds no wildcard ("*", "?", "["), found
    // whatever its case; else the newest of the files its wildcard matches (case ignored), judged
    // by the day number of the extension. A day number is put into the year that brings its date
    // nearest to the file's modification time (so "NODELIST.003" written on 2 January is newer
    // than "NODELIST.360" of the year before); a two-digit number after a letter ("Z52") stands
    // for the day of those last two digits nearest that time; a file without a day number counts
    // by its modification time. Equal dates go to the later modification time. A relative name
    // is taken in `dir`. "" when nothing matches.
    static std::string NewestList(const std::string& dir, const std::string& name);
    // Every list of `names` by NewestList; raises ENodelistError "Cannot open nodelist file "
    // followed by the name when one matches nothing.
    static std::vector<std::string> ResolveLists(const std::string& dir,
                                                 const std::vector<std::string>& names);
    // The file of a list as the index records it (size and time -1 when missing).
    static TRawSource SourceOf(const std::string& path);

    // The text of a list: a plain file as it is, a ".gz" file inflated, a ".zip" archive's first
    // file (an archive name such as "NODELIST.Z52" is recognised by its content). Raises
    // ENodelistError "Cannot open nodelist file " + the path when it cannot be read.
    static std::string ReadListText(const std::string& path);

    // ---- compiling ----
    // Parses the lists in order and writes the index to `indexPath` (through a temporary file and
    // a rename, so that a reader never sees half an index). A line that is no entry ("file:line:
    // text" and what is wrong with it) goes to `warning` and is skipped. `progress` hears 0..100
    // as the lists are read. Returns the number of entries. Raises ENodelistError for a list that
    // cannot be read, EInOutError when the index cannot be written.
    static int64_t Compile(const std::vector<std::string>& lists, const std::string& indexPath,
                           const TRawProgress& progress = {}, const TRawWarning& warning = {});
    // The same into memory (the index's bytes), for the tests and benchmarks.
    static std::string CompileToMemory(const std::vector<std::string>& lists,
                                       const TRawProgress& progress = {},
                                       const TRawWarning& warning = {});

    // Writes index bytes to `indexPath` (its folder created), through a temporary file and a
    // rename, without waiting for the disk (a cache a crash cuts short is compiled again).
    // Raises EInOutError.
    static void WriteIndexFile(const std::string& indexPath, const std::string& bytes);
    // The index file of these lists in `cacheDir`: one name per set of lists.
    static std::string CachePath(const std::string& cacheDir,
                                 const std::vector<std::string>& lists);
    // $XDG_CACHE_HOME/kestro, else ~/.cache/kestro.
    static std::string DefaultCacheDir();

    // ---- reading ----
    // Takes the bytes of an index; false (and the index empty) when they are not a complete,
    // well-formed index of this version. Every entry is checked here, so that the lookups never
    // meet a malformed one.
    bool Load(std::string bytes);
    // Load of a file; false when it is missing or not a well-formed index.
    bool LoadFile(const std::string& path);
    // Whether the index was compiled from exactly these lists in their present state.
    bool IsCurrentFor(const std::vector<std::string>& lists) const;

    bool IsLoaded() const { return !data_.empty(); }
    const std::vector<TRawSource>& Sources() const { return sources_; }
    size_t EntryCount() const { return entryCount_; }
    size_t ByteSize() const { return data_.size(); }

    // The entry of a complete address (zone, net, node and point); the first in list order when
    // the lists hold it more than once.
    bool Find(const TFidoAddr& addr, TNodeData& data) const;
    // Every entry that an address pattern matches, in order of zone and net: a part given as -2
    // (the wildcard "*") matches any number, -1 (left out) matches 0 for the point and anything
    // for the others.
    void FindAddresses(const TFidoAddr& pattern, const std::function<bool(TEntryRef)>& each) const;

    // Which fields a name search looks into.
    enum : unsigned { sfStation = 1, sfSysOp = 2, sfLocation = 4 };
    // Every entry (in list order) one of whose chosen fields holds `text` (UTF-8, letters
    // compared without regard to case, Latin and Cyrillic alike); `each` returns false to stop.
    // An empty text matches nothing.
    void Search(std::string_view text, unsigned fields,
                const std::function<bool(TEntryRef)>& each) const;

    // The entry at a reference that Find, FindAddresses or Search gave, in UTF-8.
    void Entry(TEntryRef ref, TNodeData& data) const;
    TNodeStructure Structure(TEntryRef ref) const;

private:
    struct TRun {
        int16_t Zone, Net, Region, Hub;
        uint32_t Begin, End, Count;
    };
    const TRun& RunOf(TEntryRef ref) const;
    void Clear();

    std::string data_;
    std::vector<TRawSource> sources_;
    std::vector<TRun> runs_;
    std::vector<uint32_t> order_;  // runs by zone and net
    uint32_t textBegin_ = 0;
    uint32_t textSize_ = 0;
    size_t entryCount_ = 0;
    const TCodePage* codePage_ = &TCodePage::Default();
    uint8_t fold_[256] = {};
};

}  // namespace ftn
