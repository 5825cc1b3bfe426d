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

void GaussianBlurInPlace(QImage& img, float sigma, bool clampEdges) {
  if (img.isNull() || !(sigma > 0)) return;
  const QImage::Format original = img.format();
  QImage f = img.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
  if (f.isNull()) return;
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
  img = f.convertToFormat(original);
}

}  // namespace plat::gfx
