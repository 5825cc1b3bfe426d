// The full read for the metadata dialog: the same dispatch as the summary with the dump
// handed to every reader; the generation text of the private record becomes a "parameters"
// row.
#include <cstring>

#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/container_walk.h"
#include "viewer/metadata/read/iso_bmff.h"
#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {
namespace {

void AddParameters(const ExifInfo& info, MetaDump& dump) {
  if (!info.sdParametersText.empty()) dump.textRows.emplace_back(L"parameters", info.sdParametersText);
}

}  // namespace

bool ReadFullMetadata(const std::uint8_t* data, std::size_t size, const std::wstring& path, MetaDump& dump) {
  // With eight bytes in hand the two-byte signature tests below need no size checks of their own.
  if (!data || size < 8) return false;
  ExifInfo info;
  FileReader reader;
  reader.data = data;
  reader.size = size;
  // The reader holds a pointer to the caller's string, so it must not outlive this call; an empty
  // path becomes null.
  reader.path = path.empty() ? nullptr : &path;
  if (data[0] == 0xFF && data[1] == 0xD8) {
    ReadJpegMetadata(data, size, info, &dump);
    AddParameters(info, dump);
    // Here `ok` says that the container was recognised, not that metadata was found: the reader's
    // own result is not consulted.
    dump.ok = true;
  } else if (data[0] == 0x89 && data[1] == 0x50) {
    ReadPngMetadata(data, size, info, &dump);
    dump.ok = true;
  } else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
    // RIFF data that is not WebP adds nothing from a reader, yet still ends with `ok` set.
    if (LooksWebp(data, size)) ReadWebpMetadata(reader, info, &dump);
    AddParameters(info, dump);
    dump.ok = true;
  } else if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) {
    // A bare TIFF takes `ok` from the parser, since two matching letters alone prove little.
    dump.ok = ParseExifTiff(data, size, info, &dump);
  } else if (LooksIsoBmff(data, size)) {
    ReadIsoBmffExif(reader, info, &dump, nullptr);
    dump.ok = true;
  } else {
    // MRW is tried first because its TIFF block can go straight to the TIFF parser; RAF is tried
    // only when no such block is found.
    std::size_t offset = 0, length = 0;
    if (FindMrwTiffBlock(data, size, offset, length)) {
      dump.ok = ParseExifTiff(data + offset, length, info, &dump);
    } else if (ReadRafMetadata(data, size, info, &dump)) {
      AddParameters(info, dump);
      dump.ok = true;
    }
  }
  return dump.ok;
}

}  // namespace metadata
