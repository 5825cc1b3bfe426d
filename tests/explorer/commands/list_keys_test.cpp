// The list's key routing, its focus slots, the folder tree's keys and the in-place rename's
// commit.
#include <string>

#include "platform/window/common_controls.h"
#include "platform/window/list_controls.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/pane/pane_entries.h"

using cmdtest::PaneCommands;
using views::UiState;

namespace {

HWND Child(HWND parent, const wchar_t* cls = L"PellavoCommandsTestFrame") {
  return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
}

}  // namespace

TEST_F(PaneCommands, KeysTakeTheirRoutes) {
  const struct {
    unsigned vk, mods;
    const char* route;
  } rows[] = {
      {VK_SPACE, 0, "route=denied:fixed"},   {VK_RIGHT, 0, "route=denied:fixed"},
      {VK_NEXT, 2, "route=denied:fixed"},    {VK_NUMPAD4, 1, "route=denied:fixed"},
      {VK_BACK, 0, "route=consumed:up"},     {VK_UP, 4, "route=consumed:up"},
      {VK_LEFT, 6, "route=consumed:back"},   {VK_RIGHT, 4, "route=consumed:forward"},
      {VK_ESCAPE, 0, "route=consumed:esc-idle"}, {'3', 4, "route=denied:nosel cmd=10085"},
      {'A', 1, "route=consumed:list-cmd cmd=40233"},
  };
  for (const auto& row : rows) {
    LogCapture log;
    EXPECT_TRUE(explorer::HandleListKey(*ctx, row.vk, row.mods, "grid"));
    EXPECT_TRUE(log.Has("list key vk=" + std::to_string(row.vk) + " mods=" + std::to_string(row.mods) +
                        " from=grid " + row.route))
        << log.Text();
  }
}

TEST_F(PaneCommands, TabCyclesTheTreeTheListAndTheSearchBox) {
  ShowWindow(frame, SW_SHOW);
  explorer::PaneState& pane = explorer::Pane();
  pane.viewMode = 1;  // the details list is the list's slot
  pane.treeWindow = Child(frame);
  pane.detailWindow = Child(frame);
  pane.searchEdit = Child(frame);
  pane.treePane = false;
  SetFocus(pane.searchEdit);
  explorer::HandleListKey(*ctx, VK_TAB, 0, "search");
  EXPECT_EQ(GetFocus(), pane.detailWindow);  // the hidden tree's slot is skipped
  explorer::HandleListKey(*ctx, VK_TAB, 2, "detail");
  EXPECT_EQ(GetFocus(), pane.searchEdit);
  pane.treePane = true;
  SetFocus(pane.detailWindow);
  explorer::HandleListKey(*ctx, VK_TAB, 2, "detail");
  EXPECT_EQ(GetFocus(), pane.treeWindow);
  SetFocus(frame);
  explorer::HandleListKey(*ctx, VK_TAB, 0, "frame");
  EXPECT_EQ(GetFocus(), pane.treeWindow);  // from none, the tree first
  SetFocus(frame);
  explorer::HandleListKey(*ctx, VK_TAB, 2, "frame");
  EXPECT_EQ(GetFocus(), pane.searchEdit);  // backwards from none, the search box first
  for (HWND* w : {&pane.treeWindow, &pane.detailWindow, &pane.searchEdit}) DestroyWindow(*w), *w = nullptr;
}

TEST_F(PaneCommands, TheTreesFileKeysNeedASelectedNode) {
  ctx->attach.framed = true;
  explorer::PaneState& pane = explorer::Pane();
  pane.treeWindow = CreateWindowExW(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame, nullptr,
                                    nullptr, nullptr);
  ASSERT_NE(pane.treeWindow, nullptr);
  explorer::InstallControlKeys();
  LogCapture log;
  SendMessageW(pane.treeWindow, WM_KEYDOWN, VK_DELETE, 0);
  SendMessageW(pane.treeWindow, WM_KEYDOWN, VK_F2, 0);
  // Escape is no tree command: it goes to the list's routing.
  SendMessageW(pane.treeWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(log.Has("tree key id=40102 denied:nosel"));
  EXPECT_TRUE(log.Has("tree key id=40104 denied:nosel"));
  EXPECT_EQ(log.Count("list key "), 1u);
  EXPECT_TRUE(log.Has("list key vk=27 mods=0 from=tree route=consumed:esc-idle"));
  // Beside the image the tree keeps typing and gives Tab to the viewer.
  explorer::Frame().uiState = UiState::Image;
  LogCapture image;
  SendMessageW(pane.treeWindow, WM_KEYDOWN, 'K', 0);
  SendMessageW(pane.treeWindow, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(image.Count("image-tree key "), 1u);
  EXPECT_TRUE(image.Has("image-tree key vk=9 mods=0 route=viewer-focus"));
  DestroyWindow(pane.treeWindow);
  pane.treeWindow = nullptr;
}

TEST_F(PaneCommands, ThePathEditRejectsAMissingPathAndKeepsTheLocation) {
  explorer::PaneState& pane = explorer::Pane();
  pane.pathEdit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, frame, nullptr, nullptr, nullptr);
  ASSERT_NE(pane.pathEdit, nullptr);
  explorer::InstallControlKeys();
  SetWindowTextW(pane.pathEdit, L"/no/such/place/here");
  LogCapture log;
  SendMessageW(pane.pathEdit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(log.Has("list path-edit rejected /no/such/place/here"));
  EXPECT_EQ(pane.loc, L"/photos/d");
  EXPECT_FALSE(IsWindowVisible(pane.pathEdit));
  EXPECT_EQ(SendMessageW(pane.pathEdit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  DestroyWindow(pane.pathEdit);
  pane.pathEdit = nullptr;
}

TEST_F(PaneCommands, TheRenameCommitFollowsTheEntryByItsPath) {
  // A file above the edited one went away while the user typed: the entry is found again.
  explorer::QueueInlineRename(2, L"/photos/d/zz-old.jpg", L"zz.jpg  .");
  SetFiles({L"/photos/d/b.jpg", L"/photos/d/zz-old.jpg"});
  LogCapture log;
  explorer::CommitInlineRename(*ctx);
  EXPECT_TRUE(log.Has("list rename-inline commit remapped idx=2 -> 1"));
  EXPECT_TRUE(log.Has("list rename-inline commit ok=0 idx=1"));  // the file is not on disk
  // An edit that lost its start path renames nothing, whatever sits at its index now.
  explorer::QueueInlineRename(0, L"", L"x.jpg");
  LogCapture lost;
  explorer::CommitInlineRename(*ctx);
  EXPECT_TRUE(lost.Has("list rename-inline commit lost idx=0 path="));
  EXPECT_FALSE(lost.Has("commit ok="));
  EXPECT_EQ(Files().front(), L"/photos/d/b.jpg");
  // While an operation runs the commit refuses.
  explorer::Pane().fileOpBusy = true;
  explorer::QueueInlineRename(0, L"/photos/d/b.jpg", L"c.jpg");
  LogCapture busy;
  explorer::CommitInlineRename(*ctx);
  EXPECT_TRUE(busy.Has("list rename-inline commit denied:busy idx=0"));
  explorer::Pane().fileOpBusy = false;
}
