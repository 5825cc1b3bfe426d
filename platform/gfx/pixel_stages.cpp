/*
 * Pixels are loaded a row at a time as premultiplied R, G, B, A floats, put through the effect
 * stages, scaled, and blended into an 8-bit or half-float image. CompositeRows drives this and
 * takes a shortcut where formats and stages permit: direct byte blending, a matrix with curve
 * tables, or one table per channel. Sharpening reads neighbouring pixels, so it runs separately
 * over a whole image and the row stages pass over it. The pattern fill and the axis blit reuse the
 * same loader and blender, while the solid fill blends by itself.
 */
#include "platform/gfx/pixel_stages.h"

#include "platform/gfx/half_convert.h"

#include <QFloat16>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace plat::gfx {

// Works in double and leaves `out` untouched when the matrix is singular or its determinant is not
// finite, so callers can simply give up on false.
bool Invert(const Matrix& m, Matrix& out) {
  const double det = static_cast<double>(m.m11) * m.m22 - static_cast<double>(m.m12) * m.m21;
  if (det == 0 || !std::isfinite(det)) return false;
  const double i11 = m.m22 / det, i12 = -m.m12 / det, i21 = -m.m21 / det, i22 = m.m11 / det;
  out.m11 = static_cast<float>(i11);
  out.m12 = static_cast<float>(i12);
  out.m21 = static_cast<float>(i21);
  out.m22 = static_cast<float>(i22);
  // The inverse translation is the old one sent back through the inverse linear part: scale 2 with
  // dx 10 gives i11 = 0.5 and dx = -5. `out` must not be the same object as `m`, because m.dx is
  // read again after out.dx is written.
  out.dx = static_cast<float>(-(m.dx * i11 + m.dy * i21));
  out.dy = static_cast<float>(-(m.dx * i12 + m.dy * i22));
  return true;
}

namespace {

// Whatever is not this format is handled as four bytes per pixel, so callers must pass only 32-bit
// images besides half-float ones.
bool IsHalf(const QImage& img) { return img.format() == QImage::Format_RGBA16FPx4_Premultiplied; }

// Loads pixels as premultiplied floats in 0..1 units, order R, G, B, A.
void Load(const QImage& img, int y, int x0, int n, float* out) {
  if (IsHalf(img)) {
    HalfToFloatN(reinterpret_cast<const uint16_t*>(img.constScanLine(y)) + static_cast<size_t>(x0) * 4, out,
                 static_cast<size_t>(n) * 4);
    return;
  }
  // Exact quotients: full alpha loads as exactly 1.
  static const auto unit = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = i / 255.0f;
    return t;
  }();
  // The bytes lie in memory as B, G, R, A, hence the swapped indices below.
  const uint8_t* p = img.constScanLine(y) + static_cast<size_t>(x0) * 4;
  for (int i = 0; i < n; ++i, p += 4, out += 4) {
    out[0] = unit[p[2]];
    out[1] = unit[p[1]];
    out[2] = unit[p[0]];
    out[3] = unit[p[3]];
  }
}

// Clamps before rounding to nearest, so out-of-range floats cannot wrap: 0.5 gives 127.5 + 0.5 =
// 128, and 1.7 gives 255.
inline uint8_t To8(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Takes `n` premultiplied float pixels and writes them from x0 on row y. Half-float targets keep
// values above 1; 8-bit targets are clamped. The caller has already clipped the run, as nothing
// here checks bounds.
void StoreComposite(QImage& dst, int y, int x0, int n, const float* s, CompositeMode mode) {
  if (IsHalf(dst)) {
    uint16_t* d = reinterpret_cast<uint16_t*>(dst.scanLine(y)) + static_cast<size_t>(x0) * 4;
    const size_t count = static_cast<size_t>(n) * 4;
    if (mode == CompositeMode::SourceCopy) {
      FloatToHalfN(s, d, count);
      return;
    }
    // Kept per thread so that repeated calls, some of a single pixel, do not allocate each time.
    thread_local std::vector<float> back;
    back.resize(count);
    HalfToFloatN(d, back.data(), count);
    float* b = back.data();
    for (int i = 0; i < n; ++i, b += 4, s += 4) {
      const float keep = 1.0f - s[3];
      // Alpha of 1 or more replaces the pixel outright. Blending would subtract backdrop when
      // alpha exceeds 1, and an infinite backdrop value times zero would become NaN.
      if (keep <= 0.0f) {
        b[0] = s[0], b[1] = s[1], b[2] = s[2], b[3] = s[3];
      } else {
        b[0] = s[0] + b[0] * keep;
        b[1] = s[1] + b[1] * keep;
        b[2] = s[2] + b[2] * keep;
        b[3] = s[3] + b[3] * keep;
      }
    }
    FloatToHalfN(back.data(), d, count);
    return;
  }
  uint8_t* d = dst.scanLine(y) + static_cast<size_t>(x0) * 4;
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    float r = s[0], g = s[1], b = s[2], a = s[3];
    if (mode == CompositeMode::SourceOver && a < 1.0f) {
      // A negative alpha counts as 0 here, otherwise the backdrop would be weighted by more than
      // 1.
      const float keep = 1.0f - std::max(0.0f, a);
      constexpr float k = 1.0f / 255.0f;
      r += d[2] * k * keep;
      g += d[1] * k * keep;
      b += d[0] * k * keep;
      a += d[3] * k * keep;
    }
    // Colour is capped at the quantised alpha to keep the pixel validly premultiplied: alpha 0.5
    // stores 128, so a colour of 0.6, which rounds to 153, is stored as 128 too.
    const uint8_t qa = To8(a);
    d[3] = qa;
    d[2] = std::min(To8(r), qa);
    d[1] = std::min(To8(g), qa);
    d[0] = std::min(To8(b), qa);
  }
}

// Interpolates linearly between evenly spaced entries over 0..1. An empty table is the identity
// and a single entry a constant. With 5 entries, 0.6 becomes 2.4, which is entry 2 plus 0.4 of the
// step to entry 3.
inline __attribute__((always_inline)) float TableLookup(const std::vector<float>& t, float v) {
  if (t.empty()) return v;
  if (t.size() == 1) return t[0];
  v = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(t.size() - 1);
  // The index stops at the last but one entry so that i + 1 exists; an input of 1 then gets f = 1
  // and returns the last entry exactly.
  const size_t i = std::min(static_cast<size_t>(v), t.size() - 2);
  const float f = v - static_cast<float>(i);
  return t[i] + (t[i + 1] - t[i]) * f;
}

// Applies one stage to one premultiplied pixel in place. This is the reference path: the channel
// and curve tables are filled by calling it, so a change to the arithmetic here reaches them, but
// not the opaque shortcuts in RunStagesOnRow.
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
          // Without alpha there is no straight colour to recover; black goes in, and the matrix
          // can still produce colour through its constant row.
          in[0] = in[1] = in[2] = 0;
        }
      }
      float out[4];
      // Rows of the matrix are inputs and columns are outputs; row 4 is the constant added to each
      // output.
      for (int j = 0; j < 4; ++j)
        out[j] = in[0] * e.matrix[0][j] + in[1] * e.matrix[1][j] + in[2] * e.matrix[2][j] + in[3] * e.matrix[3][j] +
                 e.matrix[4][j];
      if (e.clampOutput)
        for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
      if (straight) {
        // Premultiplies by the alpha the matrix produced, not by the one that came in.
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
      // Avoids dividing by zero, and keeps a curve with a non-zero start from putting colour into
      // transparent pixels.
      if (a <= 0) {
        p[0] = p[1] = p[2] = 0;
        return;
      }
      for (int c = 0; c < 3; ++c) {
        // Curves act on straight colour: 0.25 at alpha 0.5 is 0.5, a power of 2 with unit
        // amplitude and no offset makes it 0.25, and 0.125 is stored.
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
    // Nothing to do for a single pixel: sharpening is done by ApplyNeighbourStages, and the rest
    // pass through unchanged.
    case EffectKind::Sharpen:
    case EffectKind::Border:
    case EffectKind::Scale:
    case EffectKind::GaussianBlur:
      return;
  }
}

// Runs the stages stage by stage over a row; rows of opaque pixels skip the
// unpremultiply and premultiply steps.
void RunStagesOnRow(const std::vector<const Effect*>& stages, float* p, int n) {
  // One pixel with alpha other than exactly 1 sends the whole row through RunStage.
  bool opaque = true;
  for (int i = 0; i < n && opaque; ++i) opaque = p[i * 4 + 3] == 1.0f;
  for (const Effect* e : stages) {
    // The alpha column must be 0, 0, 0, 1, 0, which leaves alpha at 1. That is why `opaque` stays
    // valid after this branch without another scan, and why row 3 can be added as a plain
    // constant.
    if (opaque && e->kind == EffectKind::ColorMatrix && e->matrix[0][3] == 0 && e->matrix[1][3] == 0 &&
        e->matrix[2][3] == 0 && e->matrix[3][3] == 1 && e->matrix[4][3] == 0) {
      float m[5][3];
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = e->matrix[r][c] + (r == 3 ? 0.0f : 0.0f);
      const bool clamp = e->clampOutput;
      for (int i = 0; i < n; ++i) {
        float* q = p + static_cast<size_t>(i) * 4;
        const float r = q[0], g = q[1], b = q[2];
        float o0 = r * m[0][0] + g * m[1][0] + b * m[2][0] + m[3][0] + m[4][0];
        float o1 = r * m[0][1] + g * m[1][1] + b * m[2][1] + m[3][1] + m[4][1];
        float o2 = r * m[0][2] + g * m[1][2] + b * m[2][2] + m[3][2] + m[4][2];
        if (clamp) {
          o0 = std::clamp(o0, 0.0f, 1.0f);
          o1 = std::clamp(o1, 0.0f, 1.0f);
          o2 = std::clamp(o2, 0.0f, 1.0f);
        }
        q[0] = o0, q[1] = o1, q[2] = o2;
      }
      continue;
    }
    // At alpha 1 the premultiplied and straight colours are equal, so the table applies directly
    // and alpha is not touched.
    if (opaque && e->kind == EffectKind::TableTransfer) {
      for (int i = 0; i < n; ++i) {
        float* q = p + static_cast<size_t>(i) * 4;
        q[0] = TableLookup(e->table[0], q[0]);
        q[1] = TableLookup(e->table[1], q[1]);
        q[2] = TableLookup(e->table[2], q[2]);
      }
      continue;
    }
    for (int i = 0; i < n; ++i) RunStage(*e, p + static_cast<size_t>(i) * 4);
    // A general stage may have changed alpha, so the flag is checked again. Once false it stays
    // false, which costs only speed.
    if (opaque)
      for (int i = 0; i < n && opaque; ++i) opaque = p[i * 4 + 3] == 1.0f;
  }
}

// Per-channel stages over 8-bit input become three tables of 256 straight values.
bool BuildChannelTables(const std::vector<const Effect*>& stages, std::array<std::array<float, 256>, 3>& lut) {
  // The tables are valid only if each output channel depends on its own input alone. A stage that
  // mixes channels, adds a constant or changes alpha is refused, and `lut` is then left unfilled.
  for (const Effect* e : stages) {
    if (e->kind == EffectKind::ColorMatrix) {
      const auto& m = e->matrix;
      const bool diagonal = m[0][1] == 0 && m[0][2] == 0 && m[0][3] == 0 && m[1][0] == 0 && m[1][2] == 0 &&
                            m[1][3] == 0 && m[2][0] == 0 && m[2][1] == 0 && m[2][3] == 0 && m[3][0] == 0 &&
                            m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1 && m[4][0] == 0 && m[4][1] == 0 &&
                            m[4][2] == 0 && m[4][3] == 0;
      // Clamping rules the tables out because it can act on premultiplied colour: at alpha 0.5 a
      // full channel with gain 1.5 is 0.75 and passes unclamped, whereas a table of straight
      // values would have cut 1.5 to 1.
      if (!diagonal || e->clampOutput) return false;
    } else if (e->kind == EffectKind::Sharpen) {
      return false;
    }
  }
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      // One channel is probed at a time on an opaque black pixel; the other two can stay 0 because
      // the stages do not mix channels.
      float px[4] = {0, 0, 0, 1};
      px[c] = i / 255.0f;
      for (const Effect* e : stages) RunStage(*e, px);
      lut[c][i] = px[c];
    }
  }
  return true;
}

// An 8-bit colour matrix (alpha untouched) followed by per-channel curves, over opaque
// 8-bit rows: nine lookups for the matrix, one table for the curves and the 8-bit store.
struct MatrixCurveTables {
  float part[3][3][256];                 // input channel, output channel, input value
  std::vector<uint8_t> out[3];           // curve result in 8 bits, by value * (kSteps - 1)
  // About 64 steps for each 8-bit level, so rounding the matrix result to an index loses little
  // before the curve.
  static constexpr int kSteps = 16384;
};

// Accepts optional borders, one colour matrix that leaves alpha alone, then only curves and
// borders. On false the caller must discard `t`.
bool BuildMatrixCurveTables(const std::vector<const Effect*>& stages, MatrixCurveTables& t) {
  // Border stages change no pixel here (they only decide how the edges are sampled).
  size_t first = 0;
  while (first < stages.size() && stages[first]->kind == EffectKind::Border) ++first;
  if (first == stages.size() || stages[first]->kind != EffectKind::ColorMatrix) return false;
  const Effect& m = *stages[first];
  if (m.matrix[0][3] != 0 || m.matrix[1][3] != 0 || m.matrix[2][3] != 0 || m.matrix[3][3] != 1 || m.matrix[4][3] != 0)
    return false;
  for (size_t i = first + 1; i < stages.size(); ++i)
    if (stages[i]->kind != EffectKind::TableTransfer && stages[i]->kind != EffectKind::GammaTransfer &&
        stages[i]->kind != EffectKind::Border)
      return false;
  // Splits the matrix product into per-input terms that are summed later. The alpha row and the
  // constant row go into the terms of input 0 only, so they are counted once.
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v)
        t.part[j][c][v] = v / 255.0f * m.matrix[j][c] + (j == 0 ? m.matrix[3][c] + m.matrix[4][c] : 0.0f);
  for (int c = 0; c < 3; ++c) {
    t.out[c].resize(MatrixCurveTables::kSteps);
    for (int k = 0; k < MatrixCurveTables::kSteps; ++k) {
      float px[4] = {0, 0, 0, 1};
      px[c] = k / static_cast<float>(MatrixCurveTables::kSteps - 1);
      for (size_t i = first + 1; i < stages.size(); ++i) RunStage(*stages[i], px);
      t.out[c][k] = To8(px[c]);
    }
  }
  return true;
}

// False when the row is not opaque (the general path takes it).
bool MatrixCurveRow(const MatrixCurveTables& t, const uint8_t* sp, uint8_t* dp, int n) {
  // The whole row is scanned before a byte is written, so on false the destination still holds the
  // backdrop the general path may blend with.
  for (int i = 0; i < n; ++i)
    if (sp[i * 4 + 3] != 255) return false;
  constexpr float kScale = MatrixCurveTables::kSteps - 1;
  for (int i = 0; i < n; ++i, sp += 4, dp += 4) {
    const uint8_t r = sp[2], g = sp[1], b = sp[0];
    float o[3];
    for (int c = 0; c < 3; ++c) {
      const float v = t.part[0][c][r] + t.part[1][c][g] + t.part[2][c][b];
      // Clamping bounds the index: 1 gives 16383.5, which truncates to the last entry, 16383, and
      // 0.5 gives exactly 8192.
      o[c] = std::clamp(v, 0.0f, 1.0f) * kScale + 0.5f;
    }
    dp[2] = t.out[0][static_cast<int>(o[0])];
    dp[1] = t.out[1][static_cast<int>(o[1])];
    dp[0] = t.out[2][static_cast<int>(o[2])];
    // An opaque result replaces the backdrop in either composite mode, so the mode is not needed
    // here.
    dp[3] = 255;
  }
  return true;
}

}  // namespace

// Tries the cheapest route first for each row: plain byte blending, then the curve tables, then
// channel tables or the float stages, both ending in StoreComposite. Sharpen stages have no effect
// here and must be applied beforehand.
void CompositeRows(const QImage& src, QRect srcRect, QImage& dst, QPoint dstPos, const std::vector<const Effect*>& stages,
                   CompositeMode mode, float opacity, float colourScale) {
  // Keep both rectangles inside their images.
  QRect s = srcRect & src.rect();
  // Whatever is cut off the source's left or top moves the destination by the same amount: a
  // source starting at -10 and drawn at 5 becomes one starting at 0 and drawn at 15. Clipping to
  // `dst` is then carried back to the source.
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
  // Over 8-bit input every straight value is within 0..1: power curves become tables.
  std::vector<Effect> tabled;
  std::vector<const Effect*> run = stages;
  if (eightBit && !useLut) {
    // `run` keeps pointers into this vector, so it must never reallocate while it grows.
    tabled.reserve(stages.size());
    for (size_t i = 0; i < stages.size(); ++i) {
      if (stages[i]->kind != EffectKind::GammaTransfer) continue;
      Effect t(EffectKind::TableTransfer, stages[i]->domain);
      for (int c = 0; c < 3; ++c) {
        // 4097 entries give 4096 intervals, so 0, 0.5 and 1 fall exactly on entries 0, 2048 and
        // 4096.
        t.table[c].resize(4097);
        for (int k = 0; k <= 4096; ++k)
          t.table[c][k] = stages[i]->amplitude[c] * std::pow(k / 4096.0f, stages[i]->exponent[c]) + stages[i]->offset[c];
      }
      tabled.push_back(std::move(t));
      run[i] = &tabled.back();
    }
  }
  const bool plain8 = eightBit && !IsHalf(dst) && stages.empty() && opacity == 1.0f && colourScale == 1.0f;
  std::unique_ptr<MatrixCurveTables> curves;
  // The curve tables store finished bytes, leaving no room for a half-float target, opacity or a
  // colour scale.
  if (eightBit && !useLut && !IsHalf(dst) && opacity == 1.0f && colourScale == 1.0f) {
    curves = std::make_unique<MatrixCurveTables>();
    if (!BuildMatrixCurveTables(run, *curves)) curves.reset();
  }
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
          // Colour with zero alpha is additive light and is still blended; only an all-zero pixel
          // is skipped, as it would leave the backdrop as it was.
          std::memcpy(dp, sp, 4);
        } else if (a != 0 || sp[0] || sp[1] || sp[2]) {
          const unsigned keep = 255 - a;
          // The + 127 rounds to nearest: source 100 at alpha 128 over 200 is 100 + (200 * 127 +
          // 127) / 255 = 200.
          for (int c = 0; c < 4; ++c) dp[c] = static_cast<uint8_t>(sp[c] + (dp[c] * keep + 127) / 255);
        }
      }
      continue;
    }
    // Decided row by row: one that is not fully opaque drops to the float path below while its
    // neighbours still use the tables.
    if (curves && MatrixCurveRow(*curves, src.constScanLine(sy) + static_cast<size_t>(s.left()) * 4,
                                 dst.scanLine(dy) + static_cast<size_t>(dr.left()) * 4, n))
      continue;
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
          // Recovers the straight value with rounding, since the tables are indexed by it: 64 at
          // alpha 128 is (16320 + 64) / 128 = 128. The cap keeps colour larger than its alpha
          // inside the table.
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
      if (!run.empty()) RunStagesOnRow(run, p, n);
    }
    if (colourScale != 1.0f || opacity != 1.0f) {
      // Premultiplied colour takes both factors and alpha only the opacity: scale 2 at opacity 0.5
      // leaves colour alone and halves alpha.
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

// Uses the same test by which ApplyNeighbourStages skips a stage, so false means that call would
// change nothing.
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
    // The image is overwritten row by row, so neighbours are read from this copy; otherwise the
    // row above would already be sharpened. Each further sharpen stage reloads the result of the
    // last.
    std::vector<float> buf(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) Load(img, y, 0, w, &buf[static_cast<size_t>(y) * w * 4]);
    std::vector<float> out(static_cast<size_t>(w) * 4);
    const float amount = e->sharpness;
    for (int y = 0; y < h; ++y) {
      // Neighbours beyond an edge repeat the edge pixel.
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
          // Differences up to the threshold are left alone: value 0.5 with blur 0.4, threshold
          // 0.05 and amount 2 gives 0.7, while a blur of 0.46 leaves 0.5.
          out[static_cast<size_t>(x) * 4 + c] = std::fabs(diff) > e->threshold ? v + amount * diff : v;
        }
        float* px = &out[static_cast<size_t>(x) * 4];
        // Alpha is limited before colour because 8-bit colour is then capped by it. Half-float
        // colour may exceed alpha and is held to the largest finite half.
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
    // Copying is also right for an opaque source-over, and saves reading the destination.
    if (mode == CompositeMode::SourceCopy || a >= 1.0f) {
      for (int x = 0; x < r.width(); ++x, d += 4) std::copy(h, h + 4, d);
      continue;
    }
    const float keep = 1.0f - a;
    // Blends from the float colour, not the rounded halves, so rounding happens once per channel.
    for (int x = 0; x < r.width(); ++x, d += 4)
      for (int k = 0; k < 4; ++k) d[k] = qfloat16(s[k] + static_cast<float>(d[k]) * keep);
  }
}

void FillPatternHalf(QImage& dst, const QRect& rIn, const RectF& userRect, const Matrix& world, const QImage& tex,
                     const Matrix& brush) {
  const QRect r = rIn & dst.rect();
  Matrix toUser, toTex;
  // A world or brush matrix that cannot be inverted has no mapping back to the texture, so nothing
  // is drawn.
  if (r.isEmpty() || tex.isNull() || !Invert(world, toUser) || !Invert(brush, toTex)) return;
  const int tw = tex.width(), th = tex.height();
  std::vector<float> texels(static_cast<size_t>(tw) * th * 4);
  for (int y = 0; y < th; ++y) Load(tex, y, 0, tw, &texels[static_cast<size_t>(y) * tw * 4]);
  const Matrix m = toUser.Then(toTex);  // device to texture
  auto wrap = [](int v, int n) {
    // The % operator keeps the sign of its left side, so -1 with 8 texels gives -1 and is moved to
    // 7.
    v %= n;
    return v < 0 ? v + n : v;
  };
  std::vector<float> row(static_cast<size_t>(r.width()) * 4);
  const bool separable = m.m12 == 0 && m.m21 == 0 && toUser.m12 == 0 && toUser.m21 == 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    int first = -1, last = -1;
    for (int x = r.left(); x <= r.right(); ++x) {
      float ux, uy;
      toUser.Map(x + 0.5f, y + 0.5f, ux, uy);
      float* out = &row[static_cast<size_t>(x - r.left()) * 4];
      // Pixel centres are tested against a half-open rectangle, so two rectangles sharing an edge
      // do not both paint a centre lying on it.
      if (ux < userRect.left || ux >= userRect.right || uy < userRect.top || uy >= userRect.bottom) {
        out[0] = out[1] = out[2] = out[3] = 0;
        // Without rotation or shear the inside pixels of a row form one run, so the first pixel
        // past it ends the row.
        if (separable && first >= 0) break;
        continue;
      }
      if (first < 0) first = x;
      last = x;
      float tx, ty;
      m.Map(x + 0.5f, y + 0.5f, tx, ty);
      // Rounds down, not toward zero: -0.5 must be texel -1, which wraps to the last one, or texel
      // 0 would appear twice as wide.
      const float* t = &texels[(static_cast<size_t>(wrap(static_cast<int>(std::floor(ty)), th)) * tw +
                                wrap(static_cast<int>(std::floor(tx)), tw)) *
                               4];
      out[0] = t[0], out[1] = t[1], out[2] = t[2], out[3] = t[3];
    }
    if (first < 0) continue;
    // Only first..last is composited, because `row` may hold leftovers of earlier rows outside it.
    // Zeroed pixels within it leave the destination unchanged.
    StoreComposite(dst, y, first, last - first + 1, &row[static_cast<size_t>(first - r.left()) * 4],
                   CompositeMode::SourceOver);
  }
}

void BlitHalfAxis(QImage& dst, const QImage& q, int a, int b, int c, int d, int ex, int ey, const QRect& clipIn,
                  float opacity) {
  // Pixel (i, j) of q lands on X = a*i + b*j + ex', Y = c*i + d*j + ey' (edge offsets for negative steps).
  const QRect clip = clipIn & dst.rect();
  // A negative step starts one pixel inside the far edge: with a = -1 and ex = 10, i = 0 lands on
  // 9 and i = 9 on 0.
  const int ox = ex + ((a < 0 || b < 0) ? -1 : 0), oy = ey + ((c < 0 || d < 0) ? -1 : 0);
  std::vector<float> src(static_cast<size_t>(q.width()) * 4);
  std::vector<float> seg(static_cast<size_t>(q.width()) * 4);
  for (int j = 0; j < q.height(); ++j) {
    Load(q, j, 0, q.width(), src.data());
    if (opacity != 1.0f)
      for (float& v : src) v *= opacity;
    // Axes are not swapped, so a row of `q` stays a row and can be composited in one call.
    if (b == 0 && c == 0) {
      const int y = d * j + oy;
      if (y < clip.top() || y > clip.bottom()) continue;
      // One row of q is one (possibly reversed) run of the destination row.
      int n = 0, xStart = 0;
      for (int i = 0; i < q.width(); ++i) {
        const int x = a * i + ox;
        // Steps are one pixel, so what survives clipping is contiguous and fits one run.
        if (x < clip.left() || x > clip.right()) continue;
        if (n == 0) xStart = x;
        std::copy(&src[static_cast<size_t>(i) * 4], &src[static_cast<size_t>(i) * 4 + 4], &seg[static_cast<size_t>(n) * 4]);
        ++n;
      }
      if (n == 0) continue;
      if (a < 0) {
        // Reversed: the run was gathered right to left.
        for (int k = 0; k < n / 2; ++k)
          std::swap_ranges(&seg[static_cast<size_t>(k) * 4], &seg[static_cast<size_t>(k) * 4 + 4],
                           &seg[static_cast<size_t>(n - 1 - k) * 4]);
        // xStart held the rightmost pixel, the first one gathered: 3, 2, 1, 0 gives xStart 3 and n
        // 4, so the run begins at 0.
        xStart = xStart - (n - 1);
      }
      StoreComposite(dst, y, xStart, n, seg.data(), CompositeMode::SourceOver);
      continue;
    }
    // With swapped axes a row of `q` becomes a column, so its pixels are composited one by one.
    for (int i = 0; i < q.width(); ++i) {
      const int x = a * i + b * j + ox, y = c * i + d * j + oy;
      if (!clip.contains(x, y)) continue;
      StoreComposite(dst, y, x, 1, &src[static_cast<size_t>(i) * 4], CompositeMode::SourceOver);
    }
  }
}

}  // namespace plat::gfx
