#pragma once
// The items of a HEIF/AVIF file read from its own 'meta' box (their types, data, properties
// and references), and a minimal one-item file written around one coded image, so that the
// codec library decodes an item it does not hand out by itself (a gain map, a grid tile)
// like any still.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vrellcore {

struct BmffBox {
  size_t begin = 0;  // payload
  size_t end = 0;
  char type[4] = {};
  bool Is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
};

// Bounds-checked big-endian reads over [pos, end).
struct BmffCursor {
  const uint8_t* d;
  size_t pos, end;
  bool ok = true;
  BmffCursor(const uint8_t* data, size_t b, size_t e) : d(data), pos(b), end(e) {}
  bool Need(uint64_t n) {
    if (ok && (pos > end || end - pos < n)) ok = false;
    return ok;
  }
  uint64_t Read(unsigned bytes) {
    if (!Need(bytes)) return 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | d[pos + i];
    pos += bytes;
    return v;
  }
  void Skip(uint64_t n) {
    if (Need(n)) pos += static_cast<size_t>(n);
  }
};

// The next box of [pos, end): 32-bit, 64-bit and to-the-end sizes.
bool NextBmffBox(const uint8_t* d, size_t& pos, size_t end, BmffBox& out);
bool FindBmffChild(const uint8_t* d, size_t begin, size_t end, const char* type, BmffBox& out);

// The boxes of the file's top-level 'meta' that describe its items.
struct BmffMeta {
  const uint8_t* d = nullptr;
  size_t size = 0;
  BmffBox iinf, iref, iloc, ipco, ipma, idat;
  bool haveIinf = false, haveIref = false, haveIloc = false, haveIpco = false, haveIpma = false, haveIdat = false;
  uint32_t primary = 0;
  bool havePitm = false;
};
// False without a 'meta' box.
bool ReadBmffMeta(const uint8_t* data, size_t size, BmffMeta& out);

// The item type of an item, from its 'infe' entry (versions 2 and 3 carry the type).
bool BmffItemType(const BmffMeta& m, uint32_t id, char type[4]);
// The bytes of an item through 'iloc': file offsets or the 'idat' box, extents concatenated,
// at most maxBytes and never more than the file holds.
bool BmffItemData(const BmffMeta& m, uint32_t id, size_t maxBytes, std::vector<uint8_t>& out);
// The property indices (1-based) of an item's first 'ipma' entry.
bool BmffItemProperties(const BmffMeta& m, uint32_t id, std::vector<uint32_t>& out);
bool BmffPropertyAt(const BmffMeta& m, uint32_t index, BmffBox& out);
// The first property of the type among the item's, of at most maxBytes.
bool BmffItemProperty(const BmffMeta& m, uint32_t id, const char* type, size_t maxBytes, BmffBox& out);
// The item ids of the first reference of the type from the item (at most maxCount).
bool BmffReferences(const BmffMeta& m, const char* type, uint32_t from, size_t maxCount, std::vector<uint32_t>& out);

// Runs `read` (bool (Record&)) over a fresh record; a read that fails or throws (an allocation
// a hostile count asks for) leaves the record fresh again, so a failed read hands out nothing.
template <typename Record, typename Read>
bool ReadBmffRecord(Record& out, Read read) {
  out = Record{};
  try {
    if (read(out)) return true;
  } catch (...) {
  }
  out = Record{};
  return false;
}

// A box of the file, header and payload, as a 32-bit-size box.
std::vector<uint8_t> BmffBoxBytes(const BmffMeta& m, const BmffBox& box);

// One item (id 1) of the type ("av01", "hvc1") with the given property boxes (the first, the
// codec configuration, marked essential) and its coded data in the mdat; brand "avif" or "heic".
void WriteOneItemFile(const char* brand, const char* itemType, const std::vector<std::vector<uint8_t>>& props,
                      const std::vector<uint8_t>& coded, std::vector<uint8_t>& out);

}  // namespace vrellcore
