// The program's own start on an ugoira: RunApp given the file shows its first frame
// through the ugoira still decode and plays its frames at the animation.json delays
// through the ugoira route, which RunApp installs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/base/regsettings.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_ticker.h"
#include "tests/ugoira/ugoira_fixtures.h"
#include "tests/views/anim/anim_fixtures.h"
#include "viewer/app/app_context.h"
#include "viewer/app/run_app.h"

using app::AppContext;
using app::RunApp;
using enginetest::LogCapture;
using views::AnimPlayer;

namespace {

// Copies of what the watcher saw, since the window's context cannot be read any more once RunApp
// has returned.
struct Seen {
  bool playing = false;
  size_t frames = 0;
  uint32_t canvasWidth = 0;
  std::vector<uint32_t> delays;
  uint32_t lastPixel = 0;
  std::wstring shownPath;
  bool timedOut = false;
};

// Stores the present as minutes since 1601, the Unix time in minutes plus 194074560, so that the
// start-up's update check finds a recent stamp and stays out of the test.
void StampUpdateCheckNow() {
  constexpr std::uint64_t kUnixEpochIn1601Minutes = 11644473600ull / 60;
  const std::uint64_t minutes = static_cast<std::uint64_t>(std::time(nullptr)) / 60 + kUnixEpochIn1601Minutes;
  regsettings::WriteDword(L"LastAutoUpdateCheck", static_cast<DWORD>(minutes));
}

// JPEG does not keep colours exactly, so each of the four channels, alpha included, may be off by
// up to 8: 0xFF0300FC passes for 0xFF0000FF, 0xFF0000F0 does not.
bool Near(uint32_t argb, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((argb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8) return false;
  return true;
}

}  // namespace

TEST(ProgramStart, PellavoStartedOnAnUgoiraShowsItsFirstFrameAndPlaysIt) {
  testenv::EnsureQtApp();
  // Registering a window class twice in one process fails, so one left by an earlier test is
  // removed; without one this call just fails.
  UnregisterClassW(L"PellavoStd", nullptr);
  StampUpdateCheckNow();
  const std::string dir = testenv::MakeTempDir("ugoirastart");
  // Each frame has its own colour and delay, so a swapped frame or delay would show.
  const ugoirafix::Bytes zip = ugoirafix::Zip(
      {{"000.jpg", ugoirafix::SolidJpeg(8, 6, 255, 0, 0)},
       {"001.jpg", ugoirafix::SolidJpeg(8, 6, 0, 255, 0)},
       {"002.jpg", ugoirafix::SolidJpeg(8, 6, 0, 0, 255)},
       {"animation.json", ugoirafix::Text(R"({"frames":[{"file":"000.jpg","delay":40},{"file":"001.jpg","delay":50},
                                            {"file":"002.jpg","delay":60}]})")}});
  const std::wstring path = enginetest::Wide(
      enginetest::WriteFile(dir, "x.ugoira", enginetest::Bytes(zip.begin(), zip.end())));

  Seen seen;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Runs on the UI thread while RunApp pumps messages, so it can read the context without a lock.
  testenv::UiTicker watcher(5, [&] {
    HWND hwnd = FindWindowW(L"PellavoStd", nullptr);
    AppContext* ctx = hwnd ? reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
    const bool late = std::chrono::steady_clock::now() > limit;
    if (!ctx && !late) return;
    if (ctx) {
      const AnimPlayer& p = ctx->animPlayer;
      // Waits until the third frame is the bitmap on screen. After the time limit it goes on with
      // whatever is there, so the test fails with details instead of hanging.
      if ((p.frameCount == 0 || p.currentFrame != 2 || !p.bitmap || ctx->shown.shownBitmap != p.bitmap) && !late)
        return;
      seen.playing = p.playing;
      seen.frames = p.frameCount;
      seen.canvasWidth = p.set.canvasWidth;
      // Appends only once, because the watcher stops in this same tick.
      for (const auto& f : p.set.frames) seen.delays.push_back(f.delayMs);
      if (ctx->shown.shownBitmap) seen.lastPixel = animtest::PixelAt(ctx->shown.shownBitmap, 0, 0);
      seen.shownPath = ctx->shownPath;
    }
    seen.timedOut = late;
    watcher.Stop();
    // Posted, not sent, so the window closes after this callback has returned.
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  });

  LogCapture log;
  // The quotes keep a path with spaces together as one argument.
  std::wstring cmdLine = L"\"" + path + L"\"";
  const int rc = RunApp(nullptr, cmdLine.data(), SW_SHOW, perf::NowMs());

  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(seen.timedOut) << log.Text();
  EXPECT_TRUE(seen.playing);
  EXPECT_EQ(seen.frames, 3u);
  EXPECT_EQ(seen.canvasWidth, 8u);
  EXPECT_EQ(seen.delays, (std::vector<uint32_t>{40, 50, 60}));
  EXPECT_TRUE(Near(seen.lastPixel, animtest::kBlue)) << std::hex << seen.lastPixel;
  EXPECT_EQ(seen.shownPath, path);
  const std::string& text = log.Text();
  EXPECT_NE(text.find("ugoira first-frame 8x6 frames=3"), std::string::npos);
  EXPECT_NE(text.find("shown idx=0 8x6"), std::string::npos);
}
