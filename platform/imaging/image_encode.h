#pragma once
// The imaging component's encoders: JPEG (libjpeg-turbo), PNG (libpng), BMP (own) and TIFF
// (libtiff), each writing one picture into an open file descriptor (TIFF reads it back: open
// for reading and writing) together with its colour
// profile and the metadata blocks that the container has a place for. The caller owns the
// file (it creates it, and deletes it when an encode fails).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/metadata_blocks.h"

namespace plat::imaging {

// Pixels to encode: rows of `channels` bytes per pixel (3: B, G, R; 4: B, G, R, A straight,
// which JPEG reads as B, G, R with the fourth byte ignored; 1: palette indices), `stride` bytes apart.
struct EncodePixels {
  const uint8_t* data = nullptr;
  uint32_t width = 0, height = 0;
  size_t stride = 0;
  int channels = 3;
  std::vector<uint32_t> palette;  // 0xAARRGGBB for channels 1
};

struct EncodeExtras {
  const std::vector<uint8_t>* icc = nullptr;  // null or empty: no profile
  const MetadataBlocks* metadata = nullptr;   // null: none
  int quality = 90;                           // JPEG: 1..100; TIFF: Deflate level from it
  std::string* note = nullptr;                // receives what was left out and why ("exif-too-large")
  bool fullChroma = false;                    // JPEG: 4:4:4 instead of 4:2:0
  int dpi = 0;                                // JPEG, PNG: the resolution written; 0 writes none
};

// Each answers an empty string on success, else the step that failed ("encode", "write").
std::string EncodeJpeg(int fd, const EncodePixels& px, const EncodeExtras& extras);
std::string EncodePng(int fd, const EncodePixels& px, const EncodeExtras& extras);
std::string EncodeBmp(int fd, const EncodePixels& px);
std::string EncodeTiff(int fd, const EncodePixels& px, const EncodeExtras& extras);

// The largest EXIF block a JPEG APP1 segment holds (65,535 − 2 length bytes − "Exif\0\0").
constexpr size_t kMaxJpegExif = 65533 - 6;

}  // namespace plat::imaging
