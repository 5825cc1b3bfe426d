#pragma once
// The commands the main window calls: the dispatcher, key handling, navigation, the window's
// fullscreen and auto-fit rules, and the frame capture.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/types.h"
#include "viewer/commands/command_target.h"
#include "viewer/filelist/folder_watcher.h"

struct AppContext;

namespace commands {

struct MouseAction {
  const wchar_t* textKey;
  unsigned commandId;
};

bool ExecuteCommand(AppContext& ctx, unsigned id);
bool HandleKeyDown(AppContext& ctx, unsigned vk, unsigned modifiers);
bool HandleKeyDownCurrentModifiers(AppContext& ctx, unsigned vk);
bool HandleSysKeyDown(AppContext& ctx, unsigned vk, bool alt);
const std::vector<MouseAction>& MouseActionTable();
void NavigateTo(AppContext& ctx, int index);
bool GoAdjacentContainer(AppContext& ctx, int direction, bool repeat);
void ReenumerateFolderKeeping(AppContext& ctx, const std::wstring& keepPath, int recurse);
// Whether the command target still is the entry it was when it was resolved.
bool IsTargetStillCurrent(AppContext& ctx, const CommandTarget& target);
// Removes list entries after their files were deleted or moved by this program, and chooses the
// entry shown next: the command's target, or the given indices (ascending).
struct CommandTarget;
void RemoveTargetFromList(AppContext& ctx, const CommandTarget& target);
void RemoveEntriesFromList(AppContext& ctx, const std::vector<int>& indices);
// Removes the current entry after its file left the folder, and shows the neighbouring one.
void RemoveCurrentEntry(AppContext& ctx);
// After the list or an entry changed: the grid, the strip, the film strip and the panels follow.
void RefreshViewsAfterListChange(AppContext& ctx);
void ApplyArchiveDateTaken(AppContext& ctx);
// Applies the folder watcher's changes to the list: the renames in order, then the rest.
void ApplyFolderChanges(AppContext& ctx, const std::vector<PathChange>& renames);
// After a finished enumeration: reads the archive entries' dates taken when the sort needs them.
void StartArchiveDateTakenIfNeeded(AppContext& ctx);
void OnUndoBatchDone(AppContext& ctx, int polling);
bool ResnapFullscreen(AppContext& ctx, bool force);
bool SwallowFullscreenRestore(AppContext& ctx, HWND hwnd, unsigned systemCommand);
bool ReturnToExplorerHost(AppContext& ctx);
bool CanAutoFitWindow(AppContext& ctx);
void AutoFitWindowToImage(AppContext& ctx);
// The auto-fit memory: the last fitted path and the path shown when the window was un-maximised.
struct AutoFitMemory {
  std::wstring lastFittedPath;
  std::wstring unmaximizePath;
};
AutoFitMemory& AutoFitState();
// Premultiplied BGRA rows (width*4 bytes each) as a PNG file; an existing file is replaced.
bool WritePngFile(const std::wstring& path, const void* pixels, unsigned width, unsigned height);
// 32-bit BGRA rows as CF_DIB; false without touching the clipboard for bad arguments.
bool CopyPixelsToClipboard(HWND owner, const std::uint8_t* pixels, unsigned width, unsigned height, unsigned stride);
// Sets the device's capture path to frame.png in the data folder and repaints at once.
int CaptureFrameToPng(AppContext& ctx);

// After a colour-target change: the thumbnails of the grid, the film strip, the explorer
// grid and the browser are baked again.
void RefreshColorTargetViews(AppContext& ctx, const char* why);

}  // namespace commands

namespace deleteundo {
// Waits for running restore batches.
void Shutdown();
}  // namespace deleteundo

namespace pex::fileops {
// The depth of the calling thread's named modal file-operation scope (0: none).
int ModalScopeDepth();
void NoteReentrantMessage(unsigned message, int depth);
}  // namespace pex::fileops
