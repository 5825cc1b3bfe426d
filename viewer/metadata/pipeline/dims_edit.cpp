// The dimension edit after a lossless crop: the size tags the file already holds take the new
// width and height, SHORT while the entry is SHORT and the value fits, else LONG; none is added.
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace metadata {

void SetDimensionTag(const IfdRecord& ifd, std::uint16_t tag, std::uint32_t value, bool littleEndian,
                     std::vector<TagValue>& changes) {
  const IfdEntry* e = FindEntry(ifd, tag);
  if (!e || e->count != 1) return;
  if (e->type == kShort && value <= 0xFFFF)
    changes.push_back({tag, kShort, 1, MakeU16(littleEndian, static_cast<std::uint16_t>(value))});
  else
    changes.push_back({tag, kLong, 1, MakeU32(littleEndian, value)});
}

EditResult SetDimensions(const std::wstring& path, int width, int height) {
  if (width <= 0 || height <= 0) return LogEditResult("setdims", path, 3, "bad-dims");
  const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  return RunEdit(
      path, "setdims", nullptr,
      [&](const EditSource& src, EditPlan& plan, const char** why) {
        const TiffStructure& t = src.tiff;
        if (!t.ok) return *why = "tiff-parse-failed", 3;
        if (t.exifPointerSeen && !t.exif.present) return *why = "exif-ifd-corrupt", 3;
        TagChanges c;
        if (t.exif.present) {
          SetDimensionTag(t.exif, 0xA002, w, t.littleEndian, c.exif);
          SetDimensionTag(t.exif, 0xA003, h, t.littleEndian, c.exif);
        }
        SetDimensionTag(t.ifd0, 0x0100, w, t.littleEndian, c.ifd0);
        SetDimensionTag(t.ifd0, 0x0101, h, t.littleEndian, c.ifd0);
        if (c.exif.empty() && c.ifd0.empty()) return *why = "no-dim-tags", 1;
        return RecordTagChanges(src, c, plan, why);
      },
      [](const EditSource& src, const char** why) {
        if (!src.location.hasExif) return *why = "no-exif", 1;
        return 0;
      });
}

}  // namespace metadata
