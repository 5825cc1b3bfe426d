#pragma once
// What the preload pool shares under its mutex with the decode thread: the indices that
// preloading gives up on (failed, empty, no size), kept until the next reset and capped
// at 4096 entries.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace vrellcore {

class PreloadState {
 public:
  static constexpr std::size_t kDoneSetLimit = 4096;

  // Records a failed index; nothing once the set holds kDoneSetLimit entries.
  void MarkDone(std::int32_t index);
  bool IsDone(std::int32_t index);

 private:
  std::mutex preloadMutex;
  std::unordered_set<std::int32_t> doneSet;
};

}  // namespace vrellcore
