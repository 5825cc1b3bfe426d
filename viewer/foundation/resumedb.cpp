/*
 * Remembers for each container the path last shown in it, in one SQLite table with the time of the
 * update. Save writes or replaces an entry and then drops the oldest beyond kKeep, and Load looks
 * one up. The functions that read or change rows hold the store's mutex while they use the
 * database, and a closed database gives an empty, zero or false result.
 */
#include "viewer/foundation/resumedb.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "viewer/foundation/sqlite_store.h"

namespace foundation::resumedb {
namespace {

// The key is compared byte for byte: two paths that differ only in case are two containers.
constexpr foundation::Schema kSchema = {
    nullptr,
    "CREATE TABLE IF NOT EXISTS resume(container TEXT PRIMARY KEY, last_path TEXT NOT NULL, "
    "updated INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_resume_updated ON resume(updated DESC);",
};

// Constructed at the first call and shared by all functions here.
foundation::Store& S() {
  static foundation::Store store;
  return store;
}

}  // namespace

void Open() { S().Open(L"resume.db", "resume", kSchema); }
void Close() { S().Close(); }
bool IsOpen() { return S().IsOpen(); }

void Save(const std::wstring& container, const std::wstring& lastPath) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = foundation::ToUtf8(container);
  const std::string value = foundation::ToUtf8(lastPath);
  // An empty last path does not erase an entry; the earlier one stays.
  if (!s.db || key.empty() || value.empty()) return;
  {
    foundation::Statement st(s.db,
                             "INSERT INTO resume(container, last_path, updated) VALUES(?, ?, ?) "
                             "ON CONFLICT(container) DO UPDATE SET last_path = excluded.last_path, "
                             "updated = excluded.updated");
    if (st.ok() && st.BindText(1, key) && st.BindText(2, value) && st.BindInt64(3, foundation::NowSeconds())) st.Step();
  }
  // Comes after the insert, so the entry just saved has the newest time when the rows to keep are
  // chosen.
  foundation::Statement prune(
      s.db, "DELETE FROM resume WHERE container NOT IN (SELECT container FROM resume ORDER BY updated DESC LIMIT ?)");
  if (prune.ok() && prune.BindInt64(1, kKeep)) prune.Step();
}

// An empty result stands for no entry as well as for a failed query. Reading does not renew the
// time, so only Save protects an entry from being dropped.
std::wstring Load(const std::wstring& container) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = foundation::ToUtf8(container);
  if (!s.db || key.empty()) return {};
  // COLLATE BINARY also keeps a table made by an older, case-blind schema exact.
  foundation::Statement st(s.db, "SELECT last_path FROM resume WHERE container = ? COLLATE BINARY");
  if (!st.ok() || !st.BindText(1, key) || st.Step() != SQLITE_ROW) return {};
  return st.ColumnText(0);
}

std::int64_t Count() {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.db) return 0;
  foundation::Statement st(s.db, "SELECT COUNT(*) FROM resume");
  // A failed query counts as zero, so 0 does not prove that the table is empty.
  if (!st.ok() || st.Step() != SQLITE_ROW) return 0;
  return st.ColumnInt64(0);
}

bool ClearAll() {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // False when the database is not open, as well as when the delete fails.
  return s.db && foundation::Exec(s.db, "DELETE FROM resume");
}

// The buffer must hold at least kFormatBufferBytes, since its real size is not passed.
int FormatSql(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, kFormatBufferBytes, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs, so a result of kFormatBufferBytes or more
  // means that the text was cut.
  return n < 0 ? -1 : n;
}

}  // namespace foundation::resumedb
