/*
 * Fits changed or new EXIF data into JPEG, PNG, WebP, TIFF and HEIF containers by adding
 * overwrites and insertions to an edit plan. Data that outgrew its place goes through CommitTail,
 * and a new EXIF block through InsertNewExif; both adjust the enclosing length fields where the
 * format has them. Plan positions refer to the old file. RepairPngChecksums comes last, on the
 * image already built from the plan. Failures return 2, 3 or 4 with a word in *why.
 */
#include "viewer/metadata/edit/container_patch.h"

#include <zlib.h>

#include <cstring>

#include "viewer/metadata/edit/byte_order.h"

namespace metadata {

namespace {

Bytes BeU32(std::uint32_t v) { return MakeU32(false, v); }
Bytes LeU32(std::uint32_t v) { return MakeU32(true, v); }

void Append(Bytes& to, const void* p, std::size_t n) {
  const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
  to.insert(to.end(), b, b + n);
}

// Covers type and data but not the length field, as PNG defines its CRC.
std::uint32_t ChunkCrc(const std::uint8_t* typeAndData, std::size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib's length is a uInt: long data goes in pieces.
  while (n > 0) {
    const uInt piece = static_cast<uInt>(n > 0x40000000u ? 0x40000000u : n);
    crc = crc32(crc, typeAndData, piece);
    typeAndData += piece;
    n -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

// An edit touches the chunk data [begin, end) when an overwrite overlaps it or an insertion
// lands inside it, end included.
bool Touches(const EditPlan& plan, std::uint64_t begin, std::uint64_t end) {
  for (const PlanEdit& o : plan.overwrites)
    if (o.position < end && begin < o.position + o.bytes.size()) return true;
  // The end counts because CommitTail inserts the tail exactly there, between the data and the
  // CRC.
  for (const PlanEdit& e : plan.insertions)
    if (e.position >= begin && e.position <= end) return true;
  return false;
}

}  // namespace

void RepairPngChecksums(const MetadataLocation& loc, const EditPlan& plan, Bytes& image) {
  if (loc.kind != ContainerKind::Png) return;
  std::vector<std::uint64_t> chunks;
  if (loc.hasExif && Touches(plan, loc.pngExifChunkOffset + 8, loc.pngExifChunkOffset + 8 + loc.tiffLength))
    chunks.push_back(loc.pngExifChunkOffset);
  for (const std::uint64_t at : loc.pngXmpChunks) {
    if (at > plan.fileSize || plan.fileSize - at < 8) continue;
    const std::uint64_t n = LoadU32(plan.fileData + at, false);
    if (Touches(plan, at + 8, at + 8 + n)) chunks.push_back(at);
  }
  for (const std::uint64_t old : chunks) {
    // Moves the old offset into the new image: a chunk at 100 with 20 bytes inserted at 50 is now
    // at 120. An insertion exactly at the chunk's start pushes it too.
    std::uint64_t at = old;
    for (const PlanEdit& e : plan.insertions)
      if (e.position <= old) at += e.bytes.size();
    if (at > image.size() || image.size() - at < 12) continue;
    // The length is read again from the image, since the edit may have enlarged the chunk.
    const std::uint64_t n = LoadU32(image.data() + at, false);
    if (at + n + 12 > image.size()) continue;
    StoreU32(image.data() + at + 8 + n, false, ChunkCrc(image.data() + at + 4, static_cast<std::size_t>(n + 4)));
  }
}

int CommitTail(const EditSource& src, EditPlan& plan, Bytes&& tail, const char** why) {
  // Without a tail there is nothing to append, so no length field changes.
  if (tail.empty()) return 0;
  const MetadataLocation& loc = src.location;
  switch (loc.kind) {
    case ContainerKind::Jpeg: {
      // The APP1 length is 16 bits wide: 65000 plus a tail of 600 is 65600 and is refused.
      const std::uint64_t length = loc.jpegApp1Length + static_cast<std::uint64_t>(tail.size());
      if (length > 0xFFFF) {
        *why = "app1-overflow";
        return 4;
      }
      plan.AddOverwrite(loc.jpegApp1Offset + 2, MakeU16(false, static_cast<std::uint16_t>(length)));
      break;
    }
    case ContainerKind::Png: {
      const std::uint64_t length = loc.tiffLength + tail.size();
      if (length > 0x7FFFFFFF) {
        *why = "chunk-overflow";
        return 4;
      }
      plan.AddOverwrite(loc.pngExifChunkOffset, BeU32(static_cast<std::uint32_t>(length)));
      break;
    }
    case ContainerKind::WebP: {
      // RIFF chunks are padded to an even length; a tail of 7 becomes 8, and the added zero is
      // counted in both sizes.
      if (tail.size() % 2) tail.push_back(0);
      const std::uint64_t chunk = loc.webpExifChunkSize + static_cast<std::uint64_t>(tail.size());
      const std::uint64_t riff = LoadU32(src.bytes.data() + 4, true) + static_cast<std::uint64_t>(tail.size());
      if (chunk > 0xFFFFFFFFull || riff > 0xFFFFFFFFull) {
        *why = "chunk-overflow";
        return 4;
      }
      plan.AddOverwrite(loc.webpExifChunkOffset + 4, LeU32(static_cast<std::uint32_t>(chunk)));
      plan.AddOverwrite(4, LeU32(static_cast<std::uint32_t>(riff)));
      break;
    }
    case ContainerKind::Tiff:
      break;
    case ContainerKind::Heif:
      // Returns here because the tail goes into the relocated copy; the insertion below must not
      // add it again.
      return RelocateHeifExif(src, plan, std::move(tail), why);
    default:
      *why = "bad-format";
      return 2;
  }
  plan.AddInsertion(loc.tiffOffset + loc.tiffLength, std::move(tail));
  return 0;
}

// Growing the item in place would shift data that other offsets point to, so the whole item is
// copied into a new mdat at the end and its extent is pointed there.
int RelocateHeifExif(const EditSource& src, EditPlan& plan, Bytes&& tail, const char** why) {
  const MetadataLocation& loc = src.location;
  const std::uint64_t fileSize = src.bytes.size();
  if (loc.heifItemOffset > fileSize || loc.heifItemLength > fileSize - loc.heifItemOffset) {
    *why = "heif-extent-range";
    return 3;
  }
  Bytes copy(src.bytes.begin() + static_cast<std::ptrdiff_t>(loc.heifItemOffset),
             src.bytes.begin() + static_cast<std::ptrdiff_t>(loc.heifItemOffset + loc.heifItemLength));
  const std::uint64_t tiffBegin = loc.tiffOffset, tiffEnd = loc.tiffOffset + loc.tiffLength;
  // The copy comes from the unedited bytes, so overwrites already planned for the TIFF are
  // repeated in it. With heifTiffSkip 10 and the TIFF at 500, an overwrite at 520 lands at 30 in
  // the copy.
  for (const PlanEdit& o : plan.overwrites) {
    if (o.position < tiffBegin || o.position >= tiffEnd) continue;
    if (o.bytes.size() > tiffEnd - o.position) {
      *why = "heif-patch-straddle";
      return 3;
    }
    std::memcpy(copy.data() + loc.heifTiffSkip + (o.position - tiffBegin), o.bytes.data(), o.bytes.size());
  }
  copy.insert(copy.end(), tail.begin(), tail.end());
  // The item data starts after the 8-byte mdat header. With 5000 bytes in the file and a base of
  // 1000, the stored offset is 5008 - 1000 = 4008.
  const std::uint64_t n = fileSize + 8;
  if (n < loc.heifBaseOffset) {
    *why = "heif-base-underflow";
    return 3;
  }
  const std::uint64_t relative = n - loc.heifBaseOffset;
  if (copy.size() + 8ull > 0xFFFFFFFFull || (loc.heifOffsetSize == 4 && relative > 0xFFFFFFFFull) ||
      (loc.heifLengthSize == 4 && copy.size() > 0xFFFFFFFFull)) {
    *why = "heif-offset-overflow";
    return 4;
  }
  Bytes box = BeU32(static_cast<std::uint32_t>(copy.size() + 8));
  Append(box, "mdat", 4);
  box.insert(box.end(), copy.begin(), copy.end());
  plan.AddInsertion(fileSize, std::move(box));
  // Both fields are rewritten at their existing width, so nothing around them moves.
  plan.AddOverwrite(loc.heifExtentOffsetField, MakeBigEndian(loc.heifOffsetSize, relative));
  plan.AddOverwrite(loc.heifExtentLengthField, MakeBigEndian(loc.heifLengthSize, copy.size()));
  return 0;
}

int InsertNewExif(const EditSource& src, EditPlan& plan, const Bytes& tiff, const char** why) {
  const MetadataLocation& loc = src.location;
  switch (loc.kind) {
    case ContainerKind::Jpeg:
      // The 8 are the length field itself (2) and "Exif\0\0" (6), so at most 65527 TIFF bytes fit.
      if (tiff.size() + 8 > 0xFFFF) {
        *why = "app1-overflow";
        return 4;
      }
      plan.AddInsertion(2, MakeExifApp1(tiff));
      return 0;
    case ContainerKind::Png:
      plan.AddInsertion(loc.pngAfterIhdr, MakeExifPngChunk(tiff));
      return 0;
    case ContainerKind::WebP: {
      std::uint64_t added = 0;
      Bytes vp8x;
      if (loc.webpHasVp8x) {
        plan.AddOverwrite(loc.webpVp8xOffset + 8, Bytes{static_cast<std::uint8_t>(loc.webpVp8xFlags | 0x08)});
      } else if (loc.webpHasCanvasSize) {
        // EXIF has to be announced in a VP8X header, so a simple file gets one; its bytes count
        // towards the RIFF size.
        vp8x = MakeVp8xChunk(loc, !loc.xmpPieces.empty());
        added += vp8x.size();
      } else {
        *why = "webp-canvas-unparsable";
        return 3;
      }
      Bytes chunk = MakeExifWebpChunk(tiff);
      added += chunk.size();
      const std::uint64_t riff = LoadU32(src.bytes.data() + 4, true) + added;
      if (riff >= 0x100000000ull) {
        *why = "chunk-overflow";
        return 4;
      }
      // Position 12 is right after "RIFF", the size and "WEBP": VP8X has to be the first chunk.
      if (!vp8x.empty()) plan.AddInsertion(12, std::move(vp8x));
      plan.AddInsertion(loc.webpFirstXmpChunk, std::move(chunk));
      plan.AddOverwrite(4, LeU32(static_cast<std::uint32_t>(riff)));
      return 0;
    }
    case ContainerKind::Tiff:
      *why = "tiff-header-broken";
      return 3;
    case ContainerKind::Heif:
      *why = "heif-no-exif-item";
      return 2;
    default:
      *why = "bad-format";
      return 2;
  }
}

Bytes MakeExifApp1(const Bytes& tiff) {
  Bytes out{0xFF, 0xE1};
  PutU16(out, false, static_cast<std::uint16_t>(tiff.size() + 8));
  Append(out, "Exif\0\0", 6);
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

Bytes MakeExifPngChunk(const Bytes& tiff) {
  Bytes out = BeU32(static_cast<std::uint32_t>(tiff.size()));
  Append(out, "eXIf", 4);
  out.insert(out.end(), tiff.begin(), tiff.end());
  PutU32(out, false, ChunkCrc(out.data() + 4, tiff.size() + 4));
  return out;
}

Bytes MakeExifWebpChunk(const Bytes& tiff) {
  Bytes out;
  Append(out, "EXIF", 4);
  // The size leaves out the pad byte: 101 bytes store 101 but take up 102.
  PutU32(out, true, static_cast<std::uint32_t>(tiff.size()));
  out.insert(out.end(), tiff.begin(), tiff.end());
  if (tiff.size() % 2) out.push_back(0);
  return out;
}

Bytes MakeVp8xChunk(const MetadataLocation& loc, bool xmpPresent) {
  Bytes out;
  Append(out, "VP8X", 4);
  PutU32(out, true, 10);
  std::uint8_t flags = 0x08;
  if (loc.webpIcc) flags |= 0x20;
  if (loc.webpAlpha) flags |= 0x10;
  if (xmpPresent) flags |= 0x04;
  if (loc.webpAnimation) flags |= 0x02;
  out.push_back(flags);
  out.insert(out.end(), 3, 0);
  // The canvas is stored minus one in 24 bits, low byte first: a width of 1920 becomes 1919, bytes
  // 7F 07 00.
  for (const std::int32_t v : {loc.webpWidth - 1, loc.webpHeight - 1}) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u >> 16));
  }
  return out;
}

}  // namespace metadata
