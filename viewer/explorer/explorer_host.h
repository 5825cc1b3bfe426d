#pragma once
// The explorer frame and pane as the viewer's fullscreen, UI-mode switch, options and Escape
// cascade reach them, beyond what explorer_frame.h declares.
#include <string>

#include "viewer/explorer/explorer_frame.h"

struct AppContext;

namespace explorerframe {
// The frame window exists.
bool FrameExists(AppContext& ctx);
// Returns the viewer to a top-level window; false when refused.
bool Detach(AppContext& ctx, int tier);
void Layout(AppContext& ctx);
// The viewer is about to open another source: the framed pane forgets its rows until the new
// list arrives.
void OnViewerSourceSwap(AppContext& ctx);
// Hides or shows the frame's menu bar, toolbar and bands.
void SetChromeHidden(bool hidden);
// The frame's colour theme (0..2) as last applied, and applying another one.
int CurrentThemeMode();
void ApplyTheme(AppContext& ctx, int mode);
}  // namespace explorerframe

namespace pex {
// Opens the list selection in the image state; false when nothing switched.
bool ActivateSelection(AppContext& ctx, const char* why);
// The folder tree beside the image: shown state, location, showing or hiding it.
bool ImageTreeShown(AppContext& ctx);
std::wstring ImageTreeLocation(AppContext& ctx);
void ShowImageTree(AppContext& ctx, bool shown);
void UpdatePaneVisibility();
// The explorer follows changed options (its own pages' values).
void ApplyOptions(AppContext& ctx);
}  // namespace pex
