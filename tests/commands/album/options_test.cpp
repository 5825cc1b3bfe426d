// The options command: the dialog (a double that edits the settings), the classic-verb refresh
// and the application of what changed.
#include <gtest/gtest.h>

#include <string>

#include "tests/commands/album/album_fixture.h"
#include "tests/support/log_capture.h"
#include "viewer/commands/commands.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/integration/shell_maintenance.h"

using namespace albumtest;

namespace {

class Options : public AlbumWindow {
 protected:
  void Run() {
    commands::ExecuteCommand(*ctx, cmdid::kOptions);
    shellmaint::JoinSlot(3);
  }
  bool Topmost() { return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
};

TEST_F(Options, ACancelledDialogRefreshesTheVerbsAndChangesNothing) {
  LogCapture log;
  Recorded().optionsEdit = [](vrellcore::Settings& s) {
    s.values.ArchiveRingMB = 1000;
    s.values.CustomExtIncludes = L"foo";
    return false;
  };
  const std::uint64_t ring = ctx->engine->archiveRing->Budget();
  Run();
  Run();
  EXPECT_EQ(Recorded().optionsShown, 2);
  EXPECT_EQ(Recorded().classicVerbRuns, 2);
  EXPECT_TRUE(Recorded().reenums.empty());
  EXPECT_EQ(ctx->engine->archiveRing->Budget(), ring);
  EXPECT_EQ(log.Count("open: dispatch"), 2u);
}

TEST_F(Options, TheArchiveRingBudgetIsClampedIntoItsRange) {
  const struct {
    int mb;
    std::uint64_t bytes;
  } cases[] = {{10, 64ull << 20}, {4096, 2048ull << 20}, {300, 300ull << 20}};
  for (const auto& c : cases) {
    Recorded().optionsEdit = [&](vrellcore::Settings& s) {
      s.values.ArchiveRingMB = c.mb;
      return true;
    };
    Run();
    EXPECT_EQ(ctx->engine->archiveRing->Budget(), c.bytes) << c.mb;
    EXPECT_EQ(ctx->engine->archiveRingMB, c.bytes >> 20);
  }
}

TEST_F(Options, ChangedFiltersReenumerateAndChangedRecursionFollowsTheSetting) {
  const struct {
    std::function<void(vrellcore::SettingsValues&)> edit;
    int reenums;
    int recurse;
  } cases[] = {{[](vrellcore::SettingsValues&) {}, 0, -1},
               {[](vrellcore::SettingsValues& v) { v.CustomExtIncludes = L"abc"; }, 1, 2},
               {[](vrellcore::SettingsValues& v) { v.RawPolicy = (v.RawPolicy + 1) % 4; }, 1, 2},
               {[](vrellcore::SettingsValues& v) { v.IncludeSubfolders = !v.IncludeSubfolders; }, 1, 0}};
  for (const auto& c : cases) {
    Recorded().reenums.clear();
    Recorded().optionsEdit = [&](vrellcore::Settings& s) {
      c.edit(s.values);
      return true;
    };
    Run();
    ASSERT_EQ(static_cast<int>(Recorded().reenums.size()), c.reenums);
    if (c.reenums) {
      EXPECT_EQ(Recorded().reenums[0].first, L"");
      EXPECT_EQ(Recorded().reenums[0].second, c.recurse);
    }
  }
}

TEST_F(Options, AlwaysOnTopTwoHoldsOnlyInFullscreen) {
  const struct {
    int value;
    bool fullscreen;
    bool topmost;
  } cases[] = {{2, false, false}, {2, true, true}, {1, false, true}, {0, true, false}};
  for (const auto& c : cases) {
    ctx->fullscreen = c.fullscreen;
    Recorded().optionsEdit = [&](vrellcore::Settings& s) {
      s.values.AlwaysOnTop = c.value;
      return true;
    };
    Run();
    EXPECT_EQ(Topmost(), c.topmost) << c.value << " " << c.fullscreen;
  }
  ctx->fullscreen = false;
}

TEST_F(Options, ChangedFitModeClearsTheRegionZoomAndSetsTheViewport) {
  LogCapture log;
  Recorded().optionsEdit = [](vrellcore::Settings& s) {
    s.values.FitMode = 3;
    return true;
  };
  Run();
  EXPECT_EQ(ctx->viewport.fitMode, 3u);
  EXPECT_TRUE(log.Has("fit-mode 3 (options)"));
  Recorded().optionsEdit = [](vrellcore::Settings& s) {
    s.values.FitMode = 1;
    return true;
  };
  Run();
  EXPECT_EQ(ctx->viewport.fitMode, 0u);
}

}  // namespace
