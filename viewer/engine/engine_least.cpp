// The engine's metadata cache, image-size memory, zoom-upgrade lane, thumbnail disk cache and
// archive read-ahead ring in their off form: nothing is parsed, kept, read, written or deleted,
// no sharper picture is requested, every thumbnail key is the zero key and misses, and the
// ring is never active, holds no entry and has no reader to wake.
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_disk_cache.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] bool Engine::TryGetExif(int, ExifInfo&) { return false; }
[[gnu::weak]] void Engine::QueueExifRead(int, const std::wstring&) {}
[[gnu::weak]] void Engine::RememberImageSize(std::int32_t, const ImageData&) {}
[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}
[[gnu::weak]] void Engine::ClearThumbDiskCache() {}

[[gnu::weak]] bool ThumbKey::DiskGet(ImageData&, int* legacyBits) const {
  if (legacyBits) *legacyBits = 0;
  return false;
}
[[gnu::weak]] void InitThumbDiskCacheFolder() {}
[[gnu::weak]] ThumbKey ThumbKeyForPath(const std::wstring&) { return ThumbKey(); }
[[gnu::weak]] ThumbKey AdjustThumbKeyForAvif(ThumbKey key, const std::wstring&) { return key; }

[[gnu::weak]] bool ArchiveRing::RingActiveLocked() const { return false; }
[[gnu::weak]] std::wstring ArchiveRing::RingArchivePathLocked() const { return std::wstring(); }
[[gnu::weak]] void ArchiveRing::WakeFetchWaiters() {}
[[gnu::weak]] bool ArchiveRing::Fetch(int, SharedBytes&, double* waitMs, const CancelToken*) {
  if (waitMs) *waitMs = 0;
  return false;
}

}  // namespace vrellcore
