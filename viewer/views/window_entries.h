#pragma once
// What the views, the features and the commands below the main window call of it. These are
// the window's own functions, defined in viewer/window; they are declared here, with the
// records they take, so that the folders below the window include none of its headers.
#include <cstdint>
#include <string>

#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"
#include "viewer/filelist/file_list.h"

namespace app {
struct AppContext;
}  // namespace app

namespace views {

// Where a list open lands: the anchor or the saved reading position, the first entry, or the
// last entry.
enum class OpenPosition : std::int32_t { AnchorOrResume = 0, First = 1, Last = 2 };

// The comic layout the window keeps for the shown picture.
struct ComicLayout {
  bool trimValid = false;  // a page border was detected for `path`
  bool spread = false;     // the page is shown as a spread, one half at a time
  // The page inside the border, 0..1 of the shown picture's sides.
  float left = 0, top = 0, right = 1, bottom = 1;
  std::int32_t half = -1;  // -1 none; 0 the first page of the spread in reading order, 1 the second
  std::int32_t navDirection = 1;  // the direction of the last step through the list
  std::wstring path;              // the picture the layout was computed for
};

}  // namespace views

namespace window {

// --- Opening ---
enum class OpenIntent { User = 0, Startup = 1 };
void OpenFile(app::AppContext& ctx, const std::wstring& path, OpenIntent intent = OpenIntent::User);
void OpenFolder(app::AppContext& ctx, const std::wstring& path, filelist::Recurse recurse, OpenIntent intent);
// The completion of every listing the window starts: tells the engine the list was
// swapped in, which reaches the UI as a folder-enumeration event.
filelist::FileList::DoneCallback ListSwappedCallback(app::AppContext& ctx);
// True while the canvas does not show the current entry yet; `kind` names the case.
bool ClassifyCurrentView(app::AppContext& ctx, const char** kind, std::wstring* path);
// Whether the load-error page is what the canvas shows.
bool IsErrorPageCurrent(app::AppContext& ctx);
bool IsErrorPageCurrent(app::AppContext* ctx);
void RefreshGpsState(app::AppContext& ctx, int index, bool request);

// --- Caption, title bar and cursor ---
bool UpdateWindowTitle(app::AppContext& ctx, int index);
// A swap within the same place may skip the mini title when the path is the one shown, or
// only note the path without showing it.
struct MiniTitleMode {
  bool onlyIfPathChanged = false;
  bool noteOnly = false;
};
void ShowMiniTitle(app::AppContext& ctx, int index, MiniTitleMode mode = {});
bool TitleBarShown(app::AppContext& ctx);
void TitleBarClearHover(app::AppContext& ctx, HWND hwnd);
void UnhideCursor(app::AppContext& ctx);

// --- Layout ---
struct ClientSize {
  float width;
  float height;
};
ClientSize LayoutClientSize(app::AppContext& ctx);
float BottomStripInset(app::AppContext& ctx);
void UpdateViewInsets(app::AppContext& ctx);
// Size of the shown picture's source (the decode's size when the source is not known).
plat::gfx::SizeF ShownSourceSize(const app::AppContext& ctx);

// --- Comic layout ---
// Recomputes the layout for the shown picture (after a publish and when the comic settings
// or the reading direction change).
void UpdateComicLayout(app::AppContext& ctx);
// The visible part of the picture (left, top, right, bottom in 0..1); false when whole.
bool ComicCropRect(app::AppContext& ctx, float out[4]);

// --- Reading positions, the folder watch and the display ---
void SaveResumePosition(app::AppContext& ctx);
// Starts or stops the folder watcher for the list's folder according to WatchFolder.
void UpdateFolderWatch(app::AppContext& ctx);
void UpdateMonitorProfile(app::AppContext& ctx, bool force);
void UpdateHdrDecodeBoost(app::AppContext& ctx);
void ApplyHdrOutputMode(app::AppContext& ctx, bool immediate);
// The menu's status line: HDR or SDR output, and whether the display is in HDR at all.
std::wstring HdrStatusText(app::AppContext& ctx);

// Where the test dumps go: the per-user private temporary folder (empty when unavailable).
std::wstring TestDumpPath(const wchar_t* name);

// Whether the shown picture is magnified enough (above 1.1) for a sharper re-decode.
bool DisplayUpscale(app::AppContext& ctx, float& upscale, float& displayScale);
void ArmDwell(app::AppContext& ctx, double nowMs);
// Re-evaluates the sharper-decode rule after a zoom, fit, rotation or view change; with
// renavigate a changed decode target asks for the shown picture again.
void Rearm(app::AppContext& ctx, const char* why, bool renavigate);
}  // namespace window
