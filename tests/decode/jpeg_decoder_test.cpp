#include "core/decode/jpeg_decoder.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/decode/gainmap_jpeg.h"
#include "tests/decode/codec_tools.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/libjpeg_fixtures.h"
#include "tests/decode/tool_refs.h"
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

namespace {

// The pixels of a binary PPM as djpeg writes it ("P6\n<w> <h>\n255\n", then RGB).
bool ReadPpm(const std::string& path, uint32_t& w, uint32_t& h, Bytes& rgb) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(f >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255) return false;
  f.get();
  rgb.assign(size_t(w) * h * 3, 0);
  return bool(f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
}

// Peak signal-to-noise ratio of the decode's BGRA against RGB samples, in dB.
double Psnr(const ImageData& img, const Bytes& rgb) {
  double sum = 0;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = img.pixels.get() + size_t(y) * img.stride + size_t(x) * 4;
      const uint8_t* r = rgb.data() + (size_t(y) * img.width + x) * 3;
      for (int c = 0; c < 3; ++c) sum += std::pow(double(p[2 - c]) - r[c], 2);
    }
  const double mse = sum / (double(img.width) * img.height * 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// Sampling factors that TurboJPEG has no name for (2x2/2x1/1x2, 3x1) and two it names
// (4:4:0 and 4:1:1, written as cjpeg writes them): every one decodes, at full size and
// scaled, with a token or without, as djpeg decodes it at the same scale.
TEST(JpegTurboDecoder, AnySamplingFactorsDecodeAsDjpegDoes) {
  ASSERT_TRUE(codectools::Have("cjpeg") && codectools::Have("djpeg"))
      << "cjpeg and djpeg are missing: install the Debian package libjpeg-turbo-progs";
  const std::string dir = codectools::TempDir();
  const std::string src = codectools::Write(dir, "src.ppm", toolrefs::PatternPpm(203, 157));
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  struct Scale {
    uint32_t box;  // a box of box x box in the mode picks the factor below for 203 x 157
    ScaleMode mode;
    const char* factor;
    uint32_t w, h;
  };
  // Cover takes only the factors with SIMD IDCTs; a thumbnail's box takes any eighth.
  const Scale scales[] = {{0, ScaleMode::Cover, "1/1", 203, 157},
                          {77, ScaleMode::Cover, "1/2", 102, 79},
                          {59, ScaleMode::Thumb, "3/8", 77, 59},
                          {40, ScaleMode::Cover, "1/4", 51, 40}};
  for (const char* sample : {"2x2,2x1,1x2", "1x2,1x1,1x1", "4x1,1x1,1x1", "3x1,1x1,1x1"}) {
    SCOPED_TRACE(sample);
    const std::string jpg = dir + "/" + sample + ".jpg";
    ASSERT_TRUE(codectools::Run("cjpeg -quality 90 -sample " + std::string(sample) + " -outfile '" + jpg + "' " + src));
    const Bytes j = codectools::ReadBytes(jpg);
    for (const Scale& s : scales) {
      SCOPED_TRACE(s.factor);
      const std::string ref = jpg + "." + std::to_string(s.box) + ".ppm";
      ASSERT_TRUE(codectools::Run("djpeg -pnm -scale " + std::string(s.factor) + " -outfile '" + ref + "' '" + jpg + "'"));
      uint32_t rw = 0, rh = 0;
      Bytes rgb;
      ASSERT_TRUE(ReadPpm(ref, rw, rh, rgb));
      ASSERT_EQ(rw, s.w);
      ASSERT_EQ(rh, s.h);
      for (const CancelToken* t : {static_cast<const CancelToken*>(nullptr), static_cast<const CancelToken*>(&live)}) {
        ImageData out;
        ASSERT_TRUE(Decode(j, s.box, s.box, s.mode, out, t)) << (t ? "token" : "no token");
        ASSERT_EQ(out.width, rw);
        ASSERT_EQ(out.height, rh);
        EXPECT_EQ(out.srcWidth, 203u);
        EXPECT_EQ(out.srcHeight, 157u);
        EXPECT_GE(Psnr(out, rgb), 40.0) << (t ? "token" : "no token");
      }
    }
  }
}

// Bands of rows give the whole decode's pixels for sampling that TurboJPEG has no name
// for too, and such a file whose data the library refuses fails on either path.
TEST(JpegTurboDecoder, UnnamedSamplingDecodesInBandsAndFailsOnItsData) {
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  const Bytes j = fixtures::MakeSampledJpeg(421, 517, {{{2, 2}, {2, 1}, {1, 2}}});
  for (uint32_t box : {0u, 120u}) {
    SetJpegDecodeBandsForTesting(1);
    ImageData whole;
    ASSERT_TRUE(Decode(j, box, box, ScaleMode::Cover, whole, &live));
    SetJpegDecodeBandsForTesting(3);
    ImageData banded;
    ASSERT_TRUE(Decode(j, box, box, ScaleMode::Cover, banded, nullptr));
    SetJpegDecodeBandsForTesting(0);
    ASSERT_EQ(banded.width, whole.width);
    ASSERT_EQ(banded.height, whole.height);
    EXPECT_EQ(0, std::memcmp(whole.pixels.get(), banded.pixels.get(), size_t(whole.width) * whole.height * 4)) << box;
  }
  Bytes noTable = j;  // every component names a quantisation table that is not there
  size_t sof = 0;
  for (size_t i = 2; i + 1 < noTable.size() && !sof; ++i)
    if (noTable[i] == 0xFF && noTable[i + 1] == 0xC0) sof = i;
  ASSERT_NE(sof, 0u);
  for (int c = 0; c < noTable[sof + 9]; ++c) noTable[sof + 10 + c * 3 + 2] = 3;
  for (const CancelToken* t : {static_cast<const CancelToken*>(nullptr), static_cast<const CancelToken*>(&live)}) {
    JpegTurboDecoder d;
    ImageData out;
    EXPECT_FALSE(d.DecodeMemory(noTable.data(), noTable.size(), 0, 0, ScaleMode::Cover, out, t));
    EXPECT_TRUE(d.failedOnData);  // no other JPEG decoder is asked
    EXPECT_EQ(out.pixels, nullptr);
  }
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

namespace {

// Runs fn with the calling thread allowed onto only the first `cpus` CPUs of its mask, and
// puts the mask back; false when the mask has fewer.
template <typename Fn>
bool OnFirstCpus(int cpus, Fn&& fn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < cpus) return false;
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cpus; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &some);
      ++taken;
    }
  if (sched_setaffinity(0, sizeof some, &some) != 0) return false;
  fn();
  sched_setaffinity(0, sizeof all, &all);
  return true;
}

}  // namespace

// A large decode takes a band for each CPU the process may run on but one (the window's
// thread works meanwhile), never more than kJpegMaxBands; a small one stays whole.
TEST(JpegTurboDecoder, BandsFollowTheCpusTheProcessMayRunOn) {
  SetJpegDecodeBandsForTesting(0);
  const JpegScale half{1, 2};
  struct Case {
    int cpus;
    unsigned bands;
  };
  const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {8, 4}};
  int measured = 0;
  for (const Case& c : cases) {
    const bool ran = OnFirstCpus(c.cpus, [&] {
      // 24 MP decoded at half size: the source's pixels count.
      EXPECT_EQ(JpegDecodeBands(3000, 2000, half, JpegBandRule::SourcePixels), c.bands) << c.cpus << " CPUs";
      EXPECT_EQ(JpegDecodeBands(3000, 2000, half, JpegBandRule::OutputPixels), 1u) << c.cpus << " CPUs";
      EXPECT_EQ(JpegDecodeBands(2000, 1500, JpegScale{1, 1}, JpegBandRule::SourcePixels), 1u) << c.cpus << " CPUs";
    });
    if (ran) ++measured;
  }
  EXPECT_GE(measured, 1);
  // The count set for testing still holds, within one band per kJpegBandAlign rows.
  SetJpegDecodeBandsForTesting(7);
  EXPECT_EQ(JpegDecodeBands(3000, 2000, half, JpegBandRule::SourcePixels), 7u);
  EXPECT_EQ(JpegDecodeBands(64, 40, JpegScale{1, 1}, JpegBandRule::OutputPixels), 2u);
  SetJpegDecodeBandsForTesting(0);
}
