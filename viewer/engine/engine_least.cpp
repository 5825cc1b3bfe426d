// The engine's metadata cache, image-size memory, zoom-upgrade lane, thumbnail disk cache and
// archive read-ahead ring and thumbnail pool in their off form: nothing is parsed, kept, read, written or deleted,
// no sharper picture is requested, and the ring is never active and holds no entry.
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] bool Engine::TryGetExif(int, ExifInfo&) { return false; }
[[gnu::weak]] void Engine::QueueExifRead(int, const std::wstring&) {}
[[gnu::weak]] void Engine::RememberImageSize(std::int32_t, const ImageData&) {}
[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}
[[gnu::weak]] void Engine::ClearThumbDiskCache() {}
[[gnu::weak]] void Engine::RequestThumb(std::int32_t, std::uint32_t) {}
[[gnu::weak]] bool Engine::TryGetThumb(std::uint32_t, ImageData&) { return false; }

[[gnu::weak]] bool ArchiveRing::RingActiveLocked() const { return false; }
[[gnu::weak]] std::wstring ArchiveRing::RingArchivePathLocked() const { return std::wstring(); }
[[gnu::weak]] bool ArchiveRing::Fetch(int, SharedBytes&, double* waitMs, const CancelToken*) {
  if (waitMs) *waitMs = 0;
  return false;
}

}  // namespace vrellcore
