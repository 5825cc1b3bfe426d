// Off forms of the playlist manager: no window opens.
#include <string>

#include "viewer/output/slideshow.h"

namespace playlistmgr {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] void* WindowHandle() { return nullptr; }
[[gnu::weak]] void RefreshItems() {}
}  // namespace playlistmgr
