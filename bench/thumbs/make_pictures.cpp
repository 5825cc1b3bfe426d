// thumbs_bench_pictures DIR COUNT [WIDTH HEIGHT]
//
// Writes COUNT JPEGs (default 4000 x 3000, quality 85, 4:2:0) named p0000.jpg... into DIR,
// each with its own smooth pattern and grain; every seventh carries an EXIF orientation 6
// segment. Four threads share the work.
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a whole APP1 segment: the marker, a two-byte length, the Exif signature, then a
// little-endian TIFF block holding one entry, tag 0x0112 with the value 6.
std::vector<uint8_t> Exif6() {
  std::vector<uint8_t> app = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                              0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  // The length counts itself but not the two marker bytes: 36 bytes in all give 34. It fits the
  // low byte, so app[2] stays 0.
  app[3] = static_cast<uint8_t>(app.size() - 2);
  return app;
}

bool Write(const std::string& path, int k, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  // The seed depends on k alone, so a picture comes out the same whichever thread makes it.
  uint32_t seed = 2463534242u + static_cast<uint32_t>(k) * 7919u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const int grain = static_cast<int>(seed & 15) - 8;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      // The gradient wraps at 256 and the grain adds -8 to 7, so a sum can leave the byte range: k
      // = 7 at x = 0 gives 259 % 256 = 3, and with grain -8 the -5 is clamped to 0.
      p[0] = static_cast<uint8_t>(std::clamp((x * 255 / w + k * 37) % 256 + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp((y * 255 / h + k * 11) % 256 + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x + y) * 255 / (w + h) + k * 5) % 256 + grain, 0, 255));
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The null buffer lets TurboJPEG allocate the output, which is why tjFree releases it below.
  // Pitch 0 means rows without padding.
  const bool ok = tj && tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 85, TJFLAG_FASTDCT) == 0;
  if (tj) tjDestroy(tj);
  if (!ok) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f != nullptr;
  if (f) {
    // The first two bytes are the JPEG start marker. The EXIF segment has to follow it directly,
    // so the stream is written in two parts around it.
    written = std::fwrite(out, 1, 2, f) == 2;
    if (k % 7 == 3) {
      const std::vector<uint8_t> app = Exif6();
      written = written && std::fwrite(app.data(), 1, app.size(), f) == app.size();
    }
    written = written && std::fwrite(out + 2, 1, size - 2, f) == size - 2;
    // fclose comes first in the condition so that the file is closed even after a failed write;
    // its own result counts because buffered bytes may only reach the disk here.
    written = std::fclose(f) == 0 && written;
  }
  tjFree(out);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: thumbs_bench_pictures DIR COUNT [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  const int w = argc == 5 ? std::atoi(argv[3]) : 4000, h = argc == 5 ? std::atoi(argv[4]) : 3000;
  if (count < 1 || w < 16 || h < 16) return 2;
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The shared counter hands each index to one thread. Every thread stops at its first index
      // at or past count, so next ends above count.
      for (int k = next++; k < count; k = next++) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%04d.jpg", k);
        if (!Write(dir + name, k, w, h)) ++failed;
      }
    });
  for (auto& t : threads) t.join();
  return failed ? 1 : 0;
}
