/*
 * Turns linear or PQ/HLG-coded HDR pixels into a half-float RGBA plane kept on ImageData, or into
 * 8-bit premultiplied BGRA for SDR display. The plane path pulls float rows through a row
 * function, gathers brightness statistics in a first pass and bends the highlights in a second;
 * the direct path maps integer or float samples straight to dithered bytes. Both lean on one block
 * of lookup tables, built on first use and only read afterwards. Large pictures are cut into bands
 * of rows that run at once, so each band needs its own row source and statistics. A plane must
 * exist before it can be mapped to BGRA.
 */
#include "core/decode/hdr_tonemap.h"

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

// The 2048-entry tables span 0.75 to 4.0 for the soft clip and 1.0 to 4.9261084 for the knee.
// Lookups multiply by the rounded inverses 629.8461 (2047 / 3.25) and 521.3814 (2047 / 3.9261084),
// so a range changed here must be changed there as well.
constexpr float kSoftClipStep = 3.25f / 2047.0f;
constexpr float kKneeStep = 3.9261084f / 2047.0f;
constexpr uint32_t kBandMinPixels = 1000000;
constexpr unsigned kMaxBands = 16;

// Zero means no override. Relaxed order is enough because no other data is published along with
// the number.
std::atomic<unsigned> g_threadOverride{0};

const char* Label(const char* label) { return label ? label : "?"; }

float Srgb(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

// softClip and knee hold output / input ratios rather than outputs, so one lookup on the brightest
// component gives a factor for all three and keeps their proportions.
struct Tables {
  float half[65536];
  float softClip[2048];
  uint8_t srgbBytes[16384];
  uint16_t srgb16[16384];
  float knee[2048];
  uint8_t dither[64 * 64];
};

// Blue-noise thresholds by the void-filling half of void-and-cluster: each new point goes
// to the emptiest place of a toroidal Gaussian energy field; its rank / 16 is its value,
// so every value 0..255 is used by exactly 16 cells.
void BuildDither(uint8_t* out) {
  constexpr int N = 64;
  std::vector<float> kernel(N * N);
  const float sigma = 1.9f;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Distance wraps around the tile edge: column 63 lies 1 away from column 0, not 63. This is
      // what lets the tile repeat without a visible seam.
      const int dx = std::min(x, N - x), dy = std::min(y, N - y);
      kernel[y * N + x] = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
    }
  std::vector<float> energy(N * N, 0.0f);
  std::vector<bool> taken(N * N, false);
  for (int rank = 0; rank < N * N; ++rank) {
    int best = -1;
    float bestE = 0;
    // The strict comparison gives ties to the lowest index, so the pattern is the same on each
    // run; the first point lands in cell 0, where all energies are still zero.
    for (int i = 0; i < N * N; ++i)
      if (!taken[i] && (best < 0 || energy[i] < bestE)) {
        best = i;
        bestE = energy[i];
      }
    taken[best] = true;
    out[best] = static_cast<uint8_t>(rank >> 4);
    const int bx = best % N, by = best / N;
    for (int y = 0; y < N; ++y) {
      // The kernel is stored around cell 0, so it is shifted to the chosen cell; adding N keeps
      // the remainder from going negative.
      const float* k = &kernel[((y - by + N) % N) * N];
      float* e = &energy[y * N];
      for (int x = 0; x < N; ++x) e[x] += k[(x - bx + N) % N];
    }
  }
}

Tables* BuildTables() {
  Tables* t = new Tables();
  for (uint32_t h = 0; h < 65536; ++h) {
    const uint32_t sign = h >> 15, exp = (h >> 10) & 31, mant = h & 1023;
    float v;
    // Exponent 0 holds zero and the subnormals, mant * 2^-24. Exponent 31 becomes 0 for NaN and
    // 65504 for infinity, so readers of this table get finite values only. Normal codes restore
    // the hidden bit: 0x3C00 has exp 15 and mant 0, giving 1024 * 2^-10 = 1.0.
    if (exp == 0)
      v = std::ldexp(static_cast<float>(mant), -24);
    else if (exp == 31)
      v = mant != 0 ? 0.0f : 65504.0f;
    else
      v = std::ldexp(static_cast<float>(mant | 1024), static_cast<int>(exp) - 25);
    t->half[h] = sign ? -v : v;
  }
  // The curve meets the identity at 0.75, so the ratio starts at exactly 1. At the far end, x = 4,
  // it is practically 1 / 4, which joins the 1 / M used beyond the table.
  t->softClip[0] = 1.0f;
  for (int i = 1; i < 2048; ++i) {
    const float x = 0.75f + i * kSoftClipStep;
    const float y = 0.75f + 0.25f * (1.0f - std::exp(-4.0f * (x - 0.75f)));
    t->softClip[i] = y / x;
  }
  for (int i = 0; i < 16384; ++i) {
    const float v = i / 16383.0f;
    t->srgbBytes[i] = v <= 0 ? 0 : v >= 1 ? 255 : static_cast<uint8_t>(static_cast<int>(255.0f * Srgb(v) + 0.5f));
    // Bytes in 8.8 fixed point, capped at 255 * 256 = 65280 so that adding a dither value of up to
    // 255 still fits 16 bits. A level of 100.5 is stored as 25728; thresholds of 128 and more lift
    // it to 101, the rest leave 100.
    const double e = static_cast<double>(Srgb(v)) * 255.0 * 256.0 + 0.5;
    t->srgb16[i] = static_cast<uint16_t>(std::clamp(static_cast<int>(e), 0, 65280));
  }
  for (int i = 0; i < 2048; ++i) {
    const float x = 1.0f + i * kKneeStep;
    t->knee[i] = SdrKneeCurve(x) / x;
  }
  BuildDither(t->dither);
  return t;
}

const Tables& T() {
  // A function-local static is initialised once even when several bands arrive together. The block
  // is not freed, so the pointers handed out by the table getters stay valid until the process
  // ends.
  static const Tables* t = BuildTables();
  return *t;
}

bool Finite(float v) { return std::isfinite(v); }

// Scales the three colour bytes by a / 255, with 127 added for rounding: 200 at alpha 128 gives
// 25727 / 255 = 100. It works on encoded bytes, not on linear light.
void Premul(uint8_t* px, uint32_t a) {
  for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((px[c] * a + 127) / 255);
}

// Runs rowFn(from, to) over height rows, in up to 16 bands on the band pool for large
// pictures; the number of bands.
template <typename Fn>
unsigned RunBands(uint32_t width, uint32_t height, Fn rowFn) {
  const unsigned n = ToneMapThreadCount(width, height);
  if (n < 2) {
    rowFn(0u, height);
    return 1;
  }
  // Rows per band are rounded up, so fewer bands than n may be needed. With 20 rows and n = 16,
  // per is 2 and 10 bands suffice; an eleventh would start past the last row.
  const uint32_t per = (height + n - 1) / n;
  const unsigned bands = (height + per - 1) / per;
  plat::RunBands(bands, [&rowFn, per, height](size_t i) {
    const uint32_t from = static_cast<uint32_t>(i) * per;
    rowFn(from, std::min(height, from + per));
  });
  return bands;
}

// All three results are computed before any is stored, because each needs the old r, g and b. A
// null matrix leaves the colour as it is.
void ApplyMat(const Mat3* m, float& r, float& g, float& b) {
  if (!m) return;
  const float R = m->m[0][0] * r + m->m[0][1] * g + m->m[0][2] * b;
  const float G = m->m[1][0] * r + m->m[1][1] * g + m->m[1][2] * b;
  const float B = m->m[2][0] * r + m->m[2][1] * g + m->m[2][2] * b;
  r = R;
  g = G;
  b = B;
}

}  // namespace

// PQ signal to nits. The negated test also sends NaN to 0, and the check on den keeps the division
// away from zero for signals above 1. Callers divide by 203, so a signal of about 0.58 comes out
// near 1.0.
float PqEotf(float signal) {
  if (!(signal > 0)) return 0.0f;
  const float p = std::pow(signal, 1.0f / 78.84375f);
  const float den = 18.8515625f - 18.6875f * p;
  if (den > 1e-6f) return 10000.0f * std::pow(std::max(p - 0.8359375f, 0.0f) / den, 1.0f / 0.1593017578125f);
  return 10000.0f;
}

// Nits to PQ signal; input above 10000 is cut there, so the result does not go past 1.
// BuildHighlightMap uses it to work in steps that are roughly even to the eye.
float PqInverseEotf(float nits) {
  if (!(nits > 0)) return 0.0f;
  const float y = std::min(nits, 10000.0f) / 10000.0f;
  const float p = std::pow(y, 0.1593017578125f);
  return std::pow((0.8359375f + 18.8515625f * p) / (1.0f + 18.6875f * p), 78.84375f);
}

// Halves everything up to 1.0, then bends towards 1.0 at the top. At x = 1 the root is 1.3, so b =
// 0 and the value is 0.5 with the slope still 0.5, which leaves no visible edge. For x = 2, b is
// about 0.417 and the result about 0.745.
float SdrKneeCurve(float x) {
  if (x <= 1.0f) return 0.5f * x;
  if (x >= kSdrKneeTop) return 1.0f;
  const float k = 5.252217f;
  const float b = (std::sqrt(1.69f + 2.0f * k * (x - 1.0f)) - 1.3f) / k;
  return 0.5f + 0.65f * b - 0.15f * b * b;
}

// Gives scene light of 0..1 for one component. The two branches meet at s = 0.5, where both give 1
// / 12, and s = 1 gives 1.
float HlgToLinear(float s) {
  if (s <= 0.5f) return s * s / 3.0f;
  return (std::exp((s - 0.55991073f) / 0.17883277f) + 0.28466892f) / 12.0f;
}

// Needs all three components at once, since the factor comes from their BT.2020 luminance; that is
// why it cannot be folded into a per-code table and has to run before any gamut matrix. White (1,
// 1, 1) has y = 1 and becomes 1000 / 203 = 4.926, the top of the knee table. Zero luminance is
// caught so that the result is plain black.
void HlgSystemGamma(float& r, float& g, float& b) {
  const float y = 0.2627f * r + 0.678f * g + 0.0593f * b;
  if (y > 0) {
    const float f = std::pow(y, 0.2f) * 1000.0f / 203.0f;
    r *= f;
    g *= f;
    b *= f;
  } else {
    r = g = b = 0;
  }
}

const float* HalfToFloatTable() { return T().half; }
const uint16_t* SrgbEncode16Table() { return T().srgb16; }
const float* SoftClipRatioTable() { return T().softClip; }
const uint8_t* SrgbByteTable() { return T().srgbBytes; }
const float* KneeRatioTable() { return T().knee; }
const uint8_t* DitherThresholds() { return T().dither; }

uint16_t FloatToHalf(float v) {
  uint32_t f;
  std::memcpy(&f, &v, 4);
  const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000);
  const float a = std::fabs(v);
  if (!(a < 65536.0f)) return sign | 0x7BFF;  // infinities, NaN and overflow
  if (a < 6.103515625e-05f) return sign;      // below the smallest normal half
  const uint32_t e = (f >> 23) & 0xFF, m = f & 0x7FFFFF;
  // Rebiases the exponent from 127 to 15 and drops 13 mantissa bits: 1.0 has e = 127 and m = 0,
  // which gives 15 << 10 = 0x3C00.
  uint32_t h = ((e - 127 + 15) << 10) | (m >> 13);
  const uint32_t rem = m & 0x1FFF;
  // Rounds to nearest, ties to even. A carry out of the mantissa runs into the exponent, which is
  // the right next value; just below 65536 it would reach the code for infinity, so the result is
  // held at 0x7BFF, that is 65504.
  if (rem > 0x1000 || (rem == 0x1000 && (h & 1))) ++h;
  if (h >= 0x7C00) h = 0x7BFF;
  return static_cast<uint16_t>(sign | h);
}

const Mat3* CicpGamutMatrix(uint16_t primaries) {
  // Linear BT.2020 and P3 to BT.709 primaries. Each row sums to 1, so greys and white do not
  // change, while saturated colours can come out negative or above 1. The matrices are static, so
  // the returned pointer may be kept.
  static const Mat3 bt2020{{{1.660491f, -0.587641f, -0.07285f},
                            {-0.12455f, 1.1329f, -0.008349f},
                            {-0.018151f, -0.100579f, 1.1187299f}}};
  static const Mat3 p3{{{1.2249399f, -0.22494f, 0.0f}, {-0.042057f, 1.042057f, 0.0f}, {-0.019638f, -0.078636f, 1.098274f}}};
  // These are CICP primaries codes. Null for the others is not an error: ApplyMat then passes the
  // colours through.
  if (primaries == 9) return &bt2020;
  if (primaries == 11 || primaries == 12) return &p3;
  return nullptr;
}

// A 1000 x 1000 picture just reaches the limit for several bands. The test override replaces the
// processor count but not the pixel limit or the cap of 16, and there are no more bands than rows.
unsigned ToneMapThreadCount(uint32_t width, uint32_t height) {
  if (static_cast<uint64_t>(width) * height < kBandMinPixels) return 1;
  unsigned n = g_threadOverride.load(std::memory_order_relaxed);
  if (n == 0) n = plat::HardwareThreads();
  n = std::min(n, kMaxBands);
  return static_cast<unsigned>(std::min<uint64_t>(n, height));
}

void SetToneMapThreadsForTesting(unsigned n) { g_threadOverride.store(n, std::memory_order_relaxed); }

// Fills a table from 16-bit code to linear light. False is no failure for the reader, since
// ReadCicpHdrRow then computes each sample. For HLG the entries leave out the system gamma, which
// is applied per pixel.
bool AttachCicpLinearTable(CicpHdrRowReader& r) {
  if (r.isFloat || (r.transfer != 16 && r.transfer != 18)) return false;
  float* t = new (std::nothrow) float[65536];
  if (!t) return false;
  // All 65536 codes are filled whatever the bit depth, so a sample above the nominal maximum still
  // indexes inside the table.
  for (uint32_t v = 0; v < 65536; ++v) {
    const float s = static_cast<float>(v) * r.sampleScale;
    t[v] = r.transfer == 16 ? PqEotf(s) / 203.0f : HlgToLinear(s);
  }
  // The old table goes only once the new one is complete, so a failed allocation leaves the reader
  // as it was.
  delete[] r.linear;
  r.linear = t;
  return true;
}

// Returns the reader's own row buffer, which the next call overwrites. The caller must use a row
// before asking for another, and two threads must not share a reader.
const float* ReadCicpHdrRow(void* context, uint32_t y) {
  auto* r = static_cast<CicpHdrRowReader*>(context);
  const uint8_t* src = r->samples + static_cast<size_t>(y) * r->rowStride;
  const uint32_t ch = r->channels;
  float* out = r->row;
  if (r->linear && !r->isFloat) {
    for (uint32_t x = 0; x < r->width; ++x) {
      float s[4] = {0, 0, 0, 1};
      for (uint32_t c = 0; c < ch; ++c) {
        uint16_t v;
        // Copied bytewise because the row stride need not keep samples aligned.
        std::memcpy(&v, src + (static_cast<size_t>(x) * ch + c) * 2, 2);
        // Alpha is scaled linearly and bypasses the transfer table.
        s[c] = c < 3 ? r->linear[v] : v * r->sampleScale;
      }
      if (r->transfer == 18) HlgSystemGamma(s[0], s[1], s[2]);
      for (uint32_t c = 0; c < ch; ++c) out[x * ch + c] = s[c];
    }
    return out;
  }
  for (uint32_t x = 0; x < r->width; ++x) {
    float s[4] = {0, 0, 0, 1};
    for (uint32_t c = 0; c < ch; ++c) {
      if (r->isFloat) {
        std::memcpy(&s[c], src + (static_cast<size_t>(x) * ch + c) * 4, 4);
      } else {
        uint16_t v;
        std::memcpy(&v, src + (static_cast<size_t>(x) * ch + c) * 2, 2);
        s[c] = v * r->sampleScale;
      }
    }
    // The same arithmetic as AttachCicpLinearTable, done per sample. Transfer 8 matches neither
    // branch, so its samples stay linear.
    if (r->transfer == 16) {
      for (int c = 0; c < 3; ++c) s[c] = PqEotf(s[c]) / 203.0f;
    } else if (r->transfer == 18) {
      for (int c = 0; c < 3; ++c) s[c] = HlgToLinear(s[c]);
      HlgSystemGamma(s[0], s[1], s[2]);
    }
    for (uint32_t c = 0; c < ch; ++c) out[x * ch + c] = s[c];
  }
  return out;
}

namespace {

// The row source of one band: its own context, so that bands can run at once.
struct BandRows {
  // Left null when a band could not get its source; the first pass then marks the band as failed.
  HdrRowFn fn = nullptr;
  void* context = nullptr;
};

// What the first pass learns about a band's pixels.
struct BandStats {
  // Sixteen bins per doubling above 1.0, so 192 bins reach 4096 and the last one takes everything
  // brighter. A value of 4 falls in bin 16 * log2(4) = 32.
  uint32_t hist[192] = {};
  // minComp starts at 0, so it reports only how far components go below zero. maxComp belongs to
  // the second pass and stays 0 until then.
  float peak = 0, minComp = 0, maxComp = 0;
  bool ok = true;
};

// Runs body(band, from, to) over `bands` bands of rows on the band pool.
template <typename Fn>
void ForBands(unsigned bands, uint32_t height, Fn body) {
  if (bands < 2) {
    body(0u, 0u, height);
    return;
  }
  const uint32_t per = (height + bands - 1) / bands;
  plat::RunBands(bands, [&body, per, height](size_t b) {
    const unsigned i = static_cast<unsigned>(b);
    // The band count is kept and bands without rows are skipped: with 16 bands and 20 rows, bands
    // 10 to 15 would start at row 20 or later. Their statistics keep the defaults, which merge as
    // neutral.
    if (i == 0 || i * per < height) body(i, i * per, std::min(height, (i + 1) * per));
  });
}

// What the first pass gathers over all bands, or nothing when a band failed.
struct PlaneStats {
  uint32_t hist[192] = {};
  float peak = 0, minComp = 0;
};

// The first pass: rows from each band's source, mapped into the display gamut and stored as
// half floats, with each band's peak, least component and highlight histogram.
void ConvertRowsToHalf(uint16_t* hp, uint32_t width, uint32_t height, uint32_t channels, unsigned bands,
                       const std::function<BandRows(unsigned band)>& rowsOf, const Mat3* gamut,
                       const CancelToken* cancel, std::vector<BandStats>& stats) {
  ForBands(bands, height, [&](unsigned band, uint32_t from, uint32_t to) {
    BandStats& st = stats[band];
    // Called on the thread that runs the band, so rowsOf has to cope with several calls at once.
    const BandRows rows = rowsOf(band);
    if (!rows.fn) {
      st.ok = false;
      return;
    }
    for (uint32_t y = from; y < to; ++y) {
      const float* row = rows.fn(rows.context, y);
      if (!row) {
        st.ok = false;
        return;
      }
      uint16_t* dst = hp + static_cast<size_t>(y) * width * 4;
      for (uint32_t x = 0; x < width; ++x) {
        const float* s = row + static_cast<size_t>(x) * channels;
        float r = s[0], g = s[1], b = s[2], a = channels == 4 ? s[3] : 1.0f;
        // Bad values are cleared before the matrix, which would otherwise spread one NaN over all
        // three components. An infinite colour also becomes 0, and a bad alpha becomes opaque.
        if (!Finite(r)) r = 0;
        if (!Finite(g)) g = 0;
        if (!Finite(b)) b = 0;
        if (!Finite(a)) a = 1;
        a = std::clamp(a, 0.0f, 1.0f);
        ApplyMat(gamut, r, g, b);
        dst[x * 4 + 0] = FloatToHalf(r);
        dst[x * 4 + 1] = FloatToHalf(g);
        dst[x * 4 + 2] = FloatToHalf(b);
        dst[x * 4 + 3] = FloatToHalf(a);
        // Statistics use the colour after the gamut matrix, because the stored plane holds those
        // values. Negative components are kept and stored.
        const float m = std::max(r, std::max(g, b));
        st.peak = std::max(st.peak, m);
        st.minComp = std::min(st.minComp, std::min(r, std::min(g, b)));
        if (m > 1.0f) st.hist[std::clamp(static_cast<int>(16.0f * std::log2(m)), 0, 191)]++;
      }
      // Looks for cancellation at each 64th row of the picture, which keeps the cost away from the
      // pixel loop.
      if ((y & 63) == 63 && IsCancelled(cancel)) {
        st.ok = false;
        return;
      }
    }
  });
}

// The bands' statistics summed; false when any band stopped.
bool MergeBandStats(const std::vector<BandStats>& stats, PlaneStats& merged) {
  for (const BandStats& st : stats) {
    if (!st.ok) return false;
    for (int j = 0; j < 192; ++j) merged.hist[j] += st.hist[j];
    merged.peak = std::max(merged.peak, st.peak);
    merged.minComp = std::min(merged.minComp, st.minComp);
  }
  return true;
}

// The brightness the mapping treats as the top: the histogram bin above which lie no more
// than a thousandth of the pixels, never above the peak; `roll` when no bin passes that.
float EffectivePeak(const PlaneStats& merged, uint32_t width, uint32_t height, float roll) {
  // At 1000 x 1000, few is 1000: bins are added from the top until the sum passes 1000. If that
  // happens in bin 32, the result is 2^(33 / 16), about 4.18, or the peak if lower. Under 1000
  // pixels few is 0, so a single highlight counts.
  const uint64_t few = (static_cast<uint64_t>(width) * height) / 1000;
  uint64_t sum = 0;
  for (int j = 191; j >= 0; --j) {
    sum += merged.hist[j];
    if (sum > few) return std::min(std::exp2((j + 1) / 16.0f), merged.peak);
  }
  return roll;
}

// Highlight mapping, one entry per half-float code: a PQ-domain roll-off when the effective
// peak passes `roll`, otherwise a clip at `roll`.
std::unique_ptr<float[]> BuildHighlightMap(const float* half, float eff, float roll) {
  std::unique_ptr<float[]> map(new (std::nothrow) float[65536]);
  if (!map) return map;
  const bool eetf = eff > roll;
  const auto P = [](float x) { return PqInverseEotf(203.0f * x); };
  const float u = P(eff);
  const float c = eetf ? P(roll) / u : 1.0f;
  // Start of the bend, as a share of the effective peak in PQ terms. For a peak of 10000 nits and
  // a roll of 1000 nits, c is about 0.752 and ks about 0.628, so light up to roughly 320 nits is
  // left alone.
  const float ks = std::max(0.0f, 1.5f * c - 0.5f);
  for (uint32_t code = 0; code < 65536; ++code) {
    const float v = half[code];
    float L = v;
    // Codes up to 1.0, negative ones included, map to themselves, so ordinary SDR content is not
    // darkened.
    if (v > 1.0f) {
      if (eetf) {
        const float o = P(v) / u;
        if (o > ks) {
          const float t = (std::min(o, 1.0f) - ks) / (1.0f - ks);
          const float t2 = t * t, t3 = t2 * t;
          // Hermite curve from ks to c. At t = 0 it leaves with slope 1, continuing the untouched
          // part; at t = 1 it is flat and equals c, which is `roll` again. Values above the
          // effective peak have o cut to 1 and land there too.
          const float e = ((t3 - 2 * t2 + t) * (1 - ks) + (2 * t3 - 3 * t2 + 1) * ks + (-2 * t3 + 3 * t2) * c) * u;
          L = e <= 0 ? 0.0f : std::min(roll, PqEotf(e) / 203.0f);
        }
      } else {
        L = std::min(v, roll);
      }
    }
    map[code] = L;
  }
  return map;
}

// The second pass: each pixel's brightest component through the map, the others moved with
// it, premultiplied when asked, with each band's largest component after the mapping.
void MapHighlights(uint16_t* hp, uint32_t width, uint32_t height, unsigned bands, const float* half,
                   const float* map, bool premultiply, const CancelToken* cancel, std::vector<BandStats>& stats) {
  ForBands(bands, height, [&](unsigned band, uint32_t from, uint32_t to) {
    BandStats& st = stats[band];
    for (uint32_t y = from; y < to; ++y) {
      uint16_t* px = hp + static_cast<size_t>(y) * width * 4;
      for (uint32_t x = 0; x < width; ++x, px += 4) {
        float ch[3] = {half[px[0]], half[px[1]], half[px[2]]};
        const float a = half[px[3]];
        int mi = 0;
        if (ch[1] > ch[mi]) mi = 1;
        if (ch[2] > ch[mi]) mi = 2;
        const float M = ch[mi];
        bool changed = false;
        // Skips pixels that the map does not lower, so their stored codes stay as they are.
        if (M > 1.0f && map[px[mi]] < M) {
          const float r = map[px[mi]] / M, w = std::min(0.5f, 1.0f - r);
          // Blends plain scaling by r, which keeps the hue, with mapping each component by itself,
          // which drifts towards white; the stronger the reduction, the more of the latter, up to
          // half. With M = 8 mapped to 4, r and w are 0.5, and a component of 1 becomes (1 - 0.5)
          // * 0.5 + 0.5 = 0.75. The brightest component gets its mapped value either way.
          for (int k = 0; k < 3; ++k) ch[k] = (map[px[k]] - r * ch[k]) * w + r * ch[k];
          changed = true;
        }
        // Comes after the mapping, since the map is meant for colour not yet scaled by alpha.
        if (premultiply && a < 1.0f) {
          for (float& v : ch) v *= a;
          changed = true;
        }
        if (changed)
          for (int k = 0; k < 3; ++k) px[k] = FloatToHalf(ch[k]);
        // Read back from the stored codes, so it includes premultiplication: a highlight of 4 at
        // alpha 0.1 counts as 0.4 and offers no headroom.
        st.maxComp = std::max(st.maxComp, std::max(half[px[0]], std::max(half[px[1]], half[px[2]])));
      }
      if ((y & 63) == 63 && IsCancelled(cancel)) {
        st.ok = false;
        return;
      }
    }
  });
}

// The largest component after the mapping over all bands; false when any band stopped.
bool MergeMappedMax(const std::vector<BandStats>& stats, float& maxComp) {
  for (const BandStats& st : stats) {
    if (!st.ok) return false;
    maxComp = std::max(maxComp, st.maxComp);
  }
  return true;
}

// The plane in two passes over rows, each in bands on up to `bands` threads: the half-float
// conversion with its statistics, then the highlight mapping.
bool BuildHdrPlaneBanded(ImageData& image, uint32_t width, uint32_t height, uint32_t channels, unsigned bands,
                         const std::function<BandRows(unsigned band)>& rowsOf, const Mat3* gamut, float roll,
                         bool premultiply, const char* label, const CancelToken* cancel) {
  // False covers bad input, cancellation, lack of memory and pictures without real highlights. In
  // all of these cases the image's hdr fields are untouched, because they are set only at the very
  // end.
  if (width == 0 || height == 0 || (channels != 3 && channels != 4)) return false;
  if (width > kHdrPlaneMaxSide || height > kHdrPlaneMaxSide) {
    perf::Log("hdr", "%s skip size %ux%u (>%u)", Label(label), width, height, kHdrPlaneMaxSide);
    return false;
  }
  const uint64_t bytes = static_cast<uint64_t>(width) * height * 8;
  if (bytes > kMaxImageBytes || IsCancelled(cancel)) return false;
  std::shared_ptr<uint8_t[]> plane = AllocatePixels(bytes);
  if (!plane) return false;
  const double t0 = perf::NowMs();
  const float* half = HalfToFloatTable();
  uint16_t* hp = reinterpret_cast<uint16_t*>(plane.get());
  bands = std::max(1u, bands);
  // One entry per band, sized before the passes start, so bands write to separate entries without
  // a lock. Both passes use the same entries.
  std::vector<BandStats> stats(bands);
  ConvertRowsToHalf(hp, width, height, channels, bands, rowsOf, gamut, cancel, stats);
  PlaneStats merged;
  if (!MergeBandStats(stats, merged)) return false;
  // Nothing meaningfully brighter than white, with 2 % allowed for rounding, so the second pass is
  // saved.
  if (merged.peak <= 1.02f) {
    perf::Log("hdr", "%s no-headroom maxComp=%.3f (SDR 표시 유지)", Label(label), merged.peak);
    return false;
  }
  const float eff = EffectivePeak(merged, width, height, roll);
  const std::unique_ptr<float[]> map = BuildHighlightMap(half, eff, roll);
  if (!map) return false;
  MapHighlights(hp, width, height, bands, half, map.get(), premultiply, cancel, stats);
  float maxComp = 0;
  if (!MergeMappedMax(stats, maxComp)) return false;
  // Tested again because the mapping and premultiplication can lower the maximum; with a roll of
  // 1.0, for example, no headroom is left.
  if (maxComp > 1.02f) {
    image.hdr = std::move(plane);
    image.hdrWidth = width;
    image.hdrHeight = height;
    image.hdrMaxComp = maxComp;
    perf::Log("hdr", "%s %ux%u maxComp=%.3f minComp=%.3f peak=%.3f eff=%.3f gamut=%d roll<=%.2f %.1fms", Label(label),
              width, height, maxComp, merged.minComp, merged.peak, eff, gamut ? 1 : 0, roll, perf::NowMs() - t0);
    return true;
  }
  perf::Log("hdr", "%s no-headroom maxComp=%.3f (SDR 표시 유지)", Label(label), maxComp);
  return false;
}

}  // namespace

// A row function with one shared context runs on the calling thread alone.
bool BuildHdrPlane(ImageData& image, uint32_t width, uint32_t height, uint32_t channels, HdrRowFn rowFn,
                   void* rowContext, const Mat3* gamut, float roll, bool premultiply, const char* label,
                   const CancelToken* cancel) {
  if (!rowFn) return false;
  return BuildHdrPlaneBanded(
      image, width, height, channels, 1, [&](unsigned) { return BandRows{rowFn, rowContext}; }, gamut, roll,
      premultiply, label, cancel);
}

bool BuildHdrPlaneInBands(ImageData& image, uint32_t width, uint32_t height, uint32_t channels, HdrRowFn rowFn,
                          const std::function<void*(unsigned band)>& contextOf, const Mat3* gamut, float roll,
                          bool premultiply, const char* label, const CancelToken* cancel) {
  // contextOf is called from the band threads, possibly at the same time, with band numbers below
  // ToneMapThreadCount. Each band needs a context of its own that lives until this call returns; a
  // null context makes the whole build fail.
  if (!rowFn || !contextOf) return false;
  return BuildHdrPlaneBanded(
      image, width, height, channels, ToneMapThreadCount(width, height),
      [&](unsigned band) {
        void* context = contextOf(band);
        return context ? BandRows{rowFn, context} : BandRows{};
      },
      gamut, roll, premultiply, label, cancel);
}

bool BuildHdrPlaneFromCicp(ImageData& image, const void* samples, size_t rowStride, uint32_t width, uint32_t height,
                           uint32_t channels, bool isFloat, uint32_t bitDepth, uint16_t transfer, uint16_t primaries,
                           const char* label, const CancelToken* cancel) {
  // CICP transfer codes: 8 is linear, 16 is PQ and 18 is HLG. Samples are interleaved 32-bit
  // floats or 16-bit integers, even when the depth is 8.
  if (!samples || (transfer != 8 && transfer != 16 && transfer != 18) || (channels != 3 && channels != 4))
    return false;
  CicpHdrRowReader reader;
  reader.samples = static_cast<const uint8_t*>(samples);
  reader.rowStride = rowStride;
  reader.width = width;
  reader.channels = channels;
  reader.isFloat = isFloat;
  if (bitDepth < 8 || bitDepth > 16) bitDepth = 10;
  // Full code range to 0..1: for 10 bits the scale is 1 / 1023.
  reader.sampleScale = isFloat ? 1.0f : 1.0f / static_cast<float>((1u << bitDepth) - 1);
  reader.transfer = transfer;
  reader.row = new (std::nothrow) float[static_cast<size_t>(width) * channels];
  if (!reader.row) return false;
  // Pictures of many samples look their codes up instead of two powers per sample.
  if (uint64_t(width) * height >= 65536) AttachCicpLinearTable(reader);
  bool absolute = false;
  float roll = hdrDecodeBoost.load(std::memory_order_relaxed);
  if (transfer == 16) {
    // For PQ a positive absolute boost replaces the general one as the roll and is recorded in
    // hdrWhiteScale after the build.
    const float pq = pqAbsoluteBoost.load(std::memory_order_relaxed);
    if (pq > 0) {
      roll = pq;
      absolute = true;
    }
  }
  // Each band reads its rows into a buffer of its own; the code table is shared.
  const unsigned bands = ToneMapThreadCount(width, height);
  // Owns the readers of bands 1 and up until the build returns. The slots exist in advance, so
  // bands can fill different ones at once without the vector moving.
  std::vector<std::unique_ptr<CicpHdrRowReader>> readers(bands);
  const auto rowsOf = [&](unsigned band) -> BandRows {
    if (band == 0) return BandRows{ReadCicpHdrRow, &reader};
    auto r = std::make_unique<CicpHdrRowReader>();
    r->samples = reader.samples;
    r->rowStride = reader.rowStride;
    r->width = reader.width;
    r->channels = reader.channels;
    r->isFloat = reader.isFloat;
    r->sampleScale = reader.sampleScale;
    r->transfer = reader.transfer;
    r->row = new (std::nothrow) float[static_cast<size_t>(width) * channels];
    if (!r->row) return BandRows{};
    // The table is borrowed from the first reader, which must therefore outlive the others; it was
    // attached before any band copies the pointer.
    r->linear = reader.linear;
    r->sharedLinear = true;
    readers[band] = std::move(r);
    return BandRows{ReadCicpHdrRow, readers[band].get()};
  };
  if (!BuildHdrPlaneBanded(image, width, height, channels, bands, rowsOf, CicpGamutMatrix(primaries), roll, true,
                           label, cancel))
    return false;
  // 2.5375 is 203 / 80; zero marks a plane that is not absolute.
  image.hdrWhiteScale = absolute ? 2.5375f : 0.0f;
  return true;
}

// Maps one linear RGB colour to bytes in the order blue, green, red. One factor from the brightest
// component serves all three: for (2, 1, 0) it is about 0.373, giving 0.745, 0.373 and 0. A colour
// of plain 1.0 white is halved and encodes to 188.
void ToneMapPixelToSdr(float r, float g, float b, uint8_t out[3]) {
  const Tables& t = T();
  auto clean = [](float v) { return (Finite(v) && v > 0) ? v : 0.0f; };
  r = clean(r);
  g = clean(g);
  b = clean(b);
  const float M = std::max(r, std::max(g, b));
  float f;
  if (M <= 1.0f)
    f = 0.5f;
  else if (M >= kSdrKneeTop)
    f = 1.0f / M;
  else
    f = t.knee[std::clamp(static_cast<int>((M - 1.0f) * 521.3814f + 0.5f), 0, 2047)];
  auto enc = [&](float v) -> uint8_t {
    v *= f;
    if (v <= 0) return 0;
    if (v >= 1) return 255;
    return t.srgbBytes[static_cast<int>(v * 16383.0f + 0.5f)];
  };
  out[0] = enc(b);
  out[1] = enc(g);
  out[2] = enc(r);
}

// Uses the soft clip instead of the knee: light up to 0.75 keeps its value, and a maximum of 2
// comes down to about 0.998. The stride is in bytes and may be larger than a packed row.
bool ToneMapHdrPlaneToBgra(const ImageData& image, uint8_t* out, size_t outStride) {
  if (!image.hdr || image.hdrWidth == 0 || image.hdrHeight == 0 || !out ||
      outStride < static_cast<size_t>(image.hdrWidth) * 4)
    return false;
  const double t0 = perf::NowMs();
  const Tables& t = T();
  const uint32_t w = image.hdrWidth;
  const uint16_t* plane = reinterpret_cast<const uint16_t*>(image.hdr.get());
  const unsigned threads = RunBands(w, image.hdrHeight, [&](uint32_t from, uint32_t to) {
    for (uint32_t y = from; y < to; ++y) {
      const uint16_t* s = plane + static_cast<size_t>(y) * w * 4;
      uint8_t* d = out + static_cast<size_t>(y) * outStride;
      for (uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
        float c[3] = {t.half[s[0]], t.half[s[1]], t.half[s[2]]};
        float a = t.half[s[3]];
        if (a < 1.0f) {
          if (!Finite(a)) a = 1;
          a = std::clamp(a, 0.0f, 1.0f);
          // Undoes premultiplication, so the curve sees the true colour; Premul puts alpha back
          // after encoding. Fully transparent pixels turn black instead of dividing by zero.
          for (float& v : c) v = a > 0 ? v / a : 0.0f;
        }
        // Negative components left by the gamut matrix cannot be shown and become 0.
        for (float& v : c)
          if (!Finite(v) || v < 0) v = 0;
        const float M = std::max(c[0], std::max(c[1], c[2]));
        if (M > 0.75f) {
          const float sc = M >= 4.0f ? 1.0f / M
                                     : t.softClip[std::clamp(static_cast<int>((M - 0.75f) * 629.8461f + 0.5f), 0, 2047)];
          for (float& v : c) v *= sc;
        }
        auto enc = [&](float v) -> uint8_t {
          if (v <= 0) return 0;
          if (v >= 1) return 255;
          return t.srgbBytes[static_cast<int>(v * 16383.0f + 0.5f)];
        };
        d[0] = enc(c[2]);
        d[1] = enc(c[1]);
        d[2] = enc(c[0]);
        // The plane's alpha is 0..1 as built; a foreign plane's larger alpha reads as opaque.
        const uint32_t ab = static_cast<uint32_t>(std::min(a, 1.0f) * 255.0f + 0.5f);
        d[3] = static_cast<uint8_t>(ab);
        if (ab != 255) Premul(d, ab);
      }
    }
  });
  perf::Log("hdr", "boost-tonemap %ux%u maxComp=%.3f thr=%d %.1fms", w, image.hdrHeight, image.hdrMaxComp,
            static_cast<int>(threads), perf::NowMs() - t0);
  return true;
}

bool ToneMapCicpToSdr(uint8_t* out, size_t outStride, const void* samples, size_t rowStride, uint32_t width,
                      uint32_t height, uint32_t channels, bool isFloat, uint32_t bitDepth, uint16_t transfer,
                      uint16_t primaries, const char* label, const CancelToken* cancel) {
  if (!out || !samples || width == 0 || height == 0 || (transfer != 16 && transfer != 18) ||
      (channels != 3 && channels != 4) || outStride < static_cast<size_t>(width) * 4)
    return false;
  const double t0 = perf::NowMs();
  const Tables& t = T();
  std::unique_ptr<float[]> lin(new (std::nothrow) float[16384]);
  if (!lin) return false;
  // Built per call because it depends on the transfer. Its 16384 entries serve all depths: at 16
  // bits about four neighbouring codes share one, at 10 bits each code has its own.
  for (int i = 0; i < 16384; ++i) {
    const float s = i / 16383.0f;
    lin[i] = transfer == 16 ? PqEotf(s) / 203.0f : HlgToLinear(s);
  }
  if (bitDepth < 8 || bitDepth > 16) bitDepth = 10;
  const float maxCode = static_cast<float>((1u << bitDepth) - 1);
  const float indexScale = isFloat ? 16383.0f : 16383.0f / maxCode;
  const Mat3* gamut = CicpGamutMatrix(primaries);
  const uint8_t* src = static_cast<const uint8_t*>(samples);
  const float* linT = lin.get();
  const unsigned threads = RunBands(width, height, [&](uint32_t from, uint32_t to) {
    for (uint32_t y = from; y < to; ++y) {
      const uint8_t* row = src + static_cast<size_t>(y) * rowStride;
      uint8_t* d = out + static_cast<size_t>(y) * outStride;
      // Row and column are taken modulo 64 from the picture's origin, not the band's, so the
      // pattern runs on across band borders.
      const uint8_t* dither = t.dither + (y & 63) * 64;
      for (uint32_t x = 0; x < width; ++x, d += 4) {
        float c[3];
        float a = 1.0f;
        for (uint32_t k = 0; k < channels; ++k) {
          int idx;
          float raw;
          if (isFloat) {
            std::memcpy(&raw, row + (static_cast<size_t>(x) * channels + k) * 4, 4);
            // NaN and negative samples take entry 0 before the cast, since converting NaN to int
            // is undefined.
            idx = !(raw > 0) ? 0 : raw >= 1 ? 16383 : static_cast<int>(raw * 16383.0f + 0.5f);
          } else {
            uint16_t v;
            std::memcpy(&v, row + (static_cast<size_t>(x) * channels + k) * 2, 2);
            raw = v / maxCode;
            idx = static_cast<int>(v * indexScale + 0.5f);
          }
          if (k < 3)
            c[k] = linT[std::clamp(idx, 0, 16383)];
          else
            a = raw;
        }
        if (!Finite(a)) a = 1;
        a = std::clamp(a, 0.0f, 1.0f);
        // Must come before the maximum is taken, because it changes the brightness that selects
        // the knee factor.
        if (transfer == 18) HlgSystemGamma(c[0], c[1], c[2]);
        const float M = std::max(c[0], std::max(c[1], c[2]));
        const float f = M <= 1.0f ? 0.5f
                        : M >= kSdrKneeTop
                            ? 1.0f / M
                            : t.knee[std::clamp(static_cast<int>((M - 1.0f) * 521.3814f + 0.5f), 0, 2047)];
        for (float& v : c) v *= f;
        // Here the knee runs first, in the source primaries, and the matrix after it. Components
        // pushed below 0 or above 1 by the matrix are cut in enc.
        ApplyMat(gamut, c[0], c[1], c[2]);
        // One threshold for all three components, so a grey pixel stays grey after dithering.
        const uint32_t dv = dither[x & 63];
        auto enc = [&](float v) -> uint8_t {
          if (!(v > 0)) return 0;
          if (v >= 1) return 255;
          return static_cast<uint8_t>(std::min<uint32_t>(255, (t.srgb16[static_cast<int>(v * 16383.0f + 0.5f)] + dv) >> 8));
        };
        d[0] = enc(c[2]);
        d[1] = enc(c[1]);
        d[2] = enc(c[0]);
        const uint32_t ab = static_cast<uint32_t>(a * 255.0f + 0.5f);
        d[3] = static_cast<uint8_t>(ab);
        if (ab != 255) Premul(d, ab);
      }
    }
  });
  perf::Log("hdr", "%s sdr-tonemap %ux%u tf=%u prim=%u thr=%d %.1fms", Label(label), width, height, transfer,
            primaries, static_cast<int>(threads), perf::NowMs() - t0);
  // Cancellation is looked at only here: the bands run to the end, and the result is then reported
  // as false although the buffer was written.
  return !IsCancelled(cancel);
}

bool ImageData::ToneMapHdrPlane(ImageData& out) const {
  if (!hdr || hdrWidth == 0 || hdrHeight == 0 || hdrWidth > kMaxImageSide || hdrHeight > kMaxImageSide) return false;
  const uint64_t bytes = static_cast<uint64_t>(hdrWidth) * hdrHeight * 4;
  if (bytes > kMaxImageBytes) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  if (!ToneMapHdrPlaneToBgra(*this, px.get(), static_cast<size_t>(hdrWidth) * 4)) return false;
  const uint32_t orient = orientation;
  // The output is touched only after the mapping has succeeded, so a failure leaves it unchanged.
  // The new pixels are packed premultiplied BGRA at the plane's size, and the orientation is
  // carried over rather than applied.
  out.pixels = std::move(px);
  out.width = hdrWidth;
  out.height = hdrHeight;
  out.stride = hdrWidth * 4;
  out.srcWidth = hdrWidth;
  out.srcHeight = hdrHeight;
  out.orientation = orient;
  out.colorSpace = 0;
  return true;
}

}  // namespace vrellcore
