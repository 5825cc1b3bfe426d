// The real program in explorer mode driven by keys handed to its list as the grid hands them
// on: copy and paste between folders through the file-operation worker, delete to the Trash
// with its undo, new folders, cut and paste with its refusal in place and its undo notice, and
// the keys the list keeps for itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "tests/app/explorer_program.h"
#include "tests/app/viewer_process.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "tests/support/text_count.h"

using namespace std::chrono_literals;

namespace {

using testfiles::Exists;
using testfiles::Read;
using testfiles::Write;

constexpr unsigned kCtrl = 1 << 16, kShift = 2 << 16;

ino_t Inode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Navigates the list to `path` and waits until that folder's listing is in: the navigation's
// own line comes before the listing, so a key sent on it alone may find the rows of the folder
// before, or none yet.
void GoAndList(const testapp::ViewerProcess& viewer, const std::string& path) {
  const std::size_t listed = testtext::Occurrences(viewer.PerfLog(), "list enum-done ");
  ASSERT_TRUE(testapp::NavigateList(viewer, path)) << viewer.PerfLog();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (testtext::Occurrences(viewer.PerfLog(), "list enum-done ") <= listed) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << viewer.PerfLog();
    std::this_thread::sleep_for(20ms);
  }
}

void Key(unsigned keyAndMods) {
  ASSERT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoFrame", "44", "13", std::to_string(keyAndMods)}, true), 0);
}

using ExplorerCommands = testapp::ExplorerProgramTest;

}  // namespace

TEST_F(ExplorerCommands, CopyPasteDeleteUndoAndNewFolderThroughTheListsKeys) {
  const std::string root = testenv::MakeTempDir("excmd-e2e");
  const std::string d = root + "/d", e = root + "/e";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
  const std::vector<std::string> names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
  for (const auto& n : names) Write(d + "/" + n, "\xFF\xD8\xFF\xD9 " + n);
  testenv::ScopedEnv answer("PELLAVO_TEST_MSGBOX_ANSWER", "yes");

  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("excmd-e2e-data"));
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 30s)) << viewer.PerfLog();
  GoAndList(viewer, d);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + d + " source=folder", 30s)) << viewer.PerfLog();

  // The keys the list keeps for itself.
  Key(VK_SPACE);
  EXPECT_TRUE(viewer.WaitForLog("list key vk=32 mods=0 from=probe route=denied:fixed", 20s)) << viewer.PerfLog();
  Key(VK_ESCAPE);
  EXPECT_TRUE(viewer.WaitForLog("list key vk=27 mods=0 from=probe route=consumed:esc-idle", 20s)) << viewer.PerfLog();

  // Everything selected goes to the clipboard, and is pasted into the other folder.
  Key(kCtrl | 'A');
  Key(kCtrl | 'C');
  ASSERT_TRUE(viewer.WaitForLog("list multi copy n=4 ok=1", 30s)) << viewer.PerfLog();
  GoAndList(viewer, e);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + e + " source=folder", 30s)) << viewer.PerfLog();
  Key(kCtrl | 'V');
  ASSERT_TRUE(viewer.WaitForLog("start kind=copy n=4 same=0 dest=" + e, 30s)) << viewer.PerfLog();
  ASSERT_TRUE(viewer.WaitForLog("done kind=copy tag=2 ok=4 fail=0", 60s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("intoHere=1 relocated=0 sel=4", 30s)) << viewer.PerfLog();
  for (const auto& n : names) EXPECT_EQ(Read(e + "/" + n), Read(d + "/" + n)) << n;

  // The pasted files go to the Trash after one confirmation, and the undo brings them back
  // as they were.
  std::vector<ino_t> inodes;
  for (const auto& n : names) inodes.push_back(Inode(e + "/" + n));
  Key(kCtrl | 'A');
  Key(VK_DELETE);
  ASSERT_TRUE(viewer.WaitForLog("done kind=delete tag=1 ok=4 fail=0", 60s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("recycled=4 permanent=0", 20s)) << viewer.PerfLog();
  for (const auto& n : names) {
    EXPECT_FALSE(Exists(e + "/" + n)) << n;
    EXPECT_TRUE(Exists(viewer.dataHome + "/Trash/files/" + n)) << n;
  }
  Key(kCtrl | 'Z');
  ASSERT_TRUE(viewer.WaitForLog("list undo had=1 restored=4", 60s)) << viewer.PerfLog();
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Inode(e + "/" + names[i]), inodes[i]) << names[i];
  for (const auto& n : names) EXPECT_TRUE(Exists(d + "/" + n)) << n;

  // New folders take the next free name.
  Key(kCtrl | kShift | 'N');
  ASSERT_TRUE(viewer.WaitForLog("list new-folder ok=1 " + e + "/New folder", 30s)) << viewer.PerfLog();
  Key(kCtrl | kShift | 'N');
  ASSERT_TRUE(viewer.WaitForLog("list new-folder ok=1 " + e + "/New folder (2)", 30s)) << viewer.PerfLog();
  EXPECT_TRUE(Exists(e + "/New folder"));
  EXPECT_TRUE(Exists(e + "/New folder (2)"));

  // A cut pasted in its own folder is refused; pasted elsewhere it moves the files, and the
  // first undo after it explains instead of undoing anything.
  GoAndList(viewer, d);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + d + " source=", 30s)) << viewer.PerfLog();
  std::vector<ino_t> sources;
  for (const auto& n : names) sources.push_back(Inode(d + "/" + n));
  Key(kCtrl | 'A');
  Key(kCtrl | 'X');
  ASSERT_TRUE(viewer.WaitForLog("list multi cut n=4 ok=1", 30s)) << viewer.PerfLog();
  Key(kCtrl | 'V');
  ASSERT_TRUE(viewer.WaitForLog("list paste denied:same-folder n=4", 30s)) << viewer.PerfLog();
  const std::string into = e + "/New folder";
  GoAndList(viewer, into);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + into + " source=folder", 30s)) << viewer.PerfLog();
  Key(kCtrl | 'V');
  ASSERT_TRUE(viewer.WaitForLog("done kind=move tag=2 ok=4 fail=0", 60s)) << viewer.PerfLog();
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Inode(into + "/" + names[i]), sources[i]) << names[i];
    EXPECT_FALSE(Exists(d + "/" + names[i])) << names[i];
  }
  Key(kCtrl | 'Z');
  ASSERT_TRUE(viewer.WaitForLog("list undo notice (last op was move/copy)", 30s)) << viewer.PerfLog();
  for (const auto& n : names) EXPECT_TRUE(Exists(into + "/" + n)) << n;

  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(30s), 0);
}

TEST_F(ExplorerCommands, ASecondPasteDuringAPasteIsRefusedAndRaisesTheProgressWindow) {
  const std::string root = testenv::MakeTempDir("excmd-busy");
  const std::string d = root + "/d", e = root + "/e";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
  Write(d + "/a.jpg", "\xFF\xD8\xFF\xD9 a");
  Write(d + "/b.jpg", "\xFF\xD8\xFF\xD9 b");
  testenv::ScopedEnv delay("PELLAVO_TEST_FILEOP_DELAY_MS", "10000");

  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("excmd-busy-data"));
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 30s)) << viewer.PerfLog();
  GoAndList(viewer, d);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + d + " source=folder", 30s)) << viewer.PerfLog();
  Key(kCtrl | 'A');
  Key(kCtrl | 'C');
  ASSERT_TRUE(viewer.WaitForLog("list multi copy n=2 ok=1", 30s)) << viewer.PerfLog();
  GoAndList(viewer, e);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + e + " source=folder", 30s)) << viewer.PerfLog();
  Key(kCtrl | 'V');
  ASSERT_TRUE(viewer.WaitForLog("start kind=copy n=2", 30s)) << viewer.PerfLog();
  // The job waits its delay: its progress window comes up, and a second paste meanwhile is
  // refused and brings that window forward.
  ASSERT_TRUE(viewer.WaitForLog("progress window shown", 30s)) << viewer.PerfLog();
  const bool running = viewer.PerfLog().find("done kind=copy") == std::string::npos;
  Key(kCtrl | 'V');
  if (running) {
    EXPECT_TRUE(viewer.WaitForLog("list cmd denied:busy id=40241", 30s)) << viewer.PerfLog();
    EXPECT_TRUE(viewer.WaitForLog("raise shellwin hwnd=", 30s)) << viewer.PerfLog();
  }
  ASSERT_TRUE(viewer.WaitForLog("done kind=copy tag=2 ok=2 fail=0", 60s)) << viewer.PerfLog();
  EXPECT_EQ(Read(e + "/a.jpg"), Read(d + "/a.jpg"));
  EXPECT_EQ(Read(e + "/b.jpg"), Read(d + "/b.jpg"));

  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(30s), 0);
}
