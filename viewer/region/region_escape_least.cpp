// Off forms of the text layer and the colour picker as the Escape cascade asks about them: no
// layer or picker is open.
#include "viewer/region/region_escape.h"

namespace textocr {
[[gnu::weak]] bool LayerActive(AppContext&) { return false; }
}  // namespace textocr

namespace colorpicker {
[[gnu::weak]] bool Active(AppContext&) { return false; }
[[gnu::weak]] bool Pinned(AppContext&) { return false; }
[[gnu::weak]] void Unpin(AppContext&) {}
}  // namespace colorpicker
