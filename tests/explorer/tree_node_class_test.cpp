// What a folder-tree item is and which commands it permits; the favourite toggle; the check of
// a typed folder name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs/mount_info.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_app.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/treeops/tree_node_class.h"
#include "viewer/foundation/command_ids.h"

namespace {

struct KindCase {
  const char* name;
  explorer::TreeNodeInfo node;
  bool busy, clip;
  const char* kind;
  // new folder, favourite, cut, copy, paste, delete, rename, properties, refresh, fixed
  const char* flags;
};

std::string Flags(const explorer::TreeNodeClass& c) {
  std::string s;
  for (bool b : {c.canNewFolder, c.canFavourite, c.canCut, c.canCopy, c.canPaste, c.canDelete, c.canRename,
                 c.canProperties, c.canRefresh, c.fixed})
    s += b ? '1' : '0';
  return s;
}

explorer::TreeNodeInfo Node(const wchar_t* path, int depth, bool special = false, bool archive = false) {
  explorer::TreeNodeInfo n;
  n.path = path;
  n.depth = depth;
  n.special = special;
  n.isArchive = archive;
  n.insideArchive = n.path.find(L"::") != std::wstring::npos;
  return n;
}

TEST(TreeNodeClass, EachKindPermitsItsCommands) {
  explorer::TreeNodeInfo placeholder;
  placeholder.depth = 2;
  explorer::TreeNodeInfo virtualItem;
  virtualItem.parsingName = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
  virtualItem.depth = 0;
  const std::vector<KindCase> cases = {
      {"root", Node(L"/home/u", 0), false, true, "root", "1100100111"},
      {"slash", Node(L"/", 1, true), false, true, "drive", "1100100111"},
      {"mount point", Node(L"/media/usb", 1, true), false, false, "drive", "1100000111"},
      {"a folder of the computer", Node(L"/home", 1, true), false, false, "special", "1101000111"},
      {"folder", Node(L"/home/u/photos", 2), false, true, "folder", "1111111110"},
      {"folder while busy", Node(L"/home/u/photos", 2), true, true, "folder", "0101000110"},
      {"archive", Node(L"/home/u/a.zip", 3, false, true), false, true, "archive", "0101000110"},
      {"archive inner", Node(L"/home/u/a.zip::inner", 4), false, true, "archive-inner", "0000000010"},
      {"virtual", virtualItem, false, true, "virtual", "0000000011"},
      {"placeholder", placeholder, false, true, "placeholder", "0000000000"},
  };
  std::vector<plat::MountEntry> mounts(2);
  mounts[0].mountPoint = "/";
  mounts[1].mountPoint = "/media/usb";
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    explorer::TreeNodeSurroundings around;
    around.busy = c.busy;
    around.clipboardHasFiles = c.clip;
    around.mounts = &mounts;
    const explorer::TreeNodeClass cls = explorer::ClassifyTreeNodeIn(c.node, around);
    EXPECT_EQ(cls.kind, c.kind);
    EXPECT_EQ(Flags(cls), c.flags);
  }
}

TEST(TreeNodeClass, ThePaneStateMakesItBusy) {
  testenv::EnsureQtApp();
  explorer::Pane() = explorer::PaneState{};
  const explorer::TreeNodeInfo folder = Node(L"/home/u/photos", 2);
  EXPECT_TRUE(explorer::ClassifyTreeNode(folder).canDelete);
  for (bool explorer::PaneState::*flag :
       {&explorer::PaneState::fileOpBusy, &explorer::PaneState::pendingDrop, &explorer::PaneState::dragging}) {
    explorer::Pane() = explorer::PaneState{};
    explorer::Pane().*flag = true;
    const explorer::TreeNodeClass c = explorer::ClassifyTreeNode(folder);
    EXPECT_FALSE(c.canDelete);
    EXPECT_FALSE(c.canNewFolder);
    EXPECT_TRUE(c.canCopy);
  }
  explorer::Pane() = explorer::PaneState{};
}

class TreeFavourites : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    explorer::Pane() = explorer::PaneState{};
    for (int i = 0; i < 20; ++i) panetest::ClearExplorerValue(L"FavDir" + std::to_wstring(i));
  }
};

TEST_F(TreeFavourites, TheToggleAddsRemovesAndStopsAtTwenty) {
  auto& favs = explorer::Pane().favDirs;
  {
    LogCapture log;
    explorer::ToggleFavourite(L"/p/a");
    EXPECT_TRUE(log.Has("list fav add /p/a"));
  }
  EXPECT_TRUE(explorer::IsFavourite(L"/p/a"));
  EXPECT_FALSE(explorer::IsFavourite(L"/P/A"));
  explorer::ToggleFavourite(L"/p/b");
  explorer::ToggleFavourite(L"/p/a");
  EXPECT_EQ(favs, std::vector<std::wstring>{L"/p/b"});
  {
    LogCapture log;
    explorer::ToggleFavourite(L"Shell:Downloads");
    EXPECT_TRUE(log.Has("list fav add denied (virtual) Shell:Downloads"));
  }
  while (favs.size() < 20) explorer::ToggleFavourite(L"/q/" + std::to_wstring(favs.size()));
  {
    LogCapture log;
    explorer::ToggleFavourite(L"/p/new");
    EXPECT_TRUE(log.Has("list fav add full n=20"));
  }
  // With twenty, the menu keeps the favourite item for a favourite (it removes) only.
  const explorer::TreeNodeClass cls = explorer::ClassifyTreeNodeIn(Node(L"/p/b", 2), {});
  const auto table = explorer::TreeMenuCommandTable(cls, Node(L"/p/b", 2));
  ASSERT_EQ(table.size(), 9u);
  EXPECT_EQ(table[1].commandId, cmdid::kExplorerFavToggle);
  EXPECT_TRUE(table[1].enabled);
  EXPECT_FALSE(explorer::TreeMenuCommandTable(cls, Node(L"/p/other", 2))[1].enabled);
  // What was saved is read back.
  favs.clear();
  explorer::LoadLocationLists();
  EXPECT_EQ(explorer::Pane().favDirs.size(), 20u);
}

TEST(TreeNames, DeviceNamesSeparatorsAndLength) {
  struct Case {
    std::wstring in;
    bool ok;
    std::wstring out;
  };
  const std::vector<Case> cases = {
      {L"pics", true, L"pics"},
      {L"pics. . ", true, L"pics"},
      {L"AUX", false, L"AUX"},
      {L"com7.txt", false, L"com7.txt"},
      {L"LPT9.a.b", false, L"LPT9.a.b"},
      {L"CON.txt", false, L"CON.txt"},
      {L"nul", false, L"nul"},
      {L"COM10", true, L"COM10"},
      {L"CONSOLE", true, L"CONSOLE"},
      {L"COM0", true, L"COM0"},
      {L"a/b", false, L"a/b"},
      {L"a:b", false, L"a:b"},
      {L"a|b", false, L"a|b"},
      {L"...", false, L""},
      {L"", false, L""},
      {std::wstring(255, L'x'), true, std::wstring(255, L'x')},
      {std::wstring(256, L'x'), false, std::wstring(256, L'x')},
      {std::wstring(85, L'한'), true, std::wstring(85, L'한')},   // 255 bytes
      {std::wstring(86, L'한'), false, std::wstring(86, L'한')},  // 258 bytes
  };
  for (const Case& c : cases) {
    std::wstring name = c.in;
    EXPECT_EQ(explorer::ValidateTreeName(name), c.ok) << c.in.size();
    EXPECT_EQ(name, c.out);
  }
}

}  // namespace
