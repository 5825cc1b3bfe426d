#include "viewer/foundation/playlistdb.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "core/base/perf_log.h"
#include "viewer/foundation/sqlite_store.h"

namespace foundation::playlistdb {
namespace {

// The foreign-key setting is the connection's and has no effect inside a transaction, so it
// comes before the tables. The playlists are changed on the UI thread, a removal or a reorder
// at a time: the write-ahead log makes each such commit an append instead of a journal
// written, synced and deleted.
constexpr foundation::Schema kSchema = {
    "PRAGMA foreign_keys=ON",
    "CREATE TABLE IF NOT EXISTS playlists(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, pos INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, list_id INTEGER NOT NULL REFERENCES playlists(id) "
    "ON DELETE CASCADE, pos INTEGER NOT NULL, path TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_items_list_pos ON items(list_id, pos);",
    true,
};

struct Store {
  std::mutex mutex;
  sqlite3* db = nullptr;
  bool tried = false;
};

Store& S() {
  static Store store;
  return store;
}

void EnsureOpenLocked(Store& s) {
  if (s.tried) return;
  s.tried = true;
  s.db = foundation::OpenDb(L"playlist.db", "playlist", kSchema);
}

// The helpers below run with the store's mutex held.
std::int64_t IdOf(sqlite3* db, const std::string& name) {
  if (!db || name.empty()) return -1;
  foundation::Statement st(db, "SELECT id FROM playlists WHERE name = ?");
  if (!st.ok() || !st.BindText(1, name) || st.Step() != SQLITE_ROW) return -1;
  return st.ColumnInt64(0);
}

bool NameTakenByOther(sqlite3* db, const std::string& name, std::int64_t excludeId) {
  foundation::Statement st(db, "SELECT 1 FROM playlists WHERE name = ? AND id <> ?");
  return st.ok() && st.BindText(1, name) && st.BindInt64(2, excludeId) && st.Step() == SQLITE_ROW;
}

std::wstring UniqueName(sqlite3* db, const std::wstring& name, std::int64_t excludeId) {
  if (!NameTakenByOther(db, foundation::ToUtf8(name), excludeId)) return name;
  for (int n = 2;; ++n) {
    std::wstring candidate = name + L" (" + std::to_wstring(n) + L")";
    if (!NameTakenByOther(db, foundation::ToUtf8(candidate), excludeId)) return candidate;
  }
}

}  // namespace

void EnsureOpen() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
}

bool IsOpen() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.db != nullptr;
}

void CloseForTesting() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.db) sqlite3_close(s.db);
  s.db = nullptr;
  s.tried = false;
}

std::vector<Playlist> LoadAll() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  std::vector<Playlist> out;
  if (!s.db) return out;
  std::vector<std::int64_t> ids;
  {
    foundation::Statement st(s.db, "SELECT id, name FROM playlists ORDER BY pos, id");
    while (st.ok() && st.Step() == SQLITE_ROW) {
      std::wstring name = st.ColumnText(1);
      if (name.empty()) continue;
      ids.push_back(st.ColumnInt64(0));
      out.push_back({std::move(name), {}});
    }
  }
  foundation::Statement items(s.db, "SELECT path FROM items WHERE list_id = ? ORDER BY pos, id");
  if (!items.ok()) return out;
  for (size_t i = 0; i < ids.size(); ++i) {
    items.Reset();
    items.BindInt64(1, ids[i]);
    while (items.Step() == SQLITE_ROW) {
      std::wstring path = items.ColumnText(0);
      if (!path.empty()) out[i].items.push_back(std::move(path));
    }
  }
  return out;
}

std::wstring Create(const std::wstring& name) {
  if (foundation::ToUtf8(name).empty()) return {};
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  if (!s.db) return {};
  foundation::Transaction tx(s.db);
  if (!tx.began()) {
    perf::Log("playlist", "create FAIL");
    return {};
  }
  const std::wstring unique = UniqueName(s.db, name, -1);
  {
    foundation::Statement st(
        s.db, "INSERT INTO playlists(name, pos) VALUES(?, (SELECT COALESCE(MAX(pos), -1) + 1 FROM playlists))");
    if (!st.ok() || !st.BindText(1, foundation::ToUtf8(unique)) || st.Step() != SQLITE_DONE) {
      tx.Rollback();
      perf::Log("playlist", "create FAIL");
      return {};
    }
  }
  if (!tx.Commit()) {
    perf::Log("playlist", "create FAIL");
    return {};
  }
  return unique;
}

bool Delete(const std::wstring& name) {
  const std::string utf8 = foundation::ToUtf8(name);
  if (utf8.empty()) return false;
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  if (!s.db) return false;
  foundation::Statement st(s.db, "DELETE FROM playlists WHERE name = ?");
  return st.ok() && st.BindText(1, utf8) && st.Step() == SQLITE_DONE && sqlite3_changes(s.db) > 0;
}

std::wstring Rename(const std::wstring& oldName, const std::wstring& newName) {
  if (foundation::ToUtf8(newName).empty()) return {};
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  if (!s.db) return {};
  foundation::Transaction tx(s.db);
  if (!tx.began()) return {};
  const std::int64_t id = IdOf(s.db, foundation::ToUtf8(oldName));
  if (id < 0) return {};
  const std::wstring unique = UniqueName(s.db, newName, id);
  {
    foundation::Statement st(s.db, "UPDATE playlists SET name = ? WHERE id = ?");
    if (!st.ok() || !st.BindText(1, foundation::ToUtf8(unique)) || !st.BindInt64(2, id) || st.Step() != SQLITE_DONE) {
      return {};
    }
  }
  return tx.Commit() ? unique : std::wstring();
}

int AddItems(const std::wstring& name, const std::vector<std::wstring>& paths) {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  if (!s.db) return -1;
  foundation::Transaction tx(s.db);
  if (!tx.began()) return -1;
  const std::int64_t id = IdOf(s.db, foundation::ToUtf8(name));
  if (id < 0) return -1;
  std::unordered_set<std::string> present;
  {
    foundation::Statement st(s.db, "SELECT path FROM items WHERE list_id = ?");
    if (!st.ok() || !st.BindInt64(1, id)) return -1;
    while (st.Step() == SQLITE_ROW) present.insert(st.ColumnBytes(0));
  }
  std::int64_t next = 0;
  {
    foundation::Statement st(s.db, "SELECT COALESCE(MAX(pos), -1) + 1 FROM items WHERE list_id = ?");
    if (!st.ok() || !st.BindInt64(1, id) || st.Step() != SQLITE_ROW) return -1;
    next = st.ColumnInt64(0);
  }
  foundation::Statement insert(s.db, "INSERT INTO items(list_id, pos, path) VALUES(?, ?, ?)");
  if (!insert.ok()) return -1;
  int count = 0;
  for (const std::wstring& path : paths) {
    const std::string utf8 = foundation::ToUtf8(path);
    if (utf8.empty() || present.count(utf8)) continue;
    insert.Reset();
    if (!insert.BindInt64(1, id) || !insert.BindInt64(2, next) || !insert.BindText(3, utf8) ||
        insert.Step() != SQLITE_DONE) {
      return -1;
    }
    present.insert(utf8);
    ++next;
    ++count;
  }
  return tx.Commit() ? count : -1;
}

bool RemoveItemAt(const std::wstring& name, std::int64_t index, const std::wstring* expectedPath) {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  if (!s.db || index < 0) return false;
  foundation::Transaction tx(s.db);
  if (!tx.began()) return false;
  const std::int64_t id = IdOf(s.db, foundation::ToUtf8(name));
  if (id < 0) return false;
  std::int64_t itemId = 0;
  {
    foundation::Statement st(s.db, "SELECT id, path FROM items WHERE list_id = ? ORDER BY pos, id LIMIT 1 OFFSET ?");
    if (!st.ok() || !st.BindInt64(1, id) || !st.BindInt64(2, index) || st.Step() != SQLITE_ROW) return false;
    // Guards against removing another item when the list changed in between.
    if (expectedPath && foundation::ToUtf8(*expectedPath) != st.ColumnBytes(1)) return false;
    itemId = st.ColumnInt64(0);
  }
  {
    foundation::Statement del(s.db, "DELETE FROM items WHERE id = ?");
    if (!del.ok() || !del.BindInt64(1, itemId) || del.Step() != SQLITE_DONE) return false;
  }
  return tx.Commit();
}

namespace {

// Paths looked up by the bytes of a row, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Whether a row's UTF-8 is this path: ASCII compared in place, anything else converted.
bool SamePath(const std::wstring& path, std::string_view row) {
  if (path.size() == row.size()) {
    std::size_t i = 0;
    for (; i < row.size(); ++i) {
      const wchar_t c = path[i];
      const unsigned char r = static_cast<unsigned char>(row[i]);
      if (c >= 0x80 || r >= 0x80) break;
      if (static_cast<unsigned char>(c) != r) return false;
    }
    if (i == row.size()) return true;
  }
  return foundation::ToUtf8(path) == row;
}

// The items left of a removal, in the store's order: a row `known` held at its place (an index
// >= 0) is moved out of it once the removal is committed, or copied when nothing changed and
// the caller keeps its list; a row converted (-1 - its index in `read`) is moved from there.
std::vector<std::wstring> GatherLeft(const std::vector<std::ptrdiff_t>& kept, std::vector<std::wstring>& read,
                                     std::vector<std::wstring>* known, bool take) {
  std::vector<std::wstring> out;
  out.reserve(kept.size());
  for (const std::ptrdiff_t k : kept) {
    if (k < 0) {
      out.push_back(std::move(read[static_cast<std::size_t>(-1 - k)]));
    } else {
      std::wstring& from = (*known)[static_cast<std::size_t>(k)];
      out.push_back(take ? std::move(from) : from);
    }
  }
  return out;
}

// The removal of RemovePaths and RemovePathsAndRead under the store's mutex, in one
// transaction: one ordered pass over the playlist's items picks the rows to delete (and keeps
// the others' paths in order when `left` is given, each taken from `known` where that holds it
// at the row's place), one prepared statement deletes them. The items removed; 0 without such
// a playlist when `unknownIsNone`, else -1; -1 on failure.
int RemovePathsLocked(sqlite3* db, const std::wstring& name, const std::vector<std::wstring>& paths,
                      std::vector<std::wstring>* known, std::vector<std::wstring>* left, bool unknownIsNone) {
  if (!db) return -1;
  foundation::Transaction tx(db);
  if (!tx.began()) return -1;
  const std::int64_t id = IdOf(db, foundation::ToUtf8(name));
  if (id < 0) return unknownIsNone ? 0 : -1;
  std::unordered_set<std::string, TextHash, std::equal_to<>> gone;
  gone.reserve(paths.size());
  for (const std::wstring& path : paths) gone.insert(foundation::ToUtf8(path));
  std::vector<std::int64_t> ids;
  // Ten thousand items would be as many string copies, and as many frees of the caller's list
  // it replaces: the rows it holds are only noted here, and taken from it at the end.
  std::vector<std::ptrdiff_t> kept;
  std::vector<std::wstring> read;
  const std::size_t knownCount = known ? known->size() : 0;
  {
    foundation::Statement st(db, left ? "SELECT id, path FROM items WHERE list_id = ? ORDER BY pos, id"
                                      : "SELECT id, path FROM items WHERE list_id = ?");
    if (!st.ok() || !st.BindInt64(1, id)) return -1;
    int rc = SQLITE_ROW;
    for (std::size_t row = 0; (rc = st.Step()) == SQLITE_ROW; ++row) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
      const std::string_view path(text ? text : "", text ? static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1)) : 0);
      if (gone.find(path) != gone.end()) {
        ids.push_back(st.ColumnInt64(0));
      } else if (left && row < knownCount && !path.empty() && SamePath((*known)[row], path)) {
        kept.push_back(static_cast<std::ptrdiff_t>(row));
      } else if (left) {
        std::wstring wide = st.ColumnText(1);
        if (wide.empty()) continue;
        read.push_back(std::move(wide));
        kept.push_back(-static_cast<std::ptrdiff_t>(read.size()));
      }
    }
    if (rc != SQLITE_DONE) return -1;
  }
  if (ids.empty()) {
    if (left) *left = GatherLeft(kept, read, known, false);
    return 0;  // nothing to change; the transaction rolls back
  }
  foundation::Statement del(db, "DELETE FROM items WHERE id = ?");
  if (!del.ok()) return -1;
  for (std::int64_t itemId : ids) {
    del.Reset();
    if (!del.BindInt64(1, itemId) || del.Step() != SQLITE_DONE) return -1;
  }
  if (!tx.Commit()) return -1;
  if (left) *left = GatherLeft(kept, read, known, true);
  return static_cast<int>(ids.size());
}

}  // namespace

int RemovePaths(const std::wstring& name, const std::vector<std::wstring>& paths) {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  return RemovePathsLocked(s.db, name, paths, nullptr, nullptr, false);
}

int RemovePathsAndRead(const std::wstring& name, const std::vector<std::wstring>& paths,
                       std::vector<std::wstring>& known, std::vector<std::wstring>& left) {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  std::vector<std::wstring> kept;
  const int removed = RemovePathsLocked(s.db, name, paths, &known, &kept, true);
  if (removed >= 0) left = std::move(kept);
  return removed;
}

bool Reorder(const std::wstring& name, size_t from, size_t to, const std::wstring* expectedPath) {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureOpenLocked(s);
  if (!s.db) return false;
  foundation::Transaction tx(s.db);
  if (!tx.began()) return false;
  const std::int64_t id = IdOf(s.db, foundation::ToUtf8(name));
  if (id < 0) return false;
  std::vector<std::int64_t> order;
  std::string fromPath;
  {
    foundation::Statement st(s.db, "SELECT id, path FROM items WHERE list_id = ? ORDER BY pos, id");
    if (!st.ok() || !st.BindInt64(1, id)) return false;
    while (st.Step() == SQLITE_ROW) {
      if (order.size() == from) fromPath = st.ColumnBytes(1);
      order.push_back(st.ColumnInt64(0));
    }
  }
  if (from >= order.size() || to >= order.size()) return false;
  if (expectedPath && foundation::ToUtf8(*expectedPath) != fromPath) return false;
  if (from == to) return true;  // nothing to change; the transaction rolls back
  const std::int64_t moved = order[from];
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
  foundation::Statement update(s.db, "UPDATE items SET pos = ? WHERE id = ?");
  if (!update.ok()) return false;
  for (size_t i = 0; i < order.size(); ++i) {
    update.Reset();
    if (!update.BindInt64(1, static_cast<std::int64_t>(i)) || !update.BindInt64(2, order[i]) ||
        update.Step() != SQLITE_DONE) {
      return false;
    }
  }
  return tx.Commit();
}

}  // namespace foundation::playlistdb
