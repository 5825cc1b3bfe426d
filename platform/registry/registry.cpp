/*
 * Implements the registry calls on two SQL tables: keys, whose rows point to their parent's id,
 * and vals, whose rows point to their key's id. A call turns its handle into an id and an access
 * mask, checks its arguments, and only then takes Locked and runs statements on its Db. Paths are
 * split into parts and followed one parent-child lookup at a time. Work that needs several
 * statements to succeed together runs as a body of InWriteTransaction, where a failing status
 * undoes it. The set of open handles has its own mutex, which may be taken while Locked is held
 * but never the other way round.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/registry/registry_db.h"
#include "platform/text/text.h"

using plat::regdb::Db;
using plat::regdb::Fold;
using plat::regdb::kRootKeyId;
using plat::regdb::Locked;
using plat::regdb::MapSqlite;
using plat::regdb::Stmt;

// An open key: the store's id of the key and the rights it was opened with.
struct HKEY__ {
  // A row id, not a path, so a handle can outlive its key; calls then find no row and answer
  // ERROR_KEY_DELETED.
  std::int64_t id;
  REGSAM access;
};

namespace {

// Counted in wchar_t for one path component, before the conversion to UTF-8; a whole path may be
// longer.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

// Handles made by NewHandle and not yet closed. Membership decides whether a caller's pointer may
// be dereferenced.
struct LiveKeys {
  std::mutex lock;
  std::unordered_set<HKEY__*> set;
};

// The object is never destroyed, so calls made while other statics are being torn down at exit
// still find a valid mutex and set.
LiveKeys& Live() {
  static LiveKeys* live = new LiveKeys;
  return *live;
}

// A copy of the handle's fields. Once a call holds it, another thread may close and free the
// handle without affecting that call.
struct KeyRef {
  std::int64_t id = 0;
  REGSAM access = 0;
};

LSTATUS Resolve(HKEY key, KeyRef& out) {
  // The predefined root is a constant, not a pointer to an HKEY__, so it must be answered before
  // anything looks it up or dereferences it.
  if (key == HKEY_CURRENT_USER) {
    out.id = kRootKeyId;
    out.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto& live = Live();
  std::lock_guard<std::mutex> g(live.lock);
  // The lookup compares only the pointer's value; the fields are read after it is found, and under
  // the lock, so RegCloseKey cannot free them meanwhile.
  if (!key || !live.set.count(key)) return ERROR_INVALID_HANDLE;
  out.id = key->id;
  out.access = key->access;
  return ERROR_SUCCESS;
}

HKEY NewHandle(std::int64_t id, REGSAM access) {
  auto* h = new HKEY__{id, access};
  auto& live = Live();
  std::lock_guard<std::mutex> g(live.lock);
  live.set.insert(h);
  return h;
}

// A null name becomes the empty string, so a value set without a name is stored under an empty
// one.
std::string NameUtf8(const wchar_t* name) { return name ? plat::WideToUtf8(name) : std::string(); }

// Splits a key path at '\'; empty components (a trailing '\') are skipped.
bool SplitPath(const wchar_t* subKey, std::vector<std::string>& parts) {
  parts.clear();
  // No path means no parts, which Walk takes as the starting key itself.
  if (!subKey) return true;
  std::wstring_view rest(subKey);
  while (!rest.empty()) {
    const size_t cut = rest.find(L'\\');
    const std::wstring_view part = rest.substr(0, cut);
    if (part.size() > kMaxKeyNameChars) return false;
    if (!part.empty()) parts.push_back(plat::WideToUtf8(part));
    if (cut == std::wstring_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return true;
}

bool KeyExists(Db& db, std::int64_t id) {
  // The root is accepted by its id alone, without a lookup in the table.
  if (id == kRootKeyId) return true;
  Stmt s = db.Prepare("SELECT 1 FROM keys WHERE id = ?1");
  s.Bind(1, id);
  return s.Step() == SQLITE_ROW;
}

// Child of `parent` named `part`; 0 when absent, -1 on a store error.
std::int64_t FindChild(Db& db, std::int64_t parent, const std::string& part) {
  // The match is on the folded name, so spelling differences in case reach the same row. The
  // results 0 and -1 rely on row ids being positive.
  Stmt s = db.Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  s.Bind(1, parent);
  s.Bind(2, Fold(part));
  const int rc = s.Step();
  if (rc == SQLITE_ROW) return s.Int(0);
  return rc == SQLITE_DONE ? 0 : -1;
}

LSTATUS Walk(Db& db, std::int64_t start, const std::vector<std::string>& parts, std::int64_t& id) {
  // The starting id comes from a handle that may be older than a delete, so it is checked even
  // when there are no parts to follow.
  if (!KeyExists(db, start)) return ERROR_KEY_DELETED;
  id = start;
  for (const auto& part : parts) {
    const std::int64_t child = FindChild(db, id, part);
    if (child < 0) return ERROR_REGISTRY_IO_FAILED;
    if (child == 0) return ERROR_FILE_NOT_FOUND;
    // Each child becomes the next parent: if A has id 5 and its child B id 9, the path A\B moves
    // id from start to 5 to 9. After a failure id may hold a key part way down, so callers use it
    // only on success.
    id = child;
  }
  return ERROR_SUCCESS;
}

LSTATUS LiveKey(Db& db, const KeyRef& k) { return KeyExists(db, k.id) ? ERROR_SUCCESS : ERROR_KEY_DELETED; }

// Copies `text` into a caller's name buffer of *chars characters (NUL included).
LSTATUS CopyName(const std::string& utf8, wchar_t* out, DWORD* chars) {
  const std::wstring w = plat::Utf8ToWide(utf8);
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  // The name Run needs a *chars of at least 4. With 3 the call returns ERROR_MORE_DATA and leaves
  // *chars as it was; on success *chars becomes 3.
  if (w.size() + 1 > *chars) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  *chars = static_cast<DWORD>(w.size());
  return ERROR_SUCCESS;
}

// Delivers a value's type and bytes the way RegQueryValueExW does.
LSTATUS DeliverData(DWORD storedType, const void* bytes, size_t size, DWORD* type, BYTE* data,
                    DWORD* dataSize) {
  // Set before the size checks, so the caller learns the type even when the buffer turns out too
  // small.
  if (type) *type = storedType;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD need = static_cast<DWORD>(size);
  // A null buffer with a size pointer only asks for the size.
  if (!data) {
    *dataSize = need;
    return ERROR_SUCCESS;
  }
  // For an 8-byte value and a 4-byte buffer, *dataSize becomes 8 and nothing is copied, so the
  // caller can grow the buffer and retry.
  if (*dataSize < need) {
    *dataSize = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(data, bytes, need);
  *dataSize = need;
  return ERROR_SUCCESS;
}

// Deletes the values and keys below `id`; the key itself too when `self` is set.
LSTATUS DeleteBelow(Db& db, std::int64_t id, bool self) {
  // Values go first because the subtree is found through the keys rows, which the second statement
  // removes. The starting id is part of sub, so its own values go even when self is false. Callers
  // wrap both statements in one transaction.
  Stmt v = db.Prepare(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
      "DELETE FROM vals WHERE key IN sub");
  v.Bind(1, id);
  int rc = v.Step();
  if (rc != SQLITE_DONE) return MapSqlite(rc);
  // If key 5 has children 6 and 7, self set removes 5, 6 and 7; otherwise the last condition
  // spares 5.
  Stmt k = db.Prepare(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
      "DELETE FROM keys WHERE id IN sub AND (?2 OR id <> ?1)");
  k.Bind(1, id);
  k.Bind(2, self ? 1 : 0);
  rc = k.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : MapSqlite(rc);
}

// Runs `body` inside one write transaction; it commits only when `body` succeeds.
template <class F>
LSTATUS InWriteTransaction(Db& db, F&& body) {
  int rc = db.Begin();
  if (rc != SQLITE_OK) return MapSqlite(rc);
  // Checks made inside the body belong to the same transaction as its writes, so what they found
  // still holds when the writes happen.
  const LSTATUS st = body();
  if (st != ERROR_SUCCESS) {
    db.Rollback();
    return st;
  }
  rc = db.Commit();
  return rc == SQLITE_OK ? ERROR_SUCCESS : MapSqlite(rc);
}

// Writes one value of key `keyId`: an existing value keeps its spelling and its place in the
// enumeration order.
LSTATUS PutValue(Db& db, std::int64_t keyId, const std::string& name, DWORD type, const void* data,
                 std::size_t size) {
  // The conflict clause needs a unique constraint on key and fold. Because the update leaves name
  // and id alone, setting PATH after Path changes the data of the row still named Path.
  Stmt s = db.Prepare(
      "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.Bind(1, keyId);
  s.Bind(2, name);
  s.Bind(3, Fold(name));
  s.Bind(4, static_cast<std::int64_t>(type));
  s.BindBlob(5, data, size);
  const int rc = s.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : MapSqlite(rc);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef k;
  // This form, used throughout, relies on ERROR_SUCCESS being zero: any other status returns at
  // once.
  if (LSTATUS st = Resolve(key, k)) return st;
  std::vector<std::string> parts;
  if (!SplitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
  // Taken after the argument checks, so a bad handle or path fails without touching the store.
  Locked l;
  if (l.error()) return l.error();
  std::int64_t id = 0;
  // A null or empty subKey yields the key itself, giving a second handle to it with the access
  // asked for here. The handle is allocated only after this succeeds, so no error path has one to
  // free.
  if (LSTATUS st = Walk(l.db(), k.id, parts, id)) return st;
  *result = NewHandle(id, access);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass,
                        DWORD options, REGSAM access, void* securityAttributes, HKEY* result,
                        DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  std::vector<std::string> parts;
  // Unlike RegOpenKeyExW, a null subKey is refused; an empty one is accepted and opens the key
  // itself.
  if (!subKey || !SplitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  std::int64_t id = 0;
  bool created = false;
  // Lookups and inserts share one transaction, so a failure at a later component also removes the
  // parents inserted before it.
  const LSTATUS st = InWriteTransaction(db, [&]() -> LSTATUS {
    if (!KeyExists(db, k.id)) return ERROR_KEY_DELETED;
    id = k.id;
    for (const auto& part : parts) {
      std::int64_t child = FindChild(db, id, part);
      if (child < 0) return ERROR_REGISTRY_IO_FAILED;
      if (child == 0) {
        // The right is that of the starting handle and matters only at the first missing
        // component. Once a key has been created here the check has already passed, and a path
        // that exists in full opens without it.
        if (!(k.access & KEY_CREATE_SUB_KEY) && !created) return ERROR_ACCESS_DENIED;
        Stmt ins = db.Prepare("INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
        ins.Bind(1, id);
        ins.Bind(2, part);
        ins.Bind(3, Fold(part));
        const int rc = ins.Step();
        if (rc != SQLITE_DONE) return MapSqlite(rc);
        // The row id is kept per connection and describes its latest insert, so it must be read
        // before another insert runs.
        child = sqlite3_last_insert_rowid(db.raw());
        created = true;
      }
      id = child;
    }
    return ERROR_SUCCESS;
  });
  // Outputs are filled only after the commit, so no handle refers to a rolled-back key. For A\B\C
  // where only A exists, B and C are inserted and the disposition is REG_CREATED_NEW_KEY.
  if (st) return st;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(id, access);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  // The root was never allocated or put in the set, so closing it does nothing and may be
  // repeated.
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  auto& live = Live();
  {
    std::lock_guard<std::mutex> g(live.lock);
    // Erasing claims the handle: if two threads close it together, one gets here first and frees
    // it, the other gets ERROR_INVALID_HANDLE.
    if (!key || !live.set.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  // One statement reads key liveness and value, so a concurrent delete cannot split them.
  Stmt s = db.Prepare(
      "SELECT v.type, v.data FROM vals v WHERE v.key = ?1 AND v.fold = ?2");
  s.Bind(1, k.id);
  s.Bind(2, Fold(NameUtf8(valueName)));
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    // The bytes belong to the statement's current row, so they are copied out before s steps again
    // or is destroyed.
    return DeliverData(static_cast<DWORD>(s.Int(0)), s.Blob(1), s.Bytes(1), type, data, dataSize);
  }
  if (rc != SQLITE_DONE) return MapSqlite(rc);
  // Reached when no row matched; this separates a deleted key from a live key that lacks the
  // value.
  if (LSTATUS st = LiveKey(db, k)) return st;
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD dataSize) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // A null pointer is accepted with size zero, which stores an empty value.
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  if (valueName && std::wcslen(valueName) > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  const std::string name = NameUtf8(valueName);
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  return InWriteTransaction(db, [&]() -> LSTATUS {
    // Checked inside the transaction, since a value inserted for a vanished key would belong to no
    // key.
    if (!KeyExists(db, k.id)) return ERROR_KEY_DELETED;
    return PutValue(db, k.id, name, type, data, dataSize);
  });
}

namespace plat {

LSTATUS RegSetStrings(HKEY key, const std::vector<std::pair<std::wstring, std::wstring>>& values, DWORD type) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
  for (const auto& v : values)
    if (v.first.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  // An empty list succeeds once handle, right and type are checked; the store is not opened, so a
  // deleted key goes unnoticed here.
  if (values.empty()) return ERROR_SUCCESS;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  return InWriteTransaction(db, [&]() -> LSTATUS {
    if (!KeyExists(db, k.id)) return ERROR_KEY_DELETED;
    // Values are written in list order, so if two names fold alike the later text wins. A failure
    // at any entry rolls back the earlier ones.
    for (const auto& [valueName, text] : values) {
      const std::vector<BYTE> bytes = RegStringBytes(text);
      if (LSTATUS st = PutValue(db, k.id, NameUtf8(valueName.c_str()), type, bytes.data(), bytes.size())) return st;
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace plat

LSTATUS RegDeleteValueW(HKEY key, const wchar_t* valueName) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  // A single statement is atomic by itself, so no explicit transaction is opened.
  Stmt s = db.Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  s.Bind(1, k.id);
  s.Bind(2, Fold(NameUtf8(valueName)));
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return MapSqlite(rc);
  // The count describes the connection's latest completed change, so it is read before any other
  // write. Zero means nothing matched, and the next check finds out why.
  if (sqlite3_changes(db.raw()) > 0) return ERROR_SUCCESS;
  if (LSTATUS st = LiveKey(db, k)) return st;
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteKeyW(HKEY key, const wchar_t* subKey) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  std::vector<std::string> parts;
  if (!subKey || !SplitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
  // A path without components would name the handle's own key, which this call refuses to delete.
  if (parts.empty()) return ERROR_ACCESS_DENIED;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  return InWriteTransaction(db, [&]() -> LSTATUS {
    std::int64_t id = 0;
    if (LSTATUS st = Walk(db, k.id, parts, id)) return st;
    // Looks for one child, in the same transaction as the delete, so no subkey can appear between
    // the two. With none found, DeleteBelow removes just this key and its values.
    Stmt c = db.Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    c.Bind(1, id);
    const int rc = c.Step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    return DeleteBelow(db, id, true);
  });
}

LSTATUS RegDeleteTreeW(HKEY key, const wchar_t* subKey) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  std::vector<std::string> parts;
  if (!SplitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  return InWriteTransaction(db, [&]() -> LSTATUS {
    std::int64_t id = 0;
    // A null or empty subKey leaves id at the handle's key, whose values and subkeys are then
    // removed while its row remains.
    if (LSTATUS st = Walk(db, k.id, parts, id)) return st;
    // The root itself, and a key named by its handle alone, stay: only their contents go.
    return DeleteBelow(db, id, !parts.empty() && id != kRootKeyId);
  });
}

namespace {

// One row of an enumeration: the checks every enumeration makes, the row at `index` of the
// query (bound to the key's id and the index), its name copied out, then `deliver` for the rest.
template <typename F>
LSTATUS EnumRow(HKEY key, REGSAM need, DWORD index, const char* sql, wchar_t* name, DWORD* nameChars,
                F&& deliver) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  if (!(k.access & need)) return ERROR_ACCESS_DENIED;
  if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  // Tested before the query, because a deleted key would otherwise look like an empty one and
  // return ERROR_NO_MORE_ITEMS.
  if (LSTATUS st = LiveKey(db, k)) return st;
  Stmt s = db.Prepare(sql);
  s.Bind(1, k.id);
  // The index is a row offset evaluated afresh on each call. Deleting item 0 of three moves the
  // old item 1 to index 0, so a caller that deletes while counting upwards skips items.
  s.Bind(2, static_cast<std::int64_t>(index));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return MapSqlite(rc);
  // Column 0 of the query must be the name. If it does not fit, deliver does not run and the type
  // and data outputs stay untouched.
  if (LSTATUS st = CopyName(s.Text(0), name, nameChars)) return st;
  return deliver(s);
}

}  // namespace

LSTATUS RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* dataSize) {
  // The name is copied before the data, so on ERROR_MORE_DATA for the data *nameChars already
  // holds the name's length; a retry must set it back to the buffer's capacity.
  return EnumRow(key, KEY_QUERY_VALUE, index, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
                 name, nameChars, [&](Stmt& s) {
                   return DeliverData(static_cast<DWORD>(s.Int(1)), s.Blob(2), s.Bytes(2), type, data, dataSize);
                 });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved,
                      wchar_t* keyClass, DWORD* classChars, void* lastWriteTime) {
  return EnumRow(key, KEY_ENUMERATE_SUB_KEYS, index,
                 "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2", name, nameChars,
                 [&](Stmt&) -> LSTATUS {
                   // Keys have no stored class, so an empty one is reported, with its NUL written
                   // only when the buffer has room.
                   if (keyClass && classChars && *classChars) keyClass[0] = L'\0';
                   if (classChars) *classChars = 0;
                   return ERROR_SUCCESS;
                 });
}

LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* keyClass, DWORD* classChars, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* maxClassChars,
                         DWORD* values, DWORD* maxValueNameChars, DWORD* maxValueBytes,
                         DWORD* securityDescriptorBytes, void* lastWriteTime) {
  KeyRef k;
  if (LSTATUS st = Resolve(key, k)) return st;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Locked l;
  if (l.error()) return l.error();
  Db& db = l.db();
  // Counts and lengths come from one read transaction, so they describe one state.
  if (int rc = sqlite3_exec(db.raw(), "BEGIN", nullptr, nullptr, nullptr)) return MapSqlite(rc);
  // Its destructor ends the read transaction on every return below. The statements live in inner
  // scopes, so they are destroyed before it runs.
  struct EndRead {
    Db& db;
    ~EndRead() { sqlite3_exec(db.raw(), "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{db};
  if (LSTATUS st = LiveKey(db, k)) return st;
  DWORD nKeys = 0, maxKey = 0, nVals = 0, maxName = 0, maxData = 0;
  {
    Stmt s = db.Prepare("SELECT name FROM keys WHERE parent = ?1");
    s.Bind(1, k.id);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      ++nKeys;
      // Measured after conversion, because SQL length() counts code points, which need not equal
      // wchar_t units. The maximum excludes the NUL: if the longest name has 6 characters,
      // RegEnumKeyExW needs room for 7.
      maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(plat::Utf8ToWide(s.Text(0)).size()));
    }
    // The loop also ends on an error, and this keeps a partial count from being reported.
    if (rc != SQLITE_DONE) return MapSqlite(rc);
  }
  {
    // For a blob, length() gives bytes, so the data itself need not be fetched.
    Stmt s = db.Prepare("SELECT name, length(data) FROM vals WHERE key = ?1");
    s.Bind(1, k.id);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      ++nVals;
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(plat::Utf8ToWide(s.Text(0)).size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(s.Int(1)));
    }
    if (rc != SQLITE_DONE) return MapSqlite(rc);
  }
  // Outputs are written only after both scans succeed, so a failed call leaves them all as they
  // were.
  if (keyClass && classChars && *classChars) keyClass[0] = L'\0';
  if (classChars) *classChars = 0;
  if (subKeys) *subKeys = nKeys;
  if (maxSubKeyChars) *maxSubKeyChars = maxKey;
  if (maxClassChars) *maxClassChars = 0;
  if (values) *values = nVals;
  if (maxValueNameChars) *maxValueNameChars = maxName;
  if (maxValueBytes) *maxValueBytes = maxData;
  if (securityDescriptorBytes) *securityDescriptorBytes = 0;
  return ERROR_SUCCESS;
}
