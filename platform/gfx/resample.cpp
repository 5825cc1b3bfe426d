#include "platform/gfx/resample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/gfx/half_convert.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/processors.h"

namespace plat::gfx {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs fn(begin, end) over 0..n in a few bands on the band pool (all done before return):
// a one-off pre-scale of a large picture should not hold the frame for long.
template <typename Fn>
void ParallelBands(int n, Fn&& fn) {
  const unsigned hw = plat::HardwareThreads();
  const int bands = std::min<int>(std::min(8u, hw), std::max(1, n / 64));
  if (bands <= 1) {
    fn(0, n);
    return;
  }
  const int per = (n + bands - 1) / bands;
  plat::RunBands(static_cast<size_t>(bands), [&fn, n, per](size_t b) {
    const int lo = static_cast<int>(b) * per, hi = std::min(n, lo + per);
    if (lo < hi) fn(lo, hi);
  });
}

// acc[0..3] += w * s[0..3]: the four channels of one pixel at once. Each lane does the same
// multiply and add as the plain loop, so the sums are the same to the last bit.
inline void MulAdd4(float* acc, float w, const float* s) {
#if defined(__SSE2__)
  _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), _mm_mul_ps(_mm_set1_ps(w), _mm_loadu_ps(s))));
#else
  for (int c = 0; c < 4; ++c) acc[c] += w * s[c];
#endif
}

// a[0..3] += r[0..3].
inline void Add4(float* a, const float* r) {
#if defined(__SSE2__)
  _mm_storeu_ps(a, _mm_add_ps(_mm_loadu_ps(a), _mm_loadu_ps(r)));
#else
  for (int c = 0; c < 4; ++c) a[c] += r[c];
#endif
}

// acc[0..n) += w * s[0..n), four lanes at a time where the target allows.
inline void MulAddRow(float* acc, float w, const float* s, size_t n) {
  size_t q = 0;
#if defined(__SSE2__)
  const __m128 wv = _mm_set1_ps(w);
  for (; q + 4 <= n; q += 4)
    _mm_storeu_ps(acc + q, _mm_add_ps(_mm_loadu_ps(acc + q), _mm_mul_ps(wv, _mm_loadu_ps(s + q))));
#endif
  for (; q < n; ++q) acc[q] += w * s[q];
}

double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}

double Lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double px = kPi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Taps of one output axis: for each output index a start and `width` weights.
struct Taps {
  int width = 0;
  std::vector<int> start;
  std::vector<float> weights;  // count * width
  int minSrc = 0, maxSrc = -1; // source range touched
};

Taps BuildTaps(const AxisMap& m, ResampleKernel kernel) {
  Taps t;
  const double scale = 1.0 / m.step;  // output pixels per source pixel
  double support = 0.5;
  double filterScale = 1.0;  // kernel argument scale
  double (*fn)(double) = nullptr;
  switch (kernel) {
    case ResampleKernel::Nearest: support = 0.5; break;
    case ResampleKernel::Linear: support = 1.0; break;
    case ResampleKernel::CatmullRom: support = 2.0; fn = CatmullRom; break;
    case ResampleKernel::HighQuality:
      if (scale < 1.0) {
        filterScale = scale;
        support = 3.0 / scale;
        fn = Lanczos3;
      } else {
        support = 2.0;
        fn = CatmullRom;
      }
      break;
  }
  t.width = static_cast<int>(std::ceil(support * 2)) + 1;
  t.start.resize(m.count);
  t.weights.assign(static_cast<size_t>(m.count) * t.width, 0.0f);
  t.minSrc = m.srcEnd;
  t.maxSrc = m.srcBegin - 1;
  std::vector<double> w(t.width);
  for (int i = 0; i < m.count; ++i) {
    const double c = m.first + i * m.step;  // continuous source coordinate
    const double centre = c - 0.5;          // in source pixel indices
    if (kernel == ResampleKernel::Nearest) {
      int j = static_cast<int>(std::floor(c));
      j = std::clamp(j, m.srcBegin, m.srcEnd - 1);
      t.start[i] = j;
      t.weights[static_cast<size_t>(i) * t.width] = 1.0f;
      t.minSrc = std::min(t.minSrc, j);
      t.maxSrc = std::max(t.maxSrc, j);
      continue;
    }
    int j0 = static_cast<int>(std::floor(centre - support)) + 1;
    if (kernel == ResampleKernel::Linear) j0 = static_cast<int>(std::floor(centre));
    double sum = 0;
    for (int k = 0; k < t.width; ++k) {
      const double d = (j0 + k) - centre;
      double v;
      if (kernel == ResampleKernel::Linear) v = std::max(0.0, 1.0 - std::fabs(d));
      else v = fn(d * filterScale);
      w[k] = v;
      sum += v;
    }
    if (sum == 0) sum = 1;
    // Fold taps outside the usable range onto its edges (edge clamp).
    int lo = std::clamp(j0, m.srcBegin, m.srcEnd - 1);
    int hi = std::clamp(j0 + t.width - 1, m.srcBegin, m.srcEnd - 1);
    int first = lo;
    if (hi - lo + 1 > t.width) hi = lo + t.width - 1;
    t.start[i] = first;
    float* out = &t.weights[static_cast<size_t>(i) * t.width];
    for (int k = 0; k < t.width; ++k) {
      int j = std::clamp(j0 + k, m.srcBegin, m.srcEnd - 1);
      int slot = j - first;
      if (slot < 0) slot = 0;
      if (slot >= t.width) slot = t.width - 1;
      out[slot] += static_cast<float>(w[k] / sum);
    }
    t.minSrc = std::min(t.minSrc, first);
    t.maxSrc = std::max(t.maxSrc, std::min(first + t.width - 1, m.srcEnd - 1));
  }
  return t;
}

// n 8-bit premultiplied pixels (memory B, G, R, A) as floats in the order R, G, B, A.
void LoadPixels8(const uint8_t* p, int n, float* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x < n; ++x, p += 4, out += 4) {
    int packed;
    std::memcpy(&packed, p, 4);
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
    const __m128 bgra = _mm_cvtepi32_ps(wide);
    _mm_storeu_ps(out, _mm_shuffle_ps(bgra, bgra, _MM_SHUFFLE(3, 0, 1, 2)));
  }
  return;
#endif
  for (int x = 0; x < n; ++x, p += 4, out += 4) {
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = p[3];
  }
}

// Loads source row y (pixels xBegin..xEnd) as premultiplied floats.
void LoadRow(const PixelPlane& src, int y, int xBegin, int xEnd, float* out) {
  if (src.half) {
    const uint16_t* p = reinterpret_cast<const uint16_t*>(src.Row(y)) + static_cast<size_t>(xBegin) * 4;
    HalfToFloatN(p, out, static_cast<size_t>(xEnd - xBegin) * 4);
    return;
  }
  LoadPixels8(src.Row(y) + static_cast<size_t>(xBegin) * 4, xEnd - xBegin, out);
}

// n float pixels (R, G, B, A) as 8-bit premultiplied ones (memory B, G, R, A): alpha clamped
// to 0..255, each colour to 0..alpha, rounded half up.
void StorePixels8(uint8_t* p, const float* in, int n) {
#if defined(__SSE2__)
  // The same clamps and rounding as below, one pixel's four channels at once; the alpha
  // lane clamps to itself, so it rounds like the alpha byte.
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  for (int i = 0; i < n; ++i, p += 4, in += 4) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_set1_ps(in[3]), zero), top);
    const __m128 rgba = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in), zero), a);
    const __m128 bgra = _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i q = _mm_cvttps_epi32(_mm_add_ps(bgra, half));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
    const int packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(p, &packed, 4);
  }
  return;
#endif
  for (int i = 0; i < n; ++i, p += 4, in += 4) {
    const float a = std::clamp(in[3], 0.0f, 255.0f);
    auto q = [a](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, a) + 0.5f); };
    p[3] = static_cast<uint8_t>(a + 0.5f);
    p[2] = q(in[0]);
    p[1] = q(in[1]);
    p[0] = q(in[2]);
  }
}

// n float pixels into row y; half floats are clamped below at 0 (in `in` itself).
void StoreRow(const PixelPlane& dst, int y, float* in, int n) {
  if (dst.half) {
    for (int i = 0; i < n * 4; ++i) in[i] = std::max(0.0f, in[i]);
    FloatToHalfN(in, reinterpret_cast<uint16_t*>(dst.Row(y)), static_cast<size_t>(n) * 4);
    return;
  }
  StorePixels8(dst.Row(y), in, n);
}

// The horizontal pass of one row: out[i] = the sum over k of weight k of output i times the
// row's pixel start[i] + k (`line` holds the pixels from tx.minSrc on), added in the order of
// k. Four outputs at a time where the target allows: each sum is a chain of dependent adds,
// and four chains side by side keep the core busy while each waits for its last add. Each
// output's adds are those of the plain loop, in its order, so the sums are the same bits.
void HorizontalPass(const Taps& tx, const float* line, int count, float* out) {
  const auto taps = [&](int i) { return std::min(tx.width, tx.maxSrc + 1 - tx.start[i]); };
  const auto pixels = [&](int i) { return line + static_cast<size_t>(tx.start[i] - tx.minSrc) * 4; };
  const auto weights = [&](int i) { return &tx.weights[static_cast<size_t>(i) * tx.width]; };
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4, out += 16) {
    const int n = taps(i);
    if (taps(i + 1) != n || taps(i + 2) != n || taps(i + 3) != n) break;
    const float *s0 = pixels(i), *s1 = pixels(i + 1), *s2 = pixels(i + 2), *s3 = pixels(i + 3);
    const float *w0 = weights(i), *w1 = weights(i + 1), *w2 = weights(i + 2), *w3 = weights(i + 3);
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    for (int k = 0; k < n; ++k) {
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(w0[k]), _mm_loadu_ps(s0 + 4 * k)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_set1_ps(w1[k]), _mm_loadu_ps(s1 + 4 * k)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_set1_ps(w2[k]), _mm_loadu_ps(s2 + 4 * k)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_set1_ps(w3[k]), _mm_loadu_ps(s3 + 4 * k)));
    }
    _mm_storeu_ps(out, a0);
    _mm_storeu_ps(out + 4, a1);
    _mm_storeu_ps(out + 8, a2);
    _mm_storeu_ps(out + 12, a3);
  }
#endif
  for (; i < count; ++i, out += 4) {
    const float* w = weights(i);
    const float* s = pixels(i);
    const int n = taps(i);
    float a[4] = {0, 0, 0, 0};
    for (int k = 0; k < n; ++k, s += 4) MulAdd4(a, w[k], s);
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
    out[3] = a[3];
  }
}

// Sums of blocks of 8-bit pixels fit 16 bits up to this many pixels a block.
constexpr int kMaxBlock16 = 257;

// Block averages of an 8-bit picture in whole numbers: each block's sums, taken row by row as
// 16-bit lanes, are the floats the general path adds (every partial sum is a whole number
// below 2^24, so exact in either), and the average, clamp and rounding are its very sums.
// One output row of w blocks, from source row y and source column x, into `out`; `columns`
// holds w * f * 4 lanes, `acc` w * 4 floats.
void ReduceRow8(const PixelPlane& src, int x, int y, int f, int g, int w, uint16_t* columns, float* acc, uint8_t* out) {
  const size_t lanes = static_cast<size_t>(w) * f * 4;  // the channels of a block row's pixels
  const float norm = 1.0f / (f * g);
  std::fill(columns, columns + lanes, uint16_t(0));
  for (int k = 0; k < g; ++k) {
    const uint8_t* p = src.Row(y + k) + static_cast<size_t>(x) * 4;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= lanes; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i* c = reinterpret_cast<__m128i*>(columns + i);
      _mm_storeu_si128(c, _mm_add_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(bytes, zero)));
      _mm_storeu_si128(c + 1, _mm_add_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; i < lanes; ++i) columns[i] = static_cast<uint16_t>(columns[i] + p[i]);
  }
  // Memory B, G, R, A -> R, G, B, A, the order StorePixels8 takes.
  const uint16_t* c = columns;
  for (int ox = 0; ox < w; ++ox) {
    uint32_t b = 0, gr = 0, r = 0, a = 0;
    for (int j = 0; j < f; ++j, c += 4) {
      b += c[0];
      gr += c[1];
      r += c[2];
      a += c[3];
    }
    float* o = &acc[static_cast<size_t>(ox) * 4];
    o[0] = static_cast<float>(r) * norm;
    o[1] = static_cast<float>(gr) * norm;
    o[2] = static_cast<float>(b) * norm;
    o[3] = static_cast<float>(a) * norm;
  }
  StorePixels8(out, acc, w);
}

// Whether ReduceRow8 serves blocks of f x g pixels of `src`.
bool ReducesInWholeNumbers(const PixelPlane& src, int f, int g) { return !src.half && f * g <= kMaxBlock16; }

// Averages f x g source blocks (the fast first step of a large reduction) in floats, for the
// pictures ReduceRow8 does not serve.
// The reduced picture's rows go to `pixels`, which `out` then describes.
void BoxReduce(const PixelPlane& src, int x0, int y0, int x1, int y1, int f, int g, std::vector<uint8_t>& pixels,
               PixelPlane& out) {
  const int w = (x1 - x0) / f, h = (y1 - y0) / g;
  out.width = std::max(1, w);
  out.height = std::max(1, h);
  out.half = src.half;
  out.stride = static_cast<size_t>(out.width) * (src.half ? 8 : 4);
  pixels.assign(out.stride * out.height, 0);
  out.bits = pixels.data();
  const float norm = 1.0f / (f * g);
  ParallelBands(h, [&](int h0, int h1) {
    std::vector<float> acc(static_cast<size_t>(w) * 4), row(static_cast<size_t>(x1 - x0) * 4);
    for (int oy = h0; oy < h1; ++oy) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (int k = 0; k < g; ++k) {
        LoadRow(src, y0 + oy * g + k, x0, x0 + w * f, row.data());
        const float* r = row.data();
        for (int ox = 0; ox < w; ++ox) {
          float* a = &acc[static_cast<size_t>(ox) * 4];
          for (int j = 0; j < f; ++j, r += 4) Add4(a, r);
        }
      }
      for (float& v : acc) v *= norm;
      StoreRow(out, oy, acc.data(), w);
    }
  });
}

bool ResampleInto(const PixelPlane& srcIn, const AxisMap& mxIn, const AxisMap& myIn, ResampleKernel kernel,
                  const PixelPlane& dst) {
  if (mxIn.count <= 0 || myIn.count <= 0 || mxIn.srcEnd <= mxIn.srcBegin || myIn.srcEnd <= myIn.srcBegin) return false;
  if (dst.width != mxIn.count || dst.height != myIn.count || dst.half != srcIn.half) return false;
  AxisMap mx = mxIn, my = myIn;
  const PixelPlane* src = &srcIn;
  std::vector<uint8_t> reducedPixels;
  PixelPlane reduced;
  // An 8-bit picture's blocks are averaged as the horizontal pass reads each reduced row, so
  // the reduction is never held whole: no pass over memory and no pages faulted in for it.
  struct Blocks {
    bool inline8 = false;
    int x0 = 0, y0 = 0, f = 1, g = 1;
  } blocks;
  if (kernel == ResampleKernel::HighQuality) {
    // Reduce by whole factors first so that the windowed kernel stays short.
    const int f = mx.step >= 2.0 ? static_cast<int>(std::floor(mx.step)) : 1;
    const int g = my.step >= 2.0 ? static_cast<int>(std::floor(my.step)) : 1;
    if ((f > 1 || g > 1) && (mx.srcEnd - mx.srcBegin) >= f && (my.srcEnd - my.srcBegin) >= g) {
      // Only the part the output needs, on whole blocks of the original region.
      const double needX0 = mx.first - 3.0 * mx.step - mx.step, needX1 = mx.first + mx.count * mx.step + 4.0 * mx.step;
      const double needY0 = my.first - 3.0 * my.step - my.step, needY1 = my.first + my.count * my.step + 4.0 * my.step;
      int bx0 = mx.srcBegin + std::max(0, static_cast<int>(std::floor((needX0 - mx.srcBegin) / f))) * f;
      int by0 = my.srcBegin + std::max(0, static_cast<int>(std::floor((needY0 - my.srcBegin) / g))) * g;
      int bx1 = std::min(mx.srcEnd, static_cast<int>(std::ceil(needX1)));
      int by1 = std::min(my.srcEnd, static_cast<int>(std::ceil(needY1)));
      bx1 = bx0 + std::max(1, (bx1 - bx0) / f) * f;
      by1 = by0 + std::max(1, (by1 - by0) / g) * g;
      bx1 = std::min(bx1, bx0 + ((mx.srcEnd - bx0) / f) * f);
      by1 = std::min(by1, by0 + ((my.srcEnd - by0) / g) * g);
      if (bx1 > bx0 && by1 > by0) {
        blocks = {ReducesInWholeNumbers(srcIn, f, g), bx0, by0, f, g};
        if (!blocks.inline8) {
          BoxReduce(srcIn, bx0, by0, bx1, by1, f, g, reducedPixels, reduced);
          src = &reduced;
        }
        mx.first = (mx.first - bx0) / f;
        mx.step /= f;
        mx.srcBegin = 0;
        mx.srcEnd = (bx1 - bx0) / f;
        my.first = (my.first - by0) / g;
        my.step /= g;
        my.srcBegin = 0;
        my.srcEnd = (by1 - by0) / g;
      }
    }
  }
  const Taps tx = BuildTaps(mx, kernel);
  const Taps ty = BuildTaps(my, kernel);
  if (tx.maxSrc < tx.minSrc || ty.maxSrc < ty.minSrc) return false;
  const int srcW = tx.maxSrc - tx.minSrc + 1;
  const size_t rowFloats = static_cast<size_t>(mx.count) * 4;
  // Each band of output rows makes the horizontal pass of the source rows it reads as it
  // reaches them, into a ring of as many rows as one output row reads: the rows stay in the
  // cache between the passes, and no buffer of the whole pass is faulted in. A row two bands
  // read is made by both (a kernel's width of rows a band), and a row no output reads with a
  // weight (sampling kernels skip most of a reduction) is never made.
  ParallelBands(my.count, [&](int j0, int j1) {
    const int ringRows = ty.width;
    std::vector<float> ring(static_cast<size_t>(ringRows) * rowFloats), line(static_cast<size_t>(srcW) * 4),
        acc(rowFloats);
    std::vector<int> held(static_cast<size_t>(ringRows), -1);  // the source row each ring slot holds
    std::vector<uint16_t> columns(blocks.inline8 ? static_cast<size_t>(srcW) * blocks.f * 4 : 0);
    std::vector<float> blockAcc(blocks.inline8 ? static_cast<size_t>(srcW) * 4 : 0);
    std::vector<uint8_t> blockRow(blocks.inline8 ? static_cast<size_t>(srcW) * 4 : 0);
    const auto horizontal = [&](int y, float* out) {
      if (blocks.inline8) {
        ReduceRow8(srcIn, blocks.x0 + tx.minSrc * blocks.f, blocks.y0 + y * blocks.g, blocks.f, blocks.g, srcW,
                   columns.data(), blockAcc.data(), blockRow.data());
        LoadPixels8(blockRow.data(), srcW, line.data());
      } else {
        LoadRow(*src, y, tx.minSrc, tx.maxSrc + 1, line.data());
      }
      HorizontalPass(tx, line.data(), mx.count, out);
    };
    for (int j = j0; j < j1; ++j) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      const float* w = &ty.weights[static_cast<size_t>(j) * ty.width];
      const int n = std::min(ty.width, ty.maxSrc + 1 - ty.start[j]);
      for (int k = 0; k < n; ++k) {
        const float wk = w[k];
        if (wk == 0.0f) continue;
        // The n rows of one output row are consecutive, so they never share a slot.
        const int y = ty.start[j] + k;
        const size_t slot = static_cast<size_t>(y % ringRows);
        float* h = &ring[slot * rowFloats];
        if (held[slot] != y) {
          horizontal(y, h);
          held[slot] = y;
        }
        MulAddRow(acc.data(), wk, h, rowFloats);
      }
      StoreRow(dst, j, acc.data(), mx.count);
    }
  });
  return true;
}

}  // namespace

bool ResamplePlane(const PixelPlane& srcIn, const AxisMap& mxIn, const AxisMap& myIn, ResampleKernel kernel,
                   const PixelPlane& dst) {
  try {
    return ResampleInto(srcIn, mxIn, myIn, kernel, dst);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace plat::gfx
