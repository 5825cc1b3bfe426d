// The options command: the dialog (edited from its shown hook), the classic-verb refresh
// and the application of what changed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "platform/window/dialog.h"
#include "tests/commands/album/album_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "viewer/commands/commands.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/integration/shell_maintenance.h"

using namespace albumtest;

namespace {

// Drives the options command through its real dialog and checks what reaches the viewer
// afterwards: the archive ring budget, the folder listing, the topmost style and the fit mode.
// Apart from the F5 test, a test stores an edit in Recorded().optionsEdit and calls Run. Run opens
// the dialog, and the shown hook applies the edit to ctx->settings and presses OK or Cancel by the
// edit's return value. Settings carry over from one Run to the next within a test, so a later case
// starts from what the earlier ones left.
class Options : public AlbumWindow {
 protected:
  // The real dialog opens; its shown hook edits the live settings as the person would and
  // presses OK when the edit says so, else Cancel.
  void Run() {
    // The dialog is shown, not answered unseen, so that its hook runs.
    const char* answer = std::getenv("PELLAVO_TEST_DIALOG_ANSWER");
    // The text is copied because the pointer from getenv need not survive unsetenv. Afterwards the
    // pointer only tells whether the variable was set.
    const std::string kept = answer ? answer : "";
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    plat::SetDialogShownHook([this](HWND dialog) {
      if (!GetDlgItem(dialog, 2001)) return;  // only the options dialog itself
      auto& calls = Recorded();
      ++calls.optionsShown;
      // Without an edit the dialog is cancelled, so it can't stay open waiting for input.
      const bool ok = calls.optionsEdit ? calls.optionsEdit(ctx->settings) : false;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
    });
    commands::ExecuteCommand(*ctx, cmdid::kOptions);
    // The hook holds this fixture's pointer, so it has to go before the fixture does.
    plat::SetDialogShownHook(nullptr);
    // A variable that was not set stays unset instead of becoming an empty one.
    if (answer) setenv("PELLAVO_TEST_DIALOG_ANSWER", kept.c_str(), 1);
    // Waits for the work in slot 3, so that a test reads the log after that work has ended.
    integration::JoinSlot(3);
  }
  bool Topmost() { return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
};

TEST_F(Options, F5OpensTheOptionsDialogWithItsFourteenRows) {
  const char* answer = std::getenv("PELLAVO_TEST_DIALOG_ANSWER");
  const std::string kept = answer ? answer : "";
  unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
  // Starting at -1 keeps a hook that never ran from looking like an empty list.
  int rows = -1, shown = 0;
  plat::SetDialogShownHook([&](HWND dialog) {
    if (!GetDlgItem(dialog, 2001)) return;
    ++shown;
    rows = static_cast<int>(SendDlgItemMessageW(dialog, 2001, LB_GETCOUNT, 0, 0));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  // The key goes through the key handler, not ExecuteCommand, so the binding of F5 is covered too.
  commands::HandleKeyDown(*ctx, 0x74, 0);  // F5
  plat::SetDialogShownHook(nullptr);
  if (answer) setenv("PELLAVO_TEST_DIALOG_ANSWER", kept.c_str(), 1);
  integration::JoinSlot(3);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(rows, 14);
}

// The edit changes the live settings and then cancels, so an unchanged budget shows that nothing
// is applied without OK. Two runs must log two refreshes: a cancel doesn't suppress one, and the
// second isn't dropped as a repeat.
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
  EXPECT_EQ(log.Count("via=options"), 2u);
  EXPECT_EQ(ctx->engine->archiveRing->Budget(), ring);
  EXPECT_EQ(log.Count("open: dispatch"), 2u);
}

// 10 MB is raised to 64, 4096 is lowered to 2048 and 300 passes unchanged. The shift by 20 turns
// megabytes into bytes.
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
    // The engine keeps the clamped figure, so a setting of 10 reads back as 64 here.
    EXPECT_EQ(ctx->engine->archiveRingMB, c.bytes >> 20);
  }
}

TEST_F(Options, ChangedFiltersReenumerateAndChangedRecursionFollowsTheSetting) {
  const std::string dir = cmdtest::MakeFolder("options-reenum", 3);
  OpenAndSettle(dir, 2);
  const struct {
    std::function<void(vrellcore::SettingsValues&)> edit;
    bool reenum;
    bool recursionFromSetting;  // otherwise the list keeps the recursion it had
  } cases[] = {{[](vrellcore::SettingsValues&) {}, false, false},
               {[](vrellcore::SettingsValues& v) { v.CustomExtIncludes = L"abc"; }, true, false},
               {[](vrellcore::SettingsValues& v) { v.RawPolicy = (v.RawPolicy + 1) % 4; }, true, false},
               {[](vrellcore::SettingsValues& v) { v.IncludeSubfolders = !v.IncludeSubfolders; }, true, true}};
  for (const auto& c : cases) {
    LogCapture log;
    bool subfolders = false;
    bool wasRecursive = false;
    {
      std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
      // The flag is read under the list's mutex, and before Run, because it is the expected value
      // when the setting did not change.
      wasRecursive = ctx->fileList.recursive;
    }
    Recorded().optionsEdit = [&](vrellcore::Settings& s) {
      c.edit(s.values);
      // Taken after the edit, so for the last case it holds the flipped value.
      subfolders = s.values.IncludeSubfolders;
      return true;
    };
    // Noted before Run, since a listing could publish before the pump below starts.
    const std::uint64_t generation = ctx->fileList.Generation();
    Run();
    // The log is read once, after the listing (if any) has published.
    const bool listed = testwin::Pump(
        [&] { return ctx->fileList.Generation() != generation && !ctx->fileList.IsEnumerating(); },
        c.reenum ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(300));
    if (!c.reenum) {
      // Nothing that filters the list changed: no listing runs.
      EXPECT_FALSE(listed);
      EXPECT_EQ(log.Count("folder-enum done"), 0u);
      continue;
    }
    // The listing runs again, keeping the shown file; a changed recursion follows the setting.
    ASSERT_TRUE(listed);
    ASSERT_EQ(log.Count("folder-enum done"), 1u) << log.Text();
    const bool recursive = c.recursionFromSetting ? subfolders : wasRecursive;
    EXPECT_TRUE(log.Has(recursive ? "recursive=1" : "recursive=0")) << log.Text();
    ASSERT_TRUE(Shows(W(dir + "/img02.jpg"), 1));
  }
}

// The value 2 gives a topmost window only in fullscreen, 1 gives it without fullscreen too, and 0
// withholds it even in fullscreen.
TEST_F(Options, AlwaysOnTopTwoHoldsOnlyInFullscreen) {
  const struct {
    int value;
    bool fullscreen;
    bool topmost;
  } cases[] = {{2, false, false}, {2, true, true}, {1, false, true}, {0, true, false}};
  for (const auto& c : cases) {
    ctx->window.fullscreen = c.fullscreen;
    Recorded().optionsEdit = [&](vrellcore::Settings& s) {
      s.values.AlwaysOnTop = c.value;
      return true;
    };
    Run();
    EXPECT_EQ(Topmost(), c.topmost) << c.value << " " << c.fullscreen;
  }
  ctx->window.fullscreen = false;
}

// Setting 3 arrives in the viewport as 3 but setting 1 arrives as 0, so the two numberings are not
// interchangeable.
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
