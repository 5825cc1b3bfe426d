#pragma once
// Encoding a picture into a file in one of the output formats.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

enum OutputFormat : int { kOutJpeg = 0, kOutPng = 1, kOutWebp = 2, kOutAvif = 3, kOutJxl = 4, kOutBmp = 5, kOutTiff = 6 };

namespace imageconvert {

// Encodes the image into the file in the format, embedding the colour profile when given;
// false with a message in error.
bool WriteImageFile(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                    bool keepAlpha, std::wstring& error, const std::vector<std::uint8_t>* iccProfile);
// Encodes the image to the path through the platform imaging encoders.
bool EncodeWithWic(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                   bool alpha, const std::wstring& options, std::wstring& error);

}  // namespace imageconvert
