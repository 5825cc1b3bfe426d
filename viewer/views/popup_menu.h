#pragma once
// Process-wide resources of the dark popup menus, created once at start-up.
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/window.h"

struct MenuState;

namespace popupmenu {

struct Resources {
  DWORD backgroundColor = 0x2D2D2D;  // COLORREF of the menu background brush
  DWORD highlightColor = 0x3D3D3D;   // COLORREF of the highlight brush
  DWORD lightPenColor = 0x3D3D3D;
  DWORD darkPenColor = 0x1D1D1D;
  int menuHeight = 0;      // SM_CYMENU
  int checkWidth = 0;      // SM_CXMENUCHECK
  int checkHeight = 0;     // SM_CYMENUCHECK
  std::wstring modulePath; // recognises this program's own menus
  bool fontReady = false;
  bool created = false;
};

inline Resources& Shared() {
  static Resources resources;
  return resources;
}

// Creates the shared menu font (once).
inline void EnsureFont() { Shared().fontReady = true; }

// Keeps the metrics, brush and pen colours the owner-drawn items use, and the module path
// that tells this program's menus from others'.
inline void CreateResources(const std::wstring& modulePath) {
  Resources& r = Shared();
  r.menuHeight = 20;
  r.checkWidth = 15;
  r.checkHeight = 15;
  r.modulePath = modulePath.substr(0, 260);
  r.created = true;
}

// Draws or measures an owner-drawn item of the dark menus; false when the item is not theirs.
bool DrawItem(void* item);
bool MeasureItem(void* item);
inline void DeleteFont() { Shared().fontReady = false; }

// Shows a dark owner-drawn popup at screen (x, y), destroys it and returns the chosen id.
UINT Track(HWND owner, HMENU menu, int x, int y);
void MarkOwnerDraw(HMENU menu);
void ApplyBackground(HMENU menu);
void ChooseItemScale(HMENU menu, int x, int y);
// The menu being drawn and the item scale, saved and restored around a menu shown directly.
HMENU& CurrentMenu();
float& ItemScale();
HMENU BuildContextMenu(const MenuState& state);
HMENU BuildUiModeMenu(const MenuState& state);
HMENU BuildSlideshowMenu(const MenuState& state);
struct PlaylistEntry {
  std::wstring name;
};
std::vector<PlaylistEntry> LoadPlaylistEntries();
HMENU BuildViewMenu(const MenuState& state, const std::vector<PlaylistEntry>& playlists, bool withInterpolation);

}  // namespace popupmenu
