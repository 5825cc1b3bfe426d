#pragma once
// The parsed metadata summary of one image (filled by the metadata readers).
#include <string>

struct ExifInfo {
  ExifInfo() = default;
  ~ExifInfo() = default;

  std::wstring dateTimeOriginal;   // EXIF 36867, date-time of capture
  std::wstring dateTimeDigitized;  // EXIF 36868
  std::wstring dateTime;           // EXIF 306, or the 36867 text when 306 is absent
};
