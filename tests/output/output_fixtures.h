#pragma once
// Pictures and files of the image writer's tests: premultiplied pictures made in memory, a
// JPEG with EXIF (orientation, GPS), XMP and a wide-gamut profile made with ImageMagick,
// exiftool and lcms2, and the readers of what was written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

namespace outtest {

// A w × h picture whose pixel (x, y) is px(x, y) as premultiplied B, G, R, A.
vrellcore::ImageData MakeImage(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& px);
// One pixel's premultiplied bytes packed as 0xAARRGGBB.
uint32_t PixelAt(const vrellcore::ImageData& image, uint32_t x, uint32_t y);
// An Adobe RGB (1998)-like profile made by lcms2.
std::vector<uint8_t> WideProfile();
// dir/name: a 64 × 48 JPEG with EXIF (Make "TestCam", orientation 6, ISO 200, a GPS directory
// with GPSMapDatum "WGS-84"), XMP (dc:title "Hello" and two exif:GPS properties) and the wide
// profile. False when a tool failed.
bool MakeTaggedJpeg(const std::string& path);
// exiftool's "-G1 -s" lines of the file.
std::string ExifTool(const std::string& path);
// The embedded profile exiftool extracts (empty for none).
std::string ProfileBytes(const std::string& path);
// The file decoded by the project's decoders at full size (orientation left pending).
vrellcore::ImageData Decode(const std::string& path);

}  // namespace outtest
