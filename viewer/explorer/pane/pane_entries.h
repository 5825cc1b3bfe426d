#pragma once
// The explorer pane as the frame reaches it: its start and teardown, showing and laying it out,
// its list's following of the viewer, its key and command routing and its test controls.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// Reads the pane's settings for the frame; EnsureChildren makes its windows. A second call
// answers true at once.
bool InitPane(HWND frame, app::AppContext& ctx);
// Stops the pane's workers and frees its windows; the frame calls it as it is destroyed.
void DestroyPane();
// Shows the pane (the list state) or hides it.
void ShowPane(app::AppContext& ctx, bool shown);
// Creates the pane's child windows once; false when they cannot be made.
bool EnsureChildren(app::AppContext& ctx);
// Positions the pane's children in the frame's content rectangle.
void LayoutPane(const RECT& content);
// The pane's first location when it starts, and following the viewer's list.
void StartList(app::AppContext& ctx);
void FollowViewerLocation(app::AppContext& ctx);
void SyncFromViewer(app::AppContext& ctx);
void FocusList();
// Forgets a path probe, and a shell listing, in flight.
void CancelProbe(const char* why);
void CancelShellEnum(const char* why);
// The viewer opened another source: the pane drops its rows until the new list arrives.
void OnSourceSwap(double nowMs);
// Writes the last folder waiting to be saved now.
void SaveLastFolder();

// The folder tree of the pane (viewer/explorer/tree/folder_tree.h), a member of its state.
struct ExpFolderTree;
ExpFolderTree& FolderTree();
// The folder tree's file commands on its selected item (cut, copy, paste, delete, rename, new
// folder), `from` naming the source.
void RunTreeOp(app::AppContext& ctx, void* item, unsigned id, const char* from);

// The list commands' share of the frame's messages: the file operation's result (WM_APP+48),
// its sharing-violation retry (timer 157) and the in-place rename's commit (timer 158).
inline constexpr unsigned kRetryTimer = 157;
inline constexpr unsigned kRenameCommitTimer = 158;
// The folder tree's queued rename (1 ms; 250 ms before a retry).
inline constexpr unsigned kTreeRenameTimer = 159;
void OnFileOpDone(app::AppContext& ctx);
void RetrySharingViolations(app::AppContext& ctx);
void CommitInlineRename(app::AppContext& ctx);
// A view's edit ended with a name: stored, committed on timer 158.
void QueueInlineRename(int index, const std::wstring& oldPath, const std::wstring& newName);
// The subclass procedures of the tree, the path edit and the search box, once they exist.
void InstallControlKeys();
// A key of the folder tree while the frame shows the image; true when handled.
bool HandleImageTreeKey(app::AppContext& ctx, unsigned vk, unsigned mods);

// The pane's share of the frame's messages; true when it handled one (its answer in *result).
bool HandleHostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// A key in the list state (modifier bits 1 Ctrl, 2 Shift, 4 Alt); true when consumed.
bool HandleListKey(app::AppContext& ctx, unsigned vk, unsigned mods, const char* from);
// The list state's command gate; true when the command was refused or carried out here.
bool FilterListCommand(app::AppContext& ctx, unsigned id);
int SelectedFileCount();
// The file-list index of the one selected file, -1 when none or several are selected.
int SingleSelectedFileIndex();
// The paths of the selected files in the view shown.
std::vector<std::wstring> SelectedPaths();
// The list indices of the selected files in the view shown, in view order.
std::vector<int> SelectedFileIndices();
// Brings the viewer to the list selection waiting to be shown.
bool SyncViewerToPendingSelection(app::AppContext& ctx);
// The pane's four status texts of the list state.
struct ListStatus {
  std::wstring itemText, tilesText, filesText, selectionText;
};
void ComposeListStatus(app::AppContext& ctx, ListStatus& out);
// The pane's location has a parent to go up to.
bool CanGoUp();
// The text the path box shows for the pane's location.
std::wstring ShownLocationText();
// The pane's windows take the theme the frame wrote into the pane's state.
void ApplyPaneTheme();
// The pane's windows follow the frame's DPI.
void SetPaneDpi(int dpi);
// Fills the frame's favourites popup for the pane's location.
void FillFavouritesMenu(HMENU menu);
// The recent-folders menu under a toolbar's button (no toolbar: at the path box).
void ShowHistoryMenu(app::AppContext& ctx, HWND toolbar, int buttonId);
// Sets the grid's cell size to a step (clamped to 0..5); true when the size changed.
bool SetCellSizeStep(app::AppContext& ctx, int step, const char* why);
// The pane's test controls.
LRESULT HandleTestControl(app::AppContext& ctx, unsigned code, std::intptr_t arg);
// The pane's lines of the frame's state dumps: the first group always, the rest once the pane
// is initialised, the views' group once its windows exist.
void DumpPaneState(app::AppContext& ctx, FILE* out);
// What the file operations report for the dump: the UI thread's COM apartment, whether OLE is
// initialised, and whether the next undo in the list still tells what it undoes.
const char* FileOpApartmentName();
bool FileOpOleReady();
bool UndoNoticeStillArmed();
// The file-operation worker waits this long (0..60000 ms) before its next job.
void SetFileOpTestDelay(long ms);

}  // namespace explorer
