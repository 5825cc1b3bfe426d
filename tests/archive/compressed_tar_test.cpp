// Compressed single tars (.tar.gz, .tar.bz2, .tar.xz, .tar.zst): a damaged
// stream is caught by its own check, and the inner tar is streamed, never copied.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "archive/readers/checked_decompressor.h"
#include "archive/readers/entry_sink.h"
#include "archive/readers/unified_decoder.h"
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

// Descriptors of this process that stand for files without a name (an O_TMPFILE file,
// an unlinked copy, a memfd).
int UnnamedFiles() {
  int count = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    char target[4096];
    const ssize_t n = ::readlink(e.path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<size_t>(n));
    if (link.find("(deleted)") != std::string::npos || link.rfind("/memfd:", 0) == 0) ++count;
  }
  return count;
}

TEST(CompressedTar, TheInnerTarIsListedInOnePassAndReadWithoutACopy) {
  const std::string dir = testenv::MakeTempDir("ctarstream");
  MakeInner(dir);
  const std::string archive = dir + "/a.tar.gz";
  ASSERT_EQ(RunQuiet("{ gzip -c " + Quote(dir + "/inner.tar") + " > " + Quote(archive) + "; }"), 0);
  // Without a usable temporary folder too: nothing of the inner tar is written anywhere.
  const std::string blocker = dir + "/not-a-folder";
  WriteFile(blocker, "x");
  for (const bool withTempFolder : {true, false}) {
    SCOPED_TRACE(withTempFolder ? "temporary folder" : "no temporary folder");
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    const std::set<std::string> before = TempNames();
    if (!withTempFolder) {
      ::setenv("XDG_RUNTIME_DIR", blocker.c_str(), 1);
      ::setenv("TMPDIR", blocker.c_str(), 1);
    }
    VrellZip::UnifiedDecoder d;
    const uint64_t starts = VrellZip::CheckedDecompressor::StartsSoFar();
    ASSERT_EQ(d.Open(W(archive)), VrellZip::ExtractResult::Ok);
    EXPECT_EQ(d.Kind(), VrellZip::FormatKind::Tar);
    ASSERT_EQ(d.CurrentReader()->Items().size(), 3u);
    // One checked pass lists it: 7-Zip's walk of the headers decompresses nothing again.
    EXPECT_EQ(VrellZip::CheckedDecompressor::StartsSoFar(), starts + 1);
    EXPECT_EQ(UnnamedFiles(), 0);
    // The entries wanted together are read in one more pass, in archive order.
    const std::string out = dir + (withTempFolder ? "/out-a" : "/out-b");
    ASSERT_EQ(d.ExtractIndices({2, 0, 1}, W(out), L""), VrellZip::ExtractResult::Ok);
    EXPECT_EQ(VrellZip::CheckedDecompressor::StartsSoFar(), starts + 2);
    for (int i = 0; i < 3; ++i) {
      const std::string name = "/f" + std::to_string(i) + ".bin";
      EXPECT_TRUE(ReadFile(out + name) == ReadFile(dir + "/src" + name)) << name;
    }
    // An entry behind the decoder starts it again; one ahead goes on from where it stands.
    auto* sink = dynamic_cast<VrellZip::ISinkExtraction*>(d.CurrentReader());
    ASSERT_NE(sink, nullptr);
    std::vector<uint8_t> bytes;
    VrellZip::VectorSink first(bytes, 1 << 20);
    ASSERT_EQ(sink->ExtractToSink(0, first), VrellZip::ExtractResult::Ok);
    bytes.clear();
    VrellZip::VectorSink third(bytes, 1 << 20);
    ASSERT_EQ(sink->ExtractToSink(2, third), VrellZip::ExtractResult::Ok);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == ReadFile(dir + "/src/f2.bin"));
    EXPECT_EQ(VrellZip::CheckedDecompressor::StartsSoFar(), starts + 3);
    oldRuntime ? ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    oldTmp ? ::setenv("TMPDIR", savedTmp.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_EQ(TempNames(), before);
  }
  // Long names in GNU and pax headers are header data too: their walk decompresses nothing.
  const std::string longName = std::string(120, 'n') + ".bin";
  WriteFile(dir + "/src/" + longName, "long");
  for (const char* format : {"gnu", "pax"}) {
    SCOPED_TRACE(format);
    const std::string named = dir + "/long-" + format + ".tar.xz";
    ASSERT_EQ(RunQuiet("{ cd " + Quote(dir + "/src") + " && tar --format=" + format + " -cf - f0.bin " + longName +
                       " f1.bin | xz -c > " + Quote(named) + "; }"),
              0);
    VrellZip::UnifiedDecoder d;
    const uint64_t starts = VrellZip::CheckedDecompressor::StartsSoFar();
    ASSERT_EQ(d.Open(W(named)), VrellZip::ExtractResult::Ok);
    ASSERT_EQ(d.CurrentReader()->Items().size(), 3u);
    EXPECT_EQ(d.CurrentReader()->Items()[1].path, W(longName));
    EXPECT_EQ(VrellZip::CheckedDecompressor::StartsSoFar(), starts + 1);
  }
}

// The open checks one file; a file put in its place afterwards (a download finishing, a
// new version saved over it) is not read in its stead.
TEST(CompressedTar, AFileReplacedAfterTheOpenIsNotReadInItsStead) {
  const std::string dir = testenv::MakeTempDir("ctarswap");
  MakeInner(dir);
  const std::string archive = dir + "/a.tar.gz", other = dir + "/b.tar.gz";
  ASSERT_EQ(RunQuiet("{ gzip -c " + Quote(dir + "/inner.tar") + " > " + Quote(archive) + "; }"), 0);
  WriteFile(dir + "/src/f0.bin", std::string(150000, 'z'));
  ASSERT_EQ(RunQuiet("{ cd " + Quote(dir + "/src") + " && tar cf - f0.bin f1.bin f2.bin | gzip -c > ../b.tar.gz; }"), 0);
  const std::string original = ReadFile(dir + "/inner.tar").substr(512, 150000);
  auto lib = NewLib();
  auto a = Open(lib.get(), archive);
  ASSERT_TRUE(a);
  fs::rename(other, archive);
  std::vector<char> bytes(150000);
  uint64_t got = 0;
  ASSERT_EQ(VZL_ExtractItemToBuffer(a.get(), 0, bytes.data(), bytes.size(), &got), VZL_S_OK);
  ASSERT_EQ(got, bytes.size());
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == original);
}

namespace {

// A ustar header block of a regular file.
std::string TarHeader(const std::string& name, uint64_t size) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  std::snprintf(&h[100], 8, "%07o", 0644);
  std::snprintf(&h[108], 8, "%07o", 0);
  std::snprintf(&h[116], 8, "%07o", 0);
  std::snprintf(&h[124], 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(&h[136], 12, "%011o", 1700000000);
  h[156] = '0';
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(&h[148], 8, "%06o", sum);
  h[155] = ' ';
  return h;
}

// A gzip file of a tar holding first.txt, zeros.bin (zeroBytes of zeros) and last.txt,
// made without writing or even compressing the zeros: after a full flush deflate starts
// afresh, so each 1 MiB of zeros compresses to the same bytes, written again and again.
void WriteZeroTarGz(const std::string& path, uint64_t zeroBytes) {
  const uint64_t piece = 1 << 20;
  ASSERT_EQ(zeroBytes % piece, 0u);
  std::string out;
  z_stream z {};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> buffer(4 << 20);
  auto deflateSome = [&](const std::string& data, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  uint32_t crc = crc32(0, nullptr, 0);
  auto account = [&](const std::string& data) { crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), data.size()); };
  const std::string head = TarHeader("first.txt", 5) + std::string("first") + std::string(507, '\0') +
                           TarHeader("zeros.bin", zeroBytes);
  deflateSome(head, Z_FULL_FLUSH);
  const std::string zeros(piece, '\0');
  const size_t before = out.size();
  deflateSome(zeros, Z_FULL_FLUSH);
  const std::string zeroPiece = out.substr(before);
  const uint32_t pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  account(head);
  crc = crc32_combine(crc, pieceCrc, piece);
  for (uint64_t done = piece; done < zeroBytes; done += piece) {
    out += zeroPiece;
    crc = crc32_combine(crc, pieceCrc, piece);
  }
  // The rest through a raw deflate stream, and the trailer by hand: the CRC and length
  // zlib counted cover only what it was given.
  deflateEnd(&z);
  z = z_stream {};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string tail = TarHeader("last.txt", 4) + std::string("last") + std::string(508, '\0') + std::string(1024, '\0');
  deflateSome(tail, Z_FINISH);
  deflateEnd(&z);
  account(tail);
  const uint64_t length = head.size() + zeroBytes + tail.size();
  for (int i = 0; i < 4; ++i) out += static_cast<char>(crc >> (8 * i));
  for (int i = 0; i < 4; ++i) out += static_cast<char>(length >> (8 * i));
  WriteFile(path, out);
}

}  // namespace

// A 1 MB .tar.gz holding a gibibyte of zeros is listed and read in a child whose address
// space may grow by 512 MiB at most, with no unnamed copy of the inner tar open at any time.
// The bound is over what the child holds from its parent: a program that ran other tests
// first keeps their threads' stacks and heaps mapped.
TEST(CompressedTar, AGibibyteOfZerosIsListedWithinBoundedMemory) {
  const std::string dir = testenv::MakeTempDir("ctarzeros");
  const std::string archive = dir + "/zeros.tar.gz";
  const uint64_t zeroBytes = (1ull << 30) - (1ull << 20);
  WriteZeroTarGz(archive, zeroBytes);
  ASSERT_LT(fs::file_size(archive), 2u << 20);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsigned long long heldPages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%llu", &heldPages) != 1) heldPages = 0;
      std::fclose(statm);
    }
    const rlim_t bound = heldPages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (512ull << 20);
    const rlimit limit{bound, bound};
    setrlimit(RLIMIT_AS, &limit);
    auto lib = NewLib();
    VZL_Archive_t* a = nullptr;
    if (VZL_OpenArchiveW(lib.get(), W(archive).c_str(), nullptr, &a) != VZL_S_OK) _exit(2);
    if (VZL_ArchiveGetFormat(a) != VZL_FORMAT_TAR || VZL_ArchiveGetItemCount(a) != 3) _exit(3);
    VZL_ItemInfo info {};
    info.struct_size = sizeof info;
    if (VZL_ArchiveGetItem(a, 1, &info) != VZL_S_OK || info.size != zeroBytes) _exit(4);
    if (UnnamedFiles() != 0) _exit(5);
    char first[16] {};
    uint64_t got = 0;
    if (VZL_ExtractItemToBuffer(a, 0, first, sizeof first, &got) != VZL_S_OK || got != 5 ||
        std::string(first, 5) != "first")
      _exit(6);
    VZL_ArchiveClose(a);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 2: not opened; 3: not listed as the tar; 4: wrong size; 5: an unnamed copy; 6: not read.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
