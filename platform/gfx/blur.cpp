#include "platform/gfx/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat::gfx {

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

void GaussianBlurInPlace(QImage& img, float sigma, bool clampEdges) {
  if (img.isNull() || !(sigma > 0)) return;
  const QImage::Format original = img.format();
  const int w = img.width(), h = img.height();
  // A wide blur runs on a copy reduced by k (area average) with the deviation divided by k,
  // then is brought back to full size bilinearly: the result differs from the full-size blur
  // by far less than one 8-bit step of the smooth picture it makes.
  const int k = sigma >= 8 ? std::min(8, static_cast<int>(sigma / 4)) : 1;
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
