#pragma once
// The folder tree's context menu as the pane's messages open it, and the test dump of the same
// menu state; built with the tree's operations, which run the chosen command.
#include <string>

#include "platform/win/types.h"
#include "platform/window/tree_view.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// The menu of the item at the screen point; the chosen command runs on the item found again by
// its path ("menu" origin).
void ShowTreeContextMenu(app::AppContext& ctx, HTREEITEM item, POINT screen, bool fromKeyboard);
// Writes the menu state of the path's first tree item to "xq-uimode-treemenu.txt"; always true.
bool DumpTreeMenu(const std::wstring& path);

}  // namespace explorer
