/*
 * Finds the SQLite database inside a document, opens it and hands its largest preview to the image
 * dispatcher. DecodeClipPreview drives the steps: locate the bytes, open them in memory or, if
 * that fails, through a temporary file, restrict the connection, read the PNG under a time and
 * cancel limit, then close, delete and decode. The PNG is copied out before the connection closes,
 * so decoding needs neither the database nor the temporary file. A step that fails gives false and
 * leaves the caller's image unwritten.
 */
#include "core/decode/clip_preview.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace vrellcore {

namespace {

// The sum of what FindClipDatabase needs: 24 bytes before the first chunk, 16 of chunk header and
// a 512-byte database. It also keeps size - pos from wrapping at the start of the walk.
constexpr uint64_t kMinClipBytes = 552;
constexpr uint64_t kMinDatabaseBytes = 512;
constexpr int kMaxPreviewBytes = 268435456;  // 256 MiB
constexpr uint64_t kWritePiece = 33554432;   // 32 MiB
constexpr double kQueryTimeCapMs = 10000;
constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::atomic<bool> deserializeDisabled{false};

uint64_t Be64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

// The limits every query on a database from a file runs under: the cancel token and a
// time cap, tested every few thousand virtual-machine steps.
struct QueryGuard {
  const CancelToken* cancel;
  double startMs;
};
// A non-zero return makes SQLite interrupt the statement; sqlite3_step then yields no row, so a
// cancelled or overlong query looks like a missing preview. Time spent waiting in the token's
// yield counts towards the cap.
int QueryProgress(void* user) {
  const QueryGuard* g = static_cast<const QueryGuard*>(user);
  return (IsCancelled(g->cancel) || perf::NowMs() - g->startMs > kQueryTimeCapMs) ? 1 : 0;
}

// A database taken from an untrusted file may carry a schema built to run code through
// views, triggers or functions: the connection refuses writes to the schema, trusts no
// schema object, and loads no extension.
bool HardenConnection(sqlite3* db) {
  // SQLite writes the resulting setting back here. Starting at -1 means that a value never written
  // passes for neither the 1 nor the 0 expected below.
  int on = -1;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK || on != 1) return false;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on) != SQLITE_OK || on != 0) return false;
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  return sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// CanvasPreview must be an ordinary table (not a view or a virtual table).
bool PreviewIsTable(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_schema WHERE name = 'CanvasPreview'", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  bool ok = false;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* type = sqlite3_column_text(st, 0);
    const unsigned char* sql = sqlite3_column_text(st, 1);
    // Virtual tables are also listed with type "table", so only the text of their CREATE statement
    // tells them apart.
    ok = type && std::strcmp(reinterpret_cast<const char*>(type), "table") == 0 &&
         !(sql && sqlite3_strnicmp(reinterpret_cast<const char*>(sql), "CREATE VIRTUAL", 14) == 0);
    // A second schema entry of the same name leaves it unclear what the query would read, so it is
    // refused.
    if (ok && sqlite3_step(st) == SQLITE_ROW) ok = false;
  }
  sqlite3_finalize(st);
  return ok;
}

sqlite3* OpenDeserialized(const uint8_t* data, uint64_t length) {
  if (deserializeDisabled.load(std::memory_order_relaxed)) return nullptr;
  // The buffer has to come from SQLite's allocator, because FREEONCLOSE hands it over to the
  // connection, which frees it on close.
  unsigned char* buf = static_cast<unsigned char*>(sqlite3_malloc64(length));
  if (!buf) return nullptr;
  std::memcpy(buf, data, length);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle that needs closing, and the buffer is still ours to
    // free at this point.
    sqlite3_close(db);
    sqlite3_free(buf);
    return nullptr;
  }
  const int rc = sqlite3_deserialize(db, "main", buf, static_cast<sqlite3_int64>(length),
                                     static_cast<sqlite3_int64>(length),
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  if (rc != SQLITE_OK) {  // the buffer is freed by a failed deserialisation
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

void RemoveFile(const std::wstring& path) {
  if (!path.empty()) ::unlink(plat::PathToOs(path).c_str());
}

}  // namespace

void SetClipDeserializeDisabledForTesting(bool disabled) { deserializeDisabled.store(disabled); }

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  return plat::WideToUtf8(text);
}

// Walks the chunks first and falls back to a plain search for the SQLite header. Each chunk has an
// 8-byte name, a big-endian 64-bit length and its data: one at 24 with length 100 puts the next at
// 24 + 16 + 100 = 140.
bool FindClipDatabase(const uint8_t* data, uint64_t size, uint64_t* offset, uint64_t* length) {
  if (!data || size < kMinClipBytes || std::memcmp(data, "CSFCHUNK", 8) != 0) return false;
  uint64_t pos = 24;
  while (size - pos >= 16) {
    const uint8_t* h = data + pos;
    const uint64_t len = Be64(h + 8);
    // Compared by subtraction, since adding a huge length to pos could wrap around. It also keeps
    // pos from passing size.
    if (len > size - pos - 16) break;
    if (std::memcmp(h, "CHNKSQLi", 8) == 0) {
      if (len >= kMinDatabaseBytes && std::memcmp(h + 16, kSqliteHeader, 16) == 0) {
        *offset = pos + 16;
        *length = len;
        return true;
      }
      break;
    }
    pos += 16 + len;
  }
  // The search covers only positions with 16 bytes left, so the comparison stays inside the data.
  // The first header found decides the result; with no chunk length to go by, the database is
  // taken to run to the end of the file.
  for (uint64_t i = 24; i + 16 <= size; ++i) {
    const void* hit = std::memchr(data + i, 'S', size - 16 + 1 - i);
    if (!hit) break;
    i = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - data);
    if (std::memcmp(data + i, kSqliteHeader, 16) == 0) {
      *offset = i;
      *length = size - i;
      return *length >= kMinDatabaseBytes;
    }
  }
  return false;
}

bool ReadLargestCanvasPreview(sqlite3* db, std::vector<uint8_t>& png) {
  if (!db || !PreviewIsTable(db)) return false;
  sqlite3_stmt* st = nullptr;
  // Only the preview with the largest area is tried; if it is not a PNG, no smaller one is looked
  // at.
  if (sqlite3_prepare_v2(db, "SELECT ImageData FROM CanvasPreview ORDER BY ImageWidth*ImageHeight DESC LIMIT 1", -1,
                         &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  bool ok = false;
  // The copy may run out of memory; catching that here lets the statement still be finalized,
  // without which the connection could not close properly.
  try {
    if (sqlite3_step(st) == SQLITE_ROW) {
      const void* blob = sqlite3_column_blob(st, 0);
      const int n = sqlite3_column_bytes(st, 0);
      const uint8_t* b = static_cast<const uint8_t*>(blob);
      if (blob && n >= 8 && n <= kMaxPreviewBytes && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        png.assign(b, b + n);
        ok = true;
      }
    }
  } catch (...) {
    ok = false;
  }
  sqlite3_finalize(st);
  return ok;
}

sqlite3* OpenDatabaseViaTempFile(const uint8_t* data, uint64_t length, std::wstring& path) {
  path.clear();
  const std::wstring dir = plat::PrivateRuntimeDir();
  if (dir.empty() || dir.size() > 259) return nullptr;
  std::string name = plat::PathToOs(dir) + "/xqcXXXXXX";
  const int fd = ::mkstemp(name.data());  // 0600, a name of its own
  if (fd < 0) return nullptr;
  // From here on a file exists, so path is set before anything else can fail and the caller knows
  // what to delete.
  path = plat::PathFromOs(name);
  uint64_t done = 0;
  while (done < length) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kWritePiece, length - done));
    const ssize_t w = ::write(fd, data + done, piece);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ::close(fd);
      return nullptr;
    }
    done += static_cast<uint64_t>(w);
  }
  // A write error may surface only at close, so a failure here counts as an incomplete database.
  if (::close(fd) != 0) return nullptr;
  const std::string utf8 = WideToUtf8(path);
  sqlite3* db = nullptr;
  if (utf8.empty() || sqlite3_open_v2(utf8.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

bool DecodeClipPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                       ImageData& out, const CancelToken* cancel) {
  uint64_t off = 0, len = 0;
  if (!FindClipDatabase(data, size, &off, &len) || IsCancelled(cancel)) return false;
  std::wstring temp;
  const char* via = "deserialize";
  sqlite3* db = OpenDeserialized(data + off, len);
  if (!db) {
    via = "tempfile";
    try {
      db = OpenDatabaseViaTempFile(data + off, len, temp);
    } catch (...) {
      db = nullptr;
    }
    if (!db) {
      RemoveFile(temp);
      return false;
    }
  }
  std::vector<uint8_t> png;
  bool found = false;
  // The restrictions go on before the first query, as preparing a statement already makes SQLite
  // read the schema.
  if (HardenConnection(db)) {
    QueryGuard guard{cancel, perf::NowMs()};
    sqlite3_progress_handler(db, 4096, QueryProgress, &guard);
    found = ReadLargestCanvasPreview(db, png);
    // The handler points at guard on the stack, so it is removed before guard goes out of scope.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
  }
  sqlite3_close(db);
  // After an in-memory open temp is empty and nothing is deleted.
  RemoveFile(temp);
  if (!found || png.empty() || IsCancelled(cancel)) return false;
  ImageData img;
  if (!LoadImageFromMemory(png.data(), png.size(), maxW, maxH, mode, img, nullptr, cancel, L"png")) return false;
  perf::Log("decode", "clip preview db=%zuKB png=%zuKB via=%s -> %ux%u", static_cast<size_t>(len / 1024),
            png.size() / 1024, via, img.width, img.height);
  out = std::move(img);
  return true;
}

}  // namespace vrellcore
