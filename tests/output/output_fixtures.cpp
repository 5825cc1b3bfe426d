/*
 * Builds pictures in memory and on disk, then reads results back, so that a test can compare what
 * went in with what came out. In-memory pixels are 32-bit values stored low byte first, and the
 * packing and unpacking here must stay exact inverses. The tagged JPEG gets its profile from lcms2
 * and its metadata from exiftool, so it needs the command-line tools at run time.
 */
#include "tests/output/output_fixtures.h"

#include <lcms2.h>

#include <cstring>

#include "core/decode/source.h"
#include "tests/support/file_helpers.h"
#include "tests/support/tool_run.h"

namespace outtest {

vrellcore::ImageData MakeImage(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& px) {
  vrellcore::ImageData image;
  // Widening before the multiplication keeps the byte count from wrapping at 32 bits.
  image.pixels = vrellcore::AllocatePixels(uint64_t(w) * h * 4);
  image.width = image.srcWidth = w;
  image.height = image.srcHeight = h;
  image.stride = w * 4;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = px(x, y);
      uint8_t* p = image.pixels.get() + size_t(y) * image.stride + size_t(x) * 4;
      // 0x80402010 is stored as 10 20 40 80, that is B, G, R, A.
      p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
    }
  return image;
}

uint32_t PixelAt(const vrellcore::ImageData& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixels.get() + size_t(y) * image.stride + size_t(x) * 4;
  // The casts come before the shifts because a byte promotes to signed int, and an alpha of 128 or
  // more would reach its sign bit.
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

std::vector<uint8_t> WideProfile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.19921875);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // One curve fills all three channel slots, so it is freed once; the profile keeps its own copy.
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  // With a null buffer lcms2 only reports the size needed; the second call fills the vector.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

bool MakeTaggedJpeg(const std::string& path) {
  const std::vector<uint8_t> icc = WideProfile();
  const std::string iccPath = path + ".icc";
  testfiles::Write(iccPath, std::string(icc.begin(), icc.end()));
  // The "#" writes orientation as a raw number, and "<=" loads the tag from the file written
  // above. Paths sit in single quotes, so they must not contain one.
  const std::string cmd =
      "convert -size 64x48 gradient:red-blue -depth 8 -quality 95 '" + path + "' && exiftool -q -overwrite_original "
      "-Orientation#=6 -Make=TestCam -Model=M1 -ISO=200 '-DateTimeOriginal=2024:01:02 03:04:05' "
      "-GPSLatitude=37.5 -GPSLatitudeRef=N -GPSLongitude=127.0 -GPSLongitudeRef=E -GPSMapDatum=WGS-84 "
      "'-XMP-exif:GPSLatitude=37,30.0N' '-XMP-exif:GPSLongitude=127,0.0E' -XMP-dc:Title=Hello "
      "'-ICC_Profile<=" + iccPath + "' '" + path + "'";
  return testtool::Shell(cmd) == 0;
}

std::string ExifTool(const std::string& path) { return testtool::Run("exiftool -a -G1 -s '" + path + "' 2>&1"); }

std::string ProfileBytes(const std::string& path) { return testtool::Run("exiftool -b -ICC_Profile '" + path + "'"); }

vrellcore::ImageData Decode(const std::string& path) {
  vrellcore::ImageData image;
  vrellcore::LoadImageFromPath(testfiles::W(path), 0, 0, vrellcore::ScaleMode::Cover, image, nullptr, nullptr, -1,
                               nullptr);
  return image;
}

}  // namespace outtest
