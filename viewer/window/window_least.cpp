// Off forms of the main window's own parts that the message and timer handlers call: the
// in-canvas title bar and the zoom-upgrade scheduler. No title bar is drawn, so there is
// nothing to dump; no picture counts as a reduced decode, so no upgrade is refused or due.
#include <cstdint>

#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/mw/mw_ids.h"
#include "viewer/window/title_bar.h"

[[gnu::weak]] void TitleBar::DumpState(HWND, int) {}

namespace zoomupgrade {
[[gnu::weak]] bool DisplayUpscale(AppContext&, float& upscale, float& displayScale) {
  upscale = 1.0f;
  displayScale = 1.0f;
  return false;
}
[[gnu::weak]] void ArmDwell(AppContext&, double) {}
[[gnu::weak]] void OnDwellTimer(AppContext& ctx) { KillTimer(ctx.hwnd, appwindow::kTimerZoomDwell); }
[[gnu::weak]] bool ShownIsReduced(AppContext&) { return false; }
[[gnu::weak]] const char* CheckUpgradeBudget(AppContext&, const vrellcore::ImageData&, std::uint64_t) {
  return nullptr;
}
[[gnu::weak]] void LogUpgradeSkip(AppContext&, const vrellcore::ImageData&, float, bool, std::uint64_t, const char*) {}
}  // namespace zoomupgrade
