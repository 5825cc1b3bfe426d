// The edge navigation buttons and the minimap of the real main window: button geometry, hit
// thresholds, the fade, dimmed ends and the film strip's precedence; the minimap's size and
// place, its close button, its drag and its viewport outline.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/nav_map.h"
#include "viewer/views/notification.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using views::FilmStrip;
using views::NavButtons;
using views::NavMap;
using views::NavMapLayout;
using views::Notification;

namespace {

class OverlaysTest : public testwin::ViewerWindowTest {
 protected:
  float Dip(float n) { return ctx->dpi * n / 96.0f; }

  // One picture of w x h per entry (n entries), the first shown.
  void Open(int n, int w, int h, int cw = 1000, int ch = 700) {
    Resize(cw, ch);
    dir = testenv::MakeTempDir("overlays");
    for (int i = 1; i <= n; ++i) enginetest::WriteFile(dir, testwin::JpegName(i), enginetest::MakeJpeg(w, h));
    StartEngine();
    const std::wstring first = enginetest::Wide(dir + "/" + testwin::JpegName(1));
    window::OpenFile(*ctx, first, window::OpenIntent::User);
    ASSERT_TRUE(Shows(first, 0));
    ASSERT_TRUE(testwin::Pump([&] { return static_cast<int>(ctx->fileList.Count()) == n; }));
  }

  std::string dir;
};

TEST_F(OverlaysTest, ButtonsHitWithinTwiceTheirRadiusOnceVisible) {
  Open(3, 40, 30);
  ASSERT_EQ(ctx->dpi, 96);
  const NavButtons::Circle left = NavButtons::ButtonGeometry(*ctx, false);
  EXPECT_FLOAT_EQ(left.cx, 50);
  EXPECT_FLOAT_EQ(left.r, 26);
  const int y = static_cast<int>(left.cy);
  NavButtons& b = ctx->navButtons;
  // Invisible buttons are never hit; 0.04 is drawn but not clickable.
  EXPECT_EQ(NavButtons::HitTest(*ctx, 50, y), -1);
  b.leftOpacity = 0.04f;
  EXPECT_EQ(NavButtons::HitTest(*ctx, 50, y), -1);
  b.leftOpacity = 1;
  EXPECT_EQ(NavButtons::HitTest(*ctx, 100, y), 0);  // distance 50 <= 52
  EXPECT_EQ(NavButtons::HitTest(*ctx, 103, y), -1);
  // At index 0 the left button is dimmed: a click only logs.
  {
    LogCapture log;
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, y));
    EXPECT_TRUE(log.Has("click-disabled dir=-1 idx=0 count=3"));
  }
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  // The right button steps forward.
  b.rightOpacity = 1;
  const NavButtons::Circle right = NavButtons::ButtonGeometry(*ctx, true);
  EXPECT_FLOAT_EQ(right.cx, 1000 - 24 - 26);
  LogCapture log;
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(right.cx, right.cy));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(right.cx, right.cy));
  EXPECT_TRUE(log.Has("click dir=+1 idx=0"));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  // The grid takes the buttons away.
  ctx->gridView.active = true;
  EXPECT_FALSE(NavButtons::IsOverButton(*ctx, static_cast<int>(right.cx), static_cast<int>(right.cy)));
  ctx->gridView.active = false;
}

TEST_F(OverlaysTest, TheVerticalFilmStripWinsOverTheRightButton) {
  ctx->settings.values.ShowFilmstrip = true;
  ctx->settings.values.FilmstripLayout = 2;
  Open(3, 40, 30);
  ctx->navButtons.rightOpacity = 1;
  const NavButtons::Circle right = NavButtons::ButtonGeometry(*ctx, true);
  EXPECT_FLOAT_EQ(right.cx, 1000 - FilmStrip::RightInset(*ctx) - 50);
  const int x = static_cast<int>(right.cx + 2 * right.r - 1), y = static_cast<int>(right.cy);
  ASSERT_TRUE(FilmStrip::HitTest(*ctx, x, y));
  EXPECT_EQ(NavButtons::HitTest(*ctx, x, y), -1);
  EXPECT_EQ(NavButtons::HitTest(*ctx, static_cast<int>(right.cx), y), 1);
}

TEST_F(OverlaysTest, ZonesFadeInInTwoTicksAndOutInThree) {
  Open(3, 40, 30);
  NavButtons& b = ctx->navButtons;
  {
    LogCapture log;
    NavButtons::UpdateZones(*ctx, 10, 300, true);
    EXPECT_TRUE(log.Has("[navbtn] zone left enter (opacity=0.00)"));
  }
  EXPECT_TRUE(b.leftHovered && b.fadeTimerOn);
  // The tick reads the pointer: hold it in the zone, then outside the window.
  testenv::SetToolkitPointer(hwnd, 10, 300);
  NavButtons::OnFadeTimer(*ctx);
  EXPECT_FLOAT_EQ(b.leftOpacity, 0.65f);
  NavButtons::OnFadeTimer(*ctx);
  EXPECT_FLOAT_EQ(b.leftOpacity, 1.0f);
  testenv::SetToolkitPointer(hwnd, -50, 300);
  float expected[] = {0.65f, 0.3f, 0.0f};
  for (float e : expected) {
    NavButtons::OnFadeTimer(*ctx);
    EXPECT_NEAR(b.leftOpacity, e, 1e-5f);
  }
  EXPECT_FALSE(b.leftHovered);
  EXPECT_FALSE(b.fadeTimerOn);
  // Zones are off in the grid.
  ctx->gridView.active = true;
  NavButtons::UpdateZones(*ctx, 10, 300, true);
  EXPECT_FALSE(b.leftHovered);
  ctx->gridView.active = false;
}

TEST_F(OverlaysTest, MinimapSizeFollowsThePictureAndItsTurn) {
  Open(1, 4000, 1000);
  ctx->viewport.SetZoom(4.0f);
  {
    // The outline comes from the viewport's transform and is logged when it moves.
    LogCapture log;
    window::Render(*ctx);
    EXPECT_TRUE(log.Has("[navmap] visible=1 zoom=4.00"));
    EXPECT_TRUE(log.Has("[navmap] viewport client=1000x700")) << log.Text();
  }
  ASSERT_TRUE(NavMap::IsShown(*ctx));
  NavMapLayout l = NavMap::ComputeLayout(*ctx);
  ASSERT_TRUE(l.shown);
  EXPECT_FLOAT_EQ(l.mapRect.right - l.mapRect.left, 180);
  EXPECT_FLOAT_EQ(l.mapRect.bottom - l.mapRect.top, 48);
  EXPECT_FLOAT_EQ(l.mapRect.right, 1000 - 12);
  // Above the control bar when it is shown.
  const float barTop = ctx->controlBar.BarRect(1000, 700, ctx->dpi).top;
  if (ctx->controlBar.Wanted()) EXPECT_LE(l.mapRect.bottom, barTop - 12);
  ctx->viewport.SetRotation(90);
  l = NavMap::ComputeLayout(*ctx);
  EXPECT_FLOAT_EQ(l.mapRect.right - l.mapRect.left, 48);
  EXPECT_FLOAT_EQ(l.mapRect.bottom - l.mapRect.top, 180);
  ctx->viewport.SetRotation(0);
  // Fitted again: no overflow, no map; the two-page view hides it too.
  ctx->viewport.SetZoom(1.0f);
  EXPECT_FALSE(NavMap::IsShown(*ctx));
  ctx->viewport.SetZoom(4.0f);
  ctx->dualView.active = true;
  EXPECT_FALSE(NavMap::IsShown(*ctx));
  ctx->dualView.active = false;
}

TEST_F(OverlaysTest, MinimapCloseButtonHidesItForTheSession) {
  Open(1, 4000, 1000);
  ctx->viewport.SetZoom(4.0f);
  window::Render(*ctx);
  const NavMapLayout l = NavMap::ComputeLayout(*ctx);
  ASSERT_TRUE(l.shown);
  // A press inside the map but off the button centres the view there.
  const int x = static_cast<int>(l.mapRect.left + 10), y = static_cast<int>((l.mapRect.top + l.mapRect.bottom) / 2);
  {
    LogCapture log;
    EXPECT_TRUE(NavMap::OnLButtonDown(*ctx, x, y));
    EXPECT_TRUE(ctx->navMap.dragging);
    EXPECT_TRUE(log.Has("[navmap] center img=("));
  }
  {
    // Dragging past the map's edge keeps the layout and clamps to the picture's border.
    LogCapture log;
    NavMap::CenterViewAt(*ctx, ctx->navMap.dragLayout, l.mapRect.left - 100, static_cast<float>(y));
    EXPECT_TRUE(log.Has("center img=(0.0,")) << log.Text();
    EXPECT_TRUE(NavMap::OnLButtonUp(*ctx, x, y));
    EXPECT_FALSE(ctx->navMap.dragging);
  }
  std::vector<std::wstring> toasts;
  ctx->notification.redirect = [&](const wchar_t* text, unsigned long, Notification::Category) {
    toasts.emplace_back(text ? text : L"");
    return true;
  };
  const int cx = static_cast<int>((l.closeRect.left + l.closeRect.right) / 2);
  const int cy = static_cast<int>((l.closeRect.top + l.closeRect.bottom) / 2);
  LogCapture log;
  EXPECT_TRUE(NavMap::OnLButtonDown(*ctx, cx, cy));
  EXPECT_TRUE(log.Has("session=0 (close-button)"));
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_FALSE(ctx->navMap.dragging);
  ctx->viewport.SetZoom(8.0f);
  EXPECT_FALSE(NavMap::IsShown(*ctx));
  // Command 10026 shows it again.
  SendMessageW(hwnd, WM_COMMAND, cmdid::kNavmapToggle, 0);
  EXPECT_TRUE(NavMap::IsShown(*ctx));
}

}  // namespace
