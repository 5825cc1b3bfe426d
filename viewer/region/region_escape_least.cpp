// Off forms of the colour picker as the Escape cascade asks about it: no picker is open.
#include "viewer/region/region_escape.h"

namespace colorpicker {
[[gnu::weak]] bool Active(AppContext&) { return false; }
[[gnu::weak]] bool Pinned(AppContext&) { return false; }
[[gnu::weak]] void Unpin(AppContext&) {}
}  // namespace colorpicker
