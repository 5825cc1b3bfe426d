#include "core/decode/tga_rewrite.h"

#include <cstring>

namespace vrellcore {

namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }

// Image types: 1 colour-mapped, 2 true colour, 3 grey; 9, 10 and 11 the same run-length coded.
bool IsGrey(uint32_t type) { return type == 3 || type == 11; }

bool Fail(std::vector<uint8_t>& out) {
  std::vector<uint8_t>().swap(out);
  return false;
}

}  // namespace

// A 16-bit grey TGA holds a grey byte and then an alpha byte per pixel: the form GIMP writes
// for grey pictures with alpha, and the one stb_image and Pillow read. The second byte is
// alpha whatever the descriptor's alpha bits say, as those readers take it. (ImageMagick 6
// instead reads the 16 bits as 5-5-5 colour, which turns a grey ramp into colour noise.)
uint32_t TgaLibraryBytesPerPixel(uint32_t type, uint32_t depth) {
  if (IsGrey(type) && depth == 16) return 4;
  return depth == 0 ? 1 : (depth + 7) / 8;
}

bool RewriteTgaForFreeImage(const uint8_t* d, uint64_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (!d || size < 18) return false;
  const uint32_t idLen = d[0], mapType = d[1], type = d[2], depth = d[16];
  const bool rle = type == 9 || type == 10 || type == 11;
  const bool grey16 = IsGrey(type) && depth == 16;
  if (!rle && !grey16) return true;
  if (mapType > 1 || depth == 0 || depth > 32) return false;
  const uint64_t w = Le16(d + 12), h = Le16(d + 14);
  if (w == 0 || h == 0) return false;
  const uint64_t mapBytes = mapType ? uint64_t(Le16(d + 5)) * ((d[7] + 7u) / 8) : 0;
  const uint64_t head = 18ull + idLen + mapBytes;
  if (head > size) return false;
  const uint64_t inBytes = (depth + 7) / 8, outBytes = TgaLibraryBytesPerPixel(type, depth);
  // Only a colour-mapped picture keeps its map: FreeImage reads true-colour pixels straight
  // after the ID field, so a map there would be taken for pixels, and grey has no use for one.
  const bool keepMap = type == 9 && mapType == 1;
  const uint64_t outMap = keepMap ? mapBytes : 0;
  const uint64_t pixels = w * h;
  try {
    out.resize(18 + outMap + pixels * outBytes);
  } catch (...) {
    return Fail(out);
  }
  std::memcpy(out.data(), d, 18);
  out[0] = 0;  // no ID field
  out[2] = static_cast<uint8_t>(grey16 ? 2 : rle ? type - 8 : type);
  if (!keepMap) {
    out[1] = 0;
    std::memset(out.data() + 3, 0, 5);  // first entry, length and entry size
  }
  if (grey16) {
    out[16] = 32;
    out[17] = static_cast<uint8_t>((d[17] & 0x30) | 8);  // origin kept, 8 alpha bits
  }
  if (keepMap) std::memcpy(out.data() + 18, d + 18 + idLen, static_cast<size_t>(mapBytes));

  uint8_t* dst = out.data() + 18 + outMap;
  auto put = [&](const uint8_t* px, uint64_t count) {
    if (grey16) {
      for (uint64_t k = 0; k < count; ++k, dst += 4) dst[0] = dst[1] = dst[2] = px[0], dst[3] = px[1];
    } else if (inBytes == 1) {
      std::memset(dst, px[0], static_cast<size_t>(count));
      dst += count;
    } else {
      for (uint64_t k = 0; k < count; ++k, dst += inBytes) std::memcpy(dst, px, static_cast<size_t>(inBytes));
    }
  };

  if (!rle) {
    if (pixels * inBytes > size - head) return Fail(out);
    for (uint64_t i = 0; i < pixels; ++i) put(d + head + i * inBytes, 1);
    return true;
  }
  // Packets may run on across scanlines, as TGA 1.0 writers let them (TGA 2.0 asks them not
  // to, and common readers accept both); a packet past the picture's last pixel is refused.
  uint64_t pos = head, covered = 0;
  while (covered < pixels) {
    if (pos >= size) return Fail(out);
    const uint8_t packet = d[pos++];
    const uint64_t count = (packet & 0x7F) + 1ull;
    if (count > pixels - covered) return Fail(out);
    if (packet & 0x80) {
      if (inBytes > size - pos) return Fail(out);
      put(d + pos, count);
      pos += inBytes;
    } else {
      if (count * inBytes > size - pos) return Fail(out);
      for (uint64_t k = 0; k < count; ++k) put(d + pos + k * inBytes, 1);
      pos += count * inBytes;
    }
    covered += count;
  }
  return true;
}

}  // namespace vrellcore
