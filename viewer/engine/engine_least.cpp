// Off form of the thumbnail disk cache's clearing: the engine writes no thumbnail files to
// disk, so there is nothing to delete.
#include "viewer/engine/engine.h"

namespace vrellcore {
[[gnu::weak]] void Engine::ClearThumbDiskCache() {}
}  // namespace vrellcore
