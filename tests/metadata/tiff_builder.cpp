/*
 * Turns queued tag entries into the bytes of a TIFF block in either byte order. The typed helpers
 * widen their values to 64-bit units and pass them to Add, and nothing is laid out before Build.
 * Build copies the queues, adds pointer entries for the sub-IFDs that hold something, writes the
 * IFDs one after another and then goes back to fill in the offsets. Entries keep the order in
 * which they were added, with the pointers last. CameraBlock builds a full block this way, then
 * appends a thumbnail and patches its offset into the finished bytes.
 */
#include "tests/metadata/tiff_builder.h"

#include <cstring>

namespace metafix {
namespace {

// The size of the piece whose bytes are swapped together, not of the whole element: a rational is
// two 4-byte units. Types not listed count as single bytes.
unsigned UnitSize(std::uint16_t type) {
  switch (type) {
    case 3: case 8: return 2;
    case 4: case 5: case 9: case 10: case 11: return 4;
    case 12: return 8;
    default: return 1;
  }
}

// Rationals take 8 bytes per counted element although they are written as two units.
unsigned ElementSize(std::uint16_t type) { return type == 5 || type == 10 ? 8 : UnitSize(type); }

// Overwrites in place and grows the buffer with zeros when needed, so fields can be written in any
// order. The value 0x0102 in two bytes becomes 02 01 in little-endian order and 01 02 otherwise;
// bits above the given width are dropped.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v, unsigned bytes, bool le) {
  if (out.size() < at + bytes) out.resize(at + bytes);
  for (unsigned k = 0; k < bytes; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * (le ? k : bytes - 1 - k)));
}

}  // namespace

void TiffBuilder::Add(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                      std::vector<std::uint64_t> units) {
  ifds_[ifd].push_back(Entry{tag, type, count, std::move(units)});
}

void TiffBuilder::Ascii(int ifd, std::uint16_t tag, const std::string& text) {
  std::vector<std::uint64_t> u(text.begin(), text.end());
  // char may be signed, and a byte such as 0xE9 would then have been widened to a huge 64-bit
  // value.
  for (auto& c : u) c &= 0xFF;
  u.push_back(0);
  // Taken before the move, since the size of a moved-from vector cannot be relied on.
  const auto n = static_cast<std::uint32_t>(u.size());
  Add(ifd, tag, 2, n, std::move(u));
}

void TiffBuilder::Bytes(int ifd, std::uint16_t tag, std::uint16_t type, const std::string& bytes) {
  std::vector<std::uint64_t> u;
  u.reserve(bytes.size());
  for (unsigned char c : bytes) u.push_back(c);
  const auto n = static_cast<std::uint32_t>(u.size());
  Add(ifd, tag, type, n, std::move(u));
}

void TiffBuilder::Shorts(int ifd, std::uint16_t tag, std::vector<std::uint64_t> values) {
  const auto n = static_cast<std::uint32_t>(values.size());
  Add(ifd, tag, 3, n, std::move(values));
}

void TiffBuilder::Longs(int ifd, std::uint16_t tag, std::vector<std::uint64_t> values) {
  const auto n = static_cast<std::uint32_t>(values.size());
  Add(ifd, tag, 4, n, std::move(values));
}

void TiffBuilder::Rationals(int ifd, std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values) {
  std::vector<std::uint64_t> u;
  // The count is in pairs and the units are in words: three pairs give count 3 and six units.
  for (const auto& [n, d] : values) u.insert(u.end(), {n, d});
  Add(ifd, tag, 5, static_cast<std::uint32_t>(values.size()), std::move(u));
}

void TiffBuilder::SRationals(int ifd, std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>>& values) {
  std::vector<std::uint64_t> u;
  // Going through 32 bits keeps the two's complement word, so -2 becomes 0xFFFFFFFE.
  for (const auto& [n, d] : values) u.insert(u.end(), {std::uint32_t(n), std::uint32_t(d)});
  Add(ifd, tag, 10, static_cast<std::uint32_t>(values.size()), std::move(u));
}

std::vector<std::uint8_t> TiffBuilder::Build() const {
  std::vector<Entry> ifds[5];
  // The pointer entries go into this copy, so Build can be called repeatedly, and between
  // additions, without piling them up.
  for (int k = 0; k < 5; ++k) ifds[k] = ifds_[k];
  // The pointer entries, their values set once the sub-IFDs are placed.
  if (!ifds[kInteropIfd].empty()) ifds[kExifIfd].push_back(Entry{40965, 4, 1, {0}});
  // Tested after the Interoperability pointer was added, so a block with only that IFD still gets
  // an Exif IFD to lead to it.
  if (!ifds[kExifIfd].empty()) ifds[kIfd0].push_back(Entry{34665, 4, 1, {0}});
  if (!ifds[kGpsIfd].empty()) ifds[kIfd0].push_back(Entry{34853, 4, 1, {0}});

  std::vector<std::uint8_t> out(8);
  out[0] = out[1] = le_ ? 'I' : 'M';
  Put(out, 2, magic_, 2, le_);
  // IFD0 directly follows the 8-byte header, which holds because it comes first in the order
  // below.
  Put(out, 4, 8, 4, le_);
  std::size_t at[5] = {0, 0, 0, 0, 0};
  std::size_t pointerSlot[5] = {0, 0, 0, 0, 0};  // where each sub-IFD's offset goes
  std::size_t nextSlot = 0;
  const int order[5] = {kIfd0, kExifIfd, kGpsIfd, kInteropIfd, kIfd1};
  for (int k : order) {
    // IFD0 is written even when empty, since the header already points at it.
    if (ifds[k].empty() && k != kIfd0) continue;
    if (out.size() % 2) out.push_back(0);
    at[k] = out.size();
    const std::vector<Entry>& entries = ifds[k];
    // Values start after the 2-byte count, 12 bytes per entry and the 4-byte offset of the next
    // IFD. For three entries at 8 that is 8 + 2 + 36 + 4 = 50, with the next offset at 46.
    std::size_t data = at[k] + 2 + 12 * entries.size() + 4;
    Put(out, at[k], entries.size(), 2, le_);
    Put(out, data - 4, 0, 4, le_);
    if (k == kIfd0) nextSlot = data - 4;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const std::size_t pos = at[k] + 2 + 12 * i;
      Put(out, pos, e.tag, 2, le_);
      Put(out, pos + 2, e.type, 2, le_);
      Put(out, pos + 4, e.count, 4, le_);
      const unsigned unit = UnitSize(e.type);
      const std::size_t bytes = e.units.size() * unit;
      std::size_t valueAt = pos + 8;
      // Clears the whole field first, so that a value shorter than four bytes is followed by
      // zeros.
      Put(out, pos + 8, 0, 4, le_);
      // Either size can force an offset. A reader goes by the stored count, so an entry claiming
      // more than four bytes must hold an offset even if fewer units were given.
      if (std::size_t(e.count) * ElementSize(e.type) > 4 || bytes > 4) {
        if (data % 2) ++data;
        valueAt = data;
        Put(out, pos + 8, data, 4, le_);
        data += bytes;
      }
      for (std::size_t u = 0; u < e.units.size(); ++u) Put(out, valueAt + u * unit, e.units[u], unit, le_);
      if (e.tag == 34665 && k == kIfd0) pointerSlot[kExifIfd] = pos + 8;
      if (e.tag == 34853 && k == kIfd0) pointerSlot[kGpsIfd] = pos + 8;
      if (e.tag == 40965 && k == kExifIfd) pointerSlot[kInteropIfd] = pos + 8;
    }
    if (out.size() < data) out.resize(data);
  }
  // Position 0 lies in the header, so a slot of 0 means that there is no such pointer.
  for (int k : {kExifIfd, kGpsIfd, kInteropIfd})
    if (pointerSlot[k]) Put(out, pointerSlot[k], at[k], 4, le_);
  // The loop wins even if IFD1 has entries; these are then written but not linked.
  if (loopIfd1_)
    Put(out, nextSlot, at[kIfd0], 4, le_);
  else if (!ifds[kIfd1].empty())
    Put(out, nextSlot, at[kIfd1], 4, le_);
  return out;
}

std::string Utf16Le(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  return out;
}

std::vector<std::uint8_t> CameraBlock(bool le) {
  TiffBuilder b(le);
  b.Ascii(kIfd0, 271, "Canon");
  b.Ascii(kIfd0, 272, "Canon EOS 5D Mark IV");
  b.Shorts(kIfd0, 274, {6});
  b.Rationals(kIfd0, 282, {{72, 1}});
  b.Rationals(kIfd0, 283, {{72, 1}});
  b.Shorts(kIfd0, 296, {2});
  b.Ascii(kIfd0, 305, "Firmware 1.0.4");
  b.Ascii(kIfd0, 306, "2024:05:06 07:08:09");
  b.Ascii(kIfd0, 315, "Jane Doe");
  b.Ascii(kIfd0, 33432, "(c) Jane Doe");
  b.Bytes(kIfd0, 40091, 1, Utf16Le(u"A title"));
  b.Rationals(kExifIfd, 33434, {{10, 1250}});
  b.Rationals(kExifIfd, 33437, {{28, 10}});
  b.Shorts(kExifIfd, 34850, {3});
  b.Shorts(kExifIfd, 34855, {400});
  b.Bytes(kExifIfd, 36864, 7, "0231");
  b.Ascii(kExifIfd, 36867, "2024:05:06 07:08:09");
  b.Ascii(kExifIfd, 36868, "2024:05:06 07:08:09");
  b.SRationals(kExifIfd, 37380, {{-2, 3}});
  b.Rationals(kExifIfd, 37381, {{3, 1}});
  b.Shorts(kExifIfd, 37383, {5});
  b.Shorts(kExifIfd, 37384, {0});
  b.Shorts(kExifIfd, 37385, {0x19});
  b.Rationals(kExifIfd, 37386, {{50, 1}});
  std::string makerNote(12000, '\0');
  // 131 is odd, so the pattern runs through all 256 byte values before it repeats, starting 7,
  // 138, 13.
  for (std::size_t i = 0; i < makerNote.size(); ++i) makerNote[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  b.Bytes(kExifIfd, 37500, 7, makerNote);
  // The explicit length keeps the zero bytes of the 8-byte character code prefix.
  b.Bytes(kExifIfd, 37510, 7, std::string("ASCII\0\0\0", 8) + "A comment about the picture");
  b.Ascii(kExifIfd, 37521, "42");
  b.Bytes(kExifIfd, 40960, 7, "0100");
  b.Shorts(kExifIfd, 40961, {1});
  b.Longs(kExifIfd, 40962, {6720});
  b.Longs(kExifIfd, 40963, {4480});
  b.Shorts(kExifIfd, 41986, {0});
  b.Shorts(kExifIfd, 41987, {0});
  b.Shorts(kExifIfd, 41990, {0});
  b.Ascii(kExifIfd, 42036, "EF24-70mm f/2.8L II USM");
  b.Bytes(kGpsIfd, 0, 1, std::string("\2\3\0\0", 4));
  b.Ascii(kGpsIfd, 1, "N");
  b.Rationals(kGpsIfd, 2, {{37, 1}, {33, 1}, {0, 1}});
  b.Ascii(kGpsIfd, 3, "E");
  b.Rationals(kGpsIfd, 4, {{126, 1}, {58, 1}, {4812, 100}});
  b.Bytes(kGpsIfd, 5, 1, std::string("\1", 1));
  b.Rationals(kGpsIfd, 6, {{1000, 10}});
  b.Rationals(kGpsIfd, 7, {{7, 1}, {8, 1}, {9, 1}});
  b.Ascii(kGpsIfd, 29, "2024:05:06");
  b.Ascii(kInteropIfd, 1, "R98");
  b.Bytes(kInteropIfd, 2, 7, "0100");
  b.Shorts(kIfd1, 259, {6});
  b.Rationals(kIfd1, 282, {{72, 1}});
  b.Longs(kIfd1, 513, {0});
  b.Longs(kIfd1, 514, {47000});
  // The thumbnail's bytes, after the IFDs, pointed at below.
  std::vector<std::uint8_t> block = b.Build();
  const std::size_t thumbAt = block.size();
  block.resize(block.size() + 47000, 0x5A);
  // Patch ThumbnailOffset: the entry in IFD1 whose tag is 513.
  const auto u16 = [&](std::size_t p) {
    return le ? std::uint32_t(block[p] | (block[p + 1] << 8)) : std::uint32_t((block[p] << 8) | block[p + 1]);
  };
  const auto u32 = [&](std::size_t p) { return le ? (u16(p) | (u16(p + 2) << 16)) : ((u16(p) << 16) | u16(p + 2)); };
  const std::size_t ifd0 = u32(4);
  // The offset of the next IFD stands right after the last 12-byte entry of IFD0.
  const std::size_t ifd1 = u32(ifd0 + 2 + 12 * u16(ifd0));
  for (std::size_t i = 0, n = u16(ifd1); i < n; ++i) {
    const std::size_t pos = ifd1 + 2 + 12 * i;
    if (u16(pos) == 513) Put(block, pos + 8, thumbAt, 4, le);
  }
  return block;
}

}  // namespace metafix
