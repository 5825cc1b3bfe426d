// Compressed single tars (.tar.gz, .tar.bz2, .tar.xz, .tar.zst): a damaged
// stream is caught by its own check, and the inner tar is never left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace ziptest;
using namespace vzltest;
namespace fs = std::filesystem;

namespace {

struct Compressor {
  const char* extension;
  const char* command;  // reads inner.tar, writes standard output
};
const Compressor kCompressors[] = {
    {"tar.gz", "gzip -c"}, {"tar.bz2", "bzip2 -c"}, {"tar.xz", "xz -c"}, {"tar.zst", "zstd -q -c"}};

// A tar of three incompressible files (so that a flipped bit changes bytes
// instead of breaking the decoder) compressed by each tool, good and damaged.
std::string MakeInner(const std::string& dir) {
  fs::create_directories(dir + "/src");
  for (int i = 0; i < 3; ++i) {
    std::string noise(150000, 0);
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    for (auto& c : noise) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    WriteFile(dir + "/src/f" + std::to_string(i) + ".bin", noise);
  }
  EXPECT_EQ(RunQuiet("{ cd " + Quote(dir + "/src") + " && tar cf ../inner.tar f0.bin f1.bin f2.bin; }"), 0);
  return dir + "/inner.tar";
}

}  // namespace

TEST(CompressedTar, ADamagedStreamFailsItsEntriesWithTheCrcCode) {
  const std::string dir = testenv::MakeTempDir("ctarcrc");
  MakeInner(dir);
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  for (const Compressor& c : kCompressors) {
    SCOPED_TRACE(c.extension);
    const std::string good = dir + "/good." + c.extension, bad = dir + "/bad." + c.extension;
    ASSERT_EQ(RunQuiet("{ " + std::string(c.command) + " " + Quote(dir + "/inner.tar") + " > " + Quote(good) + "; }"), 0);
    std::string bytes = ReadFile(good);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    WriteFile(bad, bytes);

    VZL_Archive_t* a = nullptr;
    ASSERT_EQ(VZL_OpenArchiveW(lib.get(), W(bad).c_str(), nullptr, &a), VZL_S_OK);
    struct Results {
      int total = 0, crc = 0;
    } results;
    VZL_TestArchive(
        a,
        [](void* u, const VZL_TestResult* r) {
          auto* res = static_cast<Results*>(u);
          ++res->total;
          res->crc += r->result == VZL_E_CRC ? 1 : 0;
        },
        &results);
    EXPECT_GT(results.total, 0);
    EXPECT_EQ(results.crc, results.total);
    // Nothing damaged is written as a success, and no complete damaged copy is left.
    const std::string out = dir + "/out-bad-" + c.extension;
    EXPECT_EQ(VZL_ExtractAll(a, W(out).c_str()), VZL_E_CRC);
    if (fs::exists(out)) {
      for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (e.is_regular_file()) EXPECT_NE(fs::file_size(e.path()), fs::file_size(dir + "/inner.tar")) << e.path();
      }
    }
    VZL_ArchiveClose(a);

    // The undamaged stream lists the tar's entries and extracts them whole.
    ASSERT_EQ(VZL_OpenArchiveW(lib.get(), W(good).c_str(), nullptr, &a), VZL_S_OK);
    EXPECT_EQ(VZL_ArchiveGetFormat(a), VZL_FORMAT_TAR);
    EXPECT_EQ(VZL_ArchiveGetItemCount(a), 3u);
    const std::string goodOut = dir + "/out-good-" + c.extension;
    EXPECT_EQ(VZL_ExtractAll(a, W(goodOut).c_str()), VZL_S_OK);
    EXPECT_TRUE(ReadFile(goodOut + "/f2.bin") == ReadFile(dir + "/src/f2.bin"));
    VZL_ArchiveClose(a);
  }
}

TEST(CompressedTar, TheInnerTarCopyHasNoNameAndAMissingTempFolderIsReported) {
  const std::string dir = testenv::MakeTempDir("ctarcopy");
  MakeInner(dir);
  const std::string archive = dir + "/a.tar.gz";
  ASSERT_EQ(RunQuiet("{ gzip -c " + Quote(dir + "/inner.tar") + " > " + Quote(archive) + "; }"), 0);
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  const std::set<std::string> before = TempNames();
  VZL_Archive_t* a = nullptr;
  ASSERT_EQ(VZL_OpenArchiveW(lib.get(), W(archive).c_str(), nullptr, &a), VZL_S_OK);
  EXPECT_EQ(VZL_ArchiveGetFormat(a), VZL_FORMAT_TAR);
  // Open: no named file in the private folder (a killed process leaves nothing).
  EXPECT_EQ(TempNames(), before);
  VZL_ArchiveClose(a);

  // Without a usable temporary folder the open says why instead of showing an
  // archive without its entries.
  const std::string blocker = dir + "/not-a-folder";
  WriteFile(blocker, "x");
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  ::setenv("XDG_RUNTIME_DIR", blocker.c_str(), 1);
  ::setenv("TMPDIR", blocker.c_str(), 1);
  a = nullptr;
  const int32_t rc = VZL_OpenArchiveW(lib.get(), W(archive).c_str(), nullptr, &a);
  const std::wstring message = VZL_GetLastErrorMessage();
  oldRuntime ? ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  oldTmp ? ::setenv("TMPDIR", savedTmp.c_str(), 1) : ::unsetenv("TMPDIR");
  EXPECT_EQ(rc, VZL_E_FAIL);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(message, L"no temporary copy of the inner tar can be made");
}
