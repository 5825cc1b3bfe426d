// What the first listing of an open hands on: the last view method is restored (the
// continuous strip before the two-page view, neither over an active grid), and the views,
// the browser and the folder watcher (it follows the listed folder) follow the new list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/app/app_context.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

using browser::BrowserWindow;
using views::DualView;
using views::WebtoonView;

namespace {

using enginetest::Wide;
using testwin::Pump;

class ListingFollowers : public testwin::ViewerWindowTest {};

TEST_F(ListingFollowers, TheFirstListingRestoresTheLastViewMethodOnce) {
  struct Row {
    bool webtoon, dual, grid;
    const char* restored;  // nullptr: nothing restored
    const char* line;
  } rows[] = {
      {true, true, false, "webtoon:960", "restore webtoon (last view method)"},
      {false, true, false, "dual:2", "restore dual mode=2 (last view method)"},
      {true, false, true, nullptr, nullptr},
      {false, false, false, nullptr, nullptr},
  };
  const std::string dir = testwin::MakeJpegFolder("listing-followers", 3);
  StartEngine();
  // The browser frame is open, so the listing reaches it.
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.webtoon) + std::to_string(row.dual) + std::to_string(row.grid));
    LogCapture log;
    auto& v = ctx->settings.values;
    v.WebtoonMode = row.webtoon;
    v.WebtoonWidth = 960;
    v.DualView = row.dual;
    v.DualMode = 2;
    v.WatchFolder = true;
    v.ShowFilmstrip = true;
    ctx->folderWatcher.Stop();
    ctx->opening.restoreViewMode = true;
    window::OpenFile(*ctx, Wide(dir), window::OpenIntent::User);
    ctx->gridView.active = row.grid;  // entered while the listing runs
    ASSERT_TRUE(Pump([&] { return ctx->nav.currentIndex == 0 && !ctx->opening.listOpenPending; }));
    EXPECT_FALSE(ctx->opening.restoreViewMode);
    EXPECT_EQ(ctx->dualView.publishedGeneration, ctx->dualView.listGeneration);
    EXPECT_TRUE(log.Has("remap kept=")) << log.Text();
    EXPECT_TRUE(log.Has("[browser] list-changed count=3"));
    EXPECT_EQ(ctx->folderWatcher.Folder(), Wide(dir));
    // The strip and the two-page view are entered for real.
    const bool strip = ctx->webtoonView.active;
    const int restores = (strip ? 1 : 0) + (ctx->dualView.active ? 1 : 0);
    EXPECT_EQ(restores, row.restored ? 1 : 0);
    if (row.restored && strip) {
      EXPECT_EQ("webtoon:" + std::to_string(ctx->webtoonView.width), row.restored);
    } else if (row.restored && ctx->dualView.active) {
      EXPECT_TRUE(log.Has("dual on mode=2 rtl=0")) << log.Text();
    } else if (row.restored) {
      ADD_FAILURE() << "restored " << row.restored << " but neither the strip nor the two-page view is on";
    }
    DualView::TurnOff(*ctx);
    if (row.line) EXPECT_TRUE(log.Has(row.line)) << log.Text();
    WebtoonView::AbortForFolderSwap(*ctx);
    ctx->gridView.active = false;
  }
}

}  // namespace
