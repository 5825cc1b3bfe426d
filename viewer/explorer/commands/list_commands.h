#pragma once
// The explorer pane's commands over its list: the command gate, the key routing, the file
// operations it hands to the worker and their outcome, the clipboard paste, the properties
// window and the in-place rename.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/explorer/pane/pane_entries.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

inline constexpr unsigned kRetryDelayMs = 500;
inline constexpr unsigned kProgressShowMs = 500;  // the progress window shows this late

// The gate.
bool IsListMutatingCommand(unsigned id);
// The viewer commands that act on the shown image or its view, refused in the list state.
bool IsListRefusedViewCommand(unsigned id);
// The selection's commands: a status text ("consumed:list-multi", "denied:...").
const char* RunListMultiCommand(app::AppContext& ctx, unsigned id);
const char* PasteFiles(app::AppContext& ctx, const std::wstring& destFolder, bool fromTree);
bool LeaveLocationBeforeOp(app::AppContext& ctx, const std::wstring& path, const char* opName);
void AddTreeRefreshPath(const std::wstring& folder);
// The list selection waiting to be shown reaches the viewer first; the show retry stops.
void FlushShow(app::AppContext& ctx);
// The folder part of a path (before its last separator) and a name joined to a folder.
std::wstring ParentFolderOf(const std::wstring& path);
std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name);
// "delete", "copy", "move", or "?".
const char* FileOpKindName(int kind);
// Any of the pane's busy conditions: an operation, a drop waiting, a restore, a drag.
bool PaneBusy();
// The pane's toast of 2200 ms with a composed text.
void PaneToastText(const std::wstring& text);
// The same with the text of a language key.
void PaneToastKey(const char* key);

// Submitting to the worker, and its progress window.
bool SubmitFileOperation(app::AppContext& ctx, commands::Request&& request, int originTag, bool isMove, bool permanent,
                         std::wstring&& displayedNewPath);
void RestoreTopmostAfterShellWindow(app::AppContext& ctx);
// The progress window of the running operation: created hidden with the submission, shown
// kProgressShowMs into it, fed by the worker's progress, destroyed with the result.
void OpenProgressWindow(int kind, std::size_t total);
void OnProgressTimer();
void CloseProgressWindow();
HWND ProgressWindow();

// The outcome: a result the worker handed over (OnFileOpDone takes it from the worker).
void ApplyFileOpResult(app::AppContext& ctx, const commands::Result& result);
void ApplyUndoResult(app::AppContext& ctx, const std::vector<std::wstring>& restored, bool select);
void RefreshTreeAfterFileOp();

// Properties.
void ShowSelectionProperties();
void ShowProperties(const std::vector<std::wstring>& paths);

// The in-place rename.
bool CanRenameInline(int fileIndex);
bool BeginInlineRename();

// The controls' subclass procedures.
LRESULT TreeSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
LRESULT SearchBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
LRESULT PathEditSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

}  // namespace explorer
