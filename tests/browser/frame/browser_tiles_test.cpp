// The browser's tiles on screen, checked in captured frames, and its input: keys, characters,
// clicks and the wheel through the view's and the frame's messages, the show-requests and the
// following of the viewer, the multi-selection, the filter box, the print key's guard; the
// caches of the tiles' pictures and the icon files behind them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "tests/browser/frame/browser_capture.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "tests/ugoira/ugoira_fixtures.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"

using browser::BrowserWindow;
using browser::IconFileFor;
using browser::IconToImage;
using browser::ProbeBitmap;
using browser::TileLayout;
using foundation::Lang;

namespace {

using enginetest::Wide;
using testwin::Pump;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

void Put32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

enginetest::Bytes AsBytes(const std::string& s) { return enginetest::Bytes(s.begin(), s.end()); }

// A w x h PNG of one colour; with alpha >= 0 an RGBA one of that alpha.
enginetest::Bytes SolidPng(int w, int h, Rgb c, int alpha = -1) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      raw.push_back(static_cast<char>(c.r));
      raw.push_back(static_cast<char>(c.g));
      raw.push_back(static_cast<char>(c.b));
      if (alpha >= 0) raw.push_back(static_cast<char>(alpha));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  z.resize(size);
  std::string ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(w));
  Put32(ihdr, static_cast<std::uint32_t>(h));
  ihdr += std::string{8, static_cast<char>(alpha >= 0 ? 6 : 2), 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return AsBytes(png);
}

bool Near(std::uint32_t argb, Rgb c, int tolerance = 8) {
  return std::abs(testenv::Red(argb) - c.r) <= tolerance && std::abs(testenv::Green(argb) - c.g) <= tolerance &&
         std::abs(testenv::Blue(argb) - c.b) <= tolerance;
}

class BrowserTiles : public testwin::ViewerWindowTest {
 protected:
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }

  // c0.png .. c5.png (200 x 150, one colour each) beside sub/ and arc.zip; the viewer on c2,
  // the browser open without its tree, at 128 DIP cells, every thumbnail in the engine.
  void OpenOnC2() {
    dir = testenv::MakeTempDir("browser-tiles");
    for (int i = 0; i < 6; ++i) enginetest::WriteFile(dir, "c" + std::to_string(i) + ".png", SolidPng(200, 150, kColours[i]));
    plat::CreateFolders(Wide(dir + "/sub"));
    const ugoirafix::Bytes zip = ugoirafix::Zip({{"vol1/p.jpg", ugoirafix::SolidJpeg(16, 16, 9, 9, 9)}});
    enginetest::WriteFile(dir, "arc.zip", zip);
    StartEngine();
    const std::wstring c2 = Wide(dir + "/c2.png");
    window::OpenFile(*ctx, c2, window::OpenIntent::User);
    ASSERT_TRUE(Shows(c2, 2));
    ctx->settings.values.BrowserTreeVisible = false;
    ctx->settings.values.BrowserThumbSize = 128;
    BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
    ASSERT_TRUE(Pump([&] { return ctx->browser.folderTilesToken == 0 && ctx->browser.folderTiles.size() == 3; }));
    ASSERT_TRUE(Pump([&] {
      vrellcore::ImageData t;
      for (std::uint32_t i = 0; i < 6; ++i)
        if (!ctx->engine->TryGetThumb(i, t)) return false;
      return true;
    }));
  }

  testenv::PngImage Capture() { return browsertest::CaptureBrowserFrame(ctx->browser.frameWnd); }

  TileLayout Layout() {
    TileLayout l;
    BrowserWindow::ComputeTileLayout(l, *ctx);
    return l;
  }

  // The top-left corner of position t's square.
  POINT Square(int t) {
    const TileLayout l = Layout();
    return POINT{static_cast<LONG>(l.leftX + (t % l.columns) * (l.cell + l.gap)),
                 static_cast<LONG>(64 + (t / l.columns) * l.rowPitch - ctx->browser.scrollY)};
  }

  void Key(int vk, int modifiers = 0) { SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 6, (modifiers << 16) | vk); }
  void Char(unsigned ch) { SendMessageW(ctx->browser.viewWnd, WM_CHAR, ch, 0); }
  void Click(int t, WPARAM keys = 0, UINT msg = WM_LBUTTONDOWN) {
    const POINT p = Square(t);
    SendMessageW(ctx->browser.viewWnd, msg, keys, MAKELPARAM(p.x + 60, p.y + 60));
  }

  std::string dir;
};

TEST_F(BrowserTiles, TheCapturedFrameShowsFolderIconsPicturesLabelsAndTheSelection) {
  OpenOnC2();
  const TileLayout l = Layout();
  ASSERT_EQ(l.cell, 128.0f);
  ASSERT_EQ(l.cell + l.gap, 136.0f);
  ASSERT_EQ(l.rowPitch, 154.0f);
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  EXPECT_TRUE(Near(frame.Pixel(4, 44), {0x2E, 0x2E, 0x2E}, 1));
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(l.leftX) - 4, 100), {0x2E, 0x2E, 0x2E}, 1));
  for (int t = 0; t < 3; ++t) {  // up, sub, arc.zip: grey squares with an icon in the middle
    const POINT p = Square(t);
    EXPECT_TRUE(Near(frame.Pixel(p.x + 4, p.y + 4), {0x39, 0x39, 0x39}, 1)) << t;
    EXPECT_TRUE(Near(frame.Pixel(p.x + 124, p.y + 124), {0x39, 0x39, 0x39}, 1)) << t;
    int iconPixels = 0;
    for (int y = p.y + 30; y < p.y + 98; ++y)
      for (int x = p.x + 30; x < p.x + 98; ++x)
        if (!Near(frame.Pixel(x, y), {0x39, 0x39, 0x39}, 3)) ++iconPixels;
    EXPECT_GT(iconPixels, 68 * 68 / 4) << t;
    int labelPixels = 0;
    for (int y = p.y + 130; y < p.y + 146; ++y)
      for (int x = p.x; x < p.x + 128; ++x)
        if (testenv::Green(frame.Pixel(x, y)) > 150) ++labelPixels;
    EXPECT_GT(labelPixels, 10) << t;
  }
  for (int i = 0; i < 6; ++i) {  // c0..c5: the picture fitted (128 x 96) in the middle
    const POINT p = Square(3 + i);
    EXPECT_TRUE(Near(frame.Pixel(p.x + 64, p.y + 64), kColours[i])) << i;
    EXPECT_TRUE(Near(frame.Pixel(p.x + 20, p.y + 20), kColours[i])) << i;
    EXPECT_TRUE(Near(frame.Pixel(p.x + 64, p.y + 8), {0x3E, 0x3E, 0x3E}, 1)) << i;
  }
  const POINT c2 = Square(5);
  // A 3 px outline centred on the square's edge: two whole pixels, half of one either side.
  EXPECT_TRUE(Near(frame.Pixel(c2.x - 1, c2.y + 64), {0xFF, 0xA6, 0x00}, 2));
  EXPECT_TRUE(Near(frame.Pixel(c2.x, c2.y + 64), {0xFF, 0xA6, 0x00}, 2));
  EXPECT_TRUE(Near(frame.Pixel(c2.x + 64, c2.y), {0xFF, 0xA6, 0x00}, 2));
  EXPECT_TRUE(Near(frame.Pixel(c2.x + 127, c2.y + 64), {0xFF, 0xA6, 0x00}, 2));
  EXPECT_TRUE(Near(frame.Pixel(c2.x + 3, c2.y + 64), kColours[2]));
  EXPECT_TRUE(Near(frame.Pixel(c2.x - 3, c2.y + 64), {0x2E, 0x2E, 0x2E}, 1));
  const POINT c1 = Square(4);
  EXPECT_TRUE(Near(frame.Pixel(c1.x, c1.y + 64), kColours[1]));  // not outlined
}

TEST_F(BrowserTiles, ArrowKeysAskTheViewerAndTheBrowserFollowsIt) {
  OpenOnC2();
  LogCapture right;
  Key(VK_RIGHT);
  EXPECT_TRUE(right.Has("show-request idx=3")) << right.Text();
  ASSERT_TRUE(Shows(Wide(dir + "/c3.png"), 3));
  EXPECT_EQ(ctx->browser.selectedIndex, 3);
  // The viewer moves on its own: the browser follows.
  Pump([&] { return !ctx->browser.showPending; });
  LogCapture follow;
  SendMessageW(hwnd, window::kMsgTestKeyInject, VK_RIGHT, 0);
  ASSERT_TRUE(Pump([&] { return ctx->browser.selectedIndex == 4; })) << follow.Text();
  EXPECT_TRUE(follow.Has("follow idx=4 scroll=")) << follow.Text();
  // End, then five Lefts 40 ms apart: the viewer ends on c0 after at most five requests.
  Key(VK_END);
  Pump([&] { return !ctx->browser.showPending; });
  LogCapture lefts;
  for (int i = 0; i < 5; ++i) {
    Key(VK_LEFT);
    Pump([] { return false; }, std::chrono::milliseconds(40));
  }
  EXPECT_EQ(ctx->browser.selectedIndex, 0);
  ASSERT_TRUE(Shows(Wide(dir + "/c0.png"), 0)) << lefts.Text();
  EXPECT_GE(lefts.Count("show-request idx="), 1u);
  EXPECT_LE(lefts.Count("show-request idx="), 5u) << lefts.Text();
  EXPECT_TRUE(lefts.Has("show-request idx=0"));
}

TEST_F(BrowserTiles, CtrlWheelStepsTheSizeAndTheFilterBoxTakesTyping) {
  OpenOnC2();
  LogCapture wheel;
  SendMessageW(ctx->browser.viewWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(MK_CONTROL | (120 << 16)), 0);
  EXPECT_EQ(ctx->settings.values.BrowserThumbSize, 160);
  EXPECT_EQ(Layout().cell, 160.0f);
  SendMessageW(ctx->browser.viewWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(MK_CONTROL | (30 << 16)), 0);  // a fine wheel steps too
  EXPECT_EQ(ctx->browser.thumbSizeDip, 192);
  ctx->browser.thumbSizeDip = 256;
  SendMessageW(ctx->browser.viewWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(MK_CONTROL | (120 << 16)), 0);
  EXPECT_EQ(ctx->browser.thumbSizeDip, 256);
  const std::string wheelLog = wheel.Text();
  EXPECT_NE(wheelLog.find("thumbsize dip=160 step=2/5 cellpx=160 "), std::string::npos) << wheelLog;
  EXPECT_NE(wheelLog.find("thumbsize clamp dip=256 step=5/5"), std::string::npos) << wheelLog;

  LogCapture filter;
  Key('F', 1);
  EXPECT_TRUE(ctx->browser.filterFocused);
  Char('c');
  Char('1');
  Key(VK_BACK);  // edits the filter, not the location
  Char(8);
  Char('c');
  Char('1');
  Key(VK_ESCAPE);
  EXPECT_FALSE(ctx->browser.filterFocused);
  EXPECT_TRUE(ctx->browser.filterText.empty());
  EXPECT_NE(ctx->browser.frameWnd, nullptr);
  const std::string log = filter.Text();
  EXPECT_NE(log.find("filter-focus 1"), std::string::npos) << log;
  EXPECT_NE(log.find("filter chars=2 visible=2/6"), std::string::npos) << log;
  EXPECT_NE(log.find("filter chars=1 "), std::string::npos) << log;
  EXPECT_EQ(log.find("hist up"), std::string::npos) << log;
  const std::size_t cleared = log.find("filter chars=0 ");
  ASSERT_NE(cleared, std::string::npos) << log;
  EXPECT_NE(log.find("filter-focus 0", cleared), std::string::npos) << log;
  Key(VK_ESCAPE);
  EXPECT_EQ(ctx->browser.frameWnd, nullptr);
}

TEST_F(BrowserTiles, TheFilterHoldsSixtyFourUnitsAndBackspaceTakesAWholeEmoji) {
  OpenOnC2();
  Key('F', 1);
  for (int i = 0; i < 70; ++i) Char('x');
  EXPECT_EQ(ctx->browser.filterText.size(), 64u);
  Char(0x1F600);  // no room for two more units
  EXPECT_EQ(ctx->browser.filterText, std::wstring(64, L'x'));
  Key(VK_ESCAPE);
  EXPECT_TRUE(ctx->browser.filterText.empty());
  Key('F', 1);
  Char('c');
  Char(0x1F600);
  EXPECT_EQ(ctx->browser.filterText.size(), 3u);
  Char(8);
  EXPECT_EQ(ctx->browser.filterText, L"c");
  Char(7);  // a control character types nothing
  EXPECT_EQ(ctx->browser.filterText, L"c");
}

TEST_F(BrowserTiles, SelectAllClicksAndTheDoubleClickThatShowsAndCloses) {
  OpenOnC2();
  LogCapture all;
  Char(1);
  EXPECT_TRUE(all.Has("multisel select-all n=6")) << all.Text();
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  for (int i = 0; i < 6; ++i) {
    const POINT p = Square(3 + i);
    const std::uint32_t band = frame.Pixel(p.x + 64, p.y + 8);  // the orange fill over the square
    EXPECT_GT(testenv::Red(band), testenv::Green(band) + 10) << i;
    EXPECT_GT(testenv::Green(band), testenv::Blue(band) + 10) << i;
    EXPECT_GT(testenv::Red(frame.Pixel(p.x, p.y + 64)), 200) << i;  // outlined
  }

  // Shift+click without a selection selects the clicked file alone.
  ctx->browser.multiSelection.clear();
  ctx->browser.selectedIndex = -1;
  Click(4, MK_SHIFT);
  EXPECT_EQ(ctx->browser.multiSelection, (std::unordered_set<int>{1}));
  // Ctrl+click on a selected file takes it out but selects it.
  ctx->browser.multiSelection = {1, 2};
  Click(5, MK_CONTROL);
  EXPECT_EQ(ctx->browser.multiSelection, (std::unordered_set<int>{1}));
  EXPECT_EQ(ctx->browser.selectedIndex, 2);

  LogCapture dbl;
  Click(4, 0, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(dbl.Has("confirm-show-close idx=1")) << dbl.Text();
  EXPECT_EQ(ctx->browser.frameWnd, nullptr);
  EXPECT_TRUE(Shows(Wide(dir + "/c1.png"), 1));
}

TEST_F(BrowserTiles, ARatingOfThreeDrawsAFortyTwoDipBadgeOfStars) {
  OpenOnC2();
  ctx->browser.ratingCache[Wide(dir + "/c1.png")] = 3;
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  const POINT p = Square(4);
  // 3 + 42 DIP wide, 16 tall, from (3, 3): dark over the square's grey band.
  EXPECT_LT(testenv::Red(frame.Pixel(p.x + 5, p.y + 5)), 0x30);
  EXPECT_LT(testenv::Red(frame.Pixel(p.x + 43, p.y + 5)), 0x30);
  EXPECT_TRUE(Near(frame.Pixel(p.x + 47, p.y + 5), {0x3E, 0x3E, 0x3E}, 1));
  int star = 0;
  for (int y = p.y + 3; y < p.y + 19; ++y)
    for (int x = p.x + 3; x < p.x + 45; ++x)
      if (Near(frame.Pixel(x, y), {0xFF, 0xC7, 0x2E}, 24)) ++star;
  EXPECT_GT(star, 12);
  const POINT c0 = Square(3);
  EXPECT_TRUE(Near(frame.Pixel(c0.x + 5, c0.y + 5), {0x3E, 0x3E, 0x3E}, 1));  // no rating, no badge
}

// The print key: refused while a show-request heads for another file, and on an empty list.
TEST_F(BrowserTiles, ThePrintKeyIsRefusedWithAToast) {
  OpenOnC2();
  ctx->browser.showPending = true;
  ctx->browser.selectedIndex = 4;
  ctx->browser.lastShowIndex = 3;
  LogCapture log;
  Key('P', 1);
  EXPECT_TRUE(log.Has("print refused (show pending) sel=4 posted=3 nav=2")) << log.Text();
  EXPECT_EQ(ctx->browser.toast.toastText, std::wstring(Lang("Common.Loading")));
  ctx->browser.showPending = false;
  DestroyWindow(ctx->browser.frameWnd);

  ctx->fileList.Clear();
  ctx->nav.currentIndex = -1;
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  LogCapture empty;
  Key('P', 1);
  EXPECT_TRUE(empty.Has("print refused (list empty) sel=-1 posted=-1 nav=-1")) << empty.Text();
  EXPECT_EQ(ctx->browser.toast.toastText, std::wstring(Lang("Browser.Empty")));
}

// The next-archive key held down: its repeats are logged and ignored, the first press runs.
TEST_F(BrowserTiles, AHeldArchiveJumpKeyRunsOnceAndIgnoresItsRepeats) {
  OpenOnC2();
  LogCapture log;
  SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 6, (1 << 24) | 0xDD);
  SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 6, (1 << 24) | 0xDD);
  EXPECT_EQ(log.Count("archive-jump repeat ignored id=10049 (browser)"), 2u) << log.Text();
  // A key no command of the browser takes is left to the view's default handling.
  EXPECT_FALSE(BrowserWindow::OnKeyDown(*ctx, 'Q'));
}

// A listing asked for before another is dropped when it arrives; a new device generation
// drops every uploaded picture at the next paint.
TEST_F(BrowserTiles, StaleListingsAndOldDevicePicturesAreDropped) {
  OpenOnC2();
  BrowserWindow& b = ctx->browser;
  LogCapture log;
  b.folderTilesFolder.clear();
  BrowserWindow::RebuildFolderTiles(*ctx);
  const std::uint64_t first = b.folderTilesToken;
  b.folderTilesFolder.clear();
  BrowserWindow::RebuildFolderTiles(*ctx);
  EXPECT_GT(b.folderTilesToken, first);
  ASSERT_TRUE(Pump([&] { return b.folderTilesToken == 0; }));
  Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(log.Count("tiles folder n=3 ok=1"), 1u) << log.Text();

  RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_FALSE(b.iconBitmaps.empty());
  ASSERT_FALSE(b.thumbBitmaps.empty());
  const plat::gfx::BitmapPtr oldThumb = b.thumbBitmaps.begin()->second;
  const int oldIndex = b.thumbBitmaps.begin()->first;
  ++b.gfx->deviceGeneration;
  b.probeBitmaps[L"/x"] = ProbeBitmap{oldThumb, 0};
  RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(b.gfxGeneration, b.gfx->deviceGeneration);
  EXPECT_TRUE(b.probeBitmaps.empty());
  ASSERT_TRUE(b.thumbBitmaps.count(oldIndex));
  EXPECT_NE(b.thumbBitmaps[oldIndex], oldThumb);  // uploaded again
}

// Uploaded playlist thumbnails stay near 500 while 2000 items scroll past.
TEST_F(BrowserTiles, ProbedThumbnailsAreTrimmedToWhatIsOnScreen) {
  OpenOnC2();
  BrowserWindow& b = ctx->browser;
  b.playlistView = true;
  for (int i = 0; i < 2000; ++i) b.playlistItems.push_back(L"/nowhere/item" + std::to_wstring(i) + L".png");
  vrellcore::ImageData thumb;
  ASSERT_TRUE(ctx->engine->TryGetThumb(0, thumb));
  std::size_t most = 0;
  const TileLayout l = Layout();
  while (true) {
    int first = 0, last = -1;
    BrowserWindow::VisibleTileRange(*ctx, l, first, last);
    for (int p = first; p <= last; ++p) b.probeImages[b.playlistItems[static_cast<std::size_t>(p)]] = thumb;
    RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    most = std::max(most, b.probeBitmaps.size());
    if (b.scrollY >= l.contentHeight - l.viewHeight - 1) break;
    b.scrollY = std::min(b.scrollY + l.viewHeight, l.contentHeight - l.viewHeight);
  }
  EXPECT_GE(most, 450u);
  EXPECT_LE(most, 500u + static_cast<std::size_t>(3 * l.columns * 6));
  EXPECT_TRUE(b.probeImages.empty());
  b.playlistView = false;
  b.playlistItems.clear();
}

// Probed pictures still waiting for their first paint: once 500 wait, a probe result drops
// every one outside the rows on screen (and one row below) before it is stored.
TEST_F(BrowserTiles, WaitingProbedPicturesAreTrimmedToTheRowsOnScreen) {
  OpenOnC2();
  BrowserWindow& b = ctx->browser;
  b.playlistView = true;
  const std::wstring probed = Wide(dir + "/c0.png");
  b.playlistItems.push_back(probed);
  for (int i = 1; i < 2000; ++i) b.playlistItems.push_back(L"/nowhere/item" + std::to_wstring(i) + L".png");
  vrellcore::ImageData thumb;
  ASSERT_TRUE(ctx->engine->TryGetThumb(0, thumb));
  const TileLayout l = Layout();
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(*ctx, l, first, last);
  const int kept = last + l.columns;  // the last item of the row below the screen
  ASSERT_LT(kept + 1, 1000);
  b.probeImages[b.playlistItems[static_cast<std::size_t>(kept)]] = thumb;
  b.probeImages[b.playlistItems[static_cast<std::size_t>(kept + 1)]] = thumb;
  for (int i = 1000; i < 1600; ++i) b.probeImages[b.playlistItems[static_cast<std::size_t>(i)]] = thumb;
  b.probesInFlight.insert(probed);
  b.treeWorker.Post(0, 4, nullptr, probed);
  ASSERT_TRUE(Pump([&] { return !b.probesInFlight.count(probed); }));
  EXPECT_TRUE(b.probeImages.count(probed) || b.probeBitmaps.count(probed)) << "the probe's own picture is kept";
  EXPECT_TRUE(b.probeImages.count(b.playlistItems[static_cast<std::size_t>(kept)]));
  EXPECT_FALSE(b.probeImages.count(b.playlistItems[static_cast<std::size_t>(kept + 1)]));
  for (int i = 1000; i < 1600; ++i) ASSERT_FALSE(b.probeImages.count(b.playlistItems[static_cast<std::size_t>(i)])) << i;
  b.playlistView = false;
  b.playlistItems.clear();
}

// Hostile playlist items painted in a frame: a thumbnail too tall to upload is let go (its
// tile stays empty, nothing is retried), long and right-to-left names are drawn in their
// band, and selecting 100,000 tiles still paints only the tiles on screen.
TEST_F(BrowserTiles, HostileItemsPaintAFrameWithinBounds) {
  OpenOnC2();
  BrowserWindow& b = ctx->browser;
  const std::wstring tall = L"/nowhere/tall.png";
  const std::wstring longName = L"/nowhere/" + std::wstring(5000, L'x') + L".png";
  const std::wstring rtl = L"/nowhere/\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627.png";
  struct Case {
    const char* name;
    std::size_t items;
  };
  for (const Case c : {Case{"three odd items", 3}, Case{"a hundred thousand items", 100000}}) {
    SCOPED_TRACE(c.name);
    b.playlistView = true;
    b.playlistItems = {tall, longName, rtl};
    for (std::size_t i = 3; i < c.items; ++i) b.playlistItems.push_back(L"/nowhere/p" + std::to_wstring(i) + L".png");
    b.probeBitmaps.clear();
    vrellcore::ImageData strip;
    strip.width = 1;
    strip.height = 65535;
    strip.stride = 4;
    strip.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[4u * 65535u]());
    b.probeImages[tall] = strip;
    LogCapture log;
    Char(1);
    EXPECT_TRUE(log.Has("multisel select-all n=" + std::to_string(c.items))) << log.Text();
    RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_FALSE(b.probeImages.count(tall)) << "a failed upload drops the pending picture";
    EXPECT_FALSE(b.probeBitmaps.count(tall));
    EXPECT_LE(b.ratingCache.size(), 3u + 200u) << "only the tiles on screen were looked at";
    const testenv::PngImage frame = Capture();
    ASSERT_FALSE(frame.IsNull());
    EXPECT_EQ(b.multiSelection.size(), c.items);
    b.multiSelection.clear();
    b.ratingCache.clear();
  }
  b.playlistView = false;
  b.playlistItems.clear();
}

TEST(BrowserIcons, IconPixelsArePremultipliedOrOpaque) {
  const std::string dir = testenv::MakeTempDir("browser-icons");
  struct Case {
    const char* name;
    int alpha;
    Rgb expect;
    int expectAlpha;
  };
  for (const Case& c : {Case{"opaque.png", -1, {200, 100, 50}, 255}, Case{"half.png", 128, {100, 50, 25}, 128}}) {
    enginetest::WriteFile(dir, c.name, SolidPng(16, 16, {200, 100, 50}, c.alpha));
    const vrellcore::ImageData image = IconToImage(Wide(dir + "/" + c.name), 16);
    ASSERT_TRUE(image.IsValid()) << c.name;
    const std::uint8_t* px = image.pixels.get() + 8 * image.stride + 8 * 4;
    EXPECT_NEAR(px[2], c.expect.r, 2) << c.name;
    EXPECT_NEAR(px[1], c.expect.g, 2) << c.name;
    EXPECT_NEAR(px[0], c.expect.b, 2) << c.name;
    EXPECT_NEAR(px[3], c.expectAlpha, 1) << c.name;
  }
  enginetest::WriteFile(dir, "broken.png", AsBytes("\x89PNG\r\n\x1a\n not a picture"));
  EXPECT_FALSE(IconToImage(Wide(dir + "/broken.png"), 16).IsValid());
  EXPECT_FALSE(IconToImage(L"", 16).IsValid());
}

// The icon theme: the exact size, else the scalable one, else the nearest larger, else the
// largest; a theme folder that links back to itself is not followed.
TEST(BrowserIcons, ThemeFilesByNameAndSize) {
  const std::string root = testenv::MakeTempDir("icon-theme");
  const std::string adw = root + "/icons/Adwaita";
  for (const char* sub : {"/48x48/places", "/512x512/places", "/scalable/mimetypes", "/16x16/mimetypes"})
    plat::CreateFolders(Wide(adw + sub));
  enginetest::WriteFile(adw + "/48x48/places", "folder.png", SolidPng(48, 48, {1, 2, 3}));
  enginetest::WriteFile(adw + "/512x512/places", "folder.png", SolidPng(8, 8, {1, 2, 3}));
  enginetest::WriteFile(adw + "/scalable/mimetypes", "image-png.svg", AsBytes("<svg xmlns='http://www.w3.org/2000/svg'/>"));
  enginetest::WriteFile(adw + "/16x16/mimetypes", "image-png.png", SolidPng(16, 16, {1, 2, 3}));
  ASSERT_EQ(symlink(adw.c_str(), (adw + "/loop").c_str()), 0);
  const char* old = std::getenv("XDG_DATA_DIRS");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_DIRS", root.c_str(), 1);
  EXPECT_EQ(IconFileFor("folder", 48), Wide(adw + "/48x48/places/folder.png"));
  EXPECT_EQ(IconFileFor("folder", 256), Wide(adw + "/512x512/places/folder.png"));
  EXPECT_EQ(IconFileFor("folder", 1024), Wide(adw + "/512x512/places/folder.png"));
  EXPECT_EQ(IconFileFor("image-png", 16), Wide(adw + "/16x16/mimetypes/image-png.png"));
  EXPECT_EQ(IconFileFor("image-png", 256), Wide(adw + "/scalable/mimetypes/image-png.svg"));
  // Not in the theme: the program's own icon of the kind.
  const std::wstring shipped = IconFileFor("application-zip", 256);
  EXPECT_TRUE(shipped.size() > 16 && shipped.compare(shipped.size() - 16, 16, L"tile_archive.svg") == 0);
  if (old) setenv("XDG_DATA_DIRS", saved.c_str(), 1);
  else unsetenv("XDG_DATA_DIRS");
}

}  // namespace
