#pragma once
// Process-wide resources of the dark popup menus, created once at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"

namespace views {

struct MenuState;

// The process-wide theme of the dark menus, UI thread only.
struct Theme {
  HFONT font = nullptr;
  // The monitor's DPI the font and the sizes below are for: the menu's (ChooseItemScale).
  UINT dpi = 96;
  int itemHeight = 0;   // base item height in px; also the text's left inset
  int checkWidth = 0;   // system check and arrow glyph size
  int checkHeight = 0;
  int separatorHeight = 7;
  COLORREF backColor = 0x2D2D2D;
  COLORREF selectedBackColor = 0x3D3D3D;
  COLORREF textColor = 0xE0E0E0;
  COLORREF selectedTextColor = 0xFFFFFF;
  COLORREF disabledTextColor = 0x808080;
  HBRUSH backBrush = nullptr;
  HBRUSH selectedBackBrush = nullptr;
  HPEN separatorDarkPen = nullptr;
  HPEN separatorLightPen = nullptr;
  HMENU drawnMenu = nullptr;
  float maxScale = 1.2f;
  float scale = 1.2f;
  HMENU trackedMenu = nullptr;
  bool filterInstalled = false;
  std::wstring modulePath;
};
Theme& SharedTheme();

// Item data of the two item kinds the system menu lacks.
constexpr ULONG_PTR kCheckBoxItem = 1;
constexpr ULONG_PTR kToggleItem = 2;

// (Re)creates the menu font from the desktop's menu font at the theme's DPI and the UI font name.
void EnsureFont();
// The font, the item height, the glyph sizes and the separator height at `dpi` (0 counts as
// 96), each scaled from its 96-dpi size as the system metrics are per monitor.
void UseDpi(UINT dpi);
// Start-up: metrics, brushes, pens, the menu-loop filter of the toggle click, the module path.
void CreateResources(const std::wstring& modulePath);
// Window destruction: the filter removed, pens, brushes and font deleted.
void DeleteFont();

// How an appended item shows: greyed unless enabled, with its mark when checked.
struct ItemState {
  bool enabled = true;
  bool checked = false;
};

void AppendItem(HMENU menu, UINT id, const wchar_t* label, ItemState state, const wchar_t* accel);
void AppendCheckItem(HMENU menu, UINT id, const wchar_t* label, ItemState state);
void AppendToggleItem(HMENU menu, UINT id, const wchar_t* label, ItemState state);
void AppendSubmenu(HMENU parent, HMENU submenu, UINT id, const wchar_t* label, bool enabled);
std::wstring StripMnemonics(const wchar_t* label);
std::vector<std::wstring> SplitTabs(const std::wstring& label);
COLORREF AdjustColor(int delta, COLORREF c);
void FillSolid(HDC dc, int x, int y, int w, int h, COLORREF c);
void DrawGlyph(HDC dc, const RECT& item, UINT glyph, COLORREF c);
void DrawCheckBox(HDC dc, const RECT& item, bool checked, COLORREF c, COLORREF uncheckedFrame);
// The scale of 1.2, 1.1, 1.0 (none above maxScale) whose menu height fits the work area.
float ScaleForHeight(int separators, int items, int workHeight);
// The menu-loop filter: a click on an enabled toggle item runs its command and keeps the menu open.
bool MsgFilterHook(int code, MSG* msg);

// Draws or measures an owner-drawn item of the dark menus; false when the item is not theirs.
bool DrawItem(void* item);
bool MeasureItem(void* item);

// Shows a dark owner-drawn popup at screen (x, y), destroys it and returns the chosen id.
UINT Track(HWND owner, HMENU menu, int x, int y);
void MarkOwnerDraw(HMENU menu);
void ApplyBackground(HMENU menu);
// The sizes at the DPI of the monitor nearest (x, y), then the item scale for its work area.
void ChooseItemScale(HMENU menu, int x, int y);
// The menu being drawn and the item scale, saved and restored around a menu shown directly.
HMENU& CurrentMenu();
float& ItemScale();
// The viewer's menus, built fresh from one snapshot each time they open; null only when
// CreatePopupMenu fails.
struct PlaylistMenuEntry {
  std::wstring name;
  bool hasItems = false;
};
using PlaylistEntry = PlaylistMenuEntry;
std::vector<PlaylistMenuEntry> LoadPlaylistEntries();
HMENU BuildContextMenu(const MenuState& state);
HMENU BuildViewMenu(const MenuState& state, const std::vector<PlaylistMenuEntry>& playlists, bool withInterpolation);
HMENU BuildSlideshowMenu(const MenuState& state);
HMENU BuildUiModeMenu(const MenuState& state);
HMENU BuildInterpolationMenu(const MenuState& state);
HMENU BuildZoomMenu(const MenuState& state);
HMENU BuildRotateMenu(const MenuState& state);
HMENU BuildBookmarkMenu(const MenuState& state);
HMENU BuildHdrMenu(const MenuState& state);
HMENU BuildSortMenu(const MenuState& state);
// The eight sort types in menu order, the current one checked; without cheap entry heads date
// taken is grayed and a date-taken sort is shown as date modified.
void AppendSortTypeItems(HMENU menu, std::uint32_t sortType, bool dateTakenUnavailable);
HMENU BuildAnimationMenu(const MenuState& state);
HMENU BuildFileEditMenu(const MenuState& state);
HMENU BuildRatingMenu(const MenuState& state);
HMENU BuildCopyMenu(const MenuState& state);
HMENU BuildSaveMenu(const MenuState& state);
// Null when the recent list is disabled; *hasItems tells whether it holds paths.
HMENU BuildRecentMenu(const MenuState& state, bool* hasItems);
HMENU BuildPlaylistMenu(const MenuState& state, const std::vector<PlaylistMenuEntry>& playlists);
void AppendNavigationItems(HMENU menu, const MenuState& state);
std::wstring ViewModeMenuLabel(const MenuState& state);
std::wstring HdrOutputMenuLabel(const MenuState& state);
std::wstring InterpolationMenuLabel();
// The playlist names of the play (41240 + i) and add (41200 + i) submenus built last.
const std::vector<std::wstring>& PlayMenuPlaylists();
const std::vector<std::wstring>& AddMenuPlaylists();

}  // namespace views
