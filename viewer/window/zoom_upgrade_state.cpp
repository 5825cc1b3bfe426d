// The zoom-upgrade scheduler's process-wide state that the window's trigger timers write.
#include <cstdint>

#include "viewer/window/app_window.h"

namespace zoomupgrade {
std::uint64_t lastTriggerBudget = 0;
}  // namespace zoomupgrade
