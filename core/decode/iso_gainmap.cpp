/*
 * Decodes gain map parameters from bytes and applies a gain map to a base picture in either
 * direction. The parsed parameters go through BuildGainLut into one table per gain channel, and
 * GainSampler turns a pixel position into three gains through those tables. For an SDR base,
 * ApplyIsoGainMap hands IsoGainMapRow and one context per band to BuildHdrPlaneInBands. For a PQ
 * base, RenderIsoGainMapSdr builds reciprocal tables and splits the rows over
 * RenderIsoGainMapSdrRows, which writes 8-bit BGRA. Both directions compute (base + baseOffset) *
 * gain - alternateOffset, and the bands share the tables and parameters read-only.
 */
#include "core/decode/iso_gainmap.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/hdr_tonemap.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Reads a 4-byte numerator and a 4-byte denominator. Only the numerator can be signed: FF FF FF FF
// over 2 gives -0.5 with signedNum and 2147483647.5 without. A zero denominator fails and leaves
// out as it was.
bool Fraction(const uint8_t* p, bool signedNum, float& out) {
  const uint32_t num = Be32(p), den = Be32(p + 4);
  if (den == 0) return false;
  const double v = (signedNum ? double(int32_t(num)) : double(num)) / double(den);
  if (!std::isfinite(v)) return false;
  out = static_cast<float>(v);
  return std::isfinite(out);
}

const char* Tag(const char* tag) { return tag ? tag : "iso-gm"; }

// The gain of channel c at (x, y): a looked-up sample, or four looked-up neighbours
// interpolated with half-pixel centres on the reference size.
struct GainSampler {
  const GainMapPlane& g;
  const std::vector<float>* const* tables;
  uint32_t refW, refH;
  // True when the map has exactly the reference size, so (x, y) addresses a gain sample without
  // interpolation.
  bool direct;
  uint32_t Sample(uint32_t x, uint32_t y, uint32_t c) const {
    const uint8_t* row = static_cast<const uint8_t*>(g.pixels) + size_t(y) * g.stride;
    const size_t i = size_t(x) * g.channels + c;
    if (g.depth == 16) {
      uint16_t v;
      std::memcpy(&v, row + i * 2, 2);
      // 16-bit samples carry their value in the top 12 bits, so the shift gives 0..4095, the index
      // range of the 4096-entry table. The memcpy above lets a row start at an odd address.
      return v >> 4;
    }
    return row[i];
  }
  void Gains(uint32_t x, uint32_t y, float out[3]) const {
    const uint32_t n = g.channels == 3 ? 3 : 1;
    if (direct) {
      for (uint32_t c = 0; c < n; ++c) out[c] = (*tables[c])[Sample(x, y, c)];
    } else {
      const float gy = std::clamp(float(g.height) / float(refH) * (float(y) + 0.5f) - 0.5f, 0.0f, float(g.height - 1));
      // Example with a map 4 wide on a reference of 8: x = 3 gives 0.5 * 3.5 - 0.5 = 1.25, a
      // quarter of the way from column 1 to column 2. x = 0 gives -0.25, which the clamp moves to
      // 0; without it the conversion to unsigned would get a negative value.
      const float gx = std::clamp(float(g.width) / float(refW) * (float(x) + 0.5f) - 0.5f, 0.0f, float(g.width - 1));
      const uint32_t y0 = uint32_t(gy), y1 = std::min(y0 + 1, g.height - 1);
      // At the last column x1 equals x0, so the edge sample is blended with itself and nothing
      // past the row is read.
      const uint32_t x0 = uint32_t(gx), x1 = std::min(x0 + 1, g.width - 1);
      const float fy = gy - float(y0), fx = gx - float(x0);
      for (uint32_t c = 0; c < n; ++c) {
        const std::vector<float>& t = *tables[c];
        // The table is applied before blending, so the interpolation runs over linear gains and
        // not over the encoded samples.
        const float a = t[Sample(x0, y0, c)], b = t[Sample(x1, y0, c)];
        const float d = t[Sample(x0, y1, c)], e = t[Sample(x1, y1, c)];
        const float top = a + (b - a) * fx, bottom = d + (e - d) * fx;
        out[c] = top + (bottom - top) * fy;
      }
    }
    if (n == 1) out[1] = out[2] = out[0];
  }
};

bool PlaneUsable(const GainMapPlane& g) {
  return g.pixels && g.width && g.height && (g.channels == 1 || g.channels == 3) && (g.depth == 8 || g.depth == 16);
}

}  // namespace

// Layout: flags in byte 4, the two headrooms in bytes 5 to 20, then one 40-byte record of five
// fractions per channel from byte 21. One record therefore needs 61 bytes and three need 141,
// which is what the two size tests ask for. On false, out may already be partly filled.
bool ParseIsoGainMapMetadata(const uint8_t* data, size_t size, IsoGainMapMetadata& out) {
  if (!data || size <= 60 || data[0] != 0 || data[1] != 0) return false;
  const bool multi = data[4] & 0x80;
  if (multi && size < 141) return false;
  if (!Fraction(data + 5, false, out.baseHdrHeadroom) || !Fraction(data + 13, false, out.alternateHdrHeadroom))
    return false;
  const int channels = multi ? 3 : 1;
  for (int c = 0; c < channels; ++c) {
    const uint8_t* r = data + 21 + c * 40;
    if (!Fraction(r, true, out.gainMapMin[c]) || !Fraction(r + 8, true, out.gainMapMax[c]) ||
        !Fraction(r + 16, false, out.gainMapGamma[c]) || !Fraction(r + 24, true, out.baseOffset[c]) ||
        !Fraction(r + 32, true, out.alternateOffset[c]))
      return false;
  }
  // A single record is copied to the other channels, so the per-channel arithmetic can index all
  // three without asking how many were stored.
  for (int c = channels; c < 3; ++c) {
    out.gainMapMin[c] = out.gainMapMin[0];
    out.gainMapMax[c] = out.gainMapMax[0];
    out.gainMapGamma[c] = out.gainMapGamma[0];
    out.baseOffset[c] = out.baseOffset[0];
    out.alternateOffset[c] = out.alternateOffset[0];
  }
  out.useBaseColorSpace = data[4] & 0x40;
  return true;
}

// Entry i is 2^(min + (max - min) * t), with t = (i / (N - 1))^(1 / gamma). With 8 bits, min 0,
// max 2 and gamma 1, entry 0 is 1 and entry 255 is 4. N - 1 is a divisor, so bits must be at least
// 1. A gamma of zero or less counts as 1.
void BuildGainLut(std::vector<float>& table, unsigned bits, float min, float max, float gamma) {
  const size_t N = size_t(1) << bits;
  table.resize(N);
  const float f = gamma > 0 ? 1.0f / gamma : 1.0f;
  for (size_t i = 0; i < N; ++i) {
    float t = float(i) / float(N - 1);
    if (f != 1.0f) t = std::pow(t, f);
    table[i] = std::exp2(min + (max - min) * t);
  }
}

// Returns the context's own row buffer, which the next call with that context overwrites. Contexts
// used at the same time therefore need separate buffers. A row past the height gives null.
const float* IsoGainMapRow(void* context, uint32_t y) {
  auto* c = static_cast<IsoGainMapRowContext*>(context);
  if (y >= c->height) return nullptr;
  const GainMapPlane& g = *c->gain;
  const GainSampler s{g, c->tables, c->refWidth, c->refHeight, g.width == c->refWidth && g.height == c->refHeight};
  const IsoGainMapMetadata& m = *c->meta;
  const uint32_t n = c->hasAlpha ? 4 : 3;
  const uint8_t* b = c->base + size_t(y) * c->stride;
  for (uint32_t x = 0; x < c->width; ++x) {
    float gain[3];
    s.Gains(x, y, gain);
    const uint8_t* p = b + size_t(x) * 4;
    float* o = c->row + size_t(x) * n;
    // The base is BGRA and the output RGB, so byte 2 feeds channel 0. baseLinear is indexed by a
    // whole byte and needs 256 entries.
    o[0] = (c->baseLinear[p[2]] + m.baseOffset[0]) * gain[0] - m.alternateOffset[0];
    o[1] = (c->baseLinear[p[1]] + m.baseOffset[1]) * gain[1] - m.alternateOffset[1];
    o[2] = (c->baseLinear[p[0]] + m.baseOffset[2]) * gain[2] - m.alternateOffset[2];
    if (c->hasAlpha) o[3] = p[3] / 255.0f;
  }
  return c->row;
}

bool ApplyIsoGainMap(ImageData& image, const uint8_t* base, uint32_t width, uint32_t height, int32_t stride,
                     const float* baseLinear, const float* matrix, bool hasAlpha, bool basePremultiplied,
                     const GainMapPlane& gain, const IsoGainMapMetadata& meta, float displayBoost, const char* tag,
                     const CancelToken* cancel) {
  if (!base || !baseLinear || width == 0 || height == 0 || !PlaneUsable(gain)) return false;
  // Written as a negation so that a NaN headroom is refused too. Equal headrooms are refused here
  // and in RenderIsoGainMapSdr, because they give the map no direction.
  if (!(meta.baseHdrHeadroom < meta.alternateHdrHeadroom)) {
    perf::Log("hdr", "%s skip direction baseHr=%.3f altHr=%.3f (base=HDR — SDR 렌디션 모드 몫)", Tag(tag),
              meta.baseHdrHeadroom, meta.alternateHdrHeadroom);
    return false;
  }
  if (!meta.useBaseColorSpace)
    perf::Log("hdr", "%s useBaseColorSpace=0 — base 공간 적용으로 근사 (헤더 주석)", Tag(tag));
  const double t0 = perf::NowMs();
  const unsigned bits = gain.depth == 16 ? 12 : 8;
  std::vector<float> tables[3];
  std::vector<float> row;
  const uint32_t n = gain.channels == 3 ? 3 : 1;
  try {
    for (uint32_t c = 0; c < n; ++c)
      BuildGainLut(tables[c], bits, meta.gainMapMin[c], meta.gainMapMax[c], meta.gainMapGamma[c]);
    row.resize(size_t(width) * (3 + (hasAlpha ? 1 : 0)));
  } catch (...) {
    return false;
  }
  IsoGainMapRowContext ctx;
  ctx.base = base;
  ctx.width = width;
  ctx.height = height;
  ctx.stride = stride;
  ctx.baseLinear = baseLinear;
  ctx.hasAlpha = hasAlpha;
  ctx.gain = &gain;
  ctx.meta = &meta;
  // A one-channel map has only tables[0] filled, so all three pointers lead to it.
  for (uint32_t c = 0; c < 3; ++c) ctx.tables[c] = &tables[n == 3 ? c : 0];
  // The reference may be larger than the picture, and the map then spans the larger size: a map
  // 512 wide with refWidth 1024 scales x by 0.5 even if the picture is 1000 wide. A refWidth left
  // at 0 falls back to the picture's width.
  ctx.refWidth = std::max(gain.refWidth, width);
  ctx.refHeight = std::max(gain.refHeight, height);
  ctx.row = row.data();
  Mat3 m;
  if (matrix)
    for (int i = 0; i < 9; ++i) m.m[i / 3][i % 3] = matrix[i];
  // Each band of rows fills a row buffer of its own.
  const uint32_t rowFloats = width * (3 + (hasAlpha ? 1 : 0));
  // Both vectors get their final size here. contextOf hands out pointers into them, which a later
  // resize would invalidate.
  std::vector<IsoGainMapRowContext> bands(ToneMapThreadCount(width, height), ctx);
  std::vector<std::vector<float>> rows(bands.size());
  const auto contextOf = [&](unsigned band) -> void* {
    // Band 0 uses ctx and the row allocated above, so only further bands allocate. A null return
    // tells that a band got no buffer.
    if (band == 0) return &ctx;
    try {
      rows[band].resize(rowFloats);
    } catch (...) {
      return nullptr;
    }
    bands[band].row = rows[band].data();
    return &bands[band];
  };
  // The row function applies the full gain of the map; displayBoost takes no part in the tables
  // and is only passed on here.
  const bool ok = BuildHdrPlaneInBands(image, width, height, 3 + (hasAlpha ? 1 : 0), IsoGainMapRow, contextOf,
                                       matrix ? &m : nullptr, displayBoost, hasAlpha && !basePremultiplied, Tag(tag),
                                       cancel);
  perf::Log("hdr", "%s base %ux%u gain %ux%u ch=%u depth=%d altHr=2^%.2f Hd=%.2f %.1fms ok=%d", Tag(tag), width, height,
            gain.width, gain.height, gain.channels, int(gain.depth), meta.alternateHdrHeadroom, displayBoost,
            perf::NowMs() - t0, ok ? 1 : 0);
  return ok;
}

namespace {

struct RenditionContext {
  uint8_t* out;
  size_t outStride;
  const uint8_t* base;
  size_t baseStride;
  uint32_t width, height, channels;
  bool isFloat;
  const float* matrix;
  const GainMapPlane* gain;
  const IsoGainMapMetadata* meta;
  const std::vector<float>* tables[3];
  uint32_t refW, refH;
  const float* pq;  // 16384 entries
  // Pixel counts for the log line: a negative channel after the gain and matrix, a negative or NaN
  // base sample, and a pixel scaled down from above 1.
  std::atomic<uint64_t> neg{0}, src{0}, clip{0};
};

}  // namespace

// Renders the rows [firstRow, endRow). Bands write separate rows of out and share only the
// counters, so counting is done in locals and added once at the end instead of touching the
// atomics at every pixel.
void RenderIsoGainMapSdrRows(RenditionContext& c, uint32_t firstRow, uint32_t endRow) {
  const GainSampler s{*c.gain, c.tables, c.refW, c.refH, c.gain->width == c.refW && c.gain->height == c.refH};
  const IsoGainMapMetadata& m = *c.meta;
  const uint16_t* srgb = SrgbEncode16Table();
  const uint8_t* dither = DitherThresholds();
  uint64_t neg = 0, srcBad = 0, clip = 0;
  for (uint32_t y = firstRow; y < endRow; ++y) {
    const uint8_t* row = c.base + size_t(y) * c.baseStride;
    uint8_t* d = c.out + size_t(y) * c.outStride;
    for (uint32_t x = 0; x < c.width; ++x) {
      float v[3], alpha = 1;
      bool bad = false;
      for (uint32_t k = 0; k < c.channels; ++k) {
        float sample;
        int idx;
        if (c.isFloat) {
          std::memcpy(&sample, row + (size_t(x) * c.channels + k) * 4, 4);
          if (k < 3) {
            // The negated test sends NaN to index 0 along with zero and negatives, since
            // converting NaN to int is undefined. Plain zero is not counted as bad.
            if (!(sample > 0)) {
              if (sample < 0 || std::isnan(sample)) bad = true;
              idx = 0;
            } else {
              idx = sample >= 1 ? 16383 : int(sample * 16383.0f + 0.5f);
            }
          }
        } else {
          uint16_t u;
          std::memcpy(&u, row + (size_t(x) * c.channels + k) * 2, 2);
          sample = float(u) / 65535.0f;
          // Scales 0..65535 onto the 16384-entry table: 65535 gives 16383 and 32768 gives 8192.
          idx = std::clamp(int(float(u) * 0.24998856f + 0.5f), 0, 16383);
        }
        if (k < 3) v[k] = c.pq[idx];
        else alpha = sample;
      }
      if (bad) ++srcBad;
      float g[3];
      s.Gains(x, y, g);
      for (int k = 0; k < 3; ++k) v[k] = (v[k] + m.baseOffset[k]) * g[k] - m.alternateOffset[k];
      if (c.matrix) {
        const float* M = c.matrix;
        const float r = M[0] * v[0] + M[1] * v[1] + M[2] * v[2];
        const float gg = M[3] * v[0] + M[4] * v[1] + M[5] * v[2];
        const float b = M[6] * v[0] + M[7] * v[1] + M[8] * v[2];
        v[0] = r, v[1] = gg, v[2] = b;
      }
      if (v[0] < 0 || v[1] < 0 || v[2] < 0) ++neg;
      const float mx = std::max(v[0], std::max(v[1], v[2]));
      // Dividing all channels by the largest keeps their ratios, where clamping each one would
      // shift the hue: (2, 1, 0.5) becomes (1, 0.5, 0.25).
      if (mx > 1) {
        const float f = 1.0f / mx;
        for (float& e : v) e *= f;
        ++clip;
      }
      if (!std::isfinite(alpha)) alpha = 1;
      alpha = std::clamp(alpha, 0.0f, 1.0f);
      const uint32_t a = uint32_t(alpha * 255.0f + 0.5f);
      const uint32_t dv = dither[(x & 63) + 64 * (y & 63)];
      uint32_t enc[3];
      for (int k = 0; k < 3; ++k) {
        const float e = v[k];
        // Catches negatives left by the offsets or the matrix, and NaN, before the value becomes a
        // table index.
        if (!(e > 0)) enc[k] = 0;
        else if (e >= 1) enc[k] = 255;
        else enc[k] = std::min<uint32_t>(255, (srgb[int(e * 16383.0f + 0.5f)] + dv) >> 8);
        // Premultiplies after encoding and dithering, with rounding: 200 at alpha 128 gives (25600
        // + 127) / 255 = 100.
        if (a < 255) enc[k] = (enc[k] * a + 127) / 255;
      }
      uint8_t* p = d + size_t(x) * 4;
      p[0] = uint8_t(enc[2]);
      p[1] = uint8_t(enc[1]);
      p[2] = uint8_t(enc[0]);
      p[3] = uint8_t(a);
    }
  }
  c.neg.fetch_add(neg);
  c.src.fetch_add(srcBad);
  c.clip.fetch_add(clip);
}

bool RenderIsoGainMapSdr(uint8_t* out, size_t outStride, const void* base, size_t baseStride, uint32_t width,
                         uint32_t height, uint32_t baseChannels, bool baseIsFloat, uint16_t baseTransfer,
                         const float* matrix, const GainMapPlane& gain, const IsoGainMapMetadata& meta, const char* tag,
                         const CancelToken* cancel) {
  const char* t = tag ? tag : "iso-gm-sdr";
  if (!out || !base || width == 0 || height == 0 || (baseChannels != 3 && baseChannels != 4) ||
      outStride < size_t(width) * 4 || !PlaneUsable(gain))
    return false;
  if (!(meta.baseHdrHeadroom > meta.alternateHdrHeadroom)) {
    perf::Log("hdr", "%s skip direction baseHr=%.3f altHr=%.3f (base=SDR — 사이드 채널 모드 몫)", t,
              meta.baseHdrHeadroom, meta.alternateHdrHeadroom);
    return false;
  }
  if (baseTransfer != 16) {
    perf::Log("hdr", "%s skip tf=%u (PQ base 만 지원 — 톤맵 폴백)", t, unsigned(baseTransfer));
    return false;
  }
  if (!meta.useBaseColorSpace) perf::Log("hdr", "%s useBaseColorSpace=0 — base 공간 적용으로 근사 (헤더 주석)", t);
  if (IsCancelled(cancel)) return false;
  const double t0 = perf::NowMs();
  std::vector<float> pq, tables[3];
  const uint32_t n = gain.channels == 3 ? 3 : 1;
  try {
    pq.resize(16384);
    // Linear values are scaled so that 203 from PqEotf becomes 1, the level above which the row
    // code scales a pixel down.
    for (int i = 0; i < 16384; ++i) pq[i] = PqEotf(float(i) / 16383.0f) * (1.0f / 203.0f);
    for (uint32_t c = 0; c < n; ++c)
      BuildGainLut(tables[c], gain.depth == 16 ? 12 : 8, -meta.gainMapMin[c], -meta.gainMapMax[c],
                   meta.gainMapGamma[c]);
  } catch (...) {
    return false;
  }
  // Initialised by position, so the order must follow the fields of RenditionContext. The empty
  // braces stand for tables, filled on the next line.
  RenditionContext c{out, outStride, static_cast<const uint8_t*>(base), baseStride, width, height, baseChannels,
                     baseIsFloat, matrix, &gain, &meta, {}, std::max(gain.refWidth, width),
                     std::max(gain.refHeight, height), pq.data()};
  for (uint32_t k = 0; k < 3; ++k) c.tables[k] = &tables[n == 3 ? k : 0];
  int threads = 1;
  if (uint64_t(width) * height >= 1000000) {
    const unsigned hw = std::min(plat::HardwareThreads(), 16u);
    threads = int(std::min<uint64_t>(height, hw));
  }
  // Also covers a thread count of 0, which would otherwise be a divisor below.
  if (threads < 2) {
    threads = 1;
    RenderIsoGainMapSdrRows(c, 0, height);
  } else {
    const uint32_t block = (height + uint32_t(threads) - 1) / uint32_t(threads);
    // Rounding the block up can leave fewer bands than threads: 20 rows on 16 threads make blocks
    // of 2 and so 10 bands. Counting bands from the block keeps every start row below height.
    plat::RunBands((height + block - 1) / block, [&c, block, height](size_t b) {
      const uint32_t from = uint32_t(b) * block;
      RenderIsoGainMapSdrRows(c, from, std::min(height, from + block));
    });
  }
  // A hundredth of the pixel count, so dividing a counter by it gives a percentage.
  const double px = double(width) * height / 100.0;
  perf::Log("hdr",
            "%s sdr-rendition %ux%u gain %ux%u ch=%u depth=%d baseHr=2^%.2f→altHr=2^%.2f thr=%d neg=%.2f%% src=%.2f%% "
            "clip=%.2f%% %.1fms",
            t, width, height, gain.width, gain.height, gain.channels, int(gain.depth), meta.baseHdrHeadroom,
            meta.alternateHdrHeadroom, threads, double(c.neg.load()) / px, double(c.src.load()) / px,
            double(c.clip.load()) / px, perf::NowMs() - t0);
  // Cancellation is tested before the tables are built and again here, not between rows. A late
  // cancel returns false although out has been written.
  return !IsCancelled(cancel);
}

}  // namespace vrellcore
