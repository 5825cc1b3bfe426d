// The performance page's disk-cache line (loading, then the size from one worker; at once in
// a later dialog; no post to a page already gone) and its clear; the view page's custom colour
// stored only on OK; the music list and its failed download; the developer page's log switch,
// the environment's say over it, and the log folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "platform/sys/color_dialog.h"
#include "platform/sys/message_box.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/update_checker.h"
#include "viewer/output/slideshow.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"

using foundation::Lang;
using output::kMsgMusicFetchDone;
using output::SlideshowMusic;

namespace optionstest {
namespace {

namespace fs = std::filesystem;
using PerfViewDev = OptionsDialogTest;

// The exact text control 1016 is expected to hold while no size is known. Tests compare the whole
// string with it, so the colon and space between the two phrases count.
std::wstring Loading() { return std::wstring(Lang("Options.View.ThumbCache")) + L": " + Lang("Common.Loading"); }

// Opens two dialogs in turn on one engine. The first waits for the scan's result to arrive, the
// second must find it ready, and the log must show one first scan for both.
TEST_F(PerfViewDev, TheCacheLineLoadsOnceThenShowsTheSizeAndClearEmptiesTheFolder) {
  engine::InitThumbDiskCacheFolder();
  const std::wstring folder = engine::ThumbDiskFolder();
  ASSERT_FALSE(folder.empty());
  const fs::path root = plat::WideToUtf8(folder);
  // The files below give the scan 3 * 1048576 bytes of pictures to count, shown later as 3, plus a
  // text file and a link that the clear has to leave alone.
  fs::create_directories(root / "ab");
  { std::ofstream(root / "ab" / "one.jpg") << std::string(3 * 1048576, 'x'); }
  { std::ofstream(root / "foreign.txt") << "keep"; }
  // Placed beside the cache folder, so that its survival shows the clear did not reach through the
  // link.
  const fs::path outside = fs::path(plat::WideToUtf8(folder)).parent_path() / "outside.jpg";
  { std::ofstream(outside) << "keep"; }
  fs::create_symlink(outside, root / "ab" / "link.jpg");

  engine::Engine engine(nullptr, nullptr);
  LogCapture log;
  Run([&](HWND d) {
    ShowRow(d, kPerformance);
    HWND page = ShownPage(d);
    const std::wstring first = TextOf(page, 1016);
    // The worker may finish before this read, so the loading text and the finished size are both
    // accepted here; the wait that follows settles it.
    EXPECT_TRUE(first == Loading() || first.find(L" 3 ") != std::wstring::npos) << first;
    // The 1024 in the line is the sign that the size has replaced the loading text.
    EXPECT_TRUE(PumpUntil([&] { return TextOf(page, 1016).find(L"1024") != std::wstring::npos; }));
    EXPECT_NE(TextOf(page, 1016).find(L" 3 "), std::wstring::npos) << TextOf(page, 1016);
  }, &engine);
  Run([&](HWND d) {
    ShowRow(d, kPerformance);
    EXPECT_NE(TextOf(ShownPage(d), 1016).find(L"1024"), std::wstring::npos);  // at once
    // Set before the click, because the question comes up while the click is being handled.
    AnswerBoxes("yes");
    Click(ShownPage(d), 1017);
    EXPECT_NE(TextOf(ShownPage(d), 1016).find(L" 0 "), std::wstring::npos) << TextOf(ShownPage(d), 1016);
  }, &engine);
  EXPECT_EQ(log.Count("disk-cache first scan"), 1u);
  EXPECT_EQ(toasts, std::vector<std::wstring>{Lang("Options.View.ClearCacheDone")});
  EXPECT_FALSE(fs::exists(root / "ab" / "one.jpg"));
  EXPECT_TRUE(fs::exists(root / "foreign.txt"));
  EXPECT_TRUE(fs::is_symlink(root / "ab" / "link.jpg"));  // neither followed nor deleted
  EXPECT_TRUE(fs::exists(outside));
}

// The size is established once per process, so the held scan runs in a child.
TEST_F(PerfViewDev, ADialogClosedDuringAHeldScanGetsNoPost) {
  // In this style the child starts the test program afresh and runs the test up to the block, so
  // it has no scan behind it and inherits no threads in mid-work.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The held mutex keeps the scan from finishing while the dialog opens and closes. It is released
  // before JoinWorkers, which would otherwise wait for a worker that is itself waiting for the
  // mutex. The exit code carries the verdict: 0 needs the loading text, a logged posted=0 and no
  // posted=1.
  EXPECT_EXIT(
      {
        engine::InitThumbDiskCacheFolder();
        engine::Engine engine(nullptr, nullptr);
        LogCapture log;
        std::unique_lock<std::mutex> hold(engine::ThumbDiskCacheState().mutex);
        std::wstring shown;
        Run([&](HWND d) {
          ShowRow(d, kPerformance);
          shown = TextOf(ShownPage(d), 1016);
        }, &engine);
        hold.unlock();
        options::JoinWorkers();  // the scan ends after its page is gone
        PumpFor(20);
        std::exit(shown == Loading() && log.Has("posted=0") && !log.Has("posted=1") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file that cannot be deleted (immutable) stands for a clear that fails part way. chattr must
// be there (a missing one fails the test); a file system without the flag skips the case.
TEST_F(PerfViewDev, AClearThatLeavesFilesSaysItWasOnlyPartlyDone) {
  ASSERT_TRUE(testtool::RequireTool("chattr"));
  engine::InitThumbDiskCacheFolder();
  const fs::path root = plat::WideToUtf8(engine::ThumbDiskFolder());
  fs::create_directories(root / "cd");
  const fs::path stuck = root / "cd" / "stuck.jpg";
  { std::ofstream(stuck) << std::string(2 * 1048576, 'y'); }
  // The file is written before this, since nothing can write to it once the flag is set.
  if (testtool::Shell("chattr +i '" + stuck.string() + "' 2>/dev/null") != 0) GTEST_SKIP() << "no immutable files here";
  engine::Engine engine(nullptr, nullptr);
  AnswerBoxes("yes");
  std::wstring line;
  Run([&](HWND d) {
    ShowRow(d, kPerformance);
    Click(ShownPage(d), 1017);
    line = TextOf(ShownPage(d), 1016);
  }, &engine);
  // The flag comes off first: an immutable file cannot be removed, and this form of fs::remove
  // throws when it fails.
  testtool::Shell("chattr -i '" + stuck.string() + "'");
  fs::remove(stuck);
  // The 2 * 1048576 bytes that could not be deleted are still counted, so the line shows 2 and not
  // 0.
  EXPECT_NE(line.find(L" 2 "), std::wstring::npos) << line;
  EXPECT_EQ(toasts, std::vector<std::wstring>{Lang("Options.View.ClearCachePartial")});
}

// Run gets no engine here, which has to give a fixed text and a disabled clear button instead of a
// loading line that never ends.
TEST_F(PerfViewDev, WithoutAnEngineTheCacheIsUnavailable) {
  Run([&](HWND d) {
    ShowRow(d, kPerformance);
    HWND page = ShownPage(d);
    EXPECT_EQ(TextOf(page, 1016), std::wstring(Lang("Options.View.ThumbCache")) + L": " + Lang("Options.View.CacheUnavailable"));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1017)));
  });
}

TEST_F(PerfViewDev, TheCustomColourRowEnablesTheButtonAndTheColourIsStoredOnlyOnOk) {
  setenv("PELLAVO_TEST_COLOR_ANSWER", "#102030", 1);
  // Cancel goes first: the value stored by OK stays, so in the other order the check that nothing
  // was stored would fail.
  for (bool ok : {false, true}) {
    Run([&](HWND d) {
      ShowRow(d, kView);
      HWND page = ShownPage(d);
      Pick(page, 1042, 1);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1043)));
      Pick(page, 1042, 4);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1043)));
      Click(page, 1043);
      // The grey start colour is expected in both rounds, which also shows that the cancelled
      // round left no colour behind.
      EXPECT_EQ(plat::LastColorDialog().initial, 0x808080u);
      if (ok) Ok(d);
      else Cancel(d);
    });
    EXPECT_EQ(HasValue(L"TransparencyColor"), ok);
  }
  // A COLORREF keeps red in the lowest byte, so #102030 (red 10, green 20, blue 30) is stored as
  // 0x302010.
  EXPECT_EQ(DwordValue(L"TransparencyColor"), 0x302010u);
  EXPECT_EQ(settings.values.TransparencyBg, 4);
}

TEST_F(PerfViewDev, TheMusicListShowsNoTracksAndTheDownloadEndsInFailure) {
  Run([&](HWND d) {
    ShowRow(d, kViewMode);
    HWND page = ShownPage(d);
    EXPECT_EQ(ComboText(page, 1090, 0), Lang("Options.View.MusicNone"));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1090)));
    Click(page, 1091);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(page, 1092) == Lang("Options.View.MusicFetchFail"); })) << TextOf(page, 1092);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1091)));
  });
  // The flag is shared by the whole process; left set, it would make the next page open as if a
  // download were running.
  EXPECT_FALSE(SlideshowMusic::Fetch().running.load());
}

TEST_F(PerfViewDev, ADownloadRunningWhenThePageOpensReportsToIt) {
  // On success the low 16 bits of the detail count the tracks fetched and the next 16 those
  // skipped: (2 << 16) | 3 reads as 3 and 2, while 5 has no skipped part and leaves it out. On
  // failure the detail goes in brackets, unless it is 0.
  struct Case {
    WPARAM success;
    LPARAM detail;
    std::wstring text;
  } cases[] = {
      {1, (2 << 16) | 3,
       std::wstring(Lang("Options.View.MusicFetchDone")) + L": 3 · " + Lang("Options.View.MusicFetchSkip") + L" 2"},
      {1, 5, std::wstring(Lang("Options.View.MusicFetchDone")) + L": 5"},
      {0, 404, std::wstring(Lang("Options.View.MusicFetchFail")) + L" (404)"},
      {0, 0, Lang("Options.View.MusicFetchFail")},
  };
  for (const Case& c : cases) {
    // No download really runs. The flag is set before the dialog opens, because the page has to
    // find it set when it is shown.
    SlideshowMusic::Fetch().running.store(true);
    Run([&](HWND d) {
      ShowRow(d, kViewMode);
      HWND page = ShownPage(d);
      EXPECT_EQ(TextOf(page, 1092), Lang("Options.View.MusicFetching"));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1091)));
      ASSERT_EQ(SlideshowMusic::Fetch().notifyWindow.load(), page);
      // Cleared before the message is posted, so the page finds the download over when it enables
      // the button again.
      SlideshowMusic::Fetch().running.store(false);
      PostMessageW(page, kMsgMusicFetchDone, c.success, c.detail);
      EXPECT_TRUE(PumpUntil([&] { return TextOf(page, 1092) == c.text; })) << plat::WideToUtf8(TextOf(page, 1092));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1091)));
    });
    EXPECT_EQ(SlideshowMusic::Fetch().notifyWindow.load(), nullptr);  // a closed page hears nothing more
  }
}

TEST_F(PerfViewDev, TheLogSwitchActsAtOnceUnlessTheEnvironmentDecides) {
  perf::BeginSession();  // as the program's entry does, so the switch has a log to start
  Run([&](HWND d) {
    ShowRow(d, kDeveloper);
    HWND page = ShownPage(d);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 3260)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 3262)));
    Click(page, 3260);
    // Read while the dialog is still open: the switch stores its value and starts the log on the
    // click, without waiting for OK.
    EXPECT_EQ(DwordValue(L"DiagLog"), 1u);
    EXPECT_TRUE(perf::IsActive());
    Click(page, 3260);
    EXPECT_EQ(DwordValue(L"DiagLog"), 0u);
    EXPECT_FALSE(perf::IsActive());
    Cancel(d);
  });
  EXPECT_EQ(DwordValue(L"DiagLog"), 0u);  // Cancel undoes nothing
  for (const char* env : {"1", "0"}) {
    setenv("PELLAVO_PERFLOG", env, 1);
    // The stored value is the opposite of the environment's each time, so the check mark tells
    // which of the two was followed: with "1" outside and 0 stored, the box must be checked.
    SetDword(L"DiagLog", env[0] == '1' ? 0 : 1);
    Run([&](HWND d) {
      ShowRow(d, kDeveloper);
      HWND page = ShownPage(d);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 3260)));
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 3262)));
      EXPECT_EQ(IsDlgButtonChecked(page, 3260), env[0] == '1' ? BST_CHECKED : BST_UNCHECKED);
    });
  }
  unsetenv("PELLAVO_PERFLOG");
}

TEST_F(PerfViewDev, TheFolderButtonOpensTheLogFolderOrSaysThereIsNone) {
  const fs::path folder = plat::WideToUtf8(perf::LogFolder());
  // Removed so that the first click finds no folder. It is created later with the page still open,
  // so the button has to look again on each click.
  fs::remove_all(folder);
  plat::ClearRecordedLaunches();
  Run([&](HWND d) {
    ShowRow(d, kDeveloper);
    HWND page = ShownPage(d);
    EXPECT_EQ(TextOf(page, 3264), perf::LogFolder());
    Click(page, 3265);
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Options.Developer.NoFolder"));
    EXPECT_TRUE(plat::RecordedLaunches().empty());
    fs::create_directories(folder);
    Click(page, 3265);
    // An assertion that stops here, since the next line reads the first element.
    ASSERT_EQ(plat::RecordedLaunches().size(), 1u);
    EXPECT_EQ(plat::RecordedLaunches()[0].target, perf::LogFolder());
  });
}

}  // namespace
}  // namespace optionstest
