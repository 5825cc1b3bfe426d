// The folder watcher against a real folder and a real window: which changes count in a
// plain and a recursive watch, rename pairs, one notice until the take, the lost batch,
// the start rules, the failed folder and both stop lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "tests/filelist/filelist_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/filelist/folder_watcher.h"

using fltest::MakeDir;
using fltest::U;
using fltest::W;
using fltest::WriteFile;

namespace {

// Counts the notices that reach the window. The window procedure is a free function without access
// to the fixture, so the count is global and SetUp resets it for each test.
int g_notices = 0;

LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == filelist::FolderWatcher::kNoticeMessage) {
    ++g_notices;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Gives each test a fresh folder, a small window that receives the notices, and a watcher. Tests
// normally prepare files, call StartArmed, make changes, call Settle with the total number of
// notices expected so far, and then take the changes.
class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // A window class name can be registered only once per process, so the static runs this for the
    // first test and later ones reuse the result.
    static ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = NoticeProc;
      wc.lpszClassName = L"FolderWatcherTest";
      return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    hwnd = CreateWindowExW(0, L"FolderWatcherTest", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    g_notices = 0;
    dir = testenv::MakeTempDir("watch");
  }
  void TearDown() override {
    // The watcher stops first, so it has no chance to post to a window that is already destroyed.
    watcher.Stop();
    DestroyWindow(hwnd);
  }
  // Lets the watcher see what happened: a marker file in a recursive watch, or a wait for
  // the notice count, then a short settle.
  void Settle(int notices) {
    // Ends as soon as the count is reached; if it never is, the wait runs out and the test's own
    // checks fail. The second pump gives surplus notices time to arrive and be counted.
    testwin::Pump([&] { return g_notices >= notices; }, std::chrono::milliseconds(3000));
    testwin::Pump([] { return false; }, std::chrono::milliseconds(60));
  }
  // Starts the watch and waits until it sees changes: a probe image appears until the first
  // notice; the probe's own changes are taken away.
  void StartArmed(bool recursive) {
    watcher.Start(hwnd, W(dir), recursive);
    const std::string probe = dir + "/probe.jpg";
    // A change made before the watch is in place goes unseen, so the probe is repeated, up to 200
    // rounds of about 10 ms each.
    for (int i = 0; i < 200 && g_notices == 0; ++i) {
      WriteFile(probe, 1);
      std::remove(probe.c_str());
      testwin::Pump([] { return g_notices > 0; }, std::chrono::milliseconds(10));
    }
    ASSERT_GT(g_notices, 0);
    testwin::Pump([] { return false; }, std::chrono::milliseconds(30));
    // Taking the changes is required, not just tidy: while a notice is waiting for its take, no
    // further one is posted, and the test's first change would go unannounced.
    watcher.TakeChanges();
    g_notices = 0;
  }
  // Both names are relative to dir and begin with a slash. A failed rename ends only this helper,
  // not the calling test, but still marks the test as failed.
  void Rename(const std::string& a, const std::string& b) { ASSERT_EQ(std::rename((dir + a).c_str(), (dir + b).c_str()), 0); }

  HWND hwnd = nullptr;
  std::string dir;
  filelist::FolderWatcher watcher;
};

TEST_F(Watcher, PlainWatchCountsImageNamesAndPairsRenames) {
  // These files exist before the watch starts, so their creation does not show up among the
  // changes.
  WriteFile(dir + "/a.jpg", 10);
  WriteFile(dir + "/c.jpg", 10);
  WriteFile(dir + "/a.txt", 10);
  StartArmed(false);
  ASSERT_TRUE(watcher.IsRunning());
  // Other files give nothing, not even a notice.
  Rename("/a.txt", "/b.txt");
  WriteFile(dir + "/notes.txt", 3);
  MakeDir(dir + "/folder");
  // There is no event to wait for when nothing should happen, so the test simply gives a notice
  // time to appear.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(150));
  EXPECT_EQ(g_notices, 0);
  // An empty take shows that the changes were not recorded at all, rather than recorded without a
  // notice.
  filelist::FolderChanges none = watcher.TakeChanges();
  EXPECT_FALSE(none.changed);
  EXPECT_TRUE(none.renames.empty());

  Rename("/a.jpg", "/b.jpg");
  Rename("/c.jpg", "/c.txt");  // the old name was an image
  Settle(1);
  // Two renames share one notice because nothing was taken between them.
  EXPECT_EQ(g_notices, 1);
  filelist::FolderChanges c = watcher.TakeChanges();
  EXPECT_TRUE(c.changed);
  ASSERT_EQ(c.renames.size(), 2u);
  EXPECT_EQ(U(c.renames[0].oldPath), dir + "/a.jpg");
  EXPECT_EQ(U(c.renames[0].newPath), dir + "/b.jpg");
  EXPECT_EQ(U(c.renames[1].oldPath), dir + "/c.jpg");
  EXPECT_EQ(U(c.renames[1].newPath), dir + "/c.txt");

  // An image added or removed counts, without a pair.
  WriteFile(dir + "/new.png", 4);
  // The count runs on from the first notice, so 2 stands for one new notice.
  Settle(2);
  EXPECT_EQ(g_notices, 2);
  c = watcher.TakeChanges();
  EXPECT_TRUE(c.changed);
  EXPECT_TRUE(c.renames.empty());
}

TEST_F(Watcher, FiftyChangesPostOneNoticeUntilTheTake) {
  for (int i = 0; i < 50; ++i) WriteFile(dir + "/f" + std::to_string(i) + ".jpg", 1);
  StartArmed(false);
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    Rename("/f" + n + ".jpg", "/g" + n + ".jpg");
  }
  Settle(1);
  // Extra time for a wrong second notice to arrive before the count is checked.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(g_notices, 1);
  filelist::FolderChanges c = watcher.TakeChanges();
  EXPECT_TRUE(c.changed);
  ASSERT_EQ(c.renames.size(), 50u);
  // The pairs must come out in the order of the renames, each with its own old and new name.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(U(c.renames[static_cast<size_t>(i)].oldPath), dir + "/f" + std::to_string(i) + ".jpg");
    EXPECT_EQ(U(c.renames[static_cast<size_t>(i)].newPath), dir + "/g" + std::to_string(i) + ".jpg");
  }
  // The next change after the take posts again.
  Rename("/g0.jpg", "/h0.jpg");
  Settle(2);
  EXPECT_EQ(g_notices, 2);
}

TEST_F(Watcher, RecursiveWatchCountsEverythingAndFollowsNewSubfolders) {
  MakeDir(dir + "/old");
  WriteFile(dir + "/old/x.txt", 1);
  // If the link were followed, the rename below could be reported under /link; the exact path and
  // the single pair rule that out.
  ASSERT_EQ(::symlink((dir + "/old").c_str(), (dir + "/link").c_str()), 0);
  StartArmed(true);
  WriteFile(dir + "/notes.txt", 1);
  Settle(1);
  filelist::FolderChanges c = watcher.TakeChanges();
  EXPECT_TRUE(c.changed);
  Rename("/old/x.txt", "/old/y.txt");
  Settle(2);
  c = watcher.TakeChanges();
  ASSERT_EQ(c.renames.size(), 1u);
  EXPECT_EQ(U(c.renames[0].oldPath), dir + "/old/x.txt");
  EXPECT_EQ(U(c.renames[0].newPath), dir + "/old/y.txt");
  // A new subfolder counts and is watched from then on.
  MakeDir(dir + "/new");
  Settle(3);
  // Takes the creation of the folder away, so that the next change can post notice 4.
  watcher.TakeChanges();
  WriteFile(dir + "/new/z.bin", 1);
  Rename("/new/z.bin", "/new/w.bin");
  Settle(4);
  c = watcher.TakeChanges();
  EXPECT_TRUE(c.changed);
  // Creating z.bin makes no pair; only its rename does, and the path shows that the new subfolder
  // is watched.
  ASSERT_EQ(c.renames.size(), 1u);
  EXPECT_EQ(U(c.renames[0].newPath), dir + "/new/w.bin");
  // A renamed subfolder keeps reporting under its new name.
  Rename("/new", "/renamed");
  Settle(5);
  // The folder's own rename is dropped here, so the last take holds just the file's pair.
  watcher.TakeChanges();
  Rename("/renamed/w.bin", "/renamed/v.bin");
  Settle(6);
  c = watcher.TakeChanges();
  ASSERT_EQ(c.renames.size(), 1u);
  EXPECT_EQ(U(c.renames[0].oldPath), dir + "/renamed/w.bin");
}

// Feeds records straight into WalkBatch, without a window or a running watch, to reach cases that
// are hard to produce on a real disk.
TEST(WatcherBatch, LostBatchUnpairedHalvesAndUnknownWatches) {
  using plat::FolderChange;
  filelist::FolderWatcher::IoState state;
  state.folders[1] = L"";
  const struct {
    // Each record is flags, cookie, name; the loop below reorders them into a FolderChange on
    // watch 1. Equal cookies (7 and 7) join the halves of a rename, while 7 and 8 stay separate,
    // one image leaving and one arriving: a change without a pair.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>> records;
    bool changed;
    size_t renames;
  } cases[] = {
      {{{plat::kFolderChangeOverflow, 0, ""}}, true, 0},                                        // the lost batch
      {{{plat::kFolderChangeMovedFrom, 7, "a.jpg"}, {plat::kFolderChangeMovedTo, 7, "b.jpg"}}, true, 1},  // a pair
      {{{plat::kFolderChangeMovedFrom, 7, "a.jpg"}, {plat::kFolderChangeMovedTo, 8, "b.jpg"}}, true, 0},  // out, in
      {{{plat::kFolderChangeMovedFrom, 7, "a.txt"}}, false, 0},                                 // not an image
      {{{plat::kFolderChangeMovedTo, 9, "x.txt"}}, false, 0},
      {{{plat::kFolderChangeCreated, 0, "x.JPG"}}, true, 0},                                    // lower-cased
      {{{plat::kFolderChangeDeleted, 0, "x.jpeg"}}, true, 0},
  };
  for (const auto& c : cases) {
    std::vector<FolderChange> records;
    for (const auto& [flags, cookie, name] : c.records) records.push_back(FolderChange{1, cookie, flags, name});
    const filelist::FolderWatcher::Batch b = filelist::FolderWatcher::WalkBatch(state, records, L"/w", false);
    EXPECT_EQ(b.changed, c.changed) << std::get<2>(c.records[0]);
    EXPECT_EQ(b.renames.size(), c.renames);
  }
  // A record of an unknown watch, and the watched folder going away.
  const std::vector<FolderChange> records = {FolderChange{5, 0, plat::kFolderChangeCreated, "a.jpg"},
                                             FolderChange{1, 0, plat::kFolderChangeWatchGone, ""}};
  const filelist::FolderWatcher::Batch gone = filelist::FolderWatcher::WalkBatch(state, records, L"/w", false);
  // Watch 5 is not in the state, so its record does not count although a.jpg is an image name. The
  // loss of the top folder is reported through topGone alone.
  EXPECT_FALSE(gone.changed);
  EXPECT_TRUE(gone.topGone);
}

TEST_F(Watcher, StartRulesAndTheFailedFolder) {
  const std::string other = testenv::MakeTempDir("watch-other");
  LogCapture log;
  watcher.Start(hwnd, W(dir), false);
  watcher.Start(hwnd, W(dir), false);
  watcher.Start(hwnd, W(dir), true);
  EXPECT_EQ(U(watcher.Folder()), dir);
  watcher.Start(hwnd, L"", false);
  EXPECT_FALSE(watcher.IsRunning());
  EXPECT_TRUE(watcher.Folder().empty());
  const std::string missing = dir + "/missing";
  watcher.Start(hwnd, W(missing), false);
  // The failure becomes known only some time after Start returns, so the test waits for the folder
  // to be recorded.
  testwin::Pump([&] { return !watcher.FailedFolder().empty(); }, std::chrono::milliseconds(2000));
  EXPECT_EQ(U(watcher.FailedFolder()), missing);
  watcher.Start(hwnd, W(missing), false);  // the failed folder is not tried again
  watcher.Start(hwnd, W(other), false);
  testwin::Pump([] { return false; }, std::chrono::milliseconds(50));
  watcher.Stop();
  const std::string& text = log.Text();
  auto count = [&](const std::string& s) {
    size_t n = 0, p = 0;
    while ((p = text.find(s, p)) != std::string::npos) ++n, p += s.size();
    return n;
  };
  // The line end in the search text matters: dir is also the beginning of the path of the missing
  // folder, whose start line would otherwise be counted too.
  EXPECT_EQ(count("start recursive=0 " + dir + "\n"), 1u) << text;
  EXPECT_EQ(count("start recursive=1 " + dir + "\n"), 1u);
  EXPECT_EQ(count("open failed err=2 " + missing), 1u) << text;
  EXPECT_EQ(count("start recursive=0 " + missing), 1u);
  // The three stops belong to the plain watch on dir, the recursive one that replaced it, and the
  // watch on the other folder. The repeated start and the failed folder add none.
  EXPECT_EQ(count("stop cancel completed wait="), 3u) << text;
  EXPECT_EQ(count("stop cancel orphan"), 0u);
}

// PELLAVO_WATCH_CANCEL_MS is read once per process: each value runs in a child.
TEST_F(Watcher, CancelLimitZeroHandsTheStateToAReaper) {
  // The parent run only starts children, and each child runs this same test; the InChild mark
  // keeps it from starting children of its own.
  if (!fltest::InChild()) {
    for (const char* v : {"0", "70000", "-5"})
      EXPECT_EQ(fltest::RunSelfWithFilter("Watcher.CancelLimitZeroHandsTheStateToAReaper",
                                          {std::string("PELLAVO_WATCH_CANCEL_MS=") + v, std::string("EXPECT_ORPHAN=") +
                                                                                          (v[0] == '0' ? "1" : "0")}),
                0)
          << v;
    return;
  }
  // Tells the child which outcome to expect: only the value "0" should give an orphan, while 70000
  // and -5 should still end in a completed stop.
  const bool orphan = std::getenv("EXPECT_ORPHAN") && std::getenv("EXPECT_ORPHAN")[0] == '1';
  LogCapture log;
  watcher.Start(hwnd, W(dir), false);
  watcher.Stop();
  // Both counts are checked, so a stop must log exactly one of the two lines.
  EXPECT_EQ(log.Count("stop cancel orphan wait="), orphan ? 1u : 0u) << log.Text();
  EXPECT_EQ(log.Count("stop cancel completed wait="), orphan ? 0u : 1u);
}

}  // namespace
