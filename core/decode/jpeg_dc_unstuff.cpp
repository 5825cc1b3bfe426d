#include "core/decode/jpeg_dc_unstuff.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/sys/band_pool.h"

namespace vrellcore {

namespace {

// What one stretch of the entropy data holds: its bytes once unstuffed, its restart markers
// (where they fall in those bytes, and which), and the marker that ends the data, if it is here.
struct Stretch {
  size_t begin = 0, end = 0;  // raw bytes
  size_t bytes = 0;
  std::vector<std::pair<size_t, uint8_t>> restarts;
  bool ends = false;
  uint8_t endCode = 0;
  size_t endAt = 0;  // raw offset of the ending marker's 0xFF
};

// One stretch read: with `out` it also writes its unstuffed bytes there. A run of 0xFF
// before a byte is fill (libjpeg's reading); 0xFF 0x00 is one 0xFF byte. More restart markers
// than `maxRestarts` end it as damaged.
void ReadStretch(const uint8_t* data, Stretch& st, uint8_t* out, size_t maxRestarts) {
  size_t at = st.begin, n = 0;
  const size_t end = st.end;
  if (!out) {
    st.bytes = 0;
    st.restarts.clear();
    st.ends = false;
  }
  while (at < end) {
    const void* ff = std::memchr(data + at, 0xFF, end - at);
    const size_t run = ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - (data + at)) : end - at;
    if (out) std::memcpy(out + n, data + at, run);
    n += run;
    at += run;
    if (!ff) break;
    const size_t marker = at;
    while (at < end && data[at] == 0xFF) ++at;
    if (at >= end) {
      // The data stops inside a marker (stretches are cut after a byte other than 0xFF).
      if (!out) st.ends = true, st.endCode = 0xFF, st.endAt = marker;
      break;
    }
    const uint8_t c = data[at++];
    if (c == 0x00) {
      if (out) out[n] = 0xFF;
      ++n;
    } else if (c >= 0xD0 && c <= 0xD7) {
      if (!out) {
        if (st.restarts.size() >= maxRestarts) {
          st.ends = true, st.endCode = 0, st.endAt = marker;
          break;
        }
        st.restarts.emplace_back(n, c);
      }
    } else {
      if (!out) st.ends = true, st.endCode = c, st.endAt = marker;
      break;
    }
  }
  if (!out) st.bytes = n;
}

}  // namespace

bool UnstuffJpegScan(const uint8_t* data, size_t size, size_t start, size_t maxSegments,
                     std::unique_ptr<uint8_t[]>& out, std::vector<size_t>& segmentStarts) {
  const size_t total = size - start;
  const size_t count = std::clamp<size_t>(total / (256 * 1024), 1, 64);
  std::vector<Stretch> parts(count);
  size_t cut = start;
  for (size_t i = 0; i < count; ++i) {
    parts[i].begin = cut;
    size_t next = i + 1 == count ? size : std::max(cut, start + total / count * (i + 1));
    while (next < size && next > cut && data[next - 1] == 0xFF) ++next;
    parts[i].end = next;
    cut = next;
  }
  plat::RunBands(count, [&](size_t i) { ReadStretch(data, parts[i], nullptr, maxSegments); });
  segmentStarts.assign(1, 0);
  std::vector<size_t> offsets(count, 0);
  size_t used = 0, n = 0;
  int nextRst = 0;
  bool ended = false;
  for (; used < count && !ended; ++used) {
    const Stretch& st = parts[used];
    offsets[used] = n;
    for (const auto& [at, code] : st.restarts) {
      if (segmentStarts.size() >= maxSegments || code != 0xD0 + nextRst) return false;
      nextRst = (nextRst + 1) & 7;
      segmentStarts.push_back(n + at);
    }
    n += st.bytes;
    ended = st.ends;
    if (ended && st.endCode != 0xD9) return false;
  }
  if (!ended) return false;
  segmentStarts.push_back(n);
  out.reset(new uint8_t[n + kJpegDcReadPad]);
  std::memset(out.get() + n, 0, kJpegDcReadPad);
  uint8_t* base = out.get();
  plat::RunBands(used, [&](size_t i) { ReadStretch(data, parts[i], base + offsets[i], maxSegments); });
  return true;
}

}  // namespace vrellcore
