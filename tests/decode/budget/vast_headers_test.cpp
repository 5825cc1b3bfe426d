// Small files of the generic, QOI, OpenEXR, JPEG 2000 and BPG routes whose headers declare
// pictures beyond the image budget: refused from the header, before a library allocates.
#include <gtest/gtest.h>
#include <tinyexr.h>

#include <algorithm>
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
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
  }
  return b;
}

void Put32Be(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

class VastHeaders : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
    dir_ = testenv::MakeTempDir("vast");
  }
  void TearDown() override { unsetenv("PELLAVO_IMAGE_BUDGET_MB"); }
  static bool Decode(const Bytes& b, const wchar_t* ext, uint64_t& peak) {
    ImageData out;
    budgettest::ResetPeak();
    const bool ok = vrellcore::LoadImageFromMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, nullptr,
                                                   nullptr, ext);
    peak = budgettest::PeakSinceReset();
    return ok;
  }
  std::string dir_;
};

}  // namespace

TEST_F(VastHeaders, EachRouteRefusesFromTheHeader) {
  // Run-length TGA of 6000 x 6000 whose packets cover every pixel (1.1 MB of file).
  Bytes tga(18, 0);
  tga[2] = 10, tga[12] = 6000 & 0xFF, tga[13] = 6000 >> 8, tga[14] = 6000 & 0xFF, tga[15] = 6000 >> 8, tga[16] = 24;
  for (uint64_t covered = 0; covered < 6000ull * 6000; covered += 128) tga.insert(tga.end(), {0xFF, 1, 2, 3});
  // QOI of 6000 x 6000 that is one long run.
  Bytes qoi = {'q', 'o', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
  Put32Be(qoi, 4, 6000);
  Put32Be(qoi, 8, 6000);
  qoi.insert(qoi.end(), 6000ull * 6000 / 62 + 1, 0xFD);
  qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  // OpenEXR whose data window says 4000 x 4000.
  const std::string exrPath = dir_ + "/a.exr";
  float px[4 * 4 * 4] = {};
  const char* err = nullptr;
  ASSERT_EQ(SaveEXR(px, 4, 4, 4, 0, exrPath.c_str(), &err), TINYEXR_SUCCESS);
  Bytes exr = ReadAll(exrPath);
  const std::string key("dataWindow\0box2i\0", 17);
  auto it = std::search(exr.begin(), exr.end(), key.begin(), key.end());
  ASSERT_NE(it, exr.end());
  const int32_t far = 3999;
  const size_t box = size_t(it - exr.begin()) + key.size() + 4;
  std::memcpy(&exr[box + 8], &far, 4);
  std::memcpy(&exr[box + 12], &far, 4);
  // OpenEXR whose pixelAspectRatio attribute claims 1.5 GB: tinyexr refuses the file, and
  // its second chance must not hand OpenEXR a header whose values run past the file.
  Bytes exrAttr = ReadAll(exrPath);
  const std::string ratio("pixelAspectRatio\0float\0", 23);
  auto at = std::search(exrAttr.begin(), exrAttr.end(), ratio.begin(), ratio.end());
  ASSERT_NE(at, exrAttr.end());
  const uint32_t claimed = 0x60000000;
  std::memcpy(&exrAttr[size_t(at - exrAttr.begin()) + ratio.size()], &claimed, 4);
  // JPEG 2000 codestream whose size marker says 6000 x 6000 in one tile.
  const std::string raw = fixtures::WriteFile(dir_, "a.raw", Bytes(16 * 16 * 3, 7)), j2kPath = dir_ + "/a.j2k";
  ASSERT_EQ(testtool::Shell(("opj_compress -i " + raw + " -o " + j2kPath + " -n 2 -F 16,16,3,8,u >/dev/null 2>&1").c_str()),
            0);
  Bytes j2k = ReadAll(j2kPath);
  ASSERT_GT(j2k.size(), 40u);
  for (size_t at : {8u, 12u, 24u, 28u}) Put32Be(j2k, at, 6000);  // Xsiz, Ysiz, XTsiz, YTsiz

  // Radiance of 2000 x 1000 (24 MB of floats, within the budget) with 100 bytes of scan lines.
  const std::string rad = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1000 +X 2000\n";
  Bytes hdr(rad.begin(), rad.end());
  hdr.insert(hdr.end(), 100, 0x80);
  // BPG of 58 bytes declaring 15745 x 16128 (found by fuzzing): libde265 would conceal the
  // missing picture at full size, seconds and gigabytes.
  const Bytes bpg = {0x42, 0x50, 0x47, 0xfb, 0x02, 0x02, 0xfb, 0x01, 0xfe, 0x00, 0x00, 0x04, 0xd7, 0x50, 0x00,
                     0x04, 0xdf, 0x50, 0x50, 0x73, 0x73, 0x00, 0x00, 0x01, 0x00, 0x01, 0xfb, 0x25, 0x06, 0xf4,
                     0xf4, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4,
                     0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0xf4, 0x50};
  struct Case {
    const char* name;
    const Bytes* file;
    const wchar_t* ext;
  } cases[] = {{"tga", &tga, L"tga"}, {"hdr", &hdr, L"hdr"}, {"qoi", &qoi, L"qoi"}, {"exr", &exr, L"exr"}, {"exr attribute", &exrAttr, L"exr"}, {"j2k", &j2k, L"j2k"}, {"bpg", &bpg, L"bpg"}};
  for (const Case& c : cases) {
    uint64_t peak = 0;
    EXPECT_FALSE(Decode(*c.file, c.ext, peak)) << c.name;
    EXPECT_LT(peak, 4 * kMiB) << c.name;
  }
}
