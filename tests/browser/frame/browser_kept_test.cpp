// The tile view's kept pictures (the header strip, the tile labels) and its other shortcuts
// (the view's colour only beside the squares, the scroll bar's straight rows as a fill, opaque
// pictures copied): captured frames are the very pixels of drawing every part straight, across
// sizes, DPIs, scroll positions within a pixel, header states, selections and names; a kept
// picture is drawn anew when what it shows changes, and a new device drops them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "tests/browser/frame/browser_capture.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/render/gfx_device.h"

using browser::BrowserWindow;
using browser::TileKept;

namespace {

using enginetest::Wide;
using testwin::Pump;

class BrowserKept : public testwin::ViewerWindowTest {
 protected:
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }

  // 30 JPEGs of 320 x 240 (their thumbnails 256 x 192) under names short, long, accented,
  // right-to-left and with an emoji; the viewer on the first, the browser open without its
  // tree on a 1000 x 700 view, every thumbnail in the engine.
  void Open() {
    const std::string dir = testenv::MakeTempDir("browser-kept");
    const enginetest::Bytes jpeg = enginetest::MakeJpeg(320, 240);
    const char* special[] = {"a rather long file name that the label cuts with an ellipsis sign.jpg",
                             "\xC3\x85ngstr\xC3\xB6m \xC3\x89t\xC3\xA9.jpg", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.jpg",
                             "smile \xF0\x9F\x98\x80.jpg", "gjpqy_Q.jpg"};
    for (int i = 0; i < 30; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%02d.jpg", i);
      enginetest::WriteFile(dir, i < 5 ? special[i] : name, jpeg);
    }
    StartEngine();
    window::OpenFile(*ctx, Wide(dir + "/p10.jpg"), window::OpenIntent::User);
    ASSERT_TRUE(
        Pump([&] { return ctx->fileList.Count() == 30 && ctx->nav.currentIndex >= 0 && !ctx->opening.anchorWait; }));
    ctx->settings.values.BrowserTreeVisible = false;
    ctx->settings.values.BrowserThumbSize = 256;
    BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
    SetWindowPos(ctx->browser.viewWnd, nullptr, 0, 0, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(Pump([&] { return ctx->browser.folderTilesToken == 0; }));
    ASSERT_TRUE(Pump([&] {
      vrellcore::ImageData t;
      for (std::uint32_t i = 0; i < 30; ++i)
        if (!ctx->engine->TryGetThumb(i, t)) return false;
      return true;
    }));
  }

  testenv::PngImage Capture() { return browsertest::CaptureBrowserFrame(ctx->browser.frameWnd); }

  // The frame drawn with the kept pictures (twice: made, then laid again) and straight.
  void ExpectSameAsStraight(const std::string& what) {
    BrowserWindow& b = ctx->browser;
    b.kept.enabled = true;
    const testenv::PngImage made = Capture();
    const testenv::PngImage again = Capture();
    b.kept.enabled = false;
    const testenv::PngImage straight = Capture();
    b.kept.enabled = true;
    ASSERT_FALSE(straight.IsNull()) << what;
    for (const testenv::PngImage* f : {&made, &again}) {
      ASSERT_EQ(f->width, straight.width) << what;
      ASSERT_EQ(f->height, straight.height) << what;
      int differing = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < straight.height; ++y)
        for (int x = 0; x < straight.width; ++x)
          if (f->Pixel(x, y) != straight.Pixel(x, y) && differing++ == 0) firstX = x, firstY = y;
      EXPECT_EQ(differing, 0) << what << (f == &made ? " (pictures made)" : " (pictures laid again)")
                              << ": first at " << firstX << "," << firstY << std::hex << " kept "
                              << f->Pixel(firstX, firstY) << " straight " << straight.Pixel(firstX, firstY);
    }
  }
};

TEST_F(BrowserKept, FramesWithTheKeptPicturesAreThePixelsOfDrawingStraight) {
  Open();
  BrowserWindow& b = ctx->browser;
  struct Case {
    const char* what;
    int dpi, dip;
    float scroll;
    int hoverHeader, hoverTile;
    bool focused;
    const wchar_t* filter;
    bool multi;
  };
  const Case cases[] = {
      {"256 DIP at the top", 96, 256, 0, 0, -1, false, L"", false},
      {"256 DIP scrolled by whole pixels", 96, 256, 141, 1, 3, false, L"", false},
      {"256 DIP scrolled within a pixel", 96, 256, 77.375f, 4, 6, false, L"", true},
      {"256 DIP scrolled off the grid", 96, 256, 100.3f, 0, -1, false, L"", false},
      {"128 DIP, the filter typed", 96, 128, 0, 2, -1, true, L"p", false},
      {"160 DIP, the filter not focused", 96, 160, 33.5f, 3, 1, false, L"p1", false},
      {"120 DPI", 120, 192, 52.25f, 0, 2, false, L"", false},
      {"144 DPI", 144, 128, 19.75f, 1, -1, true, L"", true},
  };
  for (const Case& c : cases) {
    b.dpi = c.dpi;
    b.thumbSizeDip = c.dip;
    BrowserWindow::SetFilter(*ctx, c.filter);
    b.filterFocused = c.focused;
    b.hoverHeader = c.hoverHeader;
    b.hoverTile = c.hoverTile;
    b.multiSelection.clear();
    if (c.multi) b.multiSelection = {1, 2, 7};
    b.scrollY = c.scroll;
    ExpectSameAsStraight(c.what);
  }
}

TEST_F(BrowserKept, AKeptPictureIsDrawnAnewWhenWhatItShowsChanges) {
  Open();
  BrowserWindow& b = ctx->browser;
  Capture();
  const std::uint64_t header = b.kept.headerDraws, labels = b.kept.labelDraws;
  EXPECT_GT(header, 0u);
  EXPECT_GT(labels, 0u);
  ASSERT_FALSE(b.kept.labels.empty());
  Capture();
  EXPECT_EQ(b.kept.headerDraws, header) << "nothing changed";
  EXPECT_EQ(b.kept.labelDraws, labels) << "nothing changed";

  struct Step {
    const char* what;
    void (*change)(BrowserWindow&);
    bool header, labels;
  };
  const Step steps[] = {
      {"the pointer over the sort chip", [](BrowserWindow& w) { w.hoverHeader = 1; }, true, false},
      {"the filter focused", [](BrowserWindow& w) { w.filterFocused = true; }, true, false},
      {"the tree button lit", [](BrowserWindow& w) { w.treeVisible = !w.treeVisible; }, true, false},
      {"a scroll within a pixel", [](BrowserWindow& w) { w.scrollY = 0.5f; }, false, true},
      {"other cells", [](BrowserWindow& w) { w.thumbSizeDip = 160; }, false, true},
      {"another DPI", [](BrowserWindow& w) { w.dpi = 144; }, true, true},
  };
  for (const Step& s : steps) {
    const std::uint64_t h = b.kept.headerDraws, n = b.kept.labelDraws;
    s.change(b);
    Capture();
    EXPECT_EQ(b.kept.headerDraws > h, s.header) << s.what;
    EXPECT_EQ(b.kept.labelDraws > n, s.labels) << s.what;
    const std::uint64_t settledHeader = b.kept.headerDraws, settledLabels = b.kept.labelDraws;
    Capture();
    EXPECT_EQ(b.kept.headerDraws, settledHeader) << s.what << ", drawn again unchanged";
    EXPECT_EQ(b.kept.labelDraws, settledLabels) << s.what << ", drawn again unchanged";
  }
  // A typed filter is shown at once: the strip's picture shows the same as drawing it straight.
  SendMessageW(b.viewWnd, WM_CHAR, 'p', 0);
  ExpectSameAsStraight("the filter typed");

  // A new device lets every picture go; they are made again on it.
  const std::uint64_t before = b.kept.labelDraws;
  ++b.gfx->deviceGeneration;
  Capture();
  EXPECT_EQ(b.gfxGeneration, b.gfx->deviceGeneration);
  EXPECT_GT(b.kept.labelDraws, before);
  EXPECT_LE(b.kept.labels.size(), TileKept::kLabelCap);
}

}  // namespace
