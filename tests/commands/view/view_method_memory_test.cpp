// The view method outlives the program: RunApp on one folder, switched to the smart two-page
// view and quit, leaves DualView and DualMode in the settings tree; RunApp again on another
// folder opens it in that two-page view with that mode; every open writes the shown view
// method as well. The program's runs are watched from a timer on the UI thread, since the
// window's state lives on RunApp's stack.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "core/base/regsettings.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_ticker.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/app/run_app.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/dual_view.h"

using app::AppContext;
using app::RunApp;
using views::DualView;

namespace {

using enginetest::Wide;

// The update check of the start-up is throttled for 720 minutes after its stamp.
void StampUpdateCheckNow() {
  constexpr std::uint64_t kUnixEpochIn1601Minutes = 11644473600ull / 60;
  const std::uint64_t minutes = static_cast<std::uint64_t>(std::time(nullptr)) / 60 + kUnixEpochIn1601Minutes;
  regsettings::WriteDword(L"LastAutoUpdateCheck", static_cast<DWORD>(minutes));
}

// Runs the program on `folder`; once its first entry is on screen and the start's restore of
// the view method is spent, `onShown` runs on the UI thread and the window is closed.
// False when that never happened within 20 s.
bool RunOn(const std::string& folder, const std::function<void(AppContext&)>& onShown) {
  UnregisterClassW(L"PellavoStd", nullptr);
  bool seen = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  testenv::UiTicker watcher(5, [&] {
    HWND hwnd = FindWindowW(L"PellavoStd", nullptr);
    AppContext* ctx = hwnd ? reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
    const bool late = std::chrono::steady_clock::now() > limit;
    const bool ready = ctx && ctx->nav.currentIndex == 0 && !ctx->opening.anchorWait && !ctx->shownPath.empty() &&
                       !ctx->opening.restoreViewMode && ctx->fileList.Count() > 1;
    if (!ready && !late) return;
    watcher.Stop();
    if (ready) {
      onShown(*ctx);
      seen = true;
    }
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  });
  std::wstring cmdLine = L"\"" + Wide(folder) + L"\"";
  const int rc = RunApp(nullptr, cmdLine.data(), SW_SHOW, perf::NowMs());
  EXPECT_EQ(rc, 0);
  return seen;
}

TEST(ViewMethodMemory, QuitInTheSmartTwoPageViewAndTheNextBookOpensInIt) {
  testenv::EnsureQtApp();
  StampUpdateCheckNow();
  // A start with no two-page view remembered.
  ASSERT_TRUE(regsettings::WriteDword(L"DualView", 0));
  ASSERT_TRUE(regsettings::WriteDword(L"DualMode", 0));
  ASSERT_TRUE(regsettings::WriteDword(L"RememberViewMode", 1));
  const std::string first = testwin::MakeJpegFolder("viewmethod-first", 4);
  const std::string second = testwin::MakeJpegFolder("viewmethod-second", 4);

  bool dualAtQuit = false;
  ASSERT_TRUE(RunOn(first, [&](AppContext& ctx) {
    ASSERT_FALSE(ctx.dualView.active) << "nothing to restore at the first start";
    commands::ExecuteCommand(ctx, cmdid::kDualSmartLtr);
    dualAtQuit = ctx.dualView.active && ctx.dualView.mode == 2;
  }));
  ASSERT_TRUE(dualAtQuit);
  DWORD dual = 9, mode = 9;
  ASSERT_TRUE(regsettings::ReadDword(L"DualView", dual));
  ASSERT_TRUE(regsettings::ReadDword(L"DualMode", mode));
  EXPECT_EQ(dual, 1u);
  EXPECT_EQ(mode, 2u) << "the mode is written with the view method";

  enginetest::LogCapture log;
  bool active = false;
  std::uint32_t openedMode = 9;
  ASSERT_TRUE(RunOn(second, [&](AppContext& ctx) {
    active = ctx.dualView.active;
    openedMode = ctx.dualView.mode;
  }));
  EXPECT_TRUE(active) << log.Text();
  EXPECT_EQ(openedMode, 2u);
  EXPECT_TRUE(log.Has("restore dual mode=2 (last view method)")) << log.Text();
  ASSERT_TRUE(regsettings::WriteDword(L"DualView", 0));
}

class ViewMethodOnOpen : public testwin::ViewerWindowTest {};

TEST_F(ViewMethodOnOpen, OpeningAnotherFolderWritesTheTwoPageModeShown) {
  const std::string first = testwin::MakeJpegFolder("viewmethod-open-a", 3);
  const std::string second = testwin::MakeJpegFolder("viewmethod-open-b", 3);
  StartEngine();
  OpenAndSettle(first, 1);
  DualView::Toggle(*ctx, 1);
  ASSERT_TRUE(ctx->dualView.active);
  auto& v = ctx->settings.values;
  v.DualView = false;
  v.DualMode = 0;  // what the settings held before the view was chosen
  ASSERT_TRUE(regsettings::WriteDword(L"DualMode", 0));
  OpenAndSettle(second, 1);
  EXPECT_TRUE(v.DualView);
  EXPECT_EQ(v.DualMode, 1);
  DWORD mode = 9;
  ASSERT_TRUE(regsettings::ReadDword(L"DualMode", mode));
  EXPECT_EQ(mode, 1u);
  DualView::TurnOff(*ctx);
  ASSERT_TRUE(regsettings::WriteDword(L"DualView", 0));
}

}  // namespace
