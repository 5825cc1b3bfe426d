#pragma once
// Internal state of the layer's menus shared by the popups (menu.cpp) and the menu bar
// (menu_bar.cpp). Only platform/window includes this.
#include <functional>
#include <string>
#include <vector>

#include "platform/window/menu.h"

struct HMENU__ {
  struct Item {
    UINT type = 0;   // MFT_OWNERDRAW, MFT_SEPARATOR
    UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED
    UINT id = 0;
    HMENU submenu = nullptr;
    ULONG_PTR data = 0;
    std::wstring text;
  };
  std::vector<Item> items;
  HBRUSH background = nullptr;
  bool bar = false;  // made by CreateMenu: a window's menu bar
};

namespace plat::detail {

bool LiveMenu(HMENU menu);
// The copy of a menu's items (empty for a menu that is gone).
std::vector<HMENU__::Item> MenuItems(HMENU menu);

// What the menu bar's loop asks of the bar it runs for: an entry's rectangle on the screen
// (physical pixels), the entry under a screen point (-1 none) and which entry shows pressed.
struct MenuBarView {
  std::function<RECT(int entry)> entryRect;
  std::function<int(POINT screen)> entryAt;
  std::function<void(int entry)> highlight;
};

// Runs the menu bar loop of `owner` with entry `entry` open: WM_ENTERMENULOOP (FALSE), then for
// each entry opened WM_INITMENUPOPUP (its popup, MAKELPARAM(entry, 0)) and its popup under the
// entry; Left and Right, or the pointer on another entry, open the neighbouring popup; Escape or
// a click elsewhere ends it; WM_EXITMENULOOP (FALSE); a choice is posted as WM_COMMAND. With
// `selectFirst` (opened from the keyboard) each popup opens with its first item selected.
void RunMenuBarLoop(HWND owner, HMENU bar, int entry, bool selectFirst, const MenuBarView& view);
bool InMenuBarLoop();

// The pixel height of the menu bar shown at the top of a top-level window (0 without one).
int MenuBarPixels(HWND hwnd);
// The same for the parent of a child window: how far its client lies below the parent widget's top.
int ParentMenuBarPixels(HWND child);
// Opens a top-level window's menu bar from the keyboard: F10 (entry 0) or Alt with the
// entry's mnemonic character; false when the window has no bar or no entry matches.
bool OpenMenuBarFromKey(HWND root, char32_t mnemonic, bool f10);

// The mnemonic character of a menu text (after a single '&'; "&&" is a literal '&'), 0 none.
char32_t MenuMnemonic(const std::wstring& text);

}  // namespace plat::detail
