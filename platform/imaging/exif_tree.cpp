/*
 * Turns a TIFF-structured Exif block into a tree of directories and writes such a tree back in
 * either byte order. Parsing follows the pointers from IFD0 and copies values out as raw bytes in
 * the source's order, which the tree remembers. Writing lays out a directory first, then its
 * larger values, and fills in pointers once the directories they name have been placed. Since
 * values stay raw, code that reads or edits them must honour the tree's byte order.
 */
#include "platform/imaging/exif_tree.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace plat::imaging {

uint32_t ExifTypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;          // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

// Returns the first match when a tag is repeated. The pointer goes into the entries vector, so
// adding or removing entries invalidates it.
const ExifEntry* ExifIfd::Find(uint16_t tag) const {
  for (const ExifEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}
ExifEntry* ExifIfd::Find(uint16_t tag) {
  for (ExifEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}
void ExifIfd::Remove(uint16_t tag) {
  entries.erase(std::remove_if(entries.begin(), entries.end(), [tag](const ExifEntry& e) { return e.tag == tag; }),
                entries.end());
}

namespace {

struct Reader {
  const uint8_t* d;
  size_t n;
  bool le;
  std::set<uint32_t> visited;
  uint16_t U16(size_t o) const { return le ? uint16_t(d[o] | d[o + 1] << 8) : uint16_t(d[o] << 8 | d[o + 1]); }
  uint32_t U32(size_t o) const {
    return le ? uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 3]) << 24
              : uint32_t(d[o]) << 24 | uint32_t(d[o + 1]) << 16 | uint32_t(d[o + 2]) << 8 | uint32_t(d[o + 3]);
  }
  // One directory at `offset`; `next` receives the offset of the following one (0 for none).
  bool ReadIfd(uint32_t offset, ExifIfd& out, uint32_t* next) {
    if (next) *next = 0;
    // Offsets below 8 would fall inside the TIFF header. Recording each visited offset stops
    // directories that point at each other from looping, and means an offset is read as one
    // directory at most.
    if (offset < 8 || offset > n || n - offset < 2 || !visited.insert(offset).second) return false;
    const uint32_t count = U16(offset);
    // With n = 40 and offset 8, (40 - 8 - 2) / 12 allows 2 entries; a count of 3 is refused. Both
    // refusals come before an entry is stored, so a failed directory stays empty.
    if (count > kMaxIfdEntries || (n - offset - 2) / 12 < count) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = offset + 2 + size_t(i) * 12;
      ExifEntry e;
      e.tag = U16(at);
      e.type = U16(at + 2);
      e.count = U32(at + 4);
      const uint32_t unit = ExifTypeSize(e.type);
      // An entry of unknown type or with a value outside the block is skipped by itself; the rest
      // of the directory is still read.
      if (unit == 0) continue;
      const uint64_t bytes = uint64_t(unit) * e.count;
      if (bytes > n) continue;
      size_t from = at + 8;
      // Values of up to 4 bytes sit in the entry itself; longer ones are reached through an offset
      // from the block's start.
      if (bytes > 4) {
        const uint32_t off = U32(at + 8);
        if (off > n || n - off < bytes) continue;
        from = off;
      }
      e.value.assign(d + from, d + from + bytes);
      out.entries.push_back(std::move(e));
    }
    // A block may end right after the last entry; the link is then taken as 0, meaning no further
    // directory.
    if (next && n - offset - 2 - size_t(count) * 12 >= 4) *next = U32(offset + 2 + size_t(count) * 12);
    return true;
  }
  // Returns 0 unless the entry is a single LONG or IFD value. 0 can stand for "none" because
  // ReadIfd accepts no offset below 8.
  uint32_t PointerOf(const ExifIfd& ifd, uint16_t tag) const {
    const ExifEntry* e = ifd.Find(tag);
    if (!e || e->count != 1 || (e->type != 4 && e->type != 13) || e->value.size() != 4) return 0;
    return U32Of(e->value.data());
  }
  uint32_t U32Of(const uint8_t* p) const {
    return le ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
              : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
};

void Put16(std::vector<uint8_t>& o, size_t at, uint16_t v, bool le) {
  o[at] = uint8_t(le ? v : v >> 8);
  o[at + 1] = uint8_t(le ? v >> 8 : v);
}
void Put32(std::vector<uint8_t>& o, size_t at, uint32_t v, bool le) {
  for (int i = 0; i < 4; ++i) o[at + i] = uint8_t(v >> (le ? 8 * i : 8 * (3 - i)));
}

// The value in the other byte order, element by element.
std::vector<uint8_t> Swapped(const ExifEntry& e) {
  std::vector<uint8_t> v = e.value;
  uint32_t unit = ExifTypeSize(e.type);
  // Numerator and denominator are swapped separately: 00 00 00 48 00 00 00 01 becomes 48 00 00 00
  // 01 00 00 00. Reversing all eight bytes would exchange the two numbers.
  if (e.type == 5 || e.type == 10) unit = 4;  // two LONGs
  if (unit > 1)
    for (size_t i = 0; i + unit <= v.size(); i += unit) std::reverse(v.begin() + i, v.begin() + i + unit);
  return v;
}

// Two kinds of position are in use: slots index the output buffer, while the offsets stored in the
// data also include the base. Slots are indexes and not pointers because the buffer reallocates as
// it grows.
class Writer {
 public:
  Writer(bool srcLe, bool le, uint32_t base) : srcLe_(srcLe), le_(le), base_(base) {}
  std::vector<uint8_t> out;
  bool overflow = false;
  uint32_t Pos() const { return uint32_t(base_ + out.size()); }
  // Writes one directory with its values; the pointer entries (and with thumbSlots the
  // thumbnail's offset and length) are left for the caller to patch through the returned
  // slots. Returns the directory's offset.
  uint32_t Write(const ExifIfd& ifd, const std::vector<uint16_t>& dropTags,
                 std::vector<std::pair<uint16_t, size_t>>& pointerSlots, size_t* nextSlot, bool thumbSlots = false) {
    if (out.size() & 1) out.push_back(0);
    std::vector<const ExifEntry*> list;
    for (const ExifEntry& e : ifd.entries)
      if (std::find(dropTags.begin(), dropTags.end(), e.tag) == dropTags.end()) list.push_back(&e);
    // TIFF wants entries in ascending tag order, so pointers appended at the end by WriteTree find
    // their place here; repeated tags keep their relative order.
    std::stable_sort(list.begin(), list.end(), [](const ExifEntry* a, const ExifEntry* b) { return a->tag < b->tag; });
    const uint32_t at = Pos();
    const size_t start = out.size();
    // The whole table is reserved, zeroed, before values are appended. A pointer slot or next link
    // that nobody patches therefore reads 0.
    out.resize(start + 2 + list.size() * 12 + 4, 0);
    Put16(out, start, uint16_t(list.size()), le_);
    for (size_t i = 0; i < list.size(); ++i) {
      const ExifEntry& e = *list[i];
      const size_t slot = start + 2 + i * 12;
      Put16(out, slot, e.tag, le_);
      Put16(out, slot + 2, e.type, le_);
      Put32(out, slot + 4, e.count, le_);
      const std::vector<uint8_t> value = srcLe_ == le_ ? e.value : Swapped(e);
      if (e.tag == kTagExifIfd || e.tag == kTagGpsIfd || e.tag == kTagInteropIfd ||
          (thumbSlots && (e.tag == 513 || e.tag == 514))) {
        pointerSlots.emplace_back(e.tag, slot + 8);
      } else if (value.size() <= 4) {
        // An entry of count 0 has no value bytes (and its vector no data).
        if (!value.empty()) std::memcpy(out.data() + slot + 8, value.data(), value.size());
      } else {
        // Values start on an even position in the buffer, as TIFF asks for word-aligned offsets.
        if (out.size() & 1) out.push_back(0);
        Put32(out, slot + 8, Pos(), le_);
        out.insert(out.end(), value.begin(), value.end());
      }
    }
    if (nextSlot) *nextSlot = start + 2 + list.size() * 12;
    // The flag is never cleared, so the serializers can check it once at the end and return an
    // empty result.
    if (uint64_t(base_) + out.size() > 0xFFFFFFF0ull) overflow = true;
    return at;
  }
  void Patch(size_t slot, uint32_t value) { Put32(out, slot, value, le_); }

 private:
  bool srcLe_, le_;
  uint32_t base_;
};

// Writes IFD0 and its sub-directories (and IFD1 when asked) into the writer.
uint32_t WriteTree(Writer& w, const ExifTree& t, bool withIfd1) {
  std::vector<std::pair<uint16_t, size_t>> slots0, slotsExif, none;
  std::vector<uint16_t> drop0;
  // A pointer to an empty directory is left out, since there would be nothing to patch into it.
  if (t.exif.entries.empty()) drop0.push_back(kTagExifIfd);
  if (t.gps.entries.empty()) drop0.push_back(kTagGpsIfd);
  // A pointer the source lacked is added for each directory it holds.
  ExifIfd ifd0 = t.ifd0;
  // The placeholder is a LONG of 0; its presence makes Write hand back a slot that is patched
  // later.
  const auto ensurePointer = [](ExifIfd& ifd, uint16_t tag) {
    if (!ifd.Find(tag)) ifd.entries.push_back(ExifEntry{tag, 4, 1, std::vector<uint8_t>(4, 0)});
  };
  if (!t.exif.entries.empty()) ensurePointer(ifd0, kTagExifIfd);
  if (!t.gps.entries.empty()) ensurePointer(ifd0, kTagGpsIfd);
  ExifIfd exif = t.exif;
  std::vector<uint16_t> dropExif;
  if (t.interop.entries.empty()) dropExif.push_back(kTagInteropIfd);
  else ensurePointer(exif, kTagInteropIfd);
  size_t next0 = 0;
  const uint32_t at0 = w.Write(ifd0, drop0, slots0, &next0);
  for (const auto& [tag, slot] : slots0) {
    const ExifIfd& sub = tag == kTagExifIfd ? exif : t.gps;
    // An interoperability pointer is followed from the Exif directory alone; one found in IFD0
    // keeps its zero value.
    if (tag == kTagInteropIfd) continue;
    const uint32_t subAt = w.Write(sub, tag == kTagExifIfd ? dropExif : std::vector<uint16_t>{},
                                   tag == kTagExifIfd ? slotsExif : none, nullptr);
    w.Patch(slot, subAt);
  }
  for (const auto& [tag, slot] : slotsExif) {
    if (tag != kTagInteropIfd) continue;
    w.Patch(slot, w.Write(t.interop, {}, none, nullptr));
  }
  if (withIfd1 && !t.ifd1.entries.empty()) {
    ExifIfd ifd1 = t.ifd1;
    const bool thumb = !t.thumbnail.empty();
    // The old thumbnail offset and length describe the source block, so they go even when no
    // thumbnail is written.
    ifd1.Remove(513);
    ifd1.Remove(514);
    if (thumb) {
      ifd1.entries.push_back(ExifEntry{513, 4, 1, std::vector<uint8_t>(4, 0)});
      ifd1.entries.push_back(ExifEntry{514, 4, 1, std::vector<uint8_t>(4, 0)});
    }
    std::vector<std::pair<uint16_t, size_t>> slots1;
    w.Patch(next0, w.Write(ifd1, {kTagExifIfd, kTagGpsIfd, kTagInteropIfd}, slots1, nullptr, true));
    if (thumb) {
      if (w.out.size() & 1) w.out.push_back(0);
      const uint32_t thumbAt = w.Pos();
      w.out.insert(w.out.end(), t.thumbnail.begin(), t.thumbnail.end());
      // Tag 513 receives the thumbnail's offset and 514 its length in bytes.
      for (const auto& [tag, slot] : slots1) w.Patch(slot, tag == 513 ? thumbAt : uint32_t(t.thumbnail.size()));
    }
  }
  return at0;
}

}  // namespace

// Success depends on the header and IFD0 alone. A damaged sub-directory or thumbnail is left empty
// and does not fail the parse.
bool ParseExif(const uint8_t* data, size_t size, ExifTree& out) {
  out = ExifTree{};
  if (!data || size < 8 || size > kMaxExifBlock) return false;
  bool le;
  if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) le = true;
  else if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) le = false;
  else return false;
  Reader r{data, size, le, {}};
  out.littleEndian = le;
  uint32_t next = 0;
  if (!r.ReadIfd(r.U32(4), out.ifd0, &next)) return false;
  if (const uint32_t p = r.PointerOf(out.ifd0, kTagExifIfd)) {
    if (r.ReadIfd(p, out.exif, nullptr))
      if (const uint32_t q = r.PointerOf(out.exif, kTagInteropIfd)) r.ReadIfd(q, out.interop, nullptr);
  }
  if (const uint32_t p = r.PointerOf(out.ifd0, kTagGpsIfd)) out.hasGps = r.ReadIfd(p, out.gps, nullptr);
  // A GPS pointer counts even when its directory cannot be read.
  out.hasGps = out.hasGps || out.ifd0.Find(kTagGpsIfd) != nullptr;
  if (next && r.ReadIfd(next, out.ifd1, nullptr)) {
    const uint32_t off = r.PointerOf(out.ifd1, 513), len = r.PointerOf(out.ifd1, 514);
    // Comparing with size - off avoids the overflow that off + len could cause.
    if (off && len && off <= size && size - off >= len) out.thumbnail.assign(data + off, data + off + len);
  }
  return true;
}

std::vector<uint8_t> SerializeExif(const ExifTree& tree, bool littleEndian) {
  Writer w(tree.littleEndian, littleEndian, 0);
  // The 8-byte header must be in place before WriteTree runs: it names offset 8, exactly where
  // IFD0 then lands.
  w.out = littleEndian ? std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0} : std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8};
  WriteTree(w, tree, true);
  if (w.overflow) return {};
  return std::move(w.out);
}

// For embedding in a larger file: base is the position the result will have there, and offsets
// count from that file's start. There is no header, IFD1 or thumbnail, and IFD0 comes first.
std::vector<uint8_t> SerializeIfdsAt(const ExifTree& tree, bool littleEndian, uint32_t base) {
  Writer w(tree.littleEndian, littleEndian, base);
  WriteTree(w, tree, false);
  if (w.overflow) return {};
  return std::move(w.out);
}

// The pointers go along with the entries, so nothing in IFD0 or IFD1 still hints at a GPS
// directory.
void DropGps(ExifTree& tree) {
  tree.gps.entries.clear();
  tree.ifd0.Remove(kTagGpsIfd);
  tree.ifd1.Remove(kTagGpsIfd);
  tree.hasGps = false;
}

// Returns 0 when the tag is missing, not a SHORT or too short; the number itself is not
// range-checked. Big-endian bytes 00 06 give 6.
int ExifOrientation(const ExifTree& tree) {
  const ExifEntry* e = tree.ifd0.Find(kTagOrientation);
  if (!e || e->type != 3 || e->value.size() < 2) return 0;
  return tree.littleEndian ? e->value[0] | e->value[1] << 8 : e->value[0] << 8 | e->value[1];
}

// Stores the low byte of the value alone, so it must lie within 0 to 255. An existing entry of
// another type or count is reshaped into one SHORT.
void SetExifOrientation(ExifTree& tree, int value) {
  ExifEntry* e = tree.ifd0.Find(kTagOrientation);
  if (!e) {
    tree.ifd0.entries.push_back(ExifEntry{kTagOrientation, 3, 1, std::vector<uint8_t>(2, 0)});
    e = &tree.ifd0.entries.back();
  }
  e->type = 3;
  e->count = 1;
  e->value.assign(2, 0);
  // The low byte comes first in a little-endian tree and second in a big-endian one.
  e->value[tree.littleEndian ? 0 : 1] = uint8_t(value);
}

}  // namespace plat::imaging
