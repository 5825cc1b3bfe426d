// The capture of a source image's EXIF: the block found in whatever container holds it (CR3
// boxes, raw TIFF files, the JPEG inside a RAF, MRW, the edit walkers, plain scans when a walk
// fails), reduced to its descriptive tags and built anew as one small block.
#include <algorithm>
#include <cstring>

#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/file_reader.h"
#include "viewer/metadata/read/iso_bmff.h"
#include "viewer/metadata/transplant/transplant_internal.h"

namespace metadata {

namespace {

bool Refuse(const char** why, const char* word, Bytes& exif) {
  exif.clear();
  if (why) *why = word;
  return false;
}

std::uint32_t Be32(const std::uint8_t* p) { return LoadU32(p, false); }

// A first box whose size is 1 (a 64-bit size follows) or at least its 8-byte header.
bool StartsWithBox(const std::uint8_t* data, std::size_t size) {
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const std::uint32_t first = Be32(data);
  return first == 1 || first >= 8;
}

struct Span {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The first APP1 of the JPEG at `jpeg` longer than 13 bytes that starts "Exif" and two zero
// bytes: its TIFF block. The scan stops at SOS, EOI, a byte that is no marker, or a segment
// that does not fit.
bool ScanJpegExif(const std::uint8_t* jpeg, std::size_t size, Span& out) {
  std::size_t pos = 2;
  while (pos + 4 <= size) {
    if (jpeg[pos] != 0xFF) return false;
    const std::uint8_t m = jpeg[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xDA || m == 0xD9) return false;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    const std::size_t length = LoadU16(jpeg + pos + 2, false);
    if (length < 2 || length > size - pos - 2) return false;
    if (m == 0xE1 && length > 13 && std::memcmp(jpeg + pos + 4, "Exif\0\0", 6) == 0) {
      out.data = jpeg + pos + 10;
      out.size = length - 8;
      return true;
    }
    pos += 2 + length;
  }
  return false;
}

// Fujifilm RAF: the EXIF of the embedded JPEG. Absent when the header checks fail (the file
// goes on to the next form); `found` false when the JPEG holds none.
bool RafJpeg(const std::uint8_t* data, std::size_t size, Span& jpeg) {
  if (size < 92 || std::memcmp(data, "FUJIFILMCCD-RAW ", 16) != 0) return false;
  const std::uint64_t offset = Be32(data + 84), length = Be32(data + 88);
  if (offset < 92 || length < 8 || offset > size || length > size - offset) return false;
  if (data[offset] != 0xFF || data[offset + 1] != 0xD8) return false;
  jpeg.data = data + offset;
  jpeg.size = static_cast<std::size_t>(length);
  return true;
}

// PNG: the first "eXIf" chunk longer than 7 bytes before IEND.
bool ScanPngExif(const std::uint8_t* data, std::size_t size, Span& out) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size <= 19 || std::memcmp(data, kSignature, 8) != 0) return false;
  std::size_t pos = 8;
  while (pos + 12 <= size) {
    const std::uint64_t length = Be32(data + pos);
    if (length > size - pos - 12) return false;
    const std::uint8_t* type = data + pos + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return false;
    if (std::memcmp(type, "eXIf", 4) == 0 && length > 7) {
      out.data = data + pos + 8;
      out.size = static_cast<std::size_t>(length);
      return true;
    }
    pos += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

// WebP: the first "EXIF" chunk of at least 8 bytes, a leading "Exif" and two zero bytes skipped.
bool ScanWebpExif(const std::uint8_t* data, std::size_t size, Span& out) {
  std::size_t pos = 12;
  while (pos + 8 <= size) {
    const std::uint64_t length = LoadU32(data + pos + 4, true);
    if (length > size - pos - 8) return false;
    if (std::memcmp(data + pos, "EXIF", 4) == 0 && length >= 8) {
      const std::uint8_t* p = data + pos + 8;
      std::size_t n = static_cast<std::size_t>(length);
      if (std::memcmp(p, "Exif\0\0", 6) == 0) p += 6, n -= 6;
      out.data = p;
      out.size = n;
      return true;
    }
    pos += 8 + static_cast<std::size_t>(length) + (length & 1);
  }
  return false;
}

// The scans by magic that stand in for a walk that failed.
bool ScanAfterFailedWalk(const std::uint8_t* data, std::size_t size, Span& out, Bytes& holder) {
  if (data[0] == 0xFF && data[1] == 0xD8) return ScanJpegExif(data, size, out);
  if (data[0] == 0x89 && data[1] == 'P') return ScanPngExif(data, size, out);
  if (std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return ScanWebpExif(data, size, out);
  if (StartsWithBox(data, size)) {
    metadata::FileReader reader;
    reader.data = data;
    reader.size = size;
    ExifInfo scratch;
    metadata::ReadIsoBmffExif(reader, scratch, nullptr, &holder);
    if (holder.empty()) return false;
    out.data = holder.data();
    out.size = holder.size();
    return true;
  }
  return false;
}

}  // namespace

bool MergeCr3Tags(const std::vector<std::uint8_t>& ifd0Block, const std::vector<std::uint8_t>& exifBlock,
                  const std::vector<std::uint8_t>& gpsBlock, std::uint8_t& littleEndian, std::vector<TagValue>& ifd0,
                  std::vector<TagValue>& exif, std::vector<TagValue>& gps) {
  const std::vector<std::uint8_t>* blocks[3] = {&ifd0Block, &exifBlock, &gpsBlock};
  TiffStructure parsed[3];
  for (int i = 0; i < 3; ++i) {
    if (blocks[i]->empty()) continue;
    if (!ParseTiff(blocks[i]->data(), blocks[i]->size(), parsed[i], false)) return false;
  }
  bool used = false;
  for (int i = 0; i < 3; ++i) {
    if (blocks[i]->empty()) continue;
    const TiffStructure& t = parsed[i];
    if (!used) littleEndian = t.littleEndian ? 1 : 0;
    else if (t.littleEndian != (littleEndian != 0)) continue;
    used = true;
    const std::uint8_t* b = blocks[i]->data();
    if (i == 0) {
      CollectTags(b, t.ifd0, kIfdKind0, ifd0);
      CollectTags(b, t.exif, kIfdKindExif, exif);
      CollectTags(b, t.gps, kIfdKindGps, gps);
    } else {
      CollectTags(b, t.ifd0, i == 1 ? kIfdKindExif : kIfdKindGps, i == 1 ? exif : gps);
    }
  }
  return used;
}

bool BuildCapturedTiff(std::uint8_t littleEndian, std::vector<TagValue>& ifd0, std::vector<TagValue>& exif,
                       std::vector<TagValue>& gps, Bytes& out, const char** why) {
  out.clear();
  if (ifd0.empty() && exif.empty() && gps.empty()) return Refuse(why, "no-source-exif", out);
  const bool le = littleEndian != 0;
  out = BuildTiff(le, ifd0, exif, gps);
  if (out.size() > kMaxCapturedTiff) {
    DropLargeValues(ifd0);
    DropLargeValues(exif);
    DropLargeValues(gps);
    out = BuildTiff(le, ifd0, exif, gps);
    if (out.size() > kMaxCapturedTiff) return Refuse(why, "source-too-large", out);
  }
  if (why) *why = "ok";
  return true;
}

bool CaptureSourceExif(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& exif, const char** why) {
  exif.clear();
  if (!data || size <= 15) return Refuse(why, "no-source-exif", exif);
  std::vector<TagValue> ifd0, exifList, gps;

  // CR3: up to three blocks from Canon's metadata boxes.
  if (StartsWithBox(data, size) && std::memcmp(data + 8, "crx ", 4) == 0) {
    Bytes b0, b1, b2;
    if (!metadata::CaptureCr3Tiff(data, size, b0, b1, b2)) return Refuse(why, "source-locator", exif);
    std::uint8_t le = 1;
    if (!MergeCr3Tags(b0, b1, b2, le, ifd0, exifList, gps)) return Refuse(why, "source-tiff", exif);
    return BuildCapturedTiff(le, ifd0, exifList, gps, exif, why);
  }

  Span block;
  Bytes holder;
  bool rawMagic = false;
  const bool tiffHeader = (data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M');
  std::uint16_t magic = 0;
  if (tiffHeader) {
    magic = LoadU16(data + 2, data[0] == 'I');
    if (magic == 85 || magic == 20306 || magic == 21330) {
      block = {data, size};
      rawMagic = true;
    } else if (magic != 42) {
      return Refuse(why, "source-unsupported", exif);
    }
  }
  Span raf;
  if (!block.data && !tiffHeader && RafJpeg(data, size, raf)) {
    if (!ScanJpegExif(raf.data, raf.size, block)) return Refuse(why, "source-locator", exif);
  }
  std::size_t mrwOffset = 0, mrwLength = 0;
  if (!block.data && !tiffHeader && !raf.data && metadata::FindMrwTiffBlock(data, size, mrwOffset, mrwLength))
    block = {data + mrwOffset, mrwLength};
  if (!block.data) {
    MetadataLocation loc;
    bool magicKnown = true;
    if (LocateMetadata(data, size, loc, false, nullptr, magicKnown)) {
      if (!loc.hasExif) return Refuse(why, "no-source-exif", exif);
      block = {data + loc.tiffOffset, static_cast<std::size_t>(loc.tiffLength)};
    } else if (!magicKnown) {
      return Refuse(why, "no-source-exif", exif);
    } else if (!ScanAfterFailedWalk(data, size, block, holder)) {
      return Refuse(why, "source-locator", exif);
    }
  }

  TiffStructure t;
  if (!ParseTiff(block.data, block.size, t, rawMagic)) return Refuse(why, "source-tiff", exif);
  CollectTags(block.data, t.ifd0, kIfdKind0, ifd0);
  CollectTags(block.data, t.exif, kIfdKindExif, exifList);
  CollectTags(block.data, t.gps, kIfdKindGps, gps);
  // Panasonic raw files keep the ISO in their own IFD0 tag.
  if (rawMagic && magic == 85) {
    const bool hasIso = std::any_of(exifList.begin(), exifList.end(), [](const TagValue& v) { return v.tag == 0x8827; });
    const IfdEntry* iso = FindEntry(t.ifd0, 0x0017);
    if (!hasIso && iso && iso->type == kShort && iso->count == 1 && iso->valid)
      exifList.push_back({0x8827, kShort, 1, Bytes(block.data + iso->valuePos, block.data + iso->valuePos + 2)});
  }
  return BuildCapturedTiff(t.littleEndian ? 1 : 0, ifd0, exifList, gps, exif, why);
}

}  // namespace metadata
