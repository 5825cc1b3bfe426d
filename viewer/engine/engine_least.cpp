// The engine's metadata cache, zoom-upgrade lane and dual-page right page in their off form:
// nothing is parsed or kept, no sharper picture is requested, and nothing is there to drop.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] bool Engine::TryGetExif(int, ExifInfo&) { return false; }
[[gnu::weak]] void Engine::QueueExifRead(int, const std::wstring&) {}
[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}
[[gnu::weak]] void Engine::ClearRightPageSlot(bool) {}
[[gnu::weak]] void Engine::ClearExifCache(bool) {}

}  // namespace vrellcore
