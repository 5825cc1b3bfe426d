// AVIF, HEIF and JPEG XL files whose pictures the image budget cannot hold beside the
// codec's planes: refused from the header, before the codec library decodes anything.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/decode/dispatch.h"
#include "tests/decode/budget/counting_alloc.h"
#include "tests/decode/fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using fixtures::Bytes;
using vrellcore::ImageData;
using vrellcore::ScaleMode;

constexpr uint64_t kMiB = 1048576;

Bytes ReadAll(const std::string& path) {
  Bytes b;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
  }
  return b;
}

void AddBe32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void AddChunk(Bytes& b, const char* type, const Bytes& data) {
  AddBe32(b, static_cast<uint32_t>(data.size()));
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  AddBe32(b, static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
}

// A PNG of one colour (8-bit RGB, or RGBA with alpha) of w x h, its rows deflated one by one
// so that the rows are never held together.
Bytes SolidPng(uint32_t w, uint32_t h, bool alpha) {
  const uint32_t channels = alpha ? 4 : 3;
  Bytes row(1 + size_t(w) * channels);
  for (size_t x = 0; x < w; ++x)
    for (uint32_t c = 0; c < channels; ++c) row[1 + x * channels + c] = uint8_t(0x30 + 0x40 * c);
  z_stream z{};
  deflateInit(&z, 6);
  Bytes idat;
  Bytes buf(1 << 16);
  auto drain = [&](int flush) {
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      idat.insert(idat.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (uint32_t y = 0; y < h; ++y) {
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    drain(Z_NO_FLUSH);
  }
  z.avail_in = 0;
  drain(Z_FINISH);
  deflateEnd(&z);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  AddBe32(ihdr, w);
  AddBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
  AddChunk(png, "IHDR", ihdr);
  AddChunk(png, "IDAT", idat);
  AddChunk(png, "IEND", {});
  return png;
}

// Every image spatial extent property ('ispe') of the file set to w x h.
int SetIspe(Bytes& b, uint32_t w, uint32_t h) {
  int found = 0;
  static const char kIspe[] = "ispe";
  for (auto it = b.begin(); (it = std::search(it, b.end(), kIspe, kIspe + 4)) != b.end(); ++it) {
    const size_t at = size_t(it - b.begin()) + 8;
    if (at + 8 > b.size()) break;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(w >> (24 - 8 * i)), b[at + 4 + i] = uint8_t(h >> (24 - 8 * i));
    ++found;
  }
  return found;
}

class IsobmffBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PELLAVO_IMAGE_BUDGET_MB", "512", 1);
    dir_ = testenv::MakeTempDir("isobmff-budget");
  }
  void TearDown() override { unsetenv("PELLAVO_IMAGE_BUDGET_MB"); }
  // Decodes through the dispatch for an 800 x 600 window; the heap peak in peak.
  static bool Decode(const Bytes& b, const wchar_t* ext, uint64_t& peak) {
    ImageData out;
    budgettest::ResetPeak();
    const bool ok =
        vrellcore::LoadImageFromMemory(b.data(), b.size(), 800, 600, ScaleMode::Within, out, nullptr, nullptr, ext);
    peak = budgettest::PeakSinceReset();
    return ok;
  }
  // The encoder's file of a solid w x h picture.
  Bytes Encode(const std::string& command, const std::string& name, uint32_t w, uint32_t h, bool alpha) {
    const std::string png = fixtures::WriteFile(dir_, name + ".png", SolidPng(w, h, alpha));
    const std::string out = dir_ + "/" + name;
    const std::string line = command + " " + png + " " + (command.rfind("heif-enc", 0) == 0 ? "-o " : "") + out;
    EXPECT_EQ(testtool::Shell(line + " >/dev/null 2>&1"), 0) << line;
    std::remove(png.c_str());
    return ReadAll(out);
  }
  std::string dir_;
};

}  // namespace

// Small AVIF and HEIC files whose image extent says 16384 x 16384 (1 GiB of picture alone):
// the decode gives up from the header, while the same files at their own size decode.
TEST_F(IsobmffBudget, AvifAndHeifDeclaringVastExtentsAreRefusedBeforeDecoding) {
  struct Case {
    const char* command;
    const char* name;
    bool alpha;
    const wchar_t* ext;
  } cases[] = {{"avifenc -s 10", "a.avif", false, L"avif"},
               {"avifenc -s 10", "alpha.avif", true, L"avif"},
               {"heif-enc", "a.heic", false, L"heic"},
               {"heif-enc", "alpha.heic", true, L"heic"}};
  for (const Case& c : cases) {
    const Bytes small = Encode(c.command, c.name, 64, 64, c.alpha);
    ASSERT_FALSE(small.empty()) << c.name;
    uint64_t peak = 0;
    EXPECT_TRUE(Decode(small, c.ext, peak)) << c.name;
    Bytes vast = small;
    ASSERT_GE(SetIspe(vast, 16384, 16384), 1) << c.name;
    EXPECT_FALSE(Decode(vast, c.ext, peak)) << c.name;
    EXPECT_LT(peak, 8 * kMiB) << c.name;
  }
}

// A real JPEG XL of 9600 x 9600 (a few KB): its 8-bit samples and the picture (645 MB) are
// over the budget, refused at the basic info, before the decoder's output buffer.
TEST_F(IsobmffBudget, JxlOverTheBudgetIsRefusedAtItsBasicInfo) {
  const Bytes jxl = Encode("cjxl -e 1", "a.jxl", 9600, 9600, false);
  ASSERT_FALSE(jxl.empty());
  EXPECT_LT(jxl.size(), 1 * kMiB);
  uint64_t peak = 0;
  EXPECT_FALSE(Decode(jxl, L"jxl", peak));
  EXPECT_LT(peak, 32 * kMiB);
  // The same encoder's small picture decodes under the same budget.
  const Bytes small = Encode("cjxl -e 1", "b.jxl", 64, 64, false);
  EXPECT_TRUE(Decode(small, L"jxl", peak));
}
