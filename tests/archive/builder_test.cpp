// The builder family of the C interface: its arguments, settings, staging and results.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "archive/api/builder_handle.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace zipwtest;
using vzltest::W;

namespace {

struct BuilderCloser {
  void operator()(VZL_Builder_t* b) const { VZL_ReleaseBuilder(b); }
};
using BuilderPtr = std::unique_ptr<VZL_Builder_t, BuilderCloser>;

// Failures are recorded with EXPECT, since ASSERT returns without a value and cannot be used in a
// function that returns one. The returned pointer owns the builder and releases it at the end of
// its scope.
BuilderPtr NewBuilder(VZL_Lib_t* lib, const std::string& out, int32_t format = VZL_FORMAT_ZIP) {
  VZL_Builder_t* b = nullptr;
  EXPECT_EQ(VZL_CreateBuilder(lib, format, W(out).c_str(), &b), VZL_S_OK);
  return BuilderPtr(b);
}

std::string LastMessage() { return VrellZip::ToUtf8(VZL_GetLastErrorMessage()); }

int32_t StopAtOnce(void*, const VZL_Progress*) { return 1; }

}  // namespace

// Stored values are checked through s, a reference into the handle, so a setter's effect is
// visible at once. The defaults are read before any setter runs. Return code and stored value are
// separate matters: encryption 9 answers 0 but stores 0, while zip method 5 is an error and leaves
// the earlier 2 in place.
TEST(Builder, SettersStoreWhatTheirTablesSay) {
  auto lib = vzltest::NewLib();
  const std::string dir = testenv::MakeTempDir("bset");
  BuilderPtr b = NewBuilder(lib.get(), dir + "/a.zip");
  const VrellZip::ArchiveCreateSettings& s = b->settings;
  EXPECT_EQ(s.level, 5);
  EXPECT_EQ(s.solid, -1);
  EXPECT_EQ(s.vipMethod, 8);
  EXPECT_EQ(s.publicFormat, VZL_FORMAT_ZIP);
  struct Level {
    int32_t in, stored;
  } levels[] = {{4, 5}, {9, 9}, {0, 0}, {-1, 5}, {7, 7}};
  // The rows run in order on one builder: 0 is stored just before -1, so the 5 expected for -1
  // must have been written and is not the old value.
  for (const Level& l : levels) {
    EXPECT_EQ(VZL_BuilderSetLevel(b.get(), l.in), 0);
    EXPECT_EQ(s.level, l.stored) << l.in;
  }
  struct Solid {
    int32_t solid;
    int64_t block;
    int32_t stored;
  } solids[] = {{1, 1, 20}, {1, 3, 20}, {1, 0x100000000ll, 32}, {1, 1ll << 40, 36}, {1, -5, -1}, {0, 12345, 0}};
  // In these rows the stored number follows the block size's power of two, held within 20 to 36:
  // 0x100000000 is 1 << 32 and gives 32, 1 << 40 is held to 36, and 1 and 3 are raised to 20. A
  // negative size gives -1, the default, and solid 0 ignores the size.
  for (const Solid& t : solids) {
    EXPECT_EQ(VZL_BuilderSetSolid(b.get(), t.solid, t.block), 0);
    EXPECT_EQ(s.solid, t.stored) << t.solid << " " << t.block;
  }
  EXPECT_EQ(VZL_BuilderSetZipMethod(b.get(), 2), 0);
  EXPECT_EQ(VZL_BuilderSetZipMethod(b.get(), 5), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), "invalid VZL_ZipMethod");
  EXPECT_EQ(s.zipMethod, 2);
  EXPECT_EQ(VZL_BuilderSetEncryption(b.get(), 9, nullptr), 0);
  EXPECT_EQ(s.encryption, 0);
  EXPECT_EQ(VZL_BuilderSetEncryption(b.get(), 3, L"pw"), 0);
  EXPECT_EQ(s.encryption, 3);
  EXPECT_EQ(s.password, L"pw");
  EXPECT_EQ(VZL_BuilderSetSplitSize(b.get(), 1000), VZL_E_INVALIDARG);
  EXPECT_EQ(VZL_BuilderSetSplitSize(b.get(), 65536), 0);
  EXPECT_EQ(s.splitSize, 65536u);
  EXPECT_EQ(VZL_BuilderSetEncryptHeader(b.get(), 7), 0);
  EXPECT_TRUE(s.encryptHeaders);
  EXPECT_EQ(VZL_BuilderSetThreadCount(b.get(), 100), 0);
  EXPECT_EQ(s.threads, 100);
  EXPECT_EQ(VZL_BuilderSetComment(b.get(), nullptr), 0);
  EXPECT_EQ(s.comment, L"");
}

TEST(Builder, ArgumentChecksAnswerWithTheirMessages) {
  auto lib = vzltest::NewLib();
  const std::string dir = testenv::MakeTempDir("bargs");
  // Starts as a non-null value so that the check below proves that the failed create writes null.
  VZL_Builder_t* out = reinterpret_cast<VZL_Builder_t*>(1);
  EXPECT_EQ(VZL_CreateBuilder(lib.get(), VZL_FORMAT_RAR, W(dir + "/a.rar").c_str(), &out), VZL_E_UNSUPPORTED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(LastMessage(), "format not supported by builder");
  EXPECT_EQ(VZL_CreateBuilder(nullptr, VZL_FORMAT_ZIP, L"x", &out), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), "null VZL_Lib handle");
  EXPECT_EQ(VZL_CreateBuilder(lib.get(), VZL_FORMAT_ZIP, nullptr, &out), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), "null output_path or out_builder");
  BuilderPtr vip = NewBuilder(lib.get(), dir + "/a.vip", VZL_FORMAT_VIP);
  EXPECT_EQ(vip->settings.format, VrellZip::kCreateVip);
  EXPECT_EQ(VZL_BuilderCommit(nullptr), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), "null VZL_Builder handle");

  BuilderPtr b = NewBuilder(lib.get(), dir + "/a.zip");
  // Both kinds of slash separate segments, and .. is refused in first, middle and last place. Null
  // data is refused here with a length of 3, while the staging test adds an empty entry with null
  // and 0.
  struct Case {
    const wchar_t* path;
    const void* data;
    uint64_t size;
    int32_t code;
    const char* message;
  } cases[] = {
      {L"a/../b.txt", "x", 1, VZL_E_INVALIDARG, "archive_path may not contain '..' segments"},
      {L"..", "x", 1, VZL_E_INVALIDARG, "archive_path may not contain '..' segments"},
      {L"..\\x", "x", 1, VZL_E_INVALIDARG, "archive_path may not contain '..' segments"},
      {L"x/..", "x", 1, VZL_E_INVALIDARG, "archive_path may not contain '..' segments"},
      {L"//", "x", 1, VZL_E_INVALIDARG, "archive_path resolves to empty"},
      {L"", "x", 1, VZL_E_INVALIDARG, "null/empty archive_path"},
      {nullptr, "x", 1, VZL_E_INVALIDARG, "null/empty archive_path"},
      {L"d.txt", nullptr, 3, VZL_E_INVALIDARG, "null data with len>0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(VZL_BuilderAddBuffer(b.get(), c.path, c.data, c.size, 0), c.code);
    EXPECT_EQ(LastMessage(), c.message);
  }
  EXPECT_EQ(VZL_BuilderAddFile(b.get(), nullptr, L"x"), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), "null source_path");
  EXPECT_EQ(VZL_BuilderAddDirectory(b.get(), nullptr, 1), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), "null source_dir");
  // Only files take another archive path; a folder or a missing file is refused at once.
  for (const std::string& source : {dir, dir + "/missing"}) {
    EXPECT_EQ(VZL_BuilderAddFile(b.get(), W(source).c_str(), L"x/y"), VZL_E_TEMP_FILE);
    EXPECT_EQ(LastMessage(), "failed to stage source file for AddFile remap");
  }
  // Segments that only look like ".." are names.
  EXPECT_EQ(VZL_BuilderAddBuffer(b.get(), L"a..b/.../c.txt", "x", 1, 0), VZL_S_OK);
}

// Follows staged inputs from adding to release: they must survive the first commit, because the
// second one needs them again, and vanish with the builder while the source file stays as it was.
TEST(Builder, StagedInputsLandAtTheirArchivePathsAndTheStagingGoes) {
  auto lib = vzltest::NewLib();
  const std::string dir = testenv::MakeTempDir("bstage");
  // Taken after MakeTempDir, so that the test's own folder does not count as left over.
  const std::set<std::string> before = vzltest::TempNames();
  Put(dir + "/src.txt", "source bytes");
  // The read-only source lets the end of the test show that neither staging nor its removal
  // changed the file's mode or bytes.
  chmod((dir + "/src.txt").c_str(), 0444);
  BuilderPtr b = NewBuilder(lib.get(), dir + "/a.zip");
  EXPECT_EQ(VZL_BuilderAddFile(b.get(), W(dir + "/src.txt").c_str(), L"docs\\a.txt"), VZL_S_OK);
  EXPECT_EQ(VZL_BuilderAddBuffer(b.get(), L"/docs/b.txt", "buffer", 6, 116444736000000000ull + 10000000ull * 1700000000ull),
            VZL_S_OK);
  EXPECT_EQ(VZL_BuilderAddBuffer(b.get(), L"empty.txt", nullptr, 0, 0), VZL_S_OK);
  EXPECT_EQ(VZL_BuilderAddFile(b.get(), W(dir + "/src.txt").c_str(), L"top.txt"), VZL_S_OK);
  ASSERT_EQ(VZL_BuilderCommit(b.get()), VZL_S_OK) << LastMessage();
  int rc = -1;
  const nlohmann::json report = Check(dir + "/a.zip", "", "", &rc);
  EXPECT_EQ(rc, 0) << report["errors"].dump();
  const std::vector<std::string> names = EntryNames(report);
  // No call added docs/ itself; it comes from the two paths under it. A set hides duplicates, so
  // the count after it is what catches a second docs/.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"docs/", "docs/a.txt", "docs/b.txt", "empty.txt", "top.txt"}));
  EXPECT_EQ(names.size(), 5u);  // docs/ once
  EXPECT_EQ((*EntryNamed(report, "docs/b.txt"))["ntfs_mtime"], 116444736000000000ull + 10000000ull * 1700000000ull);
  // A second commit rewrites the archive from the same inputs.
  ASSERT_EQ(VZL_BuilderCommit(b.get()), VZL_S_OK) << LastMessage();
  // The staging still exists after two commits; the release below is what removes it.
  EXPECT_NE(vzltest::TempNames(), before);
  b.reset();
  EXPECT_EQ(vzltest::TempNames(), before);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/src.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(Get(dir + "/src.txt"), "source bytes");
}

// Each case has its own scope, so its builder is released before the listing at the end. That
// listing shows that an empty, a cancelled and a refused commit leave no archive behind.
TEST(Builder, CommitResultsMapToPublicCodes) {
  auto lib = vzltest::NewLib();
  const std::string dir = testenv::MakeTempDir("bcommit");
  Put(dir + "/a.txt", TextBytes(1000));
  {
    BuilderPtr b = NewBuilder(lib.get(), dir + "/none.zip");
    EXPECT_EQ(VZL_BuilderCommit(b.get()), VZL_E_INVALIDARG);
    EXPECT_EQ(LastMessage(), "Compress.NoFiles");
  }
  {
    BuilderPtr b = NewBuilder(lib.get(), dir + "/stop.zip");
    VZL_BuilderAddFile(b.get(), W(dir + "/a.txt").c_str(), nullptr);
    VZL_BuilderSetProgressCallback(b.get(), StopAtOnce, nullptr);
    // The literal does not fit in int32_t and is unsigned, so it is cast to the signed type used
    // for result codes.
    EXPECT_EQ(VZL_BuilderCommit(b.get()), static_cast<int32_t>(0xA0000017));
    EXPECT_EQ(LastMessage(), "Cancelled by user");
  }
  {
    // A tar cannot hold a password: refused before anything is written.
    BuilderPtr b = NewBuilder(lib.get(), dir + "/a.tar", VZL_FORMAT_TAR);
    VZL_BuilderAddFile(b.get(), W(dir + "/a.txt").c_str(), nullptr);
    VZL_BuilderSetEncryption(b.get(), VZL_ENCRYPT_AES256, L"secret");
    EXPECT_EQ(VZL_BuilderCommit(b.get()), VZL_E_UNSUPPORTED);
    EXPECT_EQ(LastMessage(), "This format cannot be encrypted");
  }
  {
    BuilderPtr b = NewBuilder(lib.get(), dir + "/a.vip", VZL_FORMAT_VIP);
    VZL_BuilderAddFile(b.get(), W(dir + "/a.txt").c_str(), nullptr);
    EXPECT_EQ(VZL_BuilderCommit(b.get()), VZL_S_OK) << LastMessage();
  }
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.txt", "a.vip"}));
}

namespace {
struct Seen {
  std::mutex mutex;
  int inside = 0;
  bool overlapped = false;
  uint64_t lastDone = 0;
  bool fell = false;
  int calls = 0;
};
// Detects overlapping reports. inside is raised and lowered under the mutex, but the mutex is free
// during the sleep: a second report can then enter and find inside at 2. If the lock were held
// throughout, that report would wait and the overlap would go unseen. An equal done value is
// allowed; only a smaller one sets fell.
int32_t Watch(void* user, const VZL_Progress* p) {
  Seen* s = static_cast<Seen*>(user);
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (++s->inside > 1) s->overlapped = true;
    if (p->done < s->lastDone) s->fell = true;
    s->lastDone = p->done;
    ++s->calls;
  }
  usleep(200);
  std::lock_guard<std::mutex> lock(s->mutex);
  --s->inside;
  return 0;
}
}  // namespace

TEST(Builder, ProgressReportsComeOneAtATimeAndNeverFall) {
  auto lib = vzltest::NewLib();
  const std::string dir = testenv::MakeTempDir("bprog");
  mkdir((dir + "/in").c_str(), 0755);
  // Thirty files of 20000 to 165000 bytes plus one of 13 MiB, with a thread count of 8, give
  // reports from small and large inputs a chance to meet.
  for (int i = 0; i < 30; ++i) Put(dir + "/in/f" + std::to_string(i), TextBytes(20000 + 5000 * i));
  Put(dir + "/in/big.txt", TextBytes(13 << 20));
  BuilderPtr b = NewBuilder(lib.get(), dir + "/a.zip");
  VZL_BuilderAddDirectory(b.get(), W(dir + "/in").c_str(), 1);
  VZL_BuilderSetThreadCount(b.get(), 8);
  VZL_BuilderSetLevel(b.get(), 0);
  Seen seen;
  VZL_BuilderSetProgressCallback(b.get(), Watch, &seen);
  ASSERT_EQ(VZL_BuilderCommit(b.get()), VZL_S_OK) << LastMessage();
  // More reports than small files are expected. seen is read without its mutex, which relies on no
  // report arriving once the commit has returned.
  EXPECT_GT(seen.calls, 30);
  EXPECT_FALSE(seen.overlapped);
  EXPECT_FALSE(seen.fell);
}
