// The program's own start in this process: RunApp given a folder whose first entry is an
// animated picture shows it and plays its animation, the animation decoder being the
// test's at the animation entry. The test watches from a timer on the UI thread, since
// the window's state lives on RunApp's stack, and closes the window when it has seen it.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "core/base/regsettings.h"
#include "tests/views/anim/anim_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_ticker.h"
#include "viewer/app/app_context.h"
#include "viewer/app/run_app.h"

using app::AppContext;
using app::RunApp;
using enginetest::LogCapture;
using views::AnimPlayer;

namespace {

// What the watcher saw of the running program.
struct Seen {
  bool playing = false;
  size_t frames = 0;
  std::uint32_t canvasWidth = 0;
  bool lastFrameShown = false;
  int currentIndex = -2;
  std::wstring shownPath;
  bool timedOut = false;
};

// The update check of the start-up is throttled for 720 minutes after its stamp.
void StampUpdateCheckNow() {
  constexpr std::uint64_t kUnixEpochIn1601Minutes = 11644473600ull / 60;
  const std::uint64_t minutes = static_cast<std::uint64_t>(std::time(nullptr)) / 60 + kUnixEpochIn1601Minutes;
  regsettings::WriteDword(L"LastAutoUpdateCheck", static_cast<DWORD>(minutes));
}

}  // namespace

TEST(ProgramStart, PellavoStartedOnAFolderPlaysItsAnimation) {
  testenv::EnsureQtApp();
  UnregisterClassW(L"PellavoStd", nullptr);
  StampUpdateCheckNow();
  animtest::g_pngRouteCalls = 0;
  vrellcore::ReplaceAnimRoute(vrellcore::AnimContainer::Png, &animtest::ThreeFramePngRoute);
  const std::string dir = testenv::MakeTempDir("animstart");
  const std::wstring anim =
      enginetest::Wide(enginetest::WriteFile(dir, "anim.png", animtest::MakeAnimatedPng(40, 24)));
  enginetest::WriteFile(dir, "img01.jpg", enginetest::MakeJpeg(40, 30));

  Seen seen;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  testenv::UiTicker watcher(5, [&] {
    HWND hwnd = FindWindowW(L"PellavoStd", nullptr);
    AppContext* ctx = hwnd ? reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
    const bool late = std::chrono::steady_clock::now() > limit;
    if (!ctx && !late) return;
    if (ctx) {
      const AnimPlayer& p = ctx->animPlayer;
      if (p.frameCount == 0 && !late) return;
      if (p.currentFrame != 2 && !late) return;
      seen.playing = p.playing;
      seen.frames = p.frameCount;
      seen.canvasWidth = p.set.canvasWidth;
      seen.lastFrameShown = p.bitmap && ctx->shown.shownBitmap == p.bitmap &&
                            animtest::PixelAt(ctx->shown.shownBitmap, 0, 0) == animtest::kBlue;
      seen.currentIndex = ctx->nav.currentIndex;
      seen.shownPath = ctx->shownPath;
    }
    seen.timedOut = late;
    watcher.Stop();
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  });

  LogCapture log;
  std::wstring cmdLine = L"\"" + enginetest::Wide(dir) + L"\"";
  const int rc = RunApp(nullptr, cmdLine.data(), SW_SHOW, perf::NowMs());
  vrellcore::ReplaceAnimRoute(vrellcore::AnimContainer::Png, nullptr);

  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(seen.timedOut) << log.Text();
  EXPECT_TRUE(seen.playing);
  EXPECT_EQ(seen.frames, 3u);
  EXPECT_EQ(seen.canvasWidth, 40u);
  EXPECT_TRUE(seen.lastFrameShown);
  EXPECT_EQ(seen.currentIndex, 0);
  EXPECT_EQ(seen.shownPath, anim);
  EXPECT_EQ(animtest::g_pngRouteCalls.load(), 1);

  const std::string& text = log.Text();
  // The animation is asked for once, by the commit of its still picture.
  animtest::ExpectPlayedThroughTheRequest(text);
  EXPECT_LT(text.find("shown idx=0 40x24"), text.find("request-anim "));
}
