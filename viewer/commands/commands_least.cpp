// Off forms of the commands the main window and the navigation call: adjacent folders and
// archives, the end-of-list choices, re-enumeration, the target's currency test, the removal of deleted entries, archive
// dates, folder changes, the return to the explorer host and the colour-target refresh of the
// thumbnail views. Each does
// nothing and reports nothing done.
#include <string>

#include "viewer/commands/commands.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/commands/navigation.h"

namespace commands {

[[gnu::weak]] bool GoAdjacentContainer(AppContext&, int, bool) { return false; }
[[gnu::weak]] void ReenumerateFolderKeeping(AppContext&, const std::wstring&, int) {}
// Without list maintenance nothing re-sorts or removes entries behind a command's back.
[[gnu::weak]] bool IsTargetStillCurrent(AppContext&, const CommandTarget&) { return true; }
[[gnu::weak]] void RemoveTargetFromList(AppContext&, const CommandTarget&) {}
[[gnu::weak]] void RemoveEntriesFromList(AppContext&, const std::vector<int>&) {}
[[gnu::weak]] void ApplyArchiveDateTaken(AppContext&) {}
[[gnu::weak]] bool IsListPending(AppContext&) { return false; }
[[gnu::weak]] void RefreshViewsAfterListChange(AppContext&) {}
[[gnu::weak]] void ResyncCurrentPanels(AppContext&, const char*) {}
[[gnu::weak]] void ApplyFolderChanges(AppContext&, const std::vector<PathChange>&) {}
[[gnu::weak]] void StartArchiveDateTakenIfNeeded(AppContext&) {}
[[gnu::weak]] bool ReturnToExplorerHost(AppContext&) { return false; }
[[gnu::weak]] void HandleListBoundary(AppContext&, int) {}
[[gnu::weak]] void RefreshColorTargetViews(AppContext&, const char*) {}

}  // namespace commands

namespace pex::fileops {
}  // namespace pex::fileops
