#include "tests/editor/raster_image.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "tests/editor/editor_files.h"
#include "tests/support/test_env.h"

namespace editortest {

SBgraImage Solid(int w, int h, std::uint32_t bgra, bool alpha) {
  SBgraImage img;
  img.width = w;
  img.height = h;
  img.stride = 4 * w;
  img.hasAlpha = alpha;
  img.pixels.resize(static_cast<std::size_t>(img.stride) * h);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) std::memcpy(&img.pixels[i], &bgra, 4);
  return img;
}

SBgraImage Random(int w, int h, unsigned seed, int minAlpha) {
  SBgraImage img;
  img.width = w;
  img.height = h;
  img.stride = 4 * w + 12;
  img.hasAlpha = minAlpha < 255;
  img.pixels.resize(static_cast<std::size_t>(img.stride) * h);
  std::mt19937 rng(seed);
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t& a = img.pixels[static_cast<std::size_t>(y) * img.stride + 4 * x + 3];
      a = static_cast<std::uint8_t>(minAlpha + a % (256 - minAlpha));
    }
  return img;
}

std::uint32_t PixelAt(const SBgraImage& img, int x, int y) {
  std::uint32_t v;
  std::memcpy(&v, &img.pixels[static_cast<std::size_t>(y) * img.stride + 4 * x], 4);
  return v;
}

std::vector<std::uint8_t> Packed(const SBgraImage& img) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* row = img.pixels.data() + static_cast<std::size_t>(y) * img.stride;
    out.insert(out.end(), row, row + 4 * img.width);
  }
  return out;
}

std::string ToPam(const SBgraImage& img) {
  std::ostringstream s;
  s << "P7\nWIDTH " << img.width << "\nHEIGHT " << img.height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::string out = s.str();
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = &img.pixels[static_cast<std::size_t>(y) * img.stride + 4 * x];
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
      out += static_cast<char>(img.hasAlpha ? p[3] : 255);
    }
  return out;
}

bool FromPam(const std::string& bytes, SBgraImage& img) {
  const std::size_t end = bytes.find("ENDHDR\n");
  if (bytes.rfind("P7\n", 0) != 0 || end == std::string::npos) return false;
  std::istringstream head(bytes.substr(3, end - 3));
  int w = 0, h = 0, depth = 0, maxval = 0;
  std::string key;
  while (head >> key) {
    if (key == "WIDTH") head >> w;
    else if (key == "HEIGHT") head >> h;
    else if (key == "DEPTH") head >> depth;
    else if (key == "MAXVAL") head >> maxval;
    else if (key == "TUPLTYPE") head >> key;
  }
  if (w <= 0 || h <= 0 || maxval != 255 || (depth != 3 && depth != 4)) return false;
  const std::size_t data = end + 7;
  if (bytes.size() < data + static_cast<std::size_t>(w) * h * depth) return false;
  img = Solid(w, h, 0, depth == 4);
  for (int i = 0; i < w * h; ++i) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + data + static_cast<std::size_t>(i) * depth);
    std::uint8_t* q = &img.pixels[4 * static_cast<std::size_t>(i)];
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = depth == 4 ? p[3] : 255;
  }
  return true;
}

bool Magick(const SBgraImage& in, const std::vector<std::string>& args, SBgraImage& out) {
  const std::string dir = testenv::MakeTempDir("editor-magick");
  WriteFile(dir + "/in.pam", ToPam(in));
  std::string cmd = "convert '" + dir + "/in.pam'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " '" + dir + "/out.pam' 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  return FromPam(ReadFile(dir + "/out.pam"), out);
}

}  // namespace editortest
