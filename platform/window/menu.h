#pragma once
// Popup menus as the system's code builds and shows them: HMENU handles with appended items
// (text, separators, grayed, checked, owner-drawn), shown by TrackPopupMenu in a nested loop
// that keeps the thread's posts, timers and paints running.
#include <functional>

#include "platform/window/window.h"

constexpr UINT MF_STRING = 0x0000;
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

constexpr UINT ODT_MENU = 1;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
// MF_BYPOSITION or MF_BYCOMMAND; -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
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
// The menu TrackPopupMenu shows right now on this thread, or null.
HMENU TrackedPopupMenu();
// Closes the tracked menu as if the item `id` had been chosen (0: dismissed).
bool ChooseTrackedMenuItem(UINT id);
// Called inside the menu's loop once the menu shows (tests answer menus from here).
void SetMenuShownHook(std::function<void(HMENU menu, POINT at)> hook);
}  // namespace plat
