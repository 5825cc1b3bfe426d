// Failed extractions in words and without side effects: a stream extraction hands out
// nothing of an entry that fails, every failure leaves a last error naming the entry and
// the cause, an entry too large for memory fails on its listed size before any decoding,
// a memory open whose copy cannot be made says so, and a password callback's full buffer
// is taken whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/common/password_buffer.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace ziptest;
using namespace vzltest;
namespace fs = std::filesystem;

namespace {

std::string Message() { return VrellZip::PathToOs(VZL_GetLastErrorMessage()); }

// Puts a known error in place, so that a failure that sets none shows.
void ResetLastError() {
  VZL_OpenArchiveW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(VZL_GetLastError(), VZL_E_INVALIDARG);
}

std::string Probe() { return Quote(testtool::Program("vzl-probe")); }

// A stored ZIP of good.bin and bad.bin (400 kB each); bad.bin's bytes are damaged, so
// its CRC no longer matches.
std::string MakeDamagedZip(const std::string& dir) {
  EXPECT_EQ(RunQuiet("cd " + Quote(dir) + " && head -c 400000 /dev/urandom > good.bin && head -c 400000 /dev/urandom > "
                     "bad.bin && zip -q0 d.zip good.bin bad.bin"),
            0);
  std::string zip = ReadFile(dir + "/d.zip");
  const std::string bad = ReadFile(dir + "/bad.bin");
  const size_t at = zip.find(bad.substr(0, 64));
  EXPECT_NE(at, std::string::npos);
  zip[at + 300000] = static_cast<char>(zip[at + 300000] ^ 0x5A);
  WriteFile(dir + "/d.zip", zip);
  return dir + "/d.zip";
}

}  // namespace

TEST(VzlExtractErrors, StreamExtractionWritesNothingOfAnEntryWithABadCrc) {
  const std::string dir = testenv::MakeTempDir("streamcrc");
  const std::string zip = MakeDamagedZip(dir);
  for (const char* open : {"path", "memory", "stream"}) {
    SCOPED_TRACE(open);
    int rc = -1;
    const std::string out =
        Capture(Probe() + " x " + Quote(zip) + " bad.bin --extract stream --open " + open, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out.size(), 0u);
    const std::string err =
        Capture("{ " + Probe() + " x " + Quote(zip) + " bad.bin --extract stream --open " + open + " 2>&1 >/dev/null; }");
    EXPECT_NE(err.find("0xA0000018 entry 'bad.bin' (index 1): CRC mismatch"), std::string::npos) << err;
    EXPECT_TRUE(Capture(Probe() + " x " + Quote(zip) + " good.bin --extract stream --open " + open) ==
                ReadFile(dir + "/good.bin"));
  }

  // Through the interface: no call at all for the damaged entry; whole pieces for the good one.
  auto lib = NewLib();
  auto a = Open(lib.get(), zip);
  ASSERT_TRUE(a);
  struct Count {
    uint64_t bytes = 0, calls = 0, largest = 0;
  };
  auto count = [](void* u, const void*, uint64_t n) -> int32_t {
    auto* c = static_cast<Count*>(u);
    c->bytes += n, c->calls++, c->largest = std::max(c->largest, n);
    return 0;
  };
  Count bad;
  EXPECT_EQ(VZL_ExtractItemToStream(a.get(), 1, count, &bad), VZL_E_CRC);
  EXPECT_EQ(bad.calls, 0u);
  EXPECT_EQ(VZL_GetLastError(), VZL_E_CRC);
  Count good;
  ASSERT_EQ(VZL_ExtractItemToStream(a.get(), 0, count, &good), VZL_S_OK);
  EXPECT_EQ(good.bytes, 400000u);
  EXPECT_EQ(good.calls, 7u);  // six pieces of 64 KiB and the rest
  EXPECT_EQ(good.largest, 65536u);
  // A caller's stop is the result, and said so.
  EXPECT_EQ(VZL_ExtractItemToStream(a.get(), 0, [](void*, const void*, uint64_t) -> int32_t { return 77; }, nullptr),
            77);
  EXPECT_EQ(VZL_GetLastError(), 77);
  EXPECT_EQ(Message(), "entry 'good.bin' (index 0): the write callback stopped with 77");
}

TEST(VzlExtractErrors, EveryFailureNamesTheEntryAndTheCause) {
  const std::string dir = testenv::MakeTempDir("failwords");
  const std::string zip = MakeDamagedZip(dir);
  // Names that cannot be written: leaving the destination, empty, a component over NAME_MAX.
  const std::string longName = "d/" + std::string(300, 'L') + ".txt";
  ASSERT_EQ(RunQuiet("cd " + Quote(dir) + " && python3 -c \"import tarfile,io\n"
                     "def tar(name, names):\n"
                     "  t=tarfile.open(name,'w')\n"
                     "  for n in names:\n"
                     "    d=b'payload'; i=tarfile.TarInfo(n); i.size=len(d); t.addfile(i,io.BytesIO(d))\n"
                     "  t.close()\n"
                     "tar('up.tar',['ok.txt','../../escape.txt'])\n"
                     "tar('empty.tar',['ok.txt',''])\n"
                     "tar('long.tar',['ok.txt','" + longName + "'])\n\""),
            0);
  WriteFile(dir + "/file", "a plain file where a folder should be");

  // {DEST} stands for the destination folder.
  struct Case {
    std::string archive;
    std::string dest;
    std::string message;
    int32_t code = VZL_E_FAIL;
  } cases[] = {
      {"d.zip", "out1", "extraction to '{DEST}', entry 'bad.bin' (index 1): CRC mismatch", VZL_E_CRC},
      {"up.tar", "out2", "extraction to '{DEST}', entry '../../escape.txt' (index 1): entry path leaves the destination folder"},
      {"empty.tar", "out3", "extraction to '{DEST}', entry '' (index 1): empty entry name"},
      {"long.tar", "out4", "extraction to '{DEST}', entry '" + longName + "' (index 1): file not created: File name too long"},
      {"d.zip", "file/sub", "extraction to '{DEST}': destination folder not created: Not a directory"},
  };
  auto lib = NewLib();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " -> " + c.dest);
    auto a = Open(lib.get(), dir + "/" + c.archive);
    ASSERT_TRUE(a);
    const uint32_t both[] = {0, 1};
    // All entries, and the same through a list of indices.
    for (bool all : {true, false}) {
      const std::string dest = dir + "/" + c.dest + (all ? "" : "-i");
      std::string expected = c.message;
      expected.replace(expected.find("{DEST}"), 6, dest);
      ResetLastError();
      const int32_t rc = all ? VZL_ExtractAll(a.get(), W(dest).c_str())
                             : VZL_ExtractIndices(a.get(), both, 2, W(dest).c_str(), nullptr);
      EXPECT_EQ(rc, c.code) << all;
      EXPECT_EQ(VZL_GetLastError(), c.code) << all;
      EXPECT_EQ(Message(), expected) << all;
    }
  }

  // Single entries: into memory, into a file, to a stream, out of range.
  auto a = Open(lib.get(), zip);
  ASSERT_TRUE(a);
  std::vector<char> buffer(400000);
  uint64_t got = 0;
  ResetLastError();
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 1, buffer.data(), buffer.size(), &got), VZL_E_CRC);
  EXPECT_EQ(VZL_GetLastError(), VZL_E_CRC);
  EXPECT_EQ(Message(), "entry 'bad.bin' (index 1): CRC mismatch");
  ResetLastError();
  EXPECT_EQ(VZL_ExtractItemToFile(a.get(), 1, W(dir + "/one/bad.bin").c_str()), VZL_E_CRC);
  EXPECT_EQ(Message(), "entry 'bad.bin' (index 1): CRC mismatch");
  EXPECT_FALSE(fs::exists(dir + "/one/bad.bin"));
  ResetLastError();
  EXPECT_EQ(VZL_ExtractItemToFile(a.get(), 0, W(dir + "/file/good.bin").c_str()), VZL_E_FAIL);
  EXPECT_EQ(Message(), "entry 'good.bin' (index 0): target folder not created: Not a directory");
  ResetLastError();
  EXPECT_EQ(VZL_ExtractItemToStream(a.get(), 2, [](void*, const void*, uint64_t) -> int32_t { return 0; }, nullptr),
            VZL_E_FILE_NOT_FOUND);
  EXPECT_EQ(Message(), "entry index 2: no such entry");
}

// A stream extraction holds the entry in memory before it writes: a header that claims
// 3 GiB behind one byte of data must not reserve those gigabytes. The extraction runs in a
// child whose address space is held to 1 GiB, where such a reservation fails as out of memory.
TEST(VzlExtractErrors, AClaimedSizeIsNoReservationOfThatMemory) {
  const std::string dir = testenv::MakeTempDir("claimed3g");
  Bytes sizes;
  Put64(sizes, 3ull << 30);
  Put64(sizes, 1);
  Entry big;
  big.name = "claims.bin";
  big.data = "x";
  big.sizeOverride = 0xFFFFFFFF;
  big.extra = ExtraField(0x0001, sizes);
  WriteFile(dir + "/claims.zip", Build({big}).bytes);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1ull << 30, 1ull << 30};
    setrlimit(RLIMIT_AS, &limit);
    auto lib = NewLib();
    VZL_Archive_t* a = nullptr;
    if (VZL_OpenArchiveW(lib.get(), W(dir + "/claims.zip").c_str(), nullptr, &a) != VZL_S_OK) _exit(2);
    int calls = 0;
    const int32_t rc = VZL_ExtractItemToStream(
        a, 0, [](void* u, const void*, uint64_t) -> int32_t { return ++*static_cast<int*>(u), 0; }, &calls);
    VZL_ArchiveClose(a);
    _exit(rc == VZL_E_OUTOFMEMORY ? 3 : rc == VZL_S_OK ? 4 : calls != 0 ? 5 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 3: the claimed size was reserved; 4: a one-byte entry passed as 3 GiB; 5: bytes were written.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An extraction onto a disk that cannot take the entry (here past the file size limit, as a
// full disk answers) names the write and its cause, never a cancel, and leaves no part of it.
TEST(VzlExtractErrors, AWriteThatFailsNamesItsCauseAndLeavesNoPart) {
  const std::string dir = testenv::MakeTempDir("fulldisk");
  Entry big;
  big.name = "big.bin";
  big.data.assign(3u << 20, 'f');
  WriteFile(dir + "/big.zip", Build({big}).bytes);
  ASSERT_EQ(RunQuiet("cd " + Quote(dir) + " && 7z a big.7z big.zip && " + Probe() + " pack big.vip big.zip"), 0);
  const struct {
    const char* archive;
    const char* entry;
  } cases[] = {{"big.zip", "'big.bin' (index 0)"}, {"big.7z", "'big.zip' (index 0)"}, {"big.vip", "'big.zip' (index 0)"}};
  for (const auto& [archive, entry] : cases) {
    SCOPED_TRACE(archive);
    const std::string dest = dir + "/out-" + archive;
    fs::create_directories(dest);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1u << 20, 1u << 20};
      setrlimit(RLIMIT_FSIZE, &limit);
      auto lib = NewLib();
      VZL_Archive_t* a = nullptr;
      if (VZL_OpenArchiveW(lib.get(), W(dir + "/" + archive).c_str(), nullptr, &a) != VZL_S_OK) _exit(2);
      const int32_t rc = VZL_ExtractAll(a, W(dest).c_str());
      const std::string message = Message();
      VZL_ArchiveClose(a);
      if (rc == VZL_S_OK) _exit(3);
      if (rc == VZL_E_CANCELLED) _exit(4);
      // The cause, and the entry it happened at.
      const bool named = message.find("not written: File too large") != std::string::npos &&
                         message.find(entry) != std::string::npos;
      _exit(named ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 3: reported as written; 4: reported as cancelled; 5: the cause is not in the message.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(dest));
  }
}

TEST(VzlExtractErrors, AnEntryOverTheMemoryLimitFailsOnItsListedSize) {
  const std::string dir = testenv::MakeTempDir("over4g");
  // A ZIP64 directory entry declaring 5 GiB behind one stored byte: decoding it would end
  // in a data error, so the size message shows that nothing was decoded.
  const uint64_t declared = 5ull << 30;
  Bytes sizes;
  Put64(sizes, declared);
  Put64(sizes, 1);
  Entry big;
  big.name = "huge.bin";
  big.data = "x";
  big.sizeOverride = 0xFFFFFFFF;
  big.extra = ExtraField(0x0001, sizes);
  WriteFile(dir + "/big.zip", Build({big}).bytes);
  auto lib = NewLib();
  auto a = Open(lib.get(), dir + "/big.zip");
  ASSERT_TRUE(a);
  uint64_t size = 0;
  ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, nullptr, 0, &size), VZL_S_OK);
  ASSERT_EQ(size, declared);
  const std::string expected =
      "entry 'huge.bin' (index 0): 5368709120 bytes exceed the 4294967296-byte limit of an extraction into memory";
  std::vector<char> small(4096);
  ResetLastError();
  EXPECT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, small.data(), small.size(), &size), VZL_E_BAD_ARCHIVE);
  EXPECT_EQ(VZL_GetLastError(), VZL_E_BAD_ARCHIVE);
  EXPECT_EQ(Message(), expected);
  int calls = 0;
  ResetLastError();
  EXPECT_EQ(VZL_ExtractItemToStream(
                a.get(), 0,
                [](void* u, const void*, uint64_t) -> int32_t {
                  ++*static_cast<int*>(u);
                  return 0;
                },
                &calls),
            VZL_E_BAD_ARCHIVE);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Message(), expected);
}

TEST(VzlExtractErrors, MemoryOpenWhoseCopyCannotBeMadeSaysSo) {
  const std::string dir = testenv::MakeTempDir("memcopy");
  WriteFile(dir + "/a.txt", "abc");
  ASSERT_EQ(RunQuiet("cd " + Quote(dir) + " && zip -q a.zip a.txt"), 0);
  const std::string bytes = ReadFile(dir + "/a.zip");
  auto lib = NewLib();
  std::wstring folderW;
  ASSERT_TRUE(VrellZip::PrivateTempFolder(folderW));
  const std::string folder = VrellZip::PathToOs(folderW);
  // The copy's name is VrellZipLib-<pid>-<tid>-<n>.zip with n counting up: an open shows
  // the current n, then the next names are all taken.
  VZL_Archive_t* raw = nullptr;
  ASSERT_EQ(VZL_OpenArchiveMemory(lib.get(), bytes.data(), bytes.size(), nullptr, &raw), VZL_S_OK);
  const std::string stem = "VrellZipLib-" + std::to_string(::getpid()) + "-" + std::to_string(::syscall(SYS_gettid)) + "-";
  unsigned long long n = 0;
  bool seen = false;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) {
      n = std::stoull(name.substr(stem.size()));
      seen = true;
    }
  }
  VZL_ArchiveClose(raw);
  ASSERT_TRUE(seen);
  std::vector<std::string> taken;
  for (unsigned long long k = n + 1; k <= n + 64; ++k) {
    taken.push_back(folder + stem + std::to_string(k) + ".zip");
    fs::create_directory(taken.back());
  }
  raw = reinterpret_cast<VZL_Archive_t*>(1);
  EXPECT_EQ(VZL_OpenArchiveMemory(lib.get(), bytes.data(), bytes.size(), nullptr, &raw), VZL_E_TEMP_FILE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(VZL_GetLastError(), VZL_E_TEMP_FILE);
  EXPECT_EQ(Message(), "failed to write temp file for memory open");
  for (const std::string& t : taken) fs::remove(t);
}

TEST(VzlExtractErrors, PasswordCallbackBufferIsTakenWholeOrToItsNul) {
  struct Case {
    size_t written;  // characters the callback writes, without a NUL when it fills the buffer
    int32_t answer;
    bool ok;
    size_t length;
  } cases[] = {{512, 0, true, 512}, {511, 0, true, 511}, {0, 0, true, 0}, {12, 1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    std::wstring out = L"unchanged";
    size_t capacitySeen = 0;
    const bool ok = VrellZip::PasswordFromCallback(
        [&](wchar_t* buffer, size_t capacity) {
          capacitySeen = capacity;
          for (size_t i = 0; i < c.written; ++i) buffer[i] = static_cast<wchar_t>(L'a' + i % 26);
          return c.answer;
        },
        out);
    EXPECT_EQ(capacitySeen, 512u);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(out.size(), c.length);
      if (c.length > 0) {
        EXPECT_EQ(out.back(), static_cast<wchar_t>(L'a' + (c.length - 1) % 26));
      }
    }
  }
  std::wstring out;
  EXPECT_FALSE(VrellZip::PasswordFromCallback([](wchar_t*, size_t) -> int32_t { throw 1; }, out));
}
