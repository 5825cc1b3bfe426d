// The mode guide: WM_APP+51 opens dialog 215 over the viewer with its localised texts, the
// checked box, the bold heading and the drawn picture; OK with the box checked stores
// ModeGuideDone = 1, a cleared box leaves it alone and the guide shows again; a hidden or
// minimised owner and a stored mark skip it; a DPI change re-makes the heading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"
#include "platform/window/dialog.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/window/guide/mode_guide.h"

using foundation::DpiForWindow;
using foundation::Lang;

namespace {

using testwin::ViewerWindowTest;

void SetDone(const DWORD* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExW(key, L"ModeGuideDone", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof *value);
  else
    RegDeleteValueW(key, L"ModeGuideDone");
  RegCloseKey(key);
}

bool StoredDone(DWORD& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = sizeof value;
  const bool ok = RegQueryValueExW(key, L"ModeGuideDone", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[256];
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

LONG HeadingHeight(HWND dialog) {
  LOGFONTW lf{};
  auto font = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(dialog, window::kGuideHeading, WM_GETFONT, 0, 0));
  return GetObjectW(font, sizeof lf, &lf) ? lf.lfHeight : 0;
}

// The picture control's rectangle in the dialog's client coordinates, where the saved PNG
// has its pixels.
RECT PictureRect(HWND dialog) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, window::kGuidePicture), &r);
  POINT o{0, 0};
  ClientToScreen(dialog, &o);
  r.left -= o.x, r.right -= o.x, r.top -= o.y, r.bottom -= o.y;
  return r;
}

// Pixels inside `r` of exactly the colour (red, green, blue).
int CountColour(const testenv::PngImage& image, const RECT& r, int red, int green, int blue) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = image.Pixel(x, y);
      n += (testenv::Red(p) == red && testenv::Green(p) == green && testenv::Blue(p) == blue) ? 1 : 0;
    }
  }
  return n;
}

// Handles what is queued for this thread (inside the dialog's loop).
void PumpHere() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class ModeGuide : public ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    foundation::Initialize();
    SetDone(nullptr);
    window::Guide() = window::GuideState{};
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    unsetenv("PELLAVO_TEST_HOOKS");
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    ViewerWindowTest::TearDown();
  }
  // The mode switch's message, handled by the window.
  void Switched() {
    ctx->windowShape.modeGuideQueued = true;
    ASSERT_TRUE(PostMessageW(hwnd, window::kMsgModeGuide, 0, 0));
    // The guide runs its dialog inside the handler: once the flag is down it is over.
    EXPECT_TRUE(testwin::Pump([&] { return !ctx->windowShape.modeGuideQueued; }, std::chrono::seconds(10)));
  }
};

TEST_F(ModeGuide, OpensLocalisedWithItsPictureAndStoresTheMarkWhenChecked) {
  LogCapture log;
  std::wstring caption, heading, howBack;
  UINT checked = 0;
  bool open = false, focusOnOk = false;
  LONG headingHeight = 0;
  const std::string png = testing::TempDir() + "mode_guide.png";
  RECT picture{};
  plat::SetDialogShownHook([&](HWND dialog) {
    wchar_t text[128];
    GetWindowTextW(dialog, text, 128);
    caption = text;
    heading = ItemText(dialog, window::kGuideHeading);
    howBack = ItemText(dialog, window::kGuideHowBack);
    checked = IsDlgButtonChecked(dialog, window::kGuideDontShow);
    open = window::ModeGuideOpen(*ctx) && window::Guide().guideDialog == dialog;
    focusOnOk = GetFocus() == GetDlgItem(dialog, IDOK);
    headingHeight = HeadingHeight(dialog);
    picture = PictureRect(dialog);
    plat::SaveDialogPng(dialog, png);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Switched();
  EXPECT_FALSE(ctx->windowShape.modeGuideQueued);
  EXPECT_EQ(caption, Lang("App.MsgBoxTitle"));
  EXPECT_EQ(heading, Lang("ModeGuide.Title"));
  EXPECT_EQ(howBack, Lang("ModeGuide.HowBackTitle"));
  EXPECT_EQ(checked, BST_CHECKED);
  EXPECT_TRUE(open);
  EXPECT_TRUE(focusOnOk);
  EXPECT_EQ(headingHeight, -static_cast<LONG>((110LL * DpiForWindow(hwnd) + 360) / 720));
  EXPECT_FALSE(window::ModeGuideOpen(*ctx));
  DWORD done = 0;
  ASSERT_TRUE(StoredDone(done));
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(window::Guide().guideShownCount, 1);
  EXPECT_EQ(window::Guide().guideClosedCount, 1);
  EXPECT_TRUE(window::Guide().lastDontShow);
  EXPECT_TRUE(log.Has("guide shown mode=viewer owner="));
  EXPECT_TRUE(log.Has("guide closed dontshow=1 ms="));

  // The viewer picture: its dark body, the orange step badges, the mode button's grey.
  const testenv::PngImage image = testenv::ReadPng(png);
  ASSERT_FALSE(image.IsNull());
  EXPECT_GT(CountColour(image, picture, 255, 140, 0), 150);  // two badges of radius 9 around their digits
  EXPECT_GT(CountColour(image, picture, 30, 30, 30), 1000);
  EXPECT_GT(CountColour(image, picture, 77, 77, 77), 100);
  // The canvas margin keeps the dialog colour.
  const uint32_t margin = image.Pixel(picture.left + 2, picture.top + 2);
  EXPECT_EQ(testenv::Red(margin), 245);
  EXPECT_EQ(testenv::Blue(margin), 250);

  // Shown and done: the next switch's message skips it.
  LogCapture later;
  Switched();
  EXPECT_EQ(window::Guide().guideShownCount, 1);
  EXPECT_TRUE(later.Has("guide skipped done=1 (late)"));
}

TEST_F(ModeGuide, TheExplorerPictureFollowsTheFrameAndItsLightMenu) {
  LogCapture log;
  ctx->attach.framed = true;
  ctx->attach.frameHwnd = hwnd;  // the frame stands in as the owner
  const std::string png = testing::TempDir() + "mode_guide_explorer.png";
  RECT picture{};
  plat::SetDialogShownHook([&](HWND dialog) {
    picture = PictureRect(dialog);
    plat::SaveDialogPng(dialog, png);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Switched();
  ctx->attach.framed = false;
  ctx->attach.frameHwnd = nullptr;
  EXPECT_TRUE(log.Has("guide shown mode=explorer"));
  const testenv::PngImage image = testenv::ReadPng(png);
  ASSERT_FALSE(image.IsNull());
  EXPECT_GT(CountColour(image, picture, 255, 255, 255), 5000);
  EXPECT_GT(CountColour(image, picture, 255, 140, 0), 150);
  EXPECT_GT(CountColour(image, picture, 251, 251, 251), 100);  // the light menu's background
  EXPECT_TRUE(window::Guide().lastDontShow);
}

TEST_F(ModeGuide, AClearedBoxClosesWithoutTheMarkAndTheGuideShowsAgain) {
  LogCapture log;
  plat::SetDialogShownHook([](HWND dialog) {
    CheckDlgButton(dialog, window::kGuideDontShow, BST_UNCHECKED);
    // Escape is the IDCANCEL command, which the guide closes with as with OK.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  Switched();
  DWORD done = 0;
  EXPECT_FALSE(StoredDone(done));
  EXPECT_FALSE(window::IsModeGuideDone());
  EXPECT_FALSE(window::Guide().lastDontShow);
  EXPECT_TRUE(log.Has("guide closed dontshow=0"));
  // The close box too: WM_CLOSE ends it the same way.
  plat::SetDialogShownHook([](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); });
  Switched();
  EXPECT_EQ(window::Guide().guideShownCount, 2);
  EXPECT_EQ(window::Guide().guideClosedCount, 2);
  EXPECT_TRUE(window::Guide().lastDontShow);
  ASSERT_TRUE(StoredDone(done));
  EXPECT_EQ(done, 1u);
}

TEST_F(ModeGuide, AHiddenOwnerOrAStoredMarkSkipsTheGuide) {
  bool shown = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    shown = true;
    EndDialog(dialog, IDOK);
  });
  const struct {
    int show;  // -1: keep shown
    bool stored;
    DWORD value;
    const char* line;
  } rows[] = {
      {SW_MINIMIZE, false, 0, "guide skipped owner hidden"},
      {SW_HIDE, false, 0, "guide skipped owner hidden"},
      {-1, true, 1, "guide skipped done=1 (late)"},
  };
  for (const auto& row : rows) {
    LogCapture log;
    shown = false;
    SetDone(row.stored ? &row.value : nullptr);
    if (row.show >= 0) ShowWindow(hwnd, row.show);
    Switched();
    EXPECT_FALSE(shown) << row.line;
    EXPECT_TRUE(log.Has(row.line)) << row.line;
    DWORD done = 0;
    EXPECT_EQ(StoredDone(done), row.stored) << row.line;
    ShowWindow(hwnd, SW_RESTORE);
    ShowWindow(hwnd, SW_SHOW);
  }
  EXPECT_EQ(window::Guide().guideShownCount, 0);
  // Values other than a REG_DWORD 1 do not count as done: the guide shows.
  const DWORD two = 2;
  SetDone(&two);
  Switched();
  EXPECT_TRUE(shown);
}

TEST_F(ModeGuide, ADpiChangeRemakesTheHeadingAndNoKeyHidesTheShortcut) {
  // The mode switch without a key.
  std::vector<foundation::Binding>& bindings = foundation::Bindings();
  std::vector<foundation::Binding> saved = bindings;
  for (foundation::Binding& b : bindings)
    if (b.commandId == static_cast<int>(window::kModeSwitchCommand)) b.vk = 0, b.defaultVk = 0;
  foundation::RebuildKeyIndex();
  LONG before = 0, after = 0;
  bool shortcutShown = true;
  plat::SetDialogShownHook([&](HWND dialog) {
    shortcutShown = IsWindowVisible(GetDlgItem(dialog, window::kGuideShortcut)) != FALSE;
    before = HeadingHeight(dialog);
    RECT suggested{};
    GetWindowRect(dialog, &suggested);
    SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    PumpHere();  // the dialog's own WM_APP+1
    after = HeadingHeight(dialog);
    EndDialog(dialog, IDOK);
  });
  Switched();
  bindings = saved;
  foundation::RebuildKeyIndex();
  EXPECT_FALSE(shortcutShown);
  EXPECT_EQ(after, -29);  // 11 pt at 192 dpi
  EXPECT_NE(before, after);

  // With its key the line names it.
  std::wstring key;
  ASSERT_TRUE(foundation::MenuAccel(static_cast<int>(window::kModeSwitchCommand), key));
  SetDone(nullptr);
  std::wstring line;
  plat::SetDialogShownHook([&](HWND dialog) {
    line = ItemText(dialog, window::kGuideShortcut);
    shortcutShown = IsWindowVisible(GetDlgItem(dialog, window::kGuideShortcut)) != FALSE;
    EndDialog(dialog, IDOK);
  });
  Switched();
  EXPECT_TRUE(shortcutShown);
  EXPECT_EQ(line, std::wstring(Lang("ModeGuide.AlsoKey")) + L": " + key);
}

TEST_F(ModeGuide, TheHeadlessAnswerClosesItWithoutAPerson) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
  Switched();
  DWORD done = 0;
  ASSERT_TRUE(StoredDone(done));  // the box starts checked
  EXPECT_EQ(done, 1u);
  const plat::TestDialog seen = plat::LastTestDialog();
  EXPECT_EQ(seen.result, IDOK);
  ASSERT_EQ(seen.items.size(), 6u);
  EXPECT_EQ(seen.items[4].id, window::kGuideDontShow);
  EXPECT_EQ(seen.items[4].check, BST_CHECKED);
  EXPECT_EQ(seen.items[4].text, Lang("ModeGuide.DontShow"));
}

}  // namespace
