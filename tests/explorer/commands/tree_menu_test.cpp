// The folder tree's context menu over a real tree control and generated folders, opened through
// the frame's WM_CONTEXTMENU as the tree sends it: the enabled table per kind of item, the
// labels and shortcut texts, the drop-target mark while the menu is open, a dismissal, and a
// chosen command reaching the tree's operations.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_menu.h"
#include "viewer/explorer/tree/tree_rename.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using shellitems::ShellTreeItem;
using foundation::Lang;
using views::UiState;

namespace {

// Drives the context menu without a user: the fixture fills a real tree control with a root, a
// subfolder and an archive item, and a menu-shown hook stands in for the person choosing. The hook
// has to be set before ByKeyboard or ByMouse sends WM_CONTEXTMENU, because it records the entries
// and gives the answer while the menu is open. The tests then read that record, the captured log,
// the pane's treeOp and the folders on disk. The dump and test-control tests open no menu; they
// exchange small text files in the temp folder with the code under test.
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::string U(const std::wstring& s) { return plat::WideToUtf8(s); }
// Any stat failure reads as false, so a missing path and a plain file give the same answer.
bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A copy of one menu entry, taken while the menu is open so that it can be checked after the menu
// has closed. A separator is recorded with id 0.
struct ShownItem {
  UINT id = 0;
  std::wstring text;
  bool grayed = false;
};

class TreeMenu : public cmdtest::PaneCommands {
 protected:
  void SetUp() override {
    PaneCommands::SetUp();
    root = testenv::MakeTempDir("tree-menu");
    ASSERT_EQ(mkdir((root + "/pics").c_str(), 0755), 0);
    explorer::ExpFolderTree& tree = *explorer::Pane().tree;
    ASSERT_TRUE(tree.Create(frame, 96));
    rootItem = Add(nullptr, root, 0, false);
    pics = Add(rootItem, root + "/pics", 1, false);
    // No set.zip is made on disk: this item exists only in the tree, and its archive flag alone
    // sets it apart from a folder.
    zip = Add(rootItem, root + "/set.zip", 1, true);
    // The children must be in place before this, as an item without children doesn't expand. Under
    // a collapsed root they would have no rectangle, and ByMouse(pics) would fail at
    // TVM_GETITEMRECT.
    SendMessageW(tree.window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(rootItem));
    // The height leaves empty space below the few rows; the last test clicks at 150,390, which has
    // to be inside the window but on no item.
    MoveWindow(tree.window, 0, 0, 300, 400, FALSE);
  }
  void TearDown() override {
    // The hook captures this fixture or a test's locals, so it must not outlive them.
    plat::SetMenuShownHook(nullptr);
    explorer::Pane().tree->Destroy();
    PaneCommands::TearDown();
  }
  HTREEITEM Add(HTREEITEM parent, const std::string& path, int depth, bool archive) {
    ShellTreeItem item;
    item.path = W(path);
    // The name is what follows the last slash: "/tmp/x/pics" gives "pics". Without a slash, npos +
    // 1 wraps to 0 and the whole path is the name.
    item.name = W(path.substr(path.find_last_of('/') + 1));
    item.iconIndex = 3;
    item.isArchive = archive;
    // A null parent makes a top-level item, and TVI_LAST keeps siblings in the order they were
    // added.
    return explorer::Pane().tree->InsertNode(parent ? parent : TVI_ROOT, item, depth, TVI_LAST);
  }
  HWND Tree() const { return explorer::Pane().tree->window; }
  // The menu as it shows, the drop-target item meanwhile, then the answer `choose` (0 dismisses).
  void AnswerMenu(UINT choose) {
    // The answer is captured by value because the hook runs after AnswerMenu has returned.
    plat::SetMenuShownHook([this, choose](HMENU menu, POINT) {
      // A test may open several menus; without this the second one's entries would be added after
      // the first one's.
      shown.clear();
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        ShownItem s;
        s.id = GetMenuItemID(menu, i);
        // Zeroed, so an entry that has no text, such as a separator, reads as an empty string.
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        s.text = text;
        // Asked by position, since the separators share id 0 and an id could not tell them apart.
        s.grayed = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0;
        shown.push_back(s);
      }
      // The mark has to be read before the answer is given: it is there only while the menu is
      // open, and the keyboard test expects it to be gone afterwards.
      markedWhileOpen = reinterpret_cast<HTREEITEM>(SendMessageW(Tree(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
      plat::ChooseTrackedMenuItem(choose);
    });
  }
  // The result points into `shown`, so it holds only until the next menu refills the vector. It is
  // null when no entry has the id, which is why tests first assert that a menu was recorded.
  const ShownItem* Shown(UINT id) const {
    for (const ShownItem& s : shown)
      if (s.id == id) return &s;
    return nullptr;
  }
  void ByKeyboard(HTREEITEM caret) {
    SendMessageW(Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(caret));
    // The point -1,-1 is how WM_CONTEXTMENU says it came from the keyboard; there is no click
    // position, so the caret set just before decides the item. SendMessageW returns only after the
    // menu has been answered, so callers can check results at once.
    SendMessageW(Tree(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Tree()), MAKELPARAM(-1, -1));
  }
  // A right click on the item's label as the tree reports it: the screen point of the click.
  void ByMouse(HTREEITEM item) {
    RECT rect{};
    // TVM_GETITEMRECT takes the item's handle in the first bytes of the same RECT that it fills
    // with the result. The TRUE below asks for the label alone, so the centre falls on the text
    // and not on the empty part of the row.
    std::memcpy(&rect, &item, sizeof item);
    ASSERT_TRUE(SendMessageW(Tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(Tree(), &at);
    SendMessageW(Tree(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Tree()), MAKELPARAM(at.x, at.y));
  }
  std::string Dump(const std::string& path) {
    const std::wstring file = explorer::TempFilePath(L"xq-uimode-treemenu.txt");
    // An old file is removed first, so that a dump which writes nothing can't pass on the result
    // of an earlier one.
    std::remove(plat::PathToOs(file).c_str());
    EXPECT_TRUE(explorer::DumpTreeMenu(W(path)));
    std::string text;
    if (FILE* f = std::fopen(plat::PathToOs(file).c_str(), "rb")) {
      char buf[512];
      size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    // Drops the three bytes of the byte order mark checked above. Shorter text is returned as it
    // is, because substr(3) would throw on it.
    return text.size() >= 3 ? text.substr(3) : text;
  }

  std::string root;
  // Handles into the tree control; one stops being valid when its item is deleted, as a test below
  // does with `pics`.
  HTREEITEM rootItem = nullptr, pics = nullptr, zip = nullptr;
  std::vector<ShownItem> shown;
  HTREEITEM markedWhileOpen = nullptr;
};

// Each item line holds a command id, a tab and 1 for enabled or 0 for grayed. The root takes a new
// folder but refuses cut, copy, delete and rename; the archive can be copied but takes no new
// folder.
TEST_F(TreeMenu, TheDumpGivesTheEnabledTablePerKindOfItem) {
  struct Case {
    std::string sub, expected;
  } cases[] = {
      // new folder, favourite, cut, copy, paste, delete, rename, properties, refresh
      {"", "kind=root\nfixed=1\nitem=40234\t1\nitem=40231\t1\nitem=40240\t0\nitem=40183\t0\nitem=40241\t0\n"
           "item=40102\t0\nitem=40104\t0\nitem=40264\t1\nitem=40235\t1\n"},
      {"/pics", "kind=folder\nfixed=0\nitem=40234\t1\nitem=40231\t1\nitem=40240\t1\nitem=40183\t1\nitem=40241\t0\n"
                "item=40102\t1\nitem=40104\t1\nitem=40264\t1\nitem=40235\t1\n"},
      {"/set.zip", "kind=archive\nfixed=0\nitem=40234\t0\nitem=40231\t1\nitem=40240\t0\nitem=40183\t1\nitem=40241\t0\n"
                   "item=40102\t0\nitem=40104\t0\nitem=40264\t1\nitem=40235\t1\n"},
      {"/nowhere", "kind=none\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(Dump(root + c.sub), c.expected) << c.sub;
    // Cuts the kind out of the first line: in "kind=root\n" the line break is at 9, and 9 - 5
    // leaves the four letters "root".
    const std::string kind = c.expected.substr(5, c.expected.find('\n') - 5);
    EXPECT_TRUE(log.Has("tree menu-dump kind=" + kind + " path=" + root + c.sub)) << log.Text();
  }
}

TEST_F(TreeMenu, TheTestControlDumpsThePathNamedInTheNavigationFile) {
  const std::wstring nav = explorer::TempFilePath(L"xq-uimode-nav.txt");
  const std::wstring menu = explorer::TempFilePath(L"xq-uimode-treemenu.txt");
  std::remove(plat::PathToOs(menu).c_str());
  FILE* f = std::fopen(plat::PathToOs(nav).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string path = root + "/pics";
  // The path goes in as plain UTF-8 with neither a byte order mark nor a line end.
  std::fwrite(path.data(), 1, path.size(), f);
  std::fclose(f);
  LogCapture log;
  explorer::HandleTestControl(*ctx, 40, 0);
  std::remove(plat::PathToOs(nav).c_str());
  EXPECT_TRUE(log.Has("ctrl tree-menu-dump " + path + " err=0")) << log.Text();
  EXPECT_TRUE(log.Has("tree menu-dump kind=folder path=" + path)) << log.Text();
  std::string text;
  if (FILE* in = std::fopen(plat::PathToOs(menu).c_str(), "rb")) {
    char buf[512];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    std::fclose(in);
  }
  // The byte order mark is still in front of the text here, so the lines are searched for instead
  // of compared from the start.
  EXPECT_NE(text.find("kind=folder\nfixed=0\n"), std::string::npos) << text;
}

TEST_F(TreeMenu, TheKeyboardOpensTheCaretItemsMenuAndEscapeChoosesNothing) {
  AnswerMenu(0);
  LogCapture log;
  ByKeyboard(pics);
  EXPECT_TRUE(log.Has("tree ctx-menu open kind=folder kbd=1 path=" + root + "/pics")) << log.Text();
  EXPECT_TRUE(log.Has("tree ctx-menu chosen=0 kind=folder")) << log.Text();
  EXPECT_EQ(markedWhileOpen, pics);
  // The mark must not stay on the item once the menu is dismissed.
  EXPECT_EQ(SendMessageW(Tree(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), 0);
  EXPECT_EQ(log.Count("tree op "), 0u) << log.Text();
  // Nine commands and four separators, in order, with the tree's keys in the list state.
  using namespace cmdid;
  // Each 0 stands for a separator, which makes 13 entries in all.
  const std::vector<UINT> order = {kExplorerNewFolder, kExplorerFavToggle, 0, kExplorerCut, kCopyFile,
                                   kExplorerPasteFiles, 0, kFileDelete, kFileRename, 0, kExplorerProperties, 0,
                                   kExplorerRefresh};
  // Stops the test on a different count, since the loop below indexes `shown` by the expected
  // order.
  ASSERT_EQ(shown.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(shown[i].id, order[i]) << i;
  // The label and its shortcut are one string, split by a tab.
  EXPECT_EQ(Shown(cmdid::kExplorerNewFolder)->text, std::wstring(Lang("Explorer.CtxNewFolder")) + L"\tCtrl+Shift+N");
  EXPECT_EQ(Shown(cmdid::kFileDelete)->text, std::wstring(Lang("Common.Delete")) + L"\tDel");
  EXPECT_EQ(Shown(cmdid::kExplorerFavToggle)->text, Lang("Explorer.TreeFavAdd"));
  EXPECT_EQ(Shown(cmdid::kExplorerRefresh)->text, Lang("Explorer.MenuRefresh"));
  EXPECT_FALSE(Shown(cmdid::kFileRename)->grayed);
  EXPECT_TRUE(Shown(cmdid::kExplorerPasteFiles)->grayed);
}

TEST_F(TreeMenu, TheRootsMenuGraysWhatAFixedItemRefuses) {
  AnswerMenu(0);
  LogCapture log;
  ByMouse(rootItem);
  EXPECT_TRUE(log.Has("tree ctx-menu open kind=root kbd=0 path=" + root)) << log.Text();
  // Had no menu opened, Shown() would give null and the lines below would dereference it.
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(Shown(cmdid::kFileDelete)->grayed);
  EXPECT_TRUE(Shown(cmdid::kFileRename)->grayed);
  EXPECT_TRUE(Shown(cmdid::kExplorerCut)->grayed);
  EXPECT_FALSE(Shown(cmdid::kExplorerNewFolder)->grayed);
}

TEST_F(TreeMenu, AChosenCommandRunsOnTheItemFoundByItsPath) {
  AnswerMenu(cmdid::kExplorerNewFolder);
  LogCapture log;
  ByMouse(pics);
  EXPECT_TRUE(log.Has("tree ctx-menu open kind=folder kbd=0 path=" + root + "/pics")) << log.Text();
  EXPECT_TRUE(log.Has("tree ctx-menu chosen=40234 kind=folder")) << log.Text();
  EXPECT_EQ(explorer::Pane().treeOp, "new-folder");
  // No messages are pumped first: the command has run by the time the WM_CONTEXTMENU send returns.
  EXPECT_TRUE(IsDir(root + "/pics/" + U(Lang("Explorer.NewFolderName"))));
}

TEST_F(TreeMenu, TheControlsRunTheTreesRenameFromTheHookAndEndItsEdit) {
  const auto put = [](const wchar_t* name, const std::string& text) {
    FILE* f = std::fopen(plat::PathToOs(explorer::TempFilePath(name)).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  put(L"xq-uimode-nav.txt", root + "/pics");
  // The line end is not part of the name; the log further down shows text=renamed.
  put(L"xq-uimode-rename.txt", "renamed\n");
  // The edit's end goes on to the rename as the pane wires it.
  explorer::Pane().tree->onRename = [](const std::wstring& path, const std::wstring& name, bool committed) {
    explorer::QueueTreeRename(path, name, committed);
  };
  {
    LogCapture log;
    // Control 41 takes the command id as its argument and the item's path from the navigation
    // file.
    explorer::HandleTestControl(*ctx, 41, cmdid::kFileRename);
    EXPECT_TRUE(log.Has("ctrl tree-exec id=40104 " + root + "/pics err=0")) << log.Text();
    EXPECT_TRUE(log.Has("from=hook")) << log.Text();
  }
  ASSERT_TRUE(explorer::Pane().tree->LabelEditActive(nullptr));
  {
    LogCapture log;
    // Control 42 ends the running edit with the text of the rename file; argument 0 commits and 1
    // cancels.
    explorer::HandleTestControl(*ctx, 42, 0);
    EXPECT_TRUE(log.Has("ctrl tree-rename-inject active=1 cancel=0 text=renamed err=0")) << log.Text();
    EXPECT_TRUE(log.Has("tree label-edit end committed=1 path=" + root + "/pics")) << log.Text();
  }
  EXPECT_FALSE(explorer::Pane().tree->LabelEditActive(nullptr));
  // The edit's end only queues the rename, so the folder moves later, while messages are pumped.
  EXPECT_TRUE(testwin::Pump([&] { return IsDir(root + "/renamed"); }));
  EXPECT_FALSE(IsDir(root + "/pics"));
  // With no edit running, the inject only reports it.
  LogCapture log;
  explorer::HandleTestControl(*ctx, 42, 1);
  EXPECT_TRUE(log.Has("ctrl tree-rename-inject active=0 cancel=1 text= err=0")) << log.Text();
  std::remove(plat::PathToOs(explorer::TempFilePath(L"xq-uimode-nav.txt")).c_str());
  std::remove(plat::PathToOs(explorer::TempFilePath(L"xq-uimode-rename.txt")).c_str());
}

TEST_F(TreeMenu, AChoiceAfterTheFolderVanishedIsReportedGone) {
  // The tree drops the item while the menu is open, as a reload of its parent would.
  plat::SetMenuShownHook([this](HMENU, POINT) {
    // From here the handle the menu was opened on is stale, so the chosen command has to look the
    // item up by its path.
    SendMessageW(Tree(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(pics));
    plat::ChooseTrackedMenuItem(cmdid::kFileDelete);
  });
  LogCapture log;
  ByKeyboard(pics);
  EXPECT_EQ(explorer::Pane().treeOp, "denied:gone");
  EXPECT_TRUE(log.Has("tree op id=40102 from=menu denied:gone path=" + root + "/pics")) << log.Text();
  // Only the tree's item went away. The folder is still on disk, and the refused delete must leave
  // it there.
  EXPECT_TRUE(IsDir(root + "/pics"));
}

TEST_F(TreeMenu, AFavouriteReadsRemoveAndTheImageStateShowsNoShortcuts) {
  // A favourite whose name differs only in case is another folder: this one reads "Add", and
  // adding it keeps the other.
  explorer::Pane().favDirs = {W(root + "/PICS")};
  explorer::Frame().uiState = UiState::Image;
  // The first menu chooses the toggle, so the second one, opened on the same item, finds it a
  // favourite.
  AnswerMenu(cmdid::kExplorerFavToggle);
  ByKeyboard(pics);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(Shown(cmdid::kExplorerFavToggle)->text, Lang("Explorer.TreeFavAdd"));
  EXPECT_EQ(explorer::Pane().favDirs, (std::vector<std::wstring>{W(root + "/PICS"), W(root + "/pics")}));
  AnswerMenu(0);
  ByKeyboard(pics);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(Shown(cmdid::kExplorerFavToggle)->text, Lang("Explorer.TreeFavRemove"));
  // Equality with the bare label shows that no tab and shortcut follow it in the image state.
  EXPECT_EQ(Shown(cmdid::kExplorerNewFolder)->text, Lang("Explorer.CtxNewFolder"));
  EXPECT_EQ(Shown(cmdid::kExplorerCut)->text, Lang("Explorer.CtxCut"));
}

TEST_F(TreeMenu, NoMenuForTheTemporaryChildOrAPointOffTheItems) {
  // The temporary child an expansion shows until the folder's listing arrives: no node record.
  TVINSERTSTRUCTW in{};
  in.hParent = pics;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM;
  in.item.pszText = const_cast<wchar_t*>(L"");
  // A zero lParam is what leaves this item without a node record.
  in.item.lParam = 0;
  const auto temp = reinterpret_cast<HTREEITEM>(SendMessageW(Tree(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  ASSERT_NE(temp, nullptr);
  bool opened = false;
  plat::SetMenuShownHook([&](HMENU, POINT) {
    opened = true;
    // If a menu did open it would still be dismissed, so the test fails on `opened` and isn't left
    // waiting.
    plat::ChooseTrackedMenuItem(0);
  });
  LogCapture log;
  // Called directly, because the temporary child lies under a collapsed folder and has no
  // rectangle to click.
  explorer::ShowTreeContextMenu(*ctx, temp, POINT{10, 10}, false);
  POINT far{150, 390};
  ClientToScreen(Tree(), &far);
  SendMessageW(Tree(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Tree()), MAKELPARAM(far.x, far.y));
  EXPECT_FALSE(opened);
  EXPECT_EQ(log.Count("tree ctx-menu open"), 0u) << log.Text();
  EXPECT_TRUE(log.Has("tree ctx-menu none kbd=0")) << log.Text();
}

}  // namespace
