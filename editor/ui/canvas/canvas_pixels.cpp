// The canvas's pixel work on 32-bit B, G, R, A surfaces.
#include "editor/ui/canvas/canvas_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace canvasui {
namespace {

// Writes pixels straight into memory described by a Surface, with no drawing API in between. The
// drawing functions first cut their rectangle to the surface, since the row and pixel helpers
// beneath them index without checks of their own. AreaScale produces premultiplied pixels for
// images with alpha, which Blit then lays over the target; colours and raster pixels drawn
// directly use straight alpha and a separate blend. DrawDirect enlarges by nearest pixel and,
// below 100 %, runs AreaScale into a temporary surface followed by Blit. Blending assumes an
// opaque target and leaves it opaque.
RECT ClipTo(const Surface& s, const RECT& r) {
  RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, s.width),
         std::min<LONG>(r.bottom, s.height)};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// COLORREF keeps red in its low byte while the surface keeps blue there, so the two are swapped:
// 0xCC7A00 becomes 0xFF007ACC.
std::uint32_t Pixel(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// y must already lie inside the surface; the cast to size_t would turn a negative row into a huge
// offset.
std::uint32_t* Row(Surface& s, LONG y) { return reinterpret_cast<std::uint32_t*>(s.bits + static_cast<std::size_t>(y) * s.stride); }

// Premultiplied source over an opaque destination.
inline void Over(std::uint8_t* d, const std::uint8_t* p) {
  // Adding 127 before the division rounds to nearest. A premultiplied 64 at alpha 128 over 200
  // gives 64 + (200 * 127 + 127) / 255 = 164. No colour byte may exceed its alpha, or the sum
  // could pass 255 and wrap.
  const unsigned inv = 255u - p[3];
  for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>(p[k] + (d[k] * inv + 127) / 255);
  d[3] = 255;
}

// A straight-alpha source pixel over an opaque destination.
inline void OverStraight(std::uint8_t* d, const std::uint8_t* p) {
  // The colour is multiplied by alpha here, so 128 at alpha 128 over 200 also gives 164. Both
  // terms share one division and are rounded once.
  const unsigned a = p[3], inv = 255u - a;
  for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((p[k] * a + d[k] * inv + 127) / 255);
  d[3] = 255;
}

// x1 is exclusive. Dashes are counted from the unclipped x0, so they keep their phase when the
// line starts off the surface: from x0 = -2, pixels 0 and 1 are on and 2 to 5 off.
void HLine(Surface& s, LONG x0, LONG x1, LONG y, std::uint32_t px, bool dashed) {
  if (y < 0 || y >= s.height) return;
  std::uint32_t* row = Row(s, y);
  for (LONG x = std::max<LONG>(x0, 0); x < std::min<LONG>(x1, s.width); ++x)
    if (!dashed || ((x - x0) / 4) % 2 == 0) row[x] = px;
}

void VLine(Surface& s, LONG x, LONG y0, LONG y1, std::uint32_t px, bool dashed) {
  if (x < 0 || x >= s.width) return;
  for (LONG y = std::max<LONG>(y0, 0); y < std::min<LONG>(y1, s.height); ++y)
    if (!dashed || ((y - y0) / 4) % 2 == 0) Row(s, y)[x] = px;
}

// Right and bottom are exclusive, hence the - 1 for the far edges. Each edge is clipped on its
// own, so a side outside the surface vanishes instead of being drawn along the border.
void Outline(Surface& s, const RECT& r, COLORREF color, bool dashed) {
  if (r.right <= r.left || r.bottom <= r.top || !s.bits) return;
  const std::uint32_t px = Pixel(color);
  HLine(s, r.left, r.right, r.top, px, dashed);
  HLine(s, r.left, r.right, r.bottom - 1, px, dashed);
  VLine(s, r.left, r.top, r.bottom, px, dashed);
  VLine(s, r.right - 1, r.top, r.bottom, px, dashed);
}

}  // namespace

void Fill(Surface& s, const RECT& r, COLORREF color) {
  if (!s.bits) return;
  const RECT c = ClipTo(s, r);
  const std::uint32_t px = Pixel(color);
  for (LONG y = c.top; y < c.bottom; ++y) std::fill(Row(s, y) + c.left, Row(s, y) + c.right, px);
}

void FillBlend(Surface& s, const RECT& r, COLORREF color, std::uint8_t alpha) {
  if (!s.bits) return;
  const RECT c = ClipTo(s, r);
  // Stored in the surface's byte order so that the raster's blend can be reused. Alpha 0 leaves
  // the colours as they are and 255 replaces them.
  const std::uint8_t p[4] = {GetBValue(color), GetGValue(color), GetRValue(color), alpha};
  for (LONG y = c.top; y < c.bottom; ++y) {
    std::uint8_t* row = s.bits + static_cast<std::size_t>(y) * s.stride;
    for (LONG x = c.left; x < c.right; ++x) OverStraight(row + x * 4, p);
  }
}

void Frame(Surface& s, const RECT& r, COLORREF color) { Outline(s, r, color, false); }
void DashedFrame(Surface& s, const RECT& r, COLORREF color) { Outline(s, r, color, true); }

void Checkerboard(Surface& s, const RECT& r, COLORREF a, COLORREF b) {
  if (!s.bits) return;
  const RECT c = ClipTo(s, r);
  const std::uint32_t pa = Pixel(a), pb = Pixel(b);
  for (LONG y = c.top; y < c.bottom; ++y) {
    std::uint32_t* row = Row(s, y);
    // Cells are counted from the surface's corner and not from r, so the pattern stands still
    // while the picture scrolls over it. Pixel (20, 5) is in cell (1, 0), an odd sum, and takes b.
    for (LONG x = c.left; x < c.right; ++x) row[x] = (((x / 16) + (y / 16)) % 2 == 0) ? pa : pb;
  }
}

// Each output pixel is the mean of a box of source pixels. The column spans are worked out once,
// then every output row sums its source rows into acc and divides. Nothing is written to out when
// the arguments are refused.
bool AreaScale(const SBgraImage& image, const RECT& src, Surface& out) {
  if (!image.Valid() || !out.bits || out.width <= 0 || out.height <= 0) return false;
  if (src.left < 0 || src.top < 0 || src.right > image.width || src.bottom > image.height || src.right <= src.left ||
      src.bottom <= src.top)
    return false;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  const int dw = out.width, dh = out.height;
  // The source columns of each output column: [x0, x1), at least one.
  std::vector<int> x0(static_cast<std::size_t>(dw)), x1(static_cast<std::size_t>(dw));
  // Neighbouring spans share their boundary, so shrinking counts each source column once: 5
  // columns onto 2 give [0, 2) and [2, 5). When out is wider than src a span can come out empty
  // and is widened to one column. The products are 64-bit to avoid overflow.
  for (int x = 0; x < dw; ++x) {
    int a = src.left + static_cast<int>(static_cast<long long>(x) * sw / dw);
    int b = src.left + static_cast<int>(static_cast<long long>(x + 1) * sw / dw);
    a = std::min(a, static_cast<int>(src.right) - 1);
    x0[static_cast<std::size_t>(x)] = a;
    x1[static_cast<std::size_t>(x)] = std::max(b, a + 1);
  }
  // Four sums per output pixel. A 32-bit sum holds 16,843,009 samples of 255, which bounds the
  // source pixels one output pixel may cover.
  std::vector<std::uint32_t> acc(static_cast<std::size_t>(dw) * 4);
  const bool alpha = image.hasAlpha;
  for (int y = 0; y < dh; ++y) {
    int y0 = src.top + static_cast<int>(static_cast<long long>(y) * sh / dh);
    int y1 = src.top + static_cast<int>(static_cast<long long>(y + 1) * sh / dh);
    y0 = std::min(y0, static_cast<int>(src.bottom) - 1);
    y1 = std::max(y1, y0 + 1);
    std::fill(acc.begin(), acc.end(), 0u);
    for (int sy = y0; sy < y1; ++sy) {
      const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(sy) * image.stride;
      for (int x = 0; x < dw; ++x) {
        std::uint32_t* a = &acc[static_cast<std::size_t>(x) * 4];
        for (int sx = x0[static_cast<std::size_t>(x)]; sx < x1[static_cast<std::size_t>(x)]; ++sx) {
          const std::uint8_t* p = row + static_cast<std::size_t>(sx) * 4;
          // Colours are weighted by alpha before averaging, so the hidden colour of transparent
          // pixels does not bleed in. An opaque white pixel and a fully transparent one give 128
          // at alpha 128, which is still white at half strength.
          if (alpha) {
            const unsigned pa = p[3];
            a[0] += (p[0] * pa + 127) / 255;
            a[1] += (p[1] * pa + 127) / 255;
            a[2] += (p[2] * pa + 127) / 255;
            a[3] += pa;
          } else {
            a[0] += p[0];
            a[1] += p[1];
            a[2] += p[2];
          }
        }
      }
    }
    std::uint8_t* o = out.bits + static_cast<std::size_t>(y) * out.stride;
    for (int x = 0; x < dw; ++x) {
      // The number of source pixels in the box; both spans hold at least one, so it cannot be
      // zero. Half of it is added below to round to nearest.
      const std::uint32_t n = static_cast<std::uint32_t>((x1[static_cast<std::size_t>(x)] - x0[static_cast<std::size_t>(x)]) * (y1 - y0));
      const std::uint32_t* a = &acc[static_cast<std::size_t>(x) * 4];
      for (int k = 0; k < 3; ++k) o[x * 4 + k] = static_cast<std::uint8_t>((a[k] + n / 2) / n);
      o[x * 4 + 3] = alpha ? static_cast<std::uint8_t>((a[3] + n / 2) / n) : 255;
    }
  }
  return true;
}

// part is what gets written: dst cut to both the surface and clip. src and dst are expected as
// MapVisibleRect pairs them.
void DrawDirect(Surface& s, const SBgraImage& image, POINT origin, float zoom, const RECT& src, const RECT& dst,
                const RECT& clip) {
  if (!s.bits || !image.Valid() || !(zoom > 0)) return;
  RECT part = ClipTo(s, dst);
  part = RECT{std::max(part.left, clip.left), std::max(part.top, clip.top), std::min(part.right, clip.right),
              std::min(part.bottom, clip.bottom)};
  if (part.right <= part.left || part.bottom <= part.top) return;
  if (zoom < 1.0f) {
    // Made smaller: smoothed, as the scaled copy would be.
    Surface tmp;
    // The temporary surface covers the whole of dst even when part is smaller, because the scale
    // follows from src against dst. Blit then takes part out of it at the matching offset.
    tmp.width = dst.right - dst.left;
    tmp.height = dst.bottom - dst.top;
    tmp.stride = tmp.width * 4;
    std::vector<std::uint8_t> buffer;
    try {
      buffer.resize(static_cast<std::size_t>(tmp.stride) * static_cast<std::size_t>(tmp.height));
    } catch (...) {
      // Out of memory leaves the surface as it was, with what was painted beneath still showing.
      return;
    }
    tmp.bits = buffer.data();
    if (!AreaScale(image, src, tmp)) return;
    Blit(s, part, tmp, POINT{part.left - dst.left, part.top - dst.top}, image.hasAlpha);
    return;
  }
  const double z = zoom;
  // The source column of each target column is the same for every row, so it is computed once. The
  // clamp keeps rounding from reading outside src.
  std::vector<int> column(static_cast<std::size_t>(part.right - part.left));
  for (LONG x = part.left; x < part.right; ++x) {
    const int ix = static_cast<int>(std::floor((x - origin.x) / z));
    column[static_cast<std::size_t>(x - part.left)] = std::clamp(ix, static_cast<int>(src.left), static_cast<int>(src.right) - 1);
  }
  for (LONG y = part.top; y < part.bottom; ++y) {
    const int iy = std::clamp(static_cast<int>(std::floor((y - origin.y) / z)), static_cast<int>(src.top),
                              static_cast<int>(src.bottom) - 1);
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(iy) * image.stride;
    std::uint8_t* d = s.bits + static_cast<std::size_t>(y) * s.stride;
    if (image.hasAlpha) {
      for (LONG x = part.left; x < part.right; ++x)
        OverStraight(d + x * 4, row + static_cast<std::size_t>(column[static_cast<std::size_t>(x - part.left)]) * 4);
    } else {
      std::uint32_t* d32 = reinterpret_cast<std::uint32_t*>(d);
      for (LONG x = part.left; x < part.right; ++x) {
        std::uint32_t px;
        std::memcpy(&px, row + static_cast<std::size_t>(column[static_cast<std::size_t>(x - part.left)]) * 4, 4);
        // The fourth byte of a raster without alpha is not relied on; it is forced to 255 to keep
        // the surface opaque.
        d32[x] = px | 0xFF000000u;
      }
    }
  }
}

void Blit(Surface& s, const RECT& part, const Surface& copy, POINT from, bool alpha) {
  if (!s.bits || !copy.bits) return;
  RECT c = ClipTo(s, part);
  // Keep the source inside the copy.
  const LONG sx = from.x + (c.left - part.left), sy = from.y + (c.top - part.top);
  if (sx < 0 || sy < 0) return;
  const LONG w = std::min<LONG>(c.right - c.left, copy.width - sx), h = std::min<LONG>(c.bottom - c.top, copy.height - sy);
  if (w <= 0 || h <= 0) return;
  for (LONG y = 0; y < h; ++y) {
    const std::uint8_t* p = copy.bits + static_cast<std::size_t>(sy + y) * copy.stride + static_cast<std::size_t>(sx) * 4;
    std::uint8_t* d = s.bits + static_cast<std::size_t>(c.top + y) * s.stride + static_cast<std::size_t>(c.left) * 4;
    if (alpha) {
      for (LONG x = 0; x < w; ++x) Over(d + x * 4, p + x * 4);
    } else {
      // Plain rows are copied with their alpha byte, so the copy must already be opaque, as
      // AreaScale leaves it for images without alpha. The two surfaces must not overlap.
      std::memcpy(d, p, static_cast<std::size_t>(w) * 4);
    }
  }
}

}  // namespace canvasui
