/*
 * Writes small EXR files with tinyexr or FreeImage, reads them back as bytes and decodes them,
 * comparing the result with ToneMapPixelToSdr applied to the same floats, or with another
 * decoder's picture. Load goes through the dispatcher, with its stats and fallback; tests that
 * need the EXR decoder's own answer call ExrDecoder directly. Damaged and oversized inputs are
 * made by editing a valid file's bytes. The settings and the budget variable are process-wide, so
 * TearDown puts them back even when an assertion ends a test early.
 */
#include "core/decode/exr_decoder.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <tinyexr.h>
#include <FreeImage.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/hdr_tonemap.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/tool_refs.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using toolrefs::Bytes;

namespace {

class ExrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
    SetHdrDecode(false, 1.0f);
    dir_ = testenv::MakeTempDir("exr");
  }
  void TearDown() override {
    SetColorManagement(1);
    SetHdrDecode(false, 1.0f);
    unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  }
  // A w x h RGBA float file written by tinyexr (ZIP compression).
  std::string Save(const std::string& name, const std::vector<float>& rgba, int w, int h) {
    const std::string path = dir_ + "/" + name;
    const char* err = nullptr;
    // The 0 asks for 32-bit floats instead of half floats, so the file holds the scene's exact
    // values. EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_EQ(SaveEXR(rgba.data(), w, h, 4, 0, path.c_str(), &err), TINYEXR_SUCCESS);
    if (err) FreeEXRErrorMessage(err);
    return path;
  }
  static bool Load(const Bytes& b, ImageData& out, DecodeStats& st) {
    return LoadImageFromMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"exr");
  }
  std::string dir_;
};

// Red runs from 0 to peak across and green from 0 to 0.8 down. w and h have to be at least 2, as
// the divisors are w - 1 and h - 1.
std::vector<float> Scene(int w, int h, float peak, float alpha) {
  std::vector<float> v(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = &v[(size_t(y) * w + x) * 4];
      p[0] = peak * float(x) / float(w - 1);
      p[1] = 0.8f * float(y) / float(h - 1);
      p[2] = 0.25f;
      p[3] = alpha;
    }
  return v;
}

// The dataWindow box of the file, rewritten.
void SetDataWindow(Bytes& b, int32_t x1, int32_t y1) {
  // The length is given because the key contains zero bytes, at which a plain literal would end.
  const std::string key("dataWindow\0box2i\0", 17);
  auto it = std::search(b.begin(), b.end(), key.begin(), key.end());
  ASSERT_NE(it, b.end());
  // Skips the attribute's four-byte size. The box is xMin, yMin, xMax, yMax, so the upper corner
  // starts 8 bytes in; it is inclusive, and 69999 with xMin 0 means a width of 70000.
  const size_t at = size_t(it - b.begin()) + key.size() + 4;
  std::memcpy(&b[at + 8], &x1, 4);
  std::memcpy(&b[at + 12], &y1, 4);
}

}  // namespace

TEST_F(ExrTest, PixelsAreThePerPixelMappingAndMatchImageMagick) {
  const int w = 33, h = 17;
  const std::vector<float> scene = Scene(w, h, 1.0f, 1.0f);
  const std::string path = Save("a.exr", scene, w, h);
  const Bytes file = toolrefs::ReadBytes(path);
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(file, out, st));
  EXPECT_STREQ(st.decoder, "tinyexr");
  ASSERT_EQ(out.width, uint32_t(w));
  ASSERT_EQ(out.height, uint32_t(h));
  EXPECT_TRUE(out.hdr == nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* f = &scene[(size_t(y) * w + x) * 4];
      uint8_t e[3];
      ToneMapPixelToSdr(f[0], f[1], f[2], e);
      const uint8_t* p = out.pixels.get() + size_t(y) * out.stride + size_t(x) * 4;
      ASSERT_EQ(p[0], e[0]);  // the mapping writes B, G, R
      ASSERT_EQ(p[1], e[1]);
      ASSERT_EQ(p[2], e[2]);
      ASSERT_EQ(p[3], 255);
    }
  // ImageMagick's rendition of the same linear light in sRGB, one stop down as the
  // mapping takes SDR light.
  ASSERT_TRUE(
      toolrefs::Run("convert '" + path + "' -evaluate multiply 0.5 -colorspace sRGB '" + dir_ + "/ref.png'"));
  uint32_t rw = 0, rh = 0;
  Bytes ref;
  ASSERT_TRUE(toolrefs::ReadRgba(dir_ + "/ref.png", rw, rh, ref));
  EXPECT_LE(toolrefs::MaxDifference(out, ref), 3);
}

TEST_F(ExrTest, CompressionTinyexrCannotReadGoesToFreeImageAfterTheErrorLine) {
  const int w = 24, h = 16;
  const std::string plain = Save("plain.exr", Scene(w, h, 1.0f, 1.0f), w, h);
  // FreeImage (over OpenEXR) writes the same scene with B44, which tinyexr does not read.
  const std::string b44 = dir_ + "/b44.exr";
  {
    const std::vector<float> scene = Scene(w, h, 1.0f, 1.0f);
    FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBAF, w, h);
    ASSERT_NE(dib, nullptr);
    for (int y = 0; y < h; ++y)
      std::memcpy(FreeImage_GetScanLine(dib, h - 1 - y), &scene[size_t(y) * w * 4], size_t(w) * 16);
    ASSERT_TRUE(FreeImage_Save(FIF_EXR, dib, b44.c_str(), EXR_B44));
    FreeImage_Unload(dib);
  }
  const Bytes file = toolrefs::ReadBytes(b44), reference = toolrefs::ReadBytes(plain);
  ImageData ref;
  DecodeStats rst;
  ASSERT_TRUE(Load(reference, ref, rst));
  LogCapture log;
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(file, out, st));
  EXPECT_TRUE(log.Has("[decode] exr tinyexr err: "));
  // The second reader works inside the EXR route, so the stats still say tinyexr although that
  // library gave up on the file.
  EXPECT_STREQ(st.decoder, "tinyexr");
  ASSERT_EQ(out.width, uint32_t(w));
  int worst = 0;
  for (size_t i = 0; i < size_t(w) * h * 4; ++i) worst = std::max(worst, std::abs(out.pixels[i] - ref.pixels[i]));
  EXPECT_LE(worst, 3);  // B44 keeps half floats nearly losslessly for smooth scenes
}

TEST_F(ExrTest, AlphaHalfNaNAndPremultiplication) {
  const int w = 4, h = 2;
  std::vector<float> v = Scene(w, h, 1.0f, 0.5f);
  // Indices 3, 7 and 11 are the alphas of the first three pixels: NaN and negative values have to
  // end as 0, and 3.0 as 255.
  v[3] = std::numeric_limits<float>::quiet_NaN();
  v[7] = -0.25f;
  v[11] = 3.0f;
  const Bytes file = toolrefs::ReadBytes(Save("alpha.exr", v, w, h));
  ExrDecoder d;
  ImageData out;
  ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_EQ(out.pixels[3], 0);
  EXPECT_EQ(out.pixels[7], 0);
  EXPECT_EQ(out.pixels[11], 255);
  const uint8_t* p = out.pixels.get() + out.stride + 12;  // row 1, column 3: alpha 0.5
  // 0.5 * 255 is 127.5, rounded up to 128. Colour is then scaled by it: 200 would become (25600 +
  // 255) >> 8 = 100.
  EXPECT_EQ(p[3], 128);
  uint8_t e[3];
  const float* f = &v[(size_t(1) * w + 3) * 4];
  ToneMapPixelToSdr(f[0], f[1], f[2], e);
  EXPECT_NEAR(p[0], (e[0] * 128 + 255) >> 8, 1);
  EXPECT_NEAR(p[2], (e[2] * 128 + 255) >> 8, 1);
  EXPECT_NE(p[0], p[2]);
}

TEST_F(ExrTest, HdrPlaneOnlyWithHdrDecodingOn) {
  const int w = 16, h = 8;
  const Bytes file = toolrefs::ReadBytes(Save("bright.exr", Scene(w, h, 6.0f, 1.0f), w, h));
  {
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(Load(file, out, st));
    EXPECT_TRUE(out.hdr == nullptr);
  }
  SetHdrDecode(true, 4.0f);
  LogCapture log;
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(file, out, st));
  ASSERT_TRUE(out.hdr != nullptr);
  EXPECT_EQ(out.hdrWidth, uint32_t(w));
  EXPECT_GT(out.hdrMaxComp, 1.0f);
  EXPECT_TRUE(log.Has("[hdr] exr "));
}

TEST_F(ExrTest, SizeFailuresGetNoSecondChanceAndCutFilesFallBack) {
  const int w = 10, h = 10;
  const Bytes file = toolrefs::ReadBytes(Save("s.exr", Scene(w, h, 1.0f, 1.0f), w, h));
  Bytes wide = file;
  SetDataWindow(wide, 69999, 9);  // 70000 x 10
  {
    LogCapture log;
    ExrDecoder d;
    ImageData out;
    EXPECT_FALSE(d.DecodeMemory(wide.data(), wide.size(), 0, 0, ScaleMode::Within, out, nullptr));
    // In the B44 test this line comes before FreeImage gets its turn. Its absence shows that a
    // refused size is final.
    EXPECT_FALSE(log.Has("exr tinyexr err"));
  }
  // 3000 x 3000 holds 288 MB in tinyexr's buffers: beyond a 64 MiB budget.
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  // Only the declared size grows; the pixel data is still that of a 10 x 10 picture, so the
  // refusal has to come from the header.
  Bytes big = file;
  SetDataWindow(big, 2999, 2999);
  {
    LogCapture log;
    ExrDecoder d;
    ImageData out;
    EXPECT_FALSE(d.DecodeMemory(big.data(), big.size(), 0, 0, ScaleMode::Within, out, nullptr));
    EXPECT_FALSE(log.Has("exr tinyexr err"));
    EXPECT_FALSE(out.IsValid());
  }
  // The same declared size through FreeImage's EXR format is refused as well.
  {
    FreeImageDecoder fi(kFreeImageExr, 0);
    ImageData out;
    EXPECT_FALSE(fi.DecodeMemory(big.data(), big.size(), 0, 0, ScaleMode::Within, out, nullptr));
    // The real 10 x 10 file passes under the same budget, so the refusal above is about the size.
    EXPECT_TRUE(fi.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr));
  }
  // Lifted first, so the cut file fails for its missing data and not for the budget.
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  Bytes cut(file.begin(), file.begin() + long(file.size() / 2));
  ImageData out;
  DecodeStats st;
  EXPECT_FALSE(Load(cut, out, st));
  EXPECT_STREQ(st.decoder, "wic");
}
