/*
 * Turns a TIFF block into entry and value positions, and turns tag lists back into a block.
 * ParseTiff checks the header and reads IFD0 first, since the Exif and GPS tables are found
 * through pointer entries in it. WriteIfd appends one table with its large values to a growing
 * block and returns where the table landed. BuildTiff therefore writes the sub-IFDs before IFD0,
 * whose pointers need those offsets, and fills in the header last.
 */
#include "viewer/metadata/edit/tiff_structure.h"

#include <cmath>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/stable_sort.h"

namespace metadata {

void PutU16(Bytes& bytes, bool littleEndian, std::uint16_t value) {
  std::uint8_t b[2];
  StoreU16(b, littleEndian, value);
  bytes.insert(bytes.end(), b, b + 2);
}

void PutU32(Bytes& bytes, bool littleEndian, std::uint32_t value) {
  std::uint8_t b[4];
  StoreU32(b, littleEndian, value);
  bytes.insert(bytes.end(), b, b + 4);
}

Bytes MakeU16(bool littleEndian, std::uint16_t value) {
  Bytes b;
  PutU16(b, littleEndian, value);
  return b;
}

Bytes MakeU32(bool littleEndian, std::uint32_t value) {
  Bytes b;
  PutU32(b, littleEndian, value);
  return b;
}

Bytes MakeBigEndian(unsigned size, std::uint64_t value) {
  const unsigned n = size & 0xFFu;
  Bytes b(n, 0);
  // Filled from the last byte backwards: size 2 with 0x1234 gives 12 34. Beyond 8 bytes the
  // leading ones stay zero, because shifting a 64-bit value by 64 or more is undefined.
  for (unsigned i = 0; i < n && i < 8; ++i) b[n - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  return b;
}

unsigned ValueTypeSize(unsigned type) {
  switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined: return 1;
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: return 4;
    case kRational: case kSRational: case kDouble: return 8;
    // Size 0 marks an unknown type; ReadIfd then leaves the entry invalid.
    default: return 0;
  }
}

bool ReadIfd(const std::uint8_t* block, std::uint64_t blockLength, bool littleEndian, std::uint64_t offset,
             IfdRecord& ifd) {
  // The first 8 bytes are the TIFF header, so no table may start there. The length is compared
  // before the subtraction, which would otherwise wrap.
  if (offset <= 7 || offset > blockLength || blockLength - offset < 2) return false;
  const std::uint32_t n = LoadU16(block + offset, littleEndian);
  if (n > kMaxIfdEntries || offset + 2 + 12ull * n > blockLength) return false;
  ifd.offset = offset;
  const std::uint64_t tableEnd = offset + 2 + 12ull * n;
  // A table that ends too close to the block's end for a next-IFD link is still accepted and reads
  // as having no next IFD.
  ifd.nextOffset = tableEnd + 4 <= blockLength ? LoadU32(block + tableEnd, littleEndian) : 0;
  ifd.entries.clear();
  ifd.entries.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t pos = offset + 2 + 12ull * i;
    const std::uint8_t* p = block + pos;
    IfdEntry e;
    e.tag = LoadU16(p, littleEndian);
    e.type = LoadU16(p + 2, littleEndian);
    e.count = LoadU32(p + 4, littleEndian);
    e.entryPos = pos;
    const unsigned size = ValueTypeSize(e.type);
    if (size != 0) {
      // Widened to 64 bits first, so a count of 0xFFFFFFFF with 8-byte values cannot wrap into a
      // small length.
      e.valueLength = static_cast<std::uint64_t>(e.count) * size;
      // Up to 4 bytes sit in the entry itself, at its byte 8: two SHORTs are inline, three SHORTs
      // (6 bytes) are reached through an offset.
      if (e.valueLength <= 4) {
        e.inlineValue = true;
        e.valid = true;
        e.valuePos = pos + 8;
      } else {
        e.valuePos = LoadU32(p + 8, littleEndian);
        e.valid = e.valueLength <= kMaxValueLength && e.valuePos >= 8 && e.valuePos <= blockLength &&
                  e.valueLength <= blockLength - e.valuePos;
      }
    }
    // Entries of unknown type or with a value outside the block are kept with valid false, so
    // whoever gets one from FindEntry must test valid before reading the value.
    ifd.entries.push_back(e);
  }
  ifd.present = true;
  return true;
}

const IfdEntry* FindEntry(const IfdRecord& ifd, std::uint16_t tag) {
  for (const IfdEntry& e : ifd.entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

namespace {

// Follows the first pointer entry with the tag when it is a valid SHORT or LONG of count 1.
void FollowPointer(const std::uint8_t* block, std::uint64_t length, TiffStructure& t, std::uint16_t tag, bool& seen,
                   IfdRecord& target) {
  const IfdEntry* e = FindEntry(t.ifd0, tag);
  if (!e) return;
  // Set even when the pointer turns out to be unusable, so a dangling pointer can be told from a
  // missing one.
  seen = true;
  if ((e->type != kShort && e->type != kLong) || e->count != 1 || !e->valid) return;
  const std::uint64_t offset =
      e->type == kShort ? LoadU16(block + e->valuePos, t.littleEndian) : LoadU32(block + e->valuePos, t.littleEndian);
  // Read into a local record, so a failed read leaves the target marked absent.
  IfdRecord read;
  if (ReadIfd(block, length, t.littleEndian, offset, read)) target = std::move(read);
}

}  // namespace

bool ParseTiff(const std::uint8_t* block, std::uint64_t blockLength, TiffStructure& out, bool allowRawMagic) {
  if (!block || blockLength <= 7) return false;
  bool little;
  if (block[0] == 'I' && block[1] == 'I') little = true;
  else if (block[0] == 'M' && block[1] == 'M') little = false;
  else return false;
  const std::uint16_t magic = LoadU16(block + 2, little);
  if (magic != 42 && !(allowRawMagic && (magic == 85 || magic == 20306 || magic == 21330))) return false;
  TiffStructure t;
  t.littleEndian = little;
  t.length = blockLength;
  // An unreadable IFD0 fails the parse, while an unreadable sub-IFD just stays absent.
  if (!ReadIfd(block, blockLength, little, LoadU32(block + 4, little), t.ifd0)) return false;
  FollowPointer(block, blockLength, t, kTagExifPointer, t.exifPointerSeen, t.exif);
  FollowPointer(block, blockLength, t, kTagGpsPointer, t.gpsPointerSeen, t.gps);
  const IfdRecord* tables[3] = {&t.ifd0, &t.exif, &t.gps};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (!tables[i]->present || !tables[j]->present) continue;
      // A table takes 2 count bytes, 12 per entry and 4 for the link. With 2 entries at offset 8
      // it covers 8 up to 38, so another table may start at 38 but not at 37. This also refuses a
      // pointer that leads back to IFD0.
      const std::uint64_t a0 = tables[i]->offset, a1 = a0 + 12ull * tables[i]->entries.size() + 6;
      const std::uint64_t b0 = tables[j]->offset, b1 = b0 + 12ull * tables[j]->entries.size() + 6;
      if (a0 < b1 && b0 < a1) return false;
    }
  }
  t.ok = true;
  // The caller's structure is replaced only here, after every check has passed.
  out = std::move(t);
  return true;
}

namespace {

void PadEven(Bytes& block) {
  if (block.size() % 2) block.push_back(0);
}

}  // namespace

std::uint32_t WriteIfd(Bytes& block, bool littleEndian, const std::vector<TagValue>& entries) {
  std::vector<TagValue> sorted = entries;
  // TIFF wants the entries in ascending tag order. Duplicate tags are not merged.
  StableSort(sorted, [](const TagValue& a, const TagValue& b) { return a.tag < b.tag; });
  std::vector<std::uint32_t> offsets(sorted.size(), 0);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Large values go into the block ahead of the table, so their offsets are known when the
    // entries are written.
    if (sorted[i].value.size() <= 4) continue;
    PadEven(block);
    offsets[i] = static_cast<std::uint32_t>(block.size());
    block.insert(block.end(), sorted[i].value.begin(), sorted[i].value.end());
  }
  Bytes table;
  table.reserve(2 + 12 * sorted.size() + 4);
  PutU16(table, littleEndian, static_cast<std::uint16_t>(sorted.size()));
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const TagValue& v = sorted[i];
    PutU16(table, littleEndian, v.tag);
    PutU16(table, littleEndian, v.type);
    PutU32(table, littleEndian, v.count);
    if (v.value.size() > 4) {
      PutU32(table, littleEndian, offsets[i]);
    } else {
      table.insert(table.end(), v.value.begin(), v.value.end());
      // Short values are left-aligned in the 4-byte field: a SHORT is followed by two zero bytes
      // in either byte order.
      table.insert(table.end(), 4 - v.value.size(), 0);
    }
  }
  // The next-IFD link is zero, so a table written here ends its chain.
  PutU32(table, littleEndian, 0);
  // The last value may have had an odd length, and the table too must start on an even offset.
  PadEven(block);
  const std::uint32_t at = static_cast<std::uint32_t>(block.size());
  block.insert(block.end(), table.begin(), table.end());
  return at;
}

Bytes BuildTiff(bool littleEndian, const std::vector<TagValue>& ifd0, const std::vector<TagValue>& exif,
                const std::vector<TagValue>& gps) {
  Bytes block = littleEndian ? Bytes{0x49, 0x49, 0x2A, 0x00} : Bytes{0x4D, 0x4D, 0x00, 0x2A};
  // Room for the IFD0 offset, stored once IFD0 has been written.
  block.insert(block.end(), 4, 0);
  std::vector<TagValue> first = ifd0;
  // An empty list yields neither a table nor a pointer. The pointer entry is appended without
  // looking for one already in the list.
  if (!exif.empty()) first.push_back({kTagExifPointer, kLong, 1, MakeU32(littleEndian, WriteIfd(block, littleEndian, exif))});
  if (!gps.empty()) first.push_back({kTagGpsPointer, kLong, 1, MakeU32(littleEndian, WriteIfd(block, littleEndian, gps))});
  const std::uint32_t at = WriteIfd(block, littleEndian, first);
  StoreU32(block.data() + 4, littleEndian, at);
  return block;
}

// Writes degrees, minutes and seconds as three rationals over 1, 1 and 10000: 12.5 becomes 12/1,
// 30/1, 0/10000. The sign is lost, as negative parts are written as 0, so the caller has to pass
// the magnitude.
Bytes GpsRationals(double degrees, bool littleEndian) {
  const double x = degrees;
  double d = std::trunc(x);
  const double f = x - d;
  double m = std::trunc(f * 60.0);
  double s = std::nearbyint((f * 60.0 - m) * 60.0 * 10000.0);
  // Rounding can reach a full 60 seconds, which is carried upwards: 12.9999999999 first gives 12,
  // 59 and 600000, then 12, 60 and 0, and finally 13, 0 and 0.
  if (s >= 600000.0) {
    m += 1;
    s -= 600000.0;
  }
  if (m >= 60.0) {
    d += 1;
    m -= 60.0;
  }
  Bytes out;
  out.reserve(24);
  const double parts[3][2] = {{d, 1}, {m, 1}, {s, 10000}};
  for (const auto& p : parts) {
    // A value outside what a u32 holds (never a valid coordinate) is clamped, not undefined.
    const double n = p[0] >= 0 && p[0] <= 4294967295.0 ? p[0] : 0;
    PutU32(out, littleEndian, static_cast<std::uint32_t>(n));
    PutU32(out, littleEndian, static_cast<std::uint32_t>(p[1]));
  }
  return out;
}

// Keeps the order of the remaining entries; a value of exactly 4096 bytes stays.
void DropLargeValues(std::vector<TagValue>& entries) {
  std::vector<TagValue> kept;
  kept.reserve(entries.size());
  for (TagValue& e : entries)
    if (e.value.size() <= 4096) kept.push_back(std::move(e));
  entries.swap(kept);
}

}  // namespace metadata
