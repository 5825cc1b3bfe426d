// SQLite for the host's --register and --unregister, loaded when the registry is first
// opened: a thumbnail run never opens it, and the library would otherwise be mapped and
// relocated at the start of every run. Without the library the database cannot be opened
// (SQLITE_CANTOPEN, no handle), and the registration reports its failure.
#include <sqlite3.h>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Sqlite, "libsqlite3.so.0")

extern "C" {

// These definitions bear SQLite's own names and C linkage, so callers use the ordinary API and
// land here. Each signature has to match sqlite3.h, which is included above, or the file does not
// compile. This one is written out because its fallback must clear *db besides returning a code.
int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
  LAZY_ENTRY(Sqlite, sqlite3_open_v2);
  if (entry) return entry(name, db, flags, vfs);
  // A caller may close the handle even after a failed open, so it must not be left unset; closing
  // null does nothing.
  if (db) *db = nullptr;
  return SQLITE_CANTOPEN;
}
// The last argument is the result when the entry cannot be had. Calls that should do work give
// SQLITE_MISUSE, so the caller sees a failure, while close, reset, finalize and clear_bindings
// give SQLITE_OK, so cleaning up adds no error. Column readers give null or 0, and
// sqlite3_get_autocommit gives 1, which means no transaction is open. sqlite3_errstr still gives a
// text that can be printed. A further SQLite function needs its own line here to be loaded the
// same way.
FORWARD_ENTRY(Sqlite, int, sqlite3_close, (sqlite3 * db), (db), SQLITE_OK)
FORWARD_ENTRY(Sqlite, int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_extended_result_codes, (sqlite3 * db, int on), (db, on), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_exec,
              (sqlite3 * db, const char* sql, int (*row)(void*, int, char**, char**), void* user, char** error),
              (db, sql, row, user, error), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_prepare_v3,
              (sqlite3 * db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** stmt, const char** tail),
              (db, sql, bytes, flags, stmt, tail), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_step, (sqlite3_stmt * stmt), (stmt), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_reset, (sqlite3_stmt * stmt), (stmt), SQLITE_OK)
FORWARD_ENTRY(Sqlite, int, sqlite3_finalize, (sqlite3_stmt * stmt), (stmt), SQLITE_OK)
FORWARD_ENTRY(Sqlite, int, sqlite3_clear_bindings, (sqlite3_stmt * stmt), (stmt), SQLITE_OK)
FORWARD_ENTRY(Sqlite, int, sqlite3_bind_blob64,
              (sqlite3_stmt * stmt, int i, const void* data, sqlite3_uint64 size, void (*release)(void*)),
              (stmt, i, data, size, release), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_bind_int64, (sqlite3_stmt * stmt, int i, sqlite3_int64 value), (stmt, i, value),
              SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_bind_text,
              (sqlite3_stmt * stmt, int i, const char* text, int bytes, void (*release)(void*)),
              (stmt, i, text, bytes, release), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_bind_zeroblob, (sqlite3_stmt * stmt, int i, int bytes), (stmt, i, bytes),
              SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, const void*, sqlite3_column_blob, (sqlite3_stmt * stmt, int i), (stmt, i), nullptr)
FORWARD_ENTRY(Sqlite, int, sqlite3_column_bytes, (sqlite3_stmt * stmt, int i), (stmt, i), 0)
FORWARD_ENTRY(Sqlite, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * stmt, int i), (stmt, i), 0)
FORWARD_ENTRY(Sqlite, const unsigned char*, sqlite3_column_text, (sqlite3_stmt * stmt, int i), (stmt, i), nullptr)
FORWARD_ENTRY(Sqlite, int, sqlite3_changes, (sqlite3 * db), (db), 0)
FORWARD_ENTRY(Sqlite, sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * db), (db), 0)
FORWARD_ENTRY(Sqlite, int, sqlite3_get_autocommit, (sqlite3 * db), (db), 1)
FORWARD_ENTRY(Sqlite, sqlite3_filename, sqlite3_db_filename, (sqlite3 * db, const char* schema), (db, schema),
              nullptr)
FORWARD_ENTRY(Sqlite, const char*, sqlite3_errstr, (int code), (code), "unknown error")

}  // extern "C"
