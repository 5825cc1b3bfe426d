/*
 * Keeps bookmarked paths as rows of one SQLite table, reached through a single shared Store. Open,
 * Close and IsOpen pass straight to that store; the other functions take its mutex first and then
 * test the database handle, so without an open database they report false, zero or an empty list,
 * and Clear does nothing. Paths go in as UTF-8 and come back as wide strings.
 */
#include "viewer/foundation/bookmarkdb.h"

#include <mutex>

#include "viewer/foundation/sqlite_store.h"

namespace foundation::bookmarkdb {
namespace {

constexpr foundation::Schema kSchema = {
    nullptr,
    "CREATE TABLE IF NOT EXISTS bookmarks(path TEXT PRIMARY KEY, added INTEGER NOT NULL);",
};

foundation::Store& S() {
  static foundation::Store store;
  return store;
}

// Runs a one-parameter change and tells whether it changed a row.
bool ChangePath(sqlite3* db, const char* sql, const std::string& utf8, bool withTime) {
  // The caller must hold the store's mutex: sqlite3_changes below reports on the connection's
  // latest change, whichever thread made it.
  foundation::Statement st(db, sql);
  if (!st.ok() || !st.BindText(1, utf8)) return false;
  if (withTime && !st.BindInt64(2, foundation::NowSeconds())) return false;
  // An INSERT OR IGNORE that meets a stored path also ends in SQLITE_DONE, so only the row count
  // tells a new bookmark from a duplicate.
  return st.Step() == SQLITE_DONE && sqlite3_changes(db) > 0;
}

}  // namespace

void Open() { S().Open(L"bookmark.db", "bookmark", kSchema); }
void Close() { S().Close(); }
bool IsOpen() { return S().IsOpen(); }

bool Add(const std::wstring& path) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = foundation::ToUtf8(path);
  if (!s.db || utf8.empty()) return false;
  return ChangePath(s.db, "INSERT OR IGNORE INTO bookmarks(path, added) VALUES(?, ?)", utf8, true);
}

size_t AddAll(const std::vector<std::wstring>& paths) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.db || paths.empty()) return 0;
  foundation::Transaction tx(s.db);
  if (!tx.began()) return 0;
  foundation::Statement st(s.db, "INSERT OR IGNORE INTO bookmarks(path, added) VALUES(?, ?)");
  if (!st.ok()) return 0;
  // One time for the whole batch: its rows tie on added, so List orders them by path.
  const std::int64_t now = foundation::NowSeconds();
  size_t added = 0;
  for (const std::wstring& path : paths) {
    const std::string utf8 = foundation::ToUtf8(path);
    if (utf8.empty()) continue;
    // SQLite refuses new bindings on a stepped statement until it is reset.
    st.Reset();
    if (!st.BindText(1, utf8) || !st.BindInt64(2, now) || st.Step() != SQLITE_DONE) return 0;
    // Three different paths, one of them already stored, give 2.
    if (sqlite3_changes(s.db) > 0) ++added;
  }
  return tx.Commit() ? added : 0;
}

bool Remove(const std::wstring& path) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = foundation::ToUtf8(path);
  if (!s.db || utf8.empty()) return false;
  return ChangePath(s.db, "DELETE FROM bookmarks WHERE path = ?", utf8, false);
}

bool Contains(const std::wstring& path) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = foundation::ToUtf8(path);
  if (!s.db || utf8.empty()) return false;
  foundation::Statement st(s.db, "SELECT 1 FROM bookmarks WHERE path = ?");
  return st.ok() && st.BindText(1, utf8) && st.Step() == SQLITE_ROW;
}

std::vector<std::wstring> List() {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::wstring> out;
  if (!s.db) return out;
  foundation::Statement st(s.db, "SELECT path FROM bookmarks ORDER BY added DESC, path ASC");
  while (st.ok() && st.Step() == SQLITE_ROW) {
    std::wstring path = st.ColumnText(0);
    if (!path.empty()) out.push_back(std::move(path));
  }
  return out;
}

void Clear() {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.db) foundation::Exec(s.db, "DELETE FROM bookmarks");
}

}  // namespace foundation::bookmarkdb
