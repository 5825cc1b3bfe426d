// The folder tree in the real frame's list state: made with the pane, the desktop loaded and
// opened by the worker, the program's own selection leaving the location alone, and keys that
// open a folder of 1000 subfolders in one batch and navigate to its first child.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "platform/window/image_list.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_run.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::FolderPathOfPidl;
using views::UiState;

namespace {

class TreeFrame : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    dir_ = testenv::MakeTempDir("tree-frame");
    PIDLIST_ABSOLUTE desktop = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) && desktop);
    desktop_ = plat::WideToUtf8(FolderPathOfPidl(desktop, SFGAO_FILESYSTEM));
    ILFree(desktop);
    ASSERT_FALSE(desktop_.empty());
    mkdir(desktop_.c_str(), 0755);
    many_ = desktop_ + "/many-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(many_.c_str(), 0755), 0);
    for (int i = 0; i < 1000; ++i) mkdir((many_ + "/f" + std::to_string(1000 + i)).c_str(), 0755);
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", plat::Utf8ToWide(dir_));
    StartEngine();
  }
  void TearDown() override {
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* v : {L"StartMode", L"StartFolder", L"LastFolder"}) panetest::ClearExplorerValue(v);
    explorer::Pane() = explorer::PaneState{};
    for (int i = 0; i < 1000; ++i) rmdir((many_ + "/f" + std::to_string(1000 + i)).c_str());
    rmdir(many_.c_str());
    ViewerWindowTest::TearDown();
  }
  HTREEITEM Next(HTREEITEM item, WPARAM what) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(explorer::FolderTree().window, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
  }
  // Attaches the frame in its list state; the start folder's item once the tree has revealed
  // it (null when it does not).
  HTREEITEM AttachShowingDir() {
    explorer::PaneState& p = explorer::Pane();
    explorer::ExpFolderTree& tree = explorer::FolderTree();
    if (!explorer::Attach(*ctx, 0, true, UiState::List)) return nullptr;
    const std::wstring dir = plat::Utf8ToWide(dir_);
    testwin::Pump([&] { return p.loc == dir && tree.revealPath.empty() && tree.FindItemByPath(dir, nullptr); });
    return tree.FindItemByPath(dir, nullptr);
  }
  std::string dir_, desktop_, many_;
};

}  // namespace

TEST_F(TreeFrame, TheDesktopOpensAndKeysOpenALargeFolderAndNavigate) {
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpFolderTree& tree = explorer::FolderTree();
  LogCapture log;
  ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
  ASSERT_TRUE(testwin::Pump([&] {
    HTREEITEM root = tree.window ? Next(nullptr, TVGN_ROOT) : nullptr;
    const explorer::TreeNode* node = root ? tree.NodeOf(root) : nullptr;
    return node && node->loaded && p.loc == plat::Utf8ToWide(dir_);
  }));
  // The pane reveals its location in the tree; that walk ends before the keys below.
  ASSERT_TRUE(testwin::Pump([&] { return tree.revealPath.empty(); }));
  HTREEITEM desktop = Next(nullptr, TVGN_ROOT);
  EXPECT_EQ(tree.NodeOf(desktop)->path, plat::Utf8ToWide(desktop_));
  bool home = false, computer = false;
  HTREEITEM many = nullptr;
  for (HTREEITEM c = Next(desktop, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
    const explorer::TreeNode* node = tree.NodeOf(c);
    home = home || node->parsingName == kHomeParsingName;
    computer = computer || node->parsingName == kComputerParsingName;
    if (node->path == plat::Utf8ToWide(many_)) many = c;
  }
  EXPECT_TRUE(home);
  EXPECT_TRUE(computer);
  ASSERT_NE(many, nullptr);
  EXPECT_NE(tree.rootIcon, -2);
  int icon = 0, rows = 0;
  ImageList_GetIconSize(tree.imageList, &icon, &icon);
  rows = static_cast<int>(SendMessageW(tree.window, TVM_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(icon, 16);
  EXPECT_EQ(rows, 24);

  // The program's selection moves the caret and leaves the location alone; once the folder's
  // probe has given it its expand button, Right opens it: the placeholder, then its 1000
  // children in one batch.
  ASSERT_TRUE(tree.SelectPath(plat::Utf8ToWide(many_)));
  EXPECT_EQ(p.loc, plat::Utf8ToWide(dir_));
  ASSERT_TRUE(testwin::Pump([&] {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_CHILDREN;
    it.hItem = many;
    return SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && it.cChildren == 1;
  }));
  SendMessageW(tree.window, WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(many) && tree.NodeOf(many)->loaded; }));
  int count = 0;
  for (HTREEITEM c = Next(many, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) ++count;
  EXPECT_EQ(count, 1000);
  HTREEITEM first = Next(many, TVGN_CHILD);
  const std::wstring firstPath = tree.NodeOf(first)->path;
  // Down enters the first child, which the pane navigates to.
  SendMessageW(tree.window, WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(testwin::Pump([&] { return p.loc == firstPath; }));
  const std::string text = log.Text();
  EXPECT_NE(text.find("tree create dpi=96"), std::string::npos);
  EXPECT_NE(text.find("tree insert-batch mode=first"), std::string::npos) << text;
  EXPECT_NE(text.find("n=1000 chunks="), std::string::npos);
  EXPECT_NE(text.find(" tvilast=0 "), std::string::npos);
  EXPECT_NE(text.find("list navigate " + plat::WideToUtf8(firstPath) + " source=folder"), std::string::npos) << text;
  EXPECT_EQ(text.find("list navigate " + many_ + " "), std::string::npos);
}

// The tree follows the disk: a folder made, renamed or removed in a folder it shows appears,
// moves or goes once the change notice has come, without a refresh; a busy folder nearby only
// adds and takes out its own items, so what is expanded and selected below stays as it is.
TEST_F(TreeFrame, FoldersMadeRenamedAndRemovedOnDiskFollowInTheShownBranch) {
  explorer::ExpFolderTree& tree = explorer::FolderTree();
  HTREEITEM folder = AttachShowingDir();
  ASSERT_NE(folder, nullptr);
  const auto button = [&](HTREEITEM item) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_CHILDREN;
    it.hItem = item;
    return SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && it.cChildren == 1;
  };
  const auto expanded = [&](HTREEITEM item) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = item;
    it.stateMask = TVIS_EXPANDED;
    return SendMessageW(tree.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && (it.state & TVIS_EXPANDED);
  };
  const auto item = [&](const std::string& path) { return tree.FindItemByPath(plat::Utf8ToWide(path), nullptr); };
  // The shown folder has no subfolder: its probe, once drawn, gives it no expand button.
  ASSERT_TRUE(testwin::Pump([&] { return tree.NodeOf(folder)->probeState == 0 && tree.probesInFlight == 0; }));
  EXPECT_FALSE(button(folder));

  const std::string made = dir_ + "/made later";
  {
    LogCapture log;
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
    ASSERT_TRUE(testwin::Pump([&] { return button(folder); }));
    EXPECT_TRUE(log.Has("tree change sync path=" + dir_ + " node=1")) << log.Text();
  }
  SendMessageW(tree.window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  ASSERT_TRUE(testwin::Pump([&] { return item(made) != nullptr; }));
  const HTREEITEM madeItem = item(made);
  ASSERT_TRUE(tree.SelectPath(plat::Utf8ToWide(made)));

  // The folder that holds the shown one gets busy: twenty folders made, ten of them removed.
  LogCapture log;
  const std::string parent = dir_.substr(0, dir_.rfind('/'));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(mkdir((parent + "/busy" + std::to_string(i)).c_str(), 0755), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(rmdir((parent + "/busy" + std::to_string(i)).c_str()), 0);
  ASSERT_TRUE(testwin::Pump([&] {
    for (int i = 0; i < 20; ++i)
      if ((item(parent + "/busy" + std::to_string(i)) != nullptr) != (i >= 10)) return false;
    return tree.syncLoads.empty() && tree.changedFolders.empty();
  }));
  EXPECT_TRUE(log.Has("tree sync path=" + parent + " ")) << log.Text();
  // The shown folder's item, its expansion, its child and the selection are the ones it had.
  EXPECT_EQ(item(dir_), folder);
  EXPECT_TRUE(expanded(folder));
  EXPECT_EQ(item(made), madeItem);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), madeItem);
  EXPECT_FALSE(log.Has("tree refresh path=")) << log.Text();
  for (int i = 10; i < 20; ++i) rmdir((parent + "/busy" + std::to_string(i)).c_str());

  const std::string renamed = dir_ + "/renamed";
  ASSERT_EQ(rename(made.c_str(), renamed.c_str()), 0);
  ASSERT_TRUE(testwin::Pump([&] { return item(renamed) && !item(made); }));

  ASSERT_EQ(rmdir(renamed.c_str()), 0);
  ASSERT_TRUE(testwin::Pump([&] { return !item(renamed); }));
  EXPECT_FALSE(button(folder));
}

// A new folder made from the tree opens its naming edit once the reload of its parent has
// brought it, and the change notice of its making waits for that edit instead of reloading the
// parent under it.
TEST_F(TreeFrame, ANewFoldersNamingEditOpensAfterTheReload) {
  explorer::ExpFolderTree& tree = explorer::FolderTree();
  ASSERT_NE(AttachShowingDir(), nullptr);
  const std::wstring dir = plat::Utf8ToWide(dir_);
  LogCapture log;
  explorer::RunTreeOpByPath(*ctx, dir, cmdid::kExplorerNewFolder, "test", nullptr);
  ASSERT_TRUE(testwin::Pump([&] { return tree.editItem != nullptr || log.Sees("tree label-edit begin failed"); }))
      << log.Text();
  EXPECT_TRUE(log.Has("tree edit-after-load path=" + dir_ + "/")) << log.Text();
  ASSERT_NE(tree.editItem, nullptr) << log.Text();
  EXPECT_EQ(tree.NodeOf(tree.editItem)->path.rfind(dir + L"/", 0), 0u);
  // The notice of the making is held while the name is typed.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_NE(tree.editItem, nullptr) << log.Text();
  tree.EndLabelEditNow(true);
}
