// Off forms of the commands the main window and the navigation call: adjacent folders and
// archives, the end-of-list choices, re-enumeration, the target's currency test, the removal of deleted entries, archive
// dates, folder changes, the return to the explorer host, the modal file-operation scopes, the
// colour-target refresh of the thumbnail views and the file-operation worker. Each does
// nothing and reports nothing done.
#include <string>

#include "viewer/commands/commands.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/rename_prompt.h"

namespace commands {

[[gnu::weak]] bool GoAdjacentContainer(AppContext&, int, bool) { return false; }
[[gnu::weak]] void ReenumerateFolderKeeping(AppContext&, const std::wstring&, int) {}
// Without list maintenance nothing re-sorts or removes entries behind a command's back.
[[gnu::weak]] bool IsTargetStillCurrent(AppContext&, const CommandTarget&) { return true; }
[[gnu::weak]] void RemoveTargetFromList(AppContext&, const CommandTarget&) {}
[[gnu::weak]] void RemoveEntriesFromList(AppContext&, const std::vector<int>&) {}
[[gnu::weak]] void RemoveCurrentEntry(AppContext&) {}
[[gnu::weak]] void RefreshViewsAfterListChange(AppContext&) {}
[[gnu::weak]] void ApplyArchiveDateTaken(AppContext&) {}
[[gnu::weak]] void ApplyFolderChanges(AppContext&, const std::vector<PathChange>&) {}
[[gnu::weak]] void StartArchiveDateTakenIfNeeded(AppContext&) {}
[[gnu::weak]] bool ReturnToExplorerHost(AppContext&) { return false; }
[[gnu::weak]] void HandleListBoundary(AppContext&, int) {}
[[gnu::weak]] void RefreshColorTargetViews(AppContext&, const char*) {}
[[gnu::weak]] INT_PTR RenamePromptProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] void AppendDialogItem(std::vector<std::uint8_t>&, DWORD, short, short, short, short, WORD, WORD,
                                    const wchar_t*) {}

}  // namespace commands

namespace pex::fileops {
[[gnu::weak]] int ModalScopeDepth() { return 0; }
[[gnu::weak]] void NoteReentrantMessage(unsigned, int) {}
[[gnu::weak]] void Worker::Stop(unsigned) {}
}  // namespace pex::fileops
