// The engine's zoom-upgrade lane in its off form: no sharper picture is requested.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}

}  // namespace vrellcore
