// Fullscreen through the real main window: the monitor covered and the window's own shape
// given back, topmost only as AlwaysOnTop says, a maximised window maximised again, the keys,
// the re-snap after the window left its monitor's rectangle, and the dropped system restore.
#include <gtest/gtest.h>

#include "platform/window/vkeys.h"
#include "tests/commands/window/window_shape_fixture.h"
#include "viewer/commands/key_handling.h"

namespace {

using shapetest::Pump;
using shapetest::SameRect;

class Fullscreen : public shapetest::ShapeTest {
 protected:
  DWORD Style() { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
  bool Topmost() { return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  void Key(UINT vk) {
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
    Pump([] { return false; }, std::chrono::milliseconds(10));
  }
};

TEST_F(Fullscreen, CoversTheMonitorAndGivesBackPlacementAndStyle) {
  Place(60, 50, 500, 400);
  SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(Style() | WS_OVERLAPPEDWINDOW));
  const DWORD before = Style();
  enginetest::LogCapture log;
  EXPECT_EQ(commands::ToggleFullscreen(*ctx), 1);
  EXPECT_TRUE(ctx->window.fullscreen);
  EXPECT_TRUE(SameRect(Rect(), monitor));
  // Caption, sizing frame and maximise box go; the minimise box stays.
  EXPECT_EQ(Style() & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(Style() & WS_MINIMIZEBOX, 0u);
  // A move while fullscreen on the same monitor is no reason to re-snap.
  EXPECT_FALSE(commands::ResnapFullscreen(*ctx, false));

  EXPECT_EQ(commands::ToggleFullscreen(*ctx), 0);
  EXPECT_FALSE(ctx->window.fullscreen);
  EXPECT_TRUE(SameRect(Rect(), RECT{60, 50, 560, 450}));
  EXPECT_EQ(Style(), before);
  EXPECT_TRUE(log.Has("fullscreen enter (topmost=0 framed=0)"));
  EXPECT_TRUE(log.Has("minbox=1"));
  EXPECT_TRUE(log.Has("fullscreen exit (topmost=0 framed=0)"));
  EXPECT_TRUE(log.Has("same=1"));
}

TEST_F(Fullscreen, TopmostFollowsAlwaysOnTop) {
  struct Row {
    int alwaysOnTop;
    bool inFullscreen, after;
  };
  for (const Row row : {Row{0, false, false}, Row{1, true, true}, Row{2, true, false}}) {
    SCOPED_TRACE(row.alwaysOnTop);
    ctx->settings.values.AlwaysOnTop = row.alwaysOnTop;
    commands::ToggleFullscreen(*ctx);
    EXPECT_EQ(Topmost(), row.inFullscreen);
    commands::ToggleFullscreen(*ctx);
    EXPECT_EQ(Topmost(), row.after);
  }
}

TEST_F(Fullscreen, AMaximisedWindowIsMaximisedAgainAfterwards) {
  Place(80, 70, 420, 300);
  ShowWindow(hwnd, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(hwnd));
  commands::ToggleFullscreen(*ctx);
  EXPECT_TRUE(SameRect(Rect(), monitor));
  commands::ToggleFullscreen(*ctx);
  EXPECT_TRUE(IsZoomed(hwnd));
  // Its normal rectangle is still the one it had before it was maximised.
  ShowWindow(hwnd, SW_RESTORE);
  Pump([] { return false; }, std::chrono::milliseconds(10));
  EXPECT_TRUE(SameRect(Rect(), RECT{80, 70, 500, 370}));
}

TEST_F(Fullscreen, EnterAndEscapeKeysLeaveAndReturn) {
  Place(40, 40, 400, 300);
  Key(VK_RETURN);
  ASSERT_TRUE(ctx->window.fullscreen);
  Key(VK_ESCAPE);
  EXPECT_FALSE(ctx->window.fullscreen);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(SameRect(Rect(), RECT{40, 40, 440, 340}));
  Key(VK_RETURN);
  ASSERT_TRUE(ctx->window.fullscreen);
  Key(VK_RETURN);
  EXPECT_FALSE(ctx->window.fullscreen);
}

TEST_F(Fullscreen, ResnapPutsAMovedWindowBackOnItsMonitorOnce) {
  commands::ToggleFullscreen(*ctx);
  SetWindowPos(hwnd, nullptr, 30, 20, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  Pump([] { return false; }, std::chrono::milliseconds(10));
  // Still on the monitor it was fitted to: only a forced re-snap looks again.
  EXPECT_FALSE(commands::ResnapFullscreen(*ctx, false));
  EXPECT_TRUE(SameRect(Rect(), RECT{30, 20, 430, 320}));
  enginetest::LogCapture log;
  EXPECT_TRUE(commands::ResnapFullscreen(*ctx, true));
  EXPECT_TRUE(SameRect(Rect(), monitor));
  EXPECT_FALSE(commands::ResnapFullscreen(*ctx, true));
  EXPECT_EQ(log.Count("fullscreen re-snap"), 1u);
  EXPECT_TRUE(log.Has("from (30,20)-(430,320)"));
}

TEST_F(Fullscreen, ResnapOfAMinimisedWindowClearsTheGate) {
  commands::ToggleFullscreen(*ctx);
  ShowWindow(hwnd, SW_MINIMIZE);
  enginetest::LogCapture log;
  EXPECT_FALSE(commands::ResnapFullscreen(*ctx, false));
  EXPECT_FALSE(commands::ResnapFullscreen(*ctx, false));
  EXPECT_EQ(log.Count("fullscreen iconic: snap gate cleared (force=0)"), 1u);
  // Restored, the window finds its monitor anew; it already covers it.
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(commands::ResnapFullscreen(*ctx, false));
  EXPECT_EQ(ctx->windowShape.fullscreenMonitor, MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
}

TEST_F(Fullscreen, SystemRestoreIsDroppedOnlyForTheLiveFullscreenWindow) {
  Place(50, 50, 400, 300);
  EXPECT_FALSE(commands::SwallowFullscreenRestore(*ctx, hwnd, SC_RESTORE));
  commands::ToggleFullscreen(*ctx);
  struct Row {
    unsigned command;
    bool otherWindow;
    bool swallowed;
  };
  for (const Row row : {Row{SC_RESTORE, false, true}, Row{SC_RESTORE | 0x2, false, true},
                        Row{SC_MAXIMIZE, false, false}, Row{SC_MINIMIZE, false, false}, Row{SC_RESTORE, true, false}}) {
    SCOPED_TRACE(row.command);
    HWND target = row.otherWindow ? reinterpret_cast<HWND>(0x1234) : hwnd;
    EXPECT_EQ(commands::SwallowFullscreenRestore(*ctx, target, row.command), row.swallowed);
  }
  // Through the window procedure: the restore does not un-fullscreen the window.
  enginetest::LogCapture log;
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(SameRect(Rect(), monitor));
  EXPECT_TRUE(log.Has("fullscreen syscommand restore ignored (zoomed=0)"));
  // A minimised fullscreen window must be able to come back.
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_FALSE(commands::SwallowFullscreenRestore(*ctx, hwnd, SC_RESTORE));
}

}  // namespace
