#pragma once
// The commands the main window calls: the dispatcher, key handling, navigation, the window's
// fullscreen and auto-fit rules, and the frame capture.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/types.h"
#include "viewer/commands/command_target.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/folder_watcher.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

struct AutoFitMemory;
struct CommandTarget;

struct MouseAction {
  const wchar_t* textKey;
  unsigned commandId;
};

bool ExecuteCommand(app::AppContext& ctx, unsigned id);
bool HandleKeyDown(app::AppContext& ctx, unsigned vk, unsigned modifiers);
bool HandleKeyDownCurrentModifiers(app::AppContext& ctx, unsigned vk);
bool HandleSysKeyDown(app::AppContext& ctx, unsigned vk, bool alt);
const std::vector<MouseAction>& MouseActionTable();
// Adjacent folders and archives (dir -1 previous, +1 next); fromBoundary: the end-of-list
// handling asked for the move. True when something was opened.
bool GoAdjacentContainer(app::AppContext& ctx, int dir, bool fromBoundary);
void OpenAdjacentArchive(app::AppContext& ctx, int dir, bool fromBoundary);
void OpenAdjacentFolder(app::AppContext& ctx, int dir);
// Lists the folder again keeping keepPath (empty: the shown entry) on screen; deferred while
// an enumeration runs. The int form takes the value of a filelist::Recurse.
void ReenumerateFolderKeeping(app::AppContext& ctx, const std::wstring& keepPath, filelist::Recurse recurse);
void ReenumerateFolderKeeping(app::AppContext& ctx, const std::wstring& keepPath, int recurse);
// Records the shown entry's group and its eight neighbours on either side.
void SnapshotNeighbourPaths(app::AppContext& ctx, const std::wstring& keepPath, filelist::Recurse recurse);
void ApplyArchiveDateTaken(app::AppContext& ctx);
// Applies a batch of (old path, new path) changes the folder watcher reported: the shown
// file follows its renames, is decoded again when replaced in place, gives way to its
// neighbour when deleted, and the folder is listed again.
void ApplyFolderChanges(app::AppContext& ctx, const std::vector<filelist::PathChange>& changes);
void ApplyFolderChanges(app::AppContext& ctx, const std::vector<std::pair<std::wstring, std::wstring>>& changes);
// Rebuilds every thumbnail view after the colour target changed.
void RefreshColorTargetViews(app::AppContext& ctx, const char* why);

// List maintenance under the shown picture.
bool IsTargetStillCurrent(app::AppContext& ctx, const CommandTarget& target);
bool IsListPending(app::AppContext& ctx);
void NoteGridNeighbour(app::AppContext& ctx, int index);
void RemoveTargetFromList(app::AppContext& ctx, const CommandTarget& target);
// The shown file is gone: the entry that takes its place is shown.
void RemoveCurrentEntry(app::AppContext& ctx);
// Removes the entries at `indices` (ascending); the shown entry stays shown when it survives.
void RemoveEntriesFromList(app::AppContext& ctx, const std::vector<int>& indices);
void RefreshViewsAfterListChange(app::AppContext& ctx);
void ResyncCurrentPanels(app::AppContext& ctx, const char* why);
void ClearShownDocument(app::AppContext& ctx);
// After a finished enumeration: reads the archive entries' dates taken when the sort needs them.
void StartArchiveDateTakenIfNeeded(app::AppContext& ctx);
void OnUndoBatchDone(app::AppContext& ctx, int polling);
bool ResnapFullscreen(app::AppContext& ctx, bool force);
bool SwallowFullscreenRestore(app::AppContext& ctx, HWND hwnd, unsigned systemCommand);
bool ReturnToExplorerHost(app::AppContext& ctx);
bool CanAutoFitWindow(app::AppContext& ctx);
void AutoFitWindowToImage(app::AppContext& ctx);
// The auto-fit memory: the last fitted path and the path shown when the window was un-maximised.
// The automatic fitting's memory in the window-shape record (window_fit_state.h).
AutoFitMemory& AutoFitState(app::AppContext& ctx);
// Premultiplied BGRA rows (width*4 bytes each) as a PNG file; an existing file is replaced.
bool WritePngFile(const std::wstring& path, const void* pixels, unsigned width, unsigned height);
// 32-bit BGRA rows as CF_DIB; false without touching the clipboard for bad arguments.
bool CopyPixelsToClipboard(HWND owner, const std::uint8_t* pixels, unsigned width, unsigned height, unsigned stride);
// Sets the device's capture path to frame.png in the data folder and repaints at once.
int CaptureFrameToPng(app::AppContext& ctx);

// After a colour-target change: the thumbnails of the grid, the film strip, the explorer
// grid and the browser are baked again.
void RefreshColorTargetViews(app::AppContext& ctx, const char* why);

// Waits for running restore batches.
void Shutdown();
// The depth of the calling thread's named modal file-operation scope (0: none).
int ModalScopeDepth();
void NoteReentrantMessage(unsigned message, int depth);
}  // namespace commands
