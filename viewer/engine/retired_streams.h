#pragma once
// Animation streams nobody plays any more. Any thread retires a stream (it is stopped at
// once); the engine's own threads release them, because a stream's destructor joins its
// decoding thread and must not run on the user-interface thread. Its mutex is held only
// to append or to swap the list out.
#include <memory>
#include <mutex>
#include <vector>

#include "core/decode/anim_set.h"

namespace engine {

class RetiredStreams {
 public:
  // Stops the stream and keeps it for release; a null pointer is only dropped.
  void Retire(std::shared_ptr<vrellcore::AnimStream>&& stream);
  // Releases every retired stream, outside the mutex.
  void ReleaseAll();

 private:
  std::mutex retiredMutex;
  std::vector<std::shared_ptr<vrellcore::AnimStream>> retiredStreams;
};

}  // namespace engine
