// libFuzzer target: any bytes as a file loaded for a metadata edit: the container walk with
// compressed XMP inflated, then the strict TIFF parse of the block it finds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/metadata/edit/metadata_location.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  metadata::MetadataLocation loc;
  std::vector<metadata::Bytes> inflated;
  bool magicKnown = true;
  if (!metadata::LocateMetadata(data, size, loc, true, &inflated, magicKnown) || !loc.hasExif) return 0;
  if (loc.tiffOffset > size || loc.tiffLength > size - loc.tiffOffset) __builtin_trap();
  for (const metadata::XmpPiece& p : loc.xmpPieces)
    if (p.offset > size || p.length > size - p.offset) __builtin_trap();
  metadata::TiffStructure tiff;
  metadata::ParseTiff(data + loc.tiffOffset, loc.tiffLength, tiff, false);
  metadata::TiffStructure raw;
  metadata::ParseTiff(data + loc.tiffOffset, loc.tiffLength, raw, true);
  return 0;
}
