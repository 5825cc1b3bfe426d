// Pixel operations on decoded BGRA pictures: baking the EXIF orientation in, the box and
// four-sample reductions and the fixed-point Lanczos-3 reduction. Every new buffer is held
// to the picture limits and allocated without throwing; a failure leaves the picture as it was.
#include "core/decode/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrellcore {

namespace {

// A stride of 0 means tightly packed rows.
uint32_t RowBytes(const ImageData& im) { return im.stride != 0 ? im.stride : im.width * 4; }

std::shared_ptr<uint8_t[]> NewPixels(uint64_t w, uint64_t h) {
  if (!ImageSizeAllowed(w, h)) return nullptr;
  return AllocatePixels(w * h * 4);
}

// The side reached by scale, at least 1 (truncate(side x scale + 0.5)).
uint64_t ScaledSideOf(uint32_t side, double scale) {
  const double v = static_cast<double>(side) * scale + 0.5;
  // A result too large for the cast, or NaN, becomes 2^32, which NewPixels then refuses because it
  // exceeds kMaxImageSide.
  if (!(v < 4294967296.0)) return 4294967296ull;
  const uint64_t n = static_cast<uint64_t>(v);
  return n < 1 ? 1 : n;
}

}  // namespace

// Walks the destination and looks up the source pixel for each position, so every output pixel is
// written exactly once. If no buffer can be had, the orientation value stays, and the picture is
// still described correctly.
void ImageData::ApplyOrientation() {
  if (!pixels) return;
  const uint32_t o = orientation;
  if (o < 2 || o > 8) {
    orientation = 1;
    return;
  }
  const uint32_t W = width, H = height;
  if (W == 0 || H == 0) return;
  // Orientations 5 to 8 exchange rows and columns, so the new width is the old height.
  const bool swap = o >= 5;
  const uint32_t nw = swap ? H : W, nh = swap ? W : H;
  std::shared_ptr<uint8_t[]> dst = NewPixels(nw, nh);
  if (!dst) return;
  const uint8_t* src = pixels.get();
  const uint64_t sstride = RowBytes(*this);
  uint8_t* d = dst.get();
  for (uint32_t y = 0; y < nh; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(d + static_cast<uint64_t>(y) * nw * 4);
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t sx = x, sy = y;
      switch (o) {
        case 2: sx = W - 1 - x; sy = y; break;
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;
        case 4: sx = x; sy = H - 1 - y; break;
        case 5: sx = y; sy = x; break;
        // A clockwise quarter turn. With a 4x3 source, destination (0,0) reads source (0,2), the
        // bottom left pixel, and destination (2,0) reads source (0,0).
        case 6: sx = y; sy = H - 1 - x; break;
        case 7: sx = W - 1 - y; sy = H - 1 - x; break;
        default: sx = W - 1 - y; sy = x; break;  // 8
      }
      std::memcpy(&row[x], src + sy * sstride + static_cast<uint64_t>(sx) * 4, 4);
    }
  }
  pixels = std::move(dst);
  width = nw;
  height = nh;
  stride = nw * 4;
  // The source size has to follow the turned axes, or its proportions would no longer match width
  // and height.
  if (swap) std::swap(srcWidth, srcHeight);
  orientation = 1;
}

// Never enlarges. Each output pixel is the mean of its own box of source pixels; 4000x3000 with
// maxSide 1000 gives scale 0.25 and 1000x750.
void ImageData::DownscaleToMaxSide(unsigned maxSide) {
  if (!pixels || width == 0 || height == 0) return;
  if (maxSide >= width && maxSide >= height) return;
  const uint32_t W = width, H = height;
  const double scale = static_cast<double>(maxSide) / static_cast<double>(std::max(W, H));
  const uint64_t w = ScaledSideOf(W, scale), h = ScaledSideOf(H, scale);
  std::shared_ptr<uint8_t[]> dst = NewPixels(w, h);
  if (!dst) return;
  const uint8_t* src = pixels.get();
  const uint64_t sstride = RowBytes(*this);
  uint8_t* d = dst.get();
  for (uint64_t y = 0; y < h; ++y) {
    // Each box ends where the next begins, so no source row is skipped or counted twice: 10 rows
    // into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. The lower bound of r0 + 1 keeps the
    // divisor n above zero.
    const uint64_t r0 = y * H / h;
    const uint64_t r1 = std::min<uint64_t>(H, std::max(((y + 1) * H) / h, r0 + 1));
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t c0 = x * W / w;
      const uint64_t c1 = std::min<uint64_t>(W, std::max(((x + 1) * W) / w, c0 + 1));
      // 64-bit sums: a box of more than 16.8 million pixels overflows 32 bits.
      uint64_t sb = 0, sg = 0, sr = 0, sa = 0;
      for (uint64_t r = r0; r < r1; ++r) {
        const uint8_t* p = src + r * sstride + c0 * 4;
        for (uint64_t c = c0; c < c1; ++c, p += 4) {
          sb += p[0];
          sg += p[1];
          sr += p[2];
          sa += p[3];
        }
      }
      const uint64_t n = (r1 - r0) * (c1 - c0);
      uint8_t* q = d + (y * w + x) * 4;
      // All four channels are divided by the same n and truncated, so a colour that is at most
      // alpha in every source pixel stays at most alpha in the mean.
      q[0] = static_cast<uint8_t>(sb / n);
      q[1] = static_cast<uint8_t>(sg / n);
      q[2] = static_cast<uint8_t>(sr / n);
      q[3] = static_cast<uint8_t>(sa / n);
    }
  }
  pixels = std::move(dst);
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  stride = width * 4;
}

ImageData ResizeToLongSide(const ImageData& src, unsigned longSide) {
  ImageData out;
  out.orientation = 1;
  if (!src.pixels || src.width == 0 || src.height == 0) return out;
  const uint32_t W = src.width, H = src.height;
  const double scale = static_cast<double>(longSide) / static_cast<double>(std::max(W, H));
  const uint64_t n = ScaledSideOf(W, scale), f = ScaledSideOf(H, scale);
  std::shared_ptr<uint8_t[]> dst = NewPixels(n, f);
  if (!dst) return out;
  const uint8_t* s = src.pixels.get();
  const uint64_t sstride = RowBytes(src);
  uint8_t* d = dst.get();
  for (uint64_t y = 0; y < f; ++y) {
    const uint64_t r0 = y * H / f;
    // The second row is the next one down, clamped at the last row, which then pairs with itself.
    // In a strong reduction the rows between are not read: 100 rows into 10 use 0 and 1, then 10
    // and 11.
    const uint64_t r1 = std::min<uint64_t>(H - 1, r0 + 1);
    const uint8_t* row0 = s + r0 * sstride;
    const uint8_t* row1 = s + r1 * sstride;
    for (uint64_t x = 0; x < n; ++x) {
      const uint64_t c0 = x * W / n;
      const uint64_t c1 = std::min<uint64_t>(W - 1, c0 + 1);
      uint8_t* q = d + (y * n + x) * 4;
      for (int k = 0; k < 4; ++k)
        q[k] = static_cast<uint8_t>((row1[c1 * 4 + k] + row0[c1 * 4 + k] + row1[c0 * 4 + k] + row0[c0 * 4 + k]) >> 2);
    }
  }
  out.pixels = std::move(dst);
  out.width = static_cast<uint32_t>(n);
  out.height = static_cast<uint32_t>(f);
  out.stride = out.width * 4;
  // A source size already recorded from an earlier reduction is kept, so it goes on describing the
  // original picture rather than this intermediate one.
  out.srcWidth = src.srcWidth != 0 ? src.srcWidth : W;
  out.srcHeight = src.srcHeight != 0 ? src.srcHeight : H;
  out.orientation = src.orientation;
  out.colorSpace = src.colorSpace;
  return out;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

double Lanczos3(double t) {
  // The formula below would divide zero by zero here; 1 is its limit.
  if (t == 0.0) return 1.0;
  if (std::fabs(t) >= 3.0) return 0.0;
  const double pt = kPi * t;
  return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

}  // namespace

// Builds the weights for one axis. Every target position gets the same number of taps, unused ones
// being zero, so the passes can run a fixed-length loop without edge tests.
bool BuildLanczosKernel(uint32_t S, uint32_t T, LanczosKernel& k) {
  if (S == 0 || T == 0 || T > S) return false;
  const double scale = static_cast<double>(S) / static_cast<double>(T);
  const double support = std::max(1.0, scale);
  const double radius = 3.0 * support;
  // The kernel widens with the reduction: 4000 to 1000 has scale 4, radius 12 and 25 taps. The cap
  // at S keeps a window from being longer than the source.
  const uint32_t taps = static_cast<uint32_t>(std::min<double>(S, 2.0 * std::ceil(radius) + 1.0));
  try {
    k.taps = taps;
    k.starts.assign(T, 0);
    k.weights.assign(static_cast<size_t>(T) * taps, 0);
  } catch (...) {
    return false;
  }
  std::vector<double> w(taps);
  for (uint32_t i = 0; i < T; ++i) {
    const double centre = (i + 0.5) * scale;
    const int64_t j0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - radius + 0.5)));
    int64_t j1 = std::min<int64_t>(S, static_cast<int64_t>(std::floor(centre + radius + 0.5)));
    j1 = std::min<int64_t>(j1, j0 + taps);
    // Near the far end the window slides back so that start + taps never passes S. In the 4000 to
    // 1000 case the last position covers pixels 3986 to 3999, but starts at 3975 and leaves its
    // first 11 weights zero.
    const int64_t start = std::min<int64_t>(j0, static_cast<int64_t>(S) - taps);
    k.starts[i] = static_cast<uint32_t>(start);
    std::fill(w.begin(), w.end(), 0.0);
    double total = 0;
    for (int64_t j = j0; j < j1; ++j) {
      // The distance is measured between pixel centres and divided by support, which stretches the
      // kernel over the source pixels that one target pixel stands for.
      const double v = Lanczos3((j + 0.5 - centre) / support);
      w[static_cast<size_t>(j - start)] = v;
      total += v;
    }
    int16_t* q = &k.weights[static_cast<size_t>(i) * taps];
    if (total > 0) {
      int sum = 0;
      uint32_t largest = 0;
      for (uint32_t t = 0; t < taps; ++t) {
        q[t] = static_cast<int16_t>(std::lround(w[t] / total * 16384.0));
        sum += q[t];
        if (w[t] > w[largest]) largest = t;
      }
      // Rounding each weight separately can leave the sum slightly off 16384. The remainder goes
      // to the largest weight, where it matters least, so flat areas keep their value.
      q[largest] = static_cast<int16_t>(q[largest] + (16384 - sum));
    } else {
      // With no positive total to divide by, the source pixel nearest the centre takes the whole
      // weight. The index is relative to start, like the other weights.
      int64_t near = std::min<int64_t>(static_cast<int64_t>(std::floor(centre)), static_cast<int64_t>(S) - 1) - start;
      near = std::clamp<int64_t>(near, 0, static_cast<int64_t>(taps) - 1);
      q[near] = 16384;
    }
  }
  return true;
}

namespace {

int16_t SaturateInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// Vertical pass of one output row: every byte of the source rows start..start+taps-1,
// (128 + sum weight x byte) >> 8 into the intermediate row (6 fractional bits).
void VerticalRow(const uint8_t* src, uint64_t sstride, uint32_t rowBytes, uint32_t start, uint32_t taps,
                 const int16_t* w, int16_t* out, bool vector) {
  // b carries over from the vector loop to the scalar loop, which finishes the last bytes of a
  // row, or does the entire row when the vector loop did not run.
  uint32_t b = 0;
#if defined(__SSE2__)
  if (vector) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(128);
    for (; b + 16 <= rowBytes; b += 16) {
      // 128 is half of the 256 divided out by the shift, so the result is rounded. A flat 255
      // becomes 16320, which is 255 x 64, leaving int16 headroom for overshoot.
      __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
      for (uint32_t t = 0; t < taps; t += 2) {
        // With an odd tap count the last row is paired with zeros, because the row after it may
        // lie beyond the picture.
        const bool pair = t + 1 < taps;
        const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (start + t) * sstride + b));
        const __m128i rb =
            pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (start + t + 1) * sstride + b)) : zero;
        const int16_t wb = pair ? w[t + 1] : 0;
        // The low half holds the weight for ra and the high half the one for rb, matching the
        // interleaving below. Going through uint16_t stops a negative w[t] from spreading its sign
        // bits over the other weight.
        const __m128i wp = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(wb)) << 16) |
                                                               static_cast<uint16_t>(w[t])));
        const __m128i alo = _mm_unpacklo_epi8(ra, zero), ahi = _mm_unpackhi_epi8(ra, zero);
        const __m128i blo = _mm_unpacklo_epi8(rb, zero), bhi = _mm_unpackhi_epi8(rb, zero);
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), wp));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), wp));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), wp));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), wp));
      }
      acc0 = _mm_srai_epi32(acc0, 8);
      acc1 = _mm_srai_epi32(acc1, 8);
      acc2 = _mm_srai_epi32(acc2, 8);
      acc3 = _mm_srai_epi32(acc3, 8);
      // acc0 to acc3 hold bytes 0-3, 4-7, 8-11 and 12-15, so packing them in this order restores
      // the row. The pack saturates just as SaturateInt16 does, which keeps both paths equal.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), _mm_packs_epi32(acc0, acc1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b + 8), _mm_packs_epi32(acc2, acc3));
    }
  }
#else
  (void)vector;
#endif
  for (; b < rowBytes; ++b) {
    int32_t acc = 128;
    for (uint32_t t = 0; t < taps; ++t) acc += static_cast<int32_t>(w[t]) * src[(start + t) * sstride + b];
    out[b] = SaturateInt16(acc >> 8);
  }
}

// Horizontal pass of one output row from the intermediate row (which has one zero pixel
// past its end, so that a pair of taps may read it).
void HorizontalRow(const int16_t* in, const LanczosKernel& kh, uint32_t w, uint8_t* out, bool vector) {
  const uint32_t taps = kh.taps;
  for (uint32_t x = 0; x < w; ++x) {
    const int16_t* wt = &kh.weights[static_cast<size_t>(x) * taps];
    const int16_t* p = in + static_cast<size_t>(kh.starts[x]) * 4;
    // Weights carry 14 fractional bits and the intermediate row 6, so the shift below removes 20,
    // and 1 << 19 is the rounding half.
    int32_t acc[4] = {1 << 19, 1 << 19, 1 << 19, 1 << 19};
#if defined(__SSE2__)
    if (vector) {
      __m128i sum = _mm_set1_epi32(1 << 19);
      for (uint32_t t = 0; t < taps; t += 2) {
        const int16_t wb = t + 1 < taps ? wt[t + 1] : 0;
        const __m128i wp = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(wb)) << 16) |
                                                               static_cast<uint16_t>(wt[t])));
        const __m128i pa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t * 4));
        // On an odd last tap this loads one pixel beyond the window. Its weight is zero, so only
        // the room to read it matters.
        const __m128i pb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + (t + 1) * 4));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(pa, pb), wp));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), sum);
    } else
#endif
    {
      (void)vector;
      for (uint32_t t = 0; t < taps; ++t)
        for (int c = 0; c < 4; ++c) acc[c] += static_cast<int32_t>(wt[t]) * p[t * 4 + c];
    }
    uint8_t* q = out + static_cast<size_t>(x) * 4;
    // The kernel has negative lobes, so sums beside a hard edge can fall below 0 or rise above
    // 255.
    for (int c = 0; c < 4; ++c) q[c] = static_cast<uint8_t>(std::clamp(acc[c] >> 20, 0, 255));
    // Each channel overshoots on its own, but premultiplied colour may not exceed alpha: with
    // alpha 100, a blue of 104 is cut to 100.
    if (q[3] < 255)
      for (int c = 0; c < 3; ++c) q[c] = std::min(q[c], q[3]);
  }
}

}  // namespace

// Works one output row at a time: the vertical pass filters full-width source rows into mid, and
// the horizontal pass shrinks mid into dst. The picture is changed only after the last row, so
// every false return leaves it intact.
bool DownscaleLanczosWith(ImageData& im, unsigned w, unsigned h, bool vector) {
  if (!im.pixels || im.width == 0 || im.height == 0 || w == 0 || h == 0) return false;
  if (w > im.width || h > im.height) return false;
  const uint64_t sstride = RowBytes(im);
  // VerticalRow reads width x 4 bytes from each source row, so a shorter stride is refused.
  if (sstride < static_cast<uint64_t>(im.width) * 4) return false;
  if (w == im.width && h == im.height) return true;
  std::shared_ptr<uint8_t[]> dst = NewPixels(w, h);
  if (!dst) return false;
  LanczosKernel kh, kv;
  if (!BuildLanczosKernel(im.width, w, kh) || !BuildLanczosKernel(im.height, h, kv)) return false;
  const uint32_t rowBytes = im.width * 4;
  // The extra 8 values are two zeroed pixels, enough for the one-pixel overread of an odd tap
  // count at the right edge.
  std::unique_ptr<int16_t[]> mid(new (std::nothrow) int16_t[static_cast<size_t>(rowBytes) + 8]());
  if (!mid) return false;
  const uint8_t* src = im.pixels.get();
  for (uint32_t y = 0; y < h; ++y) {
    VerticalRow(src, sstride, rowBytes, kv.starts[y], kv.taps, &kv.weights[static_cast<size_t>(y) * kv.taps],
                mid.get(), vector);
    HorizontalRow(mid.get(), kh, w, dst.get() + static_cast<size_t>(y) * w * 4, vector);
  }
  // Only the buffer and its dimensions change; source size and orientation stay, so w and h count
  // along the stored axes, before any orientation is applied.
  im.pixels = std::move(dst);
  im.width = w;
  im.height = h;
  im.stride = w * 4;
  return true;
}

// Asking for the vector passes is fine in builds without SSE2, where both passes fall back to
// their scalar loops.
bool ImageData::DownscaleLanczos(unsigned w, unsigned h) { return DownscaleLanczosWith(*this, w, h, true); }

}  // namespace vrellcore
