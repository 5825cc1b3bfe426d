// The folder tree's rename command over generated folders: the queued edit end is carried out
// on timer 159, the name checked, the folder moved without replacing anything, the pane's
// history, recent folders and favourites rebased; refused moves are tried again before the
// failure is reported.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/text/text.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/tree_rename.h"

namespace {

// Each test queues the end of a label edit, as the tree would, and pumps messages until the pane's
// treeRenamePath is empty, which marks the rename as finished, retries included. The outcome is
// then read from treeOp, the log and the folders on disk. The fixture adds no tree items of its
// own; the rename works from the path it is given.
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class TreeRename : public cmdtest::PaneCommands {
 protected:
  void SetUp() override {
    PaneCommands::SetUp();
    root = testenv::MakeTempDir("tree-rename");
    ASSERT_EQ(mkdir((root + "/photos").c_str(), 0755), 0);
    // The subfolder shows later that the folder moved with its contents, and the "other" folder
    // below is the name already taken.
    ASSERT_EQ(mkdir((root + "/photos/2024").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/other").c_str(), 0755), 0);
  }
  // The edit's end as the tree hands it on, carried out by the frame's timer.
  void Rename(const std::wstring& name, bool committed) {
    explorer::QueueTreeRename(W(root + "/photos"), name, committed);
    // A failed ASSERT here leaves only this helper, not the test that called it, so the caller's
    // later lines still run.
    ASSERT_TRUE(testwin::Pump([] { return explorer::Pane().treeRenamePath.empty(); }));
  }
  std::string root;
};

TEST_F(TreeRename, NamesAreCheckedAndOnlyAFreeNameMovesTheFolder) {
  struct Case {
    const wchar_t* name;
    bool committed;
    const char* op;
    bool moved;
  };
  // The order matters: the last case moves the folder away, and the ones before it need "photos"
  // still in place. Trailing dots and spaces are dropped before the name is judged, so "photos. ."
  // becomes "photos" and counts as the same, while "..." has nothing left and counts as empty. CON
  // is a reserved device name even with an extension.
  const Case cases[] = {
      {L"", false, "rename cancelled", false},
      {L"CON.txt", true, "rename denied:invalid", false},
      {L"a/b", true, "rename denied:invalid", false},
      {L"...", true, "rename empty", false},
      {L"photos", true, "rename same", false},
      {L"photos. .", true, "rename same", false},
      {L"other", true, "rename denied:exists", false},
      {L"pics", true, "rename ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.name));
    LogCapture log;
    Rename(c.name, c.committed);
    EXPECT_EQ(explorer::Pane().treeOp, c.op);
    EXPECT_EQ(IsDir(root + "/photos"), !c.moved);
    EXPECT_TRUE(IsDir(root + "/other"));
    // Drops the seven characters of "rename ", so "rename denied:exists" leaves "denied:exists". A
    // refused rename logs the old path as its new one.
    const std::string result = std::string(c.op).substr(7);
    const std::string finalPath = root + (c.moved ? "/pics" : "/photos");
    EXPECT_NE(log.Text().find("tree rename " + result + " path=" + root + "/photos new=" + finalPath), std::string::npos)
        << log.Text();
  }
  EXPECT_TRUE(IsDir(root + "/pics/2024"));
}

TEST_F(TreeRename, AnExistingNameInAnotherCaseIsRefusedAsExisting) {
  // Two names that differ only in case are separate folders here, so the target is really taken
  // and the rename must not pass for a mere change of case.
  ASSERT_EQ(mkdir((root + "/Photos").c_str(), 0755), 0);
  Rename(L"Photos", true);
  EXPECT_EQ(explorer::Pane().treeOp, "rename denied:exists");
  EXPECT_TRUE(IsDir(root + "/photos/2024"));
  EXPECT_TRUE(IsDir(root + "/Photos"));
  // The folder was not moved into the existing one either.
  EXPECT_FALSE(IsDir(root + "/Photos/2024"));
}

TEST_F(TreeRename, ARenameRebasesHistoryRecentFoldersAndFavourites) {
  explorer::PaneState& pane = explorer::Pane();
  const std::wstring r = W(root);
  pane.history = {r + L"/other", r + L"/photos/2024", r + L"/photos"};
  // "photosx" begins with the same letters but is another folder, so a path is rebased only where
  // the old one ends or a slash follows it.
  pane.recentDirs = {r + L"/photos", r + L"/photosx"};
  pane.favDirs = {r + L"/photos/2024"};
  Rename(L"pics", true);
  ASSERT_EQ(pane.treeOp, "rename ok");
  EXPECT_EQ(pane.history, (std::vector<std::wstring>{r + L"/other", r + L"/pics/2024", r + L"/pics"}));
  EXPECT_EQ(pane.recentDirs, (std::vector<std::wstring>{r + L"/pics", r + L"/photosx"}));
  EXPECT_EQ(pane.favDirs, (std::vector<std::wstring>{r + L"/pics/2024"}));
}

TEST_F(TreeRename, ARefusedMoveIsTriedThreeTimesMoreThenReportedAsFailed) {
  // The folder's parent refuses changes: read-only for a user, immutable for root.
  const std::string parent = root;
  int fd = -1;
  int flags = 0;
  bool immutable = false;
  // Root is not held back by permission bits, so the parent needs the immutable flag instead. A
  // file system without that flag leaves `immutable` false, and the test is skipped.
  if (geteuid() == 0) {
    fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      // Added to the flags already set, which are kept in `flags` to be put back afterwards.
      int set = flags | FS_IMMUTABLE_FL;
      immutable = ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    }
    if (!immutable) {
      close(fd);
      GTEST_SKIP() << "root without a way to make the folder refuse a rename";
    }
  } else {
    // Renaming an entry needs write permission on the folder that holds it.
    ASSERT_EQ(chmod(parent.c_str(), 0555), 0);
  }
  LogCapture log;
  Rename(L"pics", true);
  // The parent is made writable again before any check, so a failed one can't leave a locked
  // folder behind.
  if (immutable) {
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
  } else {
    chmod(parent.c_str(), 0755);
  }
  EXPECT_EQ(explorer::Pane().treeOp, "rename denied:failed");
  EXPECT_TRUE(IsDir(root + "/photos"));
  const std::string& text = log.Text();
  // One first attempt and three retries make four in all; a fourth retry must not appear.
  for (const char* retry : {"tree rename retry 1 err=5", "tree rename retry 2 err=5", "tree rename retry 3 err=5"})
    EXPECT_NE(text.find(retry), std::string::npos) << text;
  EXPECT_EQ(text.find("tree rename retry 4"), std::string::npos);
  EXPECT_NE(text.find("tree rename denied:failed err=5"), std::string::npos);
}

}  // namespace
