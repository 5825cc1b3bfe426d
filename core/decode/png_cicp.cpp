/*
 * Decodes a PNG to 16-bit RGBA, tone-maps it to an 8-bit picture, and takes the HDR plane from the
 * same samples. Where the thread may build HDR, the plane is left to a hook that keeps the sample
 * buffer alive after the decode returns, or built at once if the hook can't be installed. A plane
 * that fails doesn't fail the decode.
 */
#include "core/decode/png_cicp.h"

#include <utility>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/png_decoder.h"

namespace vrellcore {

bool BuildPngCicpPlane(const PngCicpCapture& c, ImageData& image, const CancelToken* cancel) {
  const bool ok = BuildHdrPlaneFromCicp(image, c.samples.get(), c.stride, c.width, c.height, 4, false, 16, c.transfer,
                                        c.primaries, "png-cicp", cancel);
  perf::Log("hdr", "png-cicp %ux%u tf=%u prim=%u ok=%d", c.width, c.height, c.transfer, c.primaries, ok ? 1 : 0);
  return ok;
}

bool RegisterPngCicpHook(PngCicpCapture capture) {
  auto shared = std::make_shared<PngCicpCapture>(std::move(capture));
  return InstallHdrHook(kHdrKindTransfer, "png-cicp",
                        [shared](const uint8_t*, uint64_t, ImageData& image, const CancelToken* cancel) {
                          return BuildPngCicpPlane(*shared, image, cancel);
                        });
}

bool DecodePngCicp(const uint8_t* data, uint64_t size, uint8_t primaries, uint8_t transfer, ImageData& out,
                   double& convertMs, const CancelToken* cancel) {
  std::shared_ptr<uint8_t[]> samples;
  uint32_t w = 0, h = 0;
  if (!DecodePngRgba16(data, size, samples, &w, &h, cancel)) return false;
  if (w < 1 || h < 1 || w > kHdrPlaneMaxSide || h > kHdrPlaneMaxSide) return false;
  const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
  if (bytes > kMaxImageBytes) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  const double t0 = perf::NowMs();
  // Four 16-bit samples per pixel come in and four bytes go out: a row of 1000 pixels is 8000
  // bytes, then 4000.
  if (!ToneMapCicpToSdr(px.get(), static_cast<size_t>(w) * 4, samples.get(), static_cast<size_t>(w) * 8, w, h, 4,
                        false, 16, transfer, primaries, "png", cancel))
    return false;
  convertMs = perf::NowMs() - t0;
  // The image is first touched here, so an earlier failure leaves out as the caller passed it.
  out.pixels = std::move(px);
  out.width = out.srcWidth = w;
  out.height = out.srcHeight = h;
  out.stride = w * 4;
  out.orientation = 1;
  out.animated = false;
  if (ThreadMayBuildHdr(cancel)) {
    PngCicpCapture capture{samples, static_cast<size_t>(w) * 8, w, h, transfer, primaries};
    // Registration gets a copy sharing the samples, so capture is still whole for the direct
    // build.
    if (!RegisterPngCicpHook(capture)) BuildPngCicpPlane(capture, out, cancel);
  }
  return true;
}

}  // namespace vrellcore
