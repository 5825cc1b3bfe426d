// Off forms of the commands the dispatcher hands work to: each does nothing, and those that
// answer report that nothing was done (no folder was chosen, no undo started), so no caller
// shows a success.
#include <functional>
#include <string>
#include <vector>

#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/app/app_context.h"

namespace commands {

[[gnu::weak]] void PersistViewMethod(AppContext&) {}
[[gnu::weak]] void SetWebtoonMode(AppContext&, int) {}
[[gnu::weak]] void CloseDocument(AppContext&) {}
[[gnu::weak]] void SetSortType(AppContext&, int, const wchar_t*) {}
[[gnu::weak]] void ShowOpenFileDialog(AppContext&) {}
[[gnu::weak]] void OpenRecent(AppContext&, const std::wstring&) {}
[[gnu::weak]] void OpenBookmark(AppContext&, int) {}
[[gnu::weak]] bool PickFolder(HWND, const wchar_t*, std::wstring& out) {
  out.clear();
  return false;
}
[[gnu::weak]] void RenameTarget(AppContext&) {}
[[gnu::weak]] void CycleCompanionGroup(AppContext&) {}

}  // namespace commands
