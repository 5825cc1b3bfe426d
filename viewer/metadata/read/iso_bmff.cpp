// The box walk of ISO base media files: the Exif item of HEIF and AVIF (item information,
// item location, data in the file or in `idat`) and Canon's TIFF structures inside a vendor
// `uuid` box of a CR3 `moov`. Boxes beyond the memory bytes are read from the file through
// the reader; every payload and item is bounded by kMaxIsoBmffRead.
#include "viewer/metadata/read/iso_bmff.h"

#include <cstring>

#include "core/base/perf_log.h"
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {
namespace {

// Packs four characters in big-endian order, so a box type compares as one integer: "ftyp" becomes
// 0x66747970. The step through uint8_t keeps a negative char from spreading its sign bits.
constexpr std::uint32_t Code(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kFtyp = Code("ftyp");
constexpr std::uint32_t kMeta = Code("meta");
constexpr std::uint32_t kMoov = Code("moov");
constexpr std::uint32_t kIinf = Code("iinf");
constexpr std::uint32_t kIloc = Code("iloc");
constexpr std::uint32_t kIdat = Code("idat");
constexpr std::uint32_t kInfe = Code("infe");
constexpr std::uint32_t kUuid = Code("uuid");
constexpr std::uint32_t kCmt1 = Code("CMT1");
constexpr std::uint32_t kCmt2 = Code("CMT2");
constexpr std::uint32_t kCmt4 = Code("CMT4");

// Limits the walks over top-level boxes, `moov` children and Canon's boxes, so a long chain of
// tiny boxes cannot keep them busy. The walks inside `meta` and `iinf` are limited by their
// payload bytes instead.
constexpr int kMaxBoxes = 64;

constexpr std::uint8_t kCanonUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                         0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};

// The Be readers check no bounds; the caller must have shown that the two, four or eight bytes
// exist.
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint64_t Be64(const std::uint8_t* p) { return (std::uint64_t(Be32(p)) << 32) | Be32(p + 4); }

bool IsTiffHeader(const std::uint8_t* p) {
  return (p[0] == 0x49 && p[1] == 0x49 && p[2] == 0x2A && p[3] == 0x00) ||
         (p[0] == 0x4D && p[1] == 0x4D && p[2] == 0x00 && p[3] == 0x2A);
}
bool IsExifPrefix(const std::uint8_t* p) { return std::memcmp(p, "Exif\0\0", 6) == 0; }

// One child box of a payload as (payload offset, payload length) after its header; the size 0
// runs to the end. False when the header does not parse or the box does not fit.
bool ChildBox(const std::uint8_t* data, std::size_t size, std::size_t pos, BoxHeader& h, std::size_t* payload,
              std::size_t* payloadLength, std::size_t* boxSize) {
  if (!ReadBoxHeader(data, size, pos, h)) return false;
  const std::uint64_t left = size - pos;
  // A 24-byte box at position 8 with an 8-byte header gives payload 16, length 16 and a next box
  // at 32. The outputs are written only after both range tests, so on failure they keep their old
  // values.
  const std::uint64_t whole = h.size == 0 ? left : h.size;
  if (whole < h.headerSize || whole > left) return false;
  *payload = pos + h.headerSize;
  *payloadLength = static_cast<std::size_t>(whole - h.headerSize);
  *boxSize = static_cast<std::size_t>(whole);
  return true;
}

// The Exif item from its joined bytes: the HEIF layout (offset word N, TIFF at N + 4), then
// "Exif\0\0" after the offset word, then the item itself read as a block.
void ParseExifItem(const std::uint8_t* item, std::size_t total, ExifInfo& out, MetaDump* dump) {
  // Reads four bytes unchecked: the caller must pass at least that many, and ReadHeifItem refuses
  // items under eight.
  const std::uint64_t n = Be32(item);
  // Leaves at least eight bytes, a whole TIFF header, at N + 4. With N = 6 and "Exif\0\0" between,
  // the TIFF starts at 10; with N = 0 it starts at 4, or at 10 when the prefix follows the offset
  // word.
  if (n + 12 <= total) {
    const std::size_t at = static_cast<std::size_t>(n + 4);
    if (ParseExifTiff(item + at, total - at, out, dump)) return;
    if (total - at > 6 && IsExifPrefix(item + at) && ParseExifTiff(item + at + 6, total - at - 6, out, dump)) return;
  }
  if (total > 14 && IsExifPrefix(item))
    ParseExifTiff(item + 6, total - 6, out, dump);
  else
    ParseExifTiff(item, total, out, dump);
}

// The `meta` box at `boxStart`: its item information and location, the Exif item read from
// the file or from `idat`, and the TIFF block in it.
void ReadHeifItem(const FileReader& reader, std::uint64_t boxStart, const BoxHeader& box, std::uint64_t boxSize,
                  ExifInfo& out, MetaDump* dump, std::vector<std::uint8_t>* tiff) {
  // The four extra bytes are the version and flags that `meta` carries ahead of its children,
  // which is why the child walk starts at 4.
  if (boxSize < std::uint64_t(box.headerSize) + 4) return;
  const std::uint64_t payloadStart = boxStart + box.headerSize;
  std::uint64_t payloadLength = boxSize - box.headerSize;
  // A larger payload is cut, not refused. A child that crosses the cut no longer fits, so ChildBox
  // ends the walk there and the boxes found before it still count.
  if (payloadLength > kMaxIsoBmffRead) payloadLength = kMaxIsoBmffRead;
  std::vector<std::uint8_t> metaBuffer;
  const std::uint8_t* p = reader.ReadAt(payloadStart, payloadLength, metaBuffer);
  if (!p || payloadLength < 12) return;
  const std::size_t n = static_cast<std::size_t>(payloadLength);

  std::size_t iinf = 0, iinfLength = 0, iloc = 0, ilocLength = 0, idat = 0, idatLength = 0;
  bool haveIinf = false, haveIloc = false, haveIdat = false;
  std::size_t pos = 4;
  while (pos + 8 <= n) {
    BoxHeader h;
    std::size_t at = 0, length = 0, whole = 0;
    if (!ChildBox(p, n, pos, h, &at, &length, &whole) || whole == 0) break;
    // Positions are kept relative to `p`; if a type occurs twice, the later box replaces the
    // earlier one.
    if (h.type == kIinf) iinf = at, iinfLength = length, haveIinf = true;
    else if (h.type == kIloc) iloc = at, ilocLength = length, haveIloc = true;
    else if (h.type == kIdat) idat = at, idatLength = length, haveIdat = true;
    pos += whole;
  }
  // `idat` is not demanded here because only construction method 1 needs it.
  if (!haveIinf || !haveIloc) return;
  // The two tables are joined by the item id: `iinf` tells which item is Exif, `iloc` tells where
  // its bytes are.
  const std::uint32_t id = FindExifItemId(p + iinf, iinfLength);
  if (id == 0) return;
  const ItemExtents ex = FindItemExtents(p + iloc, ilocLength, id);
  if (!ex.found) return;
  // Data reference 0 means this same file. Method 0 counts offsets from the start of the file and
  // method 1 from the start of the `idat` payload; method 2, offsets into another item, is not
  // handled.
  if (ex.dataReferenceIndex != 0 || ex.constructionMethod > 1) {
    perf::Log("exif", "isobmff unsupported (dref=%u method=%u) — fallback", unsigned(ex.dataReferenceIndex),
              unsigned(ex.constructionMethod));
    return;
  }
  // The lower bound covers the offset word that ParseExifItem reads, the upper one the memory
  // reserved below. As `total` is the checked sum of the lengths, it bounds each single extent
  // too.
  if (ex.total < 8 || ex.total > kMaxIsoBmffRead) return;

  std::vector<std::uint8_t> joined, piece;
  const std::uint8_t* item = nullptr;
  if (ex.constructionMethod == 1) {
    // The data lies in `idat`, which is part of the payload already in hand.
    for (int i = 0; i < ex.count; ++i) {
      // Every extent is checked before any pointer is formed from one. Comparing the length with
      // what remains after the offset avoids a sum that could wrap.
      if (!haveIdat || ex.offset[i] > idatLength || ex.length[i] > idatLength - ex.offset[i]) {
        perf::Log("exif", "isobmff idat out-of-range — fallback");
        return;
      }
    }
    // A single extent is used in place; several must be joined, since the TIFF parser needs one
    // continuous block.
    if (ex.count == 1) {
      item = p + idat + ex.offset[0];
    } else {
      joined.reserve(static_cast<std::size_t>(ex.total));
      for (int i = 0; i < ex.count; ++i) {
        const std::uint8_t* from = p + idat + ex.offset[i];
        joined.insert(joined.end(), from, from + ex.length[i]);
      }
      item = joined.data();
    }
  } else if (ex.count == 1) {
    item = reader.ReadAt(ex.offset[0], ex.length[0], joined);
    if (!item) return;
  } else {
    joined.reserve(static_cast<std::size_t>(ex.total));
    for (int i = 0; i < ex.count; ++i) {
      // `piece` is reused for each extent, so its bytes are appended to `joined` before the next
      // read.
      const std::uint8_t* from = reader.ReadAt(ex.offset[i], ex.length[i], piece);
      if (!from) return;
      joined.insert(joined.end(), from, from + ex.length[i]);
    }
    item = joined.data();
  }
  const std::size_t total = static_cast<std::size_t>(ex.total);
  // The raw copy does not depend on the parse: its result is ignored, and `tiff` stays as it was
  // if no TIFF header is found.
  if (tiff) CopyExifTiff(item, total, *tiff);
  ParseExifItem(item, total, out, dump);
}

// The `moov` box of a CR3 file: Canon's metadata boxes, or the line that they are missing.
void ReadCr3Moov(const FileReader& reader, std::uint64_t boxStart, const BoxHeader& box, ExifInfo& out,
                 MetaDump* dump) {
  // Relies on the caller's test that the box is at least 16 bytes larger than its header; a size
  // of 0 would wrap here.
  std::uint64_t length = box.size - box.headerSize;
  if (length > kMaxIsoBmffRead) length = kMaxIsoBmffRead;
  std::vector<std::uint8_t> buffer;
  const std::uint8_t* p = reader.ReadAt(boxStart + box.headerSize, length, buffer);
  const std::uint8_t* content = nullptr;
  std::size_t contentLength = 0;
  // After the cut to kMaxIsoBmffRead, Canon's box is found only if it lies wholly within the bytes
  // read.
  if (!p || !FindCr3MetaBox(p, static_cast<std::size_t>(length), &content, &contentLength)) {
    perf::Log("exif", "cr3 canon uuid not found — basic info only");
    return;
  }
  ReadCr3MetaBoxes(content, contentLength, out, dump, nullptr, nullptr, nullptr);
}

bool StartsIsoBmff(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const std::uint32_t first = Be32(data);
  // Size 1 announces a 64-bit size after the type, and any other size must cover the 8-byte
  // header. A first box of size 0, running to the end, is refused.
  return first == 1 || first >= 8;
}

}  // namespace

std::uint32_t FindExifItemId(const std::uint8_t* iinf, std::size_t size) {
  if (size <= 5) return 0;
  std::uint64_t count = 0;
  std::size_t pos = 0;
  // Version 0 stores a 16-bit entry count, so entries begin at 6; later versions store 32 bits and
  // entries begin at 8.
  if (iinf[0] == 0) {
    count = Be16(iinf + 4);
    pos = 6;
  } else {
    if (size < 8) return 0;
    count = Be32(iinf + 4);
    pos = 8;
  }
  // The stored count may exceed what is present, so the walk also stops at the end of the payload.
  for (std::uint64_t k = 0; k < count && pos < size; ++k) {
    BoxHeader h;
    std::size_t at = 0, length = 0, whole = 0;
    if (!ChildBox(iinf, size, pos, h, &at, &length, &whole) || whole == 0) break;
    pos += whole;
    // Twelve bytes are the least that hold a version 2 entry up to the end of its type at 8 to 11.
    // Version 3 has a 32-bit id, which moves the type to 10 to 13 and raises the need to 14.
    if (h.type != kInfe || length <= 11) continue;
    const std::uint8_t* e = iinf + at;
    std::uint32_t id = 0;
    const std::uint8_t* type = nullptr;
    if (e[0] == 2) {
      id = Be16(e + 4);
      type = e + 8;
    } else if (e[0] == 3 && length >= 14) {
      id = Be32(e + 4);
      type = e + 10;
    } else {
      continue;
    }
    // An entry with id 0 is passed over, because 0 is the answer for "none".
    if (id != 0 && std::memcmp(type, "Exif", 4) == 0) return id;
  }
  return 0;
}

bool ReadSizedField(const std::uint8_t* data, std::size_t size, std::size_t* pos, unsigned width, std::uint64_t* out) {
  // Testing the position first keeps the subtraction from wrapping. Width 0 succeeds, gives 0 and
  // moves nothing; any width other than 0 and 4 is read as eight bytes, so callers must allow only
  // 0, 4 and 8.
  if (*pos > size || size - *pos < width) return false;
  const std::uint8_t* p = data + *pos;
  *out = width == 0 ? 0 : width == 4 ? Be32(p) : Be64(p);
  *pos += width;
  return true;
}

// Records have no stored length, so each item before the wanted one must be read field by field to
// find where the next begins. A table that runs out on the way gives the empty result.
ItemExtents FindItemExtents(const std::uint8_t* iloc, std::size_t size, std::uint32_t id) {
  ItemExtents none;
  if (size < 8) return none;
  const unsigned version = iloc[0];
  if (version > 2) return none;
  // Each nibble is a field width in bytes: 0x44 0x40 means 4-byte offsets, lengths and bases and
  // no index. In version 0 the last nibble is not an index width and is taken as 0.
  const unsigned offsetSize = iloc[4] >> 4, lengthSize = iloc[4] & 15;
  const unsigned baseSize = iloc[5] >> 4, indexSize = version >= 1 ? (iloc[5] & 15) : 0;
  for (unsigned w : {offsetSize, lengthSize, baseSize, indexSize})
    if (w != 0 && w != 4 && w != 8) return none;
  std::uint64_t count = 0;
  std::size_t pos = 0;
  if (version < 2) {
    count = Be16(iloc + 6);
    pos = 8;
  } else {
    if (size < 10) return none;
    count = Be32(iloc + 6);
    pos = 10;
  }
  if (count == 0) return none;
  std::uint64_t field = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    std::uint64_t itemId = 0, method = 0, dref = 0, base = 0, extents = 0;
    // For versions 0 and 1 the width is 0, so this reads nothing and the 16-bit id follows below.
    if (!ReadSizedField(iloc, size, &pos, version == 2 ? 4 : 0, &itemId)) return none;
    if (version < 2) {
      // `size - pos` cannot wrap here or below, because `pos` only advances after a check that the
      // bytes exist.
      if (size - pos < 2) return none;
      itemId = Be16(iloc + pos);
      pos += 2;
    }
    if (version >= 1) {
      if (size - pos < 2) return none;
      method = Be16(iloc + pos) & 15;
      pos += 2;
    }
    if (size - pos < 2) return none;
    dref = Be16(iloc + pos);
    pos += 2;
    if (!ReadSizedField(iloc, size, &pos, baseSize, &base)) return none;
    if (size - pos < 2) return none;
    extents = Be16(iloc + pos);
    pos += 2;
    ItemExtents found;
    bool overflow = false;
    for (std::uint64_t e = 0; e < extents; ++e) {
      std::uint64_t offset = 0, length = 0;
      // The calls run left to right in the stored order: index, offset, length. The index is read
      // only to step over it.
      if (!ReadSizedField(iloc, size, &pos, indexSize, &field) ||
          !ReadSizedField(iloc, size, &pos, offsetSize, &offset) ||
          !ReadSizedField(iloc, size, &pos, lengthSize, &length))
        return none;
      // This test comes after the reads so that `pos` advances for skipped extents as well. Empty
      // extents are not kept, nor those after the fourth kept one, and `total` counts only what is
      // kept.
      if (itemId != id || length == 0 || found.count >= ItemExtents::kMaxExtents) continue;
      // Base 1000 and offset 24 give file offset 1024. A sum beyond 64 bits marks the whole item
      // unusable, not just this extent.
      if (offset > UINT64_MAX - base || length > UINT64_MAX - found.total) {
        overflow = true;
        continue;
      }
      found.offset[found.count] = offset + base;
      found.length[found.count] = length;
      found.total += length;
      ++found.count;
    }
    if (itemId != id) continue;
    if (overflow) return none;
    found.dataReferenceIndex = static_cast<std::uint16_t>(dref);
    found.constructionMethod = static_cast<std::uint8_t>(method);
    // The first record with the id decides, and one without a kept extent reports not found.
    found.found = found.count > 0;
    return found;
  }
  return none;
}

bool CopyExifTiff(const std::uint8_t* item, std::size_t size, std::vector<std::uint8_t>& tiff) {
  if (!item || size < 8) return false;
  const std::uint64_t n = Be32(item);
  std::size_t from = SIZE_MAX;
  // The size tests stand before the header tests so that no byte past the item is read; `n` is
  // 64-bit, so adding to a large offset word cannot wrap. The order tried is TIFF at N + 4, prefix
  // and TIFF at N + 10, prefix at the item's start, then bare TIFF.
  if (size >= n + 12 && IsTiffHeader(item + n + 4))
    from = static_cast<std::size_t>(n + 4);
  else if (size >= n + 12 && size >= n + 18 && IsExifPrefix(item + n + 4) && IsTiffHeader(item + n + 10))
    from = static_cast<std::size_t>(n + 10);
  else if (size > 14 && IsExifPrefix(item) && IsTiffHeader(item + 6))
    from = 6;
  else if (IsTiffHeader(item))
    from = 0;
  if (from == SIZE_MAX) return false;
  tiff.assign(item + from, item + size);
  return true;
}

bool FindCr3MetaBox(const std::uint8_t* moov, std::size_t size, const std::uint8_t** content, std::size_t* length) {
  std::size_t pos = 0;
  for (int k = 0; k < kMaxBoxes && pos < size; ++k) {
    BoxHeader h;
    std::size_t at = 0, n = 0, whole = 0;
    if (!ChildBox(moov, size, pos, h, &at, &n, &whole) || whole == 0) return false;
    if (h.type == kUuid && n >= 16 && std::memcmp(moov + at, kCanonUuid, 16) == 0) {
      // The first box with the identifier decides: if its content is too short, the search ends
      // without looking further.
      if (n - 16 <= 7) return false;
      *content = moov + at + 16;
      *length = n - 16;
      return true;
    }
    pos += whole;
  }
  return false;
}

bool ReadCr3MetaBoxes(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump,
                      std::vector<std::uint8_t>* ifd0, std::vector<std::uint8_t>* exif, std::vector<std::uint8_t>* gps) {
  // Raw copies are made only when all three vectors are given; a partial set counts as none.
  const bool raw = ifd0 && exif && gps;
  bool read = false;
  std::size_t pos = 0;
  for (int k = 0; k < kMaxBoxes && pos < size; ++k) {
    BoxHeader h;
    std::size_t at = 0, n = 0, whole = 0;
    if (!ChildBox(data, size, pos, h, &at, &n, &whole) || whole == 0) break;
    pos += whole;
    const std::uint8_t* p = data + at;
    // CMT1 needs this test for its copy because the copy is made before the parse and is kept even
    // if the parse fails.
    const bool byteOrder = n > 7 && ((p[0] == 'I' && p[1] == 'I') || (p[0] == 'M' && p[1] == 'M'));
    if (h.type == kCmt1) {
      if (raw && ifd0->empty() && byteOrder) ifd0->assign(p, p + n);
      if (ParseExifTiff(p, n, out, dump)) read = true;
    } else if (h.type == kCmt2 || h.type == kCmt4) {
      TiffReader r;
      // CMT2 and CMT4 each have a TIFF header of their own, but their first directory already is
      // the Exif or GPS directory. They are therefore handed to that directory's parser and not to
      // ParseExifTiff, which CMT1 uses.
      if (!ReadTiffHeader(p, n, r, nullptr)) continue;
      std::vector<std::uint8_t>* copy = h.type == kCmt2 ? exif : gps;
      if (raw && copy->empty()) copy->assign(p, p + n);
      const std::uint64_t first = r.U32(4);
      // The two bytes are the directory's entry count; a block whose first offset leaves no room
      // for them is skipped, though its raw copy remains.
      if (!r.Fits(first, 2)) continue;
      const std::size_t ifd = static_cast<std::size_t>(first);
      if (h.type == kCmt2)
        r.ParseExifIfd(ifd, out);
      else
        r.ParseGpsIfd(ifd, out);
      if (dump) r.DumpIfd(ifd, h.type == kCmt2 ? 1 : 2, *dump, nullptr, nullptr, nullptr);
      read = true;
    }
  }
  if (read) out.parsed = true;
  return read;
}

// True does not mean that EXIF was found: it is also returned when an item is missing or
// unsupported. False means an unreadable box header or a first box that is not `ftyp`.
bool ReadIsoBmffExif(const FileReader& reader, ExifInfo& out, MetaDump* dump, std::vector<std::uint8_t>* tiff) {
  std::uint64_t position = 0;
  bool cr3 = false;
  std::vector<std::uint8_t> buffer;
  for (int k = 0; k < kMaxBoxes; ++k) {
    std::uint8_t head[16];
    std::size_t got = 16;
    // Sixteen bytes hold a header with a 64-bit size; the retry with eight allows for a short box
    // at the very end of the file.
    const std::uint8_t* p = reader.ReadAt(position, 16, buffer);
    if (!p) {
      got = 8;
      p = reader.ReadAt(position, 8, buffer);
    }
    if (!p) return false;
    std::memcpy(head, p, got);
    BoxHeader box;
    if (!ReadBoxHeader(head, got, 0, box)) return false;
    if (position == 0) {
      if (box.type != kFtyp) return false;
      // The major brand follows the 8-byte header, so it is compared only when all 16 bytes were
      // read.
      cr3 = got == 16 && std::memcmp(head + 8, "crx ", 4) == 0;
    }
    // In other files `moov` is stepped over like any box, so a `meta` box after it is still
    // reached.
    if (cr3 && box.type == kMoov && box.size >= std::uint64_t(box.headerSize) + 16) {
      ReadCr3Moov(reader, position, box, out, dump);
      return true;
    }
    if (box.type == kMeta) {
      std::uint64_t size = box.size;
      if (size == 0) {
        // To the end of the memory bytes.
        if (position + box.headerSize >= reader.size) return true;
        // The test above keeps this from wrapping: at position 32 with 4096 bytes in memory the
        // size is 4064.
        size = reader.size - position;
      }
      ReadHeifItem(reader, position, box, size, out, dump, tiff);
      return true;
    }
    // A box of size 0 is the last one, and a size that would carry the position past 64 bits has
    // no reachable successor.
    if (box.size == 0 || box.size > UINT64_MAX - position) return true;
    position += box.size;
  }
  return true;
}

bool ReadIsoBmffHead(const std::uint8_t* data, std::size_t size, const std::wstring& path, ExifInfo& out) {
  if (!StartsIsoBmff(data, size)) return false;
  FileReader reader;
  reader.data = data;
  reader.size = size;
  reader.path = path.empty() ? nullptr : &path;
  // The result is dropped on purpose of the contract: once the start matches, `parsed` is set even
  // if no EXIF turned up.
  ReadIsoBmffExif(reader, out, nullptr, nullptr);
  out.parsed = true;
  return true;
}

bool CaptureCr3Tiff(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& ifd0,
                    std::vector<std::uint8_t>& exif, std::vector<std::uint8_t>& gps) {
  // ReadCr3MetaBoxes copies only into empty vectors, so contents left from an earlier call would
  // block the new blocks.
  ifd0.clear();
  exif.clear();
  gps.clear();
  // StartsIsoBmff comes first because it ensures the 12 bytes that the brand comparison reads.
  if (!StartsIsoBmff(data, size) || std::memcmp(data + 8, "crx ", 4) != 0) return false;
  std::size_t pos = 0;
  for (int k = 0; k < kMaxBoxes && pos < size; ++k) {
    BoxHeader h;
    std::size_t at = 0, n = 0, whole = 0;
    // There is no reader here, so ChildBox fails for a `moov` that is not wholly in memory, and
    // the capture fails with it.
    if (!ChildBox(data, size, pos, h, &at, &n, &whole) || whole == 0) return false;
    if (h.type == kMoov) {
      const std::uint8_t* content = nullptr;
      std::size_t length = 0;
      if (!FindCr3MetaBox(data + at, n, &content, &length) || length < 8) return false;
      // Receives the parsed fields and is discarded; only the raw copies are wanted.
      ExifInfo scratch;
      ReadCr3MetaBoxes(content, length, scratch, nullptr, &ifd0, &exif, &gps);
      return !ifd0.empty() || !exif.empty() || !gps.empty();
    }
    pos += whole;
  }
  return false;
}

bool FindMrwTiffBlock(const std::uint8_t* data, std::size_t size, std::size_t& offset, std::size_t& length) {
  if (!data || size <= 15 || std::memcmp(data, "\0MRM", 4) != 0) return false;
  const std::uint64_t listLength = Be32(data + 4);
  // The list length counts from byte 8: 500 in a 10000-byte buffer ends the list at 508. A longer
  // claim is cut to the buffer.
  const std::size_t end = listLength > size - 8 ? size : static_cast<std::size_t>(listLength + 8);
  std::size_t pos = 8;
  for (int k = 0; k < 32; ++k) {
    if (pos > end || end - pos < 8) return false;
    const std::uint64_t blockLength = Be32(data + pos + 4);
    const std::size_t at = pos + 8;
    if (std::memcmp(data + pos, "\0TTW", 4) == 0) {
      // The TIFF block may run past the end of the list and is cut only at the end of the buffer;
      // at least eight bytes, a TIFF header, must remain.
      const std::size_t left = size - at;
      length = blockLength < left ? static_cast<std::size_t>(blockLength) : left;
      if (length < 8) return false;
      offset = at;
      return true;
    }
    // Other blocks must fit inside the list. One at 8 with 24 bytes of content puts the next at 8
    // + 8 + 24 = 40.
    if (blockLength > end - at) return false;
    pos = at + static_cast<std::size_t>(blockLength);
  }
  return false;
}

}  // namespace metadata
