// Fit modes, the small-picture enlargement, rotation, flips, HDR output and the control
// bar's hidden setting on the real window.
#include <gtest/gtest.h>

#include <climits>
#include <cwchar>

#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "tests/commands/view/view_fixture.h"
#include "viewer/commands/view_steps.h"
#include "viewer/app/app_context.h"
#include "viewer/region/region_tools.h"

using foundation::Lang;
using views::Notification;

namespace {

using testwin::Pump;
using viewtest::ViewTest;

// Shares the expected wording of the rotation notice between the tests that turn the picture.
class Layout : public ViewTest {
 protected:
  std::wstring RotationText(int degrees) {
    wchar_t text[128];
    // Gives the label, a space, the angle and a degree sign, as in 270°. It suits labels that fit
    // the 128-character buffer; the test with an overlong label compares its text directly.
    std::swprintf(text, 128, L"%ls %d\u00B0", Lang("Cmd.Rotation"), degrees);
    return text;
  }
};

TEST_F(Layout, FitModesSetTheViewportTheSettingAndTheirToast) {
  ShowPicture("fit-modes");
  // Mode 7 stands for an unknown value: the viewport falls back to 0, while the setting keeps its
  // 3 and no notice appears.
  struct Case {
    unsigned mode;
    uint32_t viewportMode;
    int setting;  // -1: FitMode stays as it was
    const char* toast;
  } cases[] = {
      {2, 2, 2, "Cmd.FitOriginalSize"}, {3, 3, 3, "Cmd.FitHeight"}, {4, 4, 4, "Cmd.FitWidth"},
      {0, 0, 0, "Cmd.FitWindow"},       {7, 0, -1, nullptr},
  };
  enginetest::LogCapture log;
  for (const Case& c : cases) {
    // Each row starts from mode 3 in both places, so a setting that was left alone can be told
    // from one that was written.
    ctx->settings.values.FitMode = 3;
    ctx->viewport.fitMode = 3;
    // Zoom and pan start away from their defaults, so a fit mode that reset them would be noticed.
    ctx->viewport.SetZoom(2.5f);
    ctx->viewport.SetPan(11, 12);
    ClearToast();
    commands::SetFitMode(*ctx, c.mode);
    EXPECT_EQ(ctx->viewport.fitMode, c.viewportMode) << c.mode;
    const int stored = c.setting < 0 ? 3 : c.setting;
    EXPECT_EQ(ctx->settings.values.FitMode, stored) << c.mode;
    EXPECT_EQ(ctx->settings.saved.FitMode, stored) << c.mode;  // saved at once
    if (c.toast) ExpectToast(Lang(c.toast), 1000, Notification::Transient);
    else EXPECT_TRUE(ctx->notification.toastText.empty()) << c.mode;
    // The zoom and pan are the user's.
    EXPECT_FLOAT_EQ(ctx->viewport.zoom, 2.5f);
    EXPECT_FLOAT_EQ(ctx->viewport.panX, 11.0f);
  }
  // A fit mode leaves the other view modes.
  ctx->quadView.active = true;
  // One entry is enough to show the stack being emptied, and it is the depth=1 in the log line
  // below.
  region::search::ZoomStack().assign(1, region::search::ZoomStackEntry{});
  commands::SetFitMode(*ctx, 2);
  EXPECT_FALSE(ctx->quadView.active);
  EXPECT_TRUE(region::search::ZoomStack().empty());
  EXPECT_TRUE(log.Has("fit-mode 7 (user)"));
  // The five earlier calls ran without the quad view, so only the last may log leaving it.
  EXPECT_EQ(log.Count("quad off (mode switch)"), 1u);
  EXPECT_TRUE(log.Has("zoom clear depth=1 why=fit-mode"));
}

TEST_F(Layout, FitUpscaleToggleFlipsTheSettingAndTheViewportCopy) {
  ShowPicture("fit-upscale");
  SetUpscale(false);
  // The scale is kept so that the second toggle can be shown to bring back exactly the first
  // layout.
  const float before = commands::CurrentDisplayScale(*ctx);
  commands::ToggleFitUpscaleSmall(*ctx);
  // The value lives in three places: the current settings, the saved copy and the viewport. They
  // must change together, or the drawing and the stored choice would disagree.
  EXPECT_TRUE(ctx->settings.values.FitUpscaleSmall);
  EXPECT_TRUE(ctx->settings.saved.FitUpscaleSmall);
  EXPECT_TRUE(ctx->viewport.upscaleSmall);
  ExpectToast(Lang("Cmd.UpscaleSmallOn"), 1000, Notification::Transient);
  // The small picture is now enlarged to the window.
  EXPECT_GT(commands::CurrentDisplayScale(*ctx), before);
  commands::ToggleFitUpscaleSmall(*ctx);
  EXPECT_FALSE(ctx->viewport.upscaleSmall);
  EXPECT_FALSE(ctx->settings.saved.FitUpscaleSmall);
  ExpectToast(Lang("Cmd.UpscaleSmallOff"), 1000, Notification::Transient);
  EXPECT_FLOAT_EQ(commands::CurrentDisplayScale(*ctx), before);
}

TEST_F(Layout, RotationNormalisesEveryAngleAndSaysWhereItIs) {
  ShowPicture("rotate");
  // Results always lie in 0 to 359. For example, -450 leaves -90 and becomes 270, and INT_MIN
  // leaves -128 and becomes 232. The angle has to be reduced before it is added, because 350 +
  // INT_MAX does not fit an int; reduced, it is 350 + 127 = 477, giving 117.
  struct Case {
    int start;
    bool absolute;
    int degrees;
    int expect;
  } cases[] = {
      {0, false, -90, 270},  {0, true, -450, 270}, {355, false, 10, 5},  {270, false, 90, 0},
      {90, true, 720, 0},    {10, false, -10, 0},  {0, true, 359, 359},  {0, true, INT_MIN, 232},
      {350, false, INT_MAX, (350 + INT_MAX % 360) % 360}, {180, false, INT_MIN, (180 + INT_MIN % 360 + 360) % 360},
  };
  ctx->settings.values.AutoFitWindow = true;
  enginetest::LogCapture log;
  for (const Case& c : cases) {
    ctx->viewport.SetRotation(c.start);
    // The flag is set anew for each row, so every turn by the user must clear it, even one that
    // ends at the angle it began with.
    ctx->viewport.autoRotated = true;
    if (c.absolute) commands::RotateTo(*ctx, c.degrees);
    else commands::RotateBy(*ctx, c.degrees);
    EXPECT_EQ(ctx->viewport.rotation, c.expect) << c.start << (c.absolute ? " to " : " by ") << c.degrees;
    EXPECT_FALSE(ctx->viewport.autoRotated);
    ExpectToast(RotationText(c.expect), 800, Notification::Transient);
  }
  // A full turn in fine steps and in quarter turns comes back to 0 through every stop.
  ctx->viewport.SetRotation(0);
  // These loops do not reset the angle, so each step builds on the one before and ASSERT stops at
  // the first wrong stop.
  for (int i = 1; i <= 36; ++i) {
    commands::RotateBy(*ctx, 10);
    ASSERT_EQ(ctx->viewport.rotation, (i * 10) % 360);
  }
  for (int i = 1; i <= 4; ++i) {
    commands::RotateBy(*ctx, -90);
    // Turning back by quarters passes 270, 180 and 90 before it reaches 0.
    ASSERT_EQ(ctx->viewport.rotation, (360 - i * 90) % 360);
  }
  EXPECT_TRUE(log.Has("rotation=270 (rel -90)"));
  EXPECT_TRUE(log.Has("rotation=270 (abs)"));
  EXPECT_TRUE(log.Has("rearm why=rotate eligible="));
}

TEST_F(Layout, ALongTranslationOfTheRotationToastIsCutNotOverrun) {
  const std::string folder = testenv::MakeTempDir("rotate-lang");
  const std::string word(300, 'R');
  // The label alone is longer than the whole notice buffer, so the format cannot fit whatever the
  // angle is.
  const std::string file = "[Language]\nId=xx\nName=Long\n[Cmd]\nRotation=" + word + "\n";
  enginetest::WriteFile(folder, "xx.ini", enginetest::Bytes(file.begin(), file.end()));
  foundation::ResetForTesting(plat::Utf8ToWide(folder));
  foundation::Initialize();
  ASSERT_TRUE(foundation::SetLanguage(L"xx"));
  commands::RotateTo(*ctx, 90);
  // The text is copied and the normal language restored before the comparison, so a failed check
  // does not leave the long label to later tests.
  const std::wstring text = ctx->notification.toastText;
  foundation::ResetForTesting(L"");
  foundation::Initialize();
  // 128 characters less the terminating null leave 127, all taken by the label; the angle is cut
  // off.
  EXPECT_EQ(text, std::wstring(127, L'R'));
}

TEST_F(Layout, AltArrowsTurnThePictureThroughTheWindow) {
  ShowPicture("rotate-keys");
  struct Case {
    // The arrows set fixed angles and do not add up: Up gives 0 both after 270 and after 180.
    UINT vk;
    int expect;
  } cases[] = {{VK_LEFT, 270}, {VK_UP, 0}, {VK_RIGHT, 90}, {VK_DOWN, 180}, {VK_UP, 0}};
  for (const Case& c : cases) {
    ClearToast();
    // With Alt held, a key arrives as WM_SYSKEYDOWN. The message is only posted here and is
    // handled while the next line pumps.
    PostMessageW(hwnd, WM_SYSKEYDOWN, c.vk, 1 | KF_ALTDOWN_BIT);
    // The notice serves as the sign that the key was handled, which is why it is cleared before
    // each post.
    ASSERT_TRUE(Pump([&] { return !ctx->notification.toastText.empty(); })) << c.vk;
    EXPECT_EQ(ctx->viewport.rotation, c.expect) << c.vk;
    ExpectToast(RotationText(c.expect), 800, Notification::Transient);
  }
  // Without Alt a plain arrow is no rotation: it goes to the key handling (here: navigation).
  ctx->viewport.SetRotation(90);
  PostMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 1);
  // Waiting for the second picture proves the key was handled; checked earlier, the angle would be
  // 90 in any case.
  ASSERT_TRUE(Shows(viewtest::Img(dir, 2), 1));
  EXPECT_EQ(ctx->viewport.rotation, 90);
}

TEST_F(Layout, FlipsInvertOneMirrorEach) {
  ShowPicture("flips");
  // Two entries stand on the stack, and a single flip has to clear them all.
  region::search::ZoomStack().assign(2, region::search::ZoomStackEntry{});
  ClearToast();
  commands::FlipHorizontal(*ctx);
  EXPECT_TRUE(ctx->viewport.flipH);
  EXPECT_FALSE(ctx->viewport.flipV);
  EXPECT_TRUE(region::search::ZoomStack().empty());
  commands::FlipVertical(*ctx);
  commands::FlipHorizontal(*ctx);
  // Two horizontal flips cancel out while the one vertical flip stays, so neither touches the
  // other's flag.
  EXPECT_FALSE(ctx->viewport.flipH);
  EXPECT_TRUE(ctx->viewport.flipV);
  EXPECT_TRUE(ctx->notification.toastText.empty());
}

TEST_F(Layout, HdrOutputModeIsStoredClampedAndNamedInTheToast) {
  // The mode column counts only when cycle is false. A mode outside 0 to 2 is clamped: 9 is stored
  // as 2 and -4 as 0.
  struct Case {
    int start;
    bool cycle;
    int mode;  // for a set
    int expect;
  } cases[] = {
      {1, true, 0, 0}, {0, true, 0, 2}, {2, true, 0, 1},  // Auto -> Off -> On -> Auto
      {1, false, 9, 2}, {2, false, -4, 0}, {0, false, 1, 1},
  };
  // Indexed by the stored mode, so the order has to stay off, automatic, on.
  constexpr const char* kLabels[] = {"Menu.HdrOff", "Menu.HdrAuto", "Menu.HdrOn"};
  enginetest::LogCapture log;
  for (const Case& c : cases) {
    ctx->settings.values.HdrDisplayOutput = c.start;
    if (c.cycle) commands::CycleHdrOutputMode(*ctx);
    else commands::SetHdrOutputMode(*ctx, c.mode);
    EXPECT_EQ(ctx->settings.values.HdrDisplayOutput, c.expect);
    EXPECT_EQ(ctx->settings.saved.HdrDisplayOutput, c.expect);
    // The status part is asked of the window at run time, so the expected text follows whatever
    // the display reports.
    const std::wstring text = std::wstring(Lang("Menu.PopupHdrOutput")) + L": " + Lang(kLabels[c.expect]) +
                              L" \u2014 " + window::HdrStatusText(*ctx);
    ExpectToast(text, 1800, Notification::Ordinary);
  }
  EXPECT_TRUE(log.Has("menu mode=2 capable="));
  EXPECT_TRUE(log.Has("menu mode=0 capable="));
}

TEST_F(Layout, ControlBarToggleWaitsForTheSettingsAndAnIdleBar) {
  enginetest::LogCapture log;
  vrellcore::SettingsValues& v = ctx->settings.values;
  // Without valid saved settings the toggle must change nothing, and the log gives the reason.
  ctx->settings.savedValid = false;
  commands::ToggleControlBarHidden(*ctx);
  EXPECT_FALSE(v.ControlBarHidden);
  ctx->settings.Save();  // the settings are in place from here on
  // A slider being dragged makes the bar busy, so hiding it is refused until the drag ends.
  ctx->controlBar.sliderDrag = true;
  commands::ToggleControlBarHidden(*ctx);
  EXPECT_FALSE(v.ControlBarHidden);
  ctx->controlBar.sliderDrag = false;

  v.AutoFitWindow = true;
  // Automatic window fitting and a film strip layout are both on, so a refit for the strip would
  // have its chance to show up in the log.
  v.FilmstripLayout = 1;
  ctx->controlBar.pinned = false;
  commands::ToggleControlBarHidden(*ctx);
  EXPECT_TRUE(v.ControlBarHidden);
  EXPECT_TRUE(ctx->settings.saved.ControlBarHidden);
  ExpectToast(Lang("Cmd.ControlBarHidden"), 3000, Notification::Ordinary);
  commands::ToggleControlBarHidden(*ctx);
  EXPECT_FALSE(ctx->settings.saved.ControlBarHidden);
  ExpectToast(Lang("Cmd.ControlBarUnhidden"), 1500, Notification::Ordinary);
  EXPECT_TRUE(log.Has("controlbar hide-toggle ignored (settings not loaded)"));
  EXPECT_TRUE(log.Has("controlbar hide-toggle ignored (bar busy)"));
  EXPECT_TRUE(log.Has("controlbar hide-toggle hidden=1 pinned=0 toast=Cmd.ControlBarHidden"));
  EXPECT_TRUE(log.Has("controlbar hide-toggle hidden=0 pinned=0 toast=Cmd.ControlBarUnhidden"));
  // The film strip cannot be shown, so its docking is no reason to refit the window.
  EXPECT_FALSE(log.Has("why=filmstrip-dock"));
}

}  // namespace
