/*
 * Keeps the list of recently opened paths in one SQLite table, keyed by the path as UTF-8. Touch
 * adds or refreshes a path and trims the table, List reads it newest first, and Remove and Clear
 * delete from it. These four take the store's mutex before they look at its database handle, and
 * without an open database they do nothing or return an empty list.
 */
#include "viewer/foundation/recentdb.h"

#include <mutex>

#include "viewer/foundation/sqlite_store.h"

namespace foundation::recentdb {
namespace {

// Written at every open, before its picture is up: a commit is an append to the log, not a
// journal written, synced and removed on the UI thread.
constexpr foundation::Schema kSchema = {
    nullptr,
    "CREATE TABLE IF NOT EXISTS recent(path TEXT PRIMARY KEY, last_opened INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_last ON recent(last_opened DESC);",
    true,
};

// One store for the process, constructed at the first call, so it does not depend on the order of
// static initialisation.
foundation::Store& S() {
  static foundation::Store store;
  return store;
}

}  // namespace

void Open() { S().Open(L"recent.db", "recent", kSchema); }
void Close() { S().Close(); }
bool IsOpen() { return S().IsOpen(); }

void Touch(const std::wstring& path) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = foundation::ToUtf8(path);
  // An empty path is never stored; it would otherwise become a row of its own.
  if (!s.db || utf8.empty()) return;
  {
    foundation::Statement st(s.db,
                             "INSERT INTO recent(path, last_opened) VALUES(?, ?) "
                             "ON CONFLICT(path) DO UPDATE SET last_opened = excluded.last_opened");
    if (st.ok() && st.BindText(1, utf8) && st.BindInt64(2, foundation::NowSeconds())) st.Step();
  }
  // Runs after the insert, so the path just touched counts among the newest: with 100 rows stored,
  // a new path makes 101 and the oldest goes.
  foundation::Statement prune(
      s.db, "DELETE FROM recent WHERE path NOT IN (SELECT path FROM recent ORDER BY last_opened DESC LIMIT ?)");
  if (prune.ok() && prune.BindInt64(1, kKeep)) prune.Step();
}

std::vector<std::wstring> List(int limit) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::wstring> out;
  if (!s.db) return out;
  // SQLite reads a negative LIMIT as no limit, so a negative argument returns the whole table.
  foundation::Statement st(s.db, "SELECT path FROM recent ORDER BY last_opened DESC LIMIT ?");
  if (!st.ok() || !st.BindInt64(1, limit)) return out;
  while (st.Step() == SQLITE_ROW) {
    std::wstring path = st.ColumnText(0);
    if (!path.empty()) out.push_back(std::move(path));
  }
  return out;
}

void Remove(const std::wstring& path) {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = foundation::ToUtf8(path);
  if (!s.db || utf8.empty()) return;
  foundation::Statement st(s.db, "DELETE FROM recent WHERE path = ?");
  if (st.ok() && st.BindText(1, utf8)) st.Step();
}

void Clear() {
  foundation::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.db) foundation::Exec(s.db, "DELETE FROM recent");
}

}  // namespace foundation::recentdb
