#include "viewer/engine/retired_streams.h"

namespace engine {

using vrellcore::AnimStream;

void RetiredStreams::Retire(std::shared_ptr<AnimStream>&& stream) {
  std::shared_ptr<AnimStream> s = std::move(stream);
  if (!s) return;
  s->Stop();
  std::lock_guard<std::mutex> lock(retiredMutex);
  retiredStreams.push_back(std::move(s));
}

void RetiredStreams::ReleaseAll() {
  std::vector<std::shared_ptr<AnimStream>> released;
  {
    std::lock_guard<std::mutex> lock(retiredMutex);
    released.swap(retiredStreams);
  }
  // The last references go here, outside the lock: a stream's destructor joins its thread.
  released.clear();
}

}  // namespace engine
