// Shell change notifications over inotify: a watched folder's new, renamed and removed
// subfolders reach the registered window as change records under the folder's own list,
// files made there do not, a folder asked twice is one watch, a deregistered window hears
// nothing; a tmpfs mounted and unmounted (as root) gives WM_DEVICECHANGE for a volume.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/shell/shell_notify.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// The same number goes to the registration and to the recorder's handler; if they differed, no
// record would be heard.
constexpr UINT kChange = WM_APP + 24;

// The paths are copied out as strings because the item lists are only valid while the notification
// is locked. second is empty for events that carry one item.
struct Heard {
  LONG event;
  std::string first, second;
};

class ShellNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    wintest::Recorder::Get().Reset();
    wintest::Recorder::Get().On(kChange, [this](HWND, WPARAM w, LPARAM l, LRESULT& r) {
      PIDLIST_ABSOLUTE* lists = nullptr;
      LONG event = 0;
      // With SHCNRF_NewDelivery the message parameters are a handle and a process id, not the
      // lists themselves, so they have to be locked to be read.
      HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(w), static_cast<DWORD>(l), &lists, &event);
      if (lock) {
        heard.push_back(Heard{event, lists[0] ? lists[0]->path : "", lists[1] ? lists[1]->path : ""});
        SHChangeNotification_Unlock(lock);
      }
      r = 0;
      return true;
    });
    window = CreateWindowExW(0, wintest::RecordingClass(), L"notify", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    folder = testenv::MakeTempDir("notify");
  }
  void TearDown() override {
    // A non-zero id means still registered. A test that deregisters by itself sets it to 0, so
    // this is not done twice.
    if (id) SHChangeNotifyDeregister(id);
    DestroyWindow(window);
    // The handler holds this fixture's address, so messages still queued are run while the fixture
    // exists.
    wintest::Pump();
    wintest::Recorder::Get().Reset();
  }
  // Runs the message loop until done() holds, or gives up after 10 seconds. done() is called again
  // in each round, so it may also do work, as the probing below does.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      wintest::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Registers for the desktop and everything under it, for folder events only. The result is 0 on
  // failure, and the caller stores it in id so that TearDown can undo it.
  ULONG Register() {
    PIDLIST_ABSOLUTE desktop = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop);
    SHChangeNotifyEntry entry{desktop, TRUE};
    const ULONG r = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                           SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_RENAMEFOLDER | SHCNE_UPDATEDIR, kChange, 1, &entry);
    // Freed straight after the call, so the registration cannot rely on the caller's list.
    ILFree(desktop);
    return r;
  }
  // The caller owns the returned list and frees it with ILFree; null means the path could not be
  // parsed.
  PIDLIST_ABSOLUTE Parse(const std::string& path) {
    PIDLIST_ABSOLUTE p = nullptr;
    SHParseDisplayName(plat::Utf8ToWide(path).c_str(), nullptr, &p, 0, nullptr);
    return p;
  }

  HWND window = nullptr;
  ULONG id = 0;
  std::string folder;
  std::vector<Heard> heard;
};

TEST_F(ShellNotify, SubfoldersMadeRenamedAndRemovedReachTheWindow) {
  id = Register();
  ASSERT_NE(id, 0u);
  PIDLIST_ABSOLUTE watched = Parse(folder);
  ASSERT_NE(watched, nullptr);
  ASSERT_TRUE(SHChangeNotifyWatchFolder(id, watched));
  ASSERT_TRUE(SHChangeNotifyWatchFolder(id, watched));  // one watch, one record per change
  // The watch is added by the watcher thread; a folder made until it hears one.
  int tries = 0;
  ASSERT_TRUE(PumpUntil([&] {
    // Each round needs a new name, probe0, probe1 and so on, since creating a folder that already
    // exists changes nothing and gives no event.
    std::filesystem::create_directory(folder + "/probe" + std::to_string(tries++));
    return !heard.empty();
  }));
  heard.clear();
  // The file is made before the folders, so a record for it would upset the exact count of three
  // below.
  std::FILE* f = std::fopen((folder + "/file.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::create_directory(folder + "/made");
  std::filesystem::rename(folder + "/made", folder + "/renamed");
  std::filesystem::remove(folder + "/renamed");
  // The probes made after the one first heard come late; they are not this test's records.
  auto own = [&] {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.first.find("/probe") == std::string::npos) out.push_back(h);
    return out;
  };
  ASSERT_TRUE(PumpUntil([&] { return own().size() >= 3; }));
  // Three records are already in; the extra wait gives a duplicate from the second watch request
  // time to arrive and fail the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  wintest::Pump();
  heard = own();
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].event, SHCNE_MKDIR);
  EXPECT_EQ(heard[0].first, folder + "/made");
  EXPECT_EQ(heard[1].event, SHCNE_RENAMEFOLDER);
  EXPECT_EQ(heard[1].first, folder + "/made");
  EXPECT_EQ(heard[1].second, folder + "/renamed");
  EXPECT_EQ(heard[2].event, SHCNE_RMDIR);
  EXPECT_EQ(heard[2].first, folder + "/renamed");
  // The folder of the item is the watched one's list.
  PIDLIST_ABSOLUTE child = Parse(folder + "/file.txt");
  // Cuts the last item off in place, which turns the file's list into its folder's list.
  ASSERT_TRUE(ILRemoveLastID(child));
  EXPECT_TRUE(ILIsEqual(child, watched));
  ILFree(child);

  ASSERT_TRUE(SHChangeNotifyDeregister(id));
  id = 0;
  heard.clear();
  std::filesystem::create_directory(folder + "/after");
  // There is no event to wait for when none is expected, so a fixed time has to pass before the
  // list is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  wintest::Pump();
  EXPECT_TRUE(heard.empty());
  // The folder is a valid one, so it is the unknown registration id that makes the call fail.
  EXPECT_FALSE(SHChangeNotifyWatchFolder(12345, watched));
  ILFree(watched);
}

TEST_F(ShellNotify, AMountedAndUnmountedTmpfsIsAVolumeArrivalAndRemoval) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // No folder is added to the watch here: volume messages come with the registration alone.
  id = Register();
  ASSERT_NE(id, 0u);
  const std::string point = folder + "/mnt";
  std::filesystem::create_directory(point);
  ASSERT_EQ(::mount("none", point.c_str(), "tmpfs", 0, "size=1m"), 0) << "mount: errno " << errno;
  const auto arrived = [&] { return wintest::Recorder::Get().Count(WM_DEVICECHANGE, window) >= 1; };
  // Kept and asserted only after the unmount, because a failed assertion leaves the test at once
  // and would leave the tmpfs mounted.
  const bool gotArrival = PumpUntil(arrived);
  ASSERT_EQ(::umount(point.c_str()), 0);
  ASSERT_TRUE(gotArrival);
  ASSERT_TRUE(PumpUntil([&] { return wintest::Recorder::Get().Count(WM_DEVICECHANGE, window) >= 2; }));
  std::vector<WPARAM> kinds;
  for (const wintest::Seen& s : wintest::Recorder::Get().All())
    if (s.hwnd == window && s.msg == WM_DEVICECHANGE) {
      kinds.push_back(s.wParam);
      const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(s.lParam);
      ASSERT_NE(hdr, nullptr);
      EXPECT_EQ(hdr->dbch_devicetype, DBT_DEVTYP_VOLUME);
    }
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], DBT_DEVICEARRIVAL);
  EXPECT_EQ(kinds[1], DBT_DEVICEREMOVECOMPLETE);
}

}  // namespace
