#include "viewer/foundation/recentdb.h"

#include <mutex>

#include "viewer/foundation/sqlite_store.h"

namespace recentdb {
namespace {

constexpr sqlstore::Schema kSchema = {
    nullptr,
    "CREATE TABLE IF NOT EXISTS recent(path TEXT PRIMARY KEY, last_opened INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_last ON recent(last_opened DESC);",
};

sqlstore::Store& S() {
  static sqlstore::Store store;
  return store;
}

}  // namespace

void Open() { S().Open(L"recent.db", "recent", kSchema); }
void Close() { S().Close(); }
bool IsOpen() { return S().IsOpen(); }

void Touch(const std::wstring& path) {
  sqlstore::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = sqlstore::ToUtf8(path);
  if (!s.db || utf8.empty()) return;
  {
    sqlstore::Statement st(s.db,
                           "INSERT INTO recent(path, last_opened) VALUES(?, ?) "
                           "ON CONFLICT(path) DO UPDATE SET last_opened = excluded.last_opened");
    if (st.ok() && st.BindText(1, utf8) && st.BindInt64(2, sqlstore::NowSeconds())) st.Step();
  }
  sqlstore::Statement prune(
      s.db, "DELETE FROM recent WHERE path NOT IN (SELECT path FROM recent ORDER BY last_opened DESC LIMIT ?)");
  if (prune.ok() && prune.BindInt64(1, kKeep)) prune.Step();
}

std::vector<std::wstring> List(int limit) {
  sqlstore::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::wstring> out;
  if (!s.db) return out;
  sqlstore::Statement st(s.db, "SELECT path FROM recent ORDER BY last_opened DESC LIMIT ?");
  if (!st.ok() || !st.BindInt64(1, limit)) return out;
  while (st.Step() == SQLITE_ROW) {
    std::wstring path = st.ColumnText(0);
    if (!path.empty()) out.push_back(std::move(path));
  }
  return out;
}

void Remove(const std::wstring& path) {
  sqlstore::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string utf8 = sqlstore::ToUtf8(path);
  if (!s.db || utf8.empty()) return;
  sqlstore::Statement st(s.db, "DELETE FROM recent WHERE path = ?");
  if (st.ok() && st.BindText(1, utf8)) st.Step();
}

void Clear() {
  sqlstore::Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.db) sqlstore::Exec(s.db, "DELETE FROM recent");
}

}  // namespace recentdb
