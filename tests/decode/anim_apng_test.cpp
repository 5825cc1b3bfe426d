// Animated PNG: the chunk reader, blend and dispose operations on clamped rectangles,
// delays, the frame limit, the producer and its snapshots, and the fallback of a still PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_stream.h"
#include "core/decode/apng_anim.h"
#include "tests/decode/anim_files.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using animfiles::ApngFrame;
using animfiles::kBlue;
using animfiles::kClear;
using animfiles::kGreen;
using animfiles::kRed;

namespace {


// Decodes small animations built in memory, either all frames at once or one at a time, and checks
// pixels against known colours or one route against the other. ThreeFrames builds the shared
// picture, with a choice of what happens to its green frame, and Resident decodes a file into
// finished frames that serve as the reference. The producer and stream tests compare whole 4 x 2
// canvases with that reference, at four bytes a pixel, 32 bytes each.
uint32_t At(const AnimFrame& f, uint32_t x, uint32_t y) { return animfiles::PixelAt(f.image.pixels.get(), f.image.stride, x, y); }

// 4 x 2: red everywhere; then green 2 x 1 at (1, 0) with the given dispose; then blue at (3, 1), drawn over.
std::vector<uint8_t> ThreeFrames(uint8_t dispose1) {
  ApngFrame a{4, 2, 0, 0, kRed};
  ApngFrame b{2, 1, 1, 0, kGreen};
  b.dispose = dispose1;
  ApngFrame c{1, 1, 3, 1, kBlue};
  c.blend = 1;
  return animfiles::MakeApng(4, 2, {a, b, c});
}

AnimSet Resident(const std::vector<uint8_t>& png) {
  AnimSet out;
  // A failed decode is recorded here but an AnimSet is still returned, so callers assert the frame
  // count before they touch a frame.
  EXPECT_TRUE(DecodeApngResident(png.data(), png.size(), out, nullptr));
  return out;
}

}  // namespace

TEST(ApngAnim, DisposeNoneBackgroundAndPreviousOnTheNextFrame) {
  // 0 leaves the green, 1 (background) clears it, 2 (previous) gives the red back.
  const struct {
    uint8_t dispose;
    uint32_t after;
  } cases[] = {{0, kGreen}, {1, kClear}, {2, kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.dispose));
    const AnimSet s = Resident(ThreeFrames(c.dispose));
    ASSERT_EQ(s.frames.size(), 3u);
    EXPECT_EQ(At(s.frames[0], 1, 0), kRed);
    EXPECT_EQ(At(s.frames[1], 1, 0), kGreen);
    EXPECT_EQ(At(s.frames[1], 2, 0), kGreen);
    EXPECT_EQ(At(s.frames[1], 3, 0), kRed);
    // The last frame draws only the pixel at (3, 1), so (1, 0) and (2, 0) show just what the
    // dispose of the green frame left.
    EXPECT_EQ(At(s.frames[2], 1, 0), c.after);
    EXPECT_EQ(At(s.frames[2], 2, 0), c.after);
    EXPECT_EQ(At(s.frames[2], 3, 1), kBlue);
    EXPECT_EQ(At(s.frames[2], 0, 1), kRed);
    for (const AnimFrame& f : s.frames) {
      // Each frame comes out composed on the full canvas: even the 1 x 1 blue frame is 4 wide.
      EXPECT_EQ(f.image.width, 4u);
      EXPECT_EQ(f.blend, 0u);
      EXPECT_EQ(f.delayMs, 50u);
    }
  }
}

TEST(ApngAnim, BlendOverKeepsTheCanvasUnderClearPixelsAndSourceReplacesIt) {
  // Drawn over, a clear frame changes nothing and the red stays. The last frame uses the default
  // blend, which replaces the canvas, so its one clear pixel at x = 1 wipes the red there and
  // leaves x = 0 alone.
  ApngFrame base{2, 1, 0, 0, kRed};
  ApngFrame over{2, 1, 0, 0, kClear};
  over.blend = 1;
  ApngFrame source{1, 1, 1, 0, kClear};
  const AnimSet s = Resident(animfiles::MakeApng(2, 1, {base, over, source}));
  ASSERT_EQ(s.frames.size(), 3u);
  EXPECT_EQ(At(s.frames[1], 0, 0), kRed);
  EXPECT_EQ(At(s.frames[2], 0, 0), kRed);
  EXPECT_EQ(At(s.frames[2], 1, 0), kClear);
}

TEST(ApngAnim, RectanglesBeyondTheCanvasAreClamped) {
  ApngFrame base{4, 2, 0, 0, kRed};
  ApngFrame wide{3, 2, 2, 1, kBlue};  // reaches 1 column and 1 row past the canvas
  wide.dispose = 2;
  ApngFrame beyond{2, 2, 10, 0, kGreen};  // left of it beyond the width: nothing drawn
  beyond.dispose = 2;
  ApngFrame last{1, 1, 0, 0, kGreen};
  const AnimSet s = Resident(animfiles::MakeApng(4, 2, {base, wide, beyond, last}));
  // The frame that lies wholly outside the canvas draws nothing but still counts as a frame.
  ASSERT_EQ(s.frames.size(), 4u);
  // Of the blue 3 x 2 at (2, 1), only columns 2 and 3 of row 1 lie on the canvas. The red at (1,
  // 1) and (2, 0) shows that the rectangle is cut and not shifted inwards.
  EXPECT_EQ(At(s.frames[1], 2, 1), kBlue);
  EXPECT_EQ(At(s.frames[1], 3, 1), kBlue);
  EXPECT_EQ(At(s.frames[1], 1, 1), kRed);
  EXPECT_EQ(At(s.frames[1], 2, 0), kRed);
  EXPECT_EQ(At(s.frames[2], 3, 1), kRed);  // restored after frame 1
  EXPECT_EQ(At(s.frames[3], 0, 0), kGreen);
  EXPECT_EQ(At(s.frames[3], 3, 0), kRed);
}

TEST(ApngAnim, DelaysComeFromTheFractionWithADenominatorOfZeroAsHundred) {
  // The delay is num * 1000 / den, rounded down, so 1/3 gives 333. Results of 0 and 10 ms become
  // 100, while 11 ms is kept. A zero denominator counts as 100: 5/0 gives 50, and 1/0 gives 10 and
  // so 100.
  const struct {
    uint16_t num, den;
    uint32_t ms;
  } cases[] = {{0, 100, 100}, {1, 100, 100}, {11, 1000, 11}, {1, 0, 100}, {5, 0, 50}, {3, 1, 3000}, {1, 3, 333}};
  for (const auto& c : cases) EXPECT_EQ(ApngDelayMs(c.num, c.den), c.ms) << c.num << "/" << c.den;
}

TEST(ApngAnim, FourThousandOneHundredFramesGive4096) {
  // 4100 frames go past the limit by four. The probe and the decoder must both stop at 4096, so
  // that the count announced equals the frames delivered.
  const std::vector<uint8_t> png = animfiles::MakeApng(1, 1, std::vector<ApngFrame>(4100, ApngFrame{}));
  uint32_t w = 0, h = 0;
  uint64_t n = 0;
  ASSERT_TRUE(ProbeApng(png.data(), png.size(), w, h, n));
  EXPECT_EQ(n, 4096u);
  AnimSet out;
  ASSERT_TRUE(DecodeAnimation(animfiles::Share(png), png.size(), out, nullptr));
  EXPECT_EQ(out.frames.size(), 4096u);
}

TEST(ApngAnim, AStillPngFallsBackToTheImagingReaderWhichFindsOneFrame) {
  std::vector<uint8_t> png = animfiles::MakeApng(3, 3, {ApngFrame{3, 3, 0, 0, kRed}});
  // The signature takes 8 bytes and the IHDR chunk 25, so acTL starts at 33. Its length, type, 8
  // data bytes and CRC make 20.
  png.erase(png.begin() + 33, png.begin() + 33 + 20);  // the acTL chunk
  uint32_t w = 0, h = 0;
  uint64_t n = 0;
  ASSERT_TRUE(ProbeApng(png.data(), png.size(), w, h, n));
  EXPECT_EQ(n, 1u);
  // The capture has to exist before the decode, whose log lines show which route was tried.
  LogCapture log;
  AnimSet out;
  EXPECT_FALSE(DecodeAnimation(animfiles::Share(png), png.size(), out, nullptr));
  EXPECT_TRUE(out.Empty());
  EXPECT_TRUE(log.Has("apng wuffs 미달 — WIC 폴백")) << log.Text();
  EXPECT_TRUE(log.Has("ok=0 (container=1)"));
}

TEST(ApngAnim, ATruncatedFileKeepsTheFramesSoFar) {
  std::vector<uint8_t> png = animfiles::MakeApng(8, 8, std::vector<ApngFrame>(6, ApngFrame{8, 8, 0, 0, kBlue}));
  // Six equal frames cut to two thirds of the file leave at least two whole ones, but never all
  // six.
  png.resize(png.size() * 2 / 3);
  AnimSet out;
  ASSERT_TRUE(DecodeAnimation(animfiles::Share(png), png.size(), out, nullptr));
  EXPECT_GE(out.frames.size(), 2u);
  EXPECT_LT(out.frames.size(), 6u);
}

TEST(ApngAnim, TheProducerRestoredFromASavedCanvasMatchesTheResidentFrames) {
  // Dispose 2 makes the third frame depend on the red under the green, so the second frame's
  // visible pixels alone would not be enough to continue from.
  const std::vector<uint8_t> png = ThreeFrames(2);
  const AnimSet s = Resident(png);
  auto p = MakeApngAnimProducer(animfiles::Share(png), png.size());
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->CanSnapshot());
  // This producer refuses to seek; a position is reached by drawing in order, by Rewind or by
  // restoring a saved canvas.
  EXPECT_FALSE(p->Seek(1));
  std::vector<uint8_t> canvas(32), saved(32);
  ASSERT_TRUE(p->NextFrame(canvas.data()));
  ASSERT_TRUE(p->NextFrame(canvas.data()));
  ASSERT_TRUE(p->SaveCanvas(saved.data()));
  auto q = MakeApngAnimProducer(animfiles::Share(png), png.size());
  // The 2 is the index of the next frame to draw. One NextFrame therefore yields the last frame,
  // and the call after it reports the end.
  ASSERT_TRUE(q && q->RestoreCanvas(2, saved.data()));
  ASSERT_TRUE(q->NextFrame(canvas.data()));
  EXPECT_EQ(0, std::memcmp(canvas.data(), s.frames[2].image.pixels.get(), 32));
  EXPECT_FALSE(q->NextFrame(canvas.data()));
  ASSERT_TRUE(q->Rewind());
  ASSERT_TRUE(q->NextFrame(canvas.data()));
  EXPECT_EQ(0, std::memcmp(canvas.data(), s.frames[0].image.pixels.get(), 32));
}

TEST(ApngAnim, OverTheBudgetTheRouteStreams) {
  const std::vector<uint8_t> png = ThreeFrames(1);
  const AnimSet s = Resident(png);
  AnimSet out;
  const char* mode = nullptr;
  // Three frames need 3 * 32 = 96 bytes. A budget of 95 forces the stream, and exactly 96 further
  // down still keeps the frames resident.
  ASSERT_TRUE(LoadApngAnimation(animfiles::Share(png), png.size(), 3 * 32 - 1, out, nullptr, &mode));
  EXPECT_STREQ(mode, "stream");
  ASSERT_TRUE(out.stream);
  for (size_t k = 0; k < 3; ++k) {
    out.stream->SetPlayhead(k);
    ImageData d;
    // TryGetFrame returns false until the frame is ready, so the loop polls for at least ten
    // seconds at most attempts. If it gives up, d has no pixels and the assertion below reports
    // it.
    for (int spin = 0; spin < 10000 && !out.stream->TryGetFrame(k, d); ++spin) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(d.pixels) << k;
    EXPECT_EQ(0, std::memcmp(d.pixels.get(), s.frames[k].image.pixels.get(), 32)) << k;
  }
  AnimSet resident;
  ASSERT_TRUE(LoadApngAnimation(animfiles::Share(png), png.size(), 3 * 32, resident, nullptr, &mode));
  EXPECT_STREQ(mode, "resident");
  EXPECT_EQ(resident.canvasWidth, 4u);
}
