/*
 * Decodes the first image of an AVIF file to 8-bit BGRA and, where it can, an HDR side plane.
 * DecodeMemory opens the file against the memory budget, reads a gain map if one is wanted, sets
 * up the clean-aperture view and then picks a pixel route. PQ and HLG pictures try the 16-bit
 * route of DecodeAvifHdrTransfer; SDR pictures, and HDR ones whose route fails or exceeds the
 * budget, go through DecodeAvifSdr into the same buffer. One guard owns the decoder and the view,
 * and the image pointers handed around are valid only while it lives.
 */
#include "core/decode/avif_decoder.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/avif_convert.h"
#include "core/decode/avif_tmap.h"
#include "core/decode/color_convert.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/png_decoder.h"
#include "core/decode/route_budget.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

constexpr size_t kMaxIccBytes = 16777216;
constexpr uint64_t kMaxHdr16Bytes = 536870912;

int AvifThreads() {
  return static_cast<int>(std::min(plat::HardwareThreads(), 8u));
}

bool IsHdrTransfer(uint16_t tf) { return tf == AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084 || tf == AVIF_TRANSFER_CHARACTERISTICS_HLG; }

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The content light level property ('clli', 12 bytes) in the file's header boxes; libavif
// of this version does not read it. Only the first 1 MiB is looked at.
bool FindClli(const uint8_t* data, uint64_t size, uint32_t& maxCll, uint32_t& maxPall) {
  const uint64_t end = std::min<uint64_t>(size, 1u << 20);
  // Starting at 4 leaves room for the size field in front of the type, and i + 8 covers the two
  // values after it.
  for (uint64_t i = 4; i + 8 <= end; ++i) {
    // A byte search, not a box walk: the type counts only after a size of 12, which is 4 bytes of
    // size, 4 of type and two 16-bit values.
    if (std::memcmp(data + i, "clli", 4) != 0 || Be32(data + i - 4) != 12) continue;
    maxCll = Be16(data + i + 4);
    maxPall = Be16(data + i + 6);
    return true;
  }
  return false;
}

// Counts the samples of both chroma planes per four luma samples: 4:2:0 keeps one in each plane,
// hence 2; 4:2:2 keeps two, hence 4; 4:4:4 keeps all four, hence 8.
uint32_t ChromaQuarters(avifPixelFormat f) {
  switch (f) {
    case AVIF_PIXEL_FORMAT_YUV400: return 0;
    case AVIF_PIXEL_FORMAT_YUV420: return 2;
    case AVIF_PIXEL_FORMAT_YUV422: return 4;
    default: return 8;
  }
}

// The AV1 planes (colour and alpha) the decode of the primary image holds, by the header.
uint64_t AvifPlaneBytes(const avifDecoder* d) {
  const avifImage* im = d->image;
  return CodecPlaneBytes(im->width, im->height, ChromaQuarters(im->yuvFormat), d->alphaPresent != AVIF_FALSE,
                         im->depth);
}

// Lets each early return free both objects. The view goes first because it points into planes the
// decoder owns.
struct DecoderGuard {
  avifDecoder* d = nullptr;
  avifImage* view = nullptr;
  ~DecoderGuard() {
    if (view) avifImageDestroy(view);
    if (d) avifDecoderDestroy(d);
  }
};

}  // namespace

// The full size is written first and replaced only at the end, so the false returns for a present
// image leave the whole picture's size. A 4000 x 3000 crop of a 4032 x 3024 image gives true at
// origin 0,0 and is ignored at 16,12.
bool AvifCleanApertureSize(const avifImage* image, int* width, int* height, const char* tag) {
  if (!image) {
    *width = *height = 0;
    return false;
  }
  *width = static_cast<int>(image->width);
  *height = static_cast<int>(image->height);
  if (!(image->transformFlags & AVIF_TRANSFORM_CLAP)) return false;
  avifCropRect rect{};
  avifDiagnostics diag{};
  if (!avifCropRectConvertCleanApertureBox(&rect, &image->clap, image->width, image->height, image->yuvFormat,
                                           &diag)) {
    if (tag)
      perf::Log("decode", "%s clap 무시 — 무효 (%s) %ux%u", tag, diag.error, image->width, image->height);
    return false;
  }
  if (rect.x != 0 || rect.y != 0) {
    if (tag) perf::Log("decode", "%s clap 무시 — 원점 %u,%u (전체 그림)", tag, rect.x, rect.y);
    return false;
  }
  if (rect.width == image->width && rect.height == image->height) {
    if (tag) perf::Log("decode", "%s clap 자를 것 없음 %ux%u", tag, image->width, image->height);
    return false;
  }
  *width = static_cast<int>(rect.width);
  *height = static_cast<int>(rect.height);
  if (tag) perf::Log("decode", "%s clap %ux%u -> %ux%u", tag, image->width, image->height, rect.width, rect.height);
  return true;
}

// Rotation wins over mirroring: when both are present the mirror is only logged.
uint32_t AvifOrientation(const avifImage* image) {
  const bool rot = image->transformFlags & AVIF_TRANSFORM_IROT;
  const bool mir = image->transformFlags & AVIF_TRANSFORM_IMIR;
  if (rot) {
    const uint32_t angle = image->irot.angle & 3;
    if (mir)
      perf::Log("decode", "avif irot+imir 복합 변환 — 회전만 반영 (angle=%u axis=%u)", angle,
                static_cast<unsigned>(image->imir.mode));
    // irot counts quarter turns anticlockwise, so angle 1 is EXIF 8 and angle 3 is EXIF 6.
    static constexpr uint32_t kByAngle[4] = {1, 8, 3, 6};
    return kByAngle[angle];
  }
  // Mode 0 swaps top and bottom (EXIF 4), mode 1 swaps left and right (EXIF 2).
  if (mir) return image->imir.mode == 0 ? 4 : 2;
  return 1;
}

bool BuildAvifHdrPlane(const AvifHdrCapture& c, ImageData& image, const CancelToken* cancel) {
  // The depth is 16 whatever the file's own depth, because libavif has already scaled the captured
  // samples.
  const bool ok = BuildHdrPlaneFromCicp(image, c.samples.get(), c.stride, c.width, c.height, c.channels,
                                        kIntegerSamples, 16, c.transfer, c.primaries, "avif-cicp", cancel);
  perf::Log("hdr", "avif-cicp %ux%u tf=%u prim=%u ok=%d", c.width, c.height, c.transfer, c.primaries, ok ? 1 : 0);
  return ok;
}

// The hook ignores the file bytes it is handed and works from the capture, so the samples stay in
// memory as long as it does: 72,000,000 bytes for 4000 x 3000 RGB.
bool RegisterAvifCicpHook(AvifHdrCapture&& capture) {
  auto shared = std::make_shared<AvifHdrCapture>(std::move(capture));
  return InstallHdrHook(kHdrKindTransfer, "avif-cicp",
                        [shared](const uint8_t*, uint64_t, ImageData& image, const CancelToken* cancel) {
                          return BuildAvifHdrPlane(*shared, image, cancel);
                        });
}

// Converts the view to 16-bit samples once and uses them twice, for the SDR picture and for the
// HDR plane. The false returns all come before the plane step, so after a failure the caller can
// simply refill bgra by the 8-bit route.
bool DecodeAvifHdrTransfer(const avifImage* image, const avifImage* view, int threads, const AvifGainMapItem* gain,
                           ImageData& out, uint8_t* bgra, uint32_t stride, const CancelToken* cancel) {
  const uint32_t W = view->width, H = view->height;
  if (W < 1 || H < 1 || W > kHdrPlaneMaxSide || H > kHdrPlaneMaxSide) return false;
  const uint32_t C = view->alphaPlane ? 4 : 3;
  const uint64_t bytes = uint64_t(C) * W * H * 2;
  // With alpha, at 8 bytes a pixel, the limit is 67,108,864 pixels; without it, at 6 bytes,
  // 89,478,485.
  if (bytes > kMaxHdr16Bytes) return false;
  std::shared_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[bytes]);
  if (!samples) return false;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, view);
  rgb.format = C == 4 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 16;
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.pixels = samples.get();
  rgb.rowBytes = W * C * 2;
  if (AvifYuvToRgbThreaded(view, rgb, threads) != AVIF_RESULT_OK) return false;
  if (IsCancelled(cancel)) return false;
  const uint16_t tf = static_cast<uint16_t>(image->transferCharacteristics);
  const uint16_t prim = static_cast<uint16_t>(image->colorPrimaries);
  bool rendered = false;
  if (tf == AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084 && gain) {
    IsoGainMapMetadata meta;
    GainMapPlane plane;
    std::vector<uint8_t> scratch;
    // The map belongs to the uncropped picture, so a cropped base has to pass the full size along
    // with it.
    const bool cropped = view != image;
    if (ExtractAvifGainMap(*gain, threads, meta, plane, scratch, cropped ? image->width : 0,
                           cropped ? image->height : 0)) {
      const Mat3* gamut = CicpGamutMatrix(prim);
      float matrix[9];
      if (gamut)
        for (int i = 0; i < 9; ++i) matrix[i] = gamut->m[i / 3][i % 3];
      rendered = RenderIsoGainMapSdr(bgra, stride, samples.get(), rgb.rowBytes, W, H, C, false, tf,
                                     gamut ? matrix : nullptr, plane, meta, "avif-rendition", cancel);
    }
  }
  // Reached for HLG, for a missing or unreadable map and after a failed rendition.
  if (!rendered &&
      !ToneMapCicpToSdr(bgra, stride, samples.get(), rgb.rowBytes, W, H, C, kIntegerSamples, 16, tf, prim, "avif",
                        cancel))
    return false;
  // The picture is complete by now, so a plane that cannot be built does not change the result.
  // The capture shares ownership of the samples, which lets a deferred build outlast this call.
  if (ThreadMayBuildHdr(cancel)) {
    const AvifHdrCapture capture{samples, rgb.rowBytes, W, H, C, tf, prim};
    DeferOrBuildTransferPlane(
        capture, [](AvifHdrCapture&& c) { return RegisterAvifCicpHook(std::move(c)); },
        [&](const AvifHdrCapture& c) { BuildAvifHdrPlane(c, out, cancel); });
  }
  return true;
}

namespace {

// The decoder over the file, parsed and at its first image; a failure of either step is logged.
bool OpenAvifFirstImage(DecoderGuard& g, const uint8_t* data, uint64_t size, int threads, const CancelToken* cancel) {
  g.d = avifDecoderCreate();
  if (!g.d) return false;
  g.d->maxThreads = threads;
  g.d->strictFlags = AVIF_STRICT_DISABLED;
  if (avifDecoderSetIOMemory(g.d, data, static_cast<size_t>(size)) != AVIF_RESULT_OK) return false;
  avifResult res = avifDecoderParse(g.d);
  if (res != AVIF_RESULT_OK) {
    perf::Log("decode", "avif parse 실패 res=%s diag=%s — 폴백", avifResultToString(res), g.d->diag.error);
    return false;
  }
  if (IsCancelled(cancel)) return false;
  // The planes the AV1 decode makes and the 8-bit picture converted from them must fit the
  // budget together; the header tells both before anything is decoded.
  const avifImage* declared = g.d->image;
  // The declared size is the uncropped one, since the AV1 decode produces the full picture even
  // when a clean aperture cuts it later.
  if (!ImageSizeAllowed(declared->width, declared->height) ||
      !RouteFitsBudget("avif", declared->width, declared->height,
                       AvifPlaneBytes(g.d) + uint64_t(declared->width) * declared->height * 4))
    return false;
  res = avifDecoderNextImage(g.d);
  if (res != AVIF_RESULT_OK) {
    perf::Log("decode", "avif nextImage 실패 res=%s diag=%s — 폴백", avifResultToString(res), g.d->diag.error);
    return false;
  }
  return true;
}

// The gain map is read only where it is used: a single image in PQ (its SDR rendition), or
// an SDR one while HDR planes are built on this thread (its HDR plane); never for HLG.
bool ReadWantedAvifGainMap(const avifDecoder* d, const uint8_t* data, uint64_t size, const CancelToken* cancel,
                           AvifGainMapItem& gainItem) {
  const uint32_t tf = d->image->transferCharacteristics;
  const bool gainWanted =
      d->imageCount == 1 &&
      (tf == AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084 || (!IsHdrTransfer(uint16_t(tf)) && ThreadMayBuildHdr(cancel)));
  // The size test protects the cast where size_t has 32 bits.
  return gainWanted && size <= SIZE_MAX && ReadAvifTmapItem(data, static_cast<size_t>(size), gainItem);
}

// The picture inside its clean aperture, as a view kept by the guard; the whole picture when
// there is none or the view cannot be made.
const avifImage* CleanApertureView(DecoderGuard& g, const avifImage* image) {
  int cw = 0, ch = 0;
  if (!AvifCleanApertureSize(image, &cw, &ch, "avif")) return image;
  g.view = avifImageCreateEmpty();
  const avifCropRect rect{0, 0, static_cast<uint32_t>(cw), static_cast<uint32_t>(ch)};
  // The view shares the image's planes instead of copying them, so it costs no pixel memory but
  // must not outlive the decoder's current image.
  if (g.view && avifImageSetViewRect(g.view, image, &rect) == AVIF_RESULT_OK) return g.view;
  perf::Log("decode", "avif clap 뷰 실패 — 전체 그림");
  return image;
}

CicpInfo AvifCicp(const avifImage* image) {
  CicpInfo cicp;
  cicp.colourPrimaries = static_cast<uint16_t>(image->colorPrimaries);
  cicp.transferCharacteristics = static_cast<uint16_t>(image->transferCharacteristics);
  cicp.matrixCoefficients = static_cast<uint16_t>(image->matrixCoefficients);
  cicp.fullRange = image->yuvRange == AVIF_RANGE_FULL;
  return cicp;
}

// The content light levels of an HDR-coded file are logged; nothing uses them.
void LogAvifClli(const uint8_t* data, uint64_t size) {
  uint32_t maxCll = 0, maxPall = 0;
  if (FindClli(data, size, maxCll, maxPall) && (maxCll != 0 || maxPall != 0))
    perf::Log("decode", "avif clli maxCLL=%u maxPALL=%u (미소비 — 로그만)", maxCll, maxPall);
}

// The ICC profile the colour step uses: only with colour management on and an SDR transfer.
std::vector<uint8_t> AvifIccForColourStep(const avifImage* image, bool hdrCoded) {
  std::vector<uint8_t> icc;
  // An HDR-coded picture gets an empty result even if it carries a profile, so when its 16-bit
  // route falls back, the 8-bit route converts by CICP.
  if (colorManagementOn.load(std::memory_order_acquire) && !hdrCoded && image->icc.size >= 1 &&
      image->icc.size <= kMaxIccBytes) {
    try {
      icc.assign(image->icc.data, image->icc.data + image->icc.size);
    } catch (...) {
      icc.clear();
    }
  }
  return icc;
}

// The 8-bit route into `px`: straight alpha through the gain map and the colour step (they
// work on straight pixels), premultiplied last.
bool DecodeAvifSdr(const avifImage* image, const avifImage* view, int threads, const AvifGainMapItem* gain,
                   const std::vector<uint8_t>& icc, const CicpInfo& cicp, uint8_t* px, ImageData& result,
                   const CancelToken* cancel) {
  const uint32_t W = view->width, H = view->height;
  const bool hasAlpha = view->alphaPlane != nullptr;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, view);
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.pixels = px;
  rgb.rowBytes = W * 4;
  if (AvifYuvToRgbThreaded(view, rgb, threads) != AVIF_RESULT_OK) return false;
  // This has to run before the colour step rewrites px, because the map applies to the base in the
  // file's own colours. It can only add a plane to result; its failure does not stop the decode.
  if (gain && ThreadMayBuildHdr(cancel)) {
    const bool cropped = view != image;
    ApplyAvifGainMap(image, *gain, threads, px, W, H, cropped ? image->width : 0, cropped ? image->height : 0,
                     hasAlpha, kBaseStraightAlpha, result, cancel);
  }
  if (!icc.empty())
    ApplyIccProfile(px, W, H, static_cast<int32_t>(W * 4), icc.data(), icc.size(), kConvertUnusableAsUntagged);
  else
    ApplyCicp(px, W, H, static_cast<int32_t>(W * 4), cicp);
  if (hasAlpha) PremultiplyBgra(px, W, H, W * 4);
  return true;
}

}  // namespace

bool AvifDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t, uint32_t, ScaleMode, ImageData& out,
                               const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0) return false;
  DecoderGuard g;
  const int threads = AvifThreads();
  if (!OpenAvifFirstImage(g, data, size, threads, cancel)) return false;
  if (IsCancelled(cancel)) return false;
  const avifImage* image = g.d->image;
  AvifGainMapItem gainItem;
  const bool haveGain = ReadWantedAvifGainMap(g.d, data, size, cancel, gainItem);
  const AvifGainMapItem* gain = haveGain ? &gainItem : nullptr;
  const avifImage* view = CleanApertureView(g, image);
  const uint32_t W = view->width, H = view->height;
  if (!ImageSizeAllowed(W, H)) return false;

  const CicpInfo cicp = AvifCicp(image);
  const bool hdrCoded = IsHdrTransfer(cicp.transferCharacteristics);
  if (hdrCoded) LogAvifClli(data, size);
  const std::vector<uint8_t> icc = AvifIccForColourStep(image, hdrCoded);
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(W) * H * 4);
  if (!px) return false;
  // The clock starts after the AV1 decode, so convertMs covers conversion and colour work,
  // including a failed 16-bit attempt.
  const double t0 = perf::NowMs();
  ImageData result;
  bool done = false;
  // The 16-bit samples and the half-float plane join the planes and the picture on the
  // HDR route; a picture the budget cannot hold with them takes the 8-bit route.
  const uint64_t hdrBytes = AvifPlaneBytes(g.d) + uint64_t(W) * H * (4 + 8 + (view->alphaPlane ? 8 : 6));
  if (hdrCoded && RouteFitsBudget("avif-hdr", W, H, hdrBytes)) {
    done = DecodeAvifHdrTransfer(image, view, threads, gain, result, px.get(), W * 4, cancel);
    if (!done) perf::Log("decode", "avif tf=%u 고정밀 경로 폴백 — 8bit SDR", cicp.transferCharacteristics);
  }
  // Converts into px from the start, so nothing of a failed 16-bit attempt remains in the picture.
  if (!done && !DecodeAvifSdr(image, view, threads, gain, icc, cicp, px.get(), result, cancel)) return false;
  convertMs = perf::NowMs() - t0;
  // Clears fields left from an earlier picture; the failures above leave out untouched.
  out = ImageData{};
  out.pixels = std::move(px);
  out.width = out.srcWidth = W;
  out.height = out.srcHeight = H;
  out.stride = W * 4;
  // The turn is reported, not applied: width and height are those before it.
  out.orientation = AvifOrientation(image);
  out.animated = g.d->imageCount > 1;
  out.hdr = std::move(result.hdr);
  out.hdrWidth = result.hdrWidth;
  out.hdrHeight = result.hdrHeight;
  out.hdrMaxComp = result.hdrMaxComp;
  out.hdrWhiteScale = result.hdrWhiteScale;
  // A cancel seen here returns false although out is already filled, so callers must go by the
  // return value.
  if (IsCancelled(cancel)) return false;
  return true;
}

}  // namespace vrellcore
