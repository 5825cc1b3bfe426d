#pragma once
// What the window-shape commands remember between calls: the fullscreen entry, the automatic
// window fitting and the queued mode guide. One record in AppContext; the main window clears
// the fitted path and the arranged-unmaximize marker when a maximised window is restored.
#include <functional>
#include <string>

#include "platform/sys/monitors.h"
#include "platform/win/types.h"
#include "viewer/views/command_entries.h"

namespace app {
struct AppContext;
}  // namespace app
struct WINDOWPLACEMENT;

namespace commands {

// The path of the picture the window was last fitted to, and the one whose arranged window
// was unmaximised.
struct AutoFitMemory {
  std::wstring lastFittedPath;
  std::wstring unmaximizePath;
};

struct WindowShapeState {
  // Fullscreen: the monitor the window was fitted to (null = none) and the style it had before.
  HMONITOR fullscreenMonitor = nullptr;
  DWORD fullscreenStyle = 0;
  // The explorer frame's folder tree beside the image was hidden for fullscreen.
  bool imageTreeHiddenForFullscreen = false;
  // The framed viewer's in-canvas title bar takes no space while set.
  bool framedTitleSuppressed = true;
  // Automatic fitting.
  bool autofitDeferredLogged = false;
  int fittedSourceW = 0, fittedSourceH = 0;  // whole pixels of the fitted picture
  int fittedWindowW = 0, fittedWindowH = 0;  // the window size the last fit chose
  bool preFitValid = false;
  RECT preFitRect{};
  AutoFitMemory autoFit;
  // WM_APP+51 is on its way; the guide's own handler clears it once the guide has run.
  bool modeGuideQueued = false;
};

// Explorer UI mode: the viewer is hosted by a live explorer frame, which is then the window
// that changes shape; otherwise the main window.
bool ExplorerUiMode(const app::AppContext& ctx);
HWND ShapeWindow(const app::AppContext& ctx);
// Path equality for these decisions: exact, as the list compares paths; on a case-sensitive
// file system two spellings are two pictures.
bool SamePath(const std::wstring& a, const std::wstring& b);

// Why the autofit timer waits: "movesize" or "menu" for the GUI-thread flags of a move/size
// loop or a menu (mask 0x1E), null when it need not wait.
const char* AutoFitDeferReason(DWORD guiThreadFlags);
// The GUI-thread loop flags of the UI thread as far as this platform can tell (see autofit.cpp).
DWORD GuiThreadLoopFlags(app::AppContext& ctx);

// The arranged (snapped) test on read values: normal show state, but a window rectangle of
// another width or height than the restore rectangle.
bool PlacementLooksArranged(const WINDOWPLACEMENT& placement, const RECT& windowRect);

// The size FitWindowToPicture chooses for a display size (already cropped and rotated) inside
// a work area: scale at most 1.0, insets added, clamped to [minimum, work area].
struct FitGeometry {
  float displayW = 0, displayH = 0;  // picture extent after crop and rotation
  float topInset = 0;                // title band (fractional)
  float bottomInset = 0;             // docked film strip
  float rightInset = 0;              // vertical film strip for a work-area-wide window
  int workW = 0, workH = 0;
  int minW = 0, minH = 0;
};
struct FitResult {
  float scale = 1.0f;
  int topWhole = 0;
  int width = 0, height = 0;
};
// reserveFor gives the vertical strip's reserve for a scaled picture width; it is asked only
// when rightInset is above 0.
FitResult ComputeFitSize(const FitGeometry& g, const std::function<float(float)>& reserveFor);

}  // namespace commands

// The main window's mode-guide entries these commands use. The zoom-upgrade re-arm and the
// comic crop come from dispatcher_callees.h.
namespace window {
// The first-run mode guide was already shown (Explorer value ModeGuideDone = 1).
bool IsModeGuideDone();
// The guide's window is open.
bool ModeGuideOpen(app::AppContext& ctx);
}  // namespace window
