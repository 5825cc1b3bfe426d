#include "platform/gfx/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat::gfx {

int ReducedBlurFactor(float sigma) { return sigma >= 8 ? std::min(8, static_cast<int>(sigma / 4)) : 1; }

void GaussianBoxWidths(float sigma, int widths[3]) {
  constexpr int n = 3;
  const double s2 = static_cast<double>(sigma) * sigma;
  int wl = static_cast<int>(std::floor(std::sqrt(12.0 * s2 / n + 1.0)));
  if (wl % 2 == 0) --wl;
  wl = std::max(1, wl);
  const int wu = wl + 2;
  const double mIdeal = (12.0 * s2 - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
  const int m = static_cast<int>(std::lround(mIdeal));
  for (int i = 0; i < n; ++i) widths[i] = i < m ? wl : wu;
}

namespace {

// One box pass over `count` pixels of 4 floats, `stride` floats apart, through `line`.
void BoxLine(float* data, int count, size_t stride, int radius, bool clamp, std::vector<float>& line) {
  if (radius <= 0 || count <= 0) return;
  const int ext = count + 2 * radius;
  line.resize(static_cast<size_t>(ext) * 4);
  for (int j = 0; j < ext; ++j) {
    int src = j - radius;
    float* d = &line[static_cast<size_t>(j) * 4];
    if (src < 0 || src >= count) {
      if (!clamp) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      src = std::clamp(src, 0, count - 1);
    }
    const float* s = data + static_cast<size_t>(src) * stride;
    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
  }
  const int width = 2 * radius + 1;
  const float inv = 1.0f / static_cast<float>(width);
  double sum[4] = {0, 0, 0, 0};
  for (int j = 0; j < width; ++j)
    for (int c = 0; c < 4; ++c) sum[c] += line[static_cast<size_t>(j) * 4 + c];
  for (int i = 0; i < count; ++i) {
    float* o = data + static_cast<size_t>(i) * stride;
    for (int c = 0; c < 4; ++c) o[c] = static_cast<float>(sum[c]) * inv;
    if (i + 1 < count) {
      const float* add = &line[static_cast<size_t>(i + width) * 4];
      const float* sub = &line[static_cast<size_t>(i) * 4];
      for (int c = 0; c < 4; ++c) sum[c] += add[c] - sub[c];
    }
  }
}

}  // namespace

namespace {
void BlurFloat(QImage& f, float sigma, bool clampEdges) {
  const int w = f.width(), h = f.height();
  int widths[3];
  GaussianBoxWidths(sigma, widths);
  std::vector<float> line;
  const size_t rowFloats = static_cast<size_t>(f.bytesPerLine()) / sizeof(float);
  float* base = reinterpret_cast<float*>(f.bits());
  for (int pass = 0; pass < 3; ++pass) {
    const int r = (widths[pass] - 1) / 2;
    for (int y = 0; y < h; ++y) BoxLine(base + static_cast<size_t>(y) * rowFloats, w, 4, r, clampEdges, line);
    for (int x = 0; x < w; ++x) BoxLine(base + static_cast<size_t>(x) * 4, h, rowFloats, r, clampEdges, line);
  }
}
}  // namespace

namespace {

// The reduced blur of an 8-bit premultiplied picture, read and written in its own bytes: the
// area average goes straight into the small float copy and the bilinear enlargement straight
// back, so no full-size float copy of the picture is made.
void ReducedBlur8(QImage& img, int k, float sigma, bool clampEdges) {
  const int w = img.width(), h = img.height();
  const int sw = (w + k - 1) / k, sh = (h + k - 1) / k;
  QImage small(sw, sh, QImage::Format_RGBA32FPx4_Premultiplied);
  if (small.isNull()) return;
  // Bytes are B, G, R, A; the float copy holds R, G, B, A.
  for (int y = 0; y < sh; ++y) {
    float* o = reinterpret_cast<float*>(small.scanLine(y));
    const int y0 = y * k, y1 = std::min(h, y0 + k);
    for (int x = 0; x < sw; ++x, o += 4) {
      const int x0 = x * k, x1 = std::min(w, x0 + k);
      uint32_t acc[4] = {0, 0, 0, 0};
      for (int yy = y0; yy < y1; ++yy) {
        const uint8_t* p = img.constScanLine(yy) + static_cast<size_t>(x0) * 4;
        for (int xx = x0; xx < x1; ++xx, p += 4) {
          acc[0] += p[2];
          acc[1] += p[1];
          acc[2] += p[0];
          acc[3] += p[3];
        }
      }
      const float inv = 1.0f / (255.0f * static_cast<float>((y1 - y0) * (x1 - x0)));
      for (int c = 0; c < 4; ++c) o[c] = static_cast<float>(acc[c]) * inv;
    }
  }
  BlurFloat(small, sigma / static_cast<float>(k), clampEdges);
  // Bilinear back to full size, sample centres aligned, edges clamped, in fixed point: the
  // small picture as 8.8 values in the picture's byte order (colour kept within alpha, which
  // the interpolation then keeps too), weights of 8 bits, columns precomputed.
  std::vector<uint32_t> fixed(static_cast<size_t>(sw) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    const float* f = reinterpret_cast<const float*>(small.constScanLine(y));
    uint32_t* o = &fixed[static_cast<size_t>(y) * sw * 4];
    for (int x = 0; x < sw; ++x, f += 4, o += 4) {
      auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 65280.0f + 0.5f); };
      const uint32_t a = q(f[3]);
      o[3] = a;
      o[2] = std::min(q(f[0]), a);
      o[1] = std::min(q(f[1]), a);
      o[0] = std::min(q(f[2]), a);
    }
  }
  std::vector<uint32_t> ix0(static_cast<size_t>(w)), ix1(static_cast<size_t>(w)), wx(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const float fx = std::clamp((x + 0.5f) / k - 0.5f, 0.0f, static_cast<float>(sw - 1));
    const int i = std::min(static_cast<int>(fx), sw - 1);
    ix0[static_cast<size_t>(x)] = static_cast<uint32_t>(i) * 4;
    ix1[static_cast<size_t>(x)] = static_cast<uint32_t>(std::min(i + 1, sw - 1)) * 4;
    wx[static_cast<size_t>(x)] = static_cast<uint32_t>((fx - static_cast<float>(i)) * 256.0f + 0.5f);
  }
  std::vector<uint32_t> row(static_cast<size_t>(sw) * 4);
  for (int y = 0; y < h; ++y) {
    const float fy = std::clamp((y + 0.5f) / k - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const int iy = std::min(static_cast<int>(fy), sh - 1), iy1 = std::min(iy + 1, sh - 1);
    const uint32_t wy = static_cast<uint32_t>((fy - static_cast<float>(iy)) * 256.0f + 0.5f);
    const uint32_t* r0 = &fixed[static_cast<size_t>(iy) * sw * 4];
    const uint32_t* r1 = &fixed[static_cast<size_t>(iy1) * sw * 4];
    for (size_t i = 0; i < row.size(); ++i) row[i] = r0[i] * (256 - wy) + r1[i] * wy;  // at most 65280 << 8
    // Whole pixels are stored, so the byte stores cannot alias the tables being read.
    uint32_t* __restrict o = reinterpret_cast<uint32_t*>(img.scanLine(y));
    const uint32_t* __restrict rw = row.data();
    const uint32_t* __restrict c0 = ix0.data();
    const uint32_t* __restrict c1 = ix1.data();
    const uint32_t* __restrict cw = wx.data();
    for (int x = 0; x < w; ++x) {
      const uint32_t* a = rw + c0[x];
      const uint32_t* b = rw + c1[x];
      const uint32_t t = cw[x], u = 256 - t;
      // At most 65280 << 16, inside 32 bits; the top byte is the 8-bit value.
      constexpr uint32_t kHalf = 1u << 23;
      const uint32_t p0 = (a[0] * u + b[0] * t + kHalf) >> 24, p1 = (a[1] * u + b[1] * t + kHalf) >> 24;
      const uint32_t p2 = (a[2] * u + b[2] * t + kHalf) >> 24, p3 = (a[3] * u + b[3] * t + kHalf) >> 24;
      o[x] = p0 | (p1 << 8) | (p2 << 16) | (p3 << 24);  // bytes B, G, R, A on this little-endian machine
    }
  }
}

}  // namespace

void GaussianBlurInPlace(QImage& img, float sigma, bool clampEdges) {
  if (img.isNull() || !(sigma > 0)) return;
  const QImage::Format original = img.format();
  const int w = img.width(), h = img.height();
  // A wide blur runs on a copy reduced by k (area average) with the deviation divided by k,
  // then is brought back to full size bilinearly: the result differs from the full-size blur
  // by far less than one 8-bit step of the smooth picture it makes.
  const int k = ReducedBlurFactor(sigma);
  if (k > 1 && w >= 2 * k && h >= 2 * k && original == QImage::Format_ARGB32_Premultiplied) {
    ReducedBlur8(img, k, sigma, clampEdges);
    return;
  }
  if (k > 1 && w >= 2 * k && h >= 2 * k) {
    const int sw = (w + k - 1) / k, sh = (h + k - 1) / k;
    QImage f = img.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
    if (f.isNull()) return;
    QImage small(sw, sh, QImage::Format_RGBA32FPx4_Premultiplied);
    if (small.isNull()) return;
    for (int y = 0; y < sh; ++y) {
      float* o = reinterpret_cast<float*>(small.scanLine(y));
      const int y0 = y * k, y1 = std::min(h, y0 + k);
      for (int x = 0; x < sw; ++x, o += 4) {
        const int x0 = x * k, x1 = std::min(w, x0 + k);
        float acc[4] = {0, 0, 0, 0};
        for (int yy = y0; yy < y1; ++yy) {
          const float* p = reinterpret_cast<const float*>(f.constScanLine(yy)) + static_cast<size_t>(x0) * 4;
          for (int xx = x0; xx < x1; ++xx, p += 4)
            for (int c = 0; c < 4; ++c) acc[c] += p[c];
        }
        const float inv = 1.0f / static_cast<float>((y1 - y0) * (x1 - x0));
        for (int c = 0; c < 4; ++c) o[c] = acc[c] * inv;
      }
    }
    BlurFloat(small, sigma / static_cast<float>(k), clampEdges);
    // Bilinear back to full size, sample centres aligned, edges clamped.
    for (int y = 0; y < h; ++y) {
      const float fy = std::clamp((y + 0.5f) / k - 0.5f, 0.0f, static_cast<float>(sh - 1));
      const int iy = std::min(static_cast<int>(fy), sh - 1), iy1 = std::min(iy + 1, sh - 1);
      const float ty = fy - iy;
      const float* r0 = reinterpret_cast<const float*>(small.constScanLine(iy));
      const float* r1 = reinterpret_cast<const float*>(small.constScanLine(iy1));
      float* o = reinterpret_cast<float*>(f.scanLine(y));
      for (int x = 0; x < w; ++x, o += 4) {
        const float fx = std::clamp((x + 0.5f) / k - 0.5f, 0.0f, static_cast<float>(sw - 1));
        const int ix = std::min(static_cast<int>(fx), sw - 1), ix1 = std::min(ix + 1, sw - 1);
        const float tx = fx - ix;
        for (int c = 0; c < 4; ++c) {
          const float a = r0[ix * 4 + c] + (r0[ix1 * 4 + c] - r0[ix * 4 + c]) * tx;
          const float b = r1[ix * 4 + c] + (r1[ix1 * 4 + c] - r1[ix * 4 + c]) * tx;
          o[c] = a + (b - a) * ty;
        }
      }
    }
    img = f.convertToFormat(original);
    return;
  }
  QImage f = img.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
  if (f.isNull()) return;
  BlurFloat(f, sigma, clampEdges);
  img = f.convertToFormat(original);
}

}  // namespace plat::gfx
