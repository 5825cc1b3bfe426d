// The canvas mouse's routes to the overlays through the real main window: the recent-files
// panel, the region tip, the colour picker, the Alt-drag text rectangle, the minimap, the
// navigation buttons, the text layer, grid cells, the explorer's double-click setting, the grid,
// metadata-panel and continuous-strip wheel, and the cursor. The colour picker, the text layer
// and the editor bridge's preparing state are the real ones; the other overlays' entries are
// recording doubles here that answer as the weak definitions do until a test arms them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/key_events.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/view_steps.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/integration/editor_launcher.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/region/text_layer.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;
using foundation::Lang;
using metadata::ExifPanel;
using views::NavButtons;
using views::NavMap;
using views::NavMapLayout;
using views::Notification;
using views::RecentPanelRow;
using views::WebtoonPage;
using views::WebtoonView;

namespace {

// What the doubles were asked, and how they answer while armed.
struct Doubles {
  bool armed = false;
  std::vector<std::string> calls;
  bool layerActive = false, layerTakesPress = false, recognitionBusy = false, chipsEverywhere = false;
  int wordAt = -1, lineFirst = -1, lineLast = -1, selFirst = -1, selLast = -1;
  POINT altEndSeen{-1, -1};
  AppContext* ctx = nullptr;
  void Note(const std::string& what) {
    if (armed) calls.push_back(what);
  }
  bool Called(const std::string& what) const {
    for (const auto& c : calls)
      if (c == what) return true;
    return false;
  }
};
Doubles d;

}  // namespace

namespace {

using namespace std::chrono_literals;
using enginetest::Wide;
using testwin::Pump;

LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

// The real text layer set up as the answers ask: ten words on three lines (0-2, 3-7, 8-9), far
// off the picture but for the word under the pointer (wordAt), which covers it all; with the
// chips wanted, word 0 lies just above the pointer, so its chip bar holds the pointer; the
// selection and the recognition's busy flag as asked.
void SyncLayer(AppContext& ctx) {
  region::ocr::TextLayer& L = region::ocr::Layer();
  region::ocr::Worker().busy.store(d.armed && d.recognitionBusy);
  if (!(d.armed && (d.layerActive || d.layerTakesPress))) {
    L.active = false;
    L.lines.clear();
    L.words.clear();
    L.selFirst = L.selLast = -1;
    return;
  }
  std::vector<region::ocr::TextLine> lines(3);
  for (int i = 0; i < 10; ++i) {
    region::ocr::TextWord w{L"w", -5000.0f - 20.0f * i, -5000.0f, -4990.0f - 20.0f * i, -4990.0f};
    if (i == d.wordAt) w = region::ocr::TextWord{L"w", -1e6f, -1e6f, 1e6f, 1e6f};
    if (i == 0 && d.chipsEverywhere) {
      // The view's matrix inverted: client points off the picture map too.
      const region::host::ViewAffine m = region::host::Matrix(ctx);
      const float det = m.m11 * m.m22 - m.m12 * m.m21;
      auto toImage = [&](float cx, float cy, float& ix, float& iy) {
        ix = (m.m22 * (cx - m.dx) - m.m21 * (cy - m.dy)) / det;
        iy = (m.m11 * (cy - m.dy) - m.m12 * (cx - m.dx)) / det;
      };
      float l = 0, t = 0, r = 0, b = 0;
      toImage(200, 150, l, t);
      toImage(300, 170, r, b);
      w = region::ocr::TextWord{L"w", std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    }
    lines[i < 3 ? 0 : i < 8 ? 1 : 2].words.push_back(w);
  }
  L.active = true;
  L.listIndex = region::ocr::CurrentIndexNow(ctx);
  L.path = region::ocr::CurrentPathNow(ctx);
  L.lines = lines;
  L.words = region::ocr::Flatten(L.lines);
  L.selFirst = d.selFirst, L.selLast = d.chipsEverywhere ? std::max(d.selFirst, d.selLast) : d.selLast;
}

// What the real layer did with a message, as the doubles noted it: the press it took, the
// selection it made and the Alt-drag it ended.
void NoteLayerSteps(const region::ocr::Gesture& before) {
  const region::ocr::TextLayer& L = region::ocr::Layer();
  const region::ocr::Gesture& g = d.ctx->textGesture;
  if (before.kind == 0 && (g.kind == 1 || g.kind == 2)) d.Note("text-down");
  if (before.kind == 3 && g.kind == 0) {
    d.Note("altdrag-end");
    d.altEndSeen = g.altEnd;
  }
  if (L.active && (L.selFirst != d.selFirst || L.selLast != d.selLast)) {
    d.Note("select " + std::to_string(L.selFirst) + "," + std::to_string(L.selLast));
    d.selFirst = L.selFirst, d.selLast = L.selLast;
  }
}

class OverlayRoutes : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    d = Doubles{};
    testwin::ViewerWindowTest::SetUp();
    d.ctx = ctx.get();
    // A double click's default action opens the picker: it is answered (cancelled).
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", "cancel", 1);
  }
  void TearDown() override {
    region::colorpicker::Dismiss(*ctx);
    region::ocr::Shutdown();
    d = Doubles{};
    SyncLayer(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
  void OpenFolder(int n, int at = 1) {
    dir = testwin::MakeJpegFolder("overlay", n);
    StartEngine();
    window::OpenFile(*ctx, Wide(dir + "/" + testwin::JpegName(at)), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Wide(dir + "/" + testwin::JpegName(at)), at - 1));
    ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == static_cast<size_t>(n); }));
  }
  void Send(UINT msg, WPARAM wp, LPARAM lp) {
    SyncLayer(*ctx);
    const region::ocr::Gesture before = ctx->textGesture;
    SendMessageW(hwnd, msg, wp, lp);
    NoteLayerSteps(before);
  }
  void Down(int x, int y, WPARAM keys = MK_LBUTTON) { Send(WM_LBUTTONDOWN, keys, Pt(x, y)); }
  void Up(int x, int y) { Send(WM_LBUTTONUP, 0, Pt(x, y)); }
  void Move(int x, int y) { Send(WM_MOUSEMOVE, 0, Pt(x, y)); }
  void Wheel(int delta, WPARAM keys = 0, int x = 100, int y = 200) {
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    Send(WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16) | keys,
         Pt(screen.x, screen.y));
  }
  LPCWSTR CursorShape() {
    Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    for (LPCWSTR shape : {IDC_ARROW, IDC_CROSS, IDC_IBEAM, IDC_SIZEALL, IDC_HAND, IDC_APPSTARTING})
      if (GetCursor() == LoadCursorW(nullptr, shape)) return shape;
    return nullptr;
  }
  // Holds or lets go of Alt as the window's own key state knows it.
  void HoldAlt(bool down) {
    testenv::HoldToolkitModifier(hwnd, testenv::kAlt, down);
    ASSERT_EQ((GetKeyState(VK_MENU) & 0x8000) != 0, down);
  }
  // Zooms the shown picture until it overflows the view: the minimap's layout.
  NavMapLayout ShowMinimap() {
    ctx->viewport.SetZoom(60.0f);
    window::Render(*ctx);
    EXPECT_TRUE(NavMap::IsShown(*ctx));
    return NavMap::ComputeLayout(*ctx);
  }
  // The right edge button at full opacity: its centre.
  POINT ShowRightButton() {
    ctx->navButtons.rightOpacity = 1;
    const NavButtons::Circle c = NavButtons::ButtonGeometry(*ctx, true);
    return {static_cast<LONG>(c.cx), static_cast<LONG>(c.cy)};
  }
  static POINT Middle(const plat::gfx::RectF& r) {
    return {static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>((r.top + r.bottom) / 2 + 8)};
  }
  std::string dir;
};

// A recent-files panel with one row at the bottom right of the empty viewer.
void ShowRecentPanel(AppContext& c) {
  c.settings.values.ShowRecentPanel = true;
  c.settings.values.RecentFilesEnabled = true;
  c.recentPanel.rows.assign(1, RecentPanelRow{L"/tmp/none.jpg", L"none.jpg", L"/tmp", false});
  c.recentPanel.panelRect = plat::gfx::RectF{400, 300, 600, 400};
  c.recentPanel.closeRect = plat::gfx::RectF{580, 302, 596, 318};
}

TEST_F(OverlayRoutes, TheRecentPanelsCloseBoxTurnsItOffAndTheRestOfThePanelSwallowsPresses) {
  ShowRecentPanel(*ctx);
  {
    enginetest::LogCapture log;
    Down(450, 350);
    Up(450, 350);
    EXPECT_TRUE(ctx->settings.values.ShowRecentPanel);
    EXPECT_FALSE(log.Has("panel close"));
  }
  enginetest::LogCapture log;
  // A double click on the close box is swallowed; only a row's remove button acts on it.
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(588, 310));
  EXPECT_TRUE(ctx->settings.values.ShowRecentPanel);
  // The hover follows the close box, where the cursor is the hand.
  Move(588, 310);
  EXPECT_TRUE(ctx->recentPanel.closeHot);
  testenv::SetToolkitPointer(hwnd, 588, 310);
  EXPECT_EQ(CursorShape(), IDC_HAND);
  Move(450, 350);
  EXPECT_FALSE(ctx->recentPanel.closeHot);
  Down(588, 310);
  Up(588, 310);
  EXPECT_FALSE(ctx->settings.values.ShowRecentPanel);
  EXPECT_TRUE(log.Has("panel close -> ShowRecentPanel=0"));
  // Hidden now: the same point is plain canvas again.
  EXPECT_FALSE(window::IsOverInteractiveUi(*ctx, hwnd, 588, 310));
}

TEST_F(OverlayRoutes, TheRegionTipsGrownCloseBoxDismissesItAndTheTipSwallowsOtherPresses) {
  OpenFolder(4, 2);
  ctx->settings.values.ClickNavigate = true;
  ctx->settings.values.RegionTipDismissed = false;
  ctx->regionTip.showing = true;
  // The frame lays the tip out.
  InvalidateRect(hwnd, nullptr, FALSE);
  ASSERT_TRUE(Pump([&] { return ctx->regionTip.box.right > ctx->regionTip.box.left; }, 2000ms));
  const plat::gfx::RectF box = ctx->regionTip.box, close = ctx->regionTip.closeBox;
  const int midY = static_cast<int>((box.top + box.bottom) / 2);
  enginetest::LogCapture log;
  // Inside the tip at its left end: swallowed, no navigation back.
  Down(static_cast<int>(box.left) + 10, midY);
  Up(static_cast<int>(box.left) + 10, midY);
  Pump([] { return false; }, 100ms);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  EXPECT_TRUE(ctx->regionTip.showing);
  // 3 px right of the close box still hits it (grown by 4); the hover follows the same box.
  const int cx = static_cast<int>(close.right) + 3, cy = static_cast<int>((close.top + close.bottom) / 2);
  Move(cx, cy);
  EXPECT_TRUE(ctx->regionTip.closeHovered);
  Down(cx, cy);
  Up(cx, cy);
  EXPECT_FALSE(ctx->regionTip.showing);
  EXPECT_TRUE(ctx->settings.values.RegionTipDismissed);
  EXPECT_TRUE(log.Has("tip close -> RegionTipDismissed=1"));
}

TEST_F(OverlayRoutes, APressGoesToTheFirstOverlayThatTakesIt) {
  OpenFolder(3, 3);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const POINT button = ShowRightButton();
  const NavMapLayout map = ShowMinimap();
  ASSERT_TRUE(map.shown);
  const POINT onMap = Middle(map.mapRect);
  // The picture's middle, where the picker takes a press.
  window::UpdateViewInsets(*ctx);
  const auto size = commands::VisibleSourceSize(*ctx);
  ctx->viewport.UpdateTransform(size.width, size.height, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
  float mx = 0, my = 0;
  ASSERT_TRUE(ctx->viewport.ImageToClient(size.width / 2, size.height / 2, mx, my));
  const POINT plain{static_cast<int>(mx), static_cast<int>(my)};
  struct Case {
    const char* name;
    bool picker;
    POINT at;
    std::vector<std::string> asked;  // in order
  };
  const Case cases[] = {
      {"picker takes it", true, plain, {"picker"}},
      {"picker not asked over the minimap", true, onMap, {"map-down"}},
      {"picker not asked over a button", true, button, {"nav-click"}},
      {"minimap before the buttons", false, onMap, {"map-down"}},
      {"buttons before the text layer", false, button, {"nav-click"}},
      {"the text layer last", false, plain, {"text-down"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.armed = true;
    d.calls.clear();
    if (k.picker && !region::colorpicker::State().active) region::colorpicker::Enter(*ctx);
    if (!k.picker) region::colorpicker::Dismiss(*ctx);
    ASSERT_EQ(region::colorpicker::State().active, k.picker);
    d.layerTakesPress = true;
    d.wordAt = -1;
    ctx->navButtons.rightOpacity = 1;
    enginetest::LogCapture log;
    Down(k.at.x, k.at.y);
    std::vector<std::string> asked;
    for (const auto& c : d.calls)
      if (c == "text-down") asked.push_back(c);
    if (log.Has("[picker] copy mode=0")) asked.insert(asked.begin(), "picker");
    if (log.Has("[navmap] center img=")) asked.insert(asked.begin(), "map-down");
    if (log.Has("click-disabled dir=+1 idx=2 count=3")) asked.insert(asked.begin(), "nav-click");
    EXPECT_EQ(asked, k.asked) << log.Text();
    Up(k.at.x, k.at.y);
    ctx->navMap.dragging = false;
    ctx->textGesture = region::ocr::Gesture{};
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  // None of these presses navigated: the right button is dimmed at the list's end.
  EXPECT_EQ(ctx->nav.currentIndex, 2);
}

TEST_F(OverlayRoutes, AltDragIsRefusedOnALoadErrorPageAndWhileBusyAndElseDrawsTheTextRectangle) {
  OpenFolder(2);
  d.armed = true;
  std::vector<std::wstring> toasts;
  // The refusals' toasts (the drawn rectangle's recognition shows its own).
  ctx->notification.redirect = [&](const wchar_t* text, unsigned long, Notification::Category) {
    const std::wstring t = text ? text : L"";
    if (t == Lang("Ocr.Busy") || t == Lang("Ocr.ErrNoImage")) toasts.push_back(t);
    return true;
  };
  enginetest::LogCapture log;
  HoldAlt(true);
  // While a recognition runs.
  d.recognitionBusy = true;
  Down(100, 150);
  EXPECT_EQ(ctx->textGesture.kind, 0);
  ASSERT_EQ(toasts.size(), 1u);
  Up(100, 150);
  // A drawn rectangle: both corners at the press, captured, the end follows to the release.
  d.recognitionBusy = false;
  Down(100, 150);
  EXPECT_EQ(ctx->textGesture.kind, 3);
  EXPECT_EQ(ctx->textGesture.altStart.x, 100);
  EXPECT_EQ(GetCapture(), hwnd);
  EXPECT_EQ(CursorShape(), IDC_CROSS);
  Move(160, 190);
  Up(170, 200);
  EXPECT_TRUE(d.Called("altdrag-end"));
  EXPECT_EQ(d.altEndSeen.x, 170);
  EXPECT_EQ(d.altEndSeen.y, 200);
  EXPECT_EQ(ctx->textGesture.kind, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // On a load-error page.
  ctx->opening.errorPagePath = ctx->fileList.PathAt(0);
  Down(100, 150);
  Up(100, 150);
  HoldAlt(false);
  EXPECT_TRUE(log.Has("altdrag refused (load-error page) msg=Ocr.ErrNoImage"));
  EXPECT_EQ(toasts.size(), 2u);
  EXPECT_EQ(ctx->textGesture.kind, 0);
  // Without Alt the same press is a canvas press again: the layer takes it.
  d.calls.clear();
  ctx->opening.errorPagePath.clear();
  d.layerTakesPress = true;
  Down(100, 150);
  Up(100, 150);
  EXPECT_TRUE(d.Called("text-down"));
}

TEST_F(OverlayRoutes, TheMinimapDragCentresTheViewAndItsHoverFollowsItsBox) {
  OpenFolder(2);
  const NavMapLayout map = ShowMinimap();
  ASSERT_TRUE(map.shown);
  const POINT mid = Middle(map.mapRect);
  Move(mid.x, mid.y);
  EXPECT_TRUE(ctx->navMap.hovered);
  EXPECT_TRUE(window::IsOverInteractiveUi(*ctx, hwnd, mid.x, mid.y));
  Move(static_cast<int>(map.mapRect.right), mid.y);  // the right edge is outside
  EXPECT_FALSE(ctx->navMap.hovered);
  Down(mid.x, mid.y);
  ASSERT_TRUE(ctx->navMap.dragging);
  const float panX = ctx->viewport.panX;
  {
    enginetest::LogCapture log;
    Move(static_cast<int>(map.mapRect.left) + 2, mid.y);
    EXPECT_TRUE(log.Has("[navmap] center img="));
  }
  EXPECT_GT(ctx->viewport.panX, panX);  // the picture's left part comes to the centre
  {
    enginetest::LogCapture log;
    Up(static_cast<int>(map.mapRect.left) + 2, mid.y);
    EXPECT_TRUE(log.Has("[navmap] drag-end pan="));
  }
  EXPECT_FALSE(ctx->navMap.dragging);
  EXPECT_EQ(GetCapture(), nullptr);
  // Losing capture mid-drag ends it too.
  Down(mid.x, mid.y);
  ASSERT_TRUE(ctx->navMap.dragging);
  ReleaseCapture();
  EXPECT_FALSE(ctx->navMap.dragging);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
}

TEST_F(OverlayRoutes, TheNavigationButtonsHotButtonFollowsThePointer) {
  OpenFolder(2);
  const POINT button = ShowRightButton();
  {
    enginetest::LogCapture log;
    Move(20, button.y);
    EXPECT_EQ(ctx->navButtons.hotButton, -1);
    EXPECT_TRUE(log.Has("[navbtn] zone left enter"));
  }
  Move(button.x, button.y);
  EXPECT_EQ(ctx->navButtons.hotButton, 1);
  Move(button.x - 200, button.y);
  EXPECT_EQ(ctx->navButtons.hotButton, -1);
}

TEST_F(OverlayRoutes, TextLayerReleasesSelectTheLineClearTheSelectionOrKeepADrag) {
  OpenFolder(2);
  d.armed = true;
  d.layerTakesPress = true;
  struct Case {
    const char* name;
    int word;       // under the press, -1 empty space
    bool dragged;   // moved beyond 4 px before the release
    int selBefore;  // an existing selection's first word, -1 none
    const char* expect;
  };
  const Case cases[] = {
      {"word click selects its line", 5, false, -1, "select 3,7"},
      {"word drag selects the word and the release keeps it", 5, true, -1, "select 5,5"},
      {"empty click clears the selection", -1, false, 2, "select -1,-1"},
      {"empty click without a selection", -1, false, -1, nullptr},
      {"empty drag pans and keeps it", -1, true, 2, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.calls.clear();
    d.wordAt = k.word;
    d.lineFirst = 3, d.lineLast = 7;
    d.selFirst = k.selBefore, d.selLast = k.selBefore;
    Down(200, 150);
    ASSERT_EQ(ctx->textGesture.kind, k.word >= 0 ? 1 : 2);
    if (k.dragged) Move(210, 150);
    Up(k.dragged ? 210 : 200, 150);
    std::vector<std::string> selects;
    for (const auto& c : d.calls)
      if (c.rfind("select", 0) == 0) selects.push_back(c);
    if (k.expect) {
      EXPECT_EQ(selects, std::vector<std::string>{k.expect});
    } else {
      EXPECT_TRUE(selects.empty());
    }
    EXPECT_EQ(ctx->textGesture.kind, 0);
    EXPECT_EQ(GetCapture(), nullptr);
  }
  EXPECT_EQ(ctx->nav.currentIndex, 0);
}

TEST_F(OverlayRoutes, CaptureLossEndsEveryOverlayGestureAndSnapsARunningResize) {
  OpenFolder(2);
  d.armed = true;
  d.layerTakesPress = true;
  d.wordAt = 1;
  Down(200, 150);
  ASSERT_EQ(ctx->textGesture.kind, 1);
  ctx->textGesture.chipPress = true;
  ctx->webtoonView.handDragging = true;
  ctx->gridView.thumbDragging = true;
  ctx->dispatch.adjustPanel.draggedSlider = 12;
  ctx->filmStrip.dragging = true;
  region::search::RegionState& region = region::search::Region();
  // A resize under way.
  region.mode = region::search::RegionMode::Adjust;
  region.adjustOp = region::search::AdjustOp::Resize;
  region.sel = {10.4f, 20.6f, 50.5f, 60.2f};
  enginetest::LogCapture log;
  ReleaseCapture();
  EXPECT_EQ(region.adjustOp, region::search::AdjustOp::None);
  region.mode = region::search::RegionMode::Idle;
  EXPECT_EQ(ctx->textGesture.kind, 0);
  EXPECT_FALSE(ctx->textGesture.chipPress);
  EXPECT_FALSE(ctx->webtoonView.handDragging);
  EXPECT_FALSE(ctx->gridView.thumbDragging);
  EXPECT_EQ(ctx->dispatch.adjustPanel.draggedSlider, -1);
  EXPECT_TRUE(log.Has("snap why=capture from=(10.40,20.60,50.50,60.20) to=(10,21,"));
  EXPECT_FALSE(ctx->filmStrip.dragging);
  EXPECT_TRUE(log.Has("drag end why=capture"));
  // The release after the loss selects nothing.
  d.calls.clear();
  Up(200, 150);
  EXPECT_FALSE(d.Called("select 1,1"));
}

TEST_F(OverlayRoutes, TheOverlaysCountAsInteractiveWhereTheyTakePresses) {
  OpenFolder(2);
  const NavMapLayout map = ShowMinimap();
  ASSERT_TRUE(map.shown);
  const POINT mid = Middle(map.mapRect);
  d.armed = true;
  ctx->regionTip.showing = true;
  ctx->regionTip.box = plat::gfx::RectF{20, 100, 220, 160};
  ctx->webtoonView.scrollbarRect = plat::gfx::RectF{580, 40, 590, 400};
  struct Case {
    const char* name;
    int x, y;
    bool strip;
    bool interactive;
  };
  const Case cases[] = {
      {"minimap", mid.x, mid.y, false, true},
      {"minimap's right edge", static_cast<int>(map.mapRect.right), mid.y, false, false},
      {"region tip", 30, 110, false, true},
      {"strip scroll bar", 585, 100, true, true},
      {"scroll bar outside the strip", 585, 100, false, false},
      {"plain canvas", 250, 330, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ctx->webtoonView.active = k.strip;
    EXPECT_EQ(window::IsOverInteractiveUi(*ctx, hwnd, k.x, k.y), k.interactive);
  }
  ctx->webtoonView.active = false;
  // A hidden tip is not in the way.
  ctx->regionTip.showing = false;
  EXPECT_FALSE(window::IsOverInteractiveUi(*ctx, hwnd, 30, 110));
}

TEST_F(OverlayRoutes, APointerOverTheEndOfListCardFollowsItsButtons) {
  OpenFolder(2);
  Notification& n = ctx->notification;
  n.promptShown = true;
  n.cardRect = plat::gfx::RectF{100, 100, 400, 200};
  n.prevButtonRect = plat::gfx::RectF{110, 150, 240, 190};
  n.nextButtonRect = plat::gfx::RectF{260, 150, 390, 190};
  n.promptPrevName = L"a";
  n.promptNextName = L"c";
  Move(300, 170);
  EXPECT_EQ(n.promptHoverDir, 1);
  Move(150, 170);
  EXPECT_EQ(n.promptHoverDir, -1);
  Move(250, 120);
  EXPECT_EQ(n.promptHoverDir, 0);
  n.promptShown = false;
}

TEST_F(OverlayRoutes, TheAdjustSliderDragEndsAtTheReleaseAndHoldsTheMoves) {
  OpenFolder(2);
  ctx->viewport.SetPan(0, 0);
  ctx->dispatch.adjustPanel.draggedSlider = 11;
  ctx->input.panDrag.active = true;  // a drag of the slider keeps the canvas still
  ctx->input.panDrag.last = POINT{200, 200};
  SetCapture(hwnd);
  Move(260, 200);
  EXPECT_EQ(ctx->viewport.panX, 0.0f);
  Up(260, 200);
  EXPECT_EQ(ctx->dispatch.adjustPanel.draggedSlider, -1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(OverlayRoutes, TheExplorersImageDoubleClickSettingDecidesInTheFrame) {
  OpenFolder(2);
  ctx->attach.framed = true;
  {
    enginetest::LogCapture log;
    explorer::WriteExplorerDword(L"ImageDblClick", 0);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(300, 250));
    EXPECT_TRUE(log.Has("dblclick framed -> list"));
    EXPECT_FALSE(log.Has("dblclick custom action="));
  }
  enginetest::LogCapture log;
  explorer::WriteExplorerDword(L"ImageDblClick", 2);  // the viewer's own action
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(300, 250));
  EXPECT_FALSE(log.Has("dblclick framed -> list"));
  EXPECT_TRUE(log.Has("dblclick custom action="));
  explorer::WriteExplorerDword(L"ImageDblClick", 0);
  ctx->attach.framed = false;
}

TEST_F(OverlayRoutes, ADoubleClickOnTheTextLayerSelectsTheWordUnderThePointer) {
  OpenFolder(2);
  d.armed = true;
  d.layerActive = true;
  d.wordAt = 4;
  {
    enginetest::LogCapture log;
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(300, 250));
    EXPECT_TRUE(d.Called("select 4,4"));
    EXPECT_FALSE(log.Has("dblclick custom action="));
  }
  // Off the words: nothing selected, the double click still ends at the layer.
  d.wordAt = -1;
  d.calls.clear();
  {
    enginetest::LogCapture log;
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(300, 250));
    EXPECT_FALSE(d.Called("select -1,-1"));
    EXPECT_FALSE(log.Has("dblclick custom action="));
  }
  // Without the layer the viewer's own action runs.
  d.layerActive = false;
  enginetest::LogCapture log;
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(300, 250));
  EXPECT_TRUE(log.Has("dblclick custom action="));
}

TEST_F(OverlayRoutes, TheWheelScrollsTheMetadataPanelOnlyWhenItsSettingIsOnAndItOverflows) {
  OpenFolder(3);
  ExifPanel& p = ctx->exifPanel;
  p.visible = true;
  RECT rc{};
  GetClientRect(ctx->hwnd, &rc);
  // 100 px more than the view above the film-strip band.
  p.contentHeight = static_cast<float>(rc.bottom) - window::BottomStripInset(*ctx) + 100.0f;
  ctx->settings.values.ExifPanelScroll = true;
  Wheel(-120, 0, 100, 200);
  EXPECT_NEAR(p.scrollY, 57.0f, 1e-3f);
  Wheel(-240, 0, 100, 200);
  EXPECT_NEAR(p.scrollY, 100.0f, 1e-3f);  // clamped to the excess
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  // Right of the panel's 600 px the wheel navigates.
  Wheel(-120, 0, 650, 200);
  ASSERT_TRUE(Pump([&] { return ctx->nav.currentIndex == 1; }));
  // With the setting off the wheel navigates, and the next frame puts the panel back at the top.
  ctx->settings.values.ExifPanelScroll = false;
  Wheel(120, 0, 100, 200);
  ASSERT_TRUE(Pump([&] { return ctx->nav.currentIndex == 0; }));
  window::Render(*ctx);
  EXPECT_EQ(p.scrollY, 0.0f);
}

TEST_F(OverlayRoutes, TheWheelScrollsTheContinuousStripAndTheCentrePageBecomesCurrent) {
  OpenFolder(4);
  WebtoonView& w = ctx->webtoonView;
  w.active = true;
  w.width = 100;
  const float vh = views::Current(*ctx).viewHeight;
  ASSERT_GT(vh, 200.0f);
  // Four pages, each one view tall at the strip width.
  for (int i = 0; i < 4; ++i) {
    WebtoonPage page;
    page.index = i;
    page.path = ctx->fileList.PathAt(static_cast<std::uint64_t>(i));
    page.width = 100;
    page.height = vh;
    w.pages.push_back(page);
  }
  w.pendingTarget = 3;
  enginetest::LogCapture log;
  Wheel(-120);
  EXPECT_NEAR(w.scrollY, 100.0f * ctx->dpi / 96.0f, 1e-3f);
  EXPECT_EQ(w.pendingTarget, -1);
  EXPECT_TRUE(log.Has("nav-pending cancel target=3 (user scroll)"));
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  w.scrollY = 2 * vh - 100.0f * ctx->dpi / 96.0f;
  Wheel(-120);
  EXPECT_NEAR(w.scrollY, 2 * vh, 1e-2f);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  Wheel(-1200);
  EXPECT_NEAR(w.scrollY, 3 * vh, 1e-2f);  // clamped to the end
  // Ctrl and Shift wheels are ignored in the strip.
  Wheel(120, MK_CONTROL);
  Wheel(120, MK_SHIFT);
  EXPECT_NEAR(w.scrollY, 3 * vh, 1e-2f);
  // A press on the strip's scroll bar drags the thumb; elsewhere the strip is dragged by hand.
  w.scrollbarRect = plat::gfx::RectF{580, 40, 590, 400};
  const float H = 360, T = std::max(ctx->dpi * 20.0f / 96.0f, H / 4);
  Down(585, 100);
  EXPECT_TRUE(w.thumbDragging);
  EXPECT_NEAR(w.scrollY, 3 * vh * std::clamp((100 - 40 - T / 2) / (H - T), 0.0f, 1.0f), 1e-2f);
  Move(585, 220);
  EXPECT_NEAR(w.scrollY, 3 * vh * std::clamp((220 - 40 - T / 2) / (H - T), 0.0f, 1.0f), 1e-2f);
  Up(585, 220);
  EXPECT_FALSE(w.thumbDragging);
  EXPECT_EQ(GetCapture(), nullptr);
  const float before = w.scrollY;
  Down(200, 100);
  EXPECT_TRUE(w.handDragging);
  EXPECT_EQ(w.lastDragY, 100);
  Move(200, 60);
  EXPECT_NEAR(w.scrollY, before + 40, 1e-2f);
  Up(200, 60);
  EXPECT_FALSE(w.handDragging);
  w.pages.clear();
  w.active = false;
}

TEST_F(OverlayRoutes, TheColourPickersSampleFollowsThePointerOverThePictureUnlessPinned) {
  OpenFolder(2);
  d.armed = true;
  region::colorpicker::PickerState& s = region::colorpicker::State();
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(s.active);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  window::UpdateViewInsets(*ctx);
  const auto size = commands::VisibleSourceSize(*ctx);
  ctx->viewport.UpdateTransform(size.width, size.height, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
  float cx = 0, cy = 0;
  ASSERT_TRUE(ctx->viewport.ImageToClient(10.5f, 12.5f, cx, cy));
  const int px = static_cast<int>(std::lround(cx)), py = static_cast<int>(std::lround(cy));
  Move(px, py);
  EXPECT_NEAR(s.x, 10, 1);
  EXPECT_NEAR(s.y, 12, 1);
  EXPECT_EQ(s.lastCursorX, px);
  EXPECT_EQ(s.lastCursorY, py);
  // Off the picture the sample stays; the panel's anchor follows.
  Move(2, rc.bottom - 2);
  EXPECT_NEAR(s.x, 10, 1);
  EXPECT_EQ(s.lastCursorX, 2);
  EXPECT_EQ(s.lastCursorY, rc.bottom - 2);
  // Over the picture the cursor is the cross; off it the arrow.
  testenv::SetToolkitPointer(hwnd, px, py);
  EXPECT_EQ(CursorShape(), IDC_CROSS);
  testenv::SetToolkitPointer(hwnd, 2, rc.bottom - 2);
  EXPECT_EQ(CursorShape(), IDC_ARROW);
  // Pinned: it no longer follows.
  s.pinned = true;
  const int x = s.x, y = s.y;
  Move(px + 5, py + 3);
  EXPECT_EQ(s.x, x);
  EXPECT_EQ(s.y, y);
  EXPECT_EQ(s.lastCursorX, px + 5);
}

TEST_F(OverlayRoutes, TheCursorShowsTheTextLayerAndTheEditorHandOver) {
  OpenFolder(2);
  d.armed = true;
  struct Case {
    const char* name;
    std::function<void()> setUp;
    LPCWSTR shape;
  };
  const Case cases[] = {
      {"Alt-drag rectangle", [&] { ctx->textGesture.kind = 3; }, IDC_CROSS},
      {"word selection", [&] { d.layerActive = true, ctx->textGesture.kind = 1; }, IDC_IBEAM},
      {"empty press, dragged",
       [&] { d.layerActive = true, ctx->textGesture.kind = 2, ctx->textGesture.dragLatch = true; }, IDC_SIZEALL},
      {"over the chips", [&] { d.layerActive = true, d.selFirst = 0, d.chipsEverywhere = true; }, IDC_HAND},
      {"over a word", [&] { d.layerActive = true, d.wordAt = 3; }, IDC_IBEAM},
      {"a stale layer is not asked", [&] { d.wordAt = 3; }, IDC_ARROW},
      {"editor hand-over", [&] { integration::L().pending = 9; }, IDC_APPSTARTING},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.layerActive = false, d.selFirst = -1, d.chipsEverywhere = false, d.wordAt = -1;
    integration::L().pending = 0;
    ctx->textGesture = region::ocr::Gesture{};
    k.setUp();
    // Plain canvas away from the chrome.
    testenv::SetToolkitPointer(hwnd, 250, 200);
    EXPECT_EQ(CursorShape(), k.shape);
  }
  integration::L().pending = 0;
  ctx->textGesture = region::ocr::Gesture{};
}

}  // namespace
