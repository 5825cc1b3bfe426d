// SQLite, loaded when a database is first opened: the registry store (platform/registry) and
// the database inside a drawing-application document (core/decode/clip_preview.cpp). A
// program that reads no setting and meets no such document (a decode, a thumbnail run) never
// maps it, and the library would otherwise be mapped and relocated at the start of every
// run. Without the library no database opens (SQLITE_CANTOPEN, no handle), and its user
// answers as for a database it cannot open. A program that links SQLite for stores of its
// own finds the same loaded copy here.
#include <sqlite3.h>

#include <cstdarg>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Sqlite, "libsqlite3.so.0")

extern "C" {

int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
  LAZY_ENTRY(Sqlite, sqlite3_open_v2);
  if (entry) return entry(name, db, flags, vfs);
  if (db) *db = nullptr;
  return SQLITE_CANTOPEN;
}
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
FORWARD_ENTRY(Sqlite, int, sqlite3_prepare_v2,
              (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail),
              (db, sql, bytes, stmt, tail), SQLITE_MISUSE)
FORWARD_ENTRY(Sqlite, int, sqlite3_deserialize,
              (sqlite3 * db, const char* schema, unsigned char* data, sqlite3_int64 size, sqlite3_int64 buffer,
               unsigned flags),
              (db, schema, data, size, buffer, flags), SQLITE_ERROR)
FORWARD_ENTRY(Sqlite, void*, sqlite3_malloc64, (sqlite3_uint64 size), (size), nullptr)
FORWARD_VOID_ENTRY(Sqlite, sqlite3_free, (void* p), (p))
FORWARD_VOID_ENTRY(Sqlite, sqlite3_progress_handler, (sqlite3 * db, int steps, int (*handler)(void*), void* user),
                   (db, steps, handler, user))
FORWARD_ENTRY(Sqlite, int, sqlite3_strnicmp, (const char* a, const char* b, int n), (a, b, n), 1)

// The options used here are the flag options, which all take an int to set (negative leaves
// it) and an int* for the value in force.
int sqlite3_db_config(sqlite3* db, int op, ...) {
  LAZY_ENTRY(Sqlite, sqlite3_db_config);
  va_list args;
  va_start(args, op);
  const int value = va_arg(args, int);
  int* now = va_arg(args, int*);
  va_end(args);
  return entry ? entry(db, op, value, now) : SQLITE_MISUSE;
}

}  // extern "C"
