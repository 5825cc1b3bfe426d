#pragma once
// Deleting files from the viewer (the shown image, a selection) into the Trash or permanently,
// and undoing the newest delete, directly or when the restore worker finished.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/commands/delete_undo.h"
#include "viewer/commands/dispatcher_callees.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// The sidecar paths (".xmp") that are to go with `images`: those no staying file shares a stem
// with. `who` labels the log.
std::vector<std::wstring> DecideSidecars(const std::vector<std::wstring>& images, const char* who);

// True (and the refusal shown) while a restore batch runs.
bool IsUndoBatchBusy(app::AppContext& ctx, const char* what, unsigned id);

void ApplyUndoResult(app::AppContext& ctx, const commands::UndoResult& result, std::vector<std::wstring>* restoredOut,
                     const char* reason);
bool RestoredInsideListedFolder(app::AppContext& ctx, const std::vector<std::wstring>& paths);

// The record of a restore that a worker finishes later.
struct PendingUndo {
  UndoCallback callback = nullptr;
  std::uint32_t openGeneration = 0;
  std::wstring shownPath;
  double startMs = 0;
  double firstDoneMs = 0;
  bool deferredLogged = false;
  bool topmostDropped = false;
};
PendingUndo& PendingUndoRecord();
// The process-wide flag: an undo is being handled.
bool& UndoInProgress();

// Deleting a selection.
struct DeleteDecision {
  bool recycleUnavailable = false;
};
void DeleteBrowserSelection(app::AppContext& ctx, const std::vector<std::int32_t>& rows);
std::vector<std::wstring> CollectMultiDeleteSet(app::AppContext& ctx, const std::vector<std::int32_t>& selection);
bool ConfirmMultiDelete(app::AppContext& ctx, const std::vector<std::wstring>& paths, DeleteDecision* decision);
std::vector<std::int32_t> SelectedRows(app::AppContext& ctx, const std::vector<std::int32_t>& rows);
// The volume a path lies on: for a path of the file system the top of its mount.
std::wstring VolumeRootOf(const std::wstring& path);
bool AnyRecycleUnavailable(const std::vector<std::wstring>& paths, std::size_t* volumes);

}  // namespace commands
