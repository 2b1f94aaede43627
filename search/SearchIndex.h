// The full-text index of the message areas of one configuration: SQLite databases with an FTS5
// table each, kept in the user's cache folder, every area in one of them (by its tag), so that
// they are built on threads side by side and searched together. It is a cache: it never writes
// a message base, and deleting it loses nothing (the next update builds it again).
//
// Per message it holds the area, the number, a stable id (the UMSGID of Squish, the message
// number of JAM, the file number of *.MSG), sender, recipient, their addresses, the subject,
// the date written, and the text decoded in the message's own set, without kludges and
// SEEN-BY lines. The text itself is not kept (the FTS5 table holds no content); a snippet is
// made from the message read again from its base.
//
// An update compares each area's change signature (its files' sizes and times, JAM's
// modification counter) with the one recorded; only a changed area is read, and only what
// changed in it is indexed: new messages added, removed ones dropped, rewritten ones replaced,
// matched by their stable id. Each batch is a transaction, and an area's signature is recorded
// in the transaction that holds its last messages, so a killed update leaves an index that
// opens and catches up. A database that cannot be read is built again on its own.
//
// One object is used by one thread at a time (it runs threads of its own inside an update and
// a search); a second object on the same file (another thread, another process) reads while
// the first writes.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MsgBase.h"
#include "SearchQuery.h"

namespace search {

class TIndexShard;

// A failure of the index the caller can report in one line (the index is rebuilt at the next
// update when it is damaged).
class ESearchError : public ftn::Exception {
public:
    using ftn::Exception::Exception;
};

struct TIndexArea {
    std::string Tag;
    std::string Path;
    ftn::TMsgBaseStyle Style = ftn::msFTS1;
    ftn::TAreaStyle AreaStyle = ftn::asEcho;
};

// Configures a base before it is opened for indexing or for a snippet (code page, the CHRS
// rules); may be empty.
using TBaseSetup = std::function<void(const TIndexArea&, ftn::TMsgBase&)>;

struct THit {
    int64_t Id = 0;  // the index's own key, newest first
    std::string Area;
    int Number = 0;
    uint32_t StableId = 0;
    ftn::TDateTime Date = 0;
    std::string From, FromAddr, To, ToAddr, Subject;
};

enum TOrder { soNewest, soRelevance };

struct TUpdateReport {
    int Areas = 0;    // areas of the configuration
    int Changed = 0;  // areas read
    int Added = 0, Removed = 0, Replaced = 0;
    // Areas whose base could not be read, with the reason; their entries stay as they were.
    std::vector<std::pair<std::string, std::string>> Skipped;
    bool Stopped = false;  // the progress callback asked to stop
    bool Rebuilt = false;  // the index was built from nothing
};

// Called after each area: (areas done, areas in all); returns false to stop the update (what
// is indexed stays, the rest follows at the next update).
using TProgress = std::function<bool(int done, int total)>;

class TSearchIndex {
public:
    static constexpr int kSchemaVersion = 2;
    // The index is kept in this many databases (the first in the index file, the others
    // beside it), each holding the areas whose tags hash to it, so that they are built and
    // searched side by side.
    static constexpr int kShards = 8;
    // A search by relevance ranks at most this many of the newest hits (each database its
    // newest share of them).
    static constexpr int kRankedAtMost = 3000;

    // The cache folder of the program: $XDG_CACHE_HOME/kestro/, else ~/.cache/kestro/ (with
    // the trailing "/"); "" when neither can be named.
    static std::string CacheDir();
    // The index file of a configuration (one per `identity`, such as its kind and path) in the
    // cache folder.
    static std::string FileFor(const std::string& identity);

    // Opens the index at `file` (created with its folder when missing). An index that cannot be
    // read, is of another schema version or belongs to another identity is made anew, and
    // Notice() says so; an index that cannot be kept in the file at all lives in memory. Never
    // raises for a bad file.
    TSearchIndex(const std::string& file, const std::string& identity);
    ~TSearchIndex();
    TSearchIndex(const TSearchIndex&) = delete;
    TSearchIndex& operator=(const TSearchIndex&) = delete;

    // One line for the user about what happened to the index when it was opened or updated
    // ("The search index was unreadable and is built again"), or "".
    const std::string& Notice() const { return notice_; }
    const std::string& File() const { return file_; }
    // The files of the index: File() and the databases beside it (each with its "-wal" and
    // "-shm" while open).
    std::vector<std::string> Files() const;

    void SetBaseSetup(TBaseSetup setup) { setup_ = std::move(setup); }
    // A flag another thread sets to stop an update within the area it reads (what is indexed
    // stays; the area is read again at the next update); null for none.
    void SetStopFlag(const std::atomic<bool>* flag) { stop_ = flag; }
    // Messages stored per transaction while the index is updated (and at most two seconds).
    void SetBatch(int messages) { batch_ = std::max(1, messages); }

    // Brings the index up to date with the areas (areas no longer given are dropped);
    // `rebuild` starts from nothing. A damaged index is made anew and built. Raises
    // ESearchError only when the index cannot be written at all.
    TUpdateReport Update(const std::vector<TIndexArea>& areas, bool rebuild = false,
                         const TProgress& progress = {});
    // Has the area read again at the next update, whatever its signature says (after a write
    // that may keep its files' sizes and times).
    void Touch(const std::string& tag);

    // The hits of the query, `limit` of them from `offset`: newest first, or the best of the
    // newest kRankedAtMost by relevance (subject and names weigh more than the text). Raises
    // ESearchError when the index cannot be read (it is rebuilt at the next update).
    std::vector<THit> Search(const TQuery& query, TOrder order, int limit, int offset = 0);

    // The part of `text` (the hit's text as IndexedText gives it) around the query's words,
    // which are enclosed in `open` and `close`; at most `tokens` words; the start of the text
    // when no word of it is in the query.
    std::string Snippet(const TQuery& query, const THit& hit, const std::string& text,
                        const std::string& open, const std::string& close, int tokens = 16);
    // Reads the hit's message from the area's base (found by its stable id) and returns its
    // text as the index holds it; "" when the message is gone or the base cannot be read.
    std::string HitText(const TIndexArea& area, const THit& hit);

    // Areas whose messages are all indexed, and areas the index knows of.
    int CompleteAreas();
    int KnownAreas();
    // Messages indexed, and the bytes of the texts the index holds of them (names, addresses,
    // subject and text).
    int64_t MessageCount();
    int64_t TextBytes();

private:
    // The part of the index (one database) that holds the area with that tag.
    TIndexShard& ShardOf(const std::string& tag);
    // Threads that build and search the databases side by side: as many as the machine has
    // processors, at most kShards.
    static int Threads();

    std::string file_;
    TBaseSetup setup_;
    const std::atomic<bool>* stop_ = nullptr;
    int batch_ = 100000;
    std::vector<std::unique_ptr<TIndexShard>> shards_;
    std::string notice_;
    // The base HitText read last, kept open for the next hit of the same area.
    std::unique_ptr<ftn::TMsgBase> snippetBase_;
    std::string snippetArea_;
};

// What names the index of a tosser configuration: its kind and its file's real path. The
// program and kestro-cli share the index of a configuration.
std::string ConfigIdentity(int cfgType, const std::string& cfgPath);

// The text of the current message as the index holds it: the body in the message's own set,
// without kludge lines and SEEN-BY lines.
std::string IndexedText(ftn::TMailMsg& msg);
// The position of the message with that stable id in an open base, trying `hint` first; 0 when
// no message has it.
int FindByStableId(ftn::TMsgBase& base, uint32_t stableId, int hint);

}  // namespace search
