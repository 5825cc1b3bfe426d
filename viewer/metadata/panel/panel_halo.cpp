// The 36 shifted copies multiply their transparencies, so the sum of the logarithms over the
// offset square is separable: a row pass over the six horizontal offsets, then a column pass
// over the six vertical ones. Each row's work is bounded by the columns its ink and the ink
// of the rows around it reach: the rows' texts seldom span the panel.
#include "viewer/metadata/panel/panel_halo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/gfx/span_blend.h"

namespace metadata {

namespace {

// The halo's tables for one alpha: the logarithm of each copy's transparency by coverage, and
// the alpha byte by the sum of logarithms. The byte, round(255 * (1 - exp(sum))), is a step
// function of the sum: rise[k] is the sum at or under which it reaches k. Bins of 1/512 are
// narrower than any step (at least 1/255 apart), so a bin's byte plus one comparison gives the
// byte without an exp per pixel.
struct HaloTables {
  float alpha = -1;
  float logOf[256];
  float rise[257];
  std::vector<std::uint8_t> binByte;
  std::vector<std::int32_t> binWord;  // binByte widened, for eight lookups at once
  std::vector<float> binRise;         // rise[binByte + 1]: the bin's one comparison
  int bins = 0;
  static constexpr float kBinsPerUnit = 512.0f;

  void Make(float a) {
    alpha = a;
    for (int c = 0; c < 256; ++c) logOf[c] = std::log1p(-a * static_cast<float>(c) / 255.0f);
    rise[0] = 1.0f;
    for (int k = 1; k < 256; ++k) rise[k] = std::log(1.0f - (static_cast<float>(k) - 0.5f) / 255.0f);
    rise[256] = -1e30f;
    bins = static_cast<int>(-36.0f * logOf[255] * kBinsPerUnit) + 2;
    binByte.assign(static_cast<std::size_t>(bins), 0);
    for (int i = 0; i < bins; ++i) {
      const float top = -static_cast<float>(i) / kBinsPerUnit;
      int b = 0;
      while (b < 255 && top <= rise[b + 1]) ++b;
      binByte[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
    }
    binWord.assign(binByte.begin(), binByte.end());
    binRise.resize(binByte.size());
    for (std::size_t i = 0; i < binByte.size(); ++i) binRise[i] = rise[binByte[i] + 1];
  }
  std::uint8_t Byte(float t) const {
    int b = binByte[static_cast<std::size_t>(std::min(static_cast<int>(-t * kBinsPerUnit), bins - 1))];
    if (t <= rise[b + 1]) ++b;
    return static_cast<std::uint8_t>(b);
  }
};

const HaloTables& TablesFor(float alpha) {
  thread_local HaloTables tables;
  if (tables.alpha != alpha) tables.Make(alpha);
  return tables;
}

// One of the rows six offsets above or below an output row: its row sums, which hold the
// columns [a, b) of the output row (outside them it adds nothing there).
struct SumRow {
  const float* sums;
  int a, b;
};

// The sum of logarithms at column x over the rows, added in their order as a column pass
// row after row would add them.
inline float SumAt(const SumRow* rows, int n, int x) {
  float total = 0.0f;
  for (int j = 0; j < n; ++j)
    if (x >= rows[j].a && x < rows[j].b) total += rows[j].sums[x];
  return total;
}

#if defined(__x86_64__) || defined(__i386__)
// The logarithms of eight ink pixels' coverage: logOf[alpha].
__attribute__((target("avx2"))) int InkLogsAvx2(const HaloTables& t, const std::uint32_t* ink, int count, float* out) {
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i alpha = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink + k)), 24);
    _mm256_storeu_ps(out + k, _mm256_i32gather_ps(t.logOf, alpha, 4));
  }
  return k;
}

// Output pixels [x, right) of a row eight at a time, as the scalar loop of ComposeHaloRows
// makes them: the sum of logarithms over the rows (SumAt; a lane outside a row's columns adds
// nothing, and adding zero changes no sum), the halo's byte from it (HaloTables::Byte), the
// ink over it, the blocks over both. Returns the first pixel left.
__attribute__((target("avx2"))) int HaloRowAvx2(const HaloTables& t, const SumRow* rows, int n,
                                                const std::uint32_t* ink, const std::uint32_t* blocks,
                                                std::uint32_t* dst, int x, int right) {
  const __m256 scale = _mm256_set1_ps(-HaloTables::kBinsPerUnit), zero = _mm256_setzero_ps();
  const __m256i last = _mm256_set1_epi32(t.bins - 1), lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (; x + 8 <= right; x += 8) {
    __m256 sum = zero;
    for (int j = 0; j < n; ++j) {
      const SumRow& r = rows[j];
      if (x + 8 <= r.a || x >= r.b) continue;
      if (x >= r.a && x + 8 <= r.b) {
        sum = _mm256_add_ps(sum, _mm256_loadu_ps(r.sums + x));
        continue;
      }
      const __m256i column = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
      const __m256i inside = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(r.a), column),
                                                 _mm256_cmpgt_epi32(_mm256_set1_epi32(r.b), column));
      sum = _mm256_add_ps(sum, _mm256_maskload_ps(r.sums + x, inside));
    }
    const __m256i bin = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(sum, scale)), last);
    __m256i b = _mm256_i32gather_epi32(t.binWord.data(), bin, 4);
    const __m256 rise = _mm256_i32gather_ps(t.binRise.data(), bin, 4);
    b = _mm256_sub_epi32(b, _mm256_castps_si256(_mm256_cmp_ps(sum, rise, _CMP_LE_OQ)));  // a true lane is -1
    const __m256i none = _mm256_castps_si256(_mm256_cmp_ps(sum, zero, _CMP_EQ_OQ));
    const __m256i halo = _mm256_andnot_si256(none, _mm256_slli_epi32(b, 24));
    __m256i px = plat::gfx::Over8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink + x)), halo);
    if (blocks) px = plat::gfx::Over8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + x)), px);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), px);
  }
  return x;
}
#endif

// The columns of a row of premultiplied pixels that are not transparent: [left, right).
void InkColumns(const std::uint32_t* row, int w, int& left, int& right) {
  plat::gfx::RowSpan span;
  plat::gfx::FindRowSpans(reinterpret_cast<const std::uint8_t*>(row), 0, static_cast<std::uint32_t>(w), 1, &span);
  left = static_cast<int>(span.left);
  right = static_cast<int>(span.right);
}

// The band's rows that the output rows read (r0..r1), their ink columns and their row sums.
// Kept by the thread: a row's sums are written over its ink columns and 3 beside them, and only
// those are read, so nothing needs clearing.
struct HaloBand {
  int r0 = 0, r1 = 0, w = 0;
  std::vector<int> inkLeft, inkRight;
  std::vector<float> sums, logs;
  bool HasInk(std::size_t i) const { return inkLeft[i] < inkRight[i]; }
  float* SumsOf(std::size_t i) { return sums.data() + i * static_cast<std::size_t>(w); }
};

// Each column's sum over the six horizontal offsets of band row i, gathered in the order of the
// ink's columns (x - 3 first) as adding them column by column would, from the ink's logarithms
// with six zeros either side (a transparent pixel's logarithm adds nothing either).
void RowSums(const HaloTables& t, const std::uint32_t* row, HaloBand& band, std::size_t i) {
  const int inkLeft = band.inkLeft[i], inkRight = band.inkRight[i];
  const int a = std::max(0, inkLeft - 3), b = std::min(band.w, inkRight + 3);
  float* const lg = band.logs.data();  // lg[k]: column inkLeft - 6 + k
  const int inkCount = inkRight - inkLeft;
  std::fill(lg, lg + 6, 0.0f);
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (plat::gfx::HasAvx2()) k = InkLogsAvx2(t, row + inkLeft, inkCount, lg + 6);
#endif
  for (; k < inkCount; ++k) lg[6 + k] = t.logOf[row[inkLeft + k] >> 24];
  std::fill(lg + 6 + inkCount, lg + 12 + inkCount, 0.0f);
  float* __restrict const sum = band.SumsOf(i) + a;
  const float* __restrict const l = lg + (a - inkLeft + 6);
  int x = 0;
#ifdef __SSE2__
  for (; x + 4 <= b - a; x += 4) {
    __m128 v = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(l + x - 3));
    v = _mm_add_ps(v, _mm_loadu_ps(l + x - 2));
    v = _mm_add_ps(v, _mm_loadu_ps(l + x - 1));
    v = _mm_add_ps(v, _mm_loadu_ps(l + x + 1));
    v = _mm_add_ps(v, _mm_loadu_ps(l + x + 2));
    _mm_storeu_ps(sum + x, _mm_add_ps(v, _mm_loadu_ps(l + x + 3)));
  }
#endif
  for (; x < b - a; ++x) sum[x] = 0.0f + l[x - 3] + l[x - 2] + l[x - 1] + l[x + 1] + l[x + 2] + l[x + 3];
}

// The columns output row y can hold: the halo of the rows around it, its own ink, its blocks.
void RowColumns(const HaloBand& band, const std::uint32_t* blockRow, int y, int& left, int& right) {
  left = band.w, right = 0;
  for (int sy = std::max(band.r0, y - 3); sy < std::min(band.r1, y + 4); ++sy) {
    const std::size_t i = static_cast<std::size_t>(sy - band.r0);
    if (!band.HasInk(i)) continue;
    const int grow = sy == y ? 0 : 3;
    left = std::min(left, std::max(0, band.inkLeft[i] - grow));
    right = std::max(right, std::min(band.w, band.inkRight[i] + grow));
  }
  if (blockRow) {
    int bl = 0, br = 0;
    InkColumns(blockRow, band.w, bl, br);
    if (bl < br) left = std::min(left, bl), right = std::max(right, br);
  }
}

// The rows at the six vertical offsets that hold sums for row y's columns, in the order of the
// offsets; their count.
int SumRowsFor(HaloBand& band, int y, int left, int right, SumRow (&from)[6]) {
  constexpr int kOffsets[6] = {-3, -2, -1, 1, 2, 3};
  int n = 0;
  for (const int dy : kOffsets) {
    const int sy = y - dy;
    if (sy < band.r0 || sy >= band.r1) continue;
    const std::size_t i = static_cast<std::size_t>(sy - band.r0);
    if (!band.HasInk(i)) continue;
    const int a = std::max(left, band.inkLeft[i] - 3), b = std::min(right, band.inkRight[i] + 3);
    if (a < b) from[n++] = {band.SumsOf(i), a, b};
  }
  return n;
}

}  // namespace

void ComposeHaloRows(const std::uint8_t* ink, const std::uint8_t* blocks, std::uint32_t pitch, std::uint32_t width,
                     std::uint32_t height, float alpha, std::uint32_t first, std::uint32_t count, std::uint8_t* out,
                     std::uint32_t outPitch, plat::gfx::RowSpan* spans) {
  const HaloTables& t = TablesFor(alpha);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int y0 = static_cast<int>(first), y1 = std::min(h, static_cast<int>(first + count));
  thread_local HaloBand band;
  band.w = w;
  band.r0 = std::max(0, y0 - 3), band.r1 = std::min(h, y1 + 3);
  const int rows = std::max(0, band.r1 - band.r0);
  band.inkLeft.resize(static_cast<std::size_t>(rows));
  band.inkRight.resize(static_cast<std::size_t>(rows));
  if (band.sums.size() < static_cast<std::size_t>(rows) * w) band.sums.resize(static_cast<std::size_t>(rows) * w);
  if (band.logs.size() < static_cast<std::size_t>(w) + 12) band.logs.resize(static_cast<std::size_t>(w) + 12);
  const auto rowOf = [&](const std::uint8_t* layer, int y) {
    return reinterpret_cast<const std::uint32_t*>(layer + static_cast<std::size_t>(y) * pitch);
  };
  for (int y = band.r0; y < band.r1; ++y) {
    const std::size_t i = static_cast<std::size_t>(y - band.r0);
    const std::uint32_t* row = rowOf(ink, y);
    InkColumns(row, w, band.inkLeft[i], band.inkRight[i]);
    if (band.HasInk(i)) RowSums(t, row, band, i);
  }
  for (int y = y0; y < y1; ++y) {
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y - y0) * outPitch);
    plat::gfx::RowSpan& span = spans[y - y0];
    if (span.right > span.left)
      std::memset(dst + span.left, 0, static_cast<std::size_t>(span.right - span.left) * 4);
    const std::uint32_t* blockRow = blocks ? rowOf(blocks, y) : nullptr;
    int left = 0, right = 0;
    RowColumns(band, blockRow, y, left, right);
    if (left >= right) {
      span = {};
      continue;
    }
    SumRow from[6];
    const int n = SumRowsFor(band, y, left, right, from);
    const std::uint32_t* inkRow = rowOf(ink, y);
    int x = left;
#if defined(__x86_64__) || defined(__i386__)
    if (plat::gfx::HasAvx2()) x = HaloRowAvx2(t, from, n, inkRow, blockRow, dst, x, right);
#endif
    for (; x < right; ++x) {
      const float total = SumAt(from, n, x);
      const std::uint32_t haloPx = total == 0.0f ? 0u : static_cast<std::uint32_t>(t.Byte(total)) << 24;
      std::uint32_t px = plat::gfx::OverPixel(inkRow[x], haloPx);
      if (blockRow) px = plat::gfx::OverPixel(blockRow[x], px);
      dst[x] = px;
    }
    span = {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right)};
  }
}

}  // namespace metadata
