// The engine's metadata cache, zoom-upgrade lane and archive read-ahead ring in their off
// form: nothing is parsed or kept, no sharper picture is requested, and the ring is never
// active, holds no entry, has no reader to wake and takes no thumbnail wave.
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine.h"

namespace vrellcore {

[[gnu::weak]] void Engine::PrefetchExif(unsigned, const std::uint8_t*, std::uint64_t, const std::wstring&) {}
[[gnu::weak]] bool Engine::TryGetExif(int, ExifInfo&) { return false; }
[[gnu::weak]] void Engine::QueueExifRead(int, const std::wstring&) {}
[[gnu::weak]] void Engine::RequestZoomUpgradeFull(unsigned) {}

[[gnu::weak]] bool ArchiveRing::RingActiveLocked() const { return false; }
[[gnu::weak]] std::wstring ArchiveRing::RingArchivePathLocked() const { return std::wstring(); }
[[gnu::weak]] void ArchiveRing::WakeFetchWaiters() {}
[[gnu::weak]] bool ArchiveRing::Fetch(int, SharedBytes&, double* waitMs, const CancelToken*) {
  if (waitMs) *waitMs = 0;
  return false;
}
[[gnu::weak]] std::size_t ArchiveRing::ThumbwaveCapacity(const std::wstring&, std::int32_t) { return 0; }
[[gnu::weak]] std::size_t ArchiveRing::SubmitThumbwave(const std::wstring&, const std::vector<std::int32_t>&) {
  return 0;
}
[[gnu::weak]] void ArchiveRing::ClearThumbwave() {}

}  // namespace vrellcore
