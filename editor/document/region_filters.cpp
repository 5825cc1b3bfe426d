// Mosaic and blur of a rectangle of the document's raster, recorded as a region step.
#include "editor/document/region_filters.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/document/editor_document.h"

namespace uikit {

// A rectangle wholly outside collapses onto the border and answers false: x 150..200 in a width of
// 100 becomes 100..100. One that reaches out partly is cut, so 120..40 becomes 40..100.
bool ClampRect(RECT& r, int width, int height) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  auto clamp = [](LONG v, int hi) { return v < 0 ? 0 : v > hi ? static_cast<LONG>(hi) : v; };
  r.left = clamp(r.left, width);
  r.right = clamp(r.right, width);
  r.top = clamp(r.top, height);
  r.bottom = clamp(r.bottom, height);
  return r.right > r.left && r.bottom > r.top;
}

int RectMeanSide(const RECT& r) {
  const std::uint64_t w = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(r.right) - r.left));
  const std::uint64_t h = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(r.bottom) - r.top));
  if (w == 0 || h == 0) return 0;
  // The square root in double can be off by one for large areas, so the loops settle it in whole
  // numbers: 30×20 gives 600, and 24 stays because 576 ≤ 600 < 625.
  std::uint64_t s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(w * h)));
  while (s * s > w * h) --s;
  while ((s + 1) * (s + 1) <= w * h) ++s;
  return static_cast<int>(s);
}

}  // namespace uikit

namespace BgraImage {

// A running sum per channel moves along the line: one sample enters and one leaves. src and dst
// must not overlap, since samples behind the current one are read again when they leave, and
// radius must not be negative. Blur passes a step of 4 for a row and the row's byte length for a
// column.
void BoxBlurLine(const std::uint8_t* src, std::uint8_t* dst, int length, int step, int radius) {
  if (length <= 0) return;
  const int last = length - 1;
  const std::uint32_t div = 2u * static_cast<std::uint32_t>(radius) + 1u;
  auto at = [&](int i, int c) { return src[static_cast<std::ptrdiff_t>(i) * step + c]; };
  for (int c = 0; c < 4; ++c) {
    // The window of sample 0 holds the first sample radius + 1 times. With 10, 20, 60 and radius 1
    // the sum starts at 2·10 + 20 = 40 and gives 41/3 = 13; then 60 enters and 10 leaves, 90 gives
    // 30, and 140 gives 47.
    std::uint32_t sum = static_cast<std::uint32_t>(radius + 1) * at(0, c);
    for (int i = 1; i <= radius; ++i) sum += at(i < last ? i : last, c);
    for (int k = 0; k < length; ++k) {
      dst[static_cast<std::ptrdiff_t>(k) * step + c] = static_cast<std::uint8_t>((sum + static_cast<std::uint32_t>(radius)) / div);
      const int add = k + radius + 1 < last ? k + radius + 1 : last;
      const int sub = k - radius > 0 ? k - radius : 0;
      sum += at(add, c);
      sum -= at(sub, c);
    }
  }
}

}  // namespace BgraImage

bool CEditorDocument::Mosaic(const RECT& rect, int cell) {
  if (!raster.Valid()) return false;
  RECT r = rect;
  if (!uikit::ClampRect(r, raster.width, raster.height)) return false;
  historyLost = false;
  cell = cell < 2 ? 2 : cell > 1024 ? 1024 : cell;
  // The step is recorded before the first pixel changes, while the rectangle still holds what an
  // undo has to bring back.
  PushHistory(kRegion, &r);
  editorlog::Log(L"[Editor] 모자이크 칸 %dpx (%d,%d %dx%d)", cell, static_cast<int>(r.left), static_cast<int>(r.top),
                 static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
  const std::size_t stride = static_cast<std::size_t>(raster.stride);
  std::uint8_t* base = raster.pixels.data();
  for (LONG cy = r.top; cy < r.bottom; cy += cell) {
    const LONG cy1 = cy + cell < r.bottom ? cy + cell : r.bottom;
    for (LONG cx = r.left; cx < r.right; cx += cell) {
      const LONG cx1 = cx + cell < r.right ? cx + cell : r.right;
      const std::uint64_t n = static_cast<std::uint64_t>(cx1 - cx) * static_cast<std::uint64_t>(cy1 - cy);
      // 64 bits are needed: a cell of 1024×1024 can add up to 255·255·1048576, about 68 billion.
      std::uint64_t sum[3] = {0, 0, 0}, alpha = 0;
      for (LONG y = cy; y < cy1; ++y) {
        const std::uint8_t* p = base + static_cast<std::size_t>(y) * stride + 4u * static_cast<std::size_t>(cx);
        for (LONG x = cx; x < cx1; ++x, p += 4) {
          // Colours are weighted by alpha, so the hidden colour of a transparent pixel does not
          // tint the cell. A 200 at alpha 255 beside a 0 at alpha 0 gives 200, not 100, with alpha
          // 128.
          if (raster.hasAlpha) {
            const std::uint64_t a = p[3];
            for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
            alpha += a;
          } else {
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
          }
        }
      }
      std::uint8_t value[4];
      if (raster.hasAlpha) {
        // A wholly transparent cell has no weight to divide by and becomes transparent white.
        for (int c = 0; c < 3; ++c) value[c] = alpha == 0 ? 255 : static_cast<std::uint8_t>((sum[c] + alpha / 2) / alpha);
        value[3] = static_cast<std::uint8_t>((alpha + n / 2) / n);
      } else {
        for (int c = 0; c < 3; ++c) value[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        value[3] = 255;
      }
      for (LONG y = cy; y < cy1; ++y) {
        std::uint8_t* p = base + static_cast<std::size_t>(y) * stride + 4u * static_cast<std::size_t>(cx);
        for (LONG x = cx; x < cx1; ++x, p += 4) std::memcpy(p, value, 4);
      }
    }
  }
  ++revision;
  modified = true;
  return true;
}

bool CEditorDocument::Blur(const RECT& rect, int radius) {
  if (!raster.Valid()) return false;
  RECT r = rect;
  if (!uikit::ClampRect(r, raster.width, raster.height)) return false;
  historyLost = false;
  const int rad = radius < 1 ? 1 : radius > 256 ? 256 : radius;
  // Each of the three passes draws in samples up to rad away, so the margin is 3·rad: with radius
  // 4 a result can depend on pixels 12 away. Those outside r are read but not changed.
  RECT work{r.left - 3 * rad, r.top - 3 * rad, r.right + 3 * rad, r.bottom + 3 * rad};
  uikit::ClampRect(work, raster.width, raster.height);
  const int ww = static_cast<int>(work.right - work.left), wh = static_cast<int>(work.bottom - work.top);
  const std::size_t rowBytes = 4u * static_cast<std::size_t>(ww);
  std::vector<std::uint8_t> first, second;
  // Both buffers are had before PushHistory, so running out of memory leaves no undo step behind.
  try {
    first.resize(rowBytes * static_cast<std::size_t>(wh));
    second.resize(rowBytes * static_cast<std::size_t>(wh));
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 흐림 실패 — 메모리 부족 (%dx%d)", ww, wh);
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(raster.stride);
  for (int y = 0; y < wh; ++y) {
    const std::uint8_t* src =
        raster.pixels.data() + static_cast<std::size_t>(work.top + y) * stride + 4u * static_cast<std::size_t>(work.left);
    std::uint8_t* dst = first.data() + rowBytes * static_cast<std::size_t>(y);
    if (!raster.hasAlpha) {
      std::memcpy(dst, src, rowBytes);
      continue;
    }
    // Colours are multiplied by alpha before blurring, or the hidden colours of transparent pixels
    // would bleed into their neighbours.
    for (int x = 0; x < ww; ++x) {
      const unsigned a = src[4 * x + 3];
      for (int c = 0; c < 3; ++c) dst[4 * x + c] = static_cast<std::uint8_t>((src[4 * x + c] * a + 127) / 255);
      dst[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
  PushHistory(kRegion, &r);
  editorlog::Log(L"[Editor] 흐림 반지름 %dpx (%d,%d %dx%d)", rad, static_cast<int>(r.left), static_cast<int>(r.top),
                 static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
  // Rows go from first to second and columns back into first, so each pass ends with its result in
  // first. Three box passes come close to a Gaussian blur.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < wh; ++y) {
      BgraImage::BoxBlurLine(first.data() + rowBytes * static_cast<std::size_t>(y),
                             second.data() + rowBytes * static_cast<std::size_t>(y), ww, 4, rad);
    }
    for (int x = 0; x < ww; ++x) {
      BgraImage::BoxBlurLine(second.data() + 4u * static_cast<std::size_t>(x), first.data() + 4u * static_cast<std::size_t>(x),
                             wh, static_cast<int>(rowBytes), rad);
    }
  }
  for (LONG y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* src = first.data() + rowBytes * static_cast<std::size_t>(y - work.top) +
                              4u * static_cast<std::size_t>(r.left - work.left);
    std::uint8_t* dst = raster.pixels.data() + static_cast<std::size_t>(y) * stride + 4u * static_cast<std::size_t>(r.left);
    const int w = static_cast<int>(r.right - r.left);
    if (!raster.hasAlpha) {
      std::memcpy(dst, src, 4u * static_cast<std::size_t>(w));
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const unsigned a = src[4 * x + 3];
      if (a == 0) {
        dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = 255;
        dst[4 * x + 3] = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        // Divides the alpha out again, rounded. A 200 at alpha 128 was stored as 100 and returns
        // as (25500 + 64)/128 = 199, so a level can be lost.
        const unsigned v = (src[4 * x + c] * 255u + a / 2) / a;
        dst[4 * x + c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
      }
      dst[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
  ++revision;
  modified = true;
  return true;
}
