#pragma once
// The image writer: a decoded picture (premultiplied BGRA) into a file in one of the seven
// output formats. JPEG, PNG, BMP and TIFF go through the imaging component's encoders with the
// colour profile, the source's metadata and the palette PNG; WebP, AVIF and JPEG XL through
// their libraries. Every failure is false with one fixed text in `error` (callers pass it
// empty and show it after their own words). None of them shows anything or takes a guard.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

namespace output {

enum OutputFormat : int {
  kOutJpeg = 0,
  kOutPng = 1,
  kOutWebp = 2,
  kOutAvif = 3,
  kOutJxl = 4,
  kOutBmp = 5,
  kOutTiff = 6
};

// The generic writer: holds a UserWriteGuard; WebP, AVIF, JPEG XL through their encoders, the
// others through EncodeWithWic without metadata. A null profile is none.
bool WriteImageFile(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                    bool alpha, std::wstring& error, const std::vector<std::uint8_t>* icc);
// What a JPEG, PNG, BMP or TIFF may carry beyond its pixels: quantizePng takes PNG through the
// 8-bit palette; metadataSource names the file whose metadata is copied (empty, or an archive
// entry: none); stripGps leaves the location out of what is copied.
struct WicExtras {
  bool quantizePng = false;
  std::wstring metadataSource;
  bool stripGps = false;
};
bool EncodeWithWic(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                   bool alpha, const WicExtras& extras, const std::vector<std::uint8_t>& icc, std::wstring& error);
bool EncodeWebP(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alpha,
                const std::vector<std::uint8_t>& icc, std::wstring& error);
bool EncodeAvif(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alpha,
                const std::vector<std::uint8_t>& icc, std::wstring& error);
bool EncodeJxl(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alpha,
               const std::vector<std::uint8_t>& icc, std::wstring& error);

// Packed straight R, G, B, A (width × 4 bytes a row) from the premultiplied pixels; empty
// when the image has none.
std::vector<std::uint8_t> ToStraightRgba(const vrellcore::ImageData& image);
// Packed B, G, R flattened over white: min(c + 255 − A, 255).
std::vector<std::uint8_t> ToFlattenedBgr(const vrellcore::ImageData& image);
// JPEG XL's distance for a quality below 100.
float JxlDistance(int quality);
// libavif's quantizer for a quality: the quality clamped to 0..100, 0 lossless side 63 worst.
int AvifQuantizer(int quality);

}  // namespace output
