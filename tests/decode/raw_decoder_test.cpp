/*
 * Builds small DNG files in memory and checks which picture the RAW route returns: the embedded
 * preview, a half-size development or a full one. Dng() writes the file, Decode() sends it through
 * the general decode entry, and At() reads single pixels of the result. The box steers the choice:
 * 0 x 0 asks for the full development, while a real box lets a large enough preview stand in.
 * Other tests call LibRawDecoder or the preview functions directly. Most expected widths are
 * picked so that preview and development differ, which makes the width tell the route.
 */
#include "core/decode/raw_decoder.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <turbojpeg.h>

#include <cstdlib>

#include "core/decode/dispatch.h"
#include "core/decode/source.h"
#include "tests/decode/dng_fixture.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using fixtures::Bytes;
using fixtures::DngSpec;

namespace {

// A preview width of 0 leaves the JPEG out of the file. The grey preview and the monochrome sensor
// are separate switches, since the decoder treats a grey preview differently on a colour sensor
// and on a monochrome one.
Bytes Dng(int rawW, int rawH, int pw, int ph, int orientation = 1, bool grayPreview = false, bool mono = false) {
  DngSpec s;
  s.rawW = rawW;
  s.rawH = rawH;
  s.orientation = orientation;
  s.monochrome = mono;
  if (pw > 0) s.jpeg = fixtures::MakeJpeg(pw, ph, 90, grayPreview ? TJSAMP_GRAY : -1);
  return fixtures::MakeDng(s);
}

// The route is copied from a DecodeStats that ends with Decode(), so the name it points to has to
// outlive that object.
struct Decoded {
  bool ok = false;
  ImageData img;
  const char* route = nullptr;
};

// The bytes have no path, so the extension is passed as a hint.
Decoded Decode(const Bytes& b, uint32_t w, uint32_t h, ScaleMode mode = ScaleMode::Cover) {
  Decoded d;
  DecodeStats st;
  d.ok = LoadImageFromMemory(b.data(), b.size(), w, h, mode, d.img, &st, nullptr, L"dng");
  d.route = st.decoder;
  return d;
}

// BGRA at (x, y).
const uint8_t* At(const ImageData& img, uint32_t x, uint32_t y) {
  // The offset goes by stride, not width * 4, and is widened to size_t before multiplying. The
  // pointer is into img's own pixels and is valid only while img lives.
  return img.pixels.get() + size_t(y) * img.stride + size_t(x) * 4;
}

}  // namespace

TEST(RawDecoder, PreviewServesTheBoxByCoverOrByHalfTheLongSide) {
  struct Case {
    int rawW, rawH, pw, ph;
    uint32_t expectW, expectH;  // the preview's size, or the half-size development's
  } cases[] = {
      {1200, 800, 1920, 1280, 1920, 1280},  // covers 1920 x 1080
      {3000, 2000, 1616, 1080, 1616, 1080},  // long side more than half the RAW's
      {3000, 2000, 640, 480, 1500, 1000},    // neither: developed at half size
  };
  // The first preview covers the box. The second is narrower than 1920, but 1616 is over half of
  // 3000. The third has 640 against 1500 and loses to the development.
  for (const Case& c : cases) {
    const Decoded d = Decode(Dng(c.rawW, c.rawH, c.pw, c.ph), 1920, 1080);
    ASSERT_TRUE(d.ok) << c.pw;
    EXPECT_STREQ(d.route, "libraw");
    EXPECT_EQ(d.img.width, c.expectW) << c.pw;
    EXPECT_EQ(d.img.height, c.expectH) << c.pw;
    // The source size is the sensor's on either route, even where the preview is larger than the
    // sensor, as with 1920 over 1200.
    EXPECT_EQ(d.img.srcWidth, uint32_t(c.rawW));
    EXPECT_EQ(d.img.srcHeight, uint32_t(c.rawH));
  }
}

TEST(RawDecoder, DevelopmentRendersTheSceneAtFullOrHalfSize) {
  const Bytes dng = Dng(600, 400, 160, 120);
  const Decoded full = Decode(dng, 0, 0);
  ASSERT_TRUE(full.ok);
  EXPECT_EQ(full.img.width, 600u);
  EXPECT_EQ(full.img.height, 400u);
  // The 160-pixel preview is under half of 600, so a box gets the half-size development, although
  // 300 x 200 stays well below 1920 x 1080.
  const Decoded half = Decode(dng, 1920, 1080);
  ASSERT_TRUE(half.ok);
  EXPECT_EQ(half.img.width, 300u);
  EXPECT_EQ(half.img.height, 200u);
  for (const ImageData* img : {&full.img, &half.img}) {
    // Quarter and three-quarter points fall on the same parts of the scene at both scales: x = 150
    // and 450 at full width, 75 and 225 at half.
    const uint8_t* left = At(*img, img->width / 4, img->height / 2);
    const uint8_t* right = At(*img, img->width * 3 / 4, img->height / 2);
    EXPECT_GT(left[2], left[0] + 60);  // red on the left
    EXPECT_GT(right[0], right[2] + 60);  // blue on the right
    EXPECT_EQ(left[3], 255);
  }
}

TEST(RawDecoder, OrientationComesFromTheFlipCode) {
  // The preview's 300 is exactly half of the sensor's 600, and it still serves.
  const Bytes dng = Dng(600, 400, 300, 200, 6);
  const Decoded preview = Decode(dng, 1920, 1080);
  ASSERT_TRUE(preview.ok);
  // A preview keeps its stored rows and carries the turn as orientation 6, with the source size
  // unturned as well. Whoever shows it has to apply the turn.
  EXPECT_EQ(preview.img.width, 300u);
  EXPECT_EQ(preview.img.orientation, 6u);
  EXPECT_EQ(preview.img.srcWidth, 600u);
  // Developed pictures come upright: sides exchanged, nothing left to apply.
  const Decoded developed = Decode(dng, 0, 0);
  ASSERT_TRUE(developed.ok);
  EXPECT_EQ(developed.img.width, 400u);
  EXPECT_EQ(developed.img.height, 600u);
  EXPECT_EQ(developed.img.orientation, 1u);
  EXPECT_EQ(developed.img.srcWidth, 400u);

  struct Case {
    int orientation;
    uint32_t out;
  } cases[] = {{3, 3}, {8, 8}, {6, 6}, {1, 1}};
  // LibRaw has its own flip codes, where a quarter turn to the left is 5 but EXIF says 8.
  // Orientation 8 therefore checks a translated value, while 3 and 6 are alike in both.
  for (const Case& c : cases) {
    const Decoded d = Decode(Dng(600, 400, 300, 200, c.orientation), 1920, 1080);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.img.orientation, c.out) << c.orientation;
  }
}

TEST(RawDecoder, FitTestsAPortraitRawAgainstTheTurnedBox) {
  // A 300 x 200 preview of a 3000 x 2000 sensor reaches a 300 x 400 box only while the
  // picture is upright; shown turned (orientation 6) it must be 400 wide.
  const Decoded upright = Decode(Dng(3000, 2000, 300, 200, 1), 300, 400, ScaleMode::Fit);
  ASSERT_TRUE(upright.ok);
  EXPECT_EQ(upright.img.width, 300u);
  const Decoded turned = Decode(Dng(3000, 2000, 300, 200, 6), 300, 400, ScaleMode::Fit);
  ASSERT_TRUE(turned.ok);
  EXPECT_EQ(turned.img.width, 1000u);  // developed at half size, upright
  EXPECT_EQ(turned.img.height, 1500u);
  EXPECT_EQ(turned.img.orientation, 1u);

  // No pixels are set: the rule is asked about sizes and orientation alone. Under Fit, 1200 x 800
  // comes to 300 x 200 in this box, which p just reaches. Turned, 800 x 1200 comes to about 267 x
  // 400, so the stored width would have to be 400.
  ImageData p;
  p.width = 300;
  p.height = 200;
  p.srcWidth = 1200;
  p.srcHeight = 800;
  p.orientation = 6;
  EXPECT_FALSE(RawPreviewServes(p, 300, 400, ScaleMode::Fit, 4000, 4000));
  p.orientation = 1;
  EXPECT_TRUE(RawPreviewServes(p, 300, 400, ScaleMode::Fit, 4000, 4000));
  EXPECT_FALSE(RawPreviewServes(p, 300, 400, ScaleMode::Cover, 4000, 4000));
  // Near 90 % of the full width is always enough under Fit.
  p.width = 1080;
  // 90 % of the source width 1200 is 1080, so 1080 passes and 1079 does not, however large the
  // box.
  EXPECT_TRUE(RawPreviewServes(p, 5000, 5000, ScaleMode::Fit, 4000, 4000));
  p.width = 1079;
  EXPECT_FALSE(RawPreviewServes(p, 5000, 5000, ScaleMode::Fit, 4000, 4000));
  EXPECT_FALSE(RawPreviewServes(p, 0, 0, ScaleMode::Fit, 4000, 4000));
}

// By size this preview would serve, as it equals both the box and the sensor. Only its lack of
// colour on a three-colour sensor rules it out.
TEST(RawDecoder, GreyPreviewOfAColourRawIsDevelopedInstead) {
  const Bytes dng = Dng(600, 400, 600, 400, 1, true);
  LogCapture log;
  const Decoded d = Decode(dng, 600, 400);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.img.width, 300u);  // the half-size development, not the 600 x 400 preview
  const uint8_t* left = At(d.img, 50, 100);
  EXPECT_GT(left[2], left[0] + 60);
  ImageData fast;
  // A stale width shows that the refused call clears the output rather than leaving it as it was.
  fast.width = 7;
  EXPECT_FALSE(DecodeRawFastPreview(dng.data(), dng.size(), 600, 400, fast, nullptr));
  EXPECT_EQ(fast.width, 0u);
  EXPECT_FALSE(fast.pixels);
  EXPECT_TRUE(log.Has("raw-preview gray-demote 600x400 colors=3")) << log.Text();
  EXPECT_TRUE(log.Has("raw-preview gray-demote (fast-stage) 600x400")) << log.Text();
}

TEST(RawDecoder, MonochromeRawKeepsItsGreyPreview) {
  const Bytes dng = Dng(600, 400, 600, 400, 1, true, true);
  const Decoded d = Decode(dng, 600, 400);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.img.width, 600u);
  ImageData fast;
  EXPECT_TRUE(DecodeRawFastPreview(dng.data(), dng.size(), 600, 400, fast, nullptr));
  EXPECT_EQ(fast.width, 600u);
}

TEST(RawDecoder, FastPreviewServesTheFirstStage) {
  const Bytes dng = Dng(3000, 2000, 1616, 1080, 6);
  ImageData out;
  ASSERT_TRUE(LoadRawPreview(dng.data(), dng.size(), 1920, 1080, out, nullptr));
  EXPECT_EQ(out.width, 1616u);
  EXPECT_EQ(out.srcWidth, 3000u);
  EXPECT_EQ(out.orientation, 6u);
  // Without an embedded preview the fast stage fails; it does not develop in its place.
  const Bytes none = Dng(600, 400, 0, 0);
  ImageData empty;
  EXPECT_FALSE(DecodeRawFastPreview(none.data(), none.size(), 1920, 1080, empty, nullptr));
}

TEST(RawDecoder, BitmapThumbnailAlwaysDevelops) {
  DngSpec s;
  s.bitmapW = 600;
  s.bitmapH = 400;
  const Bytes dng = fixtures::MakeDng(s);
  const Decoded d = Decode(dng, 300, 200);
  ASSERT_TRUE(d.ok);
  // The bitmap is 600 wide and would cover the box, so a width of 300 means it was passed over.
  EXPECT_EQ(d.img.width, 300u);
  const uint8_t* left = At(d.img, 50, 100);
  EXPECT_GT(left[2], left[0] + 60);  // the developed scene, not the bitmap's gradient
}

TEST(RawDecoder, DevelopmentOverTheBudgetFallsBackToThePreview) {
  // Half size of 8200 x 8200 is 67 MB of BGRA, over a 64 MiB budget.
  const Bytes big = Dng(8200, 8200, 160, 120);
  // Half size is 4100 x 4100 x 4 = 67,240,000 bytes against a limit of 67,108,864. The variable is
  // unset before the first ASSERT, which could return early and leave the limit on for later
  // tests.
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  const Decoded d = Decode(big, 1920, 1080);
  LibRawDecoder raw;
  ImageData full;
  const bool fullOk = raw.DecodeMemory(big.data(), big.size(), 0, 0, ScaleMode::Cover, full, nullptr);
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  ASSERT_TRUE(d.ok);
  EXPECT_STREQ(d.route, "libraw");
  // The preview is far too small by the usual rule and is taken only because the development
  // failed.
  EXPECT_EQ(d.img.width, 160u);
  EXPECT_EQ(d.img.srcWidth, 8200u);
  EXPECT_FALSE(fullOk);  // no preview at 0 x 0: the failed development fails the decode
}

TEST(RawDecoder, DamagedFilesFail) {
  Bytes dng = Dng(600, 400, 300, 200);
  LibRawDecoder raw;
  ImageData out;
  EXPECT_FALSE(raw.DecodeMemory(nullptr, 0, 100, 100, ScaleMode::Cover, out, nullptr));
  const Bytes junk(4096, 0x5A);
  EXPECT_FALSE(raw.DecodeMemory(junk.data(), junk.size(), 100, 100, ScaleMode::Cover, out, nullptr));
  // The first 200 bytes keep the start of a real DNG, so this failure comes later than that of the
  // junk.
  const Bytes cut(dng.begin(), dng.begin() + 200);
  EXPECT_FALSE(raw.DecodeMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_FALSE(out.pixels);
}

namespace {

// Thread entry point. It borrows the caller's bytes, which must live until the join, and hands its
// verdict back as 1 or 0 in the returned pointer.
void* DecodeOnSmallStack(void* arg) {
  const Bytes& dng = *static_cast<const Bytes*>(arg);
  LibRawDecoder raw;
  ImageData out;
  const bool ok = raw.DecodeMemory(dng.data(), dng.size(), 1920, 1080, ScaleMode::Cover, out, nullptr) &&
                  out.width == 300;
  return reinterpret_cast<void*>(ok ? 1 : 0);
}

}  // namespace

TEST(RawDecoder, LibRawObjectLivesOffTheCallersStack) {
  // A decode thread with 256 KiB of stack: the library object alone is larger than that.
  const Bytes dng = Dng(600, 400, 300, 200);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // std::thread has no way to set a stack size, hence pthreads. An object placed on this stack
  // would crash the whole test program, not just fail the check.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, DecodeOnSmallStack, const_cast<Bytes*>(&dng)), 0);
  void* result = nullptr;
  pthread_join(t, &result);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(result, reinterpret_cast<void*>(1));
}

TEST(RawDecoder, HugeDeclaredSensorOverFewBytesFails) {
  // A 16 x 16 DNG whose raw directory is rewritten to claim a far larger sensor.
  DngSpec s;
  s.rawW = 16;
  s.rawH = 16;
  for (const uint32_t side : {30000u, 65000u}) {
    Bytes dng = fixtures::MakeDng(s);
    // Tries each byte offset after the 8-byte TIFF header as a little-endian directory entry: tag
    // 256 or 257 (width or height), type 4 (LONG), count 1, value 16. A side of 30000 is 0x7530,
    // written as 30 75. At 65000 a side the pixel count is 4.2e9, beyond a signed 32-bit integer.
    for (size_t i = 8; i + 12 <= dng.size(); ++i) {
      const uint16_t tag = uint16_t(dng[i] | (dng[i + 1] << 8)), type = uint16_t(dng[i + 2] | (dng[i + 3] << 8));
      const uint32_t count = dng[i + 4] | (dng[i + 5] << 8), value = dng[i + 8] | (dng[i + 9] << 8);
      if ((tag == 256 || tag == 257) && type == 4 && count == 1 && value == 16) {
        dng[i + 8] = uint8_t(side);
        dng[i + 9] = uint8_t(side >> 8);
      }
    }
    // Box 0 asks for the full development, 640 for a boxed one; both have to refuse the claim.
    for (const uint32_t box : {0u, 640u}) {
      LibRawDecoder raw;
      ImageData out;
      EXPECT_FALSE(raw.DecodeMemory(dng.data(), dng.size(), box, box, ScaleMode::Cover, out, nullptr)) << side;
    }
  }
}
