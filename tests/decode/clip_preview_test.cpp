// Drawing-document previews: containers and databases built in the test with SQLite, read
// in memory and through the private temporary file, and hostile databases.
#include "core/decode/clip_preview.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <cstring>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/log_capture.h"

namespace vrellcore {
namespace {

using Bytes = std::vector<uint8_t>;

// One colour over the whole picture, so a single pixel tells which preview was decoded.
Bytes SolidPng(uint32_t w, uint32_t h, uint8_t r) {
  Bytes rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = 0;
    rgba[i + 2] = 0;
    rgba[i + 3] = 255;
  }
  return pngfix::Rgba8(w, h, rgba);
}

// w and h are what the row claims, bound apart from the blob, so a test can store a size that the
// blob does not have.
struct Preview {
  Bytes blob;
  int w, h;
};

// A database whose schema is given as SQL, with the previews inserted into CanvasPreview.
Bytes MakeDatabase(const std::string& schema, const std::vector<Preview>& previews) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  for (const Preview& p : previews) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "INSERT INTO CanvasPreview(ImageData, ImageWidth, ImageHeight) VALUES(?,?,?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the blob.
    sqlite3_bind_blob(st, 1, p.blob.data(), static_cast<int>(p.blob.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, p.w);
    sqlite3_bind_int(st, 3, p.h);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  sqlite3_int64 n = 0;
  // With flags 0 the serialized image is memory that the caller owns, so it is copied into out and
  // then released with sqlite3_free.
  unsigned char* mem = sqlite3_serialize(db, "main", &n, 0);
  Bytes out(mem, mem + n);
  sqlite3_free(mem);
  sqlite3_close(db);
  return out;
}

const char* kTable = "CREATE TABLE CanvasPreview(ImageData BLOB, ImageWidth INTEGER, ImageHeight INTEGER);";

// A chunk is an 8-byte type, the data length as 8 bytes with the highest first, then the data. For
// 40 bytes of data the length is seven zero bytes and 0x28.
void PutChunk(Bytes& f, const char type[8], const Bytes& data) {
  f.insert(f.end(), type, type + 8);
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<uint8_t>(static_cast<uint64_t>(data.size()) >> (8 * i)));
  f.insert(f.end(), data.begin(), data.end());
}

// The file header is 24 bytes, of which only the first eight are set. CHNKHead comes first, so the
// database is found by walking over another chunk, and the empty CHNKFoot follows it.
Bytes MakeClip(const Bytes& db) {
  Bytes f = {'C', 'S', 'F', 'C', 'H', 'U', 'N', 'K'};
  f.resize(24, 0);
  PutChunk(f, "CHNKHead", Bytes(40, 1));
  PutChunk(f, "CHNKSQLi", db);
  PutChunk(f, "CHNKFoot", Bytes());
  return f;
}

// Counts the entries of the private runtime folder whose names begin with xqc. Callers compare a
// count from before with one from after, since other files of that name may be there already. A
// folder that can't be opened counts as 0.
size_t TempFilesLeft() {
  const std::string dir = plat::WideToUtf8(plat::PrivateRuntimeDir());
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "xqc", 3) == 0) ++n;
    closedir(d);
  }
  return n;
}

TEST(ClipPreview, LargestPreviewInMemoryAndThroughTempFile) {
  // The largest preview is the middle row, so taking the first or the last row would fail the
  // test.
  const Bytes db = MakeDatabase(kTable, {{SolidPng(8, 4, 10), 8, 4}, {SolidPng(16, 12, 200), 16, 12},
                                         {SolidPng(4, 4, 50), 4, 4}});
  const Bytes clip = MakeClip(db);
  ImageData mem;
  {
    LogCapture log;
    ASSERT_TRUE(DecodeClipPreview(clip.data(), clip.size(), 0, 0, ScaleMode::Within, mem, nullptr));
    // The solid PNG is smaller than 1024 bytes, so whole-number division logs it as 0KB.
    EXPECT_NE(log.Text().find("clip preview db=" + std::to_string(db.size() / 1024) + "KB png=0KB via=deserialize -> 16x12"),
              std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(mem.width, 16u);
  // Decoded pixels are in BGRA order: index 2 is red, the 200 given to the 16 x 12 preview.
  EXPECT_EQ(mem.pixels[2], 200);
  const size_t before = TempFilesLeft();
  // Forces the route through the temporary file. The switch is set back before the result is
  // asserted, because a failed ASSERT leaves the test at once and would keep it on for the tests
  // that follow.
  SetClipDeserializeDisabledForTesting(true);
  ImageData file;
  bool ok;
  {
    LogCapture log;
    ok = DecodeClipPreview(clip.data(), clip.size(), 0, 0, ScaleMode::Within, file, nullptr);
    EXPECT_NE(log.Text().find("via=tempfile -> 16x12"), std::string::npos) << log.Text();
  }
  SetClipDeserializeDisabledForTesting(false);
  ASSERT_TRUE(ok);
  ASSERT_EQ(file.width, mem.width);
  ASSERT_EQ(file.height, mem.height);
  EXPECT_EQ(std::memcmp(file.pixels.get(), mem.pixels.get(), static_cast<size_t>(mem.stride) * mem.height), 0);
  // The decode must have removed its own temporary file by now.
  EXPECT_EQ(TempFilesLeft(), before);
}

TEST(ClipPreview, TempFileIsPrivate) {
  const Bytes db = MakeDatabase(kTable, {{SolidPng(2, 2, 1), 2, 2}});
  std::wstring path;
  // Unlike a full decode, this call leaves the file on disk while the handle is open, so its mode
  // can be read. The test itself closes the handle and then unlinks the path.
  sqlite3* h = OpenDatabaseViaTempFile(db.data(), db.size(), path);
  ASSERT_NE(h, nullptr);
  struct stat st {};
  ASSERT_EQ(stat(plat::WideToUtf8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // rfind with start position 0 gives 0 only when the path begins with this prefix.
  EXPECT_EQ(path.rfind(plat::PrivateRuntimeDir() + L"/xqc", 0), 0u);
  Bytes png;
  EXPECT_TRUE(ReadLargestCanvasPreview(h, png));
  sqlite3_close(h);
  unlink(plat::WideToUtf8(path).c_str());
}

TEST(ClipPreview, FindsDatabaseByChunkOrHeaderSearch) {
  const Bytes db = MakeDatabase(kTable, {{SolidPng(2, 2, 1), 2, 2}});
  Bytes clip = MakeClip(db);
  uint64_t off = 0, len = 0;
  ASSERT_TRUE(FindClipDatabase(clip.data(), clip.size(), &off, &len));
  // The 24-byte file header, the 16-byte head of CHNKHead with its 40 bytes of data, and the
  // 16-byte head of CHNKSQLi put the database at 96.
  EXPECT_EQ(off, 24u + 16 + 40 + 16);
  EXPECT_EQ(len, db.size());
  Bytes small(551, 0);
  // The magic is right here, so the refusal must come from the rest: 551 bytes without a database.
  std::memcpy(small.data(), "CSFCHUNK", 8);
  EXPECT_FALSE(FindClipDatabase(small.data(), small.size(), &off, &len));
  Bytes noMagic = clip;
  noMagic[0] = 'X';
  EXPECT_FALSE(FindClipDatabase(noMagic.data(), noMagic.size(), &off, &len));
  ImageData img;
  EXPECT_FALSE(DecodeClipPreview(noMagic.data(), noMagic.size(), 0, 0, ScaleMode::Within, img, nullptr));
  // A short CHNKSQLi chunk is not used; the header search then finds the database.
  Bytes searched = {'C', 'S', 'F', 'C', 'H', 'U', 'N', 'K'};
  searched.resize(24, 0);
  PutChunk(searched, "CHNKSQLi", Bytes(100, 0));
  // The chunk ends at 24 + 16 + 100 = 140, and five filler bytes put the database at 145, where no
  // chunk begins. Nothing follows it, so the length found must be db.size().
  const size_t at = searched.size() + 5;
  searched.resize(at, 7);
  searched.insert(searched.end(), db.begin(), db.end());
  ASSERT_TRUE(FindClipDatabase(searched.data(), searched.size(), &off, &len));
  EXPECT_EQ(off, at);
  EXPECT_EQ(len, db.size());
}

TEST(ClipPreview, LargestMustBePng) {
  const Bytes notPng(64, 0x42);
  // The second row claims 100 x 100 and so is the largest, but its blob is no PNG. The decode must
  // fail rather than fall back to the good 4 x 4 row.
  const Bytes db = MakeDatabase(kTable, {{SolidPng(4, 4, 1), 4, 4}, {notPng, 100, 100}});
  const Bytes clip = MakeClip(db);
  ImageData img;
  EXPECT_FALSE(DecodeClipPreview(clip.data(), clip.size(), 0, 0, ScaleMode::Within, img, nullptr));
  EXPECT_FALSE(img.IsValid());
}

// The database comes from an untrusted file: a view named CanvasPreview (here one whose
// query would run for a very long time) is refused, and so is a schema that cannot be
// trusted.
TEST(ClipPreview, HostileSchemasAreRefused) {
  const std::string view =
      "CREATE TABLE T(ImageData BLOB, ImageWidth INTEGER, ImageHeight INTEGER);"
      "CREATE VIEW CanvasPreview AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
      "SELECT ImageData, ImageWidth, ImageHeight FROM T, c;";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, view.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  const Bytes png = SolidPng(2, 2, 1);
  // T gets one valid preview, so the refusal can't be explained by a lack of data. The recursive
  // part of the view has no end condition, and a query that reads all its rows would not finish.
  sqlite3_prepare_v2(db, "INSERT INTO T VALUES(?, 2, 2)", -1, &st, nullptr);
  sqlite3_bind_blob(st, 1, png.data(), static_cast<int>(png.size()), SQLITE_TRANSIENT);
  sqlite3_step(st);
  sqlite3_finalize(st);
  sqlite3_int64 n = 0;
  unsigned char* mem = sqlite3_serialize(db, "main", &n, 0);
  const Bytes bytes(mem, mem + n);
  sqlite3_free(mem);
  sqlite3_close(db);
  const Bytes clip = MakeClip(bytes);
  ImageData img;
  EXPECT_FALSE(DecodeClipPreview(clip.data(), clip.size(), 0, 0, ScaleMode::Within, img, nullptr));
  // A cancelled request runs no query.
  std::atomic<uint64_t> counter{1};
  CancelToken cancel;
  cancel.hardCounter = &counter;
  // The counter is 1 and the token's start is 0, so the request is cancelled before the decode
  // begins. The database is a good one, which leaves the cancel as the only reason to fail.
  cancel.hardStart = 0;
  const Bytes good = MakeClip(MakeDatabase(kTable, {{SolidPng(2, 2, 1), 2, 2}}));
  EXPECT_FALSE(DecodeClipPreview(good.data(), good.size(), 0, 0, ScaleMode::Within, img, &cancel));
  EXPECT_FALSE(img.IsValid());
}

TEST(ClipPreview, BlobSizeLimit) {
  // 268,435,456 bytes is the largest blob taken; one more is refused.
  Bytes big(268435457, 0);
  const Bytes png = SolidPng(2, 2, 9);
  std::memcpy(big.data(), png.data(), png.size());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kTable, nullptr, nullptr, nullptr), SQLITE_OK);
  for (size_t n : {static_cast<size_t>(268435457), static_cast<size_t>(268435456)}) {
    // Each pass must find just its own row, or the blob of the pass before could be the one
    // chosen.
    sqlite3_exec(db, "DELETE FROM CanvasPreview", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO CanvasPreview VALUES(?, 2, 2)", -1, &st, nullptr);
    // SQLITE_STATIC spares a copy of 256 MiB. It needs big to stay alive and unchanged until the
    // statement is finalized.
    sqlite3_bind_blob(st, 1, big.data(), static_cast<int>(n), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    Bytes out;
    EXPECT_EQ(ReadLargestCanvasPreview(db, out), n == 268435456u) << n;
    // A refused blob must leave the output empty, not partly filled.
    EXPECT_EQ(out.size(), n == 268435456u ? n : 0u);
  }
  sqlite3_close(db);
}

}  // namespace
}  // namespace vrellcore
