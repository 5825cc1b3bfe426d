#include "viewer/engine/preload_state.h"

namespace vrellcore {

void PreloadState::MarkDone(std::int32_t index) {
  std::lock_guard<std::mutex> lock(preloadMutex);
  if (doneSet.size() < kDoneSetLimit) doneSet.insert(index);
}

bool PreloadState::IsDone(std::int32_t index) {
  std::lock_guard<std::mutex> lock(preloadMutex);
  return doneSet.count(index) != 0;
}

}  // namespace vrellcore
