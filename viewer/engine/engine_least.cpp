// Off forms of the engine's thumbnail disk cache, which is not part of the engine yet: no
// cache file is ever written, so clearing finds nothing to delete.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::ClearThumbDiskCache() {}

}  // namespace vrellcore
