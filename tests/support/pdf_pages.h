#pragma once
// A PDF's pages as poppler sees them: the page count and size from pdfinfo, one page rendered
// by pdftoppm into RGB pixels. A missing tool fails the test naming poppler-utils.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace testpdf {

struct Info {
  int pages = 0;
  double widthPt = 0, heightPt = 0;  // of the first page
};

inline Info ReadInfo(const std::string& pdf) {
  Info info;
  const std::string out = testtool::Run("pdfinfo '" + pdf + "' 2>/dev/null");
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str() + 10, " %lf x %lf", &info.widthPt, &info.heightPt);
  }
  return info;
}

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // Red, green, blue of a pixel; all 0 outside the page.
  void At(int x, int y, int& r, int& g, int& b) const {
    r = g = b = 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
  }
  bool White(int x, int y) const {
    int r, g, b;
    At(x, y, r, g, b);
    return r > 240 && g > 240 && b > 240;
  }
};

// Page `number` (1-based) at `dpi` dots per inch.
inline Page Render(const std::string& pdf, int number, int dpi, const std::string& scratch) {
  Page page;
  const std::string n = std::to_string(number);
  testtool::Run("pdftoppm -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" +
                scratch + "'");
  std::ifstream f(scratch + ".ppm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  f >> magic >> page.width >> page.height >> maxValue;
  f.get();
  if (magic != "P6" || page.width <= 0 || page.height <= 0 || maxValue != 255) return Page{};
  page.rgb.resize(static_cast<std::size_t>(page.width) * page.height * 3);
  f.read(reinterpret_cast<char*>(page.rgb.data()), static_cast<std::streamsize>(page.rgb.size()));
  if (!f) return Page{};
  std::remove((scratch + ".ppm").c_str());
  return page;
}

}  // namespace testpdf
