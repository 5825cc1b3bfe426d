#pragma once
// Reads a PNG file (a captured frame) over libspng, independent of the toolkit that wrote it.
#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

// A decoded picture: rows top-down, four bytes a pixel in the order B, G, R, A (straight alpha).
struct PngImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;

  bool IsNull() const { return width == 0 || height == 0; }
  // The pixel at (x, y) as 0xAARRGGBB; 0 outside the picture.
  uint32_t Pixel(int x, int y) const;
};

inline int Red(uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
inline int Green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
inline int Blue(uint32_t argb) { return static_cast<int>(argb & 0xFF); }

// The PNG file at path; a null picture when the file is missing, cut short or not a PNG.
PngImage ReadPng(const std::string& path);

}  // namespace testenv
