// Off forms: no region zoom step, text layer or colour picker exists yet, so none is open.
#include "viewer/region/region_escape_least.h"

namespace regionsearch {
[[gnu::weak]] bool PopZoom(AppContext&, const char*) { return false; }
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
