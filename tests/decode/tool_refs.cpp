/*
 * Builds reference pixels for decoder tests and measures how far a decode strays from them.
 * ReadRgba lets convert write a size file and a raw pixel file beside the input, so that directory
 * must be writable, then loads both. The two pattern writers share one colour formula, so the PPM
 * and PAM of a given size carry the same colours.
 */
#include "tests/decode/tool_refs.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/tool_run.h"

namespace toolrefs {

bool Run(const std::string& cmd) { return testtool::Shell(cmd + " >/dev/null 2>&1") == 0; }

Bytes ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

bool ReadRgba(const std::string& path, uint32_t& w, uint32_t& h, Bytes& rgba) {
  const std::string size = path + ".size", raw = path + ".rgba";
  // The [0] suffix picks the first picture of a file that holds several.
  if (!Run("convert '" + path + "[0]' -format '%w %h' -write info:'" + size + "' -auto-orient -depth 8 rgba:'" + raw + "'"))
    return false;
  std::ifstream s(size);
  if (!(s >> w >> h)) return false;
  rgba = ReadBytes(raw);
  // A short or oversized raw file counts as failure, so callers may index w * h * 4 bytes freely.
  return rgba.size() == size_t(w) * h * 4;
}

namespace {
// Wraps modulo 256; pixel (1, 0) gives 37, 88, 139, so swapped channels show up.
uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) { return uint8_t((x * (37 + 11 * c) + y * (23 + 5 * c) + 40 * c) & 0xFF); }
}  // namespace

Bytes PatternPpm(uint32_t w, uint32_t h) {
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes b(head.begin(), head.end());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < 3; ++c) b.push_back(Sample(x, y, c));
  return b;
}

Bytes PatternPam(uint32_t w, uint32_t h) {
  const std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  Bytes b(head.begin(), head.end());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      for (uint32_t c = 0; c < 3; ++c) b.push_back(Sample(x, y, c));
      // Each fourth column is opaque and the others range from 60 to 249; pixel (1, 0) gets 67.
      b.push_back(x % 4 == 0 ? 255 : uint8_t(60 + (x * 7 + y * 13) % 190));
    }
  return b;
}

int MaxDifference(const vrellcore::ImageData& img, const Bytes& rgba) {
  // 1000 exceeds the largest real difference, 255, so a size mismatch fails any sensible
  // tolerance.
  if (!img.IsValid() || rgba.size() != size_t(img.width) * img.height * 4) return 1000;
  int worst = 0;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = img.pixels.get() + size_t(y) * img.stride + size_t(x) * 4;
      const uint8_t* r = rgba.data() + (size_t(y) * img.width + x) * 4;
      const int a = r[3];
      // Colour 200 at alpha 128 becomes (25600 + 255) >> 8 = 100.
      auto pre = [a](int c) { return a == 255 ? c : (c * a + 255) >> 8; };
      // The decode is BGRA and the reference RGBA, hence p[2] against r[0].
      worst = std::max({worst, std::abs(p[2] - pre(r[0])), std::abs(p[1] - pre(r[1])), std::abs(p[0] - pre(r[2])),
                        std::abs(p[3] - a)});
    }
  return worst;
}

}  // namespace toolrefs
