#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "core/decode/anim_decode.h"
#include "tests/views/anim/anim_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/navigation.h"
#include "viewer/window/opening/opening.h"

using enginetest::LogCapture;

namespace {

// The PNG route the program has, counted on its way.
vrellcore::AnimRoute g_ownPngRoute = nullptr;
std::atomic<int> g_ownRouteCalls{0};
bool CountedOwnPngRoute(const vrellcore::AnimBytes& bytes, std::uint64_t size, std::uint64_t budget,
                        vrellcore::AnimSet& out, const vrellcore::CancelToken* cancel, const char** mode) {
  const bool ok = g_ownPngRoute(bytes, size, budget, out, cancel, mode);
  g_ownRouteCalls.fetch_add(1);
  return ok;
}

class AnimRoadTest : public testwin::ViewerWindowTest {
 protected:
  // The decode thread's side: the set lands in the engine's slot for the shown index and
  // AnimationReady wakes the window, whose drain starts the player.
  void Offer(vrellcore::AnimSet set, int index) {
    engine::NavRequest r;
    r.epoch = ctx->engine->epoch.load();
    r.index = index;
    ASSERT_TRUE(ctx->engine->PublishAnimation(std::move(set), r, 1.0));
  }
  void TearDown() override {
    vrellcore::ReplaceAnimRoute(vrellcore::AnimContainer::Png, nullptr);
    testwin::ViewerWindowTest::TearDown();
  }

  // A folder whose first entry is an animated PNG, opened as a folder: the still picture
  // of the animation is on screen afterwards.
  void OpenAnimationFolder(const char* hint) {
    const std::string dir = testenv::MakeTempDir(hint);
    anim = enginetest::Wide(enginetest::WriteFile(dir, "anim.png", animtest::MakeAnimatedPng(48, 32)));
    enginetest::WriteFile(dir, "img01.jpg", enginetest::MakeJpeg(40, 30));
    StartEngine();
    window::OpenFile(*ctx, enginetest::Wide(dir), window::OpenIntent::User);
    ASSERT_TRUE(Shows(anim, 0));
    EXPECT_TRUE(ctx->shown.shownImage.animated);
  }

  std::wstring anim;
};

}  // namespace

TEST_F(AnimRoadTest, TheDrainStartsThePlayerAndTicksSwapTheShownBitmap) {
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "SetTimer" : "high-resolution timer");
    LogCapture log;
    ctx->nav.currentIndex = 4;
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
  ctx->nav.currentIndex = 1;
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
  ctx->nav.currentIndex = 4;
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

TEST_F(AnimRoadTest, AnAnimatedPictureOfAnOpenedFolderPlaysThroughTheEngine) {
  animtest::g_pngRouteCalls = 0;
  vrellcore::ReplaceAnimRoute(vrellcore::AnimContainer::Png, &animtest::ThreeFramePngRoute);
  LogCapture log;
  OpenAnimationFolder("animroad");
  // The commit asks for the animation; the decode thread decodes it; the drain starts it.
  ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.frameCount == 3; }));
  EXPECT_TRUE(ctx->animPlayer.playing);
  EXPECT_EQ(ctx->animPlayer.set.canvasWidth, 48u);
  EXPECT_EQ(ctx->animPlayer.set.canvasHeight, 32u);
  EXPECT_EQ(animtest::g_pngRouteCalls.load(), 1);
  ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.currentFrame == 2; }));
  EXPECT_EQ(ctx->shown.shownBitmap, ctx->animPlayer.bitmap);
  EXPECT_EQ(animtest::PixelAt(ctx->shown.shownBitmap, 0, 0), animtest::kBlue);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  EXPECT_EQ(ctx->shownPath, anim);
  ctx->animPlayer.Stop(hwnd, ctx->engine.get());

  animtest::ExpectPlayedThroughTheRequest(log.Text());
}

TEST_F(AnimRoadTest, WithoutADecoderForItsFormatTheStillPictureStays) {
  g_ownRouteCalls = 0;
  g_ownPngRoute = vrellcore::ReplaceAnimRoute(vrellcore::AnimContainer::Png, &CountedOwnPngRoute);
  ASSERT_NE(g_ownPngRoute, nullptr);
  LogCapture log;
  OpenAnimationFolder("animnone");
  const vrellcore::ImageData still = ctx->shown.shownImage;
  // The animation request is answered (handled) without an animation; whatever the drain
  // would do with it has had its turn afterwards.
  ASSERT_TRUE(testwin::Pump([&] {
    return g_ownRouteCalls.load() == 1 &&
           ctx->engine->handledEpoch.load() >= ctx->engine->latestRequestedEpoch.load();
  }));
  testwin::Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(g_ownRouteCalls.load(), 1);
  EXPECT_EQ(ctx->animPlayer.frameCount, 0u);
  EXPECT_EQ(ctx->shown.shownImage.pixels, still.pixels);
  EXPECT_EQ(ctx->shownPath, anim);
  const std::string& text = log.Text();
  const unsigned seq = animtest::SeqOf(text, "request-anim ", " idx=0 epoch=");
  ASSERT_NE(seq, 0u) << text;
  EXPECT_EQ(animtest::SeqOf(text, "anim ", " idx=0 실패/취소 (frames=0 "), seq) << text;
  EXPECT_TRUE(log.Has("anim frames=0 mode=none budgetMB=")) << text;
  EXPECT_TRUE(log.Has("ok=0 (container=1)"));
  EXPECT_FALSE(log.Has("publish anim"));
  EXPECT_FALSE(log.Has("anim-start"));
}
