#include <cinttypes>
#include <cstdio>

#include "bench/pellavo-metaedit/modes.h"
#include "platform/text/text.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metaedit_tool {

namespace {

const char* KindName(metaedit::ContainerKind kind) {
  switch (kind) {
    case metaedit::ContainerKind::Jpeg: return "jpeg";
    case metaedit::ContainerKind::Png: return "png";
    case metaedit::ContainerKind::WebP: return "webp";
    case metaedit::ContainerKind::Tiff: return "tiff";
    case metaedit::ContainerKind::Heif: return "heif";
    default: return "none";
  }
}

}  // namespace

int ModeLocate(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: pellavo-metaedit locate FILE\n");
    return 2;
  }
  metaedit::EditSource src;
  const char* why = "ok";
  const int code = metaedit::LoadForEdit(plat::PathFromOs(argv[0]), src, &why);
  const metaedit::MetadataLocation& loc = src.location;
  std::printf("kind=%s exif=%d tiff=%" PRIu64 "+%" PRIu64 " xmp=%zu code=%d word=%s\n", KindName(loc.kind),
              loc.hasExif ? 1 : 0, loc.tiffOffset, loc.tiffLength, loc.xmpPieces.size(), code, why);
  return code == 0 || code == 1 ? 0 : 1;
}

}  // namespace metaedit_tool
