#pragma once
// Popup menus as the system's code builds and shows them: HMENU handles with appended items
// (text, separators, grayed, checked, owner-drawn, submenus), shown by TrackPopupMenu in a
// nested loop that keeps the thread's posts, timers and paints running. Owner-drawn items are
// measured and drawn by the owner window (WM_MEASUREITEM, WM_DRAWITEM on a device context);
// the popup paints its background and frame from the menu's background brush.
#include <functional>
#include <string>

#include "platform/window/gdi.h"
#include "platform/window/window.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_CHECKED = 0x0008;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_DISABLED = 0x0003;
constexpr UINT MFS_HILITE = 0x0080;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr DWORD MIM_BACKGROUND = 0x0002;
constexpr DWORD MIM_APPLYTOSUBMENUS = 0x80000000;

constexpr UINT ODT_MENU = 1;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MIIM_TYPE = 0x0010;

// WM_MENUCHAR: a character typed in an open popup that matched no item's mnemonic. LOWORD of
// wParam is the character when it lies in the basic plane and HIWORD the menu's kind (MF_POPUP
// or MF_SYSMENU); the bits above 32 carry the whole code point. lParam is the menu. The answer's
// HIWORD says what to do with the item at the position in its LOWORD.
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT MNC_IGNORE = 0;
constexpr UINT MNC_CLOSE = 1;
constexpr UINT MNC_EXECUTE = 2;
constexpr UINT MNC_SELECT = 3;

constexpr LONG OBJID_MENU = -3;

// Message-filter code of messages inside a menu's loop.
constexpr int MSGF_MENU = 2;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;  // for menu items: the HMENU that holds the item
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  void* hbmpChecked;
  void* hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  void* hbmpItem;
};

struct MENUINFO {
  DWORD cbSize;
  DWORD fMask;
  DWORD dwStyle;
  UINT cyMax;
  HBRUSH hbrBack;
  DWORD dwContextHelpID;
  ULONG_PTR dwMenuData;
};

struct MENUBARINFO {
  DWORD cbSize = sizeof(MENUBARINFO);
  RECT rcBar{};  // screen pixels
  HMENU hMenu = nullptr;
  HWND hwndMenu = nullptr;
  BOOL fBarFocused = FALSE;
  BOOL fFocused = FALSE;
};

HMENU CreatePopupMenu();
// A menu bar: its items are popups (MF_POPUP) set on a top-level window with SetMenu.
HMENU CreateMenu();
// Shows the bar at the top of the window, above its client area (null takes it away; the
// menu is not destroyed then, only with the window it is set on). The client area shrinks by the bar's height and the window hears
// WM_SIZE; the children keep their client positions.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Shows the bar's entries again after their texts or states changed.
BOOL DrawMenuBar(HWND hwnd);
// OBJID_MENU: item 0 the whole bar, item k its k-th entry, in screen pixels; FALSE without a bar.
BOOL GetMenuBarInfo(HWND hwnd, LONG idObject, LONG idItem, MENUBARINFO* info);
HMENU GetSubMenu(HMENU menu, int position);
// Removes an item (MF_BYPOSITION or MF_BYCOMMAND, by command also in submenus); DeleteMenu
// also destroys the item's submenu.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// MF_GRAYED / MF_DISABLED / MF_ENABLED; the previous state, or -1 when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
// MF_BYPOSITION or MF_BYCOMMAND; -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// By command the item is searched in the submenus too.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// Returns the previous check state (MF_CHECKED or MF_UNCHECKED), -1 for no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);
BOOL GetMenuInfo(HMENU menu, MENUINFO* info);
// The position of the item of a shown menu under the screen point, -1 when none.
int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen);
// Shows the menu at screen (x, y) until an item is chosen or the menu is dismissed. With
// TPM_RETURNCMD the chosen id is returned (0 none); otherwise a choice is posted to the owner
// as WM_COMMAND and the result is whether one was made. The owner gets WM_ENTERMENULOOP,
// WM_INITMENUPOPUP, WM_MEASUREITEM for owner-drawn items and WM_EXITMENULOOP.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);
// Closes the menu being tracked on this thread without a choice.
BOOL EndMenu();

constexpr DWORD GUI_INMENUMODE = 0x00000004;
constexpr DWORD GUI_POPUPMENUMODE = 0x00000010;
constexpr DWORD GUI_SYSTEMMENUMODE = 0x00000008;
struct GUITHREADINFO {
  DWORD cbSize = sizeof(GUITHREADINFO);
  DWORD flags = 0;
};
// The menu-mode flags of a thread (0: the calling thread): GUI_INMENUMODE | GUI_POPUPMENUMODE
// while it runs a TrackPopupMenu loop. FALSE with a wrong cbSize.
BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO* info);

namespace plat {
// Colours of a window's menu bar (each COLORREF): its background, the entries' text, the text
// while the window is inactive, disabled entries, the entry under the pointer and the open one.
// Null gives the bar back the desktop's look. No line is drawn under a coloured bar.
struct MenuBarColors {
  COLORREF back, text, dim, disabled, hover, pressed;
};
bool SetMenuBarColors(HWND hwnd, const MenuBarColors* colors);
// The colours the bar was given; false while it has the desktop's look (or there is no bar).
bool GetMenuBarColors(HWND hwnd, MenuBarColors* colors);
// Opens the menu bar's entry as a click on it would (tests and the keyboard use it).
bool OpenMenuBarEntry(HWND hwnd, int entry, bool selectFirst);
// The menu TrackPopupMenu shows right now on this thread, or null.
HMENU TrackedPopupMenu();
// Closes the tracked menu as if the item `id` had been chosen (0: dismissed).
bool ChooseTrackedMenuItem(UINT id);
// Called inside the menu's loop once the menu shows (tests answer menus from here).
void SetMenuShownHook(std::function<void(HMENU menu, POINT at)> hook);
// The thread's menu-loop message filter: offered every mouse button release inside a shown
// menu (code MSGF_MENU, msg.hwnd the menu's owner, msg.pt the pointer on the screen) before
// the menu acts on it; returning true swallows the message and the menu stays open.
void SetMenuMessageFilter(std::function<bool(int code, MSG* msg)> filter);
// Repaints every shown popup of the tracked menu (after an item changed while it is open).
void RedrawTrackedMenus();
// The innermost shown popup of the tracked menu (a submenu while one is open), or null.
HMENU ActivePopupMenu();
// Screen rectangle of the item with this command id in a shown popup; false when none shows it.
bool TrackedMenuItemRect(UINT id, RECT* screen);
// Moves the pointer onto the shown item with this id (opening its submenu) and, with click,
// presses and releases the left button there, as the user would.
bool PointTrackedMenuItem(UINT id, bool click);
// A key press (VK_RETURN, VK_ESCAPE, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT) to the innermost popup.
bool PressTrackedMenuKey(UINT vk);
// Paints the innermost shown popup now (its owner draws every owner-drawn item).
bool PaintTrackedMenu();
// Writes the innermost shown popup as it is painted to a PNG file.
bool SaveTrackedMenuPng(const std::wstring& path);
}  // namespace plat
