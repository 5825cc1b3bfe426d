/*
 * Draws synthetic RGB pictures in memory, encodes them as JPEG or PNG and writes them into new
 * folders. Both encoders take their pixels from Pixels and report failure as an empty vector,
 * which MakeFolder turns into an empty path when it is the named picture.
 */
#include "fixtures.h"

#include <spng.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace openfirstpaint {

namespace {

std::vector<unsigned char> Pixels(int w, int h, Rgb centre, bool photo) {
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  // The fixed seed gives the same grain on each call, so runs open identical pixels.
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The block spans about a quarter of each side: for w = 2000, x runs from 751 to 1249.
      if (std::abs(x - w / 2) < w / 8 && std::abs(y - h / 2) < h / 8) {
        p[0] = centre.r;
        p[1] = centre.g;
        p[2] = centre.b;
      } else if (photo) {
        const unsigned n = rng() & 31;
        // The sum wraps instead of clamping: 254 + 31 = 285 becomes 29.
        p[0] = static_cast<unsigned char>((x * 255 / w + n) & 255);
        p[1] = static_cast<unsigned char>((y * 255 / h + n) & 255);
        p[2] = static_cast<unsigned char>(((x + y) * 127 / (w + h) + n) & 255);
      } else {
        p[0] = p[1] = p[2] = 90;
      }
    }
  }
  return rgb;
}

}  // namespace

std::vector<unsigned char> JpegPicture(int w, int h, Rgb centre, bool photo) {
  const std::vector<unsigned char> rgb = Pixels(w, h, centre, photo);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> bytes;
  // Pitch 0 means tightly packed rows, as Pixels lays them out. With out null, the library
  // allocates the buffer, so tjFree has to release it.
  if (tj && tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, TJFLAG_FASTDCT) == 0)
    bytes.assign(out, out + size);
  tjFree(out);
  if (tj) tjDestroy(tj);
  return bytes;
}

std::vector<unsigned char> PngPicture(int w, int h, Rgb centre) {
  const std::vector<unsigned char> rgb = Pixels(w, h, centre, true);
  std::vector<unsigned char> bytes;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) return bytes;
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(w);
  ihdr.height = static_cast<uint32_t>(h);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  int err = 0;
  // SPNG_FMT_PNG takes the pixels in the layout the header declares, here 8-bit RGB, so the buffer
  // must hold exactly w * h * 3 bytes.
  if (spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    size_t size = 0;
    void* png = spng_get_png_buffer(ctx, &size, &err);
    if (png) {
      bytes.assign(static_cast<unsigned char*>(png), static_cast<unsigned char*>(png) + size);
      // spng_get_png_buffer hands ownership to the caller, and spng_ctx_free does not release it.
      std::free(png);
    }
  }
  spng_ctx_free(ctx);
  return bytes;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

std::string MakeFolder(const std::string& dir, int files, const std::string& name,
                       const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& filler) {
  // mkdir also fails when the folder exists, so dir must be new and its parent present.
  if (bytes.empty() || (mkdir(dir.c_str(), 0700) != 0)) return {};
  const std::vector<unsigned char> small = filler.empty() ? JpegPicture(64, 48, {90, 90, 90}, false) : filler;
  for (int i = 0; i < files - 1; ++i) {
    char file[32];
    // Numbering skips files / 2 to leave a gap for the named picture: with 100 files, fillers are
    // p0000 to p0049 and p0051 to p0099, and p0050.jpg sorts between them.
    std::snprintf(file, sizeof file, "/p%04d.jpg", i < files / 2 ? i : i + 1);
    if (!WriteFile(dir + file, small)) return {};
  }
  const std::string path = dir + "/" + name;
  return WriteFile(path, bytes) ? path : std::string();
}

}  // namespace openfirstpaint
