// Small files that declare vast pictures. Each decode must fail or succeed within the
// image memory budget for the output it was asked for, with the heap bytes held at once
// measured by the counting allocator of this program, and must give up when cancelled.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/cancel.h"
#include "core/decode/dispatch.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/decode_context.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/webp_decoder.h"
#include "core/decode/wic_decoder.h"
#include "platform/imaging/imaging.h"
#include "tests/decode/budget/attack_files.h"
#include "tests/decode/budget/counting_alloc.h"
#include "tests/decode/fixtures.h"
#include "tests/support/log_capture.h"

namespace {

using namespace attackfiles;
using vrellcore::ImageData;
using vrellcore::ScaleMode;

constexpr uint64_t kMiB = 1048576;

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

TEST_F(DecodeBudget, GenericDecoderCountsTheLibraryBitmapAndThePictureTogether) {
  // Each alone fits 64 MiB; together they do not: a 3000 x 3000 RGBA PSD is 36 MB in the
  // library and 36 MB as the picture, a 2300 x 2300 Radiance file 63.5 MB of floats and
  // 21 MB of picture. Both are refused before the library allocates; the smaller ones
  // decode within the budget.
  struct Case {
    const char* name;
    Bytes refused, fits;
    int format;
    const wchar_t* ext;
  } cases[] = {{"psd", FlatRlePsd(3000, 3000, 4), FlatRlePsd(2000, 2000, 4), vrellcore::kFreeImagePsd, L"psd"},
               {"hdr", FlatRleRadiance(2300, 2300), FlatRleRadiance(2000, 2000), vrellcore::kFreeImageDetect, L"hdr"}};
  for (const Case& c : cases) {
    vrellcore::FreeImageDecoder d(c.format, 0);
    ImageData out;
    LogCapture log;
    budgettest::ResetPeak();
    EXPECT_FALSE(d.DecodeMemory(c.refused.data(), c.refused.size(), 0, 0, ScaleMode::Within, out, nullptr)) << c.name;
    EXPECT_LT(budgettest::PeakSinceReset(), 1 * kMiB) << c.name;
    EXPECT_TRUE(log.Has("freeimage refuse ")) << c.name;
    uint64_t peak = 0;
    Decode(c.refused, 0, out, peak, c.ext);
    EXPECT_LE(peak, 64 * kMiB) << c.name;

    ASSERT_TRUE(d.DecodeMemory(c.fits.data(), c.fits.size(), 0, 0, ScaleMode::Within, out, nullptr)) << c.name;
    out = ImageData();
    budgettest::ResetPeak();
    ASSERT_TRUE(d.DecodeMemory(c.fits.data(), c.fits.size(), 0, 0, ScaleMode::Within, out, nullptr)) << c.name;
    EXPECT_EQ(out.width, 2000u) << c.name;
    EXPECT_LE(budgettest::PeakSinceReset(), 64 * kMiB) << c.name;
  }
}

TEST_F(DecodeBudget, RadiancePlaneIsLeftOutWhenItWouldPassTheBudget) {
  // 2000 x 2000: 48 MB of floats and 16 MB of picture fit 64 MiB, the 32 MB half-float
  // plane beside them does not; the picture comes without it.
  vrellcore::SetHdrDecode(true, 4.0f);
  const Bytes hdr = FlatRleRadiance(2000, 2000);
  ImageData out;
  uint64_t peak = 0;
  // The process's one-time tables (tone mapping, half floats) are paid by a small file first.
  ASSERT_TRUE(Decode(FlatRleRadiance(16, 16), 0, out, peak, L"hdr"));
  LogCapture log;
  const bool ok = Decode(hdr, 0, out, peak, L"hdr");
  vrellcore::SetHdrDecode(false, 1.0f);
  ASSERT_TRUE(ok);
  EXPECT_EQ(out.width, 2000u);
  EXPECT_TRUE(out.hdr == nullptr);
  EXPECT_TRUE(log.Has("hdr-float skip budget 2000x2000"));
  EXPECT_LE(peak, 64 * kMiB);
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
  // Refused by the JPEG decoder on the budget, the file is not decoded again by the
  // imaging component.
  vrellcore::DecodeStats stats;
  ImageData refused;
  EXPECT_FALSE(vrellcore::LoadImageFromMemory(jpg.data(), jpg.size(), 0, 0, ScaleMode::Cover, refused, &stats,
                                              nullptr, L"jpg"));
  EXPECT_STREQ(stats.decoder, "turbojpeg");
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

TEST_F(DecodeBudget, PngWhoseImageDataCannotFillItsRowsIsRefusedBeforeThePicture) {
  // 4000 x 3000 RGBA (48 MB, within the budget) whose IDAT inflates to 100 rows.
  constexpr uint32_t w = 4000, h = 3000;
  const size_t rowBytes = w * 4 + 1;
  Bytes rows(rowBytes * 100, 0x30);
  for (size_t r = 0; r < 100; ++r) rows[r * rowBytes] = 0;  // filter type none
  for (bool interlaced : {false, true})
    for (uint32_t box : {0u, 256u}) {
      const Bytes png = Png(w, h, 6, interlaced, rows);
      ASSERT_LT(png.size(), 4096u);
      ImageData out;
      uint64_t peak = 0;
      EXPECT_FALSE(Decode(png, box, out, peak, L"png")) << interlaced << " " << box;
      EXPECT_LT(peak, 2 * kMiB) << interlaced << " " << box;
    }
  // Rows of one value pack close to deflate's limit, and such a picture still decodes.
  const Bytes flat = Png(w, h, 6, false, Bytes(rowBytes * h, 0));
  ASSERT_LT(flat.size(), rowBytes * h / 1000);
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(flat, 0, out, peak, L"png"));
  EXPECT_EQ(out.width, w);
  EXPECT_EQ(out.height, h);
}

TEST_F(DecodeBudget, InterlacedGifWhoseDataEndsEarlyHoldsOnlyTheRowsItHad) {
  // An 8000 x 4000 interlaced frame cut after 2000 bytes of image data: some rows of the
  // first pass. Its indices held whole would be 32 MB.
  const Bytes gif = CutInterlacedGif(8000, 4000, 2000);
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(gif, 256, out, peak, L"gif"));
  EXPECT_EQ(out.srcWidth, 8000u);
  EXPECT_EQ(out.width, 256u);
  EXPECT_LT(peak, 4 * kMiB);
  const uint8_t* p = out.pixels.get();
  EXPECT_GT(p[3], 0);                                         // the rows it had show
  EXPECT_EQ(p[size_t(out.height - 1) * out.stride + 3], 0);  // the rest stays transparent
}

TEST_F(DecodeBudget, ImagingJpegIsReducedByDctScalingForTheBox) {
  namespace img = plat::imaging;
  const Bytes jpg = fixtures::MakeJpeg(4000, 3000, 80);
  img::Factory* f = img::CreateFactory();
  auto dec = f->CreateDecoderFromMemory(jpg.data(), jpg.size());
  ASSERT_TRUE(dec);
  auto frame = dec->GetFrame(0);
  ASSERT_TRUE(frame);
  struct Case {
    uint32_t minW, minH, w, h;
  };
  // The smallest n/8 whose picture still covers the size asked.
  for (const Case& c : {Case{500, 375, 500, 375}, Case{501, 375, 1000, 750}, Case{100, 1100, 1500, 1125},
                        Case{3000, 10, 3000, 2250}}) {
    auto r = frame->Reduced(c.minW, c.minH);
    ASSERT_TRUE(r) << c.minW;
    EXPECT_EQ(r->Width(), c.w) << c.minW;
    EXPECT_EQ(r->Height(), c.h) << c.minW;
  }
  EXPECT_FALSE(frame->Reduced(3999, 10));  // only the full size covers it
  EXPECT_FALSE(frame->Reduced(4000, 3000));
  // Through the decode entry's imaging route: libjpeg works on rows of 500 pixels, and the
  // picture is the gradient the file holds.
  ImageData out;
  budgettest::ResetPeak();
  ASSERT_TRUE(vrellcore::DecodeWicFromMemory(jpg.data(), jpg.size(), 256, 256, ScaleMode::Cover, out, nullptr));
  const uint64_t peak = budgettest::PeakSinceReset();
  EXPECT_EQ(out.width, 256u);
  EXPECT_EQ(out.height, 192u);
  EXPECT_EQ(out.srcWidth, 4000u);
  EXPECT_LT(peak, 1 * kMiB);
  const uint8_t* p = out.pixels.get() + size_t(96) * out.stride + 128 * 4;
  EXPECT_NEAR(p[0], 128, 6);  // blue follows x
  EXPECT_NEAR(p[1], 128, 6);  // green follows y
  f->Release();
}

TEST_F(DecodeBudget, StillWebpCutShortIsRefusedBeforeThePicture) {
  // A 4000 x 3000 lossless WebP (48 MB of BGRA, within the budget) cut after 60 % of its
  // bitstream: libwebp fails it at the end of the data.
  Bytes px(size_t(4000) * 3000 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 13);
  uint8_t* enc = nullptr;
  const size_t n = WebPEncodeLosslessBGRA(px.data(), 4000, 3000, 4000 * 4, &enc);
  ASSERT_GT(n, 1000u);
  const Bytes whole(enc, enc + n);
  WebPFree(enc);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n * 6 / 10));
  for (uint32_t box : {0u, 256u}) {
    ImageData out;
    uint64_t peak = 0;
    EXPECT_FALSE(Decode(cut, box, out, peak, L"webp")) << box;
    EXPECT_LT(peak, 2 * kMiB) << box;
  }
  ImageData out;
  uint64_t peak = 0;
  ASSERT_TRUE(Decode(whole, 256, out, peak, L"webp"));
  EXPECT_EQ(out.width, 256u);
  EXPECT_EQ(out.srcWidth, 4000u);
}

// Rows a source knows to be one repeated pixel reach the scaler without being copied:
// the blank rows of a vast run-length BMP cost neither a row's writing nor its reading.
TEST(ImagingScaler, RowsTheSourceKnowsUniformAreNotCopied) {
  namespace img = plat::imaging;
  struct Source : img::BitmapSource {
    uint32_t copies = 0;
    uint32_t Width() const override { return 1000; }
    uint32_t Height() const override { return 1000; }
    img::PixelFormat Format() const override { return img::kFormat32bppBGR; }
    bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
      for (uint32_t k = 0; k < count; ++k, ++copies)
        for (uint32_t x = 0; x < 1000; ++x) std::memset(buffer + k * stride + x * 4, y + k == 500 && x < 500 ? 250 : 10, 4);
      return true;
    }
    bool UniformRow(uint32_t y, uint8_t* pixel) override {
      if (y == 500) return false;
      std::memset(pixel, 10, 4);
      return true;
    }
  } source;
  img::Factory* f = img::CreateFactory();
  auto scaler = f->CreateScaler(source, 10, 10, img::Interpolation::Fant);
  ASSERT_TRUE(scaler);
  Bytes out(10u * 10 * 4);
  ASSERT_TRUE(img::ConvertToPbgra(*scaler, out.data(), 10 * 4));
  EXPECT_EQ(source.copies, 1u);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[3], 255);
  EXPECT_GT(out[5 * 40], 10);  // row 500's bright half reaches destination row 5
  EXPECT_EQ(out[5 * 40 + 9 * 4], 10);
  // The BMP reader answers for the rows its run-length stream never enters.
  const Bytes bmp = Bmp(8000, 8000, 8, 1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, {5, 1, 0, 1});
  auto dec = f->CreateDecoderFromMemory(bmp.data(), bmp.size());
  ASSERT_TRUE(dec);
  auto frame = dec->GetFrame(0);
  ASSERT_TRUE(frame);
  uint8_t px[4] = {1, 1, 1, 1};
  EXPECT_FALSE(frame->UniformRow(7999, px));  // the bottom row holds the run
  ASSERT_TRUE(frame->UniformRow(0, px));
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
  f->Release();
}

}  // namespace
