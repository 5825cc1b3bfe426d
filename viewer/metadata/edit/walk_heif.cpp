/*
 * Finds the Exif and XMP items of a HEIF file and where their bytes lie. WalkHeif crosses the
 * top-level boxes to the meta box, picks out its iinf and iloc children, asks FindItemByType for
 * an item's ID in iinf and then FindItemLocation for that ID's place in iloc. PlainExtent turns
 * the result into a file offset and turns down items stored in other ways. An Exif item that
 * cannot be placed fails the walk, while such an XMP item just sets a flag.
 */
#include <cstring>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

namespace {

constexpr int kMaxBoxesPerLevel = 256;

// Reads 4 bytes; the callers first make sure that 8 remain.
bool IsTiffHeader(const std::uint8_t* p) {
  return (p[0] == 'I' && p[1] == 'I' && p[2] == 0x2A && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 0x2A);
}

// A bounded big-endian reader over one payload; a short read sets `bad` and reads 0.
struct Cursor {
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t pos = 0;
  bool bad = false;
  std::uint64_t Read(unsigned width) {
    // Once bad is set, all later reads give 0 and do not move, so a caller may do several reads
    // and test bad once. Comparing pos with size first keeps the subtraction from wrapping.
    if (bad || pos > size || width > size - pos) {
      bad = true;
      return 0;
    }
    const std::uint64_t v = LoadBe(data + pos, width);
    pos += width;
    return v;
  }
};

// Where an item in one plain extent lies in the file; false when it does not.
bool PlainExtent(const ItemLocation& l, std::size_t fileSize, std::uint64_t& start) {
  // Accepted are items addressed by file offset (method 0), in this same file (data reference 0)
  // and in one piece. A zero-width offset or length field is refused because it has no bytes in
  // iloc to point at.
  if (!l.found || l.constructionMethod != 0 || l.dataReferenceIndex != 0 || l.extentCount != 1 || l.offsetSize == 0 ||
      l.lengthSize == 0)
    return false;
  // Tested before the addition, since both parts can be full 64-bit values.
  if (l.baseOffset > UINT64_MAX - l.extentOffset) return false;
  start = l.baseOffset + l.extentOffset;
  return start <= fileSize && l.extentLength != 0 && l.extentLength <= fileSize - start;
}

}  // namespace

bool ReadBoundedBoxHeader(const std::uint8_t* data, std::size_t size, std::uint64_t pos, BoxHeader& out) {
  // A size of 0 is refused, so loops that add the box size always move on. The test of pos comes
  // first, as the cast and the subtraction rely on it.
  return pos <= size && ReadBoxHeader(data, size, static_cast<std::size_t>(pos), out) && out.size != 0 &&
         out.size <= size - pos;
}

std::uint32_t FindItemByType(const std::uint8_t* iinf, std::size_t size, const char type[4], const char* contentType) {
  // 0 means not found, which is why an entry with item ID 0 is skipped below.
  if (size < 6) return 0;
  const std::uint8_t version = iinf[0];
  std::uint64_t count, pos;
  // After the 4 version and flag bytes, version 0 has a 16-bit count and its entries start at 6;
  // other versions have a 32-bit count and start at 8.
  if (version == 0) {
    count = LoadU16(iinf + 4, false);
    pos = 6;
  } else {
    if (size < 8) return 0;
    count = LoadU32(iinf + 4, false);
    pos = 8;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    BoxHeader h;
    // A count larger than the number of boxes present ends here, with the item not found.
    if (!ReadBoundedBoxHeader(iinf, size, pos, h)) return 0;
    const std::uint8_t* c = iinf + pos + h.headerSize;
    const std::uint64_t n = h.size - h.headerSize;
    pos += h.size;
    if (h.type != FourCc("infe") || n < 1) continue;
    std::uint32_t id;
    std::uint64_t typeAt;
    // The type follows 4 version and flag bytes, the ID and a 2-byte protection index: 4 + 2 + 2 =
    // 8 with a 16-bit ID, 4 + 4 + 2 = 10 with a 32-bit one. Other versions are passed over.
    if (c[0] == 2 && n >= 12) {
      id = LoadU16(c + 4, false);
      typeAt = 8;
    } else if (c[0] == 3 && n >= 14) {
      id = LoadU32(c + 4, false);
      typeAt = 10;
    } else {
      continue;
    }
    if (id == 0 || std::memcmp(c + typeAt, type, 4) != 0) continue;
    if (contentType) {
      // The item name comes after the type and ends in a NUL; the content type starts right behind
      // it.
      const std::uint64_t nameAt = typeAt + 4;
      const void* nameEnd = nameAt < n ? std::memchr(c + nameAt, 0, n - nameAt) : nullptr;
      if (!nameEnd) continue;
      const std::uint64_t ctAt = static_cast<const std::uint8_t*>(nameEnd) - c + 1;
      // The NUL is compared too, so a longer content type with the same beginning does not match.
      const std::size_t want = std::strlen(contentType) + 1;
      if (ctAt > n || n - ctAt < want || std::memcmp(c + ctAt, contentType, want) != 0) continue;
    }
    return id;
  }
  return 0;
}

bool FindItemLocation(const std::uint8_t* iloc, std::size_t size, std::uint32_t itemId, ItemLocation& out) {
  Cursor r{iloc, size};
  const unsigned version = static_cast<unsigned>(r.Read(1));
  r.Read(3);
  if (r.bad || version > 2) return false;
  const unsigned sizes = static_cast<unsigned>(r.Read(1)), sizes2 = static_cast<unsigned>(r.Read(1));
  // Field widths are packed in half bytes: 0x44 0x00 means 4-byte offsets, 4-byte lengths and no
  // base offset. The last half byte is an index width from version 1 on.
  const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = sizes2 >> 4;
  const unsigned indexSize = version >= 1 ? (sizes2 & 15) : 0;
  for (unsigned s : {offsetSize, lengthSize, baseSize, indexSize})
    if (s != 0 && s != 4 && s != 8) return false;
  const std::uint64_t items = r.Read(version == 2 ? 4 : 2);
  if (r.bad || items == 0) return false;
  // Entries vary in length with their extent count, so all those before the wanted one must be
  // read through to reach it.
  for (std::uint64_t i = 0; i < items; ++i) {
    const std::uint64_t id = r.Read(version == 2 ? 4 : 2);
    const std::uint8_t method = version >= 1 ? static_cast<std::uint8_t>(r.Read(2) & 15) : 0;
    const std::uint64_t dataRef = r.Read(2);
    const std::uint64_t base = r.Read(baseSize);
    const std::uint64_t extents = r.Read(2);
    if (r.bad) return false;
    const bool asked = id == itemId;
    if (asked) {
      out = ItemLocation{};
      out.baseOffset = base;
      out.offsetSize = static_cast<std::uint8_t>(offsetSize);
      out.lengthSize = static_cast<std::uint8_t>(lengthSize);
      out.constructionMethod = method;
      // Narrowing keeps different 16-bit values different: 65535 becomes -1, which still fails
      // PlainExtent's tests against 0 and 1.
      out.dataReferenceIndex = static_cast<std::int16_t>(dataRef);
      out.extentCount = static_cast<std::int16_t>(extents);
    }
    for (std::uint64_t e = 0; e < extents; ++e) {
      r.Read(indexSize);
      // Positions of the fields themselves, counted from the start of the iloc payload; WalkHeif
      // adds the payload's file offset.
      const std::uint64_t offsetPos = r.pos;
      const std::uint64_t offset = r.Read(offsetSize);
      const std::uint64_t lengthPos = r.pos;
      const std::uint64_t length = r.Read(lengthSize);
      if (r.bad) return false;
      if (asked && e == 0) {
        out.extentOffset = offset;
        out.extentLength = length;
        out.extentOffsetFieldPos = offsetPos;
        out.extentLengthFieldPos = lengthPos;
      }
    }
    if (asked) {
      // An item listed without extents has no bytes and counts as not found.
      out.found = extents >= 1;
      return out.found;
    }
  }
  return false;
}

bool WalkHeif(const std::uint8_t* data, std::size_t size, MetadataLocation& loc) {
  loc.kind = ContainerKind::Heif;
  std::uint64_t pos = 0, metaStart = 0, metaLength = 0;
  bool haveMeta = false;
  for (int count = 0; pos < size; ++count) {
    BoxHeader h;
    // Top-level boxes must fill the file without a gap; a broken box or more than 256 of them
    // fails the walk.
    if (count >= kMaxBoxesPerLevel || !ReadBoundedBoxHeader(data, size, pos, h)) return false;
    if (count == 0 && h.type != FourCc("ftyp")) return false;
    // The first meta box is used. It has 4 version and flag bytes before its children: at offset
    // 24 with an 8-byte header, the children start at 36.
    if (h.type == FourCc("meta") && !haveMeta && h.size >= h.headerSize + 4ull) {
      haveMeta = true;
      metaStart = pos + h.headerSize + 4;
      metaLength = h.size - h.headerSize - 4;
    }
    pos += h.size;
  }
  if (pos != size) return false;
  if (!haveMeta) return true;

  const std::uint64_t metaEnd = metaStart + metaLength;
  std::uint64_t iinfAt = 0, iinfLen = 0, ilocAt = 0, ilocLen = 0;
  std::uint64_t at = metaStart;
  for (int count = 0; at < metaEnd && count < kMaxBoxesPerLevel; ++count) {
    BoxHeader h;
    // Giving metaEnd as the size keeps a child from reaching past the meta box. A broken child
    // ends the search but keeps what was found before it.
    if (!ReadBoundedBoxHeader(data, static_cast<std::size_t>(metaEnd), at, h)) break;
    if (h.type == FourCc("iinf")) {
      iinfAt = at + h.headerSize;
      iinfLen = h.size - h.headerSize;
    } else if (h.type == FourCc("iloc")) {
      ilocAt = at + h.headerSize;
      ilocLen = h.size - h.headerSize;
    }
    at += h.size;
  }
  // Both boxes are needed to place an item; without them the walk succeeds with no metadata.
  if (iinfLen == 0 || ilocLen == 0) return true;
  const std::uint8_t* iinf = data + iinfAt;
  const std::uint8_t* iloc = data + ilocAt;

  if (const std::uint32_t exifId = FindItemByType(iinf, static_cast<std::size_t>(iinfLen), "Exif", nullptr)) {
    ItemLocation l;
    std::uint64_t start = 0;
    if (!FindItemLocation(iloc, static_cast<std::size_t>(ilocLen), exifId, l) || !PlainExtent(l, size, start))
      return false;
    const std::uint8_t* item = data + start;
    const std::uint64_t length = l.extentLength;
    std::uint64_t skip;
    // Normally the item opens with a 4-byte count of the bytes between it and the TIFF header: 6
    // when "Exif" and two NULs come in between, giving a skip of 10. Failing that, an item
    // starting directly with that identifier or with the TIFF header is accepted.
    const std::uint64_t x = length >= 4 ? LoadU32(item, false) : 0;
    if (length >= 4 && x <= length - 4 && length - (x + 4) >= 8 && IsTiffHeader(item + x + 4)) {
      skip = x + 4;
    } else if (length >= 14 && std::memcmp(item, "Exif\0\0", 6) == 0 && IsTiffHeader(item + 6)) {
      skip = 6;
    } else if (length >= 8 && IsTiffHeader(item)) {
      skip = 0;
    } else {
      return false;
    }
    loc.hasExif = true;
    loc.heifItemOffset = start;
    loc.heifItemLength = length;
    loc.heifTiffSkip = skip;
    loc.tiffOffset = start + skip;
    loc.tiffLength = length - skip;
    // Turned into file positions, so both fields can be reached without walking iloc again.
    loc.heifExtentOffsetField = ilocAt + l.extentOffsetFieldPos;
    loc.heifExtentLengthField = ilocAt + l.extentLengthFieldPos;
    loc.heifOffsetSize = l.offsetSize;
    loc.heifLengthSize = l.lengthSize;
    loc.heifBaseOffset = l.baseOffset;
  }

  const std::uint32_t xmpId = FindItemByType(iinf, static_cast<std::size_t>(iinfLen), "mime", "application/rdf+xml");
  if (!xmpId) return true;
  ItemLocation l;
  std::uint64_t start = 0;
  if (FindItemLocation(iloc, static_cast<std::size_t>(ilocLen), xmpId, l) && PlainExtent(l, size, start))
    loc.xmpPieces.push_back({start, l.extentLength});
  else
    loc.xmpUnlocatable = true;
  return true;
}

}  // namespace metadata
