#pragma once
// What the four SQLite stores share: where their files live, opening with the busy
// timeout and the schema, prepared statements with bound parameters (no text from a path
// or a name is ever part of SQL), and transactions that roll back on failure.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace foundation {

constexpr int kBusyTimeoutMs = 3000;

// <application data>/<fileName>, the folder created when missing; empty without a folder.
std::wstring DbPath(const wchar_t* fileName);

// What a store runs at every open: the connection's own settings (null for none), then its
// tables and indexes as one batch of statements, all in one transaction. A store with `wal`
// keeps a write-ahead log with synchronous=NORMAL: a commit is one append to the log, durable
// against a crash of the process and atomic against a power loss (which may lose the last
// commits, never tear one); where the log cannot be had the store keeps its rollback journal
// and the full syncs that go with it.
struct Schema {
  const char* connection;
  const char* tables;
  bool wal = false;
};

// Opens the file, sets the busy timeout and runs the schema. A store
// that is damaged (not a database, or corrupt) or a non-file at its name is set aside as
// "<name>.corrupt-<time>" and a fresh store takes its place. Any other failure closes the
// database, logs under `tag` and returns null: the store is then disabled for the run.
// Null without a log line when there is no application-data folder.
sqlite3* OpenDb(const wchar_t* fileName, const char* tag, const Schema& schema);

// One store's database behind its own mutex. A failed open disables the store for the
// run; Close makes it openable again.
struct Store {
  std::mutex mutex;
  sqlite3* db = nullptr;
  bool disabled = false;

  void Open(const wchar_t* fileName, const char* tag, const Schema& schema) {
    std::lock_guard<std::mutex> lock(mutex);
    if (db || disabled) return;
    db = OpenDb(fileName, tag, schema);
    disabled = db == nullptr;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex);
    if (db) sqlite3_close(db);
    db = nullptr;
    disabled = false;
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(mutex);
    return db != nullptr;
  }
};

// Runs SQL that takes no parameters; true on success.
bool Exec(sqlite3* db, const char* sql);

// Seconds since 1970-01-01 UTC.
std::int64_t NowSeconds();

// One prepared statement, finalized on scope exit.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  bool BindText(int index, const std::string& utf8);
  bool BindInt64(int index, std::int64_t value);
  // sqlite3_step's result.
  int Step();
  void Reset();
  std::wstring ColumnText(int column) const;
  std::string ColumnBytes(int column) const;
  std::int64_t ColumnInt64(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// "BEGIN IMMEDIATE" on construction; rolls back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool began() const { return began_; }
  bool Commit();
  void Rollback();

 private:
  sqlite3* db_;
  bool began_ = false;
  bool open_ = false;
};

// UTF-8 of a path or a name (the platform's one conversion, so odd bytes round-trip).
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const unsigned char* text, int bytes);

}  // namespace foundation
