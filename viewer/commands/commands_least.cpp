// Off forms of the commands the main window and the navigation call: adjacent folders and
// archives, the end-of-list choices, re-enumeration, archive dates, folder changes, the undo batch, the return
// to the explorer host, the restore batches, the modal file-operation scopes and the
// file-operation worker. Each does nothing and reports nothing done.
#include <string>
#include <utility>
#include <vector>

#include "viewer/commands/commands.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/commands/navigation.h"

namespace commands {

[[gnu::weak]] bool GoAdjacentContainer(AppContext&, int, bool) { return false; }
[[gnu::weak]] void OpenAdjacentArchive(AppContext&, int, bool) {}
[[gnu::weak]] void OpenAdjacentFolder(AppContext&, int) {}
[[gnu::weak]] void ReenumerateFolderKeeping(AppContext&, const std::wstring&, vrellcore::Recurse) {}
[[gnu::weak]] void ReenumerateFolderKeeping(AppContext&, const std::wstring&, int) {}
[[gnu::weak]] void SnapshotNeighbourPaths(AppContext&, const std::wstring&, vrellcore::Recurse) {}
[[gnu::weak]] void ApplyArchiveDateTaken(AppContext&) {}
[[gnu::weak]] void ApplyFolderChanges(AppContext&, const std::vector<PathChange>&) {}
[[gnu::weak]] void ApplyFolderChanges(AppContext&, const std::vector<std::pair<std::wstring, std::wstring>>&) {}
[[gnu::weak]] void RefreshColorTargetViews(AppContext&, const char*) {}
[[gnu::weak]] bool IsTargetStillCurrent(AppContext&, const CommandTarget&) { return false; }
[[gnu::weak]] bool IsListPending(AppContext&) { return false; }
[[gnu::weak]] void NoteGridNeighbour(AppContext&, int) {}
[[gnu::weak]] void RemoveTargetFromList(AppContext&, const CommandTarget&) {}
[[gnu::weak]] void RemoveCurrentEntry(AppContext&) {}
[[gnu::weak]] void RemoveEntriesFromList(AppContext&, const std::vector<int>&) {}
[[gnu::weak]] void RefreshViewsAfterListChange(AppContext&) {}
[[gnu::weak]] void ResyncCurrentPanels(AppContext&, const char*) {}
[[gnu::weak]] void ClearShownDocument(AppContext&) {}
[[gnu::weak]] void StartArchiveDateTakenIfNeeded(AppContext&) {}
[[gnu::weak]] void OnUndoBatchDone(AppContext&, int) {}
[[gnu::weak]] bool ReturnToExplorerHost(AppContext&) { return false; }
[[gnu::weak]] void HandleListBoundary(AppContext&, int) {}

}  // namespace commands

namespace deleteundo {
[[gnu::weak]] void Shutdown() {}
}  // namespace deleteundo

namespace pex::fileops {
[[gnu::weak]] int ModalScopeDepth() { return 0; }
[[gnu::weak]] void NoteReentrantMessage(unsigned, int) {}
[[gnu::weak]] void Worker::Stop(unsigned) {}
}  // namespace pex::fileops
