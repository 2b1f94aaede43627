#include "Sqlite.h"

#include "SearchIndex.h"
#include "SharedLibrary.h"

namespace search {

namespace {

struct TLoadedSqlite {
    TLoadedSqlite() : lib(KESTRO_SQLITE_SONAME, "the search index")
    {
        lib.Bind(api.bind_int64, "sqlite3_bind_int64");
        lib.Bind(api.bind_null, "sqlite3_bind_null");
        lib.Bind(api.bind_pointer, "sqlite3_bind_pointer");
        lib.Bind(api.bind_text, "sqlite3_bind_text");
        lib.Bind(api.busy_timeout, "sqlite3_busy_timeout");
        lib.Bind(api.clear_bindings, "sqlite3_clear_bindings");
        lib.Bind(api.close_v2, "sqlite3_close_v2");
        lib.Bind(api.column_bytes, "sqlite3_column_bytes");
        lib.Bind(api.column_double, "sqlite3_column_double");
        lib.Bind(api.column_int64, "sqlite3_column_int64");
        lib.Bind(api.column_text, "sqlite3_column_text");
        lib.Bind(api.column_type, "sqlite3_column_type");
        lib.Bind(api.config, "sqlite3_config");
        lib.Bind(api.errmsg, "sqlite3_errmsg");
        lib.Bind(api.exec, "sqlite3_exec");
        lib.Bind(api.finalize, "sqlite3_finalize");
        lib.Bind(api.free, "sqlite3_free");
        lib.Bind(api.last_insert_rowid, "sqlite3_last_insert_rowid");
        lib.Bind(api.open_v2, "sqlite3_open_v2");
        lib.Bind(api.prepare_v2, "sqlite3_prepare_v2");
        lib.Bind(api.reset, "sqlite3_reset");
        lib.Bind(api.step, "sqlite3_step");
        // SQLite counts the memory it takes under a lock of the process, which the databases
        // built side by side would wait for; the count is of no use here. It can be turned off
        // only before SQLite is first used, which is now.
        api.config(SQLITE_CONFIG_MEMSTATUS, 0);
    }
    ftn::TSharedLibrary lib;
    TSqlite api{};
};

}  // namespace

const TSqlite& Sqlite()
{
    try {
        static const TLoadedSqlite loaded;
        return loaded.api;
    } catch (const ftn::ESharedLibraryError& e) {
        throw ESearchError("Search index: " + e.Message());
    }
}

}  // namespace search
