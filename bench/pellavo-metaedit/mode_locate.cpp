/*
 * Shows where a file's EXIF block and XMP pieces lie, as LoadForEdit records them in an
 * EditSource, without editing anything. The line is printed for a failed load too, with its code
 * and word.
 */
#include <cinttypes>
#include <cstdio>

#include "bench/pellavo-metaedit/modes.h"
#include "platform/text/text.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metaedit_tool {

namespace {

const char* KindName(metadata::ContainerKind kind) {
  switch (kind) {
    case metadata::ContainerKind::Jpeg:
      return "jpeg";
    case metadata::ContainerKind::Png:
      return "png";
    case metadata::ContainerKind::WebP:
      return "webp";
    case metadata::ContainerKind::Tiff:
      return "tiff";
    case metadata::ContainerKind::Heif:
      return "heif";
    default: return "none";
  }
}

}  // namespace

int ModeLocate(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: pellavo-metaedit locate FILE\n");
    return 2;
  }
  metadata::EditSource src;
  // LoadForEdit receives the address and can put its own word here.
  const char* why = "ok";
  const int code = metadata::LoadForEdit(plat::PathFromOs(argv[0]), src, &why);
  // A reference into src, valid only while src lives.
  const metadata::MetadataLocation& loc = src.location;
  std::printf("kind=%s exif=%d tiff=%" PRIu64 "+%" PRIu64 " xmp=%zu code=%d word=%s\n", KindName(loc.kind),
              loc.hasExif ? 1 : 0, loc.tiffOffset, loc.tiffLength, loc.xmpPieces.size(), code, why);
  // Code 1 also exits with 0, as in Report of the date modes.
  return code == 0 || code == 1 ? 0 : 1;
}

}  // namespace metaedit_tool
