// Off forms of the main window's zoom-upgrade scheduler: no picture counts as a reduced
// decode, so no zoom upgrade is refused or due.
#include <cstdint>

#include "platform/window/window.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"

namespace zoomupgrade {
[[gnu::weak]] bool DisplayUpscale(AppContext&, float& upscale, float& displayScale) {
  upscale = 0.0f;
  displayScale = 0.0f;
  return false;
}
[[gnu::weak]] void ArmDwell(AppContext&, double) {}
[[gnu::weak]] void OnDwellTimer(AppContext&) {}
[[gnu::weak]] void Rearm(AppContext&, const char*, int) {}
[[gnu::weak]] bool ShownIsReduced(AppContext&) { return false; }
[[gnu::weak]] const char* CheckUpgradeBudget(AppContext&, const vrellcore::ImageData&, std::uint64_t) {
  return nullptr;
}
[[gnu::weak]] void LogUpgradeSkip(AppContext&, const vrellcore::ImageData&, float, bool, std::uint64_t, const char*) {}
}  // namespace zoomupgrade
