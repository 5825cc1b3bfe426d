// Off forms of the commands the dispatcher hands work to: each does nothing, and those that
// answer report that nothing was done (no clipboard text was placed, no folder was chosen, no
// undo started), so no caller shows a success.
#include <functional>
#include <string>
#include <vector>

#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/app/app_context.h"

namespace commands {

[[gnu::weak]] bool CanUndoDelete(AppContext&) { return false; }
[[gnu::weak]] void SetRating(AppContext&, int) {}
[[gnu::weak]] void TogglePickFlag(AppContext&, bool) {}
[[gnu::weak]] void SaveAnimationFrame(AppContext&) {}
[[gnu::weak]] void ShowOpenFileDialog(AppContext&) {}
[[gnu::weak]] void OpenRecent(AppContext&, const std::wstring&) {}
[[gnu::weak]] void OpenBookmark(AppContext&, int) {}
[[gnu::weak]] bool PickFolder(HWND, const wchar_t*, std::wstring& out) {
  out.clear();
  return false;
}
[[gnu::weak]] bool CopyTextToClipboard(HWND, const std::wstring&) { return false; }
// With no metadata panel there is nothing to refuse; the panel then has no text to copy.
[[gnu::weak]] bool CopyExifText(AppContext&, const char*) { return false; }
[[gnu::weak]] void CopyImage(AppContext&) {}
[[gnu::weak]] void PasteClipboardImage(AppContext&) {}
[[gnu::weak]] void CopyFileToClipboard(AppContext&) {}
[[gnu::weak]] void CutFileToClipboard(AppContext&) {}
[[gnu::weak]] void PasteFiles(AppContext&) {}
[[gnu::weak]] void DeleteTargetFile(AppContext&, bool) {}
[[gnu::weak]] void RenameTarget(AppContext&) {}
[[gnu::weak]] void CycleCompanionGroup(AppContext&) {}
[[gnu::weak]] bool UndoLastDelete(AppContext&, std::vector<std::wstring>*, std::function<void()>) { return false; }
[[gnu::weak]] void RaiseBusyUndoBatch(AppContext&) {}
[[gnu::weak]] void ShowInExplorer(AppContext&) {}
[[gnu::weak]] void OpenNewWindow(AppContext&) {}
[[gnu::weak]] void OpenInExternalEditor(AppContext&) {}
[[gnu::weak]] void SetTargetAsWallpaper(AppContext&) {}
[[gnu::weak]] void OpenGpsMap(AppContext&, int) {}
[[gnu::weak]] void SaveAs(AppContext&) {}
[[gnu::weak]] void SaveToAlbum(AppContext&, int) {}
[[gnu::weak]] void EditDateTaken(AppContext&) {}
[[gnu::weak]] void EditGps(AppContext&) {}
[[gnu::weak]] void ToggleBookmark(AppContext&) {}
[[gnu::weak]] void AddTargetToPlaylist(AppContext&, int) {}
[[gnu::weak]] void AddToPlaylist(AppContext&, const std::wstring&, const std::wstring&, bool) {}
[[gnu::weak]] void ShowOptions(AppContext&) {}

}  // namespace commands

namespace deleteundo {
// No restore batch runs.
[[gnu::weak]] bool BatchRunning() { return false; }
}  // namespace deleteundo
