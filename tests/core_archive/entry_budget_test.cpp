// An entry far larger than its archive (a padded picture in a small tar.gz) is refused under
// the default image budget before its block is allocated, while the pictures beside it
// extract.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/backend.h"
#include "core/base/image_budget.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using vrellarc::ArchiveResult;
using vrellarc::Buffer;

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kZeroChunk = 1 << 20;

// A ustar header for a regular file of `size` bytes.
std::vector<uint8_t> TarHeader(const std::string& name, uint64_t size) {
  std::vector<uint8_t> h(kBlock, 0);
  std::memcpy(h.data(), name.data(), name.size());
  std::snprintf(reinterpret_cast<char*>(&h[100]), 8, "%07o", 0644);
  std::snprintf(reinterpret_cast<char*>(&h[108]), 8, "%07o", 0);
  std::snprintf(reinterpret_cast<char*>(&h[116]), 8, "%07o", 0);
  std::snprintf(reinterpret_cast<char*>(&h[124]), 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(reinterpret_cast<char*>(&h[136]), 12, "%011o", 1700000000);
  h[156] = '0';
  std::memcpy(&h[257], "ustar", 6);
  std::memcpy(&h[263], "00", 2);
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (uint8_t c : h) sum += c;
  std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", sum);
  return h;
}

// Raw deflate of `in` ending with a full flush (byte-aligned, no reference to what came
// before), or with the stream's end.
std::vector<uint8_t> Deflate(z_stream& zs, const std::vector<uint8_t>& in, int flush) {
  std::vector<uint8_t> out(deflateBound(&zs, in.size()) + 64);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, flush);
  out.resize(out.size() - zs.avail_out);
  return out;
}

// A tar.gz of small.png (a few bytes) and big.png (a picture's signature and `padMiB` MiB of
// zeros). The zeros are one compressed MiB repeated: after a full flush the deflate blocks
// of a zero MiB are the same wherever they stand, so megabytes cost nothing to make.
void WritePaddedTarGz(const std::string& path, uint32_t padMiB) {
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string smallData = "\x89PNG small";
  const uint64_t bigSize = uint64_t(padMiB) * kZeroChunk;
  std::vector<uint8_t> head = TarHeader("small.png", smallData.size());
  head.insert(head.end(), smallData.begin(), smallData.end());
  head.resize(2 * kBlock, 0);
  const std::vector<uint8_t> bigHeader = TarHeader("big.png", bigSize);
  head.insert(head.end(), bigHeader.begin(), bigHeader.end());
  const std::vector<uint8_t> zeros(kZeroChunk, 0);
  const std::vector<uint8_t> tail(2 * kBlock, 0);  // big.png ends on a block; then the end blocks
  const std::vector<uint8_t> a = Deflate(zs, head, Z_FULL_FLUSH);
  const std::vector<uint8_t> z = Deflate(zs, zeros, Z_FULL_FLUSH);
  const std::vector<uint8_t> t = Deflate(zs, tail, Z_FINISH);
  deflateEnd(&zs);
  uLong crc = crc32(0, head.data(), static_cast<uInt>(head.size()));
  const uLong zeroCrc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  for (uint32_t i = 0; i < padMiB; ++i) crc = crc32_combine(crc, zeroCrc, kZeroChunk);
  crc = crc32_combine(crc, crc32(0, tail.data(), static_cast<uInt>(tail.size())), static_cast<z_off_t>(tail.size()));
  const uint64_t total = head.size() + bigSize + tail.size();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const uint8_t gzipHeader[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  std::fwrite(gzipHeader, 1, sizeof gzipHeader, f);
  std::fwrite(a.data(), 1, a.size(), f);
  for (uint32_t i = 0; i < padMiB; ++i) std::fwrite(z.data(), 1, z.size(), f);
  std::fwrite(t.data(), 1, t.size(), f);
  const uint8_t trailer[8] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24),
                              uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)};
  std::fwrite(trailer, 1, sizeof trailer, f);
  std::fclose(f);
}

long PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

}  // namespace

// 1000 MiB of padding in a tar.gz of about 1 MB: under the default budget (whatever this
// machine's memory gives, at most 2 GiB) the entry passes the budget's share for one block,
// so it is refused with its log line and the process never holds it; the small picture
// beside it extracts.
TEST(EntryBudget, AHugePaddedEntryIsRefusedUnderTheDefaultBudget) {
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  const std::string path = testenv::MakeTempDir("entrybudget") + "/padded.tar.gz";
  WritePaddedTarGz(path, 1000);
  ASSERT_LE(vrellarc::detail::EntryBlockLimit(), vrellcore::ImageMemoryBudget() / 4);
  ASSERT_LT(vrellarc::detail::EntryBlockLimit(), 1000ull << 20);

  vrellarc::Archive a;
  ASSERT_EQ(a.Open(fixtures::Wide(path), nullptr, false), ArchiveResult::Ok);
  const int big = a.FindItem(L"big.png"), small = a.FindItem(L"small.png");
  ASSERT_GE(big, 0);
  ASSERT_GE(small, 0);
  EXPECT_EQ(a.Item(big).size, 1000ull << 20);
  const long peakBefore = PeakRssMiB();
  LogCapture log;
  Buffer out;
  EXPECT_EQ(a.Extract(a.Item(big).index, out, nullptr), ArchiveResult::Failed);
  EXPECT_FALSE(out.data);
  EXPECT_TRUE(log.Has("[extract] refuse item=" + std::to_string(a.Item(big).index) + " 1000MB over limit=")) << log.Text();
  EXPECT_LT(PeakRssMiB() - peakBefore, 200);
  ASSERT_EQ(a.Extract(a.Item(small).index, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data.get()), out.size), "\x89PNG small");
}
