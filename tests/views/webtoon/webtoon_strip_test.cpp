// The continuous strip of the real main window over the real engine: loading and stacking,
// keys, the state dump, widths and the window's place, list changes, Esc, the exit page, the
// copy target, eviction, device loss, pending jumps, re-anchoring and tiled uploads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/folders/folders.h"
#include "platform/gfx/device_context.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_residency.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using views::FilmStrip;
using views::WebtoonPage;
using views::WebtoonUpload;
using views::WebtoonView;

namespace {

using enginetest::Wide;
using testwin::Pump;

class WebtoonStrip : public testwin::ViewerWindowTest {
 protected:
  WebtoonView& V() { return ctx->webtoonView; }

  // n pages of pw x ph listed and the first shown.
  void OpenPages(int n, int pw, int ph) {
    Resize(800, 600);
    dir = testenv::MakeTempDir("webtoon");
    for (int i = 1; i <= n; ++i) enginetest::WriteFile(dir, testwin::JpegName(i), enginetest::MakeJpeg(pw, ph));
    StartEngine();
    window::OpenFile(*ctx, Path(0), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(0), 0));
    ASSERT_TRUE(Pump([&] { return static_cast<int>(ctx->fileList.Count()) == n; }));
  }

  std::wstring Path(int i) { return Wide(dir + "/" + testwin::JpegName(i + 1)); }

  // Enters the strip and renders until every page has arrived and nothing waits to upload.
  void EnterAndLoad(int width, int n) {
    WebtoonView::Enter(*ctx, width);
    ASSERT_TRUE(V().active);
    ASSERT_TRUE(Pump([&] {
      window::Render(*ctx);
      return static_cast<int>(V().pages.size()) == n && !ctx->engine->StripLoading() && V().uploads.empty();
    }));
  }

  std::map<std::string, std::string> Dump() {
    const std::string path = plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/xq-webtoon-state.txt";
    std::remove(path.c_str());
    SendMessageW(hwnd, window::kMsgTestWebtoonDump, 0, 0);
    std::map<std::string, std::string> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    order.clear();
    std::ifstream g(path);
    while (std::getline(g, line)) order.push_back(line.substr(0, line.find('=')));
    return out;
  }

  float ViewHeight() { return views::Current(*ctx).viewHeight; }

  void TearDown() override {
    WebtoonView::AbortForFolderSwap(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }

  std::string dir;
  std::vector<std::string> order;
};

TEST_F(WebtoonStrip, PagesStackInListOrderAndTheStateDumpHasEveryLine) {
  OpenPages(6, 400, 900);
  LogCapture log;
  EnterAndLoad(0, 6);
  const views::Geometry g = views::Current(*ctx);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(V().pages[static_cast<size_t>(i)].index, i);
    EXPECT_EQ(V().pages[static_cast<size_t>(i)].path, Path(i));
    EXPECT_EQ(V().pages[static_cast<size_t>(i)].width, 400.0f);
  }
  // Fit: the strip is the view width; six pages of 900 x (w / 400) with no gap.
  EXPECT_FLOAT_EQ(WebtoonView::MaxScroll(*ctx), 6 * 900 * g.stripWidth / 400 - g.viewHeight);
  auto d = Dump();
  const std::vector<std::string> want = {
      "active", "scrollY", "maxScroll", "clientW", "clientH", "layoutW", "layoutH", "viewW", "dpi",
      "navIndex", "fileCount", "items", "frontier", "stopped", "pendingTarget", "resident", "residentBytes",
      "budgetBytes", "reduced", "decodeWidth", "drawWidth", "pendingUploads", "asked", "blank", "evictions", "reloads"};
  EXPECT_EQ(order, want);
  EXPECT_EQ(d["active"], "1");
  EXPECT_EQ(d["items"], "6");
  EXPECT_EQ(d["fileCount"], "6");
  EXPECT_EQ(d["frontier"], "5");
  EXPECT_EQ(d["navIndex"], "0");
  EXPECT_EQ(d["decodeWidth"], "1024");
  EXPECT_EQ(d["drawWidth"], std::to_string(static_cast<int>(std::ceil(g.stripWidth))));
  EXPECT_GE(std::stoi(d["resident"]), 1);
  EXPECT_EQ(std::stoull(d["residentBytes"]), static_cast<unsigned long long>(V().residentBytes));
  EXPECT_EQ(std::stoull(d["budgetBytes"]), V().budgetBytes);
  EXPECT_TRUE(log.Has("webtoon enter width=0 start=0")) << log.Text();
  EXPECT_TRUE(log.Has("residency budget=")) << log.Text();
  EXPECT_TRUE(log.Has("decode-width=1024 near=3 screens upload-cap=8.0ms")) << log.Text();
}

// Two files whose names differ only in case are two pages: a decode that comes back for one
// (its index gone stale) finds its own page, not the other.
TEST_F(WebtoonStrip, PagesWhoseNamesDifferOnlyInCaseAreFoundEachByItsOwnPath) {
  Resize(800, 600);
  dir = testenv::MakeTempDir("webtoon");
  enginetest::WriteFile(dir, "Page.jpg", enginetest::MakeJpeg(400, 900));
  enginetest::WriteFile(dir, "page.jpg", enginetest::MakeJpeg(400, 600));
  StartEngine();
  window::OpenFile(*ctx, Wide(dir + "/page.jpg"), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 2 && ctx->shown.shownBitmap != nullptr; }));
  EnterAndLoad(0, 2);
  ASSERT_NE(V().pages[0].path, V().pages[1].path);
  for (int i = 0; i < 2; ++i) {
    const WebtoonPage& page = V().pages[static_cast<size_t>(i)];
    EXPECT_EQ(WebtoonView::FindPage(*ctx, page.index, page.path), i);
    EXPECT_EQ(WebtoonView::FindPage(*ctx, -1, page.path), i);
    EXPECT_EQ(page.height, page.path == Wide(dir + "/Page.jpg") ? 900.0f : 600.0f);
  }
}

TEST_F(WebtoonStrip, ScrollKeysMoveTheViewAndTheCentrePageBecomesCurrent) {
  OpenPages(5, 400, 900);
  EnterAndLoad(0, 5);
  const float vh = ViewHeight();
  EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, VK_NEXT, 0));
  EXPECT_FLOAT_EQ(V().scrollY, vh - 50);
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, VK_NEXT, 1));  // with a modifier it falls through
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, VK_NEXT, 2));
  EXPECT_FLOAT_EQ(V().scrollY, vh - 50);
  EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, VK_DOWN, 1));  // Ctrl+Down: one wheel line
  EXPECT_FLOAT_EQ(V().scrollY, vh - 50 + ctx->dpi * 100.0f / 96.0f);
  EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, VK_END, 0));
  EXPECT_FLOAT_EQ(V().scrollY, WebtoonView::MaxScroll(*ctx));
  EXPECT_EQ(ctx->nav.currentIndex, 4);
  EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, VK_HOME, 0));
  EXPECT_EQ(V().scrollY, 0.0f);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  // The page under the centre is current after a free scroll.
  const float pageH = 900 * views::Current(*ctx).stripWidth / 400;
  V().scrollY = 2.5f * pageH - vh / 2;
  EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, VK_DOWN, 1));
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, VK_RIGHT, 0));
}

TEST_F(WebtoonStrip, TheDumpNeverFollowsALinkPlantedAtItsName) {
  OpenPages(2, 100, 100);
  const std::string path = plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/xq-webtoon-state.txt";
  const std::string victim = testenv::MakeTempDir("webtoon-victim") + "/victim.txt";
  {
    std::ofstream f(victim);
    f << "keep";
  }
  std::remove(path.c_str());
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  SendMessageW(hwnd, window::kMsgTestWebtoonDump, 0, 0);
  std::ifstream f(victim);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep");
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::remove(path.c_str());
  // Without a link the dump is written, private to the user.
  SendMessageW(hwnd, window::kMsgTestWebtoonDump, 0, 0);
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(WebtoonStrip, WidthStepsAndTheWindowFittedAroundAFixedWidth) {
  OpenPages(3, 400, 900);
  struct Row {
    int from;
    bool wider;
    int to;
  } rows[] = {{700, true, 800}, {700, false, 700}, {0, false, 800}, {0, true, 0},   {800, true, 0},
              {800, false, 760}, {780, false, 640}, {760, false, 640}, {640, true, 760}, {500, false, 500}};
  V().active = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.from) + (r.wider ? " wider" : " narrower"));
    V().width = r.from;
    WebtoonView::StepWidth(*ctx, r.wider);
    EXPECT_EQ(V().width, r.to);
  }
  V().active = false;
  // Entering at 760 centres a window of 780 plus the film-strip reserve on the work area.
  LogCapture log;
  WebtoonView::Enter(*ctx, 760);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
  const RECT work = info.rcWork;
  const int reserve = static_cast<int>(FilmStrip::RightInsetForContentWidth(*ctx, 780));
  RECT rc{};
  ASSERT_TRUE(Pump([&] {
    GetWindowRect(hwnd, &rc);
    return rc.right - rc.left == 780 + reserve;
  }));
  EXPECT_EQ(rc.left, work.left + (work.right - work.left - 780 - reserve) / 2);
  EXPECT_EQ(rc.top, work.top + 40);
  EXPECT_EQ(rc.bottom - rc.top, work.bottom - work.top - 80);
  EXPECT_TRUE(log.Has("win-enter first-use (keep current rect)")) << log.Text();
  // Leaving stores the mode's rectangle and gives the window its old one back.
  LogCapture exitLog;
  WebtoonView::Exit(*ctx);
  EXPECT_FALSE(V().active);
  EXPECT_EQ(ctx->settings.values.WebtoonWindowW, 780 + reserve);
  EXPECT_TRUE(exitLog.Has("win-exit flush (")) << exitLog.Text();
  EXPECT_TRUE(exitLog.Has("win-exit restore (")) << exitLog.Text();
  EXPECT_TRUE(exitLog.Has("webtoon exit idx=0")) << exitLog.Text();
  // The next entry takes the remembered rectangle.
  LogCapture againLog;
  WebtoonView::Enter(*ctx, 0);
  EXPECT_TRUE(againLog.Has("win-enter apply (")) << againLog.Text();
}

TEST_F(WebtoonStrip, ListChangesResumeAtTheKeptPageOrItsIndex) {
  OpenPages(5, 400, 900);
  EnterAndLoad(0, 5);
  const float pageH = 900 * views::Current(*ctx).stripWidth / 400;
  V().scrollY = 3.5f * pageH - ViewHeight() / 2;
  LogCapture log;
  WebtoonView::SuspendForListMutation(*ctx);
  EXPECT_TRUE(V().suspended);
  EXPECT_TRUE(V().pages.empty());
  EXPECT_EQ(V().keptPath, Path(3));
  // Copy while suspended waits for the rebuild.
  std::wstring page;
  int w = 0, h = 0;
  EXPECT_EQ(WebtoonView::PageForCopy(*ctx, page, w, h), 1);
  WebtoonView::RebuildAfterListMutation(*ctx);
  EXPECT_FALSE(V().suspended);
  EXPECT_EQ(ctx->nav.currentIndex, 3);
  EXPECT_EQ(V().entryStart, 3);
  EXPECT_TRUE(log.Has("list-mutation rebuild resume=3 count=5")) << log.Text();
  EXPECT_TRUE(log.Has("list-mutation stop keep=")) << log.Text();
  // The entry scroll lands on the kept page once it has arrived.
  ASSERT_TRUE(Pump([&] {
    window::Render(*ctx);
    return V().pages.size() == 5 && V().entryStart < 0;
  }));
  EXPECT_EQ(WebtoonView::PageAtViewCenter(*ctx)->index, 3);
  // A kept page that left the list resumes at the current index, clamped to the list.
  WebtoonView::SuspendForListMutation(*ctx);
  V().keptPath = Path(0) + L".gone";
  ctx->nav.currentIndex = 9;
  WebtoonView::RebuildAfterListMutation(*ctx);
  EXPECT_EQ(ctx->nav.currentIndex, 4);
}

TEST_F(WebtoonStrip, EscStopsOnlyWhileLoadingAndExitResyncsToTheCentrePage) {
  OpenPages(4, 400, 900);
  EnterAndLoad(0, 4);
  EXPECT_FALSE(WebtoonView::StopLoading(*ctx));  // everything has arrived
  // The current entry's page is off screen and nothing is pending: the centre page wins.
  WebtoonView::OnScrollKey(*ctx, VK_END, 0);
  window::Render(*ctx);
  ctx->nav.currentIndex = 0;
  LogCapture log;
  WebtoonView::Exit(*ctx);
  EXPECT_TRUE(log.Has("-> resync now=3")) << log.Text();
  EXPECT_EQ(ctx->nav.currentIndex, 3);
  EXPECT_TRUE(log.Has("webtoon exit idx=3")) << log.Text();
}

TEST_F(WebtoonStrip, CopyTakesTheShownPageAtItsLayoutSize) {
  OpenPages(3, 400, 900);
  EnterAndLoad(0, 3);
  std::wstring page;
  int w = 0, h = 0;
  EXPECT_EQ(WebtoonView::PageForCopy(*ctx, page, w, h), 0);
  EXPECT_EQ(page, Path(0));
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 900);
  // Off screen with nothing pending: re-synchronised to the centre page.
  WebtoonView::OnScrollKey(*ctx, VK_END, 0);
  ctx->nav.currentIndex = 0;
  EXPECT_EQ(WebtoonView::PageForCopy(*ctx, page, w, h), 0);
  EXPECT_EQ(page, Path(2));
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  V().active = false;
  EXPECT_EQ(WebtoonView::PageForCopy(*ctx, page, w, h), 2);
  EXPECT_TRUE(page.empty());
  V().active = true;
}

TEST_F(WebtoonStrip, FarPagesAreEvictedVisibleOnesNeverAndDeviceLossAsksNearPagesAgain) {
  OpenPages(12, 400, 900);
  EnterAndLoad(0, 12);
  // A budget below one page: the far pages go, the visible ones stay even above the budget.
  V().budgetBytes = 1 * views::kMiB;
  LogCapture log;
  WebtoonView::UpdateResidency(*ctx, false);
  const views::Geometry g = views::Current(*ctx);
  size_t residentFar = 0, residentVisible = 0;
  for (size_t i = 0; i < V().pages.size(); ++i) {
    if (V().pages[i].tiles.empty()) continue;
    if (V().distance[i] > views::NearDistance(g)) ++residentFar;
    if (V().distance[i] == 0) ++residentVisible;
  }
  EXPECT_EQ(residentFar, 0u);
  EXPECT_GE(residentVisible, 1u);
  EXPECT_GT(V().evictions, 0u);
  // A new device: every bitmap goes and the near pages are asked for again.
  V().budgetBytes = 512 * views::kMiB;
  V().deviceGeneration = ctx->gfx.deviceGeneration + 7;
  WebtoonView::UpdateResidency(*ctx, false);
  WebtoonView::CheckDeviceLost(*ctx);
  EXPECT_EQ(V().residentBytes, 0u);
  for (const WebtoonPage& p : V().pages) EXPECT_TRUE(p.tiles.empty());
  WebtoonView::UpdateResidency(*ctx, false);
  int asked = 0;
  for (const WebtoonPage& p : V().pages) asked += p.asked ? 1 : 0;
  EXPECT_GE(asked, 1);
  EXPECT_LE(asked, 12);
  EXPECT_TRUE(log.Has("device-lost drop items=")) << log.Text();
  EXPECT_TRUE(log.Has("reload-ask n=")) << log.Text();
  EXPECT_TRUE(log.Has("evict idx=")) << log.Text();
  // The re-decodes come back and fill the pages again.
  ASSERT_TRUE(Pump([&] {
    WebtoonView::ProcessLoadedPages(*ctx);
    window::Render(*ctx);
    return !V().pages[0].tiles.empty();
  }));
  EXPECT_GT(V().reloads, 0u);
}

TEST_F(WebtoonStrip, AJumpBeyondTheLoadedPagesWaitsFollowsAndLands) {
  OpenPages(3, 400, 900);
  EnterAndLoad(0, 3);
  // Pretend more pages are coming: the jump waits at the frontier.
  V().moreBuffered = true;
  LogCapture log;
  WebtoonView::NavigateToPage(*ctx, 5, 2);
  EXPECT_EQ(V().pendingTarget, 5);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  EXPECT_TRUE(V().statusShown);
  // A new last page below the target is followed; the target stays.
  WebtoonPage extra = V().pages.back();
  extra.tiles.clear();
  extra.residentBytes = 0;
  extra.index = 3;
  V().pages.push_back(extra);
  WebtoonView::ResolvePendingTarget(*ctx, true);
  EXPECT_EQ(ctx->nav.currentIndex, 3);
  EXPECT_EQ(V().pendingTarget, 5);
  // The target arrives.
  extra.index = 5;
  V().pages.push_back(extra);
  WebtoonView::ResolvePendingTarget(*ctx, true);
  EXPECT_EQ(ctx->nav.currentIndex, 5);
  EXPECT_EQ(V().pendingTarget, -1);
  // A user scroll cancels a waiting jump.
  WebtoonView::NavigateToPage(*ctx, 9, 5);
  EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, VK_UP, 0));
  EXPECT_EQ(V().pendingTarget, -1);
  V().pages.resize(3);
  V().moreBuffered = false;
  // After Esc (nothing coming) a jump goes to the last loaded page.
  V().stopped = true;
  WebtoonView::NavigateToPage(*ctx, 9, 2);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  EXPECT_EQ(V().pendingTarget, -1);
  EXPECT_TRUE(log.Has("stopped clamp target=9 frontier=2")) << log.Text();
  EXPECT_TRUE(log.Has("nav-pending cancel target=9 (user scroll)")) << log.Text();
  EXPECT_TRUE(log.Has("nav-pending resolve target=5 -> idx=5")) << log.Text();
  EXPECT_TRUE(log.Has("nav-pending target=5 frontier=2")) << log.Text();
}

TEST_F(WebtoonStrip, AWidthChangeKeepsThePointAtTheCentre) {
  OpenPages(4, 400, 900);
  EnterAndLoad(0, 4);
  const float oldW = 700, newW = 500, oldH = 500, newH = 500;
  // The centre 30 % into page 1 of the old layout.
  const float oldPage = 900 * oldW / 400, newPage = 900 * newW / 400;
  V().scrollY = oldPage + 0.3f * oldPage - oldH / 2;
  WebtoonView::ReanchorAfterResize(*ctx, oldW, newW, oldH, newH, false);
  EXPECT_NEAR(V().scrollY + newH / 2, newPage + 0.3f * newPage, 0.01f);
  // At the top the view stays at the top.
  V().scrollY = 0;
  WebtoonView::ReanchorAfterResize(*ctx, oldW, newW, oldH, newH, false);
  EXPECT_EQ(V().scrollY, 0.0f);
  // A fixed width is not re-anchored.
  V().width = 640;
  V().scrollY = 100;
  WebtoonView::ReanchorAfterResize(*ctx, oldW, newW, oldH, newH, false);
  EXPECT_EQ(V().scrollY, 100.0f);
  V().width = 0;
}

TEST_F(WebtoonStrip, ATallPageUploadsInBandsOfTheMaximumBitmapSize) {
  OpenPages(1, 100, 100);
  V().active = true;
  WebtoonPage page;
  page.index = 0;
  page.path = Path(0);
  page.width = 200;
  page.height = 30000;
  WebtoonUpload up;
  up.index = 0;
  up.path = Path(0);
  up.image = enginetest::Picture(200, 30000, 200, 30000);
  LogCapture log;
  ASSERT_TRUE(WebtoonView::UploadPage(*ctx, page, up));
  ASSERT_EQ(page.tiles.size(), 2u);
  EXPECT_EQ(page.tiles[0].height, 16384.0f);
  EXPECT_EQ(page.tiles[1].height, 13616.0f);
  EXPECT_EQ(page.residentBytes, 200ull * 30000 * 4);
  EXPECT_TRUE(log.Has("tiled idx=0 200x30000 tiles=2")) << log.Text();
  // Wider than a bitmap may be: refused, the page keeps what it had.
  WebtoonUpload wide;
  wide.index = 0;
  wide.path = Path(0);
  wide.image = enginetest::Picture(16385, 2, 16385, 2);
  EXPECT_FALSE(WebtoonView::UploadPage(*ctx, page, wide));
  EXPECT_EQ(page.tiles.size(), 2u);
  WebtoonView::ReleasePageTiles(*ctx, page);
  V().active = false;
  V().residentBytes = 0;
}

}  // namespace

namespace {

TEST_F(WebtoonStrip, NavigationBeyondTheLoadedPagesWaitsAndLandsWhenThePageArrives) {
  OpenPages(30, 200, 400);
  LogCapture log;
  WebtoonView::Enter(*ctx, 0);
  // Without the window's pump the loader waits a few pages ahead: take what is ready.
  for (int i = 0; i < 2000 && V().pages.empty(); ++i) {
    WebtoonView::ProcessLoadedPages(*ctx);
    usleep(2000);
  }
  ASSERT_FALSE(V().pages.empty());
  ASSERT_TRUE(ctx->engine->StripLoading());
  const int frontier = V().pages.back().index;
  commands::NavigateTo(*ctx, 25);
  EXPECT_EQ(V().pendingTarget, 25);
  EXPECT_EQ(ctx->nav.currentIndex, frontier);
  // The pages arrive; the jump lands on its entry.
  ASSERT_TRUE(Pump([&] {
    window::Render(*ctx);
    return V().pendingTarget < 0;
  }));
  EXPECT_EQ(ctx->nav.currentIndex, 25);
  EXPECT_EQ(WebtoonView::PageAtViewCenter(*ctx)->index >= 24, true);
  // Next within the loaded pages scrolls to the page at once.
  ASSERT_TRUE(Pump([&] {
    window::Render(*ctx);
    return V().pages.size() == 30;
  }));
  commands::NavigateTo(*ctx, 3);
  commands::NavigateBy(*ctx, 1);
  EXPECT_EQ(ctx->nav.currentIndex, 4);
  EXPECT_EQ(V().pendingTarget, -1);
  EXPECT_TRUE(log.Has("nav-pending target=25 frontier=")) << log.Text();
  EXPECT_TRUE(log.Has("nav-pending resolve target=25 -> idx=25")) << log.Text();
}

}  // namespace

namespace {

TEST_F(WebtoonStrip, WidePagesDecodeReducedButLayOutAtTheirSourceSize) {
  OpenPages(2, 2400, 3000);
  LogCapture log;
  EnterAndLoad(0, 2);
  for (const WebtoonPage& p : V().pages) {
    EXPECT_EQ(p.width, 2400.0f);
    EXPECT_EQ(p.height, 3000.0f);
    EXPECT_LT(p.bitmapWidth, 2400u);  // decoded near the strip width
  }
  auto d = Dump();
  EXPECT_EQ(d["reduced"], std::to_string(std::stoi(d["resident"])));
  EXPECT_GE(std::stoi(d["reduced"]), 1);
  EXPECT_TRUE(log.Has("upload idx=0 src=2400x3000 -> ")) << log.Text();
}

TEST_F(WebtoonStrip, TheScrollBarAndTheStatusPanelFollowTheStrip) {
  OpenPages(3, 400, 900);
  EnterAndLoad(0, 3);
  window::Render(*ctx);
  const views::Geometry g = views::Current(*ctx);
  const float dip = ctx->dpi / 96.0f;
  const plat::gfx::RectF r = V().scrollbarRect;
  EXPECT_FLOAT_EQ(r.right, g.viewWidth);
  EXPECT_FLOAT_EQ(r.left, g.viewWidth - 30 * dip);
  EXPECT_FLOAT_EQ(r.top, g.titleBand + 8 * dip);
  EXPECT_FLOAT_EQ(r.bottom - r.top, g.viewHeight - 16 * dip);
  // Loading is over: the panel fades 500 ms after its first paint, 1500 ms after an Esc stop.
  ASSERT_NE(V().statusFadeStartTick, 0u);
  V().statusFadeStartTick = GetTickCount() - 600;
  V().stopped = true;
  window::Render(*ctx);
  EXPECT_TRUE(V().statusShown);
  V().stopped = false;
  window::Render(*ctx);
  EXPECT_FALSE(V().statusShown);
  // A strip shorter than the view has no bar, and a hand drag does not move it.
  V().width = 40;
  window::Render(*ctx);
  EXPECT_EQ(WebtoonView::MaxScroll(*ctx), 0.0f);
  EXPECT_EQ(V().scrollbarRect.right, 0.0f);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
  EXPECT_TRUE(V().handDragging);
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
  EXPECT_EQ(V().scrollY, 0.0f);
  EXPECT_FALSE(V().handDragging);
}

}  // namespace

namespace {

TEST_F(WebtoonStrip, TheModeCommandEntersAtTheRememberedWidthAndTheWidthEntriesSetIt) {
  OpenPages(3, 400, 900);
  ctx->settings.values.WebtoonWindowMemory = false;
  V().width = 640;
  EXPECT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kWebtoonToggle));
  EXPECT_TRUE(V().active);
  EXPECT_EQ(V().width, 640);
  const struct {
    unsigned id;
    int width;
  } rows[] = {{cmdid::kWebtoon800, 800}, {cmdid::kWebtoon100, 0}, {cmdid::kWebtoon760, 760}, {cmdid::kWebtoon640, 640}};
  for (const auto& r : rows) {
    EXPECT_TRUE(commands::ExecuteCommand(*ctx, r.id));
    EXPECT_TRUE(V().active);
    EXPECT_EQ(V().width, r.width);
  }
  EXPECT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kWebtoonToggle));
  EXPECT_FALSE(V().active);
  // Back at the current entry, shown normally.
  EXPECT_TRUE(Shows(Path(ctx->nav.currentIndex), ctx->nav.currentIndex));
}

}  // namespace

namespace {

TEST_F(WebtoonStrip, PendingUploadsAtTheirCapStopTakingPagesUntilTheQueueDrains) {
  OpenPages(8, 200, 400);
  WebtoonView::Enter(*ctx, 0);
  // 128 MiB waiting to upload for a page of the strip.
  WebtoonPage first;
  first.index = -1;
  first.path = L"first";
  first.width = 4096;
  first.height = 8192;
  V().pages.push_back(first);
  WebtoonUpload big;
  big.index = -1;
  big.path = L"first";
  big.image = enginetest::Picture(4096, 8192, 4096, 8192);
  V().pendingUploadBytes = static_cast<uint64_t>(big.image.stride) * big.image.height;
  ASSERT_EQ(V().pendingUploadBytes, views::kPendingUploadCap);
  V().uploads.push_back(std::move(big));
  WebtoonView::ProcessLoadedPages(*ctx);
  EXPECT_EQ(V().pages.size(), 1u);  // no page was taken
  EXPECT_TRUE(V().moreBuffered);
  // The pass uploaded the waiting page; the next pumps take the pages.
  EXPECT_TRUE(V().uploads.empty());
  EXPECT_EQ(V().pendingUploadBytes, 0u);
  ASSERT_TRUE(Pump([&] {
    window::Render(*ctx);
    return V().pages.size() == 9;
  }));
}

}  // namespace
