#pragma once
// The main window's own shape: fullscreen, the window fitted to the picture, the UI mode
// (viewer or explorer frame) and the Escape key's cascade of things to close.
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

int ToggleFullscreen(app::AppContext& ctx);
// ResnapFullscreen, SwallowFullscreenRestore, CanAutoFitWindow and AutoFitWindowToImage are
// declared in commands.h (the main window calls them).
void ToggleAutoFitWindow(app::AppContext& ctx);
bool ToggleUiMode(app::AppContext& ctx);
void EnterSlideshowFromList(app::AppContext& ctx);
// True when it moved or resized the window.
bool FitWindowToPicture(app::AppContext& ctx, bool force);
bool IsWindowArranged(HWND hwnd);
void LogViewScale(app::AppContext& ctx, float sourceW, float sourceH, float displayW, float displayH);
void HandleEscape(app::AppContext& ctx);

}  // namespace commands
