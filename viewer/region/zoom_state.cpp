// The process-wide region zoom history and the flag of its running zoom animation, which the
// commands read, settle and empty.
#include <vector>

#include "viewer/region/region_tools.h"

namespace regionsearch {

std::vector<ZoomStackEntry>& ZoomStack() {
  static std::vector<ZoomStackEntry> stack;
  return stack;
}

bool& ZoomAnimationRunning(AppContext&) {
  static bool running = false;
  return running;
}

}  // namespace regionsearch
