// The folder tree's operations over a real tree control and generated folders: a root item is
// never deleted, a new folder is made in the item's folder, and a confirmed delete goes to the
// Trash through the file-operation worker and reloads the parent; a declined one changes nothing.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/text/text.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/treeops/tree_ops.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using shellitems::ShellTreeItem;
using foundation::Lang;

namespace {

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class TreeOps : public cmdtest::PaneCommands {
 protected:
  void SetUp() override {
    PaneCommands::SetUp();
    root = testenv::MakeTempDir("tree-ops");
    ASSERT_EQ(mkdir((root + "/pics").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/pics/fresh").c_str(), 0755), 0);
    explorer::ExpFolderTree& tree = *explorer::Pane().tree;
    ASSERT_TRUE(tree.Create(frame, 96));
    rootItem = Add(nullptr, root, 0);
    pics = Add(rootItem, root + "/pics", 1);
    fresh = Add(pics, root + "/pics/fresh", 2);
  }
  void TearDown() override {
    explorer::Pane().tree->Destroy();
    unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
    PaneCommands::TearDown();
  }
  HTREEITEM Add(HTREEITEM parent, const std::string& path, int depth) {
    ShellTreeItem item;
    item.path = W(path);
    item.name = W(path.substr(path.find_last_of('/') + 1));
    item.iconIndex = 3;
    return explorer::Pane().tree->InsertNode(parent ? parent : TVI_ROOT, item, depth, TVI_LAST);
  }
  std::string root;
  HTREEITEM rootItem = nullptr, pics = nullptr, fresh = nullptr;
};

TEST_F(TreeOps, ARootItemIsNeverDeleted) {
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  LogCapture log;
  explorer::RunTreeOp(*ctx, rootItem, cmdid::kFileDelete, "key");
  EXPECT_EQ(explorer::Pane().treeOp, "delete denied:fixed");
  EXPECT_TRUE(log.Has("tree op delete denied:fixed kind=root path=" + root));
  EXPECT_FALSE(log.Has("tree-delete confirm"));
  EXPECT_FALSE(explorer::Pane().fileOpBusy);
  EXPECT_TRUE(IsDir(root + "/pics/fresh"));
}

// A refresh reloads the list too only when the list shows that very folder: one whose name
// differs only in case is another folder.
TEST_F(TreeOps, ARefreshReloadsTheListOnlyOfItsOwnFolder) {
  for (const auto& [loc, list] : {std::pair<std::string, int>{"/PICS", 0}, {"/pics", 1}}) {
    explorer::Pane().loc = W(root + loc);
    LogCapture log;
    explorer::RunTreeOp(*ctx, pics, cmdid::kExplorerRefresh, "key");
    EXPECT_TRUE(log.Has("tree op refresh path=" + root + "/pics list=" + std::to_string(list))) << loc << log.Text();
  }
  explorer::Pane().loc.clear();
}

TEST_F(TreeOps, ANewFolderIsMadeInTheItemsFolderUnderAFreeName) {
  const std::string name = plat::WideToUtf8(Lang("Explorer.NewFolderName"));
  ASSERT_EQ(mkdir((root + "/pics/" + name).c_str(), 0755), 0);
  LogCapture log;
  explorer::RunTreeOp(*ctx, pics, cmdid::kExplorerNewFolder, "key");
  EXPECT_EQ(explorer::Pane().treeOp, "new-folder");
  EXPECT_TRUE(IsDir(root + "/pics/" + name + " (2)"));
  EXPECT_TRUE(log.Has("tree new-folder ok=1 in=" + root + "/pics path=" + root + "/pics/" + name + " (2)"))
      << log.Text();
}

TEST_F(TreeOps, ADeclinedDeleteChangesNothingAndAConfirmedOneGoesToTheTrash) {
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
  explorer::RunTreeOp(*ctx, fresh, cmdid::kFileDelete, "key");
  EXPECT_EQ(explorer::Pane().treeOp, "delete cancelled");
  EXPECT_TRUE(IsDir(root + "/pics/fresh"));

  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  LogCapture log;
  explorer::RunTreeOp(*ctx, fresh, cmdid::kFileDelete, "key");
  EXPECT_EQ(explorer::Pane().treeOp, "delete");
  EXPECT_TRUE(explorer::Pane().treeRefreshPending || !explorer::Pane().fileOpBusy);
  ASSERT_TRUE(testwin::Pump([] { return !explorer::Pane().fileOpBusy; }));
  EXPECT_TRUE(log.Has("tree op delete start path=" + root + "/pics/fresh parent=" + root + "/pics binUnavail=0"))
      << log.Text();
  EXPECT_FALSE(IsDir(root + "/pics/fresh"));
  EXPECT_TRUE(IsDir(root + "/pics"));
  // The parent is the one folder reloaded after the delete.
  EXPECT_EQ(log.Count("tree op refresh-after path="), 1u) << log.Text();
  EXPECT_TRUE(log.Has("tree op refresh-after path=" + root + "/pics node=")) << log.Text();
}

// An operation on the folder the pane shows, or one above it, first takes the pane to the
// folder's parent, and says so in its outcome; one elsewhere leaves the pane where it is.
TEST_F(TreeOps, AnOperationOnTheShownFolderLeavesItFirst) {
  explorer::PaneState& pane = explorer::Pane();
  pane.loc = W(root + "/pics/fresh");
  pane.arc.clear();
  pane.treeOp.clear();
  LogCapture log;
  EXPECT_FALSE(explorer::LeaveLocationBeforeOp(*ctx, W(root + "/elsewhere"), "delete"));
  EXPECT_TRUE(pane.treeOp.empty());
  EXPECT_TRUE(explorer::LeaveLocationBeforeOp(*ctx, W(root + "/pics"), "delete"));
  EXPECT_EQ(pane.treeOp, "delete leave-location");
  EXPECT_TRUE(log.Has("tree op delete leave-location from=" + root + "/pics/fresh to=" + root)) << log.Text();
}

TEST_F(TreeOps, AVanishedPathIsReportedGone) {
  LogCapture log;
  explorer::RunTreeOpByPath(*ctx, W(root + "/missing"), cmdid::kFileDelete, "menu", nullptr);
  EXPECT_EQ(explorer::Pane().treeOp, "denied:gone");
  EXPECT_TRUE(log.Has("tree op id=40102 from=menu denied:gone path=" + root + "/missing"));
}

}  // namespace
