// Whether an ALZ image is safe to hand to the archive library: a file record whose
// stored size would wrap the reading position past 2^64 must never reach it.
#include <cstring>

#include "core/archive/archive.h"
#include "core/archive/positional_file.h"

namespace vrellarc::detail {
namespace {

// Only BLZ records count towards this limit. A file that goes on past it is reported as unsafe,
// which bounds the walk.
constexpr std::uint64_t kMaxRecords = 1000000;

// Offers the same Size and Bytes calls as WindowedReader, so Walk runs unchanged on memory and on
// files. Bytes outside the range come back as null.
struct MemorySource {
  const std::uint8_t* data;
  std::uint64_t size;
  std::uint64_t Size() const { return size; }
  const std::uint8_t* Bytes(std::uint64_t off, std::size_t len) const {
    return off <= size && len <= size - off ? data + off : nullptr;
  }
};

std::uint64_t Le(const std::uint8_t* p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Past the end marker there is no chain to follow, so every offset is tried as the start of a BLZ
// record with 8-byte sizes. 35 is that record's fixed part, 19 + 2 * 8.
template <class Source>
bool ScanAfterEndMarker(Source& src, std::uint64_t from) {
  const std::uint64_t size = src.Size();
  if (size < 35) return true;
  for (std::uint64_t p = from; p <= size - 35; ++p) {
    const std::uint8_t* r = src.Bytes(p, 35);
    if (!r) return true;
    if (std::memcmp(r, "BLZ\x01", 4) != 0 || (r[11] >> 4) != 8) continue;
    const std::uint64_t extra = Le(r + 4, 2) + ((r[11] & 1) ? 12 : 0);
    if (extra > size - p - 35) continue;
    const std::uint64_t stored = Le(r + 19, 8);
    if (stored > ~0ull - 35 - extra - p) return false;  // 2^64 - 36 - extra - p
  }
  return true;
}

// Follows the chain of records from the start. Truncated or unknown data ends the walk with true;
// false means a position that would wrap, one that does not advance, or too many records.
template <class Source>
bool Walk(Source& src) {
  const std::uint64_t size = src.Size();
  if (size < 4) return true;
  std::uint64_t pos = 0;
  const std::uint8_t* head = src.Bytes(0, 4);
  if (!head) return true;
  if (std::memcmp(head, "ALZ\x01", 4) == 0) {
    if (size < 8) return true;
    pos = 8;
  }
  std::uint64_t prev = 0;
  bool first = true;
  std::uint64_t records = 0;
  for (;;) {
    if (pos >= size || size - pos < 4) return true;
    if (!first && pos <= prev) return false;
    if (records >= kMaxRecords) return false;
    first = false;
    prev = pos;
    const std::uint64_t left = size - pos;
    const std::uint8_t* sig = src.Bytes(pos, 4);
    if (!sig) return true;
    if (std::memcmp(sig, "ALZ\x01", 4) == 0) {
      if (left < 8) return true;
      pos += 8;
      continue;
    }
    if (std::memcmp(sig, "CLZ", 3) == 0 && sig[3] >= 1 && sig[3] <= 3) return ScanAfterEndMarker(src, pos + 4);
    if (std::memcmp(sig, "BLZ\x01", 4) != 0) return true;
    ++records;
    if (left < 13) return true;
    std::uint8_t fixedPart[35];
    const std::uint8_t* r = src.Bytes(pos, 13);
    if (!r) return true;
    std::memcpy(fixedPart, r, 13);
    const std::uint64_t nameLen = Le(fixedPart + 4, 2);
    const std::uint8_t descriptor = fixedPart[11];
    const unsigned w = descriptor >> 4;
    std::uint64_t stored = 0, fixed = 13;
    if (w != 0) {
      // The high nibble is the byte width of each of the two size fields, the first being the
      // stored size. Width 4 gives a fixed part of 19 + 8 = 27 bytes.
      if (w != 1 && w != 2 && w != 4 && w != 8) return true;
      if (left - 13 < 2ull * w + 6) return true;
      const std::uint8_t* sz = src.Bytes(pos + 19, w);
      if (!sz) return true;
      stored = Le(sz, w);
      fixed = 19 + 2ull * w;
    }
    if (nameLen > left - fixed) return true;
    std::uint64_t after = fixed + nameLen;
    if (descriptor & 1) {
      if (left - after < 12) return true;
      after += 12;
    }
    const std::uint64_t dataStart = pos + after;
    // Must come before the end-of-file test, which would accept the same record as merely
    // truncated. With dataStart = 50 the limit is 2^64 - 51, so a stored size of 2^64 - 1 is
    // refused.
    if (stored > ~0ull - dataStart) return false;
    if (stored > size - dataStart) return true;
    pos = dataStart + stored;
  }
}

}  // namespace

bool IsAlzSafeForLibrary(const std::uint8_t* data, std::size_t size) {
  if (!data) return true;
  MemorySource src{data, size};
  return Walk(src);
}

bool IsAlzSafeForLibrary(const PositionalFile& file) {
  if (!file.IsOpen() || file.Size() == 0) return true;
  WindowedReader src(file);
  return Walk(src);
}

}  // namespace vrellarc::detail
