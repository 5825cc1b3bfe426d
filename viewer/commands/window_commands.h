#pragma once
// The main window's own shape: fullscreen, the window fitted to the picture, the UI mode
// (viewer or explorer frame) and the Escape key's cascade of things to close.
#include "platform/win/types.h"

struct AppContext;

namespace commands {

int ToggleFullscreen(AppContext& ctx);
// ResnapFullscreen, SwallowFullscreenRestore, CanAutoFitWindow and AutoFitWindowToImage are
// declared in commands.h (the main window calls them).
void ToggleAutoFitWindow(AppContext& ctx);
bool ToggleUiMode(AppContext& ctx);
void EnterSlideshowFromList(AppContext& ctx);
// True when it moved or resized the window.
bool FitWindowToPicture(AppContext& ctx, bool force);
bool IsWindowArranged(HWND hwnd);
void LogViewScale(AppContext& ctx, float sourceW, float sourceH, float displayW, float displayH);
void HandleEscape(AppContext& ctx);

}  // namespace commands
