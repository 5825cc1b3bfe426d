// A real animated GIF opened in the viewer window: frame 0 is the still picture, the
// engine decodes the animation through the GIF route, and the player plays the file's
// frames at the file's delays, resident and, under a small budget, streamed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/decode/anim_files.h"
#include "tests/views/anim/anim_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/window/opening/opening.h"

using enginetest::LogCapture;

namespace {

// Each test opens a three-frame file in a fresh temporary directory, waits for its still picture,
// then lets ExpectPlays pump the window until the player has gone through the frames. The colours
// differ per frame, so one pixel tells which frame is on screen.
class AnimGifRoadTest : public testwin::ViewerWindowTest {
 protected:
  // The variable belongs to the whole process, so it is removed here, even after a failed
  // assertion, to keep the small budget out of later tests.
  void TearDown() override {
    unsetenv("PELLAVO_ANIM_BUDGET_MB");
    testwin::ViewerWindowTest::TearDown();
  }
  // 64 x 48: red, green, blue; delays 70, 30 and 120 ms.
  void OpenGif(const char* hint) {
    animfiles::GifFrame r{0, 0, 64, 48, 1}, g{0, 0, 64, 48, 2}, b{0, 0, 64, 48, 3};
    // GIF delays count hundredths of a second, so 7 stands for 70 ms.
    r.delayCs = 7, g.delayCs = 3, b.delayCs = 12;
    const std::string dir = testenv::MakeTempDir(hint);
    anim = enginetest::Wide(enginetest::WriteFile(dir, "anim.gif", animfiles::MakeGif(64, 48, {r, g, b})));
    StartEngine();
    window::OpenFile(*ctx, anim, window::OpenIntent::User);
    ASSERT_TRUE(Shows(anim, 0));
    EXPECT_TRUE(ctx->shown.shownImage.animated);
    EXPECT_EQ(ctx->shown.shownImage.width, 64u);
  }
  // Waits for the set, checks the delays, then waits for frame 2 and after it frame 0, which shows
  // that playback wraps round to the start.
  void ExpectPlays(const char* mode) {
    // The animation arrives separately from the still picture, so the delays can be read only once
    // the count is there.
    ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.frameCount == 3; }));
    EXPECT_TRUE(ctx->animPlayer.playing);
    EXPECT_EQ(ctx->animPlayer.EffectiveDelayMs(0), 70);
    EXPECT_EQ(ctx->animPlayer.EffectiveDelayMs(1), 30);
    EXPECT_EQ(ctx->animPlayer.EffectiveDelayMs(2), 120);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.currentFrame == 2; }));
    // The window must show the player's own bitmap, no longer the still picture.
    EXPECT_EQ(ctx->shown.shownBitmap, ctx->animPlayer.bitmap);
    EXPECT_EQ(animtest::PixelAt(ctx->shown.shownBitmap, 10, 10), animtest::kBlue);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.currentFrame == 0; }));
    EXPECT_EQ(animtest::PixelAt(ctx->shown.shownBitmap, 10, 10), animtest::kRed);
    EXPECT_STREQ(ctx->animPlayer.set.stream ? "stream" : "resident", mode);
    ctx->animPlayer.Stop(hwnd, ctx->engine.get());
  }
  // Opens a file of three whole-canvas frames (red, green, blue at 70, 30 and 120 ms).
  void PlayFile(const char* name, const std::vector<uint8_t>& bytes, const char* container) {
    // Capturing starts before the file is opened, so the decode and start lines are included.
    LogCapture log;
    const std::string dir = testenv::MakeTempDir("animroadf");
    anim = enginetest::Wide(enginetest::WriteFile(dir, name, bytes));
    StartEngine();
    window::OpenFile(*ctx, anim, window::OpenIntent::User);
    ASSERT_TRUE(Shows(anim, 0));
    EXPECT_TRUE(ctx->shown.shownImage.animated);
    ExpectPlays("resident");
    EXPECT_TRUE(log.Has(container)) << log.Text();
    EXPECT_TRUE(log.Has("anim-start idx=0 frames=3 mode=resident-full kf=0 delay0=70ms")) << log.Text();
  }
  std::wstring anim;
};

}  // namespace

TEST_F(AnimGifRoadTest, AnAnimatedGifShowsFrameZeroThenPlaysAtItsDelays) {
  LogCapture log;
  OpenGif("animgif");
  ExpectPlays("resident");
  const std::string& text = log.Text();
  EXPECT_NE(text.find("anim frames=3 mode=resident budgetMB="), std::string::npos) << text;
  EXPECT_NE(text.find("ok=1 (container=0)"), std::string::npos) << text;
  // A GIF starts as resident-diff even though these frames cover the whole canvas; the APNG and
  // WebP files start as resident-full.
  EXPECT_NE(text.find("anim-start idx=0 frames=3 mode=resident-diff kf=0 delay0=70ms"), std::string::npos) << text;
  EXPECT_LT(text.find("request-anim "), text.find("anim-start"));
}

TEST_F(AnimGifRoadTest, AnApngPlaysItsFramesAtItsDelays) {
  using animfiles::ApngFrame;
  ApngFrame r{64, 48, 0, 0, animtest::kRed}, g{64, 48, 0, 0, animtest::kGreen}, b{64, 48, 0, 0, animtest::kBlue};
  // The numerators alone are set, and 7 must come out as 70 ms.
  r.delayNum = 7, g.delayNum = 3, b.delayNum = 12;
  PlayFile("anim.png", animfiles::MakeApng(64, 48, {r, g, b}), "ok=1 (container=1)");
}

TEST_F(AnimGifRoadTest, AnAnimatedWebpPlaysItsFramesAtItsDelays) {
  // Here the delays are given directly in milliseconds.
  PlayFile("anim.webp",
           animfiles::MakeAnimatedWebp(64, 48, {{animtest::kRed, 70}, {animtest::kGreen, 30}, {animtest::kBlue, 120}}),
           "ok=1 (container=2)");
}

TEST_F(AnimGifRoadTest, UnderASmallBudgetTheGifPlaysStreamed) {
  // Set before the engine starts, so that the budget is in place when the animation is decoded.
  setenv("PELLAVO_ANIM_BUDGET_MB", "1", 1);
  LogCapture log;
  // 64 x 48 canvases do not reach 1 MiB: a larger screen does.
  animfiles::GifFrame r{0, 0, 400, 400, 1}, g{0, 0, 400, 400, 2}, b{0, 0, 400, 400, 3};
  // At 4 bytes a pixel a 400 x 400 canvas takes 640000 bytes, and three take 1920000, above the
  // 1048576 of the budget; three of 64 x 48 take only 36864.
  r.delayCs = 7, g.delayCs = 3, b.delayCs = 12;
  const std::string dir = testenv::MakeTempDir("animgifs");
  anim = enginetest::Wide(enginetest::WriteFile(dir, "anim.gif", animfiles::MakeGif(400, 400, {r, g, b})));
  StartEngine();
  window::OpenFile(*ctx, anim, window::OpenIntent::User);
  ASSERT_TRUE(Shows(anim, 0));
  // The same delays, colours and wrap are expected as in resident play; only the mode differs.
  ExpectPlays("stream");
  const std::string& text = log.Text();
  EXPECT_NE(text.find("anim stream start frames=3 canvas=400x400 ring=2 kfMax=0 interval=0"), std::string::npos)
      << text;
  EXPECT_NE(text.find("anim frames=3 mode=stream budgetMB=1"), std::string::npos) << text;
  EXPECT_NE(text.find("anim-start idx=0 frames=3 mode=stream"), std::string::npos) << text;
}
