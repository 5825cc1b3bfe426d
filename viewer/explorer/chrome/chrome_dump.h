#pragma once
// The chrome's state dump and the text dumps of menus and toolbars it is written with.
#include <cstdio>
#include <string>

#include "platform/window/menu.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// UTF-16 to UTF-8; an empty text gives an empty string.
std::string WideToUtf8(const std::wstring& text);
// One line per item (separators skipped, submenus after their item) under `name`.
void DumpMenuItems(FILE* f, HMENU menu, const char* name);
// One line of the toolbar's buttons, then the arrow zones of its visible split buttons.
void DumpToolbarButtons(FILE* f, const char* name, HWND toolbar);
// Writes "xq-uimode-chrome.txt" in the private runtime folder (a ".part" file moved over it).
void DumpChrome(app::AppContext& app);

}  // namespace explorer
