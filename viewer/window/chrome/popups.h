#pragma once
// The viewer's popup menus: the menu state capture, the main context menu and the title
// bar's GPS, bookmark, rating, UI-mode, view and slideshow popups.
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app
namespace views {
struct MenuState;
}  // namespace views

namespace window {
void CaptureMenuState(app::AppContext& ctx, views::MenuState& state);
void CaptureViewMenuState(app::AppContext& ctx, views::MenuState& state);
void CaptureSlideshowMenuState(app::AppContext& ctx, views::MenuState& state);
HMENU BuildGpsMenu(app::AppContext& ctx);
void ShowBookmarkMenu(app::AppContext& ctx, HWND hwnd);
void ShowRatingMenu(app::AppContext& ctx, HWND hwnd);
void ShowUiModeMenu(app::AppContext& ctx, HWND hwnd);
void ShowViewModeMenu(app::AppContext& ctx, HWND hwnd);
void ShowSlideshowMenu(app::AppContext& ctx, HWND hwnd);
void AppendShortcutItem(HMENU menu, UINT flags, UINT id, const char* key);
// The screen point under a title-bar button's left edge at the band's bottom.
POINT TitleBarPopupAnchor(app::AppContext& ctx, HWND hwnd, int button);
// Shows a title-bar popup prepared like the dark menus and destroys it; the chosen id.
UINT TrackTitleBarPopup(app::AppContext& ctx, HWND hwnd, HMENU menu, POINT at, bool rightButton);
void ExecTitleBarButton(app::AppContext& ctx, HWND hwnd, int button);
bool TitleBarIsOverIcon(app::AppContext& ctx, int x, int y);
}  // namespace window
