// Animations whose canvases are far larger than the window they play in: small files that
// declare canvases of 8192 and 16384 pixels a side. Streamed, they are composed at the size
// shown and keep to the budgets; refused when even that would not fit.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_reduce.h"
#include "core/decode/anim_stream.h"
#include "core/decode/anim_wic.h"
#include "core/decode/apng_anim.h"
#include "core/decode/png_stream.h"
#include "core/decode/webp_anim.h"
#include "core/decode/wic_anim_reader.h"
#include "tests/decode/anim_files.h"
#include "tests/decode/budget/counting_alloc.h"
#include "tests/decode/fixtures.h"
#include "tests/support/test_env.h"
#include "platform/text/text.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vrellcore::AnimBox;
using vrellcore::AnimSet;
using vrellcore::ImageData;

constexpr uint64_t kMiB = 1048576;

void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void Be16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Be32(png, uint32_t(data.size()));
  const size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Be32(png, uint32_t(crc32(0, png.data() + at, uInt(png.size() - at))));
}

// Deflated filtered rows of a w x h RGBA picture of one colour, a row at a time.
Bytes SolidRows(uint32_t w, uint32_t h, const uint8_t rgba[4]) {
  Bytes row(1 + size_t(w) * 4);
  for (size_t x = 0; x < w; ++x) std::copy(rgba, rgba + 4, row.begin() + 1 + x * 4);
  z_stream z{};
  deflateInit(&z, 9);
  Bytes out, buf(1 << 16);
  auto drain = [&](int flush) {
    do {
      z.next_out = buf.data();
      z.avail_out = uInt(buf.size());
      deflate(&z, flush);
      out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (uint32_t y = 0; y < h; ++y) {
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    drain(Z_NO_FLUSH);
  }
  drain(Z_FINISH);
  deflateEnd(&z);
  return out;
}

// An APNG of a side x side canvas: frame 0 covers it in grey, then `frames` - 1 red squares of
// 16 pixels drawn over it along the diagonal.
Bytes VastApng(uint32_t side, uint32_t frames) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Be32(ihdr, side);
  Be32(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Bytes actl;
  Be32(actl, frames);
  Be32(actl, 0);
  Chunk(png, "acTL", actl);
  const uint8_t grey[4] = {0x80, 0x80, 0x80, 0xFF}, red[4] = {0xFF, 0, 0, 0xFF};
  const Bytes square = SolidRows(16, 16, red);
  uint32_t seq = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t w = i == 0 ? side : 16, at = i == 0 ? 0 : (i * 64) % (side - 16);
    Bytes fc;
    Be32(fc, seq++);
    Be32(fc, w);
    Be32(fc, w);
    Be32(fc, at);
    Be32(fc, at);
    Be16(fc, 4);
    Be16(fc, 100);
    fc.push_back(0);
    fc.push_back(1);
    Chunk(png, "fcTL", fc);
    if (i == 0) {
      Chunk(png, "IDAT", SolidRows(side, side, grey));
      continue;
    }
    Bytes fd;
    Be32(fd, seq++);
    fd.insert(fd.end(), square.begin(), square.end());
    Chunk(png, "fdAT", fd);
  }
  Chunk(png, "IEND", {});
  return png;
}

void Le24(Bytes& b, uint32_t v) {
  for (int i = 0; i < 3; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// An animated WebP of a side x side canvas holding `frames` lossless squares of 32 pixels,
// each blended over the canvas along the diagonal.
Bytes VastWebp(uint32_t side, uint32_t frames) {
  std::vector<uint8_t> px(32 * 32 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 0x20, px[i + 1] = 0xC0, px[i + 2] = 0x40, px[i + 3] = 0xFF;
  uint8_t* enc = nullptr;
  const size_t n = WebPEncodeLosslessBGRA(px.data(), 32, 32, 32 * 4, &enc);
  const Bytes still(enc, enc + n);
  WebPFree(enc);
  const Bytes vp8l(still.begin() + 12, still.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  Le32(b, 0);
  Tag(b, "WEBP");
  Tag(b, "VP8X"), Le32(b, 10), b.push_back(0x12), Le24(b, 0), Le24(b, side - 1), Le24(b, side - 1);
  Tag(b, "ANIM"), Le32(b, 6), Le32(b, 0), Be16(b, 0);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t at = (i * 64) % (side - 32);
    Bytes anmf;
    Le24(anmf, at / 2), Le24(anmf, at / 2), Le24(anmf, 31), Le24(anmf, 31), Le24(anmf, 40);
    anmf.push_back(0);
    anmf.insert(anmf.end(), vp8l.begin(), vp8l.end());
    if (anmf.size() & 1) anmf.push_back(0);
    Tag(b, "ANMF"), Le32(b, uint32_t(anmf.size()));
    b.insert(b.end(), anmf.begin(), anmf.end());
  }
  const uint32_t riff = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
  return b;
}

// A GIF of a side x side logical screen holding `frames` red squares of 32 pixels.
Bytes VastGif(uint32_t side, uint32_t frames) {
  std::vector<animfiles::GifFrame> f;
  for (uint32_t i = 0; i < frames; ++i) {
    animfiles::GifFrame g;
    g.x = g.y = int((i * 64) % (side - 32));
    g.w = g.h = 32;
    g.index = 1;
    f.push_back(g);
  }
  return animfiles::MakeGif(int(side), int(side), f);
}

// Waits for the stream to hand out the frame (at most 20 s).
bool WaitForFrame(vrellcore::AnimStream& s, size_t frame, ImageData& out) {
  s.SetPlayhead(frame);
  for (int i = 0; i < 2000; ++i) {
    if (s.TryGetFrame(frame, out)) return true;
    if (s.Failed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class AnimBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PELLAVO_ANIM_BUDGET_MB", "256", 1);
    setenv("PELLAVO_IMAGE_BUDGET_MB", "512", 1);
  }
  void TearDown() override {
    unsetenv("PELLAVO_ANIM_BUDGET_MB");
    unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  }
};

}  // namespace

// Each file streams for an 800 x 600 window composed at 820 x 820 (the canvas reduced by a
// whole factor that still covers the window), and a dozen frames played hold a few MB: at
// full size its ring, work canvas and the producer's canvases were five canvases of 256 MB
// to 1 GiB each. Without a box the full-size canvases do not fit the image budget and the
// animation is refused before any is allocated.
TEST_F(AnimBudget, VastCanvasesPlayReducedForTheWindowAndAreRefusedWhereTheyCannotFit) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t side;
  } cases[] = {{"apng", VastApng(8192, 300), 8192}, {"gif", VastGif(16384, 40), 16384},
               {"webp", VastWebp(16384, 40), 16384}};
  for (const Case& c : cases) {
    EXPECT_LT(c.file.size(), 512 * 1024u) << c.name;
    budgettest::ResetPeak();
    AnimSet set;
    ASSERT_TRUE(vrellcore::DecodeAnimation(animfiles::Share(c.file), c.file.size(), set, nullptr, AnimBox{800, 600}))
        << c.name;
    ASSERT_TRUE(set.stream) << c.name;
    EXPECT_EQ(set.canvasWidth, c.side);
    ImageData frame;
    for (size_t f = 0; f < 12; ++f) ASSERT_TRUE(WaitForFrame(*set.stream, f, frame)) << c.name << " frame " << f;
    EXPECT_EQ(frame.width, 820u) << c.name;
    EXPECT_EQ(frame.height, 820u) << c.name;
    EXPECT_EQ(frame.srcWidth, c.side) << c.name;
    EXPECT_EQ(frame.srcHeight, c.side) << c.name;
    set.stream->Stop();
    set = AnimSet();
    frame = ImageData();
    EXPECT_LT(budgettest::PeakSinceReset(), 64 * kMiB) << c.name;

    budgettest::ResetPeak();
    AnimSet whole;
    EXPECT_FALSE(vrellcore::DecodeAnimation(animfiles::Share(c.file), c.file.size(), whole, nullptr)) << c.name;
    EXPECT_LT(budgettest::PeakSinceReset(), 16 * kMiB) << c.name;
  }
}

// The still an APNG shows before its frames play is its default image, read from the file row
// by row and reduced for the window like a plain PNG's: a canvas of 8192 x 8192 (256 MB at
// full size) holds the reduced picture and the stream's buffers, and the still is marked
// animated so that the viewer asks for its frames.
TEST_F(AnimBudget, VastApngStillIsItsDefaultImageReducedAsItsRowsArrive) {
  const Bytes apng = VastApng(8192, 300);
  const std::wstring path =
      plat::Utf8ToWide(fixtures::WriteFile(testenv::MakeTempDir("anim-budget"), "vast.png", apng));
  budgettest::ResetPeak();
  ImageData still;
  ASSERT_EQ(vrellcore::DecodePngFileStreamed(path, L"png", 800, 600, still, nullptr, nullptr),
            vrellcore::StreamedPng::Decoded);
  EXPECT_LT(budgettest::PeakSinceReset(), 8 * kMiB);
  EXPECT_TRUE(still.animated);
  EXPECT_EQ(still.width, 820u);
  EXPECT_EQ(still.height, 820u);
  EXPECT_EQ(still.srcWidth, 8192u);
  // Frame 0's grey.
  EXPECT_EQ(animfiles::PixelAt(still.pixels.get(), still.stride, 410, 410), 0xFF808080u);
}

namespace {

// Every frame of the reduced producer against the block averages of the full-size one.
void ExpectReducedFramesAreBlockAverages(vrellcore::IAnimProducer& full, vrellcore::IAnimProducer& reduced,
                                         uint32_t k, const char* name) {
  ASSERT_EQ(reduced.canvasWidth, vrellcore::ReducedSide(full.canvasWidth, k)) << name;
  ASSERT_EQ(reduced.canvasHeight, vrellcore::ReducedSide(full.canvasHeight, k)) << name;
  EXPECT_EQ(reduced.sourceWidth, full.canvasWidth) << name;
  const uint32_t W = full.canvasWidth, H = full.canvasHeight, w = reduced.canvasWidth, h = reduced.canvasHeight;
  std::vector<uint8_t> a(size_t(W) * H * 4), b(size_t(w) * h * 4);
  for (size_t f = 0; f < full.delays.size(); ++f) {
    ASSERT_TRUE(full.NextFrame(a.data())) << name << " " << f;
    ASSERT_TRUE(reduced.NextFrame(b.data())) << name << " " << f;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0, n = 0;
          for (uint32_t yy = y * k; yy < std::min(H, y * k + k); ++yy)
            for (uint32_t xx = x * k; xx < std::min(W, x * k + k); ++xx, ++n) sum += a[(size_t(yy) * W + xx) * 4 + c];
          ASSERT_NEAR(b[(size_t(y) * w + x) * 4 + c], (sum + n / 2) / n, 2)
              << name << " frame " << f << " at " << x << "," << y << " channel " << c;
        }
  }
}

}  // namespace

// Frames whose rectangles lie on the blocks of the reduced canvas compose there exactly as the
// full-size canvas averaged block by block: blending over, copying, clearing to the background
// and restoring the previous picture.
TEST(AnimReduce, ReducedCompositionIsTheBlockAverageOfTheFullOne) {
  using animfiles::ApngFrame;
  using animfiles::GifFrame;
  const Bytes apng = animfiles::MakeApng(
      64, 48,
      {ApngFrame{64, 48, 0, 0, animfiles::kBlue}, ApngFrame{16, 8, 8, 4, animfiles::kRed, 5, 100, 1, 1},
       ApngFrame{32, 16, 16, 20, animfiles::kGreen, 5, 100, 2, 0}, ApngFrame{8, 8, 40, 36, animfiles::kClear, 5, 100, 0, 0},
       ApngFrame{4, 4, 0, 44, animfiles::kRed, 5, 100, 0, 1}});
  auto full = vrellcore::MakeApngAnimProducer(animfiles::Share(apng), apng.size(), 1);
  auto reduced = vrellcore::MakeApngAnimProducer(animfiles::Share(apng), apng.size(), 4);
  ASSERT_TRUE(full && reduced);
  ExpectReducedFramesAreBlockAverages(*full, *reduced, 4, "apng");

  const Bytes gif = animfiles::MakeGif(64, 48,
                                       {GifFrame{0, 0, 64, 48, 3}, GifFrame{8, 4, 16, 8, 1, 5, 2},
                                        GifFrame{16, 20, 32, 16, 2, 5, 3}, GifFrame{40, 36, 8, 8, 1, 5, 0, 1}});
  const auto share = animfiles::Share(gif);
  auto gifFull = vrellcore::MakeWicAnimProducer(vrellcore::OpenWicAnimReader(share, gif.size(), true, nullptr), 1);
  auto gifReduced = vrellcore::MakeWicAnimProducer(vrellcore::OpenWicAnimReader(share, gif.size(), true, nullptr), 4);
  ASSERT_TRUE(gifFull && gifReduced && gifFull->AllocateCanvas() && gifReduced->AllocateCanvas());
  ExpectReducedFramesAreBlockAverages(*gifFull, *gifReduced, 4, "gif");

  const Bytes webp = animfiles::MakeAnimatedWebp(
      64, 48, {{animfiles::kRed, 50}, {animfiles::kGreen, 50}, {animfiles::kBlue, 50}, {animfiles::kRed, 50}});
  auto webpFull = vrellcore::MakeWebpAnimProducer(animfiles::Share(webp), webp.size(), 1);
  auto webpReduced = vrellcore::MakeWebpAnimProducer(animfiles::Share(webp), webp.size(), 4);
  ASSERT_TRUE(webpFull && webpReduced);
  ExpectReducedFramesAreBlockAverages(*webpFull, *webpReduced, 4, "webp");
}
