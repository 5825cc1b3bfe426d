// The tile view's header strip: the filter box's span at narrow and wide views, the hit test
// of its elements (only the tree button in the playlist view), presses that focus and clear
// the filter, the hover of the pointer, its colours in captured frames, and the drag of the
// scroll thumb to the end of its track.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "tests/browser/frame/browser_capture.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"

using browser::BrowserWindow;
using browser::TileLayout;

namespace {

using enginetest::Wide;
using testwin::Pump;

// Averages the three channels with integer division, so a neutral grey gives back its own level:
// 0x38 in each channel gives 0x38. The alpha byte plays no part.
int Grey(std::uint32_t argb) { return (testenv::Red(argb) + testenv::Green(argb) + testenv::Blue(argb)) / 3; }

class BrowserHeader : public testwin::ViewerWindowTest {
 protected:
  // The frame has to go before the base class tears down. Both pointers are tested because a test
  // can stop before the browser has opened.
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }

  // `count` small JPEGs; the viewer on the first, the browser open without its tree.
  void Open(int count) {
    const std::string dir = testenv::MakeTempDir("browser-header");
    for (int i = 0; i < count; ++i) {
      char name[32];
      // The zero padding makes name order equal index order, so p000.jpg is index 0 whatever the
      // count.
      std::snprintf(name, sizeof name, "p%03d.jpg", i);
      enginetest::WriteFile(dir, name, enginetest::MakeJpeg(40, 30));
    }
    StartEngine();
    window::OpenFile(*ctx, Wide(dir + "/p000.jpg"), window::OpenIntent::User);
    // The list fills while messages are pumped. Opening the browser before the count, the current
    // index and the anchor have settled would make the tiles depend on timing.
    ASSERT_TRUE(Pump([&] {
      return ctx->fileList.Count() == static_cast<std::size_t>(count) && ctx->nav.currentIndex >= 0 &&
             !ctx->opening.anchorWait;
    }));
    // These go in before Open, which reads the stored settings; fixed values keep the layout the
    // same whatever was stored earlier.
    ctx->settings.values.BrowserTreeVisible = false;
    ctx->settings.values.BrowserThumbSize = 128;
    BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
  }

  TileLayout Layout() {
    TileLayout l;
    BrowserWindow::ComputeTileLayout(l, *ctx);
    return l;
  }

  testenv::PngImage Capture() { return browsertest::CaptureBrowserFrame(ctx->browser.frameWnd); }

  // x and y are client coordinates of the tile view. SendMessageW returns after the window has
  // handled the message, so a test can check state on the next line without pumping.
  void Send(UINT msg, int x, int y, WPARAM keys = 0) {
    SendMessageW(ctx->browser.viewWnd, msg, keys, MAKELPARAM(x, y));
  }
};

TEST_F(BrowserHeader, TheFilterBoxSpansNarrowAndWideViewsAndTheHitTestFindsEachElement) {
  Open(3);
  // The literals below are pixels at 96 dpi, where one DIP is one pixel.
  ASSERT_EQ(ctx->browser.dpi, 96);
  // The left edge stays at 206 while the width follows the view between two limits: 60 at a view
  // of 300, 104 at 400, 240 at 2000.
  const plat::gfx::RectF narrow = BrowserWindow::FilterBoxRect(*ctx, 300);
  EXPECT_EQ(narrow.left, 206.0f);
  EXPECT_EQ(narrow.right, 266.0f);
  const plat::gfx::RectF wide = BrowserWindow::FilterBoxRect(*ctx, 2000);
  EXPECT_EQ(wide.left, 206.0f);
  EXPECT_EQ(wide.right, 446.0f);
  EXPECT_EQ(BrowserWindow::FilterBoxRect(*ctx, 400).right, 310.0f);

  TileLayout l;
  // A hand-made width frees the cases from the real window's size. At 1000 the filter box spans
  // 206 to 446 and the tree button starts at 1000 - 38 = 962.
  l.clientWidth = 1000;
  struct Case {
    int x, y;
    bool filter, playlist;
    int element;
  };
  // Elements: 0 none, 1 chip, 2 clear spot, 3 filter box, 4 tree button. The clear spot is the
  // box's last 24 pixels and exists only with filter text: x = 422 gives 2 and 421 gives 3, while
  // without text 440 gives 3.
  const Case cases[] = {
      {8, 7, false, false, 1},      {198, 33, false, false, 1}, {100, 6, false, false, 0},  {100, 34, false, false, 0},
      {202, 20, false, false, 0},   {300, 20, false, false, 3}, {440, 20, false, false, 3}, {440, 20, true, false, 2},
      {421, 20, true, false, 3},    {422, 20, true, false, 2},  {447, 20, true, false, 0},  {962, 20, false, false, 4},
      {992, 33, false, false, 4},   {993, 20, false, false, 0}, {100, 20, false, true, 0},  {300, 20, true, true, 0},
      {440, 20, true, true, 0},     {970, 20, false, true, 4},
  };
  BrowserWindow& b = ctx->browser;
  for (const Case& c : cases) {
    // Written straight to the field, since the hit test needs only the text; both fields are put
    // back after the loop.
    b.filterText = c.filter ? L"p0" : L"";
    b.playlistView = c.playlist;
    EXPECT_EQ(BrowserWindow::HeaderHitTest(*ctx, l, c.x, c.y), c.element)
        << c.x << "," << c.y << " filter=" << c.filter << " playlist=" << c.playlist;
  }
  b.filterText.clear();
  b.playlistView = false;
}

TEST_F(BrowserHeader, PressesFocusAndClearTheFilterAndTheHoverFollowsThePointer) {
  Open(3);
  BrowserWindow& b = ctx->browser;
  const plat::gfx::RectF box = BrowserWindow::FilterBoxRect(*ctx, Layout().clientWidth);
  // Ten pixels inside the right edge falls within the clear spot once there is text.
  const int clearX = static_cast<int>(box.right) - 10;
  {
    LogCapture log;
    Send(WM_LBUTTONDOWN, clearX, 20);  // no filter: the clear spot only focuses
    Send(WM_LBUTTONUP, clearX, 20);
    EXPECT_NE(log.Text().find("filter-focus 1"), std::string::npos) << log.Text();
  }
  EXPECT_TRUE(b.filterFocused);
  for (const wchar_t ch : std::wstring(L"p00")) SendMessageW(b.viewWnd, WM_CHAR, ch, 0);
  ASSERT_EQ(b.filterText, L"p00");
  Send(WM_MOUSEMOVE, clearX, 20);
  EXPECT_EQ(b.hoverHeader, 2);
  Send(WM_LBUTTONDOWN, clearX, 20);
  EXPECT_TRUE(b.filterText.empty());
  EXPECT_TRUE(b.filterFocused);
  {
    // A fresh capture, so the line found must come from this press and not from the earlier focus
    // change.
    LogCapture log;
    Send(WM_LBUTTONDOWN, 202, 20);  // between the chip and the box
    EXPECT_NE(log.Text().find("filter-focus 0"), std::string::npos) << log.Text();
  }
  EXPECT_FALSE(b.filterFocused);
  Send(WM_MOUSEMOVE, 100, 20);
  EXPECT_EQ(b.hoverHeader, 1);
  EXPECT_EQ(b.hoverTile, -1);
  // Far below the strip, so the header hover has to drop back to 0.
  Send(WM_MOUSEMOVE, 100, 300);
  EXPECT_EQ(b.hoverHeader, 0);
}

TEST_F(BrowserHeader, TheCapturedStripShowsItsColoursAndOutlines) {
  Open(3);
  BrowserWindow& b = ctx->browser;
  const int w = Layout().clientWidth;
  const int ox = 0, oy = 0;  // the capture is the tile view's own frame
  const plat::gfx::RectF box = BrowserWindow::FilterBoxRect(*ctx, w);
  const int boxLeft = static_cast<int>(box.left), treeLeft = w - 38;

  testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  // x = 202 lies in the gap between the chip, which ends at 198, and the box, which starts at 206,
  // so it shows the bare strip.
  EXPECT_NEAR(Grey(frame.Pixel(ox + 202, oy + 20)), 0x38, 2);             // strip
  // White at 8 percent over 0x38 (56) adds (255 - 56) * 8 / 100 = 15, giving 71. Row 9 is inside
  // the chip but above the rows searched for the label.
  EXPECT_NEAR(Grey(frame.Pixel(ox + 20, oy + 9)), 0x38 + 199 * 8 / 100, 3);  // chip, white 0.08
  EXPECT_NEAR(Grey(frame.Pixel(ox + 202, oy + 39)), 0x38 + 199 * 8 / 100, 3);  // separator
  EXPECT_NEAR(Grey(frame.Pixel(ox + 202, oy + 45)), 0x2E, 2);              // the tiles' background
  // The chip's fill is near 71, so pixels above 150 can only come from the label drawn on it.
  int label = 0;
  for (int y = oy + 10; y < oy + 30; ++y)
    for (int x = ox + 18; x < ox + 190; ++x)
      if (Grey(frame.Pixel(x, y)) > 150) ++label;
  EXPECT_GT(label, 40);
  // Looks one pixel to each side of x, as an outline may fall beside the rounded edge. A grey
  // never passes, because its red and blue are equal.
  const auto orangeEdge = [&](const testenv::PngImage& f, int x) {
    for (int dx = -1; dx <= 1; ++dx) {
      const std::uint32_t p = f.Pixel(ox + x + dx, oy + 20);
      if (testenv::Red(p) > 150 && testenv::Blue(p) < 110 && testenv::Red(p) - testenv::Blue(p) > 80) return true;
    }
    return false;
  };
  EXPECT_FALSE(orangeEdge(frame, boxLeft));
  EXPECT_FALSE(orangeEdge(frame, treeLeft));

  // The flag is set by hand for this one capture and put back at once; boxLeft and treeLeft still
  // come from the width measured before.
  b.treeVisible = true;
  BrowserWindow::FocusFilter(*ctx);
  frame = Capture();
  b.treeVisible = false;
  ASSERT_FALSE(frame.IsNull());
  EXPECT_TRUE(orangeEdge(frame, boxLeft));   // amber: the box has the focus
  EXPECT_TRUE(orangeEdge(frame, treeLeft));  // the tree shows
  // The filter is empty, so no typed text can be mistaken for the caret in these eight columns.
  int caret = 0;
  for (int x = boxLeft + 8; x < boxLeft + 16; ++x)
    if (Grey(frame.Pixel(ox + x, oy + 20)) > 200) ++caret;
  EXPECT_GE(caret, 1);
}

TEST_F(BrowserHeader, DraggingTheScrollThumbToTheEndShowsTheLastRowAtTheBottom) {
  Open(60);
  BrowserWindow& b = ctx->browser;
  const TileLayout l = Layout();
  // Without more content than view there is nothing to scroll, and the drag below would prove
  // nothing.
  ASSERT_GT(l.contentHeight, l.viewHeight + 1);
  const int x = l.clientWidth - 14;
  const int thumbY = 48 + 8 + 4;
  Send(WM_LBUTTONDOWN, x, thumbY);
  ASSERT_TRUE(b.thumbDragging);
  Send(WM_MOUSEMOVE, x, thumbY + 40);
  EXPECT_GT(b.scrollY, 0.0f);
  // Far past the track's end, the offset must stop at the content height less the view height:
  // content 1500 in a view of 600 would stop at 900.
  Send(WM_MOUSEMOVE, x, thumbY + 5000);
  EXPECT_FLOAT_EQ(b.scrollY, l.contentHeight - l.viewHeight);
  // y is 60 - 5000 = -4940 here, which survives the 16-bit packing only if read back as signed;
  // read as unsigned it would be 60596 and pin the list to the end instead of the top.
  Send(WM_MOUSEMOVE, x, thumbY - 5000);
  EXPECT_FLOAT_EQ(b.scrollY, 0.0f);
  Send(WM_MOUSEMOVE, x, thumbY + 5000);
  Send(WM_LBUTTONUP, x, thumbY + 5000);
  EXPECT_FALSE(b.thumbDragging);
  // Were the drag still active, moving back to the starting point would scroll to the top; the
  // unchanged offset shows that the release ended it.
  Send(WM_MOUSEMOVE, x, thumbY);
  EXPECT_FLOAT_EQ(b.scrollY, l.contentHeight - l.viewHeight);
}

}  // namespace
