// The list's paste of another program's files through the real file-operation worker: the files
// arrive in the folder shown, and the folder tree is refreshed after the job exactly when a folder
// was among them.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_env.h"
#include "viewer/commands/file_lists.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"

namespace {

// True only for an existing regular file. A failed stat ends the test at once, so st_mode is read
// only after it has been filled in.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

using cmdtest::PaneCommands;

// Each round pastes from its own source folder into its own empty destination, since a.jpg and
// b.jpg come up in two rounds and mkdir fails on a folder that exists.
TEST_F(PaneCommands, APastedFolderRefreshesTheTreeAfterTheJobAndFilesAloneDoNot) {
  struct Case {
    const char* name;
    std::vector<std::string> files, folders;  // below the source folder
    bool treeRefresh;
  };
  const Case cases[] = {
      {"files alone", {"a.jpg", "b.jpg", "c.jpg"}, {}, false},
      {"a folder after the files", {"a.jpg", "b.jpg"}, {"sub"}, true},
      {"a folder alone", {}, {"only"}, true},
  };
  const std::string root = testenv::MakeTempDir("list-paste");
  int round = 0;
  for (const Case& c : cases) {
    const std::string src = root + "/src" + std::to_string(round), dest = root + "/dest" + std::to_string(round);
    ++round;
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    std::vector<std::wstring> clip;
    for (const std::string& f : c.files) {
      // The temporary stream closes at the end of the statement, so the bytes are on disk before
      // the paste reads them.
      std::ofstream(src + "/" + f) << "bytes of " << f;
      clip.push_back(plat::Utf8ToWide(src + "/" + f));
    }
    for (const std::string& d : c.folders) {
      ASSERT_EQ(mkdir((src + "/" + d).c_str(), 0755), 0);
      std::ofstream(src + "/" + d + "/inner.jpg") << "inner";
      // Folders go in after the files, so the refresh must be noticed even when the first path is
      // a file.
      clip.push_back(plat::Utf8ToWide(src + "/" + d));
    }
    // The paste goes to the pane's location.
    explorer::Pane().loc = plat::Utf8ToWide(dest);
    ASSERT_TRUE(commands::SetClipboardFiles(clip, false)) << c.name;
    LogCapture log;
    EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kExplorerPasteFiles)) << c.name;
    EXPECT_EQ(Route(), "consumed:list-multi") << c.name;
    // Checked before any message is pumped: the refresh is only noted at this point, for the
    // destination folder, and waits for the job.
    EXPECT_EQ(explorer::Pane().treeRefreshPending, c.treeRefresh) << c.name;
    if (c.treeRefresh) {
      EXPECT_EQ(explorer::Pane().treeRefreshPaths, std::vector<std::wstring>{plat::Utf8ToWide(dest)}) << c.name;
    }
    // The job ends through the message loop, so the copied files can be checked only after this
    // wait.
    ASSERT_TRUE(testwin::Pump([] { return !explorer::Pane().fileOpBusy; })) << c.name;
    // A folder counts as one item whatever it holds: a.jpg, b.jpg and sub give ok=3, with
    // inner.jpg not counted.
    EXPECT_TRUE(log.Has("done kind=copy tag=2 ok=" + std::to_string(clip.size()) + " fail=0")) << c.name << log.Text();
    for (const std::string& f : c.files) EXPECT_TRUE(IsFile(dest + "/" + f)) << c.name << " " << f;
    for (const std::string& d : c.folders) EXPECT_TRUE(IsFile(dest + "/" + d + "/inner.jpg")) << c.name << " " << d;
    // The space after the path ends the match there, so a longer path that begins the same way is
    // not counted.
    EXPECT_EQ(log.Count("tree op refresh-after path=" + dest + " "), c.treeRefresh ? 1u : 0u) << c.name << log.Text();
    EXPECT_FALSE(explorer::Pane().treeRefreshPending) << c.name;
    EXPECT_TRUE(IsDir(src)) << c.name;  // a copy leaves its sources
  }
}
