#pragma once
// The explorer frame's module state, one record for the process, and the frame's own entries
// beside those of explorer_frame.h and explorer_host.h.
#include <memory>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_frame.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

struct Explorer;

struct FrameState {
  HWND frameWindow = nullptr;  // from WM_NCCREATE to WM_NCDESTROY
  app::AppContext* app = nullptr;
  int frameDpi = 96;
  bool fullscreenLayout = false;  // the viewer fills the whole client area
  bool classRegistered = false;
  HBRUSH backgroundBrush = nullptr;
  int graphicsTier = 0;  // of the last Attach
  views::UiState uiState = views::UiState::Image;
  bool placed = false;             // the frame has had its first position
  bool placementRestored = false;  // ... from the saved placement
  bool maximizeOnShow = false;
  bool shownOnce = false;  // an activating Attach showed the frame; placement saves allowed
  bool webtoonRectFlushed = false;
  bool animPausedByList = false;
  bool paneStartPosted = false;

  bool lastSavedValid = false;  // lastSavedRect and lastSavedMaximized mirror the registry
  RECT lastSavedRect{0, 0, 0, 0};  // workspace coordinates
  bool lastSavedMaximized = false;
  double lastCloseRefusalMs = 0;
  int layoutDepth = 0;
  int messageDepth = 0;           // nesting of the frame's window procedure (modal loops inside handlers)
  bool folderTreeLoaded = false;  // the folder tree has read its root
  RECT lastContentRect{0, 0, 0, 0};
  bool minimized = false;
  // The pane, preview, grid and details the frame owns (frame/explorer_parts.h); made with this
  // record and kept for the run of the process.
  std::unique_ptr<Explorer> parts;
};

FrameState& Frame();

// A placement that comes back maximised: maximised, or minimised from maximised.
bool RestoresMaximized(const WINDOWPLACEMENT& wp);
// The pane's folder tree is filled once per process, when it is first shown.
void LoadFolderTreeOnce(app::AppContext& ctx);

// The frame's window procedure and its body.
LRESULT FrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT HandleFrameMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The toast hook while framed: true when the toast goes to the status bar instead.
bool ToastRedirect(const wchar_t* text, unsigned long durationMs, int category);
// Gives the owned windows of `from` to `to`; their count.
int ReownOwnedWindows(HWND from, HWND to, bool toFrame);
void TraceActivation(const char* op, const char* stage, HWND want);

// The smallest frame for a DPI.
SIZE MinTrackSize(int dpi, bool fullscreenLayout);
// The saved placement in screen coordinates, pulled onto a screen; false when none is usable.
bool ReadSavedPlacement(RECT& out, bool& maximized);
void SavePlacement(app::AppContext& ctx);

// Posts the deferred start of the pane (test command 20 through the viewer) once until it is
// handled.
void PostPaneStartOnce();
// The list state stops a slideshow and pauses a playing animation; the image state and Detach
// resume an animation the list paused.
void PauseForList(app::AppContext& ctx);
void ResumeAfterList(app::AppContext& ctx);
// Hides the pane as the image state and Detach do: its probe cancelled, its tree navigation
// forgotten.
void HidePane(app::AppContext& ctx);

// The chrome's band heights as the layout takes them (0 without a chrome).
int TopBandsHeight();
int StatusHeight();
// The frame's client rectangle less its bands; the whole client area in fullscreen.
RECT ContentRect();
// The frame's and the viewer's windows in one log line and in "xq-uimode-state.txt".
void DumpState(app::AppContext& ctx);

}  // namespace explorer
