// ICO and CUR files: our own reader of the first image of the directory, a PNG through the
// PNG codec or a device-independent bitmap (1/4/8-bit palettes, 24 and 32 bits, uncompressed)
// with its transparency mask. A 32-bit image whose alpha bytes are all zero takes the mask
// instead, as icons made before alpha channels do; without a mask every pixel is shown. The
// directory's entry count is the frame count; an image whose rows the file does not hold is
// refused before any pixel is made.
#include "platform/imaging/codecs.h"

namespace plat::imaging::detail {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr size_t kDirectoryBytes = 6, kEntryBytes = 16, kInfoBytes = 40;

// The straight BGRA pixels of a bitmap entry, top row first; empty when the entry is not one
// this reader takes or the file is too short for it.
std::vector<uint8_t> DecodeBitmap(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
  if (n < kInfoBytes) return {};
  const uint32_t infoBytes = Le32(d);
  const int32_t width = static_cast<int32_t>(Le32(d + 4));
  const int32_t heights = static_cast<int32_t>(Le32(d + 8));  // the image's rows and the mask's
  const uint16_t bpp = Le16(d + 14);
  const uint32_t compression = Le32(d + 16);
  const uint32_t colorsUsed = Le32(d + 32);
  if (infoBytes < kInfoBytes || infoBytes > n || width <= 0 || heights <= 1 || compression != 0) return {};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return {};
  w = static_cast<uint32_t>(width);
  h = static_cast<uint32_t>(heights) / 2;
  if (!SizeOk(w, h) || !WholeFrameOk(w, h, 4)) return {};
  const uint64_t colors = bpp <= 8 ? (colorsUsed != 0 && colorsUsed < (1u << bpp) ? colorsUsed : 1u << bpp) : 0;
  const uint64_t rowBytes = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
  const uint64_t maskRowBytes = (static_cast<uint64_t>(w) + 31) / 32 * 4;
  const uint64_t paletteAt = infoBytes, pixelsAt = paletteAt + colors * 4, maskAt = pixelsAt + rowBytes * h;
  if (maskAt > n) return {};
  const uint8_t* palette = d + paletteAt;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  bool anyAlpha = false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = d + pixelsAt + (h - 1 - y) * rowBytes;  // the file's rows run bottom up
    uint8_t* out = &px[static_cast<size_t>(y) * w * 4];
    for (uint32_t x = 0; x < w; ++x, out += 4) {
      uint32_t index = 0;
      switch (bpp) {
        case 1: index = (s[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: index = (s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        case 8: index = s[x]; break;
        case 24: out[0] = s[x * 3], out[1] = s[x * 3 + 1], out[2] = s[x * 3 + 2], out[3] = 255; continue;
        default:
          std::memcpy(out, s + x * 4, 4);
          anyAlpha = anyAlpha || out[3] != 0;
          continue;
      }
      if (index < colors) {
        std::memcpy(out, palette + index * 4, 3);
      } else {
        out[0] = out[1] = out[2] = 0;
      }
      out[3] = 255;
    }
  }
  if (bpp == 32 && anyAlpha) return px;
  if (maskAt + maskRowBytes * h > n) {
    // No mask in the file: every pixel is shown.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
  }
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* m = d + maskAt + (h - 1 - y) * maskRowBytes;
    uint8_t* out = &px[static_cast<size_t>(y) * w * 4];
    for (uint32_t x = 0; x < w; ++x) out[x * 4 + 3] = ((m[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
  }
  return px;
}

}  // namespace

std::unique_ptr<Decoder> OpenIco(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  if (size < kDirectoryBytes + kEntryBytes) return nullptr;
  const uint16_t count = Le16(data + 4);
  if (count == 0 || kDirectoryBytes + static_cast<size_t>(count) * kEntryBytes > size) return nullptr;
  // An icon's and a cursor's entries differ only in the planes and bit count or the hot spot.
  const uint8_t* entry = data + kDirectoryBytes;
  const uint64_t bytes = Le32(entry + 8), at = Le32(entry + 12);
  if (at >= size || bytes > size - at) return nullptr;
  const uint8_t* image = data + at;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes >= sizeof kPng && std::memcmp(image, kPng, sizeof kPng) == 0) {
    std::shared_ptr<Decoder> png = OpenPng(image, static_cast<size_t>(bytes), limits);
    if (!png || png->FrameCount() == 0) return nullptr;
    return MakeDecoder(Container::Ico, count,
                       [png](uint32_t i) -> std::unique_ptr<Frame> { return i == 0 ? png->GetFrame(0) : nullptr; });
  }
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> px = DecodeBitmap(image, static_cast<size_t>(bytes), w, h);
  if (px.empty()) return nullptr;
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(px));
  return MakeDecoder(Container::Ico, count, [w, h, shared](uint32_t i) -> std::unique_ptr<Frame> {
    if (i != 0) return nullptr;
    return std::make_unique<MemoryFrame>(w, h, kFormat32bppBGRA, *shared);
  });
}

}  // namespace plat::imaging::detail
