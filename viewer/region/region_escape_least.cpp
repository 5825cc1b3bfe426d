// Off forms of the region zoom steps, the text layer and the colour picker as the Escape
// cascade asks about them: no zoom step, layer or picker is open.
#include "viewer/region/region_escape.h"

namespace regionsearch {
[[gnu::weak]] void ClearPendingPress(AppContext&) {}
}  // namespace regionsearch

namespace textocr {
[[gnu::weak]] bool LayerActive(AppContext&) { return false; }
}  // namespace textocr

namespace colorpicker {
[[gnu::weak]] bool Active(AppContext&) { return false; }
[[gnu::weak]] bool Pinned(AppContext&) { return false; }
[[gnu::weak]] void Unpin(AppContext&) {}
}  // namespace colorpicker
