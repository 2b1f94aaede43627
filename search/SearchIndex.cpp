#include "SearchIndex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "CRC32.h"
#include "FileIO.h"
#include "JAMMsg.h"
#include "MsgMsg.h"
#include "SqMsg.h"
#include "Sqlite.h"

namespace search {

namespace {

// A message's key: its date in seconds since 1970 (from 0) times this, plus a serial among the
// messages of the same second, so that the key order is the date order and "newest first" is
// a walk of the FTS5 table backwards. Small, since the FTS5 index stores the distance between
// the keys of a word's messages.
constexpr int64_t kPerSecond = 16;
// A transaction is committed after at most this long, so that a search beside a long build
// sees its progress.
constexpr auto kCommitEvery = std::chrono::seconds(2);

bool IsDamage(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// A prepared statement, finalised when it goes.
class TStmt {
public:
    TStmt(sqlite3* db, const std::string& sql, bool& damaged) : db_(db), damaged_(damaged)
    {
        Check(Sqlite().prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr));
    }
    ~TStmt() { Sqlite().finalize(st_); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;

    TStmt& Bind(int i, int64_t v)
    {
        Check(Sqlite().bind_int64(st_, i, v));
        return *this;
    }
    TStmt& Bind(int i, const std::string& v)
    {
        Check(Sqlite().bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    TStmt& BindNull(int i)
    {
        Check(Sqlite().bind_null(st_, i));
        return *this;
    }
    // True while a row is there.
    bool Step()
    {
        const int rc = Sqlite().step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Check(rc);
        return false;
    }
    void Run()
    {
        while (Step()) {
        }
        Reset();
    }
    void Reset()
    {
        Sqlite().reset(st_);
        Sqlite().clear_bindings(st_);
    }
    int64_t Int(int c) const { return Sqlite().column_int64(st_, c); }
    double Real(int c) const { return Sqlite().column_double(st_, c); }
    bool IsNull(int c) const { return Sqlite().column_type(st_, c) == SQLITE_NULL; }
    std::string Text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(Sqlite().column_text(st_, c));
        return p ? std::string(p, static_cast<size_t>(Sqlite().column_bytes(st_, c))) : "";
    }

    void Check(int rc)
    {
        if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
        if (IsDamage(rc)) damaged_ = true;
        throw ESearchError(std::string("Search index: ") + Sqlite().errmsg(db_));
    }

private:
    sqlite3* db_;
    bool& damaged_;
    sqlite3_stmt* st_ = nullptr;
};

// ---- the tokenizer: unicode61 without diacritics, and the Cyrillic yo read as ye ----

struct TFoldTokenizer {
    fts5_tokenizer Inner;
    Fts5Tokenizer* InnerTok = nullptr;
};

struct TFoldContext {
    void* Ctx;
    int (*Token)(void*, int, const char*, int, int, int);
    std::string Buf;
};

int FoldCreate(void* api, const char**, int, Fts5Tokenizer** out)
{
    auto* fts = static_cast<fts5_api*>(api);
    void* user = nullptr;
    auto* t = new TFoldTokenizer;
    int rc = fts->xFindTokenizer(fts, "unicode61", &user, &t->Inner);
    if (rc == SQLITE_OK) {
        const char* args[] = {"remove_diacritics", "2"};
        rc = t->Inner.xCreate(user, args, 2, &t->InnerTok);
    }
    if (rc != SQLITE_OK) {
        delete t;
        return rc;
    }
    *out = reinterpret_cast<Fts5Tokenizer*>(t);
    return SQLITE_OK;
}

void FoldDelete(Fts5Tokenizer* tok)
{
    auto* t = reinterpret_cast<TFoldTokenizer*>(tok);
    t->Inner.xDelete(t->InnerTok);
    delete t;
}

int FoldToken(void* ctx, int flags, const char* token, int size, int start, int end)
{
    auto* c = static_cast<TFoldContext*>(ctx);
    // The tokens come in lower case: U+0451 (D1 91) becomes U+0435 (D0 B5).
    if (!std::memchr(token, '\xD1', static_cast<size_t>(size)))
        return c->Token(c->Ctx, flags, token, size, start, end);
    c->Buf.assign(token, static_cast<size_t>(size));
    for (size_t i = 0; i + 1 < c->Buf.size(); ++i)
        if (c->Buf[i] == '\xD1' && c->Buf[i + 1] == '\x91') {
            c->Buf[i] = '\xD0';
            c->Buf[i + 1] = '\xB5';
        }
    return c->Token(c->Ctx, flags, c->Buf.data(), size, start, end);
}

int FoldTokenize(Fts5Tokenizer* tok, void* ctx, int flags, const char* text, int size,
                 int (*token)(void*, int, const char*, int, int, int))
{
    auto* t = reinterpret_cast<TFoldTokenizer*>(tok);
    TFoldContext c{ctx, token, {}};
    return t->Inner.xTokenize(t->InnerTok, &c, flags, text, size, FoldToken);
}

bool RegisterTokenizer(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (Sqlite().prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return false;
    Sqlite().bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
    Sqlite().step(st);
    Sqlite().finalize(st);
    if (!api) return false;
    static fts5_tokenizer tokenizer = {FoldCreate, FoldDelete, FoldTokenize};
    return api->xCreateTokenizer(api, "kestro", api, &tokenizer, nullptr) == SQLITE_OK;
}

// ---- what the index records of a base ----

std::string StatText(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "." + std::to_string(st.st_ino);
}

// What changes whenever the base gains, loses or rewrites a message: the folder of a *.MSG
// area (each new and rewritten message is renamed into it), the data and index files of
// Squish, the files of JAM and its modification counter.
std::string Signature(const TIndexArea& area)
{
    switch (area.Style) {
        case ftn::msSquish:
            return "s" + StatText(ftn::ResolveExt(area.Path, ".sqd")) + "/" +
                   StatText(ftn::ResolveExt(area.Path, ".sqi"));
        case ftn::msJAM: {
            const std::string hdr = ftn::ResolveExt(area.Path, ".jhr");
            std::string counter = "-";
            ftn::TFile f;
            uint8_t b[12];
            if (f.Open(hdr, ftn::TFile::fmRead) && f.ReadAt(0, b, sizeof b) == sizeof b)
                counter = std::to_string(b[8] | b[9] << 8 | b[10] << 16 |
                                         static_cast<uint32_t>(b[11]) << 24);
            return "j" + counter + "/" + StatText(hdr) + "/" +
                   StatText(ftn::ResolveExt(area.Path, ".jdt")) + "/" +
                   StatText(ftn::ResolveExt(area.Path, ".jdx"));
        }
        default:
            return "m" + StatText(area.Path);
    }
}

uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// What changes when the message at position p is rewritten; for Squish and JAM the message's
// header is current.
int64_t Fingerprint(ftn::TMsgBase& base, int p)
{
    ftn::TMailMsg* msg = base.Msg();
    uint64_t h = 0;
    if (auto* sq = dynamic_cast<ftn::TSquishMsg*>(msg)) {
        h = Mix(Mix(Mix(h, sq->FrameOfs), sq->FrameHeader.MsgLength), sq->FrameHeader.CLen);
    } else if (auto* jam = dynamic_cast<ftn::TJAMMsg*>(msg)) {
        const auto u32 = [&](size_t at) {
            const uint8_t* b = jam->MsgHeader.data() + at;
            return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) |
                   static_cast<uint32_t>(b[3]) << 24;
        };
        h = Mix(Mix(Mix(Mix(h, u32(8)), u32(36)), u32(60)), u32(64));
    } else if (auto* m = dynamic_cast<ftn::TMsgMsg*>(msg)) {
        const std::string s = StatText(m->AreaDir + m->FileNameOf(p));
        h = ftn::Crc32Update(0xFFFFFFFFu, s.data(), s.size());
        h = Mix(h, s.size());
    }
    return static_cast<int64_t>((h ^ h >> 32) & 0xFFFFFFFFu);
}

bool NeedsHeaderForFingerprint(ftn::TMsgBaseStyle style)
{
    return style == ftn::msSquish || style == ftn::msJAM;
}

std::string AddrText(ftn::TFidoAddr& a)
{
    if (a.Zone <= 0 && a.Net <= 0 && a.Node <= 0 && a.Point <= 0) return "";
    return a.AsString();
}

void OpenBase(ftn::TMsgBase& base, const TIndexArea& area, const TBaseSetup& setup)
{
    base.SetStyle(area.Style);
    base.SetPathName(area.Path);
    base.SetAreaStyle(area.AreaStyle);
    base.SetAreaTag(area.Tag);
    base.SetOpenReadOnly(true);
    if (setup) setup(area, base);
    base.Open();
}

std::string CollapseBlanks(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string IndexedText(ftn::TMailMsg& msg)
{
    ftn::TStringList lines;
    msg.GetText(&lines, false);
    std::string text;
    for (const std::string& line : lines) {
        if (line.compare(0, 8, "SEEN-BY:") == 0) continue;
        text += line;
        text += '\n';
    }
    return text;
}

std::string ConfigIdentity(int cfgType, const std::string& cfgPath)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(cfgPath, ec);
    return "cfg" + std::to_string(cfgType) + ":" + (ec ? cfgPath : real.string());
}

int FindByStableId(ftn::TMsgBase& base, uint32_t stableId, int hint)
{
    const int count = base.MsgCount();
    if (hint >= 1 && hint <= count && ftn::StableIdOf(base, hint) == stableId) return hint;
    ftn::TMailMsg* msg = base.Msg();
    if (auto* sq = dynamic_cast<ftn::TSquishMsg*>(msg)) return sq->PosOfUid(stableId);
    if (auto* jam = dynamic_cast<ftn::TJAMMsg*>(msg)) return jam->PosOfMsgNum(stableId);
    if (auto* m = dynamic_cast<ftn::TMsgMsg*>(msg))
        return stableId <= 0x7FFFFFFF ? m->PosOfFileNo(static_cast<int>(stableId)) : 0;
    return 0;
}

std::string TSearchIndex::CacheDir()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return ftn::AddBackslash(xdg) + "kestro/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return ftn::AddBackslash(home) + ".cache/kestro/";
    return "";
}

std::string TSearchIndex::FileFor(const std::string& identity)
{
    const std::string dir = CacheDir();
    if (dir.empty()) return "";
    const uint32_t crc = ~ftn::Crc32Update(0xFFFFFFFFu, identity.data(), identity.size());
    return dir + ftn::Format("search-%08x.db", crc);
}

namespace {

bool InMemory(const std::string& file)
{
    return file.empty() || file == ":memory:";
}

// The file of database `i` of the index at `file`: the file itself for the first, "x-1.db"
// beside "x.db" for the next.
std::string ShardFile(const std::string& file, int i)
{
    if (i == 0 || InMemory(file)) return file;
    const std::string n = "-" + std::to_string(i);
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".db") == 0)
        return file.substr(0, file.size() - 3) + n + ".db";
    return file + n;
}

int ShardIndex(const std::string& tag)
{
    const std::string upper = ftn::UpperAscii(tag);
    const uint32_t crc = ~ftn::Crc32Update(0xFFFFFFFFu, upper.data(), upper.size());
    return static_cast<int>(crc % TSearchIndex::kShards);
}

// Runs job(i) for i from 0 to count - 1 on `threads` threads (this one among them); the first
// exception a job raised is raised again once all are done.
void RunSideBySide(int count, int threads, const std::function<void(int)>& job)
{
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    const auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) {
            try {
                job(i);
            } catch (...) {
                errors[static_cast<size_t>(i)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(threads, count); ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace

// A hit with what places it among the hits of the other databases.
struct TShardHit {
    THit Hit;
    double Rank = 0;
    int Shard = 0;
};

// One database of the index: the areas whose tags hash to it, their messages and the FTS5
// table of their words. Used by one thread at a time.
class TIndexShard {
public:
    TIndexShard(std::string file, std::string identity)
        : file_(std::move(file)), identity_(std::move(identity))
    {
        OpenFile();
        fileId_ = FileId(file_);
    }
    ~TIndexShard()
    {
        if (db_) Sqlite().close_v2(db_);
    }
    TIndexShard(const TIndexShard&) = delete;
    TIndexShard& operator=(const TIndexShard&) = delete;

    const std::string& Notice() const { return notice_; }
    const std::string& File() const { return file_; }
    sqlite3* Db() const { return db_; }
    bool& Damaged() { return damaged_; }

    // What an update of this database works with.
    struct TWork {
        const TBaseSetup* Setup = nullptr;
        int Batch = 100000;
        // True once the update is to stop.
        std::function<bool()> Stop;
        // Called after each area; false stops the update.
        std::function<bool()> AreaDone;
    };

    void Update(const std::vector<const TIndexArea*>& areas, bool rebuild, const TWork& work,
                TUpdateReport& report);
    void Touch(const std::string& tag);
    // The first `count` hits in the order asked; by relevance the newest `ranked` are ranked.
    std::vector<TShardHit> Search(const TQuery& query, TOrder order, int count, int ranked,
                                  int shard);
    int64_t Count(const char* sql)
    {
        FollowFile();
        TStmt st(db_, sql, damaged_);
        st.Step();
        return st.Int(0);
    }
    void Exec(const char* sql);
    // Opens the index file again when another object replaced it.
    void FollowFile();

private:
    void OpenFile();
    // Opens the database (the file, or memory) and sets the connection up; raises ESearchError.
    void Connect(bool memory);
    void CreateSchema();
    void Reset(const std::string& why);
    bool UpdateArea(const TIndexArea& area, const TWork& work, TUpdateReport& report);
    // The identity of the file on disk (device and inode), 0 for none.
    static uint64_t FileId(const std::string& file);

    std::string file_;
    std::string identity_;
    std::string notice_;
    sqlite3* db_ = nullptr;
    bool damaged_ = false;
    uint64_t fileId_ = 0;
    int pending_ = 0;
    std::chrono::steady_clock::time_point lastCommit_;
};

TSearchIndex::TSearchIndex(const std::string& file, const std::string& identity) : file_(file)
{
    for (int i = 0; i < kShards; ++i)
        shards_.push_back(std::make_unique<TIndexShard>(ShardFile(file, i), identity));
    for (const auto& s : shards_)
        if (notice_.empty()) notice_ = s->Notice();
}

TSearchIndex::~TSearchIndex()
{
    snippetBase_.reset();
}

std::vector<std::string> TSearchIndex::Files() const
{
    std::vector<std::string> files;
    for (const auto& s : shards_) files.push_back(s->File());
    return files;
}

TIndexShard& TSearchIndex::ShardOf(const std::string& tag)
{
    return *shards_[ShardIndex(tag)];
}

int TSearchIndex::Threads()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kShards);
}

uint64_t TIndexShard::FileId(const std::string& file)
{
    struct stat st {};
    if (InMemory(file) || ::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_ino) ^ static_cast<uint64_t>(st.st_dev) << 40;
}

void TIndexShard::FollowFile()
{
    if (InMemory(file_) || FileId(file_) == fileId_) return;
    // Another object made the index anew (a rebuild, a damaged file): that file is the index.
    if (db_) Sqlite().close_v2(db_);
    db_ = nullptr;
    const std::string keep = notice_;
    OpenFile();
    if (notice_.empty()) notice_ = keep;
    fileId_ = FileId(file_);
}

void TIndexShard::Exec(const char* sql)
{
    char* error = nullptr;
    const int rc = Sqlite().exec(db_, sql, nullptr, nullptr, &error);
    if (rc == SQLITE_OK) return;
    if (IsDamage(rc)) damaged_ = true;
    const std::string text = error ? error : Sqlite().errmsg(db_);
    Sqlite().free(error);
    throw ESearchError("Search index: " + text);
}

void TIndexShard::CreateSchema()
{
    Exec(
        "BEGIN;"
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS areas(id INTEGER PRIMARY KEY, tag TEXT NOT NULL UNIQUE,"
        " utag TEXT NOT NULL, path TEXT NOT NULL, style INTEGER NOT NULL, signature TEXT);"
        // area is NULL for a message that is gone: its key stays taken, since the FTS5 table
        // (which keeps no content) still holds its words.
        "CREATE TABLE IF NOT EXISTS msgs(id INTEGER PRIMARY KEY, area INTEGER, uid INTEGER,"
        " num INTEGER, date INTEGER, fp INTEGER, bytes INTEGER, sender TEXT, fromaddr TEXT,"
        " recipient TEXT, toaddr TEXT, subject TEXT);"
        "CREATE UNIQUE INDEX IF NOT EXISTS msgs_area ON msgs(area, uid) WHERE area IS NOT NULL;"
        "CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(sender, recipient, subject, body,"
        " content='', tokenize='kestro');"
        "INSERT INTO fts(fts, rank) VALUES('rank', 'bm25(2.0, 2.0, 3.0, 1.0)');"
        // Words are gathered in memory up to 16 MiB before they go to the table as a segment
        // (rather than 1 MiB): a build writes and merges fewer segments.
        "INSERT INTO fts(fts, rank) VALUES('hashsize', 16777216);");
    {
        // In the transaction of the tables: a process killed meanwhile leaves no database
        // that looks as of another version.
        TStmt put(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)", damaged_);
        put.Bind(1, std::string("schema"))
            .Bind(2, std::to_string(TSearchIndex::kSchemaVersion))
            .Run();
        put.Bind(1, std::string("identity")).Bind(2, identity_).Run();
    }
    Exec("COMMIT");
}

void TIndexShard::OpenFile()
{
    damaged_ = false;
    const bool memory = InMemory(file_);
    if (!memory) {
        std::error_code ec;
        std::filesystem::create_directories(ftn::ExtractFileDir(file_), ec);
    }
    std::string why;
    try {
        Connect(memory);
        TStmt tables(db_, "SELECT count(*) FROM sqlite_master", damaged_);
        tables.Step();
        if (tables.Int(0) == 0) {
            CreateSchema();
            return;
        }
        std::string schema, identity;
        {
            TStmt meta(db_, "SELECT key, value FROM meta", damaged_);
            while (meta.Step())
                (meta.Text(0) == "schema"     ? schema
                 : meta.Text(0) == "identity" ? identity
                                              : why) = meta.Text(1);
            why.clear();
        }
        if (schema != std::to_string(TSearchIndex::kSchemaVersion))
            why = "The search index was of another version and is built again";
        else if (identity != identity_)
            why = "The search index was made for other areas and is built again";
        else
            return;
    } catch (const ESearchError& e) {
        why = "The search index was unreadable and is built again";
    }
    Reset(why);
}

void TIndexShard::Connect(bool memory)
{
    if (Sqlite().open_v2(memory ? ":memory:" : file_.c_str(), &db_,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw ESearchError(std::string("Search index: ") +
                           (db_ ? Sqlite().errmsg(db_) : "out of memory"));
    Sqlite().busy_timeout(db_, 5000);
    if (!RegisterTokenizer(db_)) throw ESearchError("Search index: no FTS5 in SQLite");
    // The page cache is per database: the databases of an index together keep 32 MiB (the
    // system caches the files as well). A new database gives the pages that merges of the
    // FTS5 table free back at the end of a build.
    Exec(
        "PRAGMA auto_vacuum=INCREMENTAL;"
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;"
        "PRAGMA cache_size=-4096; PRAGMA wal_autocheckpoint=16384;");
}

void TIndexShard::Reset(const std::string& why)
{
    if (db_) Sqlite().close_v2(db_);
    db_ = nullptr;
    notice_ = why;
    damaged_ = false;
    const bool memory = InMemory(file_);
    if (!memory)
        for (const char* ext : {"", "-wal", "-shm"}) ::unlink((file_ + ext).c_str());
    try {
        Connect(memory);
        CreateSchema();
        fileId_ = FileId(file_);
    } catch (const ESearchError& e) {
        if (memory) throw;
        // The cache folder cannot be written: the index lives in memory for this run.
        if (db_) Sqlite().close_v2(db_);
        db_ = nullptr;
        notice_ = "The search index cannot be kept in " + file_ + " (" + e.what() +
                  "); it is built in memory";
        file_ = ":memory:";
        Sqlite().open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        RegisterTokenizer(db_);
        CreateSchema();
    }
}

void TSearchIndex::Touch(const std::string& tag)
{
    ShardOf(tag).Touch(tag);
}

void TIndexShard::Touch(const std::string& tag)
{
    try {
        TStmt st(db_, "UPDATE areas SET signature = NULL WHERE tag = ?1", damaged_);
        st.Bind(1, tag).Run();
    } catch (const ESearchError&) {
        // The next update finds the damage and rebuilds.
    }
}

TUpdateReport TSearchIndex::Update(const std::vector<TIndexArea>& areas, bool rebuild,
                                   const TProgress& progress)
{
    snippetBase_.reset();
    std::vector<std::vector<const TIndexArea*>> parts(kShards);
    for (const TIndexArea& a : areas) parts[static_cast<size_t>(ShardIndex(a.Tag))].push_back(&a);
    TUpdateReport total;
    total.Areas = static_cast<int>(areas.size());
    std::vector<TUpdateReport> reports(kShards);
    std::atomic<bool> halt{false};
    std::mutex progressLock;
    int done = 0;
    TIndexShard::TWork work;
    work.Setup = &setup_;
    work.Batch = batch_;
    work.Stop = [&] {
        return halt.load(std::memory_order_relaxed) ||
               (stop_ && stop_->load(std::memory_order_relaxed));
    };
    work.AreaDone = [&] {
        std::lock_guard<std::mutex> lock(progressLock);
        ++done;
        if (halt.load()) return false;
        if (progress && !progress(done, total.Areas)) halt = true;
        return !halt.load();
    };
    try {
        RunSideBySide(kShards, Threads(), [&](int i) {
            try {
                shards_[static_cast<size_t>(i)]->Update(parts[static_cast<size_t>(i)], rebuild,
                                                        work, reports[static_cast<size_t>(i)]);
            } catch (...) {
                // The others stop within their area; what they indexed stays.
                halt = true;
                throw;
            }
        });
    } catch (...) {
        notice_.clear();
        for (const auto& s : shards_)
            if (notice_.empty()) notice_ = s->Notice();
        throw;
    }
    notice_.clear();
    for (size_t i = 0; i < shards_.size(); ++i) {
        if (notice_.empty()) notice_ = shards_[i]->Notice();
        const TUpdateReport& r = reports[i];
        total.Changed += r.Changed;
        total.Added += r.Added;
        total.Removed += r.Removed;
        total.Replaced += r.Replaced;
        total.Skipped.insert(total.Skipped.end(), r.Skipped.begin(), r.Skipped.end());
        total.Stopped = total.Stopped || r.Stopped;
        total.Rebuilt = total.Rebuilt || r.Rebuilt;
    }
    // Skipped areas in the order of the configuration.
    std::unordered_map<std::string, size_t> order;
    for (size_t i = 0; i < areas.size(); ++i) order.emplace(areas[i].Tag, i);
    std::stable_sort(total.Skipped.begin(), total.Skipped.end(),
                     [&](const auto& a, const auto& b) { return order[a.first] < order[b.first]; });
    if (halt.load() && !total.Stopped) total.Stopped = true;
    return total;
}

void TIndexShard::Update(const std::vector<const TIndexArea*>& areas, bool rebuild,
                         const TWork& work, TUpdateReport& report)
{
    report = TUpdateReport{};
    report.Areas = static_cast<int>(areas.size());
    for (int attempt = 0;; ++attempt) {
        if (damaged_) {
            Reset("The search index was damaged and is built again");
            report.Rebuilt = true;
        } else if (rebuild) {
            // A file of its own: the space of the old one goes back to the system, and another
            // program's object on the old one opens the new one at its next use.
            Reset("");
            report.Rebuilt = true;
        } else {
            FollowFile();
        }
        rebuild = false;
        bool fresh = false;
        try {
            // Areas no longer in the configuration go first.
            std::unordered_map<std::string, int64_t> known;
            {
                TStmt st(db_, "SELECT tag, id FROM areas", damaged_);
                while (st.Step()) known[st.Text(0)] = st.Int(1);
            }
            {
                TStmt st(db_, "SELECT 1 FROM msgs LIMIT 1", damaged_);
                fresh = !st.Step();
            }
            // A database built from nothing is not synced to the disk while it is built: a
            // killed process loses nothing the system holds, and an index the system lost in a
            // crash is found damaged and built again.
            if (fresh) Exec("PRAGMA synchronous=OFF");
            for (const TIndexArea* a : areas) known.erase(a->Tag);
            Exec("BEGIN");
            pending_ = 0;
            lastCommit_ = std::chrono::steady_clock::now();
            if (!known.empty()) {
                TStmt drop(db_, "UPDATE msgs SET area = NULL WHERE area = ?1", damaged_);
                TStmt del(db_, "DELETE FROM areas WHERE id = ?1", damaged_);
                for (const auto& [tag, id] : known) {
                    drop.Bind(1, id).Run();
                    del.Bind(1, id).Run();
                }
            }
            for (const TIndexArea* a : areas) {
                if (work.Stop()) {
                    report.Stopped = true;
                    break;
                }
                if (UpdateArea(*a, work, report)) ++report.Changed;
                if (report.Stopped) break;
                if (!work.AreaDone()) {
                    report.Stopped = true;
                    break;
                }
            }
            Exec("COMMIT");
            if (fresh) {
                // The database's pages go from the log into the file here, beside the other
                // databases, rather than one after the other when they are closed.
                Exec(
                    "PRAGMA incremental_vacuum; PRAGMA synchronous=NORMAL;"
                    "PRAGMA wal_checkpoint(TRUNCATE);");
            }
            // Words of messages that are gone stay in the FTS5 table; when they are a good
            // part of it, it is built afresh.
            if (!report.Stopped && (report.Removed + report.Replaced) > 0 && attempt == 0) {
                TStmt st(db_, "SELECT sum(area IS NULL), sum(area IS NOT NULL) FROM msgs",
                         damaged_);
                st.Step();
                const int64_t gone = st.Int(0), live = st.Int(1);
                if (gone > 10000 && gone > live / 3) {
                    rebuild = true;
                    report = TUpdateReport{};
                    report.Areas = static_cast<int>(areas.size());
                    continue;
                }
            }
            return;
        } catch (const ESearchError&) {
            Sqlite().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            if (fresh) Sqlite().exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            if (!damaged_ || attempt > 0) throw;
        }
    }
}
bool TIndexShard::UpdateArea(const TIndexArea& area, const TWork& work, TUpdateReport& report)
{
    const std::string signature = Signature(area);
    int64_t id = -1;
    {
        TStmt st(db_, "SELECT id, path, style, signature FROM areas WHERE tag = ?1", damaged_);
        st.Bind(1, area.Tag);
        if (st.Step()) {
            id = st.Int(0);
            const bool same = st.Text(1) == area.Path && st.Int(2) == area.Style;
            if (same && !st.IsNull(3) && st.Text(3) == signature) return false;
            if (!same) {
                // Another base under the same tag: nothing of the old one stays.
                TStmt drop(db_, "UPDATE msgs SET area = NULL WHERE area = ?1", damaged_);
                drop.Bind(1, id).Run();
                TStmt set(db_,
                          "UPDATE areas SET path = ?2, style = ?3, signature = NULL "
                          "WHERE id = ?1",
                          damaged_);
                set.Bind(1, id).Bind(2, area.Path).Bind(3, area.Style).Run();
            }
        }
    }
    if (id < 0) {
        TStmt add(db_, "INSERT INTO areas(tag, utag, path, style) VALUES(?1, ?2, ?3, ?4)",
                  damaged_);
        add.Bind(1, area.Tag).Bind(2, ftn::UpperAscii(area.Tag)).Bind(3, area.Path);
        add.Bind(4, area.Style).Run();
        id = Sqlite().last_insert_rowid(db_);
    }

    ftn::TMsgBase base;
    try {
        OpenBase(base, area, *work.Setup);
    } catch (const std::exception& e) {
        report.Skipped.emplace_back(area.Tag, e.what());
        return false;
    }

    struct TEntry {
        int64_t Id;
        int64_t Num;
        int64_t Fp;
        bool Seen;
    };
    std::unordered_map<uint32_t, TEntry> entries;
    {
        TStmt st(db_, "SELECT uid, id, num, fp FROM msgs WHERE area = ?1", damaged_);
        st.Bind(1, id);
        while (st.Step())
            entries[static_cast<uint32_t>(st.Int(0))] = {st.Int(1), st.Int(2), st.Int(3), false};
    }
    TStmt renumber(db_, "UPDATE msgs SET num = ?2 WHERE id = ?1", damaged_);
    TStmt gone(db_, "UPDATE msgs SET area = NULL WHERE id = ?1", damaged_);
    TStmt lastKey(db_, "SELECT max(id) FROM msgs WHERE id >= ?1 AND id < ?2", damaged_);
    TStmt addMsg(db_,
                 "INSERT INTO msgs(id, area, uid, num, date, fp, bytes, sender, fromaddr, "
                 "recipient, toaddr, subject) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                 "?11, ?12)",
                 damaged_);
    TStmt addText(db_,
                  "INSERT INTO fts(rowid, sender, recipient, subject, body) "
                  "VALUES(?1, ?2, ?3, ?4, ?5)",
                  damaged_);
    const bool headerFirst = NeedsHeaderForFingerprint(area.Style);
    TStmt taken(db_, "SELECT 1 FROM msgs WHERE id = ?1", damaged_);
    {
        const int count = base.MsgCount();
        for (int p = 1; p <= count; ++p) {
            if (work.Stop()) {
                report.Stopped = true;
                return true;
            }
            try {
                const uint32_t uid = ftn::StableIdOf(base, p);
                if (headerFirst) base.GotoMsg(p);
                const int64_t fp = Fingerprint(base, p);
                auto it = entries.find(uid);
                if (it != entries.end() && !it->second.Seen && it->second.Fp == fp) {
                    it->second.Seen = true;
                    if (it->second.Num != p) renumber.Bind(1, it->second.Id).Bind(2, p).Run();
                    continue;
                }
                ftn::TMailMsg* msg = headerFirst ? base.Msg() : base.GotoMsg(p);
                const std::string text = IndexedText(*msg);
                const std::string from = msg->FromName, to = msg->ToName;
                // The origin line names the sender's address in echomail, as the reader shows.
                std::string fromAddr;
                if (const auto origin = msg->GetOriginAddr()) fromAddr = AddrText(*origin);
                if (fromAddr.empty()) fromAddr = AddrText(msg->GetFromAddr());
                const std::string toAddr = AddrText(msg->GetToAddr());
                const int64_t date =
                    std::max<int64_t>(0, ftn::DateTimeToUnix(msg->GetDateWritten()));
                if (it != entries.end() && !it->second.Seen) {
                    gone.Bind(1, it->second.Id).Run();
                    ++report.Replaced;
                } else {
                    ++report.Added;
                }
                lastKey.Bind(1, date * kPerSecond).Bind(2, (date + 1) * kPerSecond);
                lastKey.Step();
                int64_t key = lastKey.IsNull(0) ? date * kPerSecond : lastKey.Int(0) + 1;
                lastKey.Reset();
                // More messages of one second than it has keys take the next free ones.
                for (;; ++key) {
                    taken.Bind(1, key);
                    const bool used = taken.Step();
                    taken.Reset();
                    if (!used) break;
                }
                addMsg.Bind(1, key).Bind(2, id).Bind(3, uid).Bind(4, p).Bind(5, date).Bind(6, fp);
                const size_t held = text.size() + from.size() + fromAddr.size() + to.size() +
                                    toAddr.size() + msg->Subject.size();
                addMsg.Bind(7, static_cast<int64_t>(held)).Bind(8, from).Bind(9, fromAddr);
                addMsg.Bind(10, to).Bind(11, toAddr).Bind(12, msg->Subject).Run();
                addText.Bind(1, key).Bind(2, fromAddr.empty() ? from : from + " " + fromAddr);
                addText.Bind(3, toAddr.empty() ? to : to + " " + toAddr).Bind(4, msg->Subject);
                addText.Bind(5, text).Run();
                if (it != entries.end()) {
                    it->second.Seen = true;
                    it->second.Id = key;
                } else {
                    entries[uid] = {key, p, fp, true};
                }
                if (++pending_ >= work.Batch ||
                    std::chrono::steady_clock::now() - lastCommit_ > kCommitEvery) {
                    Exec("COMMIT; BEGIN");
                    pending_ = 0;
                    lastCommit_ = std::chrono::steady_clock::now();
                }
            } catch (const ESearchError&) {
                throw;
            } catch (const std::exception& e) {
                // A message that cannot be read is left out; the rest of the area is indexed.
                ftn::DebugLogFmt("Search index: %s message %d: %s", area.Tag.c_str(), p, e.what());
            }
        }
        for (auto& [uid, e] : entries)
            if (!e.Seen) {
                gone.Bind(1, e.Id).Run();
                ++report.Removed;
            }
        TStmt done(db_, "UPDATE areas SET signature = ?2 WHERE id = ?1", damaged_);
        done.Bind(1, id).Bind(2, signature).Run();
    }
    return true;
}

std::vector<THit> TSearchIndex::Search(const TQuery& query, TOrder order, int limit, int offset)
{
    limit = std::max(0, limit);
    offset = std::max(0, offset);
    const bool ranked = order == soRelevance && !query.Match.empty();
    // Each database gives its first offset + limit hits; the hits asked for are among them.
    std::vector<std::vector<TShardHit>> parts(shards_.size());
    const int share = (kRankedAtMost + kShards - 1) / kShards;
    RunSideBySide(kShards, Threads(), [&](int i) {
        parts[static_cast<size_t>(i)] =
            shards_[static_cast<size_t>(i)]->Search(query, order, offset + limit, share, i);
    });
    std::vector<TShardHit> all;
    for (auto& p : parts) std::move(p.begin(), p.end(), std::back_inserter(all));
    const auto newer = [](const TShardHit& a, const TShardHit& b) {
        return a.Hit.Id != b.Hit.Id ? a.Hit.Id > b.Hit.Id : a.Shard < b.Shard;
    };
    if (ranked)
        std::sort(all.begin(), all.end(), [&](const TShardHit& a, const TShardHit& b) {
            return a.Rank != b.Rank ? a.Rank < b.Rank : newer(a, b);
        });
    else
        std::sort(all.begin(), all.end(), newer);
    std::vector<THit> hits;
    for (size_t i = static_cast<size_t>(offset);
         i < all.size() && hits.size() < static_cast<size_t>(limit); ++i)
        hits.push_back(std::move(all[i].Hit));
    return hits;
}

std::vector<TShardHit> TIndexShard::Search(const TQuery& query, TOrder order, int count, int ranked,
                                           int shard)
{
    FollowFile();
    const bool words = !query.Match.empty();
    const bool byRank = order == soRelevance && words;
    const char* key = words ? "fts.rowid" : "m.id";
    const std::string from =
        words ? "fts CROSS JOIN msgs m ON m.id = fts.rowid CROSS JOIN areas a ON a.id = m.area"
                " WHERE fts MATCH ?1"
              : "msgs m CROSS JOIN areas a ON a.id = m.area WHERE m.area IS NOT NULL";
    std::string where;
    if (!words && !query.Exclude.empty())
        where += " AND m.id NOT IN (SELECT rowid FROM fts WHERE fts MATCH ?1)";
    if (query.Since) where += std::string(" AND ") + key + " >= ?2";
    if (query.Before) where += std::string(" AND ") + key + " < ?3";
    int param = 4;
    const auto globs = [&](const std::vector<std::string>& list) {
        std::string any;
        for (size_t i = 0; i < list.size(); ++i)
            any += (i ? " OR " : "") + std::string("a.utag GLOB ?") + std::to_string(param++);
        return "(" + any + ")";
    };
    if (!query.Areas.empty()) where += " AND " + globs(query.Areas);
    if (!query.NotAreas.empty()) where += " AND NOT " + globs(query.NotAreas);
    std::string sql = std::string("SELECT m.id, a.tag, m.num, m.uid, m.date, m.sender, ") +
                      "m.fromaddr, m.recipient, m.toaddr, m.subject, " +
                      (byRank ? "fts.rank" : "0") + " FROM " + from + where;
    // Ranking costs a computation per match: of a query that matches very many messages, the
    // newest `ranked` are ranked (in the one walk from the newest that finds them, ordered here),
    // so that a search by relevance answers about as fast as one by date.
    sql += std::string(" ORDER BY ") + key + " DESC LIMIT " +
           std::to_string(std::max(0, byRank ? ranked : count));
    std::vector<TShardHit> hits;
    TStmt st(db_, sql, damaged_);
    if (words) st.Bind(1, query.Match);
    if (!words && !query.Exclude.empty()) st.Bind(1, query.Exclude);
    if (query.Since) st.Bind(2, query.Since * kPerSecond);
    if (query.Before) st.Bind(3, query.Before * kPerSecond);
    param = 4;
    for (const std::string& g : query.Areas) st.Bind(param++, g);
    for (const std::string& g : query.NotAreas) st.Bind(param++, g);
    while (st.Step()) {
        TShardHit s;
        THit& h = s.Hit;
        h.Id = st.Int(0);
        h.Area = st.Text(1);
        h.Number = static_cast<int>(st.Int(2));
        h.StableId = static_cast<uint32_t>(st.Int(3));
        h.Date = ftn::UnixToDateTime(st.Int(4));
        h.From = st.Text(5);
        h.FromAddr = st.Text(6);
        h.To = st.Text(7);
        h.ToAddr = st.Text(8);
        h.Subject = st.Text(9);
        s.Rank = st.Real(10);
        s.Shard = shard;
        hits.push_back(std::move(s));
    }
    if (byRank) {
        std::stable_sort(hits.begin(), hits.end(),
                         [](const TShardHit& a, const TShardHit& b) { return a.Rank < b.Rank; });
        if (hits.size() > static_cast<size_t>(std::max(0, count)))
            hits.resize(static_cast<size_t>(std::max(0, count)));
    }
    return hits;
}

std::string TSearchIndex::Snippet(const TQuery& query, const THit& hit, const std::string& text,
                                  const std::string& open, const std::string& close, int tokens)
{
    if (!query.Match.empty()) {
        try {
            TIndexShard& s = *shards_.front();
            s.Exec(
                "CREATE VIRTUAL TABLE IF NOT EXISTS temp.snip USING fts5(sender, recipient, "
                "subject, body, tokenize='kestro'); DELETE FROM temp.snip;");
            TStmt put(s.Db(),
                      "INSERT INTO temp.snip(rowid, sender, recipient, subject, body) "
                      "VALUES(1, ?1, ?2, ?3, ?4)",
                      s.Damaged());
            put.Bind(1, hit.From + " " + hit.FromAddr).Bind(2, hit.To + " " + hit.ToAddr);
            put.Bind(3, hit.Subject).Bind(4, text).Run();
            TStmt get(s.Db(),
                      "SELECT snippet(snip, 3, ?2, ?3, '...', ?4) FROM temp.snip WHERE snip "
                      "MATCH ?1",
                      s.Damaged());
            get.Bind(1, query.Match)
                .Bind(2, open)
                .Bind(3, close)
                .Bind(4, std::clamp(tokens, 1, 64));
            if (get.Step()) return CollapseBlanks(get.Text(0));
        } catch (const ESearchError&) {
            // No snippet is no reason to fail the search; the start of the text stands in.
        }
    }
    // The first words of the text.
    std::string start = CollapseBlanks(text);
    size_t at = 0;
    for (int words = 0; at < start.size() && words < tokens; ++words) {
        at = start.find(' ', at + 1);
        if (at == std::string::npos) at = start.size();
    }
    return at < start.size() ? start.substr(0, at) + "..." : start;
}
std::string TSearchIndex::HitText(const TIndexArea& area, const THit& hit)
{
    try {
        if (!snippetBase_ || snippetArea_ != area.Tag) {
            snippetBase_.reset();
            auto base = std::make_unique<ftn::TMsgBase>();
            OpenBase(*base, area, setup_);
            snippetBase_ = std::move(base);
            snippetArea_ = area.Tag;
        }
        const int p = FindByStableId(*snippetBase_, hit.StableId, hit.Number);
        if (p <= 0) return "";
        return IndexedText(*snippetBase_->GotoMsg(p));
    } catch (const std::exception&) {
        snippetBase_.reset();
        return "";
    }
}

int TSearchIndex::CompleteAreas()
{
    int64_t n = 0;
    for (const auto& s : shards_)
        n += s->Count("SELECT count(*) FROM areas WHERE signature IS NOT NULL");
    return static_cast<int>(n);
}

int TSearchIndex::KnownAreas()
{
    int64_t n = 0;
    for (const auto& s : shards_) n += s->Count("SELECT count(*) FROM areas");
    return static_cast<int>(n);
}

int64_t TSearchIndex::MessageCount()
{
    int64_t n = 0;
    for (const auto& s : shards_) n += s->Count("SELECT count(*) FROM msgs WHERE area IS NOT NULL");
    return n;
}

int64_t TSearchIndex::TextBytes()
{
    int64_t n = 0;
    for (const auto& s : shards_)
        n += s->Count("SELECT total(bytes) FROM msgs WHERE area IS NOT NULL");
    return n;
}

}  // namespace search
