// The MCI string interface over libmpg123 with the null output: a track plays at the pace
// of its samples and notifies its end; stop, close and a second play notify as MCI does;
// missing, damaged and empty files are refused with MCI's errors.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mci.h"
#include "platform/window/window.h"
#include "tests/support/mp3_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

// The wParam of each notice in the order it came. NoticeProc appends to it on the thread that
// dispatches the window's messages, which is the test's own, so it needs no lock.
std::vector<WPARAM> g_notices;

LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == plat::MM_MCINOTIFY) g_notices.push_back(wParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class Mci : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // Set before any MCI command of the test; the last argument lets it replace a value the
    // environment already has.
    setenv("PELLAVO_AUDIO_OUT", "null", 1);
    // A static local runs its initialiser once per process. Registering the same class name a
    // second time would fail, so later tests reuse the first result.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = NoticeProc;
      wc.lpszClassName = L"MciTestNotices";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // A message-only window: it is never shown and serves only as the target of the notices.
    window = CreateWindowExW(0, L"MciTestNotices", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    g_notices.clear();
    dir = testenv::MakeTempDir("mci");
  }
  void TearDown() override {
    // Ends a track the test left open. The result is ignored because a test may have closed the
    // alias itself. It comes before DestroyWindow, so the window still exists while the track is
    // being closed.
    plat::mciSendStringW(L"close t", nullptr, 0, nullptr);
    if (window) DestroyWindow(window);
  }
  // Pumps this thread's messages until n notices came or the time is up.
  bool WaitForNotices(size_t n, int ms) {
    // The steady clock keeps the deadline right even if the system time is changed.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (g_notices.size() < n && Clock::now() < end) {
      MSG msg{};
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Counts again instead of trusting the loop's exit, so a notice dispatched in the last round
    // before the deadline is still accepted. More than n also passes.
    return g_notices.size() >= n;
  }
  plat::MCIERROR Open(const std::string& path) {
    // The quotes keep a path with a space, such as "one second.mp3", together as one argument.
    // Each byte of the path becomes one wide character, so the path has to be ASCII. The alias t
    // is what the other commands name.
    const std::wstring command = L"open \"" + std::wstring(path.begin(), path.end()) + L"\" type mpegvideo alias t";
    return plat::mciSendStringW(command.c_str(), nullptr, 0, nullptr);
  }
  HWND window = nullptr;
  std::string dir;
};

}  // namespace

TEST_F(Mci, ATrackPlaysAtItsPaceAndNotifiesItsEnd) {
  const std::string track = dir + "/one second.mp3";
  ASSERT_TRUE(testmp3::MakeTone(track, 1.0));
  ASSERT_EQ(Open(track), 0u);
  // Taken before the play command, so the measured time covers the whole playback.
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(plat::mciSendStringW(L"play t notify", nullptr, 0, window), 0u);
  ASSERT_TRUE(WaitForNotices(1, 5000));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(g_notices, (std::vector<WPARAM>{plat::MCI_NOTIFY_SUCCESSFUL}));
  // The null output keeps the samples' pace: the end comes no sooner than the track's length.
  EXPECT_GE(ms, 900);
  // Played again from the start.
  ASSERT_EQ(plat::mciSendStringW(L"play t notify", nullptr, 0, window), 0u);
  // Waits for two because the first notice is still in the list; a count of one would return at
  // once.
  ASSERT_TRUE(WaitForNotices(2, 5000));
  EXPECT_EQ(g_notices.back(), plat::MCI_NOTIFY_SUCCESSFUL);
}

TEST_F(Mci, StopCloseAndASecondPlayEndTheOwedNotice) {
  const std::string track = dir + "/long.mp3";
  // Thirty seconds is far beyond the waits below, so no notice here can come from the track
  // reaching its end.
  ASSERT_TRUE(testmp3::MakeTone(track, 30.0));
  ASSERT_EQ(Open(track), 0u);
  ASSERT_EQ(plat::mciSendStringW(L"play t notify", nullptr, 0, window), 0u);
  // The first play still owes its notice. The second play settles it as superseded and owes one of
  // its own, which the stop below ends.
  ASSERT_EQ(plat::mciSendStringW(L"play t notify", nullptr, 0, window), 0u);
  ASSERT_TRUE(WaitForNotices(1, 2000));
  EXPECT_EQ(g_notices[0], plat::MCI_NOTIFY_SUPERSEDED);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(plat::mciSendStringW(L"stop t", nullptr, 0, nullptr), 0u);
  // Stop has to return promptly, not after the rest of the track has played.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1000);
  ASSERT_TRUE(WaitForNotices(2, 2000));
  EXPECT_EQ(g_notices[1], plat::MCI_NOTIFY_ABORTED);
  ASSERT_EQ(plat::mciSendStringW(L"play t notify", nullptr, 0, window), 0u);
  ASSERT_EQ(plat::mciSendStringW(L"close t", nullptr, 0, nullptr), 0u);
  ASSERT_TRUE(WaitForNotices(3, 2000));
  EXPECT_EQ(g_notices[2], plat::MCI_NOTIFY_ABORTED);
  // Closing removed the alias, so t no longer names a device.
  EXPECT_EQ(plat::mciSendStringW(L"play t", nullptr, 0, nullptr), plat::MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(Mci, FilesThatAreNoTracksAreRefused) {
  const std::string garbage = dir + "/garbage.mp3", empty = dir + "/empty.mp3";
  // The letter x is never the 0xFF byte that starts an MPEG audio frame, so there is nothing in
  // the file to decode.
  std::ofstream(garbage) << std::string(4000, 'x');
  std::ofstream(empty).close();
  struct Case {
    std::string path;
    plat::MCIERROR error;
  } cases[] = {{dir + "/missing.mp3", plat::MCIERR_FILE_NOT_FOUND},
               {garbage, plat::MCIERR_INVALID_FILE},
               {empty, plat::MCIERR_INVALID_FILE}};
  for (const Case& c : cases) EXPECT_EQ(Open(c.path), c.error) << c.path;
  // A track cut in half still plays to its end or fails, and never hangs.
  const std::string track = dir + "/cut.mp3";
  ASSERT_TRUE(testmp3::MakeTone(track, 1.0));
  std::ifstream in(track, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is opened for playing.
  std::ofstream(track, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  ASSERT_EQ(Open(track), 0u);
  ASSERT_EQ(plat::mciSendStringW(L"play t notify", nullptr, 0, window), 0u);
  ASSERT_TRUE(WaitForNotices(1, 5000));
  EXPECT_TRUE(g_notices[0] == plat::MCI_NOTIFY_SUCCESSFUL || g_notices[0] == plat::MCI_NOTIFY_FAILURE);
  // The commands and their errors.
  EXPECT_EQ(plat::mciSendStringW(L"open \"x", nullptr, 0, nullptr), plat::MCIERR_NO_CLOSING_QUOTE);
  EXPECT_EQ(plat::mciSendStringW(L"seek t to start", nullptr, 0, nullptr), plat::MCIERR_UNRECOGNIZED_COMMAND);
  // The cut track is still open as t, so the same alias is refused even though the file itself
  // could be opened.
  EXPECT_EQ(Open(track), plat::MCIERR_DUPLICATE_ALIAS);
  wchar_t text[256];
  EXPECT_TRUE(plat::mciGetErrorStringW(plat::MCIERR_INVALID_FILE, text, 256));
  EXPECT_NE(std::wstring(text).find(L"cannot be played"), std::wstring::npos);
  // A code that belongs to no error gives FALSE instead of a text.
  EXPECT_FALSE(plat::mciGetErrorStringW(12345, text, 256));
}
