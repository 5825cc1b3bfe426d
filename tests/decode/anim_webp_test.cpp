// Animated WebP: resident full-canvas frames with their delays, the probe's refusals, the
// producer's rewind, and the stream over it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/color_target.h"
#include "core/decode/webp_anim.h"
#include "tests/decode/anim_files.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using animfiles::kBlue;
using animfiles::kGreen;
using animfiles::kRed;

namespace {

// The 5 ms delay in the middle is deliberate: it sits between two delays that are kept as given,
// so the tests see one delay replaced and its neighbours left alone.
std::vector<uint8_t> ThreeColours() {
  return animfiles::MakeAnimatedWebp(6, 4, {{kRed, 40}, {kGreen, 5}, {kBlue, 120}});
}

}  // namespace

TEST(WebpAnim, ResidentFramesCoverTheCanvasWithTheirDelays) {
  const std::vector<uint8_t> webp = ThreeColours();
  LogCapture log;
  AnimSet out;
  ASSERT_TRUE(DecodeAnimation(animfiles::Share(webp), webp.size(), out, nullptr));
  ASSERT_EQ(out.frames.size(), 3u);
  EXPECT_EQ(out.canvasWidth, 6u);
  EXPECT_EQ(out.canvasHeight, 4u);
  const uint32_t colours[3] = {kRed, kGreen, kBlue};
  const uint32_t delays[3] = {40, 100, 120};  // 5 ms plays as 100
  for (size_t i = 0; i < 3; ++i) {
    const AnimFrame& f = out.frames[i];
    EXPECT_EQ(f.image.width, 6u);
    EXPECT_EQ(f.image.stride, 24u);
    EXPECT_TRUE(f.image.animated);
    EXPECT_EQ(f.blend, 0u);
    EXPECT_EQ(f.delayMs, delays[i]) << i;
    // Pixel (5, 3) is the last one of the 6x4 canvas, so a frame that covered only part of it
    // would show here.
    EXPECT_EQ(animfiles::PixelAt(f.image.pixels.get(), f.image.stride, 5, 3), colours[i]) << i;
  }
  EXPECT_TRUE(log.Has("anim frames=3 mode=resident budgetMB=")) << log.Text();
  EXPECT_TRUE(log.Has("ok=1 (container=2)"));
}

TEST(WebpAnim, OneFrameFailsInTheProbe) {
  const std::vector<uint8_t> webp = animfiles::MakeAnimatedWebp(4, 4, {{kRed, 40}});
  AnimSet out;
  const char* mode = "none";
  // The budget of 1 GiB is far above one 4x4 frame, so the refusal comes from the frame count. The
  // mode pointer must stay as the caller set it.
  EXPECT_FALSE(LoadWebpAnimation(animfiles::Share(webp), webp.size(), 1u << 30, out, nullptr, &mode));
  EXPECT_STREQ(mode, "none");
  EXPECT_TRUE(out.Empty());
}

TEST(WebpAnim, TheProducerRewindsAndTheRouteStreamsOverTheBudget) {
  const std::vector<uint8_t> webp = ThreeColours();
  auto p = MakeWebpAnimProducer(animfiles::Share(webp), webp.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->delays, (std::vector<uint32_t>{40, 100, 120}));
  EXPECT_FALSE(p->CanSnapshot());
  // With neither snapshots nor seeking, the way back to an earlier frame is Rewind and decoding
  // forward again.
  EXPECT_FALSE(p->Seek(1));
  std::vector<uint8_t> canvas(6 * 4 * 4);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p->NextFrame(canvas.data()));
  EXPECT_EQ(animfiles::PixelAt(canvas.data(), 24, 0, 0), kBlue);
  EXPECT_FALSE(p->NextFrame(canvas.data()));
  ASSERT_TRUE(p->Rewind());
  ASSERT_TRUE(p->NextFrame(canvas.data()));
  EXPECT_EQ(animfiles::PixelAt(canvas.data(), 24, 0, 0), kRed);

  AnimSet out;
  const char* mode = nullptr;
  // Three resident frames need 3 * 96 = 288 bytes (6 * 4 * 4 each). A budget of 287 is one byte
  // short, which forces the stream.
  ASSERT_TRUE(LoadWebpAnimation(animfiles::Share(webp), webp.size(), 3 * 96 - 1, out, nullptr, &mode));
  EXPECT_STREQ(mode, "stream");
  ASSERT_TRUE(out.stream);
  EXPECT_EQ(out.stream->FrameDelayMs(2), 120);
  out.stream->SetPlayhead(2);
  ImageData d;
  // The frame may not be ready at once, so this polls for 10000 rounds of at least 1 ms. If it
  // never arrives, d.pixels stays null and the assertion below reports it.
  for (int spin = 0; spin < 10000 && !out.stream->TryGetFrame(2, d); ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(d.pixels);
  EXPECT_EQ(animfiles::PixelAt(d.pixels.get(), d.stride, 0, 0), kBlue);
}

TEST(WebpAnim, ACanvasBeyondTheLimitsIsRefusedBeforeTheDecoderIsMade) {
  std::vector<uint8_t> webp = ThreeColours();
  ASSERT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8X");
  // 23171 x 23171: just over 2 GiB a canvas, which an allocation could still give.
  const uint8_t side[3] = {0x82, 0x5A, 0x00};
  // VP8X stores each side minus one in 24 bits, little-endian: width at byte 24, height at 27.
  // 0x005A82 is 23170, so the side is 23171 and a canvas takes 23171 * 23171 * 4 = 2147580964
  // bytes.
  std::memcpy(&webp[24], side, 3);
  std::memcpy(&webp[27], side, 3);
  EXPECT_FALSE(MakeWebpAnimProducer(animfiles::Share(webp), webp.size()));
  AnimSet out;
  EXPECT_FALSE(DecodeWebpAnimationResident(webp.data(), webp.size(), out, nullptr));
  EXPECT_TRUE(out.Empty());
  const char* mode = "none";
  EXPECT_FALSE(LoadWebpAnimation(animfiles::Share(webp), webp.size(), 1u << 30, out, nullptr, &mode));
  EXPECT_STREQ(mode, "none");
}
