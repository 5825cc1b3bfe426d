// The wallpaper options: zoom and offset limits, the automatic colour, the stored settings
// (a REG_SZ or an out-of-range mode ignored), the preview's geometry, and dialog 214 driven
// headless through its buttons up to an Apply that writes the dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/output/output_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/wallpaper_options.h"

using foundation::Lang;

namespace {

// SendMessageW returns only after the dialog has handled the click, so its effect can be read on
// the next line.
void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Writes with a type chosen by the caller, which lets a test store a value of the wrong kind. A
// failed ASSERT leaves only this helper; the calling test goes on.
void PutValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

TEST(WallpaperOptions, ZoomAndOffsetSteps) {
  output::wallpaper::WallpaperOptions o;
  for (int i = 0; i < 10; ++i) output::wallpaper::ZoomIn(o);
  // Each step multiplies by 1.1, and 1.1 to the tenth power is 2.5937424601.
  EXPECT_NEAR(o.scale, 2.5937424601, 1e-9);
  for (int i = 0; i < 100; ++i) output::wallpaper::ZoomIn(o);
  // Exact comparison works here because the scale stops on the limit itself instead of the last
  // product below it. The lower limit and the offsets behave the same way.
  EXPECT_EQ(o.scale, 10.0);
  for (int i = 0; i < 200; ++i) output::wallpaper::ZoomOut(o);
  EXPECT_EQ(o.scale, 0.05);
  for (int i = 0; i < 100; ++i) output::wallpaper::Nudge(o, 1, -1);
  EXPECT_EQ(o.offsetX, 1.5);
  EXPECT_EQ(o.offsetY, -1.5);
  // Set to another mode to show that the reset also returns the background to mode 0, not just the
  // placement.
  o.bgMode = 2;
  output::wallpaper::ResetPlacement(o);
  EXPECT_EQ(o.scale, 1.0);
  EXPECT_EQ(o.offsetX, 0.0);
  EXPECT_EQ(o.bgMode, 0);
}

TEST(WallpaperOptions, AutomaticColourFromTheBorder) {
  // Border 0x102030 (R, G, B), inside white: the inside never counts.
  const vrellcore::ImageData framed = outtest::MakeImage(30, 20, [](uint32_t x, uint32_t y) {
    return x == 0 || y == 0 || x == 29 || y == 19 ? 0xFF102030u : 0xFFFFFFFFu;
  });
  // The result has blue in the high byte and red in the low one, so R 0x10, G 0x20, B 0x30 reads
  // as 0x302010.
  EXPECT_EQ(output::wallpaper::AutoColor(framed), 0x302010u);
  // Left half black, right half 0xFE on every channel: the reads at x = 0, 7, 14 (black) and
  // 21, 28 (bright) on both rows, and both columns' reads at y = 0, 7, 14.
  const vrellcore::ImageData halves =
      outtest::MakeImage(30, 20, [](uint32_t x, uint32_t) { return x < 15 ? 0xFF000000u : 0xFFFEFEFEu; });
  // Two rows of five reads and two columns of three make 16. Four bright reads come from the rows
  // and three from the right column: 7 × 254 / 16 = 111 after the fraction is cut.
  const unsigned mean = (4 * 254 + 3 * 254) / 16;
  EXPECT_EQ(output::wallpaper::AutoColor(halves), mean | mean << 8 | mean << 16);
  // An image without pixels has no border to read and gives black.
  EXPECT_EQ(output::wallpaper::AutoColor(vrellcore::ImageData{}), 0u);
}

TEST(WallpaperOptions, StoredSettingsTakeOnlyDwordsInRange) {
  const DWORD seven = 7, zero = 0, colour = 0xAB123456;
  PutValue(L"WallpaperBgMode", REG_DWORD, &seven, sizeof seven);
  PutValue(L"WallpaperApplyAll", REG_DWORD, &zero, sizeof zero);
  PutValue(L"WallpaperBgColor", REG_DWORD, &colour, sizeof colour);
  output::wallpaper::WallpaperOptions o;
  // Preset to a mode other than 0, because the stored 7 must lead to mode 0 and not leave the old
  // choice standing.
  o.bgMode = 1;
  output::wallpaper::ReadStoredSettings(o);
  EXPECT_EQ(o.bgMode, 0);
  EXPECT_FALSE(o.applyAll);
  // The top byte 0xAB of the stored value is dropped, since a colour uses only the lower 24 bits.
  EXPECT_EQ(o.bgColor, 0x123456u);
  const wchar_t text[] = L"2";
  PutValue(L"WallpaperBgMode", REG_SZ, text, sizeof text);
  PutValue(L"WallpaperApplyAll", REG_SZ, text, sizeof text);
  output::wallpaper::WallpaperOptions fresh;
  fresh.bgMode = 1;
  output::wallpaper::ReadStoredSettings(fresh);
  EXPECT_EQ(fresh.bgMode, 1) << "a REG_SZ is ignored";
  // The text "2" leaves the flag at its initial true.
  EXPECT_TRUE(fresh.applyAll);
}

TEST(WallpaperOptions, PreviewKeepsTheMonitorsAspect) {
  output::wallpaper::WallpaperOptions o;
  o.monitorWidth = 1920;
  o.monitorHeight = 1080;
  o.image = outtest::MakeImage(800, 600, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
  o.previewWidth = 800;
  o.previewHeight = 600;
  output::wallpaper::PreviewLayout l;
  ASSERT_TRUE(output::wallpaper::LayoutPreview(RECT{0, 0, 600, 428}, o, l));
  // The box takes at most nine tenths of the control: 600 gives a width of 540 from 30 to 570. Its
  // height is 540 × 1080 / 1920 = 303 with the fraction cut, centred in 428 from 62 to 365.
  EXPECT_EQ(l.box.left, 30);
  EXPECT_EQ(l.box.top, 62);
  EXPECT_EQ(l.box.right, 570);
  EXPECT_EQ(l.box.bottom, 365);
  ASSERT_TRUE(l.hasPicture);
  // The picture is not enlarged to fill the monitor, so it shrinks with the box: 800 × 540 / 1920
  // = 225 wide, which is 188 to 413.
  EXPECT_EQ(l.picture.left, 188);
  EXPECT_EQ(l.picture.top, 130);
  EXPECT_EQ(l.picture.right, 413);
  EXPECT_EQ(l.picture.bottom, 298);
  // A wide control: the height limits the box.
  ASSERT_TRUE(output::wallpaper::LayoutPreview(RECT{10, 10, 1010, 210}, o, l));
  // Nine tenths of 200 is 180, and 180 × 1920 / 1080 gives the width of 320.
  EXPECT_EQ(l.box.bottom - l.box.top, 180);
  EXPECT_EQ(l.box.right - l.box.left, 320);
  // Without a monitor width there is no aspect to keep, and the layout reports failure.
  o.monitorWidth = 0;
  EXPECT_FALSE(output::wallpaper::LayoutPreview(RECT{0, 0, 600, 428}, o, l));
}

TEST(WallpaperOptions, DialogEditsTheOptionsAndApplyWritesTheDump) {
  testenv::EnsureQtApp();
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv cancelColour("PELLAVO_TEST_COLOR_ANSWER", "cancel");
  const std::string dump = testenv::MakeTempDir("wallpaper-dialog");
  testenv::ScopedEnv dumpEnv("PELLAVO_WALLPAPER_DUMP", dump);
  output::wallpaper::EnsureOptionsTemplate();
  output::wallpaper::WallpaperOptions o;
  o.image = outtest::MakeImage(1200, 900, [](uint32_t x, uint32_t) { return x < 600 ? 0xFFFF0000u : 0xFF0000FFu; });
  o.monitorWidth = 800;
  o.monitorHeight = 1000;
  o.bgMode = 1;
  // Filled in by the hook while the dialog is open and checked only after it has closed.
  UINT autoChecked = 0, blackAfterCancel = 0, autoAfterCancel = 0;
  double scaleSeen = 0;
  // The hook has to be set before DialogBoxParamW, which blocks until the dialog ends. The last
  // press in it ends the dialog; without that the test would hang.
  plat::SetDialogShownHook([&](HWND dialog) {
    autoChecked = IsDlgButtonChecked(dialog, output::wallpaper::kAutoColor);
    Press(dialog, output::wallpaper::kPickColor);  // cancelled: the automatic colour stays chosen
    autoAfterCancel = IsDlgButtonChecked(dialog, output::wallpaper::kAutoColor);
    for (int i = 0; i < 3; ++i) Press(dialog, output::wallpaper::kZoomIn);
    // The dialog edits the caller's options directly through the pointer passed as LPARAM, so the
    // new scale, 1.1 cubed = 1.331, is visible at once.
    scaleSeen = o.scale;
    for (int i = 0; i < 100; ++i) Press(dialog, output::wallpaper::kRight);
    Press(dialog, output::wallpaper::kReset);
    // Read after the reset, which moves the choice from automatic to black.
    blackAfterCancel = IsDlgButtonChecked(dialog, output::wallpaper::kBlack);
    Press(dialog, output::wallpaper::kCurrentMonitor);
    Press(dialog, output::wallpaper::kApply);
    Press(dialog, IDCANCEL);
  });
  const INT_PTR rc = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(output::wallpaper::kOptionsDialogId), nullptr,
                                     &output::wallpaper::OptionsDialogProc, reinterpret_cast<LPARAM>(&o));
  // The hook refers to local variables of this test, so it must be gone before they are.
  plat::SetDialogShownHook(nullptr);
  // The result comes from the final cancel, which shows that Apply leaves the dialog open.
  EXPECT_EQ(rc, IDCANCEL);
  EXPECT_EQ(autoChecked, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(autoAfterCancel, static_cast<UINT>(BST_CHECKED));
  EXPECT_NEAR(scaleSeen, 1.331, 1e-9);
  EXPECT_EQ(blackAfterCancel, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(o.scale, 1.0);
  EXPECT_EQ(o.offsetX, 0.0);
  EXPECT_FALSE(o.applyAll);
  // Starts at a value that is never stored, so a read that left it untouched would be noticed.
  DWORD v = 9;
  ASSERT_TRUE(regsettings::ReadDword(L"WallpaperApplyAll", v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(regsettings::ReadDword(L"WallpaperBgMode", v));
  EXPECT_EQ(v, 0u);
  // One offscreen screen: the dump holds its picture, at the screen's size.
  ASSERT_TRUE(std::filesystem::exists(dump + "/wall_0.png"));
  const vrellcore::ImageData wall = outtest::Decode(dump + "/wall_0.png");
  const std::vector<output::wallpaper::MonitorTarget> monitors = output::wallpaper::DesktopMonitors();
  // Exactly one screen is required, since only wall_0 is compared, with the first monitor's size.
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(wall.width, static_cast<uint32_t>(monitors[0].rect.right - monitors[0].rect.left));
  EXPECT_EQ(wall.height, static_cast<uint32_t>(monitors[0].rect.bottom - monitors[0].rect.top));
}

TEST(WallpaperOptions, OutcomeMessages) {
  output::wallpaper::WallpaperJob job;
  job.folder = L"/home/u/.local/share/Pellavo/wallpaper";
  job.outcome = output::wallpaper::ApplyOutcome::SavedOnly;
  const std::wstring saved = output::wallpaper::OutcomeMessage(job);
  // Only this outcome appends the folder, after a space; the other two give their bare text even
  // though the job still has a folder set.
  EXPECT_EQ(saved, std::wstring(Lang("Wallpaper.SavedOnly")) + L" " + job.folder);
  job.outcome = output::wallpaper::ApplyOutcome::Applied;
  EXPECT_EQ(output::wallpaper::OutcomeMessage(job), Lang("Cmd.WallpaperDone"));
  EXPECT_NE(saved, output::wallpaper::OutcomeMessage(job));
  job.outcome = output::wallpaper::ApplyOutcome::Failed;
  EXPECT_EQ(output::wallpaper::OutcomeMessage(job), Lang("Cmd.WallpaperFailed"));
}

}  // namespace
