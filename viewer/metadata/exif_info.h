#pragma once
// The parsed metadata summary of one image (filled by the metadata readers).
#include <string>

struct ExifInfo {
  ExifInfo() = default;
  ~ExifInfo() = default;

  std::wstring dateTimeOriginal;   // EXIF 36867, date-time of capture
  std::wstring dateTimeDigitized;  // EXIF 36868
  std::wstring dateTime;           // EXIF 306, or the 36867 text when 306 is absent
  // The GPS position as numbers, and whether it is known.
  double latitude = 0;
  double longitude = 0;
  bool hasGps = false;
};
