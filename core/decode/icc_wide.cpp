/*
 * Turns 16-bit RGBA rows into 8-bit BGRA through a Little CMS transform picked from the profile
 * bytes and this thread's colour mode. A caller asks for the transform first and hands it to the
 * converter only when it is not null. The converter splits the rows into bands that share that
 * transform and one atomic alpha flag. The profile bytes passed along with it serve there only for
 * the hash in the log line.
 */
#include "core/decode/icc_wide.h"

#include <atomic>

#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/decode_context.h"

namespace vrellcore {

cmsHTRANSFORM IccTransformForRgba16(const uint8_t* icc, size_t iccSize) {
  if (!colorManagementOn.load(std::memory_order_acquire) || !icc || iccSize < 128) return nullptr;
  const int32_t mode = ThreadDecodeContext().colorMode;
  if (mode == StashIcc) return nullptr;
  const uint64_t key = Fnv1a64(icc, iccSize);
  const bool toTarget = mode == ToTarget;
  // The 8-bit answer decides whether there is anything to convert: equal to the
  // destination, or unusable, leaves the profile to the 8-bit step.
  bool unusable = false;
  if (!IccTransform(toTarget, key, icc, iccSize, &unusable) || unusable) return nullptr;
  return IccTransform16(toTarget, key, icc, iccSize, nullptr);
}

bool ConvertRgba16WithIcc(cmsHTRANSFORM t, const uint16_t* samples, uint32_t width, uint32_t height, uint8_t* out,
                          int32_t stride, const uint8_t* icc, size_t iccSize) {
  MarkColorHandled();
  if (!t || !samples || !out || width == 0 || height == 0) return false;
  if (stride == 0) stride = static_cast<int32_t>(width * 4);
  const double t0 = perf::NowMs();
  std::atomic<bool> anyAlpha{false};
  ForEachRowBand(height, ConversionThreadCount(width, height), [&](uint32_t from, uint32_t to) {
    bool alpha = false;
    for (uint32_t r = from; r < to; ++r) {
      const uint16_t* src = samples + static_cast<size_t>(r) * width * 4;
      // The offset is signed, so a negative stride writes upwards from out, which must then point
      // at the row that receives the first source row.
      uint8_t* dst = out + static_cast<ptrdiff_t>(r) * stride;
      cmsDoTransform(t, src, dst, width);
      // Little CMS leaves the extra channel alone: alpha is reduced here.
      for (uint32_t x = 0; x < width; ++x) {
        // Adding 32767 before dividing rounds to nearest: 32768 gives 128, and 65407 is the lowest
        // sample that becomes 255 and so counts as opaque.
        const uint32_t a = (static_cast<uint32_t>(src[x * 4 + 3]) * 255u + 32767u) / 65535u;
        dst[x * 4 + 3] = static_cast<uint8_t>(a);
        alpha = alpha || a != 255;
      }
    }
    if (alpha) anyAlpha.store(true, std::memory_order_relaxed);
  });
  const uint64_t key = Fnv1a64(icc, iccSize);
  perf::Log("convert",
            ThreadDecodeContext().colorMode == SrgbArtifact ? "icc→srgb(artifact) %ux%u %.2fms (key=%016llx)"
                                                            : "icc %ux%u %.2fms (key=%016llx)",
            width, height, perf::NowMs() - t0, static_cast<unsigned long long>(key));
  return anyAlpha.load();
}

}  // namespace vrellcore
