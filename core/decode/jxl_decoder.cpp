/*
 * Turns a JPEG XL file into premultiplied 8-bit BGRA, in up to two passes over the same bytes. The
 * first pass gathers size, colour encoding and samples into one JxlMainImage, either whole or as
 * block sums when a much smaller box is wanted. Full-size pixels then go through gain map, colour
 * step and premultiply in that order, because the gain map needs straight pixels in the file's own
 * colours. The second pass decodes floats for PQ, HLG or linear files, rewrites the PQ and HLG
 * base from them and builds or defers the HDR plane. Once the first pass has delivered a picture,
 * a failed HDR step costs only the HDR result.
 */
#include "core/decode/jxl_decoder.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <libyuv/convert_argb.h>

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/block_sums.h"
#include "core/decode/png_decoder.h"
#include "core/decode/route_budget.h"

namespace vrellcore {

namespace {

// 16 MiB; a larger profile is not read, and the picture is then treated as untagged.
constexpr size_t kMaxIccBytes = 16777216;
// 512 MiB of float samples, inclusive: with four channels at 16 bytes a pixel that is 33,554,432
// pixels, for example 8192 x 4096.
constexpr uint64_t kMaxFloatBytes = 536870912;
// 256 MiB for a decoded gain map; a 16-bit plane over it is retried at 8 bits before the map is
// given up.
constexpr uint64_t kMaxGainPlaneBytes = 268435456;
// libjxl reports these in order, size and colour before the image, so the channel count and
// transfer are known when the output buffer is requested.
constexpr int kMainEvents = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
// A block of a reduced decode: its sums and its BGRA pixel.
constexpr uint64_t kReducedBlockBytes = 4 * sizeof(uint64_t) + 4;

// Frees the decoder on every return path. It must not be copied, or the decoder would be destroyed
// twice.
struct DecoderGuard {
  JxlDecoder* d = nullptr;
  ~DecoderGuard() {
    if (d) JxlDecoderDestroy(d);
  }
};

// Same ownership for the thread pool; a null pool is allowed and means decoding on the calling
// thread.
struct RunnerGuard {
  void* r = nullptr;
  ~RunnerGuard() {
    if (r) JxlThreadParallelRunnerDestroy(r);
  }
};

// Big-endian read of four bytes, which the caller has already bounds-checked. The casts come
// before the shifts so that a top byte of 128 or more does not shift into the sign bit of an int.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Both the process-wide switch and this thread's suppression count must allow it, so the answer
// can differ between threads.
bool MayBuildHdr() {
  return hdrDecodeOn.load(std::memory_order_acquire) && ThreadDecodeContext().hdrSplitSuppression == 0;
}

// Any extra channel asks for four samples a pixel, even if it is not alpha. Whether the fourth one
// counts as alpha is decided later from alpha_bits alone.
uint32_t Channels(const JxlBasicInfo& info) { return info.alpha_bits > 0 || info.num_extra_channels > 0 ? 4 : 3; }

// 16 is PQ and 18 is HLG.
bool IsHdrTransfer(uint16_t tf) { return tf == 16 || tf == 18; }

// The CICP-style codes of libjxl's colour encoding.
uint16_t TransferCode(const JxlColorEncoding& e) { return static_cast<uint16_t>(e.transfer_function); }
// 9 is BT.2020, 11 is P3 with the DCI white and 12 is P3 with another white. Everything else,
// custom primaries included, is reported as 1, BT.709.
uint16_t PrimariesCode(const JxlColorEncoding& e) {
  if (e.primaries == JXL_PRIMARIES_2100) return 9;
  if (e.primaries == JXL_PRIMARIES_P3) return e.white_point == JXL_WHITE_POINT_DCI ? 11 : 12;
  return 1;
}

// Readies a decoder for one run over a complete file. libjxl reads the input in place, so data has
// to outlive the decoding.
bool SetupDecoder(JxlDecoder* d, int events, void* runner, const uint8_t* data, size_t size) {
  if (runner && JxlDecoderSetParallelRunner(d, JxlThreadParallelRunner, runner) != JXL_DEC_SUCCESS) return false;
  if (JxlDecoderSubscribeEvents(d, events) != JXL_DEC_SUCCESS) return false;
  // Alpha comes out straight even when the file stores it premultiplied: the colour step
  // works on straight pixels, and premultiplying is the last step.
  JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE);
  if (JxlDecoderSetInput(d, data, size) != JXL_DEC_SUCCESS) return false;
  // Declares that no more bytes will follow, which is why the event loops treat a request for more
  // input as a truncated file and fail.
  JxlDecoderCloseInput(d);
  return true;
}

}  // namespace

// Hops from box to box by their declared sizes. The size check in the loop keeps pos at or below
// size, so size - pos cannot wrap, and moves it on by at least 8 bytes each round, so the walk
// ends.
bool FindJxlGainMapBox(const uint8_t* data, size_t size, JxlGainMapBundle& out) {
  out = JxlGainMapBundle{};
  if (!data) return false;
  size_t pos = 0;
  while (size - pos >= 8) {
    uint64_t boxSize = Be32(data + pos);
    size_t header = 8;
    // A size of 1 means that the real 64-bit size follows the type, making the header 16 bytes
    // long.
    if (boxSize == 1) {
      if (size - pos < 16) return false;
      boxSize = (uint64_t(Be32(data + pos + 8)) << 32) | Be32(data + pos + 12);
      header = 16;
    } else if (boxSize == 0) {
      // A size of 0 means that the box runs to the end of the file.
      boxSize = size - pos;
    }
    if (boxSize < header || boxSize > size - pos) return false;
    if (std::memcmp(data + pos + 4, "jhgm", 4) == 0) {
      const uint8_t* c = data + pos + header;
      // The payload is a version byte, a 2-byte metadata size, the metadata, a 1-byte colour
      // encoding size, a 4-byte ICC size, the ICC bytes and then the codestream. With n = 100, m =
      // 60 and no ICC profile, the encoding size is at c[63], the ICC size at c[64] to c[67] and
      // the codestream takes the 32 bytes from c[68].
      const size_t n = static_cast<size_t>(boxSize) - header;
      if (n < 10 || c[0] != 0) return false;
      const size_t m = (size_t(c[1]) << 8) | c[2];
      // n is at least 10 here, so n - 3 cannot wrap; passing this also keeps n - 8 - m from going
      // below zero in the lines that follow.
      if (m + 5 > n - 3) return false;
      out.colorEncodingSize = c[3 + m];
      // The size stays in out although the result is false, which lets ApplyJxlGainMap tell this
      // case from a file without a map.
      if (out.colorEncodingSize != 0) return false;
      const uint64_t icc = Be32(c + 4 + m);
      if (icc > n - 8 - m) return false;
      out.metadata = c + 3;
      out.metadataSize = m;
      out.codestream = c + 8 + m + icc;
      out.codestreamSize = n - 8 - m - static_cast<size_t>(icc);
      return out.codestreamSize > 1;
    }
    pos += static_cast<size_t>(boxSize);
  }
  return false;
}

// On success out.pixels points into buffer, so the caller must keep buffer alive and unresized
// while it uses the plane.
bool DecodeJxlGainPlane(const uint8_t* codestream, size_t size, std::vector<uint8_t>& buffer, GainMapPlane& out,
                        const CancelToken* cancel, bool allow16, void* runner) {
  if (!codestream || JxlSignatureCheck(codestream, size) != JXL_SIG_CODESTREAM) return false;
  DecoderGuard g;
  g.d = JxlDecoderCreate(nullptr);
  if (!g.d || !SetupDecoder(g.d, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE, runner, codestream, size)) return false;
  uint32_t W = 0, H = 0, C = 1;
  bool sixteen = false;
  for (;;) {
    if (IsCancelled(cancel)) return false;
    const JxlDecoderStatus st = JxlDecoderProcessInput(g.d);
    if (st == JXL_DEC_SUCCESS || st == JXL_DEC_ERROR || st == JXL_DEC_NEED_MORE_INPUT) return false;
    if (st == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info{};
      if (JxlDecoderGetBasicInfo(g.d, &info) != JXL_DEC_SUCCESS) return false;
      W = info.xsize;
      H = info.ysize;
      if (W < 1 || H < 1 || W > kHdrPlaneMaxSide || H > kHdrPlaneMaxSide) return false;
      sixteen = allow16 && info.bits_per_sample > 8;
      // Extra channels such as alpha are left out; the map is read as grey or as RGB.
      C = info.num_color_channels < 3 ? 1 : 3;
      const uint64_t n = uint64_t(W) * H * C;
      if (n * (sixteen ? 2 : 1) > kMaxGainPlaneBytes) {
        // For example 200,000,000 samples need 400,000,000 bytes at 16 bits, over the limit, but
        // fit at 8 bits. If 8 bits do not fit either, the map is dropped.
        if (sixteen && n <= kMaxGainPlaneBytes) sixteen = false;
        else return false;
      }
      try {
        buffer.resize(static_cast<size_t>(n) * (sixteen ? 2 : 1));
      } catch (...) {
        return false;
      }
      perf::Log("hdr", "jxl-gainplane %ux%u ch=%u bps=%u exp=%u xyb=%d out=%s", W, H, C, info.bits_per_sample,
                info.exponent_bits_per_sample, info.uses_original_profile ? 0 : 1, sixteen ? "u16" : "u8");
    } else if (st == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      // Still empty only if no basic info came first, and then C and the sample type would be mere
      // defaults.
      if (buffer.empty()) return false;
      const JxlPixelFormat fmt{C, sixteen ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
      if (JxlDecoderSetImageOutBuffer(g.d, &fmt, buffer.data(), buffer.size()) != JXL_DEC_SUCCESS) return false;
    } else if (st == JXL_DEC_FULL_IMAGE) {
      // The first complete frame ends the decode. The rows are tightly packed, matching the
      // alignment of 0 given in the pixel format.
      out = GainMapPlane{};
      out.pixels = buffer.data();
      out.stride = size_t(C) * (sixteen ? 2 : 1) * W;
      out.width = W;
      out.height = H;
      out.channels = C;
      out.depth = sixteen ? 16 : 8;
      return true;
    }
  }
}

// Expects base as 8-bit BGRA still in the file's own transfer and primaries, since the table and
// matrix made here interpret it that way. Each failure returns with out untouched by this
// function.
void ApplyJxlGainMap(const uint8_t* data, size_t size, const uint8_t* base, uint32_t width, uint32_t height,
                     bool alphaPresent, bool premultiplied, uint16_t transfer, float gamma, uint16_t primaries,
                     ImageData& out, const CancelToken* cancel, void* runner) {
  JxlGainMapBundle bundle;
  if (!FindJxlGainMapBox(data, size, bundle)) {
    if (bundle.colorEncodingSize != 0)
      perf::Log("hdr", "jxl-gainmap has_color_encoding=%u 미지원 스킵", unsigned(bundle.colorEncodingSize));
    return;
  }
  IsoGainMapMetadata meta;
  if (!ParseIsoGainMapMetadata(bundle.metadata, bundle.metadataSize, meta)) {
    perf::Log("hdr", "jxl-gainmap 메타 파싱 실패 (size=%zu)", bundle.metadataSize);
    return;
  }
  std::vector<uint8_t> buffer;
  GainMapPlane plane;
  if (!DecodeJxlGainPlane(bundle.codestream, bundle.codestreamSize, buffer, plane, cancel, false, runner)) {
    perf::Log("hdr", "jxl-gainmap 코드스트림 디코드 실패 (%zuB)", bundle.codestreamSize);
    return;
  }
  // The base has 8-bit samples, so 256 entries cover every input to linear light. Transfer 8 is
  // linear, 1 is BT.709, 65535 is a pure gamma and the rest are read as sRGB. libjxl gives gamma
  // as the encoding exponent, so 0.45455 becomes a power of about 2.2 here.
  float lin[256];
  for (int i = 0; i < 256; ++i) {
    const float x = float(i) / 255.0f;
    if (transfer == 8) lin[i] = x;
    else if (transfer == 1) lin[i] = x < 0.081f ? x / 4.5f : std::pow((x + 0.099f) / 1.099f, 2.2222223f);
    else if (transfer == 65535 && gamma > 0) lin[i] = std::pow(x, 1.0f / gamma);
    else lin[i] = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
  }
  // Without a matrix for these primaries a null pointer is passed on. Otherwise the matrix is
  // flattened row by row: i = 5 reads m[1][2].
  const Mat3* gamut = CicpGamutMatrix(primaries);
  float matrix[9];
  if (gamut)
    for (int i = 0; i < 9; ++i) matrix[i] = gamut->m[i / 3][i % 3];
  ApplyIsoGainMap(out, base, width, height, static_cast<int32_t>(width * 4), lin, gamut ? matrix : nullptr,
                  alphaPresent, premultiplied, plane, meta, hdrDecodeBoost.load(std::memory_order_relaxed),
                  "jxl-gainmap", cancel);
}

// Works from the captured floats alone, so it gives the same plane whether it is called at once or
// from the hook.
bool BuildJxlHdrPlane(const JxlHdrCapture& c, ImageData& image, const CancelToken* cancel) {
  const bool ok = BuildHdrPlaneFromCicp(image, c.pixels->data(), c.stride, c.width, c.height, c.channels, true, 32,
                                        c.transfer, c.primaries, "jxl-hdr", cancel);
  perf::Log("hdr", "jxl-hdr %ux%u tf=%u prim=%u comps=%u ok=%d", c.width, c.height, c.transfer, c.primaries,
            c.channels, ok ? 1 : 0);
  return ok;
}

// The lambda shares ownership of the capture, keeping the float samples in memory for as long as
// the hook exists. The allocation can throw, which the caller handles.
bool DeferJxlHdrPlane(JxlHdrCapture capture) {
  auto shared = std::make_shared<JxlHdrCapture>(std::move(capture));
  // The hook ignores the file bytes it is handed, because the samples are already decoded.
  return InstallHdrHook(kHdrKindTransfer, "jxl-hdr",
                        [shared](const uint8_t*, uint64_t, ImageData& image, const CancelToken* cancel) {
                          return BuildJxlHdrPlane(*shared, image, cancel);
                        });
}

// Runs a fresh decoder over the file, as the first one delivered 8-bit samples. A null base skips
// the SDR rewrite, and a return before that rewrite leaves the base as the first pass made it.
void BuildJxlHdrSideChannel(const uint8_t* data, size_t size, bool isContainer, ImageData& out, uint8_t* base, uint32_t stride,
                            uint32_t baseW, uint32_t baseH, const CancelToken* cancel, void* runner) {
  DecoderGuard g;
  g.d = JxlDecoderCreate(nullptr);
  if (!g.d || !SetupDecoder(g.d, kMainEvents, runner, data, size)) return;
  JxlBasicInfo info{};
  uint32_t W = 0, H = 0, C = 3;
  bool haveEncoding = false, haveImage = false;
  uint16_t tf = 13, prim = 1;
  std::vector<float> pixels;
  for (;;) {
    if (IsCancelled(cancel)) return;
    const JxlDecoderStatus st = JxlDecoderProcessInput(g.d);
    if (st == JXL_DEC_ERROR || st == JXL_DEC_NEED_MORE_INPUT || st == JXL_DEC_SUCCESS) return;
    if (st == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(g.d, &info) != JXL_DEC_SUCCESS) return;
      W = info.xsize;
      H = info.ysize;
      if (W < 1 || H < 1 || W > kHdrPlaneMaxSide || H > kHdrPlaneMaxSide) return;
      C = Channels(info);
    } else if (st == JXL_DEC_COLOR_ENCODING) {
      JxlColorEncoding enc{};
      if (JxlDecoderGetColorAsEncodedProfile(g.d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &enc) != JXL_DEC_SUCCESS)
        return;
      tf = TransferCode(enc);
      prim = PrimariesCode(enc);
      // An ordinary SDR file stops here, before any float buffer is allocated. Linear files go on
      // only if an HDR plane may be built, since their base needs no tone mapping.
      if (!IsHdrTransfer(tf) && !(tf == 8 && MayBuildHdr())) return;
      haveEncoding = true;
    } else if (st == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      // A 4000 x 3000 RGB picture takes 144,000,000 bytes of floats; the budget check adds 12
      // bytes a pixel for the picture and the plane, 288,000,000 in total.
      const uint64_t bytes = uint64_t(C) * W * H * 4;
      if (W == 0 || bytes > kMaxFloatBytes) return;
      // The float samples and the half-float plane join the 8-bit picture already held.
      if (!RouteFitsBudget("jxl-hdr", W, H, bytes + uint64_t(W) * H * (4 + 8))) return;
      try {
        pixels.resize(size_t(C) * W * H);
      } catch (...) {
        return;
      }
      const JxlPixelFormat fmt{C, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
      if (JxlDecoderSetImageOutBuffer(g.d, &fmt, pixels.data(), pixels.size() * 4) != JXL_DEC_SUCCESS) return;
    } else if (st == JXL_DEC_FULL_IMAGE) {
      haveImage = true;
      break;
    }
  }
  if (!haveImage || !haveEncoding || pixels.empty()) return;
  const size_t rowStride = size_t(W) * C * 4;
  bool rendered = false;
  // A PQ file may carry a map that leads down to its SDR version. That is preferred over generic
  // tone mapping, but only if the base headroom exceeds the alternate one, meaning the coded
  // picture is the brighter side.
  if (base && tf == 16 && isContainer && baseW == W && baseH == H) {
    JxlGainMapBundle bundle;
    IsoGainMapMetadata meta;
    if (FindJxlGainMapBox(data, size, bundle) && ParseIsoGainMapMetadata(bundle.metadata, bundle.metadataSize, meta) &&
        meta.baseHdrHeadroom > meta.alternateHdrHeadroom) {
      std::vector<uint8_t> planeBytes;
      GainMapPlane plane;
      // 16 bits are allowed here, unlike for an SDR base, so a deep map keeps its precision when
      // the buffer limit permits.
      if (DecodeJxlGainPlane(bundle.codestream, bundle.codestreamSize, planeBytes, plane, cancel, true, runner)) {
        const Mat3* gamut = CicpGamutMatrix(prim);
        float matrix[9];
        if (gamut)
          for (int i = 0; i < 9; ++i) matrix[i] = gamut->m[i / 3][i % 3];
        rendered = RenderIsoGainMapSdr(base, stride, pixels.data(), rowStride, W, H, C, true, 16,
                                       gamut ? matrix : nullptr, plane, meta, "jxl-rendition", cancel);
      } else {
        perf::Log("hdr", "jxl-rendition 게인맵 코드스트림 디코드 실패 (%zuB)", bundle.codestreamSize);
      }
    }
  }
  // The fallback whenever the map was absent, unusable or failed to render. A linear file skips it
  // and keeps its base from the first pass.
  if (!rendered && base && IsHdrTransfer(tf) && baseW == W && baseH == H) {
    if (!ToneMapCicpToSdr(base, stride, pixels.data(), rowStride, W, H, C, kFloatSamples, 32, tf, prim, "jxl", cancel))
      return;
  }
  // This comes after the SDR rewrite on purpose: a PQ or HLG base has to be tone-mapped even when
  // HDR planes are switched off.
  if (!MayBuildHdr()) return;
  JxlHdrCapture capture;
  capture.stride = rowStride;
  capture.width = W;
  capture.height = H;
  capture.channels = C;
  capture.transfer = tf;
  capture.primaries = prim;
  if (SplitJobWaitsForHook(kHdrKindTransfer)) {
    try {
      capture.pixels = std::make_shared<std::vector<float>>(std::move(pixels));
      // The capture is passed by copy, which shares the samples, so a refused hook leaves them
      // available for building the plane immediately below.
      if (DeferJxlHdrPlane(capture)) return;
    } catch (...) {
      return;
    }
  } else {
    try {
      capture.pixels = std::make_shared<std::vector<float>>(std::move(pixels));
    } catch (...) {
      return;
    }
  }
  BuildJxlHdrPlane(capture, out, cancel);
}

namespace {

// What the main decode learns and gives: the size, the colour encoding, the ICC profile for
// the colour step and the 8-bit samples (C per pixel).
struct JxlMainImage {
  JxlBasicInfo info{};
  uint32_t W = 0, H = 0, C = 3;
  bool hdrCoded = false;
  // sRGB transfer and BT.709 primaries, kept when libjxl cannot express the file's colours as an
  // encoding.
  uint16_t transfer = 13, primaries = 1;
  float gamma = 0;
  // Empty has a meaning for both: no usable profile for icc, and no full-size samples for buffer.
  std::vector<uint8_t> icc, buffer;
  // The box's block side (1: full size), and whether the picture may be reduced at all: an
  // HDR plane or a gain map is built from the full-size samples.
  uint32_t k = 1;
  bool mayReduce = true;
  // Set only for a reduced picture; DecodeMemory picks its finishing path by it.
  std::unique_ptr<BlockSums> sums;
};

// Whether this picture comes out reduced: a box it is at least twice as large as, and SDR
// samples that no HDR plane is made from.
bool ReducesForBox(const JxlMainImage& m) {
  // Valid only after the colour event, as hdrCoded and transfer hold defaults until then.
  return m.k >= 2 && m.mayReduce && !m.hdrCoded && !(m.transfer == 8 && MayBuildHdr());
}

// The image-out step: the block sums fed by libjxl's scanlines for a reduced picture, else
// the whole 8-bit sample buffer; each held to the image budget first.
bool SetJxlImageOut(JxlDecoder* d, JxlMainImage& m) {
  if (ReducesForBox(m)) {
    // The pieces come as floats: for 8-bit pieces this libjxl keeps a full-size float copy of
    // the frame.
    const JxlPixelFormat pieces{m.C, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
    // Stored in m before the callback is registered, since libjxl keeps the raw pointer and uses
    // it until the image is complete.
    m.sums = std::make_unique<BlockSums>(m.W, m.H, m.C, m.k);
    // 3,000,000 blocks at 36 bytes each, 32 for sums and 4 for the pixel, are charged as
    // 108,000,000 bytes.
    const uint64_t blocks = uint64_t(m.sums->OutWidth()) * m.sums->OutHeight();
    if (!RouteFitsBudget("jxl", m.W, m.H, blocks * kReducedBlockBytes)) return false;
    if (!m.sums->Allocate()) return false;
    return JxlDecoderSetImageOutCallback(d, &pieces, &BlockSums::OnFloatPixels, m.sums.get()) == JXL_DEC_SUCCESS;
  }
  // A picture with k below 2 passed its budget check at the basic info. One that had k of 2 or
  // more but turned out not to be reducible is checked here, at full-size cost.
  const JxlPixelFormat fmt{m.C, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  // The decoder's 8-bit samples and the BGRA picture made from them are held at once.
  if (m.k >= 2 && !RouteFitsBudget("jxl", m.W, m.H, uint64_t(m.W) * m.H * (m.C + 4))) return false;
  try {
    m.buffer.resize(size_t(m.C) * m.W * m.H);
  } catch (...) {
    return false;
  }
  return JxlDecoderSetImageOutBuffer(d, &fmt, m.buffer.data(), m.buffer.size()) == JXL_DEC_SUCCESS;
}

// The colour encoding's transfer, primaries and gamma; its ICC profile only with colour
// management on and an SDR transfer.
void ReadJxlColourEncoding(JxlDecoder* d, bool cm, JxlMainImage& m) {
  // TARGET_DATA asks for the colours of the samples that come out, not those of the stored data.
  // On failure the defaults in m remain and the ICC profile is still tried.
  JxlColorEncoding enc{};
  if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &enc) == JXL_DEC_SUCCESS) {
    m.transfer = TransferCode(enc);
    m.primaries = PrimariesCode(enc);
    m.gamma = static_cast<float>(enc.gamma);
    m.hdrCoded = IsHdrTransfer(m.transfer);
  }
  size_t n = 0;
  // HDR-coded files need no profile: their SDR pixels are made later from transfer and primaries.
  if (cm && !m.hdrCoded &&
      JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &n) == JXL_DEC_SUCCESS && n >= 1 &&
      n <= kMaxIccBytes) {
    try {
      // Any failure clears icc again, so a half-filled profile never reaches the colour step.
      m.icc.resize(n);
      if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, m.icc.data(), n) !=
          JXL_DEC_SUCCESS)
        m.icc.clear();
    } catch (...) {
      m.icc.clear();
    }
  }
}

// The decoder's events up to the full image, the samples as 8-bit RGB(A), or their block
// sums for a box (maxW x maxH, 0 for none) the picture is at least twice as large as.
bool DecodeJxlMainImage(JxlDecoder* d, bool cm, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                        const CancelToken* cancel, JxlMainImage& m) {
  // Returns at the first full image, so later frames of an animation are not decoded. Success
  // without an image counts as failure.
  for (;;) {
    if (IsCancelled(cancel)) return false;
    const JxlDecoderStatus st = JxlDecoderProcessInput(d);
    if (st == JXL_DEC_SUCCESS || st == JXL_DEC_ERROR || st == JXL_DEC_NEED_MORE_INPUT) return false;
    if (st == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(d, &m.info) != JXL_DEC_SUCCESS) return false;
      if (!ImageSizeAllowed(m.info.xsize, m.info.ysize)) return false;
      m.W = m.info.xsize;
      m.H = m.info.ysize;
      m.C = Channels(m.info);
      // Chosen before the colour encoding is known, so it is provisional: ReducesForBox can still
      // turn it down when the output is set up.
      m.k = BoxReduction(m.W, m.H, maxW, maxH, mode == ScaleMode::Thumb, uint64_t(m.W) * m.H * (m.C + 4),
                         kReducedBlockBytes);
      // A picture that cannot be reduced is held to the budget before anything is decoded.
      if (m.k < 2 && !RouteFitsBudget("jxl", m.W, m.H, uint64_t(m.W) * m.H * (m.C + 4))) return false;
    } else if (st == JXL_DEC_COLOR_ENCODING) {
      ReadJxlColourEncoding(d, cm, m);
    } else if (st == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      if (m.W == 0 || !SetJxlImageOut(d, m)) return false;
    } else if (st == JXL_DEC_FULL_IMAGE) {
      return true;
    }
  }
}

// The samples into BGRA (the samples are freed after); true when the picture has alpha.
bool JxlSamplesToBgra(JxlMainImage& m, uint8_t* px) {
  // libyuv names formats by little-endian word: its ABGR is R, G, B, A in memory, RAW is R, G, B
  // and ARGB is the B, G, R, A wanted here.
  const uint32_t W = m.W, H = m.H;
  bool alphaPresent = false;
  if (m.C == 4) {
    libyuv::ABGRToARGB(m.buffer.data(), static_cast<int>(W * 4), px, static_cast<int>(W * 4), static_cast<int>(W),
                       static_cast<int>(H));
    // A fourth channel without alpha bits does not count as alpha, and premultiplying is then
    // skipped.
    alphaPresent = m.info.alpha_bits > 0;
  } else {
    libyuv::RAWToARGB(m.buffer.data(), static_cast<int>(W * 3), px, static_cast<int>(W * 4), static_cast<int>(W),
                      static_cast<int>(H));
  }
  // Swapping with an empty vector releases the memory, which clear() would keep reserved.
  std::vector<uint8_t>().swap(m.buffer);
  return alphaPresent;
}

// The colour step on a W x H picture: the file's ICC profile, else the untagged conversion
// for an SDR picture.
void ApplyJxlColourStep(const JxlMainImage& m, uint8_t* px, uint32_t W, uint32_t H, const CancelToken* cancel) {
  // An HDR-coded picture passes through unchanged, because BuildJxlHdrSideChannel rewrites its
  // pixels from the floats.
  if (!m.icc.empty()) {
    if (!IsCancelled(cancel))
      ApplyIccProfile(px, W, H, static_cast<int32_t>(W * 4), m.icc.data(), m.icc.size(), kConvertUnusableAsUntagged);
  } else if (!m.hdrCoded && !IsCancelled(cancel)) {
    ConvertUntaggedToTarget(px, W, H, static_cast<int32_t>(W * 4));
  }
}

// The reduced picture from the block sums, through the same colour step as a full one.
bool FinishReducedJxl(JxlMainImage& m, ImageData& out, const CancelToken* cancel, double& convertMs) {
  if (IsCancelled(cancel)) return false;
  const uint32_t W = m.sums->OutWidth(), H = m.sums->OutHeight();
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(W) * H * 4);
  if (!px) return false;
  const double t0 = perf::NowMs();
  // Finish stands first in the condition because it writes the pixels and must run whether or not
  // there is alpha.
  const bool alphaPresent = m.sums->Finish(px.get()) && m.C == 4 && m.info.alpha_bits > 0;
  m.sums.reset();
  ApplyJxlColourStep(m, px.get(), W, H, cancel);
  if (alphaPresent) PremultiplyBgra(px.get(), W, H, W * 4);
  convertMs = perf::NowMs() - t0;
  // The file's full size goes along with the reduced one.
  TakeDecodedPicture(out, std::move(px), W, H, m.W, m.H);
  perf::Log("decode", "jxl reduced %ux%u -> %ux%u k=%u", m.W, m.H, W, H, m.k);
  return !IsCancelled(cancel);
}

}  // namespace

bool JxlImageDecoder::DecodeMemory(const uint8_t* data, uint64_t size64, uint32_t maxW, uint32_t maxH,
                                   ScaleMode mode, ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  // The second test matters where size_t is 32 bits wide and the cast below would cut the size
  // short.
  if (!data || size64 == 0 || size64 > SIZE_MAX) return false;
  const size_t size = static_cast<size_t>(size64);
  const JxlSignature sig = JxlSignatureCheck(data, size);
  if (sig != JXL_SIG_CODESTREAM && sig != JXL_SIG_CONTAINER) return false;
  const bool isContainer = sig == JXL_SIG_CONTAINER;
  DecoderGuard g;
  g.d = JxlDecoderCreate(nullptr);
  if (!g.d) return false;
  RunnerGuard runner;
  // If this returns null, SetupDecoder leaves the runner unset and decoding goes on without worker
  // threads.
  runner.r = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
  const bool cm = colorManagementOn.load(std::memory_order_acquire);
  if (!SetupDecoder(g.d, kMainEvents, runner.r, data, size)) return false;

  JxlMainImage m;
  // Looked up before decoding, since the choice between reduced and full size is made inside it.
  // Bare codestreams have no boxes to search.
  if (MayBuildHdr() && isContainer) {
    JxlGainMapBundle bundle;
    m.mayReduce = !FindJxlGainMapBox(data, size, bundle);
  }
  if (!DecodeJxlMainImage(g.d, cm, maxW, maxH, mode, cancel, m)) return false;
  if (m.sums) return FinishReducedJxl(m, out, cancel, convertMs);
  const uint32_t W = m.W, H = m.H;
  if (m.buffer.empty() || W == 0 || IsCancelled(cancel)) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(W) * H * 4);
  if (!px) return false;
  const double t0 = perf::NowMs();
  const bool alphaPresent = JxlSamplesToBgra(m, px.get());
  // The pixels are straight here (the decoder unpremultiplies), and still in the file's colours.
  ImageData planeOnly;
  // HDR-coded files are left to the float pass, where a map can only help to render the SDR base.
  if (MayBuildHdr() && !m.hdrCoded && isContainer && !IsCancelled(cancel))
    ApplyJxlGainMap(data, size, px.get(), W, H, alphaPresent, kBaseStraightAlpha, m.transfer, m.gamma, m.primaries,
                    planeOnly, cancel, runner.r);
  ApplyJxlColourStep(m, px.get(), W, H, cancel);
  // Last of the pixel steps: colour conversion is not linear in the stored values, so it would
  // give wrong edges on premultiplied ones.
  if (alphaPresent) PremultiplyBgra(px.get(), W, H, W * 4);
  convertMs = perf::NowMs() - t0;
  // px is copied rather than moved, because the float pass below still writes tone-mapped pixels
  // through it.
  TakeDecodedPicture(out, px, W, H);
  out.hdr = std::move(planeOnly.hdr);
  out.hdrWidth = planeOnly.hdrWidth;
  out.hdrHeight = planeOnly.hdrHeight;
  out.hdrMaxComp = planeOnly.hdrMaxComp;
  out.hdrWhiteScale = planeOnly.hdrWhiteScale;
  // Its outcome is not checked; only cancellation can still fail the decode.
  if ((m.hdrCoded || MayBuildHdr()) && !IsCancelled(cancel))
    BuildJxlHdrSideChannel(data, size, isContainer, out, px.get(), W * 4, W, H, cancel, runner.r);
  return !IsCancelled(cancel);
}

}  // namespace vrellcore
