#include <gtest/gtest.h>

#include "tests/anim/anim_fixtures.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/navigation.h"

using enginetest::LogCapture;

namespace {

class AnimRoadTest : public testwin::ViewerWindowTest {
 protected:
  // The decode thread's side: the set lands in the engine's slot for the shown index and
  // AnimationReady wakes the window, whose drain starts the player.
  void Offer(vrellcore::AnimSet set, int index) {
    vrellcore::NavRequest r;
    r.epoch = ctx->engine->epoch.load();
    r.index = index;
    ASSERT_TRUE(ctx->engine->PublishAnimation(std::move(set), r, 1.0));
  }
};

}  // namespace

TEST_F(AnimRoadTest, TheDrainStartsThePlayerAndTicksSwapTheShownBitmap) {
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "SetTimer" : "high-resolution timer");
    LogCapture log;
    ctx->currentIndex = 4;
    ctx->animPlayer.timerFallback = fallback;
    Offer(animtest::FullSet({20, 20, 20}), 4);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.frameCount == 3; }));
    // Frames follow on their own; each lands as the displayed bitmap of this device.
    ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.currentFrame == 2; }));
    EXPECT_EQ(ctx->shown.shownBitmap, ctx->animPlayer.bitmap);
    EXPECT_EQ(ctx->shown.shownDeviceGeneration, ctx->gfx.deviceGeneration);
    EXPECT_EQ(log.Has("anim-timer highres on"), !fallback);
    // Paused, nothing more arrives: the timer's cancel leaves no tick behind.
    EXPECT_FALSE(ctx->animPlayer.TogglePause(hwnd));
    const size_t frame = ctx->animPlayer.currentFrame;
    testwin::Pump([] { return false; }, std::chrono::milliseconds(80));
    EXPECT_EQ(ctx->animPlayer.currentFrame, frame);
    // The slider's seek shows the last frame.
    commands::SeekAnimation(*ctx, 99);
    EXPECT_EQ(ctx->animPlayer.currentFrame, 2u);
    EXPECT_EQ(ctx->shown.shownBitmap, ctx->animPlayer.bitmap);
    EXPECT_EQ(animtest::PixelAt(ctx->shown.shownBitmap, 0, 0), animtest::kBlue);
    ctx->animPlayer.Stop(hwnd, ctx->engine.get());
    EXPECT_EQ(ctx->animPlayer.waitableTimer, nullptr);
  }
}

TEST_F(AnimRoadTest, ATickWhileTheDeviceIsAwayDoesNotFreezeTheAnimation) {
  ctx->currentIndex = 1;
  Offer(animtest::FullSet({20, 20, 20}), 1);
  ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.frameCount == 3; }));
  EXPECT_FALSE(ctx->animPlayer.TogglePause(hwnd));
  // Resumed (the next tick is armed), then the device goes before that tick arrives.
  EXPECT_TRUE(ctx->animPlayer.TogglePause(hwnd));
  auto device = std::move(ctx->gfx.context);
  testwin::Pump([] { return false; }, std::chrono::milliseconds(60));
  const size_t frame = ctx->animPlayer.currentFrame;
  ctx->gfx.context = std::move(device);
  EXPECT_TRUE(testwin::Pump([&] { return ctx->animPlayer.currentFrame != frame; }));
  ctx->animPlayer.Stop(hwnd, ctx->engine.get());
}

TEST_F(AnimRoadTest, ASetForAnotherEntryIsDroppedAndItsStreamEndsOnAnEngineThread) {
  StartEngine();
  LogCapture log;
  ctx->currentIndex = 4;
  auto stream = std::make_shared<animtest::FakeStream>(3, 2, 2, 40);
  vrellcore::AnimSet s;
  s.canvasWidth = s.canvasHeight = 2;
  s.stream = stream;
  Offer(std::move(s), 9);
  ASSERT_TRUE(testwin::Pump([&] { return stream->stopped; }));
  EXPECT_EQ(ctx->animPlayer.frameCount, 0u);
  // The decode thread lets go of retired streams before its next request.
  EXPECT_GT(stream.use_count(), 1);
  ctx->engine->Navigate(0, +1);
  ASSERT_TRUE(testwin::Pump([&] { return stream.use_count() == 1; }));
  // And shutdown lets go of what is left, in the slot or retired.
  auto retired = std::make_shared<animtest::FakeStream>(3, 2, 2, 40);
  ctx->engine->RetireAnimStream(std::shared_ptr<vrellcore::AnimStream>(retired));
  EXPECT_TRUE(retired->stopped);
  ctx->engine->Shutdown();
  EXPECT_EQ(retired.use_count(), 1);
  EXPECT_TRUE(log.Has("anim-drop idx=9 (ui=4)"));
}
