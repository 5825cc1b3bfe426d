#pragma once
// A picture read back from a test desktop's X server, in grey, for tests that measure what a
// window drew (text heights, where ink ends, whether a box is painted).
#include <sstream>
#include <string>

#include "tests/app/x11_desktop.h"

namespace testapp {

struct GrayPicture {
  int width = 0, height = 0;
  std::string pixels;  // one byte a pixel, rows top to bottom
  int At(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]); }
};

// `source` is "root" for the whole screen or a window's id; empty when the capture fails.
inline GrayPicture CaptureGray(const X11Desktop& desktop, const std::string& source) {
  const std::string pgm = desktop.Run("convert x:" + source + " -colorspace gray -depth 8 pgm:-");
  GrayPicture picture;
  std::istringstream in(pgm);
  std::string magic;
  int maximum = 0;
  if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P5") return {};
  in.get();
  picture.pixels = pgm.substr(static_cast<size_t>(in.tellg()));
  if (picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height) return {};
  return picture;
}

}  // namespace testapp
