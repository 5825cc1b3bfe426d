#pragma once
// The viewer's popup menus: the menu state capture, the main context menu and the title
// bar's GPS, bookmark, rating, UI-mode, view and slideshow popups.
#include "platform/window/window.h"

struct AppContext;
namespace views {
struct MenuState;
}  // namespace views

namespace window {
void CaptureMenuState(AppContext& ctx, views::MenuState& state);
void CaptureViewMenuState(AppContext& ctx, views::MenuState& state);
void CaptureSlideshowMenuState(AppContext& ctx, views::MenuState& state);
HMENU BuildGpsMenu(AppContext& ctx);
void ShowBookmarkMenu(AppContext& ctx, HWND hwnd);
void ShowRatingMenu(AppContext& ctx, HWND hwnd);
void ShowUiModeMenu(AppContext& ctx, HWND hwnd);
void ShowViewModeMenu(AppContext& ctx, HWND hwnd);
void ShowSlideshowMenu(AppContext& ctx, HWND hwnd);
void AppendShortcutItem(HMENU menu, UINT flags, UINT id, const char* key);
// The screen point under a title-bar button's left edge at the band's bottom.
POINT TitleBarPopupAnchor(AppContext& ctx, HWND hwnd, int button);
// Shows a title-bar popup prepared like the dark menus and destroys it; the chosen id.
UINT TrackTitleBarPopup(AppContext& ctx, HWND hwnd, HMENU menu, POINT at, bool rightButton);
void ExecTitleBarButton(AppContext& ctx, HWND hwnd, int button);
bool TitleBarIsOverIcon(AppContext& ctx, int x, int y);
}  // namespace window
