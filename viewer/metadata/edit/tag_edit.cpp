/*
 * Turns requested tag changes into a new image of the loaded bytes and verifies it. XMP is checked
 * first, then the Exif and GPS directories are written, then IFD0, which has to point at them, and
 * last the tail is committed to the container. One plan collects all of this and is applied only
 * if it holds an edit.
 */
#include "viewer/metadata/edit/tag_edit.h"

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/verify_edit.h"

namespace metadata {

int CheckXmpPieces(const EditSource& src, const char** why) {
  const std::uint64_t size = src.bytes.size();
  for (const XmpPiece& p : src.location.xmpPieces) {
    if (p.offset > size || p.length > size - p.offset) continue;
    const std::uint8_t* d = src.bytes.data() + p.offset;
    for (std::uint64_t i = 0; i < p.length; ++i) {
      // Neither byte occurs in UTF-8 XML text, so a single one stops the edit before anything is
      // planned.
      if (d[i] == 0x00 || d[i] == 0xFF) {
        *why = "xmp-corrupt";
        return 3;
      }
    }
  }
  return 0;
}

int RepairPointersAndCommit(const EditSource& src, IfdWriter& writer, std::vector<TagValue> ifd0Changes,
                            std::uint32_t exifOffset, std::uint32_t gpsOffset, const char** why) {
  const bool le = writer.tiff.littleEndian;
  // A nonzero offset means the directory is new or was rebuilt in the tail, so its pointer becomes
  // one more IFD0 change; with 0 the existing pointer still holds.
  if (exifOffset != 0) ifd0Changes.push_back({kTagExifPointer, kLong, 1, MakeU32(le, exifOffset)});
  if (gpsOffset != 0) ifd0Changes.push_back({kTagGpsPointer, kLong, 1, MakeU32(le, gpsOffset)});
  std::uint32_t ifd0Offset = 0;
  if (!writer.RewriteIfd(writer.tiff.ifd0, 0, ifd0Changes, ifd0Offset)) {
    *why = "ifd0-rebuild-failed";
    return 3;
  }
  // Bytes 4 to 7 of the TIFF header hold the offset of IFD0, so a rebuilt IFD0 is reached only
  // through this overwrite.
  if (ifd0Offset != 0) writer.plan.AddOverwrite(writer.blockOffset + 4, MakeU32(le, ifd0Offset));
  for (ExpectedTag& e : writer.expected) writer.plan.expected.push_back(std::move(e));
  writer.expected.clear();
  return CommitTail(src, writer.plan, std::move(writer.tail), why);
}

int RecordTagChanges(const EditSource& src, const TagChanges& changes, EditPlan& plan, const char** why) {
  if (const int code = CheckXmpPieces(src, why)) return code;
  const MetadataLocation& loc = src.location;
  if (!loc.hasExif) {
    const Bytes block = BuildTiff(true, changes.ifd0, changes.exif, changes.gps);
    const std::vector<TagValue>* lists[3] = {&changes.ifd0, &changes.exif, &changes.gps};
    for (std::uint32_t kind = 0; kind < 3; ++kind)
      for (const TagValue& v : *lists[kind]) plan.expected.push_back({kind, v.tag, v.type, v.count, v.value});
    return InsertNewExif(src, plan, block, why);
  }
  const TiffStructure& t = src.tiff;
  if (!t.ok) {
    *why = "tiff-parse-failed";
    return 3;
  }
  // An unreadable directory blocks the edit only when it is itself to change: a new one would take
  // over the pointer and cut off the old data.
  if (t.exifPointerSeen && !t.exif.present && !changes.exif.empty()) {
    *why = "exif-ifd-corrupt";
    return 3;
  }
  if (t.gpsPointerSeen && !t.gps.present && !changes.gps.empty()) {
    *why = "gps-ifd-corrupt";
    return 3;
  }
  IfdWriter writer(t, src.bytes.data() + loc.tiffOffset, loc.tiffOffset, plan);
  std::uint32_t exifOffset = 0, gpsOffset = 0;
  if (t.exif.present) {
    if (!writer.RewriteIfd(t.exif, 1, changes.exif, exifOffset)) {
      *why = "exif-ifd-rebuild-failed";
      return 3;
    }
  } else if (!changes.exif.empty()) {
    exifOffset = writer.AppendIfd(1, changes.exif);
  }
  if (t.gps.present) {
    if (!writer.RewriteIfd(t.gps, 2, changes.gps, gpsOffset)) {
      *why = "gps-ifd-rebuild-failed";
      return 3;
    }
  } else if (!changes.gps.empty()) {
    gpsOffset = writer.AppendIfd(2, changes.gps);
  }
  return RepairPointersAndCommit(src, writer, changes.ifd0, exifOffset, gpsOffset, why);
}

int RunTagEdit(const EditSource& src, const TagChanges& changes, Bytes& image, const char** why) {
  EditPlan plan(src.bytes.data(), src.bytes.size());
  if (const int code = RecordTagChanges(src, changes, plan, why)) return code;
  // Setting a tag in place to the value it already has records no overwrite, so such an edit ends
  // here with 1.
  if (plan.IsEmpty()) {
    *why = "no-change";
    return 1;
  }
  if (const int code = ApplyPlan(plan, image, why)) return code;
  // The checksums cover the edited bytes, so they can only be computed on the applied image.
  RepairPngChecksums(src.location, plan, image);
  if (const int code = VerifyEditedImage(src, plan, image, why)) {
    image.clear();
    return code;
  }
  return 0;
}

}  // namespace metadata
