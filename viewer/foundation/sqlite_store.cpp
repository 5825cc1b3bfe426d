#include "viewer/foundation/sqlite_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/fs/safe_file.h"
#include "platform/text/text.h"

namespace foundation {

std::wstring DbPath(const wchar_t* fileName) {
  const std::wstring dir = plat::AppDataDir();
  if (dir.empty()) return {};
  plat::CreateFolders(dir);
  return dir + L"/" + fileName;
}

namespace {

bool IsDamage(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// A name that is there but is no file (a folder, a FIFO) can never hold the store.
bool IsNonFile(const std::string& os) {
  struct stat st {};
  return lstat(os.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

// A store that is not there yet, or an empty file (an empty database), holds nothing yet.
bool IsNewStore(const std::string& os) {
  struct stat st {};
  return lstat(os.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0);
}

// A file with content that does not begin with the database mark. Seen before the library
// opens it: the library would drop a log beside a file that is not in log mode, and the log is
// to go aside with the file.
bool LacksDatabaseMark(const std::string& os) {
  static constexpr char kMark[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  const int fd = open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char head[16];
  const ssize_t n = pread(fd, head, sizeof head, 0);
  close(fd);
  return n > 0 && (n < static_cast<ssize_t>(sizeof head) || std::memcmp(head, kMark, sizeof head) != 0);
}

int SyncLevel(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int level = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    level = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return level;
}

// The tables in one transaction: one commit for the whole schema instead of one per
// statement. The result is the schema's own, not the rollback's. Creating a new store
// commits without waiting for the disk: the file holds only the empty tables, which every
// open makes again, and a store torn by a crash is set aside and started afresh; the
// connection is back at its own level before anything of the user's is written.
int CreateTables(sqlite3* db, const char* tables, bool newStore) {
  const int level = newStore ? SyncLevel(db) : -1;
  if (level > 0) sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, tables, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  if (level > 0) {
    const std::string back = "PRAGMA synchronous=" + std::to_string(level);
    if (sqlite3_exec(db, back.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR;
  }
  return rc;
}

// The write-ahead log with NORMAL syncs, or the file's own journal with its full syncs where
// the log cannot be had (a file system without shared memory, a store another process holds);
// only a damaged file fails here.
int UseWriteAheadLog(sqlite3* db, const char* tag) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
  std::string mode;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      if (const unsigned char* text = sqlite3_column_text(st, 0)) mode = reinterpret_cast<const char*>(text);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(st);
  if (IsDamage(rc)) return rc;
  for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (mode != "wal") {
    perf::Log(tag, "db journal stays %s (%s)", mode.empty() ? "as it was" : mode.c_str(), sqlite3_errstr(rc));
    return SQLITE_OK;
  }
  return sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

// Opens and runs the schema; null on failure with the failing step's result in *rc and
// whether the open itself failed in *openFailed.
sqlite3* TryOpen(const std::string& os, const Schema& schema, const char* tag, int* rc, bool* openFailed) {
  const bool newStore = IsNewStore(os);
  sqlite3* db = nullptr;
  *rc = sqlite3_open(os.c_str(), &db);
  *openFailed = *rc != SQLITE_OK;
  if (*openFailed) {
    if (db) sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  *rc = schema.connection ? sqlite3_exec(db, schema.connection, nullptr, nullptr, nullptr) : SQLITE_OK;
  if (*rc == SQLITE_OK && schema.wal) *rc = UseWriteAheadLog(db, tag);
  // A file that is not a database opens fine and fails here: without its tables the
  // store could only fail later, statement by statement.
  if (*rc == SQLITE_OK) *rc = CreateTables(db, schema.tables, newStore);
  if (*rc != SQLITE_OK) {
    // A store that failed is left as it is: no checkpoint folds its log into it on the way
    // out (and removes the log), so a damaged file goes aside together with its log.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Keeps the damaged store under a new name, never deleting it, so a fresh one can start.
bool SetAside(const std::wstring& path, const char* tag, const char* why) {
  std::wstring as;
  if (!plat::SetAsideDamaged(path, &as)) {
    perf::Log(tag, "db damaged (%s) and could not be set aside", why);
    return false;
  }
  perf::Log(tag, "db damaged (%s) — set aside as %s, fresh store", why, plat::WideToUtf8(as).c_str());
  return true;
}

}  // namespace

sqlite3* OpenDb(const wchar_t* fileName, const char* tag, const Schema& schema) {
  const std::wstring path = DbPath(fileName);
  if (path.empty()) return nullptr;
  const std::string os = plat::PathToOs(path);
  if (IsNonFile(os)) SetAside(path, tag, "not a file");
  else if (LacksDatabaseMark(os)) SetAside(path, tag, sqlite3_errstr(SQLITE_NOTADB));
  int rc = SQLITE_OK;
  bool openFailed = false;
  sqlite3* db = TryOpen(os, schema, tag, &rc, &openFailed);
  if (!db && IsDamage(rc) && SetAside(path, tag, sqlite3_errstr(rc)))
    db = TryOpen(os, schema, tag, &rc, &openFailed);
  if (!db) {
    perf::Log(tag, openFailed ? "db open failed — disabled" : "db schema failed — disabled");
    return nullptr;
  }
  perf::Log(tag, "db ready");
  return db;
}

bool Exec(sqlite3* db, const char* sql) {
  if (!db) return false;
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

Statement::Statement(sqlite3* db, const char* sql) {
  if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

bool Statement::BindText(int index, const std::string& utf8) {
  return stmt_ && sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) ==
                      SQLITE_OK;
}

bool Statement::BindInt64(int index, std::int64_t value) {
  return stmt_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

int Statement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::wstring Statement::ColumnText(int column) const {
  if (!stmt_) return {};
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  return FromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

std::string Statement::ColumnBytes(int column) const {
  if (!stmt_) return {};
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::ColumnInt64(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

Transaction::Transaction(sqlite3* db) : db_(db) {
  began_ = open_ = Exec(db, "BEGIN IMMEDIATE");
}

Transaction::~Transaction() { Rollback(); }

bool Transaction::Commit() {
  if (!open_) return false;
  if (Exec(db_, "COMMIT")) {
    open_ = false;
    return true;
  }
  Rollback();
  return false;
}

void Transaction::Rollback() {
  if (!open_) return;
  open_ = false;
  if (db_) Exec(db_, "ROLLBACK");
}

std::string ToUtf8(const std::wstring& text) {
  const size_t nul = text.find(L'\0');
  return plat::WideToUtf8(nul == std::wstring::npos ? std::wstring_view(text) : std::wstring_view(text).substr(0, nul));
}

std::wstring FromUtf8(const unsigned char* text, int bytes) {
  if (!text || bytes <= 0) return {};
  return plat::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)));
}

}  // namespace foundation
