// The archive ring's thumbnail-wave calls as a recording stand-in: a capacity the test sets
// (0 unless it does, as the ring answers for an archive it does not read ahead) and the
// last wave submitted.
#include "tests/engine/thumb_wave_ring_double.h"

namespace wavetest {
Record& R() {
  static Record r;
  return r;
}
}  // namespace wavetest

namespace vrellcore {
std::size_t ArchiveRing::ThumbwaveCapacity(const std::wstring&, std::int32_t) { return wavetest::R().capacity; }
std::size_t ArchiveRing::SubmitThumbwave(const std::wstring& archivePath, const std::vector<std::int32_t>& indices) {
  std::lock_guard<std::mutex> lock(wavetest::R().mutex);
  wavetest::R().archive = archivePath;
  wavetest::R().wave = indices;
  ++wavetest::R().submits;
  return indices.size();
}
void ArchiveRing::ClearThumbwave() { ++wavetest::R().clears; }
}  // namespace vrellcore
