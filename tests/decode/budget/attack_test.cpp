// Small files that declare vast pictures. Each decode must fail or succeed within the
// image memory budget for the output it was asked for, with the heap bytes held at once
// measured by the counting allocator of this program, and must give up when cancelled.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/cancel.h"
#include "core/decode/dispatch.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/webp_decoder.h"
#include "core/decode/wic_decoder.h"
#include "platform/imaging/imaging.h"
#include "tests/decode/budget/counting_alloc.h"
#include "tests/decode/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vrellcore::ImageData;
using vrellcore::ScaleMode;

constexpr uint64_t kMiB = 1048576;

void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Add16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Add24(Bytes& b, uint32_t v) {
  for (int i = 0; i < 3; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Add32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void AddTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A BMP with a 40-byte info header declaring w x h (bottom-up) and the given pixel bytes.
Bytes Bmp(uint32_t w, uint32_t h, uint16_t bpp, uint32_t compression, const Bytes& palette, const Bytes& pixels) {
  Bytes b(14 + 40, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, static_cast<uint32_t>(14 + 40 + palette.size()));
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, bpp);
  Put32(b, 30, compression);
  Put32(b, 46, static_cast<uint32_t>(palette.size() / 4));
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

// frames 1 x 1 frames on a w x h logical screen (two colours, no local maps).
Bytes ManyFrameGif(uint16_t w, uint16_t h, int frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Add16(b, w), Add16(b, h);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00});
    b.push_back(0x2C);
    Add16(b, static_cast<uint16_t>(i % 100)), Add16(b, static_cast<uint16_t>(i / 100)), Add16(b, 1), Add16(b, 1);
    b.insert(b.end(), {0x00, 0x02, 0x02, 0x44, 0x01, 0x00});  // LZW: clear, index 1, end
  }
  b.push_back(0x3B);
  return b;
}

// A little-endian TIFF of 8-bit grey with one deflate strip declared for all h rows whose
// data holds the given rows.
Bytes DeflateTiff(uint32_t w, uint32_t h, const Bytes& rows) {
  uLongf len = compressBound(static_cast<uLong>(rows.size()));
  Bytes z(len);
  compress(z.data(), &len, rows.data(), static_cast<uLong>(rows.size()));
  z.resize(len);
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const Entry entries[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 8}, {262, 3, 1},
                           {273, 4, 0}, {277, 3, 1}, {278, 4, h}, {279, 4, static_cast<uint32_t>(z.size())}};
  const uint32_t n = sizeof entries / sizeof entries[0], data = 8 + 2 + 12 * n + 4;
  Bytes b = {'I', 'I', 42, 0};
  Add32(b, 8);
  Add16(b, n);
  for (const Entry& e : entries) {
    Add16(b, e.tag), Add16(b, e.type), Add32(b, 1);
    Add32(b, e.tag == 273 ? data : e.value);
  }
  Add32(b, 0);
  b.insert(b.end(), z.begin(), z.end());
  return b;
}

// A progressive 16 x 16 JPEG whose frame header declares w x h, with extra copies of its
// last scan header (scans without data) before the end.
Bytes VastProgressiveJpeg(uint16_t w, uint16_t h, int emptyScans) {
  Bytes j = fixtures::MakeJpeg(16, 16, 80, -1, true);
  Bytes lastSos;
  for (size_t i = 2; i + 4 < j.size();) {
    if (j[i] != 0xFF) break;
    const uint8_t m = j[i + 1];
    const size_t len = (size_t(j[i + 2]) << 8) | j[i + 3];
    if (m == 0xC2) {
      j[i + 5] = uint8_t(h >> 8), j[i + 6] = uint8_t(h), j[i + 7] = uint8_t(w >> 8), j[i + 8] = uint8_t(w);
    }
    if (m == 0xDA) {
      lastSos.assign(j.begin() + i, j.begin() + i + 2 + len);
      size_t k = i + 2 + len;  // skip the entropy-coded data to the next marker
      while (k + 1 < j.size() && !(j[k] == 0xFF && j[k + 1] != 0 && !(j[k + 1] >= 0xD0 && j[k + 1] <= 0xD7))) ++k;
      i = k;
      continue;
    }
    if (m == 0xD9) break;
    i += 2 + len;
  }
  Bytes out(j.begin(), j.end() - 2);
  for (int k = 0; k < emptyScans; ++k) out.insert(out.end(), lastSos.begin(), lastSos.end());
  out.push_back(0xFF), out.push_back(0xD9);
  return out;
}

// An animated WebP: a canvas of w x h with one lossless 1 x 1 frame at its origin.
Bytes VastAnimatedWebp(uint32_t w, uint32_t h) {
  const uint8_t px[4] = {0x20, 0x40, 0x80, 0xFF};
  uint8_t* enc = nullptr;
  const size_t n = WebPEncodeLosslessBGRA(px, 1, 1, 4, &enc);
  Bytes still(enc, enc + n);
  WebPFree(enc);
  const Bytes vp8l(still.begin() + 12, still.end());  // the "VP8L" chunk
  Bytes anmf;
  Add24(anmf, 0), Add24(anmf, 0), Add24(anmf, 0), Add24(anmf, 0), Add24(anmf, 100);
  anmf.push_back(0);
  anmf.insert(anmf.end(), vp8l.begin(), vp8l.end());
  Bytes b;
  AddTag(b, "RIFF"), Add32(b, 0), AddTag(b, "WEBP");
  AddTag(b, "VP8X"), Add32(b, 10), b.push_back(0x12), Add24(b, 0), Add24(b, w - 1), Add24(b, h - 1);
  AddTag(b, "ANIM"), Add32(b, 6), Add32(b, 0), Add16(b, 0);
  AddTag(b, "ANMF"), Add32(b, static_cast<uint32_t>(anmf.size()));
  b.insert(b.end(), anmf.begin(), anmf.end());
  if (anmf.size() & 1) b.push_back(0);
  Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

class DecodeBudget : public ::testing::Test {
 protected:
  void SetUp() override { setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1); }
  void TearDown() override { unsetenv("PELLAVO_IMAGE_BUDGET_MB"); }

  // Decodes through the dispatch with the box; returns the result, peak in peakBytes.
  static bool Decode(const Bytes& b, uint32_t box, ImageData& out, uint64_t& peakBytes, const wchar_t* ext,
                     const vrellcore::CancelToken* cancel = nullptr) {
    budgettest::ResetPeak();
    const bool ok = vrellcore::LoadImageFromMemory(b.data(), b.size(), box, box, ScaleMode::Cover, out, nullptr,
                                                   cancel, ext);
    peakBytes = budgettest::PeakSinceReset();
    return ok;
  }
};

TEST_F(DecodeBudget, BmpWhoseRowsAreNotInTheFileIsRefusedBeforeAnyPicture) {
  // 154 bytes declaring 8000 x 8000 at 24 bits (192 MB of rows): 100 bytes of data.
  const Bytes bmp = Bmp(8000, 8000, 24, 0, {}, Bytes(100, 0x80));
  ASSERT_EQ(bmp.size(), 154u);
  for (uint32_t box : {0u, 256u}) {
    ImageData out;
    uint64_t peak = 0;
    EXPECT_FALSE(Decode(bmp, box, out, peak, L"bmp")) << box;
    EXPECT_LT(peak, 1 * kMiB) << box;
  }
  // The same header with all its rows (the last one without padding) still decodes.
  const Bytes whole = Bmp(3, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(whole, 0, out, peak, L"bmp"));
  EXPECT_EQ(out.pixels[0], 10);  // top row = the second row of the file
}

TEST_F(DecodeBudget, RunLengthBmpIsExpandedRowByRowWithinTheBox) {
  // 66 bytes: an 8000 x 8000 RLE8 file with one run of five white pixels, then the end.
  const Bytes bmp = Bmp(8000, 8000, 8, 1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, {5, 1, 0, 1});
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(bmp, 256, out, peak, L"bmp"));
  EXPECT_EQ(out.width, 256u);
  EXPECT_EQ(out.srcWidth, 8000u);
  EXPECT_LT(peak, 4 * kMiB);  // the whole frame would be 256 MB
  // Without a box the picture is the budget's size, and nothing beside it is whole.
  ASSERT_TRUE(Decode(bmp, 0, out, peak, L"bmp"));
  EXPECT_LE(uint64_t(out.width) * out.height * 4, 64 * kMiB);
  EXPECT_LT(peak, 64 * kMiB + 4 * kMiB);
}

TEST_F(DecodeBudget, GifOfManyFramesOnAVastScreenHoldsNeitherScreenNorFrames) {
  const Bytes gif = ManyFrameGif(4000, 4000, 2000);
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(gif, 256, out, peak, L"gif"));
  EXPECT_TRUE(out.animated);
  EXPECT_EQ(out.width, 256u);
  EXPECT_EQ(out.srcWidth, 4000u);
  EXPECT_LT(peak, 4 * kMiB);  // the screen alone is 64 MB of BGRA
  const uint8_t* p = out.pixels.get();
  EXPECT_EQ(p[(size_t(255) * 256 + 255) * 4 + 3], 0);  // frame 0 is one pixel at the origin
}

TEST_F(DecodeBudget, TiffStripWhoseDataEndsEarlyFailsWithoutFillingTheStrip) {
  // 4000 x 4000 grey in one deflate strip (16 MB) whose data holds 50 rows.
  const Bytes tif = DeflateTiff(4000, 4000, Bytes(4000 * 50, 0x40));
  for (uint32_t box : {0u, 256u}) {
    ImageData out;
    uint64_t peak = 0;
    EXPECT_FALSE(Decode(tif, box, out, peak, L"tif")) << box;
    EXPECT_LT(peak, 4 * kMiB + (box ? 0 : 64 * kMiB)) << box;
  }
}

TEST_F(DecodeBudget, TiffWithOneLargeStripDecodesScanlineByScanline) {
  // 3000 x 3000 grey in one strip: each row its own value, so the rows' order shows.
  Bytes rows(3000u * 3000u);
  for (uint32_t y = 0; y < 3000; ++y) std::memset(&rows[size_t(y) * 3000], int(y / 12), 3000);
  const Bytes tif = DeflateTiff(3000, 3000, rows);
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(tif, 300, out, peak, L"tif"));
  ASSERT_EQ(out.width, 300u);
  ASSERT_EQ(out.height, 300u);
  EXPECT_LT(peak, 8 * kMiB);  // the strip's converted band would be 36 MB
  const uint8_t* p = out.pixels.get();
  EXPECT_NEAR(p[0], 0, 1);
  EXPECT_NEAR(p[size_t(150) * out.stride], 125, 2);  // source rows 1500..1509
  EXPECT_NEAR(p[size_t(299) * out.stride], 249, 2);
}

TEST_F(DecodeBudget, ProgressiveJpegBeyondTheBudgetIsRefusedOnEveryRoute) {
  // 8000 x 8000 progressive (4:2:0): its coefficients alone need 192 MB; 90 empty scans.
  const Bytes jpg = VastProgressiveJpeg(8000, 8000, 90);
  ASSERT_LT(jpg.size(), 2048u);
  for (uint32_t box : {0u, 256u}) {
    ImageData out;
    uint64_t peak = 0;
    EXPECT_FALSE(Decode(jpg, box, out, peak, L"jpg")) << box;
    EXPECT_LT(peak, 64 * kMiB + 8 * kMiB) << box;
  }
  // Within the budget the same kind of file decodes, reduced, from the scans it has.
  const Bytes small = VastProgressiveJpeg(2000, 2000, 90);
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(small, 250, out, peak, L"jpg"));
  EXPECT_EQ(out.width, 250u);
  EXPECT_LT(peak, 64 * kMiB);
}

TEST_F(DecodeBudget, AnimatedWebpOnAVastCanvasIsDecodedForTheBox) {
  const Bytes webp = VastAnimatedWebp(4000, 4000);
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(webp, 256, out, peak, L"webp"));
  EXPECT_TRUE(out.animated);
  EXPECT_EQ(out.width, 256u);
  EXPECT_EQ(out.height, 256u);
  EXPECT_EQ(out.srcWidth, 4000u);
  EXPECT_LT(peak, 4 * kMiB);  // the canvas is 64 MB
  // Without a box the canvas is held to the budget.
  ASSERT_TRUE(Decode(webp, 0, out, peak, L"webp"));
  EXPECT_LE(uint64_t(out.width) * out.height * 4, 64 * kMiB);
  EXPECT_LT(peak, 64 * kMiB + 4 * kMiB);
}

// A request that was cancelled before its decode began: every route gives up, the
// imaging component's included (it used to run its rows to the end).
TEST_F(DecodeBudget, CancelledRequestsStopOnEveryRoute) {
  std::atomic<uint64_t> generation{1};
  vrellcore::CancelToken token;
  token.hardCounter = &generation;
  token.hardStart = 0;
  Bytes gray(1000u * 1000u, 0x40);
  const Bytes bmp = Bmp(1000, 1000, 8, 0, {}, gray);
  const Bytes gif = ManyFrameGif(2000, 2000, 3);
  const Bytes tif = DeflateTiff(1000, 1000, gray);
  const Bytes jpg = fixtures::MakeJpeg(1200, 900, 90, -1, true);
  for (const Bytes* b : {&bmp, &gif, &tif, &jpg}) {
    ImageData out;
    EXPECT_FALSE(vrellcore::DecodeWicFromMemory(b->data(), b->size(), 100, 100, ScaleMode::Cover, out, &token));
    EXPECT_TRUE(vrellcore::DecodeWicFromMemory(b->data(), b->size(), 100, 100, ScaleMode::Cover, out, nullptr));
  }
}

// The conversion and the scaler ask their stop test as they go and fail once it answers.
TEST(ImagingStop, ConversionAndScalerAskEvery64Rows) {
  namespace img = plat::imaging;
  const Bytes bmp = Bmp(64, 1000, 24, 0, {}, Bytes(64u * 3 * 1000, 0x20));
  img::Factory* f = img::CreateFactory();
  auto dec = f->CreateDecoderFromMemory(bmp.data(), bmp.size());
  ASSERT_TRUE(dec);
  auto frame = dec->GetFrame(0);
  ASSERT_TRUE(frame);
  int asked = 0;
  auto stopAtThird = [&asked] { return ++asked >= 3; };
  Bytes out(64u * 1000 * 4);
  EXPECT_FALSE(img::ConvertToPbgra(*frame, out.data(), 64 * 4, stopAtThird));
  EXPECT_EQ(asked, 3);  // rows 0, 64 and 128
  asked = 0;
  auto scaler = f->CreateScaler(*frame, 8, 10, img::Interpolation::Fant, stopAtThird);
  ASSERT_TRUE(scaler);
  EXPECT_FALSE(img::ConvertToPbgra(*scaler, out.data(), 8 * 4));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(img::ConvertToPbgra(*frame, out.data(), 64 * 4, [] { return false; }));
  f->Release();
}

}  // namespace
