#pragma once
// The explorer frame and pane as the viewer's fullscreen, UI-mode switch, options and Escape
// cascade reach them, beyond what explorer_frame.h declares.
#include <string>

#include "viewer/explorer/explorer_frame.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {
// The frame window exists.
bool FrameExists(app::AppContext& ctx);
// Returns the viewer to a top-level window; false when refused.
bool Detach(app::AppContext& ctx, int tier);
void Layout(app::AppContext& ctx);
// The viewer is about to open another source: the framed pane forgets its rows until the new
// list arrives.
void OnViewerSourceSwap(app::AppContext& ctx);
// Hides or shows the frame's menu bar, toolbar and bands.
void SetChromeHidden(bool hidden);
// Stores a colour theme choice (0..2, clamped) that differs from the chrome's and applies it with
// a full repaint, the chrome's snapshot forgotten; false, with nothing done, when the chrome has
// that choice already or does not exist.
bool ApplyThemeChoice(app::AppContext& ctx, int mode);
// Resolves and applies the chrome's stored choice again (the desktop's scheme or contrast changed).
void ApplyTheme(app::AppContext& ctx);
// Opens the list selection in the image state; false when nothing switched.
bool ActivateSelection(app::AppContext& ctx, const char* why);
// Shows or hides the folder tree beside the image (its state is the pane's imageTreeShown).
void ShowImageTree(app::AppContext& ctx, bool shown);
void UpdatePaneVisibility();
// The explorer follows changed options (its own pages' values).
void ApplyOptions(app::AppContext& ctx);
// Before the frame is built for the list: when the pane has never had a location and the viewer
// has no list, the viewer starts listing the pane's start folder (a plain folder only); the
// pane's first navigation to that folder takes the listing. True when it started.
bool BeginEarlyListing(app::AppContext& ctx);
}  // namespace explorer
