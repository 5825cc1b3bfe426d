#pragma once
// The region tool's zoom history, the text-recognition layer and the colour picker as the
// Escape cascade reaches them, beyond what region_tools.h declares.

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {
// Pops the last region zoom step; false when the stack is empty.
bool PopZoom(app::AppContext& ctx, const char* why);
// Forgets a press on a region-zoomed view that is still being tracked.
void ClearPendingPress(app::AppContext& ctx);
}  // namespace region::search

namespace region::ocr {
// The layer is shown or a recognition is pending.
bool LayerActive(app::AppContext& ctx);
}  // namespace region::ocr

namespace region::colorpicker {
bool Active(app::AppContext& ctx);
bool Pinned(app::AppContext& ctx);
void Unpin(app::AppContext& ctx);
}  // namespace region::colorpicker
