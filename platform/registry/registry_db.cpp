#include "platform/registry/registry_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/folders/folders.h"
#include "platform/fs/safe_file.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/log/layer_log.h"

namespace plat::regdb {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, '', '');";

struct Connection {
  std::mutex lock;
  Db db;
  std::unordered_map<const char*, sqlite3_stmt*> cache;
};

Connection& TheConnection() {
  // Never destroyed: handles may still be closed from static destructors.
  static Connection* c = new Connection;
  return *c;
}

bool IsCorruption(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// A store that is not a database any more is kept aside under a new name, never deleted,
// and a fresh store takes its place.
void SetAside(const std::string& path) {
  std::wstring as;
  if (SetAsideDamaged(Utf8ToWide(path), &as)) {
    detail::LayerNotice("registry", "store %s was unreadable and was set aside as %s", path.c_str(),
                        WideToUtf8(as).c_str());
  } else {
    detail::LayerNotice("registry", "store %s is unreadable and could not be set aside (%s)", path.c_str(),
                        std::strerror(errno));
  }
}

// Said once per process: without a writable store nothing the program changes is kept.
std::atomic<bool> g_openFailureSaid{false};
std::atomic<bool> g_writeFailureSaid{false};

void SayCannotOpen(const std::string& path, const char* why) {
  if (g_openFailureSaid.exchange(true)) return;
  detail::LayerNotice("registry", "settings will not be kept: store %s cannot be opened (%s)", path.c_str(), why);
}

// A name that is there but is no file (a folder, a FIFO) can never hold the store.
bool IsNonFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int OpenAt(const std::string& path, sqlite3** out) {
  // Created 0600 before SQLite sees it, so the store and its WAL files are private.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SQLITE_CANTOPEN;
  close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return rc;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 0);
  rc = Exec(db, "PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA synchronous=NORMAL");
  // A process keeps its connection until it exits, so the last one seldom closes it and the
  // log is seldom folded back and removed: the next process to open the store rebuilds its
  // index from every frame the log holds (a thousand by default, 4 MB read at each start).
  // Folded back every 64 pages and cut back to 256 KiB after, the log stays small.
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA wal_autocheckpoint=64");
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA journal_size_limit=262144");
  if (rc == SQLITE_OK) {
    rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
      rc = Exec(db, kSchema);
      rc = rc == SQLITE_OK ? Exec(db, "COMMIT") : (Exec(db, "ROLLBACK"), rc);
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return rc;
  }
  *out = db;
  return SQLITE_OK;
}

LSTATUS EnsureOpen(Connection& c) {
  const long pid = static_cast<long>(getpid());
  if (c.db.db_ && c.db.pid_ != pid) {
    // A forked child must not touch its parent's connection; it is left alone, not closed.
    c.db.db_ = nullptr;
    c.cache.clear();
  }
  if (c.db.db_) return ERROR_SUCCESS;
  const std::wstring wpath = RegistryStorePath();
  if (wpath.empty()) return ERROR_REGISTRY_IO_FAILED;
  const std::string path = WideToUtf8(wpath);
  if (!CreateFolders(ConfigDir())) {
    const int e = errno;
    SayCannotOpen(path, e ? std::strerror(e) : "no configuration folder");
    return ERROR_REGISTRY_IO_FAILED;
  }
  if (IsNonFile(path)) SetAside(path);
  sqlite3* db = nullptr;
  errno = 0;
  int rc = OpenAt(path, &db);
  if (IsCorruption(rc)) {
    SetAside(path);
    errno = 0;
    rc = OpenAt(path, &db);
  }
  if (rc != SQLITE_OK) {
    const int e = errno;
    SayCannotOpen(path, e ? std::strerror(e) : sqlite3_errstr(rc));
    return MapSqlite(rc);
  }
  c.db.db_ = db;
  c.db.pid_ = pid;
  return ERROR_SUCCESS;
}

}  // namespace

Stmt::~Stmt() {
  if (s_) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

void Stmt::Bind(int i, std::int64_t v) {
  if (s_) sqlite3_bind_int64(s_, i, v);
}

void Stmt::Bind(int i, const std::string& text) {
  if (s_) sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Stmt::BindBlob(int i, const void* data, size_t size) {
  if (!s_) return;
  if (size == 0 || !data) {
    sqlite3_bind_zeroblob(s_, i, 0);
  } else {
    sqlite3_bind_blob64(s_, i, data, size, SQLITE_TRANSIENT);
  }
}

int Stmt::Step() { return s_ ? sqlite3_step(s_) : SQLITE_MISUSE; }
std::int64_t Stmt::Int(int col) const { return sqlite3_column_int64(s_, col); }

std::string Stmt::Text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  const int n = sqlite3_column_bytes(s_, col);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

const void* Stmt::Blob(int col) const { return sqlite3_column_blob(s_, col); }
size_t Stmt::Bytes(int col) const { return static_cast<size_t>(sqlite3_column_bytes(s_, col)); }

Stmt Db::Prepare(const char* sql) {
  auto& cache = TheConnection().cache;
  auto it = cache.find(sql);
  if (it != cache.end()) return Stmt(it->second);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return Stmt(nullptr);
  }
  cache.emplace(sql, s);
  return Stmt(s);
}

int Db::Begin() {
  const int rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) NoteWriteFailure(rc);
  return rc;
}

int Db::Commit() {
  const int rc = Exec(db_, "COMMIT");
  if (rc != SQLITE_OK) {
    NoteWriteFailure(rc);
    Rollback();
  }
  return rc;
}

void Db::NoteWriteFailure(int rc) {
  if ((rc & 0xFF) == SQLITE_BUSY || g_writeFailureSaid.exchange(true)) return;
  const char* file = sqlite3_db_filename(db_, "main");
  detail::LayerNotice("registry", "settings will not be kept: store %s cannot be written (%s)", file ? file : "?",
                      sqlite3_errstr(rc));
}

void Db::Rollback() {
  if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
}

Locked::Locked() {
  TheConnection().lock.lock();
  error_ = EnsureOpen(TheConnection());
}

Locked::~Locked() { TheConnection().lock.unlock(); }

Db& Locked::db() { return TheConnection().db; }

LSTATUS MapSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

std::string Fold(const std::string& utf8) {
  std::string out = utf8;
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace plat

std::wstring plat::RegistryStorePath() {
  const std::wstring dir = ConfigDir();
  return dir.empty() ? std::wstring() : dir + L"/registry.db";
}
