/*
 * Sources in HDR pixel formats are matched against a format table, copied whole into memory and
 * read back row by row as floats. ToneMapWicHdrFrame turns those rows into an 8-bit picture, while
 * AttachWicHdrPlane hands the same row reader to BuildHdrPlane, with a colour matrix from an
 * embedded profile when one can be read. Both go through CopyNative, which fills the WicHdrRows
 * that ReadWicHdrRow works from. One row buffer serves the whole frame, so a row has to be used
 * before the next is read.
 */
#include "core/decode/wic_hdr.h"

#include <libyuv/planar_functions.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"

namespace vrellcore {

namespace img = plat::imaging;

namespace {

struct Entry {
  const img::PixelFormat* format;
  WicHdrFormat hdr;
};

const Entry* Table(size_t& n) {
  using K = WicSampleKind;
  // Bytes per pixel can exceed what the components fill: 128-bit RGB float is 16 bytes with 3
  // components, and the last 4 bytes are stepped over. RGBE counts 3 components because its fourth
  // byte is their shared exponent.
  static const Entry table[] = {
      {&img::kFormat128bppRGBAFloat, {16, 4, K::Float32, false}},
      {&img::kFormat128bppPRGBAFloat, {16, 4, K::Float32, true}},
      {&img::kFormat128bppRGBFloat, {16, 3, K::Float32, false}},
      {&img::kFormat96bppRGBFloat, {12, 3, K::Float32, false}},
      {&img::kFormat64bppRGBAHalf, {8, 4, K::Half, false}},
      {&img::kFormat64bppPRGBAHalf, {8, 4, K::Half, true}},
      {&img::kFormat64bppRGBHalf, {8, 3, K::Half, false}},
      {&img::kFormat48bppRGBHalf, {6, 3, K::Half, false}},
      {&img::kFormat32bppRGBE, {4, 3, K::Rgbe, false}},
      {&img::kFormat64bppRGBAFixedPoint, {8, 4, K::Fixed16, false}},
      {&img::kFormat64bppRGBFixedPoint, {8, 3, K::Fixed16, false}},
      {&img::kFormat48bppRGBFixedPoint, {6, 3, K::Fixed16, false}},
      {&img::kFormat128bppRGBAFixedPoint, {16, 4, K::Fixed32, false}},
      {&img::kFormat128bppRGBFixedPoint, {16, 3, K::Fixed32, false}},
      {&img::kFormat96bppRGBFixedPoint, {12, 3, K::Fixed32, false}},
  };
  n = sizeof table / sizeof table[0];
  return table;
}

// A frame's native pixels copied whole, with their row source.
struct NativeCopy {
  std::unique_ptr<uint8_t[]> pixels;
  std::unique_ptr<float[]> row;
  // Points into the two buffers above, so it must not outlive this struct.
  WicHdrRows rows;
};

// Both callers hold the frame to kWicNativeCopyLimit before calling; an allocation that still
// fails gives false instead of an exception.
bool CopyNative(img::BitmapSource* src, const WicHdrFormat& fmt, uint32_t w, uint32_t h, NativeCopy& c) {
  const size_t stride = static_cast<size_t>(w) * fmt.bytesPerPixel;
  c.pixels.reset(new (std::nothrow) uint8_t[stride * h]);
  c.row.reset(new (std::nothrow) float[static_cast<size_t>(w) * fmt.components]);
  if (!c.pixels || !c.row) return false;
  if (!src->CopyRows(0, h, c.pixels.get(), stride)) return false;
  c.rows = WicHdrRows{c.pixels.get(), stride, w, fmt, HalfToFloatTable(), c.row.get()};
  return true;
}

// The sRGB curve, mirrored below 0 and continued past 1 (a display-encoded 2.0 is brighter
// than white, as the file's HDR highlights are).
float SrgbToLinearExtended(float v) {
  // A NaN or infinity would spread through the later arithmetic, so it becomes 0. For finite
  // input, 2.0 gives about 4.95 and -2.0 about -4.95.
  if (!std::isfinite(v)) return 0.0f;
  const float a = std::fabs(v);
  const float l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return v < 0 ? -l : l;
}

}  // namespace

// On false, out is left as it was.
bool ClassifyWicHdrFormat(const img::PixelFormat& pf, WicHdrFormat& out) {
  size_t n = 0;
  const Entry* t = Table(n);
  for (size_t i = 0; i < n; ++i)
    if (*t[i].format == pf) {
      out = t[i].hdr;
      return true;
    }
  return false;
}

// Returns the shared row buffer, which the next call overwrites. y is not checked and must lie
// within the copied rows. Samples are fetched with memcpy, so the pixel pointer needs no
// alignment.
const float* ReadWicHdrRow(void* context, uint32_t y) {
  auto* r = static_cast<WicHdrRows*>(context);
  const uint8_t* p = r->pixels + static_cast<size_t>(y) * r->rowStride;
  const uint32_t comps = r->format.components;
  float* out = r->row;
  for (uint32_t x = 0; x < r->width; ++x, p += r->format.bytesPerPixel) {
    float* o = out + static_cast<size_t>(x) * comps;
    switch (r->format.kind) {
      case WicSampleKind::Float32:
        std::memcpy(o, p, comps * 4);
        break;
      case WicSampleKind::Half:
        for (uint32_t c = 0; c < comps; ++c) {
          uint16_t v;
          std::memcpy(&v, p + c * 2, 2);
          o[c] = r->halfTable[v];
        }
        break;
      case WicSampleKind::Rgbe: {
        // The exponent is biased by 128, and 8 more turns the mantissa byte into a fraction of
        // 256. Exponent 128 with mantissa 255 gives 255.5 / 256, about 0.998; exponent 0 means
        // black.
        const float s = p[3] ? std::ldexp(1.0f, static_cast<int>(p[3]) - 136) : 0.0f;
        for (int c = 0; c < 3; ++c) o[c] = (p[c] + 0.5f) * s;
        break;
      }
      case WicSampleKind::Fixed16:
        for (uint32_t c = 0; c < comps; ++c) {
          int16_t v;
          std::memcpy(&v, p + c * 2, 2);
          // 8192 stands for 1.0, so 16384 reads as 2.0 and the range is -4 to just under 4.
          o[c] = v * (1.0f / 8192.0f);
        }
        break;
      case WicSampleKind::Fixed32:
        for (uint32_t c = 0; c < comps; ++c) {
          int32_t v;
          std::memcpy(&v, p + c * 4, 4);
          // 2^24 stands for 1.0. The product is formed in double because a float cannot hold all
          // 32-bit integers exactly; rounding happens once, in the cast.
          o[c] = static_cast<float>(v * (1.0 / 16777216.0));
        }
        break;
    }
    // Covers the three colours; a fourth component is alpha, which carries no curve.
    if (r->srgbEncoded)
      for (uint32_t c = 0; c < 3; ++c) o[c] = SrgbToLinearExtended(o[c]);
  }
  return out;
}

// out is written after the last row, so a refusal, failed allocation or cancellation leaves it
// untouched.
bool ToneMapWicHdrFrame(img::BitmapSource* source, ImageData& out, const CancelToken* cancel) {
  if (!source) return false;
  WicHdrFormat fmt;
  if (!ClassifyWicHdrFormat(source->Format(), fmt)) return false;
  const uint32_t W = source->Width(), H = source->Height();
  if (W == 0 || H == 0) return false;
  const uint64_t native = static_cast<uint64_t>(W) * H * fmt.bytesPerPixel;
  // The limit is 512 MB inclusive: 8192 x 4096 at 16 bytes a pixel is exactly that and still
  // passes.
  if (native > kWicNativeCopyLimit) {
    perf::Log("hdr", "wic tonemap skip native %ux%u (%lluMB)", W, H, static_cast<unsigned long long>(native >> 20));
    return false;
  }
  if (!ImageSizeAllowed(W, H)) return false;
  NativeCopy copy;
  if (!CopyNative(source, fmt, W, H, copy)) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(static_cast<uint64_t>(W) * H * 4);
  if (!px) return false;
  const double t0 = perf::NowMs();
  bool translucent = false;
  for (uint32_t y = 0; y < H; ++y) {
    if ((y & 63) == 0 && IsCancelled(cancel)) return false;
    const float* row = ReadWicHdrRow(&copy.rows, y);
    uint8_t* d = px.get() + static_cast<size_t>(y) * W * 4;
    for (uint32_t x = 0; x < W; ++x, d += 4) {
      const float* s = row + static_cast<size_t>(x) * fmt.components;
      float a = fmt.components == 4 ? s[3] : 1.0f;
      // An infinite alpha also ends up as 0, not 1, because this test runs before the upper clamp.
      if (!std::isfinite(a) || a < 0) a = 0;
      if (a > 1) a = 1;
      float r = s[0], g = s[1], b = s[2];
      // The tone curve is not linear, so it needs the plain colour: 0.4 at alpha 0.5 is mapped as
      // 0.8. At alpha 0 there is no colour to recover, and the division is avoided.
      if (fmt.premultiplied) {
        if (a > 0) {
          r /= a, g /= a, b /= a;
        } else {
          r = g = b = 0;
        }
      }
      ToneMapPixelToSdr(r, g, b, d);
      d[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
      // Judged on the rounded byte: alpha 0.999 becomes 255 and counts as opaque.
      translucent |= d[3] != 255;
    }
  }
  // The loop leaves straight colours, so they are multiplied by alpha here, in place. With alpha
  // 255 throughout there is nothing to multiply.
  if (translucent)
    libyuv::ARGBAttenuate(px.get(), static_cast<int>(W * 4), px.get(), static_cast<int>(W * 4), static_cast<int>(W),
                          static_cast<int>(H));
  perf::Log("hdr", "wic tonemap %ux%u comps=%u pm=%d %.1fms", W, H, fmt.components, fmt.premultiplied ? 1 : 0,
            perf::NowMs() - t0);
  out.pixels = std::move(px);
  out.width = W;
  out.height = H;
  out.stride = W * 4;
  return true;
}

bool ReadWicProfileMatrix(img::Factory*, img::Frame* frame, Mat3& out) {
  if (!frame) return false;
  const auto& contexts = frame->ColorContexts();
  if (contexts.empty()) return false;
  // At most the first four contexts are tried, and the first that yields a matrix wins. Empty ones
  // and those over 16 MB are passed over.
  const size_t n = std::min<size_t>(contexts.size(), 4);
  for (size_t i = 0; i < n; ++i) {
    const auto& p = contexts[i];
    if (p.empty() || p.size() > 16777216) continue;
    if (IccToLinearSrgbMatrix(p.data(), p.size(), out)) return true;
  }
  return false;
}

// Has no result to report: on an early return the picture simply goes without a plane.
void AttachWicHdrPlane(img::Factory* factory, img::Frame* frame, ImageData& out, const CancelToken* cancel) {
  if (!frame) return;
  const img::PixelFormat pf = frame->Format();
  WicHdrFormat fmt;
  if (!ClassifyWicHdrFormat(pf, fmt)) {
    perf::Log("hdr", "wic native fmt {%08lX-%04X-%04X} not hdr", static_cast<unsigned long>(pf.d1),
              static_cast<unsigned>(pf.d2), static_cast<unsigned>(pf.d3));
    return;
  }
  const uint32_t W = frame->Width(), H = frame->Height();
  if (W == 0 || H == 0 || W > kHdrPlaneMaxSide || H > kHdrPlaneMaxSide) return;
  const uint64_t native = static_cast<uint64_t>(W) * H * fmt.bytesPerPixel;
  if (native > kWicNativeCopyLimit) {
    perf::Log("hdr", "wic skip native %ux%u (%lluMB)", W, H, static_cast<unsigned long long>(native >> 20));
    return;
  }
  NativeCopy copy;
  if (!CopyNative(frame, fmt, W, H, copy)) return;
  // Must follow CopyNative, which assigns a fresh WicHdrRows and so resets this flag.
  copy.rows.srgbEncoded = frame->DisplayEncoded();
  Mat3 m;
  const bool haveMatrix = ReadWicProfileMatrix(factory, frame, m);
  // Without a usable profile the matrix is passed as null. The rows live in this function's local
  // copy and are gone once it returns.
  BuildHdrPlane(out, W, H, fmt.components, ReadWicHdrRow, &copy.rows, haveMatrix ? &m : nullptr,
                hdrDecodeBoost.load(std::memory_order_relaxed), !fmt.premultiplied, "wic-hdr", cancel);
}

}  // namespace vrellcore
