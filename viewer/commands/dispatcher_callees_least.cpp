// The commands the dispatcher hands work to whose owners are not built yet, in their off
// form: each does nothing, and those that answer report that nothing was done (no clipboard
// text was placed, no folder was chosen, no undo started), so no caller shows a success.
#include <functional>
#include <string>
#include <vector>

#include "viewer/browser/browser_window.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/app_context.h"

namespace commands {

[[gnu::weak]] void PersistViewMethod(AppContext&) {}
[[gnu::weak]] void SetWebtoonMode(AppContext&, int) {}
[[gnu::weak]] void CloseDocument(AppContext&) {}
[[gnu::weak]] void SetSortType(AppContext&, int, const wchar_t*) {}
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
// No delete stack exists yet, so no restore batch can run.
[[gnu::weak]] bool BatchRunning() { return false; }
}  // namespace deleteundo

namespace zoomupgrade {
[[gnu::weak]] void Rearm(AppContext&, const char*, int) {}
}  // namespace zoomupgrade

namespace appwindow {
// No comic trim or half-page view applies yet: the whole page is visible.
[[gnu::weak]] bool ComicCropRect(AppContext&, float out[4]) {
  out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 1;
  return false;
}
[[gnu::weak]] void UpdateComicLayout(AppContext&) {}
}  // namespace appwindow

// The browser window is not built yet: it never opens.
[[gnu::weak]] void BrowserWindow::Open(AppContext&) {}
[[gnu::weak]] void BrowserWindow::Close(AppContext&) {}
[[gnu::weak]] void BrowserWindow::SetFilter(AppContext&, const std::wstring&) {}
