// The engine's entry into its metadata cache in its off form: nothing is parsed or kept.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}

}  // namespace vrellcore
