// The zoom-upgrade scheduler through the real main window: the eligibility and refusal
// tests with their memory, the dwell setting, the arrival rules and the swap that keeps the
// picture where it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/base/perf_log.h"
#include "tests/support/key_events.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/key_handling.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using render::UploadBitmap;
using render::Viewport;

namespace {

using enginetest::Wide;
using testwin::Pump;

// Follows a reduced decode on its way to being replaced by a sharper one: the memory check and
// remembered refusals, the dwell timer, the arrival of the new picture and its swap on screen.
// Some tests put a picture on screen by hand and call the scheduler step directly; two open a real
// 6000 x 4000 JPEG and pump messages until the shown width changes. The refusal, the last trigger
// budget and the dwell state are variables of the window namespace, shared by all tests in the
// process. They must therefore be set to a known state before a step that reads them.
constexpr std::uint64_t kMiB = 1048576ull;

// SetUp clears the refusal and the trigger budget, which would otherwise carry over from the test
// before. The dwell state is not cleared here; the test that calls the timer step directly resets
// it itself.
class ZoomScheduler : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    window::refusal = window::UpgradeRefusal();
    window::lastTriggerBudget = 0;
  }
  // A reduced decode of a 6000 x 4000 picture on screen at index 0.
  void ShowReduced(std::uint32_t w, std::uint32_t h, const std::wstring& path) {
    // Index, path, picture and bitmap are set together so that they describe one shown picture.
    // Tests then alter a single one of them to see which rule reacts.
    ctx->nav.currentIndex = 0;
    ctx->opening.lastShownIndex = 0;
    ctx->shownPath = path;
    ctx->shown.shownImage = enginetest::Picture(w, h, 6000, 4000);
    // The bitmap is made from shownImage, so the picture has to be assigned first.
    ctx->shown.shownBitmap = UploadBitmap(ctx->gfx.context.get(), ctx->shown.shownImage);
  }
};

}  // namespace

TEST_F(ZoomScheduler, ABudgetMustHoldFourPointEightFourBytesPerDecodedPixel) {
  ShowReduced(1000, 667, L"/x/a.jpg");
  const vrellcore::ImageData big = enginetest::Picture(8000, 6000, 8000, 6000);
  // 8000 x 6000 is 48,000,000 pixels; times 4.84 that is 232,320,000 bytes or about 221.6 MiB. So
  // 200 MiB is refused, 256 MiB passes, and the log line below rounds the need to 222MB. A null
  // result means the upgrade may go ahead.
  EXPECT_STREQ(window::CheckUpgradeBudget(*ctx, big, 200 * kMiB), "budget");
  EXPECT_EQ(window::CheckUpgradeBudget(*ctx, big, 256 * kMiB), nullptr);
  enginetest::LogCapture log;
  window::LogUpgradeSkip(*ctx, big, 1.5f, false, 200 * kMiB, "budget");
  EXPECT_TRUE(log.Has("skip idx=0 shown=8000x6000 orig=8000x6000 upscale=1.50x budget=200MB need=222MB why=budget"))
      << log.Text();
}

TEST_F(ZoomScheduler, ARememberedRefusalHoldsForTheSamePictureUntilTheBudgetGrows) {
  ShowReduced(1000, 667, L"/x/a.jpg");
  // The refusal is measured against this budget, so it has to be set before RememberRefusal. A new
  // try needs 1.21 times as much: 1000 MiB becomes 1210 MiB, and 1209 MiB is still refused.
  window::lastTriggerBudget = 1000 * kMiB;
  window::RememberRefusal(*ctx, 1, enginetest::Picture(1050, 700, 6000, 4000));
  const vrellcore::ImageData shown = ctx->shown.shownImage;
  struct Case {
    const wchar_t* path;
    std::uint64_t budget;
    const char* why;
  };
  const Case cases[] = {
      {L"/x/a.jpg", 1000 * kMiB, "not-wider"},
      {L"/x/a.jpg", 1209 * kMiB, "not-wider"},
      {L"/x/a.jpg", 1210 * kMiB, nullptr},  // 21 % more memory: try again
      {L"/x/A.jpg", 1000 * kMiB, nullptr},  // another file (names compare exactly)
  };
  for (const Case& c : cases) {
    ctx->shownPath = c.path;
    const char* got = window::CheckUpgradeBudget(*ctx, shown, c.budget);
    EXPECT_STREQ(got ? got : "none", c.why ? c.why : "none") << c.budget / kMiB;
  }
  // The last case left another file name behind; with it the refusals below would not apply to the
  // shown picture.
  ctx->shownPath = L"/x/a.jpg";
  window::RememberRefusal(*ctx, 2, shown);
  EXPECT_STREQ(window::CheckUpgradeBudget(*ctx, shown, 1000 * kMiB), "other-source");
  // An upload failure is remembered for this device generation and these pixels only.
  window::RememberRefusal(*ctx, 3, shown);
  // Four times the budget does not lift this refusal, unlike the not-wider one above, because more
  // memory is no answer to a failed upload.
  EXPECT_STREQ(window::CheckUpgradeBudget(*ctx, shown, 4000 * kMiB), "upload-failed");
  // Raising the number stands for a recreated device, after which the upload may be tried again.
  ctx->gfx.deviceGeneration += 1;
  EXPECT_EQ(window::CheckUpgradeBudget(*ctx, shown, 4000 * kMiB), nullptr);
}

TEST_F(ZoomScheduler, TheDwellSettingAndTheReducedRule) {
  struct Case {
    const char* value;
    std::uint32_t ms;
    bool env;
  };
  // Only a plain whole number within range is taken. 6000 is not cut to 5000 but falls back to 250
  // ms, as do text, trailing letters, an empty value and an unset one, and env then reports that
  // the value was not used.
  const Case cases[] = {{"0", 0, true},      {"300", 300, true},  {"5000", 5000, true}, {"6000", 250, false},
                        {"abc", 250, false}, {"", 250, false},    {nullptr, 250, false}, {"12a", 250, false}};
  for (const Case& c : cases) {
    // Starting from the opposite of the expected answer proves that the function writes the flag
    // in both outcomes.
    bool env = !c.env;
    EXPECT_EQ(window::SharpenDwellFor(c.value, &env), c.ms) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(env, c.env);
  }
  ShowReduced(3600, 2400, L"/x/a.jpg");
  // Only the width is compared: 3600 of 4000 is exactly 90 %, and the height, 2400 of 4000, would
  // be just 60 %. One pixel less, 3599, is 89.975 % and counts as reduced.
  ctx->shown.shownImage.srcWidth = 4000;
  EXPECT_FALSE(window::ShownIsReduced(*ctx));  // 90 % is full enough
  ctx->shown.shownImage.width = 3599;
  EXPECT_TRUE(window::ShownIsReduced(*ctx));
  // While the grid is active the same picture no longer counts as reduced, so no upgrade is due
  // for it.
  ctx->gridView.active = true;
  EXPECT_FALSE(window::ShownIsReduced(*ctx));
  ctx->gridView.active = false;
}

TEST_F(ZoomScheduler, ArrivalsForAnotherIndexOrNotWiderAreDropped) {
  StartEngine();
  ShowReduced(1000, 667, L"/x/a.jpg");
  enginetest::LogCapture log;
  // Epoch and open generation are read once and passed on unchanged, so no arrival below is out of
  // date; index, width or file name decides.
  const std::uint64_t e = ctx->engine->epoch.load();
  const std::uint32_t og = ctx->engine->openGeneration.load();
  ASSERT_TRUE(ctx->engine->PublishZoomUpgrade(enginetest::Picture(3000, 2000, 6000, 4000), 3, e, og, L"/x/d.jpg", 1));
  // Called after each publish, so that every arrival is judged on its own before the next one is
  // placed.
  window::OnUpgradeReady(*ctx);
  // 1050 against 1000 is wider by 5 %, yet it is dropped as not-wider: a small gain does not
  // justify a swap. The 17.5% in the log is 1050 of the source's 6000.
  ASSERT_TRUE(ctx->engine->PublishZoomUpgrade(enginetest::Picture(1050, 700, 6000, 4000), 0, e, og, L"/x/a.jpg", 0));
  window::OnUpgradeReady(*ctx);
  // A name that differs from the shown one only by case is another file.
  ASSERT_TRUE(ctx->engine->PublishZoomUpgrade(enginetest::Picture(1050, 700, 6000, 4000), 0, e, og, L"/x/A.jpg", 0));
  window::OnUpgradeReady(*ctx);
  EXPECT_EQ(ctx->shown.shownImage.width, 1000u);
  EXPECT_TRUE(log.Has("ui-drop idx=3 (ui=0)")) << log.Text();
  EXPECT_TRUE(log.Has("reduced idx=0 1050x700 of 6000x4000 (17.5%) shown=1000x667 -> drop (not-wider)"));
  EXPECT_TRUE(log.Has("ui-drop idx=0 (decoded file is not the shown file"));
  // The reason comes from the second arrival; the drop for a different file name after it has not
  // replaced it.
  EXPECT_EQ(window::refusal.reason, 1u);
  EXPECT_STREQ(window::CheckUpgradeBudget(*ctx, ctx->shown.shownImage, 1000 * kMiB), "not-wider");
}

TEST_F(ZoomScheduler, AtOneHundredPercentTheFullPictureIsSwappedInWhereTheReducedOneWas) {
  const std::string dir = testenv::MakeTempDir("zoom-swap");
  const std::string stripes = enginetest::WriteFile(dir, "Pellavo stripes.jpg", enginetest::MakeJpeg(6000, 4000, 60));
  StartEngine();
  window::OpenFile(*ctx, Wide(stripes), window::OpenIntent::User);
  ASSERT_TRUE(
      Pump([&] { return ctx->shownPath == Wide(stripes) && ctx->shown.shownBitmap && !ctx->opening.anchorWait; }));
  // 5400 is 90 % of 6000, so anything below it counts as reduced and leaves an upgrade to wait
  // for.
  ASSERT_LT(ctx->shown.shownImage.width, 5400u);
  RECT client{};
  GetClientRect(hwnd, &client);
  const float cw = static_cast<float>(client.right), ch = static_cast<float>(client.bottom);
  enginetest::LogCapture log;
  testenv::SendToolkitKey(hwnd, '0', testenv::kNoModifier, '0');  // 100 %
  // The insets are refreshed in every round because the display scale depends on the space they
  // leave. The scale is asked for the source size, so 1.0 means one source pixel per screen pixel
  // whatever size was decoded.
  ASSERT_TRUE(Pump([&] {
    window::UpdateViewInsets(*ctx);
    return std::fabs(ctx->viewport.DisplayScale(6000, 4000, cw, ch) - 1.0f) < 0.001f;
  }));
  // Taken while the reduced picture is still shown, as the reference for the swap; the same client
  // size is used again afterwards, so only the picture differs.
  const std::array<float, 4> before = window::OnScreenRect(*ctx, ctx->shown.shownImage, cw, ch);
  const float zoom = ctx->viewport.zoom;
  ASSERT_LT(ctx->shown.shownImage.width, 5400u);  // the trigger waits 150 ms: still the reduced one
  ASSERT_TRUE(Pump([&] { return ctx->shown.shownImage.width == 6000u; }));
  const std::array<float, 4> after = window::OnScreenRect(*ctx, ctx->shown.shownImage, cw, ch);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], before[i], 0.01f) << i;
  // Compared exactly, because the swap must leave the zoom value alone and not calculate it anew.
  EXPECT_EQ(ctx->viewport.zoom, zoom);
  ctx->fileList.JoinThreads();
  ctx->engine->Shutdown();
  EXPECT_TRUE(log.Has("request idx=0 epoch=")) << log.Text();
  EXPECT_TRUE(log.Has("swap idx=0 6000x4000 upload="));
  EXPECT_TRUE(log.Has("display=1.000->1.000"));
}

TEST_F(ZoomScheduler, AfterTheDwellASharperDecodeCoversTheBoxWithoutMovingThePicture) {
  const std::string dir = testenv::MakeTempDir("zoom-sharpen");
  const std::string photo = enginetest::WriteFile(dir, "photo.jpg", enginetest::MakeJpeg(6000, 4000, 60));
  // The fit rule is switched on and the target size brought up to date before the engine starts,
  // so that the first decode already follows it.
  ctx->engine->decodeFit = true;
  ctx->engine->UpdateTargetSize(false, "rule");
  StartEngine();
  enginetest::LogCapture log;
  window::OpenFile(*ctx, Wide(photo), window::OpenIntent::User);
  ASSERT_TRUE(
      Pump([&] { return ctx->shownPath == Wide(photo) && ctx->shown.shownBitmap && !ctx->opening.anchorWait; }));
  const std::uint32_t first = ctx->shown.shownImage.width;
  // Nothing is pressed or zoomed here: the dwell alone has to start the second decode, hence the
  // longer limit of ten seconds.
  ASSERT_TRUE(Pump([&] { return ctx->shown.shownImage.width != first; }, std::chrono::seconds(10)));
  ctx->fileList.JoinThreads();
  ctx->engine->Shutdown();
  const std::string& t = log.Text();
  EXPECT_NE(t.find("trigger idx=0 why=sharpen"), std::string::npos) << t;
  EXPECT_NE(t.find(" same=1 "), std::string::npos);
}

TEST_F(ZoomScheduler, TheDecodeTargetFollowsTheFitRuleOnlyWhenNothingElseDecidesTheSize) {
  struct Case {
    const char* name;
    std::function<void(vrellcore::SettingsValues&, Viewport&)> set;
    bool fit;
  };
  const Case cases[] = {
      {"plain", [](vrellcore::SettingsValues&, Viewport&) {}, true},
      {"keep-zoom", [](vrellcore::SettingsValues& v, Viewport&) { v.KeepZoom = true; }, false},
      {"upgrades off", [](vrellcore::SettingsValues& v, Viewport&) { v.ZoomUpgrade = false; }, false},
      {"fit mode", [](vrellcore::SettingsValues&, Viewport& vp) { vp.fitMode = 2; }, false},
      {"kept rotation", [](vrellcore::SettingsValues& v, Viewport& vp) { v.KeepTransform = true, vp.rotation = 90; },
       false},
      {"comic trim", [](vrellcore::SettingsValues& v, Viewport&) { v.ComicTrim = true; }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from the same settings and view and is undone afterwards, so one exception
    // cannot hide the effect of the next.
    vrellcore::SettingsValues saved = ctx->settings.values;
    const Viewport view = ctx->viewport;
    c.set(ctx->settings.values, ctx->viewport);
    window::Rearm(*ctx, "test", false);
    EXPECT_EQ(ctx->engine->decodeFit, c.fit) << c.name;
    // The fit flag is also carried inside the target bucket, which has to agree with decodeFit
    // after Rearm.
    EXPECT_EQ(engine::BucketFit(ctx->engine->targetBucket.load()), c.fit) << c.name;
    ctx->settings.values = saved;
    ctx->viewport = view;
  }
}

TEST_F(ZoomScheduler, TheDwellWaitsForTheLastNavigationKeyAndForATransitionAtMostFortyTimes) {
  ctx->engine->decodeFit = true;
  ctx->engine->UpdateTargetSize(false, "rule");
  ShowReduced(1000, 667, L"/x/a.jpg");
  window::dwell = window::SharpenDwell();
  // The log is opened first: the key is pressed right before the timer, well inside the dwell.
  enginetest::LogCapture log;
  // With a key pressed just now, the timer step must put the sharpening off and arm the timer
  // again.
  commands::KeyPaceState(*ctx).lastPressMs = perf::NowMs();
  commands::KeyPaceState(*ctx).lastKey = 0x27;
  window::OnSharpenTimer(*ctx);
  EXPECT_TRUE(window::dwell.timerArmed);
  // The timer just armed is stopped so that it cannot fire between the direct calls below.
  KillTimer(hwnd, window::kTimerZoomDwell);
  // A negative time means no recent key press, which leaves the transition as the only reason to
  // wait.
  commands::KeyPaceState(*ctx).lastPressMs = -1;
  // A slideshow transition is waited for in 50 ms steps, at most 40 times.
  ctx->slideshow.transitionActive = true;
  // With 39 waits counted, the first call makes the fortieth and last one and the second gives up
  // with wait-limit. At 50 ms a step, that bounds the whole wait to about two seconds.
  window::dwell.waitCount = 39;
  window::OnSharpenTimer(*ctx);
  window::OnSharpenTimer(*ctx);
  ctx->slideshow.transitionActive = false;
  KillTimer(hwnd, window::kTimerZoomDwell);
  EXPECT_TRUE(log.Has("sharpen wait idx=0 why=key retry=")) << log.Text();
  EXPECT_TRUE(log.Has("sharpen wait idx=0 why=transition retry=50ms"));
  EXPECT_TRUE(log.Has("sharpen skip idx=0 shown=1000x667 orig=6000x4000 box=0x0 to=0x0 why=wait-limit"));
}
