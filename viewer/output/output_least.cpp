// Off forms of batch conversion, the wallpaper and the playlist manager: no batch opens and
// no window opens.
#include <string>

#include "viewer/output/slideshow.h"

namespace convertdialog {
[[gnu::weak]] void Show(AppContext&, const std::wstring&) {}
[[gnu::weak]] void StopAndJoinBatch() {}
}  // namespace convertdialog

namespace wallpaper {
[[gnu::weak]] void SetAsWallpaper(AppContext&, const std::wstring&, bool) {}
}  // namespace wallpaper

namespace playlistmgr {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] void* WindowHandle() { return nullptr; }
[[gnu::weak]] void RefreshItems() {}
}  // namespace playlistmgr
