// The browser frame over the real main window: "mode.browser" opens it centred in the work
// area with the selection in its title and closes it storing its rectangle; stored settings
// are pulled into range and onto the screen; a maximised frame reopens restored; the classes
// stay registered across closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "platform/sys/metrics.h"
#include "platform/folders/folders.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "platform/window/messages.h"
#include "viewer/foundation/window_rules.h"

using browser::BrowserWindow;
using browser::TileLayout;
using foundation::DpiForSystem;
using foundation::Lang;
using foundation::PrimaryWorkAreaOffset;

namespace {

using testwin::Pump;

std::string RectText(const RECT& r) {
  char b[96];
  std::snprintf(b, sizeof b, "(%ld,%ld %ldx%ld)", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
  return b;
}

std::wstring TitleOf(HWND hwnd) {
  wchar_t b[300] = {};
  GetWindowTextW(hwnd, b, 300);
  return b;
}

class BrowserFrame : public testwin::ViewerWindowTest {
 protected:
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }

  void Toggle() { commands::ExecuteCommand(*ctx, cmdid::kListView); }

  // The default frame: 980 x 720 DIP at most, 320 x 240 at least, centred in the work area.
  static RECT DefaultRect(HWND mainWindow) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &info);
    const RECT w = info.rcWork;
    const int dpi = static_cast<int>(DpiForSystem());
    const int width = std::max(MulDiv(320, dpi, 96), std::min<int>(MulDiv(980, dpi, 96), w.right - w.left));
    const int height = std::max(MulDiv(240, dpi, 96), std::min<int>(MulDiv(720, dpi, 96), w.bottom - w.top));
    const LONG cx = w.left + (w.right - w.left) / 2, cy = w.top + (w.bottom - w.top) / 2;
    return RECT{cx - width / 2, cy - height / 2, cx - width / 2 + width, cy - height / 2 + height};
  }
};

TEST_F(BrowserFrame, ModeBrowserOpensOnTheSelectionAndClosesStoringTheRectangle) {
  const std::string dir = testwin::MakeJpegFolder("browser-frame", 300);
  StartEngine();
  OpenAndSettle(dir, 151);
  LogCapture log;
  Toggle();
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  ASSERT_NE(ctx->browser.viewWnd, nullptr);
  EXPECT_TRUE(log.Has("open sel=150 count=300 rect=" + RectText(DefaultRect(hwnd)))) << log.Text();
  EXPECT_EQ(TitleOf(ctx->browser.frameWnd), std::wstring(Lang("Browser.Title")) + L" [151/300]");
  EXPECT_EQ(ctx->browser.selectedIndex, 150);
  RECT shown{};
  GetWindowRect(ctx->browser.frameWnd, &shown);

  LogCapture closing;
  Toggle();
  EXPECT_EQ(ctx->browser.frameWnd, nullptr);
  EXPECT_EQ(ctx->browser.viewWnd, nullptr);
  EXPECT_TRUE(closing.Has("close"));
  const POINT off = PrimaryWorkAreaOffset();
  vrellcore::Settings stored;
  stored.Load();
  EXPECT_EQ(stored.values.BrowserWindowX + off.x, shown.left);
  EXPECT_EQ(stored.values.BrowserWindowY + off.y, shown.top);
  EXPECT_EQ(stored.values.BrowserWindowW, shown.right - shown.left);
  EXPECT_EQ(stored.values.BrowserWindowH, shown.bottom - shown.top);
}

// The multi-selection's count follows the bracket; an empty list gives the name alone.
TEST_F(BrowserFrame, TitleCountsTheMultiSelection) {
  const std::string dir = testwin::MakeJpegFolder("browser-title", 5);
  StartEngine();
  OpenAndSettle(dir, 3);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  const std::wstring name = Lang("Browser.Title");
  EXPECT_EQ(TitleOf(ctx->browser.frameWnd), name + L" [3/5]");
  ctx->browser.multiSelection = {0, 2, 4};
  BrowserWindow::UpdateTitle(*ctx);
  EXPECT_EQ(TitleOf(ctx->browser.frameWnd), name + L" [3/5] \u00B7 " + Lang("Browser.Selected") + L" 3");
  ctx->browser.selectedIndex = -1;
  BrowserWindow::UpdateTitle(*ctx);
  EXPECT_EQ(TitleOf(ctx->browser.frameWnd), name);
}

// Stored sizes out of range load in range: the tree width to 120..800 DIP, the thumbnail size
// to the nearest step (a tie takes the smaller one).
TEST_F(BrowserFrame, StoredSizesLoadInRange) {
  struct Case {
    int treeStored, treeDip, thumbStored, thumbDip;
  };
  for (const Case& c : {Case{50, 120, 150, 160}, Case{5000, 800, 144, 128}, Case{240, 240, 40, 96},
                        Case{800, 800, 999, 256}}) {
    ctx->settings.values.BrowserTreeWidth = c.treeStored;
    ctx->settings.values.BrowserThumbSize = c.thumbStored;
    BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
    EXPECT_EQ(ctx->browser.treeWidthDip, c.treeDip) << c.treeStored;
    EXPECT_EQ(ctx->browser.thumbSizeDip, c.thumbDip) << c.thumbStored;
    DestroyWindow(ctx->browser.frameWnd);
    ASSERT_EQ(ctx->browser.frameWnd, nullptr);
  }
}

// A rectangle stored far off every screen opens pulled into the work area and says so.
TEST_F(BrowserFrame, AnOffScreenPlacementOpensPulledIn) {
  ctx->settings.values.BrowserWindowX = 40000;
  ctx->settings.values.BrowserWindowY = 30000;
  ctx->settings.values.BrowserWindowW = 700;
  ctx->settings.values.BrowserWindowH = 500;
  LogCapture log;
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  const POINT off = PrimaryWorkAreaOffset();
  const RECT before{40000 + off.x, 30000 + off.y, 40700 + off.x, 30500 + off.y};
  EXPECT_TRUE(log.Has("open restore pulled " + RectText(before) + "->")) << log.Text();
  RECT r{};
  GetWindowRect(ctx->browser.frameWnd, &r);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LT(r.left, work.right);
  EXPECT_LT(r.top, work.bottom);
  EXPECT_GE(r.right - r.left, 320);
  EXPECT_GE(r.bottom - r.top, 240);
}

// A frame closed maximised stores its restored rectangle and reopens at it, not maximised.
TEST_F(BrowserFrame, AMaximisedFrameReopensRestored) {
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  RECT normal{};
  GetWindowRect(ctx->browser.frameWnd, &normal);
  ShowWindow(ctx->browser.frameWnd, SW_MAXIMIZE);
  Pump([&] { return IsZoomed(ctx->browser.frameWnd) != 0; }, std::chrono::milliseconds(2000));
  DestroyWindow(ctx->browser.frameWnd);
  ASSERT_EQ(ctx->browser.frameWnd, nullptr);
  const POINT off = PrimaryWorkAreaOffset();
  EXPECT_EQ(ctx->settings.values.BrowserWindowX + off.x, normal.left);
  EXPECT_EQ(ctx->settings.values.BrowserWindowW, normal.right - normal.left);
  EXPECT_EQ(ctx->settings.values.BrowserWindowH, normal.bottom - normal.top);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  EXPECT_FALSE(IsZoomed(ctx->browser.frameWnd));
  RECT again{};
  GetWindowRect(ctx->browser.frameWnd, &again);
  EXPECT_EQ(RectText(again), RectText(normal));
}

// Closing through the frame's close button ends in the same state as the command; the next
// open registers nothing twice and opens again with a fresh state.
TEST_F(BrowserFrame, WmCloseEndsClosedAndTheNextOpenStartsFresh) {
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  ctx->browser.filterText = L"cat";
  ctx->browser.history = {L"/a"};
  ctx->browser.historyPos = 0;
  ctx->browser.showPending = true;
  SendMessageW(ctx->browser.frameWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(ctx->browser.frameWnd, nullptr);
  EXPECT_TRUE(ctx->browser.filterText.empty());
  EXPECT_TRUE(ctx->browser.history.empty());
  EXPECT_EQ(ctx->browser.historyPos, -1);
  EXPECT_FALSE(ctx->browser.showPending);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(ctx->browser.frameWnd));
}

// The capture request writes the view's next frame to browser-frame.png in the data folder,
// the size of the view.
TEST_F(BrowserFrame, CaptureRequestWritesTheViewsFrame) {
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  const std::string file = plat::WideToUtf8(plat::AppDataDir()) + "/browser-frame.png";
  std::remove(file.c_str());
  SendMessageW(ctx->browser.frameWnd, WM_APP + 2, 0, 0);
  ASSERT_TRUE(Pump([&] { return !testenv::ReadPng(file).IsNull(); }));
  const testenv::PngImage frame = testenv::ReadPng(file);
  RECT view{};
  GetClientRect(ctx->browser.viewWnd, &view);
  EXPECT_EQ(frame.width, view.right);
  EXPECT_EQ(frame.height, view.bottom);
}

}  // namespace

namespace {

LRESULT SendTestRecord(HWND frame, std::uint32_t msg, std::int64_t w, std::int64_t l) {
  unsigned char bytes[20];
  std::memcpy(bytes, &msg, 4);
  std::memcpy(bytes + 4, &w, 8);
  std::memcpy(bytes + 12, &l, 8);
  COPYDATASTRUCT cds{0x58515450, sizeof bytes, bytes};
  return SendMessageW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// A test driver's record reaches the frame only with the test hooks on, and only for
// WM_APP+2 and WM_APP+22; the frame posts it to itself.
TEST_F(BrowserFrame, TestRecordsTakeOnlyTheTwoRequestsWithTheHooks) {
  BrowserWindow::Open(*ctx);
  const HWND frame = ctx->browser.frameWnd;
  ASSERT_NE(frame, nullptr);
  unsetenv("PELLAVO_TEST_HOOKS");
  EXPECT_EQ(SendTestRecord(frame, WM_APP + 22, 0, 0), 0);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  EXPECT_EQ(SendTestRecord(frame, WM_APP + 9, 0, 0), 0);
  EXPECT_EQ(SendTestRecord(frame, WM_APP + 10, 0, 0), 0);
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(ctx->browser.filterFocused);
  LogCapture log;
  EXPECT_EQ(SendTestRecord(frame, WM_APP + 22, 0, 0), 1);
  EXPECT_TRUE(Pump([&] { return ctx->browser.filterFocused; }, std::chrono::milliseconds(2000)));
  EXPECT_TRUE(log.Has("filter-focus 1"));
  unsetenv("PELLAVO_TEST_HOOKS");
}

}  // namespace

namespace {

// Opening asks for every thumbnail, the visible ones first: all 300 arrive, and by the time
// the first one far from the selection is there, the visible ones are there too (but for
// those the pool's few workers may still be decoding).
TEST_F(BrowserFrame, OpeningAsksForTheVisibleThumbnailsFirstThenTheRest) {
  const std::string dir = testwin::MakeJpegFolder("browser-prefetch", 300);
  StartEngine();
  OpenAndSettle(dir, 151);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, *ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(*ctx, layout, first, last);
  std::vector<int> visible;
  for (int p = first; p <= last; ++p)
    if (BrowserWindow::FileIndexOfTile(*ctx, p) >= 0) visible.push_back(BrowserWindow::FileIndexOfTile(*ctx, p));
  ASSERT_FALSE(visible.empty());
  EXPECT_LE(std::abs(visible.front() - 150), 40);
  EXPECT_LE(std::abs(visible.back() - 150), 40);
  int missingVisibleAtFirstFar = -1;
  const bool all = Pump(
      [&] {
        vrellcore::ImageData t;
        int done = 0;
        bool far = false;
        for (int i = 0; i < 300; ++i)
          if (ctx->engine->TryGetThumb(static_cast<std::uint32_t>(i), t)) {
            ++done;
            far = far || std::abs(i - 150) > 80;
          }
        if (far && missingVisibleAtFirstFar < 0) {
          missingVisibleAtFirstFar = 0;
          for (int f : visible) missingVisibleAtFirstFar += ctx->engine->TryGetThumb(static_cast<std::uint32_t>(f), t) ? 0 : 1;
        }
        return done == 300;
      },
      std::chrono::milliseconds(30000));
  EXPECT_TRUE(all);
  EXPECT_GE(missingVisibleAtFirstFar, 0);
  EXPECT_LE(missingVisibleAtFirstFar, 4);
}

}  // namespace
