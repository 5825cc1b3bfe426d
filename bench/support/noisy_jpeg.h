#pragma once
// A generated picture that costs a decoder about what a photo of its size does: gradients
// with per-pixel noise, so the entropy coder has work, over a checker of tiles, so the DCT
// has edges. The including target links turbojpeg.
#include <turbojpeg.h>

#include <cstddef>
#include <vector>

namespace benchsupport {

struct NoisyLook {
  int noiseMask = 31;  // noise amplitude minus one
  int tile = 40;       // checker tile side in pixels
  int quality = 90;
  int flags = TJFLAG_FASTDCT;
};

// A 4:2:0 JPEG of w x h; the same seed and look give the same bytes.
inline std::vector<unsigned char> MakeNoisyJpeg(int w, int h, unsigned seed, const NoisyLook& look = {}) {
  std::vector<unsigned char> src(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      unsigned char* p = &src[(static_cast<std::size_t>(y) * w + x) * 3];
      const int n = static_cast<int>((seed >> 16) & static_cast<unsigned>(look.noiseMask));
      p[0] = static_cast<unsigned char>((x * 255 / w + n) & 0xFF);
      p[1] = static_cast<unsigned char>((y * 255 / h + n) & 0xFF);
      p[2] = static_cast<unsigned char>(((x / look.tile) ^ (y / look.tile)) * 13 & 0xFF);
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, src.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, look.quality, look.flags);
  std::vector<unsigned char> r(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

}  // namespace benchsupport
