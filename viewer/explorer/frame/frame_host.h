#pragma once
// What the explorer frame reads of the viewer and asks of it. The viewer's record and windows
// lie above the frame in the layer order; viewer/app/frame_host.cpp answers each for AppContext.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/monitors.h"
#include "platform/win/types.h"
#include "platform/window/window.h"
#include "viewer/foundation/window_rules.h"

namespace app {
struct AppContext;
}  // namespace app
namespace views {
struct MenuState;
}  // namespace views
class IDataObject;

namespace explorer::host {

// The viewer's members that the attachment writes.
struct Attachment {
  bool* framed = nullptr;
  HWND* topLevelWindow = nullptr;  // the frame, once it exists
  WINDOWPLACEMENT* savedPlacement = nullptr;
  bool* savedValid = nullptr;
  bool* savedVisible = nullptr;
  LONG_PTR* savedStyle = nullptr;
  LONG_PTR* savedExStyle = nullptr;
  int* dpi = nullptr;
};
Attachment Link(app::AppContext& ctx);

HWND ViewerWindow(app::AppContext& ctx);
// The viewer's title text; empty before it has one.
std::wstring TitleText(app::AppContext& ctx);

// The viewer settings the frame follows.
struct FrameSettings {
  bool rememberWindowPos = true;
  int alwaysOnTop = 0;  // 0 never, 1 always, 2 only in fullscreen
};
FrameSettings Settings(app::AppContext& ctx);

bool Fullscreen(app::AppContext& ctx);
void LeaveFullscreen(app::AppContext& ctx);
// The placement the fullscreen toggle took of the top-level window when it entered; false
// when it never took one.
bool FullscreenPlacement(app::AppContext& ctx, WINDOWPLACEMENT& out);
void ResnapFullscreen(app::AppContext& ctx);

// Closes the file-browser window when it is open.
void CloseBrowserWindow(app::AppContext& ctx);
// While the continuous strip holds the window rectangle it replaced, the strip's rectangle is
// stored in the settings and the replaced one goes into `placement`'s normal position
// (workspace coordinates); true when that happened.
bool FlushWebtoonRect(app::AppContext& ctx, WINDOWPLACEMENT& placement);
// The strip's window rectangle again, when the strip is active.
void ReapplyWebtoonRect(app::AppContext& ctx);

// The viewer's toasts: the hook that takes them over (empty: none), and showing one.
using ToastHook = std::function<bool(const wchar_t* text, unsigned long durationMs, int category)>;
void SetToastRedirect(app::AppContext& ctx, ToastHook hook);
void ShowToast(app::AppContext& ctx, const wchar_t* text, unsigned long durationMs);
// The in-canvas title bar draws nothing while suppressed; turning it on clears its hover.
void SetTitleBarSuppressed(app::AppContext& ctx, bool suppressed);

// The viewer's graphics device.
bool HasDevice(app::AppContext& ctx);
bool ReinitDevice(app::AppContext& ctx);
bool RebindCompositionTarget(app::AppContext& ctx);
void UpdateDecodeTargetSize(app::AppContext& ctx);
void Render(app::AppContext& ctx);
std::uint32_t DeviceGeneration(app::AppContext& ctx);
std::uint32_t TargetGeneration(app::AppContext& ctx);

// What the chrome shows of the viewer: the facts its buttons follow and the status bar's
// inputs. `path` is the current entry's path, else the shown picture's.
struct ChromeFacts {
  bool imageShown = false, listNonEmpty = false, inContainer = false, archiveList = false, exifPanel = false,
       textLayer = false, bookmarked = false, slideshowRunning = false, gridShown = false, webtoonShown = false,
       externalEditor = false, gpsOrEditable = false, fullscreen = false, hdropOnClipboard = false;
  std::wstring path;
  int index = -1;
  std::uint64_t count = 0;
  std::wstring sourceFolder;
  // The shown picture's size (source size, else decoded), 0 when the shown picture may be
  // another file's or none is shown; the display scale (0 none); the entry's size in bytes.
  int width = 0, height = 0;
  bool awaitingFirstImage = false;  // a new open has shown nothing yet, or its error page shows
  double displayScale = 0;
  std::uint64_t entrySize = 0;
};
ChromeFacts ReadChromeFacts(app::AppContext& ctx);
// The path names an archive file the viewer opens as a list.
bool IsArchiveFilePath(const std::wstring& path);
// The viewer's engine and list.
bool EngineExists(app::AppContext& ctx);
bool FileListEmpty(app::AppContext& ctx);
int CurrentIndex(app::AppContext& ctx);
// Whether the engine holds the full decode of the viewer's current entry: 1 yes, 0 no, -1
// without an engine.
int PredecodedProbe(app::AppContext& ctx);
void ArmDwell(app::AppContext& ctx, double nowMs);

// The viewer's menu state, which its menu builders read: a fresh one captured now (the caller
// frees it), its end, and the facts of it the frame's own menus follow.
views::MenuState* CaptureMenuState(app::AppContext& ctx);
void FreeMenuState(views::MenuState* state);
struct MenuFacts {
  bool fullscreen = false, imageShown = false, listNonEmpty = false, hostMode = false, gridShown = false,
       gridIsTarget = false, webtoonShown = false, externalEditor = false, undoAvailable = false,
       adjustPanel = false, textLayer = false, colorPicker = false, inContainer = false, animationLoaded = false,
       exifPanel = false, slideshowRunning = false, bookmarked = false, metadataEditable = false;
  int rating = -1;
};
MenuFacts ReadMenuFacts(const views::MenuState& state);
// The viewer's GPS map submenu (null when there is nothing to show or no menu can be made).
HMENU BuildGpsMenu(app::AppContext& ctx);
// The UI-mode menu's test pick: true (and the pick) when one is armed; the menu is not shown.
bool TestPickFromMenu(HMENU menu, const char* source, POINT anchor, unsigned* pick);
// Arms that pick with a command id (below 0: none).
void ArmModeMenuTestPick(int id);
// The first-run mode guide as its test dump reports it; framed and checkbox are -1 while the
// guide is not open.
struct ModeGuideFacts {
  bool done = false, queued = false;
  HWND window = nullptr;
  int framed = -1, checkbox = -1;
  int shown = 0, closed = 0;
  bool lastDontShow = false;
  int testPick = -1;
};
ModeGuideFacts ReadModeGuide(app::AppContext& ctx);

// A running slideshow stops; true when one ran.
bool StopSlideshow(app::AppContext& ctx);
bool AnimationLoaded(app::AppContext& ctx);
bool AnimationPlaying(app::AppContext& ctx);
void ToggleAnimationPause(app::AppContext& ctx);
// The region tool's zoom: its hint forgotten, a running animation settled, its stack emptied.
void ClearRegionZoom(app::AppContext& ctx, const char* why);

// Any of the data objects still runs an asynchronous drop.
bool AnyAsyncDrop(const std::vector<IDataObject*>& objects);

// Reports a frame message to the calling thread's modal file-operation scope, when it has one.
void NoteReentrantMessage(UINT msg, int depth);

// The viewer's window rules, which lie below the frame.
using foundation::DpiForMonitor;
using foundation::DpiForWindow;
using foundation::PrimaryWorkAreaOffset;
using foundation::PullRectIntoWorkArea;
using foundation::ResizeFrameMargins;

}  // namespace explorer::host
