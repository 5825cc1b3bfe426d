// Off forms of list printing, batch conversion and the playlist manager: no list prints, no
// batch opens, and no window opens.
#include <string>

#include "viewer/output/slideshow.h"

namespace convertdialog {
[[gnu::weak]] void Show(AppContext&, const std::wstring&) {}
[[gnu::weak]] void StopAndJoinBatch() {}
}  // namespace convertdialog

namespace printmgr {
[[gnu::weak]] void PrintWholeList(AppContext&) {}
}  // namespace printmgr

namespace wallpaper {
[[gnu::weak]] void SetAsWallpaper(AppContext&, const std::wstring&, bool) {}
}  // namespace wallpaper

namespace playlistmgr {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] void* WindowHandle() { return nullptr; }
[[gnu::weak]] void RefreshItems() {}
}  // namespace playlistmgr
