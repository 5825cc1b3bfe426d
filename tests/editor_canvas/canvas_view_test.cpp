// The canvas's view through its window: fit, zoom, the wheel, scrolling and its bars, the
// mapping, the style scale, and the paint's cache states and log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/base/editor_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/scroll_bar.h"
#include "tests/editor/editor_files.h"
#include "tests/editor_canvas/canvas_fixture.h"

namespace {

using canvastest::CanvasHost;

LPARAM ScreenLp(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(client.x)) | (static_cast<DWORD>(static_cast<WORD>(client.y)) << 16));
}

void Wheel(CanvasHost& h, short delta, WORD keys, POINT client, bool horizontal = false) {
  SendMessageW(h.canvas.hwnd, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
               static_cast<WPARAM>(static_cast<DWORD>(keys) | (static_cast<DWORD>(static_cast<WORD>(delta)) << 16)),
               ScreenLp(h.canvas.hwnd, client));
}

TEST(CanvasView, FitNeverEnlargesAndCentres) {
  CanvasHost h(1600, 1000, 800, 600);
  EXPECT_EQ(h.canvas.zoom, 1.0f);
  EXPECT_TRUE(h.canvas.fitMode);
  const RECT r = h.canvas.ImageRectInClient();
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right, 1200);
  // Scroll offsets do not move an image narrower than the client.
  h.canvas.scrollX = 50;
  EXPECT_EQ(h.canvas.ImageRectInClient().left, 400);
  h.canvas.ClampScroll();
  EXPECT_EQ(h.canvas.scrollX, 0);
  // The bars show the range 0 .. W - 1 with the client as the page.
  SCROLLINFO si{sizeof si, SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(h.canvas.hwnd, SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 799);
  EXPECT_EQ(si.nPage, 800u);  // limited to the range's length
  EXPECT_FALSE(plat::ScrollBarShown(h.canvas.hwnd, SB_HORZ));
}

TEST(CanvasView, FitFloorAndMapping) {
  CanvasHost h(500, 400, 20000, 100);
  EXPECT_FLOAT_EQ(h.canvas.zoom, 0.1f);
  CanvasHost big(1000, 500, 4000, 2000);
  EXPECT_FLOAT_EQ(big.canvas.zoom, 498.0f / 2000.0f);
  // A client point maps to the floored image pixel and back.
  const RECT r = big.canvas.ImageRectInClient();
  const POINT c = big.Client(POINT{400, 200});
  EXPECT_EQ(c.x, r.left + 100);
  big.Move(c, 0);
  EXPECT_EQ(big.listener.cursor.x, static_cast<int>((c.x - r.left) / big.canvas.zoom));
  EXPECT_EQ(big.listener.cursor.y, static_cast<int>((c.y - r.top) / big.canvas.zoom));
  big.Move(POINT{r.left - 5, r.top}, 0);
  EXPECT_EQ(big.listener.cursor.x, -1);
}

TEST(CanvasView, ZoomPercentClampsAndNotifies) {
  CanvasHost h(400, 300, 100, 100);
  struct Case {
    int percent;
    float want;
  } cases[] = {{5, 0.1f}, {900, 8.0f}, {250, 2.5f}, {0, 0.1f}, {-40, 0.1f}};
  for (const Case& c : cases) {
    h.canvas.SetZoomPercent(c.percent);
    EXPECT_FLOAT_EQ(h.canvas.zoom, c.want) << c.percent;
    EXPECT_FALSE(h.canvas.fitMode);
  }
  // 100 % while at 100 %: fit mode ends, no notice.
  h.canvas.FitToWindow();
  ASSERT_TRUE(h.canvas.fitMode);
  const std::size_t notices = h.listener.zooms.size();
  h.canvas.SetZoomPercent(100);
  EXPECT_FALSE(h.canvas.fitMode);
  EXPECT_EQ(h.listener.zooms.size(), notices);
}

TEST(CanvasView, WheelZoomsScrollsAndIgnoresTinySteps) {
  CanvasHost h(400, 300, 2000, 2000);
  h.canvas.SetZoomPercent(100);
  const POINT centre{200, 150};
  Wheel(h, 120, MK_CONTROL, centre);
  EXPECT_EQ(h.listener.zooms.back(), 115);
  Wheel(h, -120, MK_CONTROL, centre);
  EXPECT_FLOAT_EQ(h.canvas.zoom, 1.0f);  // within 0.001 of 1: exactly 1
  Wheel(h, -120, MK_CONTROL, centre);
  EXPECT_NEAR(h.canvas.zoom, 1 / 1.15f, 1e-4);
  h.canvas.SetZoomPercent(100);
  h.canvas.scrollX = h.canvas.scrollY = 500;
  // 60 DIP a notch of 120.
  const int dpi = static_cast<int>(GetDpiForWindow(h.canvas.hwnd) ? GetDpiForWindow(h.canvas.hwnd) : 96);
  const int notch = MulDiv(60, dpi, 96);
  Wheel(h, 120, 0, centre);
  EXPECT_EQ(h.canvas.scrollY, 500 - notch);  // up scrolls up
  Wheel(h, 120, MK_SHIFT, centre);
  EXPECT_EQ(h.canvas.scrollX, 500 - notch);  // Shift scrolls sideways
  Wheel(h, 120, 0, centre, true);
  EXPECT_EQ(h.canvas.scrollX, 500);  // the horizontal wheel scrolls right
  Wheel(h, 0, 0, centre);  // a step of 0 pixels does nothing
  EXPECT_EQ(h.canvas.scrollY, 500 - notch);
  Wheel(h, 1, 0, centre);  // a delta of 1 rounds to one pixel
  EXPECT_EQ(h.canvas.scrollY, 500 - notch - MulDiv(notch, 1, 120));
  Wheel(h, 15, 0, centre);  // a touchpad's small delta
  EXPECT_EQ(h.canvas.scrollY, 500 - notch - MulDiv(notch, 1, 120) - MulDiv(notch, 15, 120));
  for (int i = 0; i < 200; ++i) Wheel(h, -120, 0, centre);
  RECT client{};
  GetClientRect(h.canvas.hwnd, &client);
  EXPECT_EQ(h.canvas.scrollY, 2000 - client.bottom);  // clamped
  Wheel(h, 120, MK_CONTROL, POINT{0, 0});
  for (int i = 0; i < 100; ++i) Wheel(h, 120, MK_CONTROL, centre);
  EXPECT_FLOAT_EQ(h.canvas.zoom, 8.0f);
}

TEST(CanvasView, ScrollBarRequests) {
  CanvasHost h(400, 300, 2000, 2000);
  h.canvas.SetZoomPercent(100);
  h.canvas.scrollX = h.canvas.scrollY = 0;
  h.canvas.UpdateScrollBars();
  EXPECT_TRUE(plat::ScrollBarShown(h.canvas.hwnd, SB_VERT));
  EXPECT_TRUE(plat::ScrollBarShown(h.canvas.hwnd, SB_HORZ));
  // The bars take their width from the client.
  RECT client{};
  GetClientRect(h.canvas.hwnd, &client);
  RECT window{};
  GetWindowRect(h.canvas.hwnd, &window);
  EXPECT_EQ(client.right, window.right - window.left - GetSystemMetrics(SM_CXVSCROLL));
  const int page = client.bottom, line = MulDiv(20, static_cast<int>(GetDpiForWindow(h.canvas.hwnd)), 96);
  struct Case {
    WORD code;
    int want;
  } cases[] = {{SB_LINEDOWN, line},
               {SB_PAGEDOWN, line + page},
               {SB_LINEUP, page},
               {SB_BOTTOM, 2000 - page},
               {SB_PAGEUP, 2000 - 2 * page},
               {SB_TOP, 0}};
  for (const Case& c : cases) {
    SendMessageW(h.canvas.hwnd, WM_VSCROLL, c.code, 0);
    EXPECT_EQ(h.canvas.scrollY, c.want) << c.code;
  }
  // A thumb position out of range is clamped.
  SCROLLINFO si{sizeof si, SIF_POS};
  si.nPos = 999999;
  SetScrollInfo(h.canvas.hwnd, SB_HORZ, &si, TRUE);
  SendMessageW(h.canvas.hwnd, WM_HSCROLL, SB_THUMBTRACK, 0);
  EXPECT_EQ(h.canvas.scrollX, 2000 - client.right);
  // Arrow keys scroll 40 px, four times that with Shift.
  h.Key(VK_DOWN);
  EXPECT_EQ(h.canvas.scrollY, 40);
}

TEST(CanvasView, StyleScaleAndUiStyle) {
  struct Case {
    int side, scale;
  } cases[] = {{2249, 1}, {2250, 2}, {12000, 8}, {30000, 8}, {1, 1}};
  for (const Case& c : cases) {
    CEditorCanvas canvas;
    CEditorDocument doc;
    doc.raster.width = c.side;
    doc.raster.height = 1;
    doc.raster.stride = c.side * 4;
    doc.raster.pixels.assign(static_cast<std::size_t>(c.side) * 4, 0);
    canvas.document = &doc;
    EXPECT_EQ(canvas.StyleScale(), c.scale) << c.side;
    SAnnotation pen;
    pen.kind = 1;
    pen.width = canvas.ToImageWidth(1, 4);
    EXPECT_EQ(pen.width, 4 * c.scale);
    EXPECT_EQ(canvas.ToUiStyle(pen).width, 4);
    SAnnotation number;
    number.kind = 7;
    number.width = canvas.ToImageWidth(7, 4);
    EXPECT_EQ(number.width, 17 * c.scale - 13);
    EXPECT_EQ(canvas.ToUiStyle(number).width, 4);
    SAnnotation emoji;
    emoji.kind = 10;
    emoji.size = 40 * std::min(c.scale, 4);
    EXPECT_EQ(canvas.ToUiStyle(emoji).size, 40);
    canvas.document = nullptr;
  }
}

using CanvasPaint = canvastest::LoggedTest;

TEST_F(CanvasPaint, DirectAtHundredAndLogLine) {
  CanvasHost h(1600, 1000, 800, 600, 0xFF2040C0u);
  EXPECT_EQ(h.PaintNow(), L"direct");
  EXPECT_FALSE(editortest::MessageStartingWith("[Canvas] paint").empty());
  bool found = false;
  for (const std::string& m : editortest::LogMessages())
    if (m.find("zoom=100% client=1600x1000 cache=direct") != std::string::npos) found = true;
  EXPECT_TRUE(found);
  // The image's colour inside, the background outside, the frame around it.
  EXPECT_EQ(h.Pixel(POINT{800, 500}), 0xFF2040C0u);
  EXPECT_EQ(h.Pixel(POINT{10, 10}), 0xFF202020u);
  EXPECT_EQ(h.Pixel(POINT{399, 500}), 0xFF4A4A4Au);
}

TEST_F(CanvasPaint, CacheSequenceAtHalf) {
  CanvasHost h(400, 300, 2000, 1600);
  h.canvas.SetZoomPercent(50);
  EXPECT_EQ(h.PaintNow(), L"rebuild");
  EXPECT_FALSE(h.canvas.cacheFull);  // only the visible part after the change
  h.canvas.scrollY += 20;
  EXPECT_EQ(h.PaintNow(), L"rebuild");
  EXPECT_TRUE(h.canvas.cacheFull);  // the same zoom and content: the whole image once
  h.canvas.scrollY += 20;
  EXPECT_EQ(h.PaintNow(), L"hit");
  // An annotation does not rebuild; a raster change does.
  h.canvas.SetTool(kToolPen);
  h.Drag(POINT{300, 300}, POINT{600, 400});
  EXPECT_EQ(h.PaintNow(), L"hit");
  ASSERT_TRUE(h.document.Mosaic(RECT{0, 0, 100, 100}, 10));
  EXPECT_EQ(h.PaintNow(), L"rebuild");
  h.canvas.SetZoomPercent(100);
  EXPECT_EQ(h.PaintNow(), L"direct");
}

TEST_F(CanvasPaint, FittedImageBuildsFullCopyThenHits) {
  CanvasHost h(600, 400, 1200, 800);
  ASSERT_LT(h.canvas.zoom, 1.0f);
  h.canvas.SetZoomPercent(25);
  EXPECT_FALSE(plat::ScrollBarShown(h.canvas.hwnd, SB_HORZ));  // the whole image fits again
  EXPECT_EQ(h.PaintNow(), L"rebuild");
  EXPECT_TRUE(h.canvas.cacheFull);
  EXPECT_EQ(h.canvas.cacheSize.cx, 300);
  EXPECT_EQ(h.PaintNow(), L"hit");
}

TEST_F(CanvasPaint, AboveSixtyFourMebibytesEveryScrollIsPartial) {
  // 9000 × 8000 at 50 %: a full copy would take 4500 × 4000 × 4 bytes.
  CanvasHost h(500, 400, 9000, 8000);
  h.canvas.SetZoomPercent(50);
  for (int i = 0; i < 3; ++i) {
    h.canvas.scrollY += 30;
    EXPECT_EQ(h.PaintNow(), L"rebuild") << i;
    EXPECT_FALSE(h.canvas.cacheFull);
    EXPECT_LE(static_cast<long long>(h.canvas.cacheSize.cx) * h.canvas.cacheSize.cy * 4, 500LL * 400 * 4 * 2);
  }
}

TEST_F(CanvasPaint, AlphaOverCheckerboard) {
  CanvasHost h(200, 200, 64, 64, 0x000000FFu, true);  // red, fully transparent
  h.canvas.SetZoomPercent(200);
  h.PaintNow();
  const RECT r = h.canvas.ImageRectInClient();
  // Only the checkerboard shows: the red under alpha 0 never does.
  const std::uint32_t a = h.Pixel(POINT{r.left + 1, r.top + 1});
  EXPECT_TRUE(a == 0xFF3A3A3Au || a == 0xFF363636u) << std::hex << a;
}

TEST_F(CanvasPaint, ZeroSizedClientPaintsNothing) {
  CanvasHost h(0, 0, 50, 50);
  const std::size_t before = editortest::LogMessages().size();
  h.PaintNow();
  EXPECT_EQ(editortest::LogMessages().size(), before);
}

}  // namespace
