/*
 * Brings decoded pixels, four bytes each with alpha last, to the colour space that the thread's
 * decode context asks for. A decoder passes an ICC profile, CICP codes or neither; a transform is
 * looked up and the rows are converted in place, in parallel bands for large pictures. The
 * context's colorHandled flag ties the steps together: entries that settle the colour set it, and
 * ApplyLateSrgb converts as sRGB only what is still unset. It therefore has to come after the
 * decoder's own conversion, which does not test the flag.
 */
#include "core/decode/color_convert.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

constexpr uint64_t kParallelAbovePixels = 999999;
constexpr unsigned kMaxConversionThreads = 16;

bool CmOn() { return colorManagementOn.load(std::memory_order_acquire); }

// Holds 255/a as 16.16 fixed point, rounded, so undoing the alpha needs no division per pixel. For
// a = 128 the entry is 130560, and a stored 64 gives (64 * 130560 + 32768) >> 16 = 128. Even 255
// times the largest entry, at a = 1, fits in 32 bits.
struct ReciprocalTable {
  uint32_t r[256];
  ReciprocalTable() {
    r[0] = 0;
    for (uint32_t a = 1; a < 256; ++a) r[a] = (255u * 65536u + a / 2) / a;
  }
};
const ReciprocalTable& Reciprocals() {
  static const ReciprocalTable t;
  return t;
}

template <typename RowFn>
void SplitRows(uint8_t* pixels, uint32_t height, int32_t stride, unsigned n, RowFn rowFn) {
  ForEachRowBand(height, n, [=](uint32_t from, uint32_t to) {
    // The row index is widened to a signed type so that a negative stride steps backwards and
    // large offsets do not wrap at 32 bits.
    for (uint32_t r = from; r < to; ++r) rowFn(pixels + static_cast<ptrdiff_t>(r) * stride);
  });
}

int32_t EffectiveStride(uint32_t width, int32_t stride) {
  // A stride of 0 stands for tightly packed rows.
  return stride == 0 ? static_cast<int32_t>(width * 4) : stride;
}

// Returns false even after converting, because the result tells whether the profile was applied.
// When deferred, the flag goes back to its earlier state so that a later step can still treat the
// picture as untagged.
bool FallBackToUntagged(uint8_t* pixels, uint32_t w, uint32_t h, int32_t stride, size_t iccSize, uint64_t key,
                        bool deferUntagged, bool rememberedHandled) {
  perf::Log("convert", "icc unusable %zuB (key=%016llx) -> untagged", iccSize, static_cast<unsigned long long>(key));
  if (deferUntagged) {
    ThreadDecodeContext().colorHandled = rememberedHandled;
    return false;
  }
  ConvertUntaggedToTarget(pixels, w, h, stride);
  return false;
}

// Whether the pixels' colour channels are stored multiplied by their alpha.
enum class AlphaForm { Straight, Premultiplied };

bool ApplyIccImpl(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride, const uint8_t* icc,
                  size_t iccSize, bool deferUntagged, AlphaForm alpha) {
  const bool premultiplied = alpha == AlphaForm::Premultiplied;
  DecodeThreadContext& ctx = ThreadDecodeContext();
  // Kept before the marking below, so that a fallback can undo it.
  const bool remembered = ctx.colorHandled;
  MarkColorHandled();
  if (!CmOn() || !pixels || width == 0 || height == 0) return false;
  stride = EffectiveStride(width, stride);
  auto fallBack = [&](uint64_t key) {
    // The untagged conversion ignores alpha and would be wrong for multiplied pixels. They are
    // left as they are with the flag restored, and ApplyLateSrgb, which handles alpha, can take
    // them.
    if (premultiplied) {
      perf::Log("convert", "icc unusable %zuB (key=%016llx) -> untagged", iccSize,
                static_cast<unsigned long long>(key));
      ctx.colorHandled = remembered;
      return false;
    }
    return FallBackToUntagged(pixels, width, height, stride, iccSize, key, deferUntagged, remembered);
  };
  auto transformAll = [&](cmsHTRANSFORM t) {
    if (premultiplied)
      TransformRowsPremultiplied(t, pixels, width, height, stride);
    else
      TransformRows(t, pixels, width, height, stride);
  };
  // An ICC profile starts with a 128-byte header, so anything shorter cannot be one.
  if (!icc || iccSize < 128) {
    if (ctx.colorMode != ToTarget) return false;
    return fallBack(icc ? Fnv1a64(icc, iccSize) : 0);
  }
  const uint64_t key = Fnv1a64(icc, iccSize);
  const double t0 = perf::NowMs();
  // In this mode the pixels stay untouched; the profile is only kept for later, and only if a
  // transform can be built from it.
  if (ctx.colorMode == StashIcc) {
    cmsHTRANSFORM t = IccTransform(false, key, icc, iccSize, nullptr);
    if (t) {
      try {
        ctx.stashedIcc.assign(icc, icc + iccSize);
      } catch (...) {
        ctx.stashedIcc.clear();
      }
    }
    return false;
  }
  if (ctx.colorMode == SrgbArtifact) {
    cmsHTRANSFORM t = IccTransform(false, key, icc, iccSize, nullptr);
    if (!t) return false;
    transformAll(t);
    perf::Log("convert", premultiplied ? "icc→srgb(artifact)-premul %ux%u %.2fms (key=%016llx)"
                                       : "icc→srgb(artifact) %ux%u %.2fms (key=%016llx)",
              width, height, perf::NowMs() - t0, static_cast<unsigned long long>(key));
    return true;
  }
  bool unusable = false;
  cmsHTRANSFORM t = IccTransform(true, key, icc, iccSize, &unusable);
  if (t) {
    transformAll(t);
    perf::Log("convert", premultiplied ? "icc-premul %ux%u %.2fms (key=%016llx)" : "icc %ux%u %.2fms (key=%016llx)",
              width, height, perf::NowMs() - t0, static_cast<unsigned long long>(key));
    return true;
  }
  // A null transform without the unusable mark leaves the pixels alone, and in ToTarget mode the
  // colour stays marked as handled, so the late step skips them too.
  if (!unusable) return false;
  return fallBack(key);
}

}  // namespace

void ForEachRowBand(uint32_t height, unsigned n, const std::function<void(uint32_t from, uint32_t to)>& band) {
  if (n <= 1) {
    band(0, height);
    return;
  }
  // Rounded up so the bands cover every row: 10 rows in 4 bands give 3, 3, 3 and 1.
  const uint32_t rowsPerThread = (height + n - 1) / n;
  plat::RunBands(n, [&](size_t i) {
    const uint64_t from = static_cast<uint64_t>(i) * rowsPerThread;
    // Rounding up can leave bands over: 5 rows in 4 bands take 2 each, and the last would start at
    // row 6.
    if (from >= height) return;
    band(static_cast<uint32_t>(from), static_cast<uint32_t>(std::min<uint64_t>(from + rowsPerThread, height)));
  });
}

void MarkColorHandled() {
  DecodeThreadContext& ctx = ThreadDecodeContext();
  if (CmOn() && ctx.colorMode == ToTarget) ctx.colorHandled = true;
}

unsigned ConversionThreadCount(uint32_t width, uint32_t height) {
  // A picture of 1000 x 999 stays on one thread; 1000 x 1000 is split.
  if (static_cast<uint64_t>(width) * height <= kParallelAbovePixels) return 1;
  unsigned n = std::min(plat::HardwareThreads(), kMaxConversionThreads);
  n = static_cast<unsigned>(std::min<uint64_t>(n, height));
  return n;
}

// Source and destination are the same row, so the transform must use four bytes per pixel on both
// sides.
void TransformRows(cmsHTRANSFORM transform, uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride) {
  if (!transform || !pixels || width == 0 || height == 0) return;
  stride = EffectiveStride(width, stride);
  SplitRows(pixels, height, stride, ConversionThreadCount(width, height),
            [transform, width](uint8_t* row) { cmsDoTransform(transform, row, row, width); });
}

void TransformRowPremultiplied(cmsHTRANSFORM transform, uint8_t* row, uint32_t width) {
  // A row of one repeated pixel (blank areas, the grey a cut-off JPEG ends in) converts
  // that pixel once and repeats it in doubling copies.
  if (width > 1 && std::memcmp(row, row + 4, static_cast<size_t>(width - 1) * 4) == 0) {
    TransformRowPremultiplied(transform, row, 1);
    // For 5 pixels, 20 bytes, the filled part grows from 4 to 8, 16 and 20; the source and target
    // of a copy never overlap.
    for (size_t filled = 4, total = static_cast<size_t>(width) * 4; filled < total;) {
      const size_t n = std::min(filled, total - filled);
      std::memcpy(row + filled, row, n);
      filled += n;
    }
    return;
  }
  bool opaque = true;
  for (uint32_t i = 0; i < width; ++i)
    if (row[i * 4 + 3] != 255) {
      opaque = false;
      break;
    }
  if (opaque) {
    cmsDoTransform(transform, row, row, width);
    return;
  }
  // The transform expects plain colour values, so alpha is divided out before it and multiplied in
  // again afterwards. The second loop reads alpha from the converted row, so the transform must
  // leave the fourth byte unchanged.
  const uint32_t* rec = Reciprocals().r;
  for (uint32_t i = 0; i < width; ++i) {
    uint8_t* p = row + i * 4;
    const uint32_t a = p[3];
    if (a == 255) continue;
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    // The limit of 255 matters when a colour value exceeds its alpha, which would otherwise
    // overflow the byte.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * rec[a] + 32768) >> 16));
  }
  cmsDoTransform(transform, row, row, width);
  for (uint32_t i = 0; i < width; ++i) {
    uint8_t* p = row + i * 4;
    const uint32_t a = p[3];
    if (a == 255) continue;
    // Adding 127 rounds to nearest: 128 at alpha 128 gives (16384 + 127) / 255 = 64, the value the
    // table's example began with. At alpha 0 the result is 0 whatever the transform made of it.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
  }
}

void TransformRowsPremultiplied(cmsHTRANSFORM transform, uint8_t* pixels, uint32_t width, uint32_t height,
                                int32_t stride) {
  if (!transform || !pixels || width == 0 || height == 0) return;
  stride = EffectiveStride(width, stride);
  SplitRows(pixels, height, stride, ConversionThreadCount(width, height),
            [transform, width](uint8_t* row) { TransformRowPremultiplied(transform, row, width); });
}

bool ApplyIccProfile(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride, const uint8_t* icc,
                     size_t iccSize, bool deferUntagged) {
  return ApplyIccImpl(pixels, width, height, stride, icc, iccSize, deferUntagged, AlphaForm::Straight);
}

bool ApplyIccProfilePremultiplied(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride,
                                  const uint8_t* icc, size_t iccSize) {
  // Has no effect here, since the premultiplied fallback returns before the flag is consulted.
  constexpr bool kDeferUntagged = false;
  return ApplyIccImpl(pixels, width, height, stride, icc, iccSize, kDeferUntagged, AlphaForm::Premultiplied);
}

bool ConvertUntaggedToTarget(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride) {
  // Marked before the checks below, so even when no transform is needed the late step does not
  // look at the picture again.
  MarkColorHandled();
  if (!CmOn() || ThreadDecodeContext().colorMode != ToTarget || !pixels || width == 0 || height == 0) return false;
  const double t0 = perf::NowMs();
  cmsHTRANSFORM t = UntaggedTransform();
  if (!t) return false;
  TransformRows(t, pixels, width, height, stride);
  perf::Log("convert", "untagged-srgb %ux%u %.2fms", width, height, perf::NowMs() - t0);
  return true;
}

bool UntaggedNeedsConversion() {
  return CmOn() && ThreadDecodeContext().colorMode == ToTarget && UntaggedTransform() != nullptr;
}

bool ApplyCicp(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride, const CicpInfo& cicp) {
  MarkColorHandled();
  if (!CmOn() || !pixels || width == 0 || height == 0) return false;
  const uint16_t p = cicp.colourPrimaries, tc = cicp.transferCharacteristics;
  // These transfer codes are all treated as sRGB; with primaries 1 (BT.709) or 2 (unspecified) the
  // picture then counts as untagged.
  const bool srgbTransfer = tc == 1 || tc == 2 || tc == 6 || tc == 13 || tc == 14 || tc == 15;
  if ((p == 1 || p == 2) && srgbTransfer) return ConvertUntaggedToTarget(pixels, width, height, stride);
  // Unspecified primaries with another transfer give no source space to convert from, so the
  // pixels stay as they are.
  if (p == 2) return false;
  const bool toTarget = ThreadDecodeContext().colorMode == ToTarget;
  const double t0 = perf::NowMs();
  cmsHTRANSFORM t = CicpTransform(toTarget, CicpKey(p, tc), &cicp);
  if (!t) return false;
  TransformRows(t, pixels, width, height, stride);
  perf::Log("convert", "cicp p=%u t=%u %ux%u %.2fms", p, tc, width, height, perf::NowMs() - t0);
  return true;
}

double ApplyLateSrgb(ImageData& image, const char* label) {
  DecodeThreadContext& ctx = ThreadDecodeContext();
  if (ctx.colorHandled || ctx.colorMode != ToTarget || !CmOn()) return 0;
  const uint64_t word = ColorTargetNamespace();
  if (word == 0 || word == kWordColorOff || word == kWordReserved) return 0;
  if (!image.pixels || image.width == 0 || image.height == 0) return 0;
  if (!label) label = "?";
  if (image.animated) {
    perf::Log("convert", "late-srgb skip animated %s %ux%u", label, image.width, image.height);
    // Animated pictures are marked without being converted, so a repeated call does nothing.
    ctx.colorHandled = true;
    return 0;
  }
  try {
    const double t0 = perf::NowMs();
    const int32_t stride = EffectiveStride(image.width, static_cast<int32_t>(image.stride));
    cmsHTRANSFORM t = UntaggedTransform();
    // Pixels are taken as premultiplied at this stage, hence the variant that handles alpha.
    if (t) TransformRowsPremultiplied(t, image.pixels.get(), image.width, image.height, stride);
    ctx.colorHandled = true;
    if (!t) return 0;
    const double ms = perf::NowMs() - t0;
    perf::Log("convert", "late-srgb %s %ux%u %.2fms", label, image.width, image.height, ms);
    return ms;
  } catch (...) {
    // Some rows may already be converted; marking the picture keeps a second pass from converting
    // them again.
    ctx.colorHandled = true;
    return 0;
  }
}

bool ExtractPngIccProfile(const uint8_t* png, size_t size, std::vector<uint8_t>& icc) {
  icc.clear();
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (!png || size < 20 || std::memcmp(png, sig, 8) != 0) return false;
  uint64_t pos = 8;
  // Twelve bytes frame each chunk: length, type and CRC, four each. An IHDR at 8 with 13 bytes of
  // data puts the next chunk at 8 + 12 + 13 = 33.
  while (pos + 12 <= size) {
    const uint64_t len = (uint64_t(png[pos]) << 24) | (uint64_t(png[pos + 1]) << 16) | (uint64_t(png[pos + 2]) << 8) |
                         png[pos + 3];
    const uint8_t* type = png + pos + 4;
    if (len > size - pos - 12) return false;
    // PNG places iCCP before the image data, so the search can end here.
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint8_t* d = png + pos + 8;
      const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(d, 0, static_cast<size_t>(len)));
      if (!nul) return false;
      const size_t nameLen = static_cast<size_t>(nul - d);
      if (nameLen < 1 || nameLen > 79) return false;
      if (nameLen + 2 > len) return false;  // compression byte and at least one data byte follow
      // The byte after the name's terminator is the compression method, and 0 (deflate) is the
      // only one PNG defines.
      if (d[nameLen + 1] != 0) return false;
      if (nameLen + 3 > len) return false;
      const uint8_t* z = d + nameLen + 2;
      // With a 3-byte name the terminator is at 3, the method at 4 and the zlib data starts at 5,
      // leaving len - 5 bytes.
      const size_t zlen = static_cast<size_t>(len) - nameLen - 2;
      libdeflate_decompressor* dec = libdeflate_alloc_decompressor();
      if (!dec) return false;
      bool ok = false;
      // The chunk does not state the unpacked size, so the buffer doubles from 64 KiB until the
      // profile fits; one larger than 4 MiB is given up.
      for (size_t cap = 65536; cap <= 4194304; cap *= 2) {
        std::vector<uint8_t> buf;
        try {
          buf.resize(cap);
        } catch (...) {
          break;
        }
        size_t got = 0;
        const libdeflate_result r = libdeflate_zlib_decompress(dec, z, zlen, buf.data(), cap, &got);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE) continue;
        if (r == LIBDEFLATE_SUCCESS && got >= 1) {
          buf.resize(got);
          icc.swap(buf);
          ok = true;
        }
        break;
      }
      // Every way out of the loop leads here, including a failed allocation, so the decompressor
      // is freed once.
      libdeflate_free_decompressor(dec);
      return ok;
    }
    pos += 12 + len;
  }
  return false;
}

}  // namespace vrellcore
