#pragma once
// The class of a file-name extension: which decoder family a picture's extension names, an
// archive, or neither. The file list classifies what it lists by it, and the decode dispatch
// picks some routes by it.
#include <cstdint>

namespace vrellcore {

enum class FileKind : std::uint8_t {
  Unsupported = 0,
  Common = 1,
  Jpeg = 2,
  Raw = 3,
  WebP = 4,
  Psd = 5,
  Bpg = 6,
  Exr = 7,
  Jpeg2000 = 8,
  Heif = 9,
  Svg = 10,
  JpegXl = 11,
  LegacyRaster = 12,
  Qoi = 13,
  Ugoira = 14,
  Clip = 15,
  Archive = 16,
};

}  // namespace vrellcore
