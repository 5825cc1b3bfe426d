// The engine's metadata cache, image-size memory, zoom-upgrade lane and thumbnail disk cache
// in their off form: nothing is parsed, kept, read, written or deleted, and no sharper picture
// is requested.
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] bool Engine::TryGetExif(int, ExifInfo&) { return false; }
[[gnu::weak]] void Engine::QueueExifRead(int, const std::wstring&) {}
[[gnu::weak]] void Engine::RememberImageSize(std::int32_t, const ImageData&) {}
[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}
[[gnu::weak]] void Engine::ClearThumbDiskCache() {}

}  // namespace vrellcore
