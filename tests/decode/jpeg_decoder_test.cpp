#include "core/decode/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/decode/gainmap_jpeg.h"
#include "tests/decode/fixtures.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

bool Decode(const Bytes& b, uint32_t bw, uint32_t bh, ScaleMode m, ImageData& out, const CancelToken* t = nullptr) {
  JpegTurboDecoder d;
  return d.DecodeMemory(b.data(), b.size(), bw, bh, m, out, t);
}

// A token whose supersede counter moves after a set number of checks.
struct CountingToken {
  std::atomic<uint64_t> epoch{1};
  DisplayPin pin;
  CancelToken token;
  int checks = 0;
  int cancelAfter;
  explicit CountingToken(int after) : cancelAfter(after) {
    pin.callback = [](void* u) {
      auto* self = static_cast<CountingToken*>(u);
      return ++self->checks <= self->cancelAfter;  // holds until the limit, then lets it cancel
    };
    pin.user = this;
    token = {&epoch, 1, nullptr, 0, &pin};
    epoch = 2;  // superseded from the start; only the callback keeps it alive
  }
};

}  // namespace

TEST(JpegTurboDecoder, DecodesFullSizeAndScaledBothPaths) {
  const Bytes j = fixtures::MakeJpeg(640, 480);
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  for (const CancelToken* t : {static_cast<const CancelToken*>(nullptr), static_cast<const CancelToken*>(&live)}) {
    ImageData full;
    ASSERT_TRUE(Decode(j, 0, 0, ScaleMode::Cover, full, t));
    EXPECT_EQ(full.width, 640u);
    EXPECT_EQ(full.height, 480u);
    EXPECT_EQ(full.stride, 640u * 4);
    EXPECT_EQ(full.orientation, 1u);
    EXPECT_EQ(full.pixels[3], 255);
    ImageData quarter;
    ASSERT_TRUE(Decode(j, 160, 120, ScaleMode::Cover, quarter, t));
    EXPECT_EQ(quarter.width, 160u);
    EXPECT_EQ(quarter.height, 120u);
    EXPECT_EQ(quarter.srcWidth, 640u);
    EXPECT_EQ(quarter.srcHeight, 480u);
  }
}

TEST(JpegTurboDecoder, BothPathsProduceTheSamePixels) {
  const Bytes j = fixtures::MakeJpeg(301, 203);
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  for (uint32_t box : {0u, 100u}) {
    ImageData a, b;
    ASSERT_TRUE(Decode(j, box, box, ScaleMode::Cover, a, nullptr));
    ASSERT_TRUE(Decode(j, box, box, ScaleMode::Cover, b, &live));
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_EQ(0, std::memcmp(a.pixels.get(), b.pixels.get(), size_t(a.width) * a.height * 4)) << box;
  }
}

// Bands of rows on their own decompressors give the pixels of one whole decode, for each
// subsampling, scaled or not, cut short or not.
TEST(DecodeJpegCancellable, BandsGiveTheWholeDecodesPixels) {
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  struct Case {
    int subsamp;
    uint32_t box;
    bool cut;
  };
  const Case cases[] = {{-1, 0, false}, {-1, 120, false}, {1, 0, false}, {0, 0, false},
                        {3, 0, false},  {4, 0, false},    {2, 200, false}, {-1, 0, true}};
  for (const Case& c : cases) {
    Bytes j = fixtures::MakeJpeg(421, 517, 90, c.subsamp, false);
    if (c.cut) j.resize(j.size() * 2 / 3);
    SetJpegDecodeBandsForTesting(1);
    ImageData whole;
    ASSERT_TRUE(Decode(j, c.box, c.box, ScaleMode::Cover, whole, &live)) << c.subsamp;
    for (unsigned n : {3u, 7u}) {
      SetJpegDecodeBandsForTesting(n);
      ImageData banded;
      ASSERT_TRUE(Decode(j, c.box, c.box, ScaleMode::Cover, banded, &live)) << c.subsamp << " " << n;
      ASSERT_EQ(banded.width, whole.width);
      ASSERT_EQ(banded.height, whole.height);
      EXPECT_EQ(0, std::memcmp(whole.pixels.get(), banded.pixels.get(), size_t(whole.width) * whole.height * 4))
          << "subsamp " << c.subsamp << " box " << c.box << " cut " << c.cut << " bands " << n;
    }
  }
  // A token that ends while the bands run ends the decode.
  SetJpegDecodeBandsForTesting(4);
  ImageData out;
  CountingToken stop(3);
  EXPECT_FALSE(Decode(fixtures::MakeJpeg(64, 1024, 50), 0, 0, ScaleMode::Cover, out, &stop.token));
  SetJpegDecodeBandsForTesting(0);
}

TEST(JpegTurboDecoder, TruncatedFileDecodesWhatIsThereOnBothPaths) {
  Bytes j = fixtures::MakeJpeg(256, 256, 95, -1, false);
  j.resize(j.size() * 2 / 3);
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  ImageData a, b;
  EXPECT_TRUE(Decode(j, 0, 0, ScaleMode::Cover, a, nullptr));
  EXPECT_TRUE(Decode(j, 0, 0, ScaleMode::Cover, b, &live));
  EXPECT_EQ(a.width, 256u);
  EXPECT_EQ(b.height, 256u);
}

TEST(JpegTurboDecoder, RejectsCmykHeadersGarbageAndOversizeInput) {
  ImageData out;
  out.width = 7;
  const Bytes cmyk = fixtures::MakeCmykJpeg(32, 32);
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  EXPECT_FALSE(Decode(cmyk, 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_FALSE(Decode(cmyk, 0, 0, ScaleMode::Cover, out, &live));
  const Bytes garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x03, 0x00};
  EXPECT_FALSE(Decode(garbage, 0, 0, ScaleMode::Cover, out));
  JpegTurboDecoder d;
  EXPECT_FALSE(d.DecodeMemory(nullptr, 10, 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_FALSE(d.DecodeMemory(cmyk.data(), 0, 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_FALSE(d.DecodeMemory(cmyk.data(), 0x100000000ull, 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_EQ(out.width, 7u);  // failures leave the record alone
  EXPECT_EQ(out.pixels, nullptr);
}

TEST(JpegTurboDecoder, CancelledBetweenChunksStopsWithinOneChunk) {
  const Bytes j = fixtures::MakeJpeg(64, 1024, 50);
  CountingToken t(3);  // the decoder's own first test, then two chunks, then cancelled
  ImageData out;
  EXPECT_FALSE(Decode(j, 0, 0, ScaleMode::Cover, out, &t.token));
  EXPECT_EQ(out.pixels, nullptr);
  // 1024 rows need 8 chunks; the decode stopped at the fourth check.
  EXPECT_EQ(t.checks, 4);
}

TEST(JpegTurboDecoder, CancelledBeforeStartDoesNoWork) {
  const Bytes j = fixtures::MakeJpeg(64, 64);
  std::atomic<uint64_t> epoch{1};
  CancelToken t{&epoch, 0, nullptr, 0, nullptr};
  ImageData out;
  EXPECT_FALSE(Decode(j, 0, 0, ScaleMode::Cover, out, &t));
}

TEST(DecodeJpegCancellable, RefusesAnUnexpectedOutputSize) {
  const Bytes j = fixtures::MakeJpeg(64, 48);
  std::vector<uint8_t> buf(64 * 48 * 4);
  EXPECT_TRUE(DecodeJpegCancellable(j.data(), uint32_t(j.size()), {1, 1}, 64, 48, buf.data(), nullptr));
  EXPECT_FALSE(DecodeJpegCancellable(j.data(), uint32_t(j.size()), {1, 1}, 32, 48, buf.data(), nullptr));
}

TEST(JpegTurboDecoder, BudgetClampsBeforeAllocatingAndLogs) {
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  const Bytes j = fixtures::MakeJpeg(4800, 3600, 30);  // 69,120,000 bytes at 1/1
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(Decode(j, 0, 0, ScaleMode::Cover, out));
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  EXPECT_EQ(out.width, 4200u);  // 7/8 is the first factor within 64 MiB
  EXPECT_EQ(out.height, 3150u);
  EXPECT_TRUE(log.Has("[decode] jpeg budget-clamp 4800x3600 1/1 -> 7/8"));
}

TEST(JpegTurboDecoder, FitModeLogsItsChoice) {
  const Bytes j = fixtures::MakeJpeg(800, 400);
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(Decode(j, 200, 200, ScaleMode::Fit, out));
  EXPECT_EQ(out.width, 200u);
  EXPECT_TRUE(log.Has("jpeg fit src=800x400 "));
  EXPECT_TRUE(log.Has("box=200x200 -> 1/4 (200x100)"));
}

TEST(ImageSizeAllowed, EnforcesSidesAndTotalBytes) {
  // A JPEG header holds 16-bit sides, so the side limit is met through the size check.
  EXPECT_TRUE(ImageSizeAllowed(65536, 8192));
  EXPECT_FALSE(ImageSizeAllowed(65537, 1));
  EXPECT_FALSE(ImageSizeAllowed(70000, 10));
  EXPECT_FALSE(ImageSizeAllowed(0, 10));
  EXPECT_FALSE(ImageSizeAllowed(65536, 8193));  // over 2 GiB of pixels
  EXPECT_TRUE(ImageSizeAllowed(8750, 2));
}

namespace {
// A real JPEG whose frame header claims other sides.
Bytes WithFrameSize(Bytes j, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      j[i + 5] = uint8_t(h >> 8); j[i + 6] = uint8_t(h);
      j[i + 7] = uint8_t(w >> 8); j[i + 8] = uint8_t(w);
      break;
    }
  return j;
}
}  // namespace

TEST(JpegTurboDecoder, PicturesOverTwoGigabytesFailAtTheSizeCheckBeforeAnyBuffer) {
  setenv("PELLAVO_IMAGE_BUDGET_MB", "16384", 1);  // the budget would allow 1/1
  const Bytes huge = WithFrameSize(fixtures::MakeJpeg(16, 16), 65535, 65535);
  ImageData out;
  EXPECT_FALSE(Decode(huge, 0, 0, ScaleMode::Cover, out));  // 65535 x 65535 x 4 > 2 GiB
  EXPECT_EQ(out.pixels, nullptr);
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
}
