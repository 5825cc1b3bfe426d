#pragma once
// What the editor bridge reads and asks of the viewer above it: the shown picture and its
// view, the list and the current entry, the commands' refusals and the external editor, the
// notices, the re-listing and the refresh after a file's metadata changed. The viewer's top
// (viewer/app) answers for its AppContext.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace integration::host {

// The main window's message numbers that reach the editor bridge.
struct Messages {
  UINT prepared = 0;  // a preparation's record
  UINT reply = 0;     // an accepted reply
  UINT exited = 0;    // an editor process ended (wParam its pid)
  UINT exif = 0;      // an EXIF transplant's result
  UINT_PTR reenumerateTimer = 0;
};
Messages MessageIds();

HWND Window(app::AppContext& ctx);
// The explorer frame when the viewer is attached to it, else the main window.
HWND TopLevelWindow(app::AppContext& ctx);
// The explorer window that hosts the viewer, null when not hosted.
HWND HostExplorerWindow(app::AppContext& ctx);

// The shown picture: its pixels, sizes, orientation and HDR plane; whether it has a drawing
// bitmap.
const vrellcore::ImageData& ShownImage(app::AppContext& ctx);
bool HasShownBitmap(app::AppContext& ctx);
struct ViewTurn {
  int rotation = 0;
  bool flipH = false, flipV = false;
};
ViewTurn Turn(app::AppContext& ctx);
// The thumbnail grid or the continuous strip is the active view.
bool GridOrStripActive(app::AppContext& ctx);
bool StripActive(app::AppContext& ctx);
bool SliderDragging(app::AppContext& ctx);

// An animation is loaded in the player.
bool AnimationLoaded(app::AppContext& ctx);
// A tight premultiplied BGRA copy of the animation's frame on display with its size; false
// when no animation is loaded or it gives no pixels (a streamed one never does).
bool AnimationFrame(app::AppContext& ctx, std::vector<std::uint8_t>& pixels, std::uint32_t& width,
                    std::uint32_t& height);

// The commands' target and refusals for the editor command.
std::wstring CommandTargetPath(app::AppContext& ctx);
bool IsArchiveFilePath(const std::wstring& path);
void RefuseContainerTarget(app::AppContext& ctx, int command, const std::wstring& path, const char* tag);
bool EnsureCommandTargetShown(app::AppContext& ctx, int command, const char* tag);
bool IsErrorPageCurrent(app::AppContext& ctx);
// The current entry's picture is still on its way: the path of the one on display.
bool CurrentViewPending(app::AppContext& ctx, std::wstring* shownPath);
std::wstring CurrentPath(app::AppContext& ctx);
int CurrentIndex(app::AppContext& ctx);
int IndexOf(app::AppContext& ctx, const std::wstring& path);
// The user's external editor on one file (an archive entry is extracted first).
void OpenPathInExternalEditor(app::AppContext& ctx, const std::wstring& path);

// Notices in the main window's canvas; category 1 goes with the next open or navigation.
void Notice(app::AppContext& ctx, const std::wstring& text, unsigned long ms, int category = 0);
void DismissTransientNotices(app::AppContext& ctx);

struct EditorSettings {
  int editorMode = 0;
  bool showSaved = true;
  bool keepGps = false;
};
EditorSettings ReadSettings(app::AppContext& ctx);
// The setting EditorMode, saved with the settings.
void SaveEditorMode(app::AppContext& ctx, int mode);
// The setting EditorKeepGps for this run only.
void SetKeepGpsLive(app::AppContext& ctx, bool keep);

// The list as the re-listing reads it.
struct ListFacts {
  bool engine = false;
  bool archive = false;
  bool explicitList = false;
  bool recursive = false;
  bool enumerating = false;
  std::wstring sourceFolder;
  std::size_t count = 0;
  int sortType = 0;
};
ListFacts ReadList(app::AppContext& ctx);
// The engine's request sequence number (0 without an engine).
std::uint32_t EngineRequestSequence(app::AppContext& ctx);
// The active window is none or the viewer's top-level window.
bool ViewerActive(app::AppContext& ctx);
void ReenumerateFolderKeeping(app::AppContext& ctx, const std::wstring& keepPath);
// The engine drops its decoded pictures and shows the current one again.
void InvalidateDecodedCache(app::AppContext& ctx);
// Wakes the readers waiting on the engine's archive sources.
void WakeArchiveWaiters(app::AppContext& ctx);
// After the file's metadata was rewritten: the cached EXIF of its entry goes and, when it is
// the current entry, the metadata panel, the GPS state and the information dialog follow.
void RefreshAfterMetadataChange(app::AppContext& ctx, const std::wstring& path);

// The path of a test file in the private work folder; empty without one.
std::wstring TestDumpPath(const wchar_t* name);

}  // namespace integration::host
