// Off forms of batch conversion, the wallpaper and the playlist manager: no batch opens and
// no window opens.
#include <string>

#include "viewer/output/slideshow.h"

namespace convertdialog {
[[gnu::weak]] void Show(AppContext&, const std::wstring&) {}
[[gnu::weak]] void StopAndJoinBatch() {}
[[gnu::weak]] std::vector<std::wstring>& PendingFiles() {
  static std::vector<std::wstring> none;
  return none;
}
[[gnu::weak]] HWND OpenWindow() { return nullptr; }
[[gnu::weak]] void RefreshFileList(HWND) {}
[[gnu::weak]] void ReadOptions(HWND) {}
[[gnu::weak]] void UpdateSampleName(HWND) {}
[[gnu::weak]] void UpdatePreview(HWND, const std::wstring&) {}
}  // namespace convertdialog

namespace wallpaper {
[[gnu::weak]] void SetAsWallpaper(AppContext&, const std::wstring&, bool) {}
}  // namespace wallpaper

namespace playlistmgr {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] void* WindowHandle() { return nullptr; }
[[gnu::weak]] void RefreshItems() {}
}  // namespace playlistmgr
