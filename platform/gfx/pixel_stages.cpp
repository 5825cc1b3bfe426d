#include "platform/gfx/pixel_stages.h"

#include <QFloat16>
#include <algorithm>
#include <array>
#include <cmath>

namespace plat::gfx {

bool Invert(const Matrix& m, Matrix& out) {
  const double det = static_cast<double>(m.m11) * m.m22 - static_cast<double>(m.m12) * m.m21;
  if (det == 0 || !std::isfinite(det)) return false;
  const double i11 = m.m22 / det, i12 = -m.m12 / det, i21 = -m.m21 / det, i22 = m.m11 / det;
  out.m11 = static_cast<float>(i11);
  out.m12 = static_cast<float>(i12);
  out.m21 = static_cast<float>(i21);
  out.m22 = static_cast<float>(i22);
  out.dx = static_cast<float>(-(m.dx * i11 + m.dy * i21));
  out.dy = static_cast<float>(-(m.dx * i12 + m.dy * i22));
  return true;
}

namespace {

bool IsHalf(const QImage& img) { return img.format() == QImage::Format_RGBA16FPx4_Premultiplied; }

// Loads pixels as premultiplied floats in 0..1 units, order R, G, B, A.
void Load(const QImage& img, int y, int x0, int n, float* out) {
  if (IsHalf(img)) {
    const qfloat16* p = reinterpret_cast<const qfloat16*>(img.constScanLine(y)) + static_cast<size_t>(x0) * 4;
    for (int i = 0; i < n * 4; ++i) out[i] = static_cast<float>(p[i]);
    return;
  }
  const uint8_t* p = img.constScanLine(y) + static_cast<size_t>(x0) * 4;
  constexpr float k = 1.0f / 255.0f;
  for (int i = 0; i < n; ++i, p += 4, out += 4) {
    out[0] = p[2] * k;
    out[1] = p[1] * k;
    out[2] = p[0] * k;
    out[3] = p[3] * k;
  }
}

inline uint8_t To8(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

void StoreComposite(QImage& dst, int y, int x0, int n, const float* s, CompositeMode mode) {
  if (IsHalf(dst)) {
    qfloat16* d = reinterpret_cast<qfloat16*>(dst.scanLine(y)) + static_cast<size_t>(x0) * 4;
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
      if (mode == CompositeMode::SourceCopy) {
        for (int c = 0; c < 4; ++c) d[c] = qfloat16(s[c]);
        continue;
      }
      const float keep = 1.0f - s[3];
      if (keep <= 0.0f) {
        for (int c = 0; c < 4; ++c) d[c] = qfloat16(s[c]);
      } else if (s[3] > 0.0f || s[0] != 0 || s[1] != 0 || s[2] != 0) {
        for (int c = 0; c < 4; ++c) d[c] = qfloat16(s[c] + static_cast<float>(d[c]) * keep);
      }
    }
    return;
  }
  uint8_t* d = dst.scanLine(y) + static_cast<size_t>(x0) * 4;
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    float r = s[0], g = s[1], b = s[2], a = s[3];
    if (mode == CompositeMode::SourceOver && a < 1.0f) {
      const float keep = 1.0f - std::max(0.0f, a);
      constexpr float k = 1.0f / 255.0f;
      r += d[2] * k * keep;
      g += d[1] * k * keep;
      b += d[0] * k * keep;
      a += d[3] * k * keep;
    }
    const uint8_t qa = To8(a);
    d[3] = qa;
    d[2] = std::min(To8(r), qa);
    d[1] = std::min(To8(g), qa);
    d[0] = std::min(To8(b), qa);
  }
}

float TableLookup(const std::vector<float>& t, float v) {
  if (t.empty()) return v;
  if (t.size() == 1) return t[0];
  v = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(t.size() - 1);
  const size_t i = std::min(static_cast<size_t>(v), t.size() - 2);
  const float f = v - static_cast<float>(i);
  return t[i] + (t[i + 1] - t[i]) * f;
}

void RunStage(const Effect& e, float* p) {
  switch (e.kind) {
    case EffectKind::ColorMatrix: {
      float in[4] = {p[0], p[1], p[2], p[3]};
      const bool straight = e.alphaMode == EffectAlphaMode::Straight;
      if (straight) {
        if (in[3] > 0) {
          in[0] /= in[3];
          in[1] /= in[3];
          in[2] /= in[3];
        } else {
          in[0] = in[1] = in[2] = 0;
        }
      }
      float out[4];
      for (int j = 0; j < 4; ++j)
        out[j] = in[0] * e.matrix[0][j] + in[1] * e.matrix[1][j] + in[2] * e.matrix[2][j] + in[3] * e.matrix[3][j] +
                 e.matrix[4][j];
      if (e.clampOutput)
        for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
      if (straight) {
        const float a = std::max(0.0f, out[3]);
        out[0] *= a;
        out[1] *= a;
        out[2] *= a;
      }
      std::copy(out, out + 4, p);
      return;
    }
    case EffectKind::GammaTransfer:
    case EffectKind::TableTransfer: {
      const float a = p[3];
      if (a <= 0) {
        p[0] = p[1] = p[2] = 0;
        return;
      }
      for (int c = 0; c < 3; ++c) {
        const float v = p[c] / a;
        float o;
        if (e.kind == EffectKind::GammaTransfer)
          o = e.amplitude[c] * std::pow(std::max(0.0f, v), e.exponent[c]) + e.offset[c];
        else
          o = TableLookup(e.table[c], v);
        p[c] = o * a;
      }
      return;
    }
    case EffectKind::Sharpen:
    case EffectKind::Border:
      return;
  }
}

// Per-channel stages over 8-bit input become three tables of 256 straight values.
bool BuildChannelTables(const std::vector<const Effect*>& stages, std::array<std::array<float, 256>, 3>& lut) {
  for (const Effect* e : stages) {
    if (e->kind == EffectKind::ColorMatrix) {
      const auto& m = e->matrix;
      const bool diagonal = m[0][1] == 0 && m[0][2] == 0 && m[0][3] == 0 && m[1][0] == 0 && m[1][2] == 0 &&
                            m[1][3] == 0 && m[2][0] == 0 && m[2][1] == 0 && m[2][3] == 0 && m[3][0] == 0 &&
                            m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1 && m[4][0] == 0 && m[4][1] == 0 &&
                            m[4][2] == 0 && m[4][3] == 0;
      if (!diagonal || e->clampOutput) return false;
    } else if (e->kind == EffectKind::Sharpen) {
      return false;
    }
  }
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      float px[4] = {0, 0, 0, 1};
      px[c] = i / 255.0f;
      for (const Effect* e : stages) RunStage(*e, px);
      lut[c][i] = px[c];
    }
  }
  return true;
}

}  // namespace

void CompositeRows(const QImage& src, QRect srcRect, QImage& dst, QPoint dstPos, const std::vector<const Effect*>& stages,
                   CompositeMode mode, float opacity, float colourScale) {
  // Keep both rectangles inside their images.
  QRect s = srcRect & src.rect();
  QPoint d = dstPos + (s.topLeft() - srcRect.topLeft());
  QRect dr(d, s.size());
  dr &= dst.rect();
  s = QRect(s.topLeft() + (dr.topLeft() - d), dr.size());
  if (s.isEmpty()) return;
  const int n = s.width();
  std::vector<float> row(static_cast<size_t>(n) * 4);
  std::array<std::array<float, 256>, 3> lut{};
  const bool eightBit = !IsHalf(src);
  const bool useLut = eightBit && !stages.empty() && BuildChannelTables(stages, lut);
  const bool plain8 = eightBit && !IsHalf(dst) && stages.empty() && opacity == 1.0f && colourScale == 1.0f;
  for (int y = 0; y < s.height(); ++y) {
    const int sy = s.top() + y, dy = dr.top() + y;
    if (plain8) {
      const uint8_t* sp = src.constScanLine(sy) + static_cast<size_t>(s.left()) * 4;
      uint8_t* dp = dst.scanLine(dy) + static_cast<size_t>(dr.left()) * 4;
      if (mode == CompositeMode::SourceCopy) {
        std::memcpy(dp, sp, static_cast<size_t>(n) * 4);
        continue;
      }
      for (int i = 0; i < n; ++i, sp += 4, dp += 4) {
        const unsigned a = sp[3];
        if (a == 255) {
          std::memcpy(dp, sp, 4);
        } else if (a != 0 || sp[0] || sp[1] || sp[2]) {
          const unsigned keep = 255 - a;
          for (int c = 0; c < 4; ++c) dp[c] = static_cast<uint8_t>(sp[c] + (dp[c] * keep + 127) / 255);
        }
      }
      continue;
    }
    float* p = row.data();
    if (useLut) {
      const uint8_t* sp = src.constScanLine(sy) + static_cast<size_t>(s.left()) * 4;
      for (int i = 0; i < n; ++i, sp += 4, p += 4) {
        const unsigned a = sp[3];
        if (a == 255) {
          p[0] = lut[0][sp[2]];
          p[1] = lut[1][sp[1]];
          p[2] = lut[2][sp[0]];
          p[3] = 1.0f;
        } else if (a == 0) {
          p[0] = p[1] = p[2] = p[3] = 0;
        } else {
          const float af = a / 255.0f;
          auto un = [a](unsigned v) { return std::min(255u, (v * 255 + a / 2) / a); };
          p[0] = lut[0][un(sp[2])] * af;
          p[1] = lut[1][un(sp[1])] * af;
          p[2] = lut[2][un(sp[0])] * af;
          p[3] = af;
        }
      }
      p = row.data();
    } else {
      Load(src, sy, s.left(), n, p);
      if (!stages.empty())
        for (int i = 0; i < n; ++i)
          for (const Effect* e : stages) RunStage(*e, p + static_cast<size_t>(i) * 4);
    }
    if (colourScale != 1.0f || opacity != 1.0f) {
      const float cs = colourScale * opacity;
      for (int i = 0; i < n; ++i) {
        p[i * 4 + 0] *= cs;
        p[i * 4 + 1] *= cs;
        p[i * 4 + 2] *= cs;
        p[i * 4 + 3] *= opacity;
      }
    }
    StoreComposite(dst, dy, dr.left(), n, p, mode);
  }
}

bool StagesNeedNeighbours(const std::vector<const Effect*>& stages) {
  for (const Effect* e : stages)
    if (e->kind == EffectKind::Sharpen && e->sharpness > 0) return true;
  return false;
}

void ApplyNeighbourStages(QImage& img, const std::vector<const Effect*>& stages) {
  for (const Effect* e : stages) {
    if (e->kind != EffectKind::Sharpen || e->sharpness <= 0) continue;
    const int w = img.width(), h = img.height();
    if (w < 1 || h < 1) continue;
    std::vector<float> buf(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) Load(img, y, 0, w, &buf[static_cast<size_t>(y) * w * 4]);
    std::vector<float> out(static_cast<size_t>(w) * 4);
    const float amount = e->sharpness;
    for (int y = 0; y < h; ++y) {
      const int ym = std::max(0, y - 1), yp = std::min(h - 1, y + 1);
      for (int x = 0; x < w; ++x) {
        const int xm = std::max(0, x - 1), xp = std::min(w - 1, x + 1);
        auto at = [&](int xx, int yy, int c) { return buf[(static_cast<size_t>(yy) * w + xx) * 4 + c]; };
        for (int c = 0; c < 4; ++c) {
          // 3 x 3 binomial blur as the low-pass of the unsharp mask.
          const float blur = (at(xm, ym, c) + 2 * at(x, ym, c) + at(xp, ym, c) + 2 * at(xm, y, c) + 4 * at(x, y, c) +
                              2 * at(xp, y, c) + at(xm, yp, c) + 2 * at(x, yp, c) + at(xp, yp, c)) /
                             16.0f;
          const float v = at(x, y, c);
          const float diff = v - blur;
          out[static_cast<size_t>(x) * 4 + c] = std::fabs(diff) > e->threshold ? v + amount * diff : v;
        }
        float* px = &out[static_cast<size_t>(x) * 4];
        px[3] = std::clamp(px[3], 0.0f, IsHalf(img) ? 65504.0f : 1.0f);
        for (int c = 0; c < 3; ++c) px[c] = std::clamp(px[c], 0.0f, IsHalf(img) ? 65504.0f : px[3]);
      }
      if (IsHalf(img)) {
        qfloat16* d = reinterpret_cast<qfloat16*>(img.scanLine(y));
        for (int i = 0; i < w * 4; ++i) d[i] = qfloat16(out[i]);
      } else {
        uint8_t* d = img.scanLine(y);
        for (int x = 0; x < w; ++x, d += 4) {
          const float* px = &out[static_cast<size_t>(x) * 4];
          d[2] = To8(px[0]);
          d[1] = To8(px[1]);
          d[0] = To8(px[2]);
          d[3] = To8(px[3]);
        }
      }
    }
  }
}

void FillHalf(QImage& dst, const QRect& rIn, ColorF c, CompositeMode mode) {
  const QRect r = rIn & dst.rect();
  if (r.isEmpty()) return;
  const float a = c.a;
  const float s[4] = {c.r * a, c.g * a, c.b * a, a};
  const qfloat16 h[4] = {qfloat16(s[0]), qfloat16(s[1]), qfloat16(s[2]), qfloat16(s[3])};
  for (int y = r.top(); y <= r.bottom(); ++y) {
    qfloat16* d = reinterpret_cast<qfloat16*>(dst.scanLine(y)) + static_cast<size_t>(r.left()) * 4;
    if (mode == CompositeMode::SourceCopy || a >= 1.0f) {
      for (int x = 0; x < r.width(); ++x, d += 4) std::copy(h, h + 4, d);
      continue;
    }
    const float keep = 1.0f - a;
    for (int x = 0; x < r.width(); ++x, d += 4)
      for (int k = 0; k < 4; ++k) d[k] = qfloat16(s[k] + static_cast<float>(d[k]) * keep);
  }
}

void FillPatternHalf(QImage& dst, const QRect& rIn, const RectF& userRect, const Matrix& world, const QImage& tex,
                     const Matrix& brush) {
  const QRect r = rIn & dst.rect();
  Matrix toUser, toTex;
  if (r.isEmpty() || tex.isNull() || !Invert(world, toUser) || !Invert(brush, toTex)) return;
  const int tw = tex.width(), th = tex.height();
  std::vector<float> texel(4);
  std::vector<float> px(4);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      float ux, uy;
      toUser.Map(x + 0.5f, y + 0.5f, ux, uy);
      if (ux < userRect.left || ux >= userRect.right || uy < userRect.top || uy >= userRect.bottom) continue;
      float tx, ty;
      toTex.Map(ux, uy, tx, ty);
      int ix = static_cast<int>(std::floor(tx)) % tw, iy = static_cast<int>(std::floor(ty)) % th;
      if (ix < 0) ix += tw;
      if (iy < 0) iy += th;
      Load(tex, iy, ix, 1, texel.data());
      StoreComposite(dst, y, x, 1, texel.data(), CompositeMode::SourceOver);
    }
  }
}

}  // namespace plat::gfx
