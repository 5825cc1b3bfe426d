// The engine's metadata cache and thumbnail disk cache in their off form: nothing is parsed,
// kept, written or deleted.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] void Engine::ClearThumbDiskCache() {}

}  // namespace vrellcore
