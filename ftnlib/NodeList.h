// Node lookup by FTN address through the nodelist indexes that FTN mailers compile: the T-Mail
// index ("ndxlist.t-m" and its numbered variants), the SF-Mail index ("adndl.idx") and the Argus
// compiled nodelist ("nodelist.bin"), which are only read; and through raw nodelists and point
// lists, of which Kestro compiles an index of its own into its cache (RawNodeList.h).
//
// TNodeList is the one entry point; a TNodelistIndex descendant per format does the reading. No
// reader loads a whole index: the T-Mail and SF-Mail readers binary-search their sorted records
// with one positioned read per probe, and the Argus reader keeps only its directory in memory and
// loads the node table of a block the first time a lookup reaches it.
//
// Files are resolved against NodelistPath (the process's current directory is never changed) and
// found whatever the case of their names, since a mailer on a DOS file system may have written
// "NDXLIST.T-M" or "NODELIST.123". A TNodeList is used from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Exception.h"
#include "FidoAddr.h"
#include "FileIO.h"
#include "RawNodeList.h"

namespace ftn {

// Every failure of this unit: a missing or corrupt index, a nodelist file that cannot be opened,
// a list used while closed.
class ENodelistError : public Exception {
public:
    using Exception::Exception;
};

// Stored as a number in the configuration (NdlIndexType); a fixed underlying type keeps an
// unknown stored value representable, so that Open can reject it.
enum TNodelistIndexType : uint8_t { nliTMail, nliSFMail, nliArgus, nliRaw };

// Kinds of nodelist entries, from the keyword field of a nodelist line.
enum : uint8_t { nkNormal = 0, nkHub = 1, nkPvt = 2, nkHold = 3, nkDown = 4 };

// One node's entry as a lookup returns it.
struct TNodeData {
    TFidoAddrRec Addr;
    uint8_t NodeKind = 0;  // nkNormal .. nkDown; Argus records give none (0)
    std::string StationName;
    std::string Location;
    std::string SysOpName;
    std::string Phone;
    uint16_t Baud = 0;
    std::string Flags;  // the rest of the nodelist line after the speed field, or Argus's flags
};

class TNodeList;

// The reader of one index format. A descendant opens its index in its constructor and raises
// ENodelistError when it cannot.
class TNodelistIndex {
public:
    // `dir` is the directory of the index and the nodelist files; a trailing "/" is added.
    TNodelistIndex(TNodeList* owner, const std::string& dir);
    virtual ~TNodelistIndex();
    TNodelistIndex(const TNodelistIndex&) = delete;
    TNodelistIndex& operator=(const TNodelistIndex&) = delete;

    // The node stored at the 0-based position `index` of the index, address included. For the
    // T-Mail and SF-Mail readers a position outside the records is an assertion failure.
    virtual void GetNode(int index, TNodeData& data) = 0;
    // True and `data` filled when zone, net, node and point of `addr` are all in the index.
    // `data.Addr` becomes `addr` in every case.
    virtual bool FindNode(const TFidoAddr& addr, TNodeData& data) = 0;

    const std::string& Dir() const { return dir_; }

protected:
    TNodeList* Owner;

private:
    std::string dir_;
};

// T-Mail: a header of 32 nodelist file names (20 bytes each) and 800 unused bytes, then 14-byte
// records sorted by address, each ending in a locator of file slot and line offset.
class TTMailNLIndex : public TNodelistIndex {
public:
    static constexpr int kNameSlots = 32;
    static constexpr size_t kNameSize = 20;
    static constexpr int64_t kRecordsStart = 1440;
    static constexpr size_t kRecordSize = 14;

    // Uses the newest of "ndxlist.t-m" and "ndxlist.t-0" to "ndxlist.t-9" (on equal times the
    // earlier in that order). Raises "Cannot open nodelist index %s" when "ndxlist.t-m" is
    // missing or the chosen file cannot be opened, "Invalid nodelist index" when it is shorter
    // than its header.
    TTMailNLIndex(TNodeList* owner, const std::string& dir);

    void GetNode(int index, TNodeData& data) override;
    bool FindNode(const TFidoAddr& addr, TNodeData& data) override;

    const std::string& IndexPath() const { return file_.Path(); }
    int64_t RecordCount() const { return count_; }

    // Compiles "ndxlist.t-m" in `dir` from nodelist files there (at most 32, by file name), as
    // a mailer's compiler does: every entry of a nodelist ("Zone", "Region" and "Host" lines are
    // entries too) and every entry below a "Boss,zone:net/node" line of a point list, which is a
    // point of that node. Comment lines (";") are no entries. Raises "Cannot open nodelist file "
    // + the path, and EInOutError when the index cannot be written; returns the records written.
    static int64_t Compile(const std::string& dir, const std::vector<std::string>& files);

private:
    struct TRecord {
        int16_t Zone, Net, Node, Point;
        uint32_t Locator;
    };
    TRecord ReadRecord(int64_t index) const;
    void ReadLine(const TRecord& r, TNodeData& data) const;

    TFile file_;
    int64_t count_ = 0;
    std::string names_[kNameSlots];
};

// SF-Mail "adndl.idx": the offset of the records, a list of nodelist file names, then 15-byte
// records sorted by address with a 1-based file number and a line offset.
class TSFMailNLIndex : public TNodelistIndex {
public:
    static constexpr size_t kNameEntrySize = 17;
    static constexpr size_t kNameMax = 12;
    static constexpr size_t kRecordSize = 15;

    // Raises "Cannot open nodelist index %s" when "adndl.idx" is missing or cannot be opened,
    // "Invalid nodelist index" when its header or record offset does not fit the file.
    TSFMailNLIndex(TNodeList* owner, const std::string& dir);

    void GetNode(int index, TNodeData& data) override;
    bool FindNode(const TFidoAddr& addr, TNodeData& data) override;

    const std::string& IndexPath() const { return file_.Path(); }
    int64_t RecordCount() const { return count_; }

private:
    struct TRecord {
        int16_t Zone, Net, Node, Point;
        uint8_t FileNo;
        uint32_t Offset;
    };
    TRecord ReadRecord(int64_t index) const;
    void ReadLine(const TRecord& r, TNodeData& data) const;

    TFile file_;
    int64_t start_ = 0;
    int64_t count_ = 0;
    std::vector<std::string> names_;
};

// Argus "nodelist.bin": a directory of blocks, one per run of nodes of a zone and net; each block
// holds its node table (7 bytes a node) and the nodes' data records in a 7-bit number encoding.
// The directory is read at loading; a block's node table when a lookup first reaches it. The file
// stays open from loading on, so that what is read always belongs to the directory in memory; when
// the path names a changed file (another modification time, size or file), the next lookup loads
// it again.
class TArgusNLIndex : public TNodelistIndex {
public:
    static constexpr size_t kDirEntrySize = 16;
    static constexpr size_t kNodeEntrySize = 7;

    // Loads the directory. Raises "Cannot open %s" when "nodelist.bin" is missing or cannot be
    // opened, "Nodelist index corrupt (invalid pos %d)" for a directory or block position outside
    // the file, "Invalid nodelist index" for counts that do not fit it.
    TArgusNLIndex(TNodeList* owner, const std::string& dir);

    // Raises "TArgusNLIndex.GetNode: cannot find %d" when no block holds that position.
    void GetNode(int index, TNodeData& data) override;
    bool FindNode(const TFidoAddr& addr, TNodeData& data) override;

    const std::string& IndexPath() const { return path_; }
    int64_t NodeCount() const { return nodeCount_; }
    size_t BlockCount() const { return blocks_.size(); }
    size_t LoadedBlockCount() const;

private:
    struct TNodeEntry {
        uint8_t Length;
        int16_t Node, Point;
    };
    struct TBlock {
        int32_t Zone, Net;
        int64_t FirstIndex;  // of the block's first node among all nodes
        int64_t Pos;
        int64_t Count;
        bool Loaded = false;
        std::vector<TNodeEntry> Entries;
    };
    struct TFileId {
        int64_t Dev = -1, Ino = -1, Size = -1, MTime = -1;
        bool operator==(const TFileId&) const = default;
    };
    static TFileId IdOfPath(const std::string& path);

    void Load();
    void Release();
    void EnsureCurrent();
    void LoadEntries(TBlock& b);
    // Reads and decodes the data record of entry `i` of block `b` into `data`.
    void ReadData(const TBlock& b, size_t i, TNodeData& data);

    std::string path_;
    TFile file_;
    TFileId loadedId_;
    bool loaded_ = false;
    int64_t nodeCount_ = 0;
    std::vector<TBlock> blocks_;
};

// Raw lists: the owner's RawLists (names or wildcards, relative to the directory), each the newest
// list by day number, through Kestro's compiled index of them in the owner's CacheDir. Opening
// compiles the index when there is none, when one of the lists changed or another became the
// newest, and when the file there is no well-formed index; an index that cannot be written to
// the cache is used from memory.
class TRawNLIndex : public TNodelistIndex {
public:
    // Raises "Cannot open nodelist file " + a name that matches no file, and the errors of
    // reading a list.
    TRawNLIndex(TNodeList* owner, const std::string& dir);

    // The entry at a 0-based position in list order.
    void GetNode(int index, TNodeData& data) override;
    // Refresh first: a list that arrived or changed while the program runs answers the lookup.
    bool FindNode(const TFidoAddr& addr, TNodeData& data) override;

    // Compiles the index again (or takes the cached one) when the lists no longer are those it
    // was compiled from: a newer list by day number arrived, or a list's size or time changed.
    // The look costs a listing of the folder for a wildcard and a look at each list. True when
    // the index changed; a list that cannot be read now keeps the index as it was.
    bool Refresh();

    const TRawNodeIndex& Index() const { return index_; }
    const std::string& IndexPath() const { return indexPath_; }
    // Whether opening compiled the index (rather than finding it current in the cache).
    bool Compiled() const { return compiled_; }

    // Brings the cached index of the lists `names` stand for up to date and loads it into
    // `into`; true when it had to be compiled. What Open does, for callers that compile ahead
    // (in the background, with progress). Lines that are no entries go to `warning`.
    static bool Prepare(const std::string& dir, const std::vector<std::string>& names,
                        const std::string& cacheDir, TRawNodeIndex& into,
                        std::string* indexPath = nullptr, const TRawProgress& progress = {},
                        const TRawWarning& warning = {});

private:
    std::string cacheDir_;
    TRawNodeIndex index_;
    std::string indexPath_;
    bool compiled_ = false;
};

// The nodelist component: configure IndexType and NodelistPath, Open, then Lookup.
class TNodeList {
public:
    TNodeList();
    ~TNodeList();
    TNodeList(const TNodeList&) = delete;
    TNodeList& operator=(const TNodeList&) = delete;

    // ---- properties; changing one while open closes and reopens the list ----
    TNodelistIndexType IndexType() const { return indexType_; }
    void SetIndexType(TNodelistIndexType value);
    const std::string& NodelistPath() const { return nodelistPath_; }
    void SetNodelistPath(const std::string& value);
    // For nliRaw: the lists (file names or wildcards such as "NODELIST.*", relative to
    // NodelistPath or absolute), and the folder of the compiled index (DefaultCacheDir unless set).
    const std::vector<std::string>& RawLists() const { return rawLists_; }
    void SetRawLists(const std::vector<std::string>& value);
    std::string CacheDir() const;
    void SetCacheDir(const std::string& value);
    // Lines of the raw lists that are no entries, as the compile met them ("file:line: what");
    // the trace hears them when this is not set.
    void SetRawWarning(TRawWarning value) { rawWarning_ = std::move(value); }
    const TRawWarning& RawWarning() const { return rawWarning_; }

    // ---- operations ----
    // Creates the reader of IndexType on NodelistPath. Raises "Nodelist already open",
    // "Invalid nodelist path" (no such directory), "Cannot create nodelist index" (an unknown
    // index type) and the reader's own errors; a list that failed to open stays closed.
    void Open();
    // Frees the reader; nothing when closed.
    void Close();
    bool IsOpen() const { return index_ != nullptr; }
    // The reader while open, else null.
    TNodelistIndex* Index() const { return index_.get(); }

    // True and `data` filled when the index holds the node. Raises "Nodelist not opened" when
    // closed; a missing address is an assertion failure.
    bool Lookup(const TFidoAddr* addr, TNodeData& data);
    bool Lookup(const TFidoAddr& addr, TNodeData& data) { return Lookup(&addr, data); }

    // Fills every field of `data` but Addr from a nodelist line ("Hub,100,Main_Station,...").
    static void ParseNodeLine(const std::string& line, TNodeData& data);
    // The line at `offset` of the file, up to its first line end, at most 255 bytes; empty for
    // offset 0. Raises "Cannot open nodelist file " + the file name.
    static std::string ReadNodelistLine(const std::string& fileName, int64_t offset);

    static constexpr size_t kMaxLineLength = 255;

private:
    void Reopen();

    TNodelistIndexType indexType_ = nliTMail;
    std::string nodelistPath_;
    std::vector<std::string> rawLists_;
    std::string cacheDir_;
    TRawWarning rawWarning_;
    std::unique_ptr<TNodelistIndex> index_;
};

}  // namespace ftn
