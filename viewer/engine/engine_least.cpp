// The engine's zoom-upgrade lane and archive read-ahead ring in their off form: no sharper
// picture is requested, and the ring is never active, holds no entry, has no reader to wake,
// takes no thumbnail wave and has no sequential mode.
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine.h"

namespace vrellcore {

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
[[gnu::weak]] void ArchiveRing::SetSuppress(bool) {}
[[gnu::weak]] void ArchiveRing::NoteSequentialRequest(std::int32_t) {}

}  // namespace vrellcore
