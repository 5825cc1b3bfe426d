#include "viewer/foundation/sqlite_store.h"

#include <ctime>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace sqlstore {

std::wstring DbPath(const wchar_t* fileName) {
  const std::wstring dir = plat::AppDataDir();
  if (dir.empty()) return {};
  plat::CreateFolders(dir);
  return dir + L"/" + fileName;
}

sqlite3* OpenDb(const wchar_t* fileName, const char* tag, const char* const* schema, size_t schemaCount) {
  const std::wstring path = DbPath(fileName);
  if (path.empty()) return nullptr;
  sqlite3* db = nullptr;
  if (sqlite3_open(plat::PathToOs(path).c_str(), &db) != SQLITE_OK) {
    if (db) sqlite3_close(db);
    perf::Log(tag, "db open failed — disabled");
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  for (size_t i = 0; i < schemaCount; ++i) {
    // A file that is not a database opens fine and fails here: without its tables the
    // store could only fail later, statement by statement.
    if (!Exec(db, schema[i])) {
      perf::Log(tag, "db schema failed — disabled");
      sqlite3_close(db);
      return nullptr;
    }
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

}  // namespace sqlstore
