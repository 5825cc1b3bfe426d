// The engine's metadata cache and zoom-upgrade lane in their off form: nothing is parsed or
// kept and no sharper picture is requested.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] bool Engine::TryGetExif(int, ExifInfo&) { return false; }
[[gnu::weak]] void Engine::QueueExifRead(int, const std::wstring&) {}
[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}

}  // namespace vrellcore
