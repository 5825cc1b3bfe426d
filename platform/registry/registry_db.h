#pragma once
// The registry's SQLite store: one connection per process, used under one lock, so key
// handles work from any thread. Internal to platform/registry.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace plat::regdb {

constexpr std::int64_t kRootKeyId = 1;

// A prepared statement from the connection's cache; reset and unbound when it goes away.
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return s_ != nullptr; }
  void Bind(int i, std::int64_t v);
  void Bind(int i, const std::string& text);
  void BindBlob(int i, const void* data, size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  std::int64_t Int(int col) const;
  std::string Text(int col) const;
  const void* Blob(int col) const;
  size_t Bytes(int col) const;

 private:
  sqlite3_stmt* s_;
};

class Db {
 public:
  Stmt Prepare(const char* sql);
  // BEGIN IMMEDIATE / COMMIT / ROLLBACK; Begin and Commit return an sqlite code.
  int Begin();
  int Commit();
  void Rollback();
  sqlite3* raw() const { return db_; }
  // Logs, once per process, that a write failed for a reason other than a busy store.
  void NoteWriteFailure(int rc);

  // Internal state; use the Locked guard below.
  sqlite3* db_ = nullptr;
  long pid_ = 0;
};

// Holds the process-wide store lock and an open connection (opening it on first use,
// and again in a forked child). `error()` is ERROR_SUCCESS when the store is usable.
class Locked {
 public:
  Locked();
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  LSTATUS error() const { return error_; }
  Db& db();

 private:
  LSTATUS error_;
};

// Windows error for an sqlite result code.
LSTATUS MapSqlite(int rc);

// ASCII case folding for names: key and value names compare with it.
std::string Fold(const std::string& utf8);

}  // namespace plat::regdb
