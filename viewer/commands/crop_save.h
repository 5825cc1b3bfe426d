#pragma once
// Crop and save: a lossless crop of a JPEG's compressed data (TurboJPEG's transformer, every
// marker copied), or for any other source a decode, cut, upright turn and encode. Both write a
// temporary sibling of the target and replace the target only with a complete file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/output/image_convert.h"

namespace commands {

struct CropSaveResult {
  bool ok = false;
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t outWidth = 0, outHeight = 0;
  bool lossless = false;
  bool exifDimsUpdated = false;
  const char* detail = "";
};

// The rectangle is left, top, right, bottom (right and bottom exclusive) in the stored pixel grid.
CropSaveResult CropJpegLossless(const std::uint8_t* jpeg, std::size_t size, int left, int top, int right, int bottom,
                                const std::wstring& outPath);
CropSaveResult CropReencode(const std::uint8_t* bytes, std::size_t size, const wchar_t* nameHint, int left, int top,
                            int right, int bottom, output::OutputFormat format, const std::wstring& outPath);
std::wstring TempSiblingPath(const std::wstring& target);

}  // namespace commands
