// The toolbars' menus over a real frame: split bodies run their command, split arrows and
// whole dropdowns open their menu with the button pressed until it closes, F4 opens the hot
// button's menu, and the "more" menu lists the hidden buttons first in table order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/window/menu.h"
#include "platform/window/toolbar.h"
#include "platform/window/vkeys.h"
#include "tests/support/log_capture.h"
#include "tests/window/explorer_chrome/chrome_fixture.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/menu_state.h"

using views::MenuState;
using views::UiState;

namespace {

using chrometest::ChromeTest;
using explorer::Chrome;

std::vector<UINT> MenuIds(HMENU m) {
  std::vector<UINT> out;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE;
    GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &info);
    out.push_back((info.fType & MFT_SEPARATOR) ? 0 : info.wID);
  }
  return out;
}

TEST_F(ChromeTest, SplitBodiesRunTheirCommandAndArrowsOpenTheirMenu) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  auto& c = Chrome();
  HWND tb = c.imageToolbar.window;
  struct Row {
    int id, body;
  } const rows[] = {{39006, static_cast<int>(cmdid::kCopyImage)},
                    {39003, static_cast<int>(cmdid::kSlideshow)},
                    {39027, static_cast<int>(cmdid::kViewExif)}};
  for (const Row& r : rows) {
    LogCapture log;
    LRESULT out = 5;
    // The frame's own command handling of the body is not the chrome's concern here: the log
    // line names the command the body sends.
    const bool handled = explorer::HandleChromeMessage(c.frame, WM_COMMAND, static_cast<WPARAM>(r.id),
                                                       reinterpret_cast<LPARAM>(tb), &out);
    EXPECT_TRUE(handled);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(log.Has("split body id=" + std::to_string(r.id) + " -> cmd " + std::to_string(r.body)));
  }
  // The arrow: the copy menu under the pressed button, released after Escape.
  const int index = static_cast<int>(SendMessageW(tb, TB_COMMANDTOINDEX, 39006, 0));
  const RECT zone = explorer::SplitArrowRect(tb, index, explorer::ImageToolbarTable()[index]);
  LogCapture log;
  LRESULT pressedState = 0;
  bool inMenu = false;
  plat::SetMenuShownHook([&](HMENU, POINT) {
    pressedState = SendMessageW(tb, TB_GETSTATE, 39006, 0);
    inMenu = Chrome().inToolbarMenu;
    plat::PressTrackedMenuKey(VK_ESCAPE);
  });
  SendMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(zone.left + 2, zone.top + 2));
  plat::SetMenuShownHook(nullptr);
  EXPECT_TRUE(log.Has("split zone id=39006"));
  EXPECT_TRUE(log.Has("dropdown id=39006"));
  EXPECT_NE(pressedState & TBSTATE_PRESSED, 0);
  EXPECT_TRUE(inMenu);
  EXPECT_EQ(SendMessageW(tb, TB_GETSTATE, 39006, 0) & TBSTATE_PRESSED, 0);
  EXPECT_FALSE(Chrome().inToolbarMenu);
}

TEST_F(ChromeTest, F4OnTheSortButtonOpensItsMenu) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  HWND tb = Chrome().listToolbar.window;
  const int sort = static_cast<int>(SendMessageW(tb, TB_COMMANDTOINDEX, 39007, 0));
  SendMessageW(tb, TB_SETHOTITEM, static_cast<WPARAM>(sort), 0);
  LogCapture log;
  HMENU shown = nullptr;
  plat::SetMenuShownHook([&](HMENU m, POINT) {
    shown = m;
    plat::PressTrackedMenuKey(VK_ESCAPE);
  });
  SendMessageW(tb, WM_KEYDOWN, VK_F4, 0);
  plat::SetMenuShownHook(nullptr);
  EXPECT_TRUE(log.Has("dropdown id=39007"));
  EXPECT_NE(shown, nullptr);
  // An id without a menu shows nothing.
  LogCapture none;
  explorer::ShowToolbarDropdown(tb, cmdid::kFileOpen, ctx.get());
  EXPECT_TRUE(none.Has("has nothing to show"));
}

TEST_F(ChromeTest, TheMoreMenuListsTheHiddenButtonsFirst) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  Size(450, 600);
  const auto& c = Chrome();
  ASSERT_TRUE(c.listToolbar.hasOverflow);
  MenuState state;
  HMENU more = explorer::BuildOverflowMenu(*ctx, state);
  ASSERT_TRUE(more);
  const std::vector<UINT> ids = MenuIds(more);
  // The hidden buttons in table order, then a separator.
  std::vector<UINT> hidden;
  for (size_t i = 0; i < explorer::kMainSlots; ++i) {
    const auto& row = explorer::ListToolbarTable()[i];
    if (row.flags & explorer::kSeparator) continue;
    if (std::find(c.listToolbar.overflow.begin(), c.listToolbar.overflow.end(), row.commandId) != c.listToolbar.overflow.end())
      hidden.push_back(static_cast<UINT>(row.commandId));
  }
  ASSERT_FALSE(hidden.empty());
  ASSERT_GT(ids.size(), hidden.size());
  EXPECT_EQ(std::vector<UINT>(ids.begin(), ids.begin() + static_cast<long>(hidden.size())), hidden);
  EXPECT_EQ(ids[hidden.size()], 0u);
  // Then the list state's fixed items, and the labels toggle last.
  EXPECT_EQ(ids[hidden.size() + 1], cmdid::kEditImage);
  EXPECT_EQ(ids.back(), cmdid::kExplorerToolbarLabels);
  EXPECT_NE(std::find(ids.begin(), ids.end(), cmdid::kExplorerProperties), ids.end());
  // Each hidden button carries the enabled state it has on the toolbar.
  for (UINT id : hidden) {
    if (GetMenuState(more, id, MF_BYCOMMAND) & MF_POPUP) continue;
    const bool enabled = SendMessageW(c.listToolbar.window, TB_ISBUTTONENABLED, id, 0) != 0;
    EXPECT_EQ((GetMenuState(more, id, MF_BYCOMMAND) & MF_GRAYED) == 0, enabled) << id;
  }
  DestroyMenu(more);
  // The image state's "more" ends the same way, after its own fixed items.
  ASSERT_TRUE(AttachAs(UiState::Image));
  explorer::SetState(*ctx, UiState::Image, "test");
  HMENU image = explorer::BuildOverflowMenu(*ctx, state);
  ASSERT_TRUE(image);
  const std::vector<UINT> imageIds = MenuIds(image);
  EXPECT_EQ(imageIds.back(), cmdid::kExplorerToolbarLabels);
  EXPECT_NE(std::find(imageIds.begin(), imageIds.end(), cmdid::kOpenExternal), imageIds.end());
  DestroyMenu(image);
}

}  // namespace
