// Writes the DNG seeds of the camera RAW target (no Debian tool makes DNG files): colour and
// monochrome raws with a JPEG preview, a bitmap preview, none, and a turned one.
//   fuzz_dng_seeds <folder>
#include <turbojpeg.h>

#include <cstdio>
#include <string>

#include "tests/decode/dng_fixture.h"

namespace {

bool Write(const std::string& path, const fixtures::Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_dng_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  fixtures::DngSpec s;
  s.rawW = 32;
  s.rawH = 24;
  s.jpeg = fixtures::MakeJpeg(16, 12, 80);
  bool ok = Write(dir + "/jpeg_preview.dng", fixtures::MakeDng(s));
  s.orientation = 6;
  s.jpeg = fixtures::MakeJpeg(32, 24, 80, TJSAMP_GRAY);
  ok = Write(dir + "/gray_turned.dng", fixtures::MakeDng(s)) && ok;
  s.orientation = 1;
  s.monochrome = true;
  ok = Write(dir + "/mono.dng", fixtures::MakeDng(s)) && ok;
  s.monochrome = false;
  s.jpeg.clear();
  s.bitmapW = 8;
  s.bitmapH = 6;
  ok = Write(dir + "/bitmap_preview.dng", fixtures::MakeDng(s)) && ok;
  s.bitmapW = s.bitmapH = 0;
  ok = Write(dir + "/no_preview.dng", fixtures::MakeDng(s)) && ok;
  return ok ? 0 : 1;
}
