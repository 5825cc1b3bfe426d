#pragma once
// The frame's chrome (menu bar, toolbars, address band, status bar) as the frame reaches it.
#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_frame.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// Heights in pixels of the chrome's bands; all 0 while the chrome does not exist or is hidden.
struct ChromeBands {
  int mainBand = 0;
  int navBand = 0;
  int statusBar = 0;
};

// Creates the chrome once in the frame; true when it exists afterwards.
bool CreateChrome(HWND frame, app::AppContext& ctx);
void DestroyChrome();
bool ChromeExists();
ChromeBands ChromeBandHeights();
// The path box in the frame's client area; empty while the chrome is hidden or shows no
// navigation band.
RECT ChromePathBoxRect();
// The frame's search box; null while the chrome does not exist.
HWND ChromeSearchBox();
// The chrome's menu bar is attached to the frame.
bool MenuBarAttached();
// The chrome follows a change between the list (0) and the image (1) state.
void SetChromeState(views::UiState state);
// The chrome's share of the frame's messages; true when it handled one (its answer in *out).
bool HandleChromeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* out);
void LayoutChromeBands(const RECT& client);
// Paints the frame's own parts of `client` (the bands, the status bar, the content's fill) that
// meet `dirty`.
void PaintChrome(HDC dc, const RECT& client, const RECT& dirty);
void OnChromeDpiChanged(int dpi);
// Rasterises the chrome's icons once, before the frame is first shown.
void BuildChromeIcons();
// Starts making the icon masks the toolbars take at `dpi` (both label modes) on helper threads,
// for the chrome's first BuildChromeIcons.
void BeginChromeIconMasks(int dpi);
// Relabels the menu bar from the language.
void RefreshMenuTexts();
// Puts a toast text in the status bar when the chrome shows the list state, its status drawn
// afresh; false when the chrome has nowhere to show it.
bool SetStatusToastText(const wchar_t* text);
// Forgets the chrome's snapshot of the viewer and of its status inputs.
void InvalidateChromeCaches();

}  // namespace explorer
