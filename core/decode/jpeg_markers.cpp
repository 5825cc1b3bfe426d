/*
 * Walks the marker segments of a JPEG's header without decoding the picture, in two independent
 * passes that share no state. One finds the Exif segment and reads from its TIFF directories the
 * orientation and where the embedded thumbnail lies; the other joins the numbered pieces of an ICC
 * profile. Damaged input yields defaults or an empty result, not an error.
 */
#include "core/decode/jpeg_markers.h"

#include <cstring>

namespace vrellcore {

namespace {

// Bounds-checked reads in the file's byte order. Offsets are 64-bit, so a 32-bit offset from the
// file plus an entry's position cannot wrap past the limit test.
struct TiffReader {
  const uint8_t* base;  // TIFF header
  uint64_t limit;       // bytes from base to the end of the segment
  bool little;
  bool U16(uint64_t off, uint32_t& v) const {
    if (off + 2 > limit) return false;
    v = little ? (base[off] | (base[off + 1] << 8)) : ((base[off] << 8) | base[off + 1]);
    return true;
  }
  bool U32(uint64_t off, uint32_t& v) const {
    if (off + 4 > limit) return false;
    const uint8_t* p = base + off;
    v = little ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
               : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    return true;
  }
};

void ParseExifSegment(const uint8_t* data, size_t segStart, size_t segEnd, JpegExifHead& r) {
  // The TIFF header follows the marker (2 bytes), the length (2) and the Exif signature (6);
  // offsets inside the TIFF data count from here.
  const size_t tiffPos = segStart + 10;
  if (tiffPos + 8 > segEnd) return;
  TiffReader t{data + tiffPos, segEnd - tiffPos, false};
  if (t.base[0] == 'I' && t.base[1] == 'I')
    t.little = true;
  else if (!(t.base[0] == 'M' && t.base[1] == 'M'))
    return;
  uint32_t magic = 0, ifd0 = 0;
  if (!t.U16(2, magic) || magic != 42 || !t.U32(4, ifd0)) return;
  uint32_t count = 0;
  if (!t.U16(ifd0, count)) return;
  const uint64_t entries = uint64_t(ifd0) + 2;
  // Entries take 12 bytes each, then comes the offset of the next directory: with ifd0 = 8 and
  // count = 2, entries start at 10 and nextPos is 34. The test below also keeps the loop's reads
  // within the segment, so their results go unchecked.
  const uint64_t nextPos = entries + 12ull * count;
  if (nextPos + 4 > t.limit) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tag = 0;
    t.U16(entries + 12ull * i, tag);
    if (tag == 0x0112) {
      uint32_t v = 0;
      t.U16(entries + 12ull * i + 8, v);
      // Stored before the thumbnail is looked for, so a bad second directory still leaves the
      // orientation.
      if (v >= 1 && v <= 8) r.orientation = v;
      break;
    }
  }
  uint32_t next = 0;
  if (!t.U32(nextPos, next) || next == 0) return;
  uint32_t count1 = 0;
  if (!t.U16(next, count1) || count1 == 0) return;
  const uint64_t entries1 = uint64_t(next) + 2;
  if (entries1 + 12ull * count1 > t.limit) return;
  uint32_t a = 0, b = 0;
  for (uint32_t i = 0; i < count1; ++i) {
    uint32_t tag = 0, v = 0;
    t.U16(entries1 + 12ull * i, tag);
    if (tag == 0x0201 && t.U32(entries1 + 12ull * i + 8, v)) a = v;
    if (tag == 0x0202 && t.U32(entries1 + 12ull * i + 8, v)) b = v;
  }
  // At least two bytes, so that the SOI test below stays within the range just checked.
  if (a == 0 || b == 0 || b < 2) return;
  if (uint64_t(a) + b > t.limit) return;
  if (t.base[a] != 0xFF || t.base[a + 1] != 0xD8) return;
  r.thumbOffset = tiffPos + a;
  r.thumbSize = b;
}

}  // namespace

JpegExifHead ParseJpegExifHead(const uint8_t* data, size_t size) {
  JpegExifHead r;
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return r;
  size_t pos = 2;
  while (size - pos >= 4) {
    if (data[pos] != 0xFF) break;
    const uint8_t marker = data[pos + 1];
    if (marker == 0xD9 || marker == 0xDA) break;
    const size_t len = (size_t(data[pos + 2]) << 8) | data[pos + 3];
    if (len < 2) break;
    const size_t next = pos + 2 + len;
    if (marker == 0xE1 && size - pos >= 10 && std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0) {
      // Clipped to the buffer, so a segment cut short by a partial read is still parsed as far as
      // it goes.
      ParseExifSegment(data, pos, next < size ? next : size, r);
      break;
    }
    // Keeps pos below size, without which the unsigned subtraction in the loop condition would
    // wrap.
    if (next >= size) break;
    pos = next;
  }
  return r;
}

std::vector<uint8_t> ExtractJpegIccProfile(const uint8_t* data, size_t size) {
  std::vector<uint8_t> result;
  if (!data || size < 20) return result;
  struct Slot {
    size_t off = 0, len = 0;
    bool used = false;
  };
  // Indexed by the one-byte sequence number, which starts at 1; slot 0 stays unused.
  Slot slots[256];
  unsigned total = 0, stored = 0;
  size_t pos = 0;
  while (pos + 4 < size) {
    if (data[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const uint8_t marker = data[pos + 1];
    if (marker == 0xD8 || marker == 0xD9) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA) break;
    const size_t len = (size_t(data[pos + 2]) << 8) | data[pos + 3];
    if (len < 2) break;
    const size_t end = pos + 2 + len;
    if (marker == 0xE2 && len >= 16 && end <= size && std::memcmp(data + pos + 4, "ICC_PROFILE\0", 12) == 0) {
      total = data[pos + 17];
      const unsigned seq = data[pos + 16];
      // A length of 17 leaves at least one profile byte after the 16 of length, signature and
      // numbering. The first piece with a given number wins.
      if (seq >= 1 && seq <= total && len >= 17 && !slots[seq].used) {
        slots[seq] = {pos + 18, end - (pos + 18), true};
        ++stored;
      }
    }
    pos = end;
    if (pos > size) break;
  }
  if (total == 0 || stored != total) return result;
  size_t bytes = 0;
  for (unsigned s = 1; s <= total; ++s) {
    // The total is the last piece's, so the count alone proves nothing: piece 3 of 3 followed by 1
    // of 2 stores two and matches a total of 2, yet slot 2 is empty.
    if (!slots[s].used) return result;
    bytes += slots[s].len;
  }
  result.reserve(bytes);
  for (unsigned s = 1; s <= total; ++s) result.insert(result.end(), data + slots[s].off, data + slots[s].off + slots[s].len);
  return result;
}

}  // namespace vrellcore
