#include "core/decode/heif_decoder.h"

#include <libheif/heif.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/heif_single.h"
#include "core/decode/heif_tiles.h"
#include "core/decode/png_decoder.h"
#include "core/decode/route_budget.h"

namespace vrellcore {

namespace {

constexpr size_t kMaxIccBytes = 16777216;

bool Ok(const heif_error& e) { return e.code == heif_error_Ok; }

// The coded planes libheif decodes the primary image into, by the handle. libheif does not
// tell the chroma format before decoding, so the planes are counted at 4:4:4.
uint64_t HeifPlaneBytes(heif_image_handle* handle, bool hasAlpha) {
  const uint64_t w = uint32_t(heif_image_handle_get_width(handle)), h = uint32_t(heif_image_handle_get_height(handle));
  const int luma = heif_image_handle_get_luma_bits_per_pixel(handle);
  const int chroma = heif_image_handle_get_chroma_bits_per_pixel(handle);
  return CodecPlaneBytes(w, h, 8, hasAlpha, static_cast<uint32_t>(std::max(luma, chroma)));
}

struct ImageGuard {
  heif_image* image = nullptr;
  ~ImageGuard() {
    if (image) heif_image_release(image);
  }
};

}  // namespace

HeifHandleHolder::~HeifHandleHolder() {
  if (handle) heif_image_handle_release(handle);
  if (context) heif_context_free(context);
}

HeifImageRef::~HeifImageRef() {
  if (image) heif_image_release(image);
}

bool OpenHeif(const uint8_t* data, uint64_t size, HeifHandleHolder& h) {
  if (!data || size == 0) return false;
  h.context = heif_context_alloc();
  if (!h.context) return false;
  if (!Ok(heif_context_read_from_memory_without_copy(h.context, data, static_cast<size_t>(size), nullptr)))
    return false;
  if (!Ok(heif_context_get_primary_image_handle(h.context, &h.handle)) || !h.handle) return false;
  const int w = heif_image_handle_get_width(h.handle);
  const int hh = heif_image_handle_get_height(h.handle);
  return w >= 1 && hh >= 1 && uint64_t(w) * uint64_t(hh) <= kHeifMaxPixels;
}

bool BuildHeifHdrPlane(const HeifCicpCapture& c, ImageData& image, const CancelToken* cancel) {
  const bool ok = BuildHdrPlaneFromCicp(image, c.plane, c.stride, c.width, c.height, c.channels, false,
                                        static_cast<uint32_t>(c.bits), c.transfer, c.primaries, "heif-cicp", cancel);
  perf::Log("hdr", "heif-cicp %ux%u bpp=%d tf=%u prim=%u ok=%d", c.width, c.height, c.bits, c.transfer, c.primaries,
            ok ? 1 : 0);
  return ok;
}

bool RegisterHeifCicpHook(HeifCicpCapture&& capture) {
  auto shared = std::make_shared<HeifCicpCapture>(std::move(capture));
  return InstallHdrHook(kHdrKindTransfer, "heif-cicp",
                        [shared](const uint8_t*, uint64_t, ImageData& image, const CancelToken* cancel) {
                          return BuildHeifHdrPlane(*shared, image, cancel);
                        });
}

bool DecodeHeifHdrTransfer(const std::shared_ptr<HeifHandleHolder>& holder, const CicpInfo& cicp, bool hasAlpha,
                           ImageData& out, const CancelToken* cancel) {
  auto ref = std::make_shared<HeifImageRef>();
  ref->owner = holder;
  if (!Ok(heif_decode_image(holder->handle, &ref->image, heif_colorspace_RGB,
                            hasAlpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE,
                            nullptr)) ||
      !ref->image)
    return false;
  if (IsCancelled(cancel)) return false;
  const int W = heif_image_get_primary_width(ref->image);
  const int H = heif_image_get_primary_height(ref->image);
  if (W < 1 || H < 1 || W > static_cast<int>(kHdrPlaneMaxSide) || H > static_cast<int>(kHdrPlaneMaxSide))
    return false;
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(ref->image, heif_channel_interleaved, &stride);
  if (!plane || stride <= 0) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(W) * H * 4);
  if (!px) return false;
  const int bits = heif_image_get_bits_per_pixel_range(ref->image, heif_channel_interleaved);
  const uint32_t C = hasAlpha ? 4 : 3;
  const uint16_t tf = cicp.transferCharacteristics, prim = cicp.colourPrimaries;
  if (bits < 1 || bits > 16 ||
      !ToneMapCicpToSdr(px.get(), size_t(W) * 4, plane, static_cast<size_t>(stride), W, H, C, kIntegerSamples, bits,
                        tf, prim, "heif", cancel))
    return false;
  out.pixels = std::move(px);
  out.width = W;
  out.height = H;
  out.stride = W * 4;
  if (ThreadMayBuildHdr(cancel)) {
    const HeifCicpCapture capture{ref, plane, static_cast<size_t>(stride), uint32_t(W), uint32_t(H), C, bits, tf, prim};
    DeferOrBuildTransferPlane(
        capture, [](HeifCicpCapture&& c) { return RegisterHeifCicpHook(std::move(c)); },
        [&](const HeifCicpCapture& c) { BuildHeifHdrPlane(c, out, cancel); });
  }
  return true;
}

namespace {

// The file's colour description: its CICP numbers from an nclx profile, or its ICC profile
// when colour management or an HDR plane will use it (at most kMaxIccBytes).
void ReadHeifColour(heif_image_handle* handle, CicpInfo& cicp, std::vector<uint8_t>& icc) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_nclx) {
    heif_color_profile_nclx* nclx = nullptr;
    if (Ok(heif_image_handle_get_nclx_color_profile(handle, &nclx)) && nclx) {
      cicp.colourPrimaries = static_cast<uint16_t>(nclx->color_primaries);
      cicp.transferCharacteristics = static_cast<uint16_t>(nclx->transfer_characteristics);
      cicp.matrixCoefficients = static_cast<uint16_t>(nclx->matrix_coefficients);
      cicp.fullRange = nclx->full_range_flag != 0;
    }
    if (nclx) heif_nclx_color_profile_free(nclx);
  } else if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const bool want = colorManagementOn.load(std::memory_order_acquire) || ThreadMayBuildHdr(nullptr);
    const size_t n = heif_image_handle_get_raw_color_profile_size(handle);
    if (want && n >= 1 && n <= kMaxIccBytes) {
      try {
        icc.resize(n);
        if (!Ok(heif_image_handle_get_raw_color_profile(handle, icc.data()))) icc.clear();
      } catch (...) {
        icc.clear();
      }
    }
  }
}

// The 8-bit decode as BGRA with straight alpha; `t0` is when its conversion began.
struct HeifBgra {
  std::shared_ptr<uint8_t[]> px;
  uint32_t width = 0, height = 0;
  double t0 = 0;
};

bool DecodeHeifBgra(heif_image_handle* handle, const CancelToken* cancel, HeifBgra& bgra) {
  ImageGuard img;
  if (!Ok(heif_decode_image(handle, &img.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)) ||
      !img.image)
    return false;
  if (IsCancelled(cancel)) return false;
  const int wi = heif_image_get_primary_width(img.image);
  const int hi = heif_image_get_primary_height(img.image);
  if (wi < 1 || hi < 1 || !ImageSizeAllowed(uint32_t(wi), uint32_t(hi))) return false;
  const uint32_t W = uint32_t(wi), H = uint32_t(hi);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(img.image, heif_channel_interleaved, &stride);
  if (!plane || stride <= 0) return false;
  bgra.px = AllocatePixels(uint64_t(W) * H * 4);
  if (!bgra.px) return false;
  bgra.t0 = perf::NowMs();
  libyuv::ABGRToARGB(plane, stride, bgra.px.get(), static_cast<int>(W * 4), static_cast<int>(W), static_cast<int>(H));
  heif_image_release(img.image);
  img.image = nullptr;
  bgra.width = W;
  bgra.height = H;
  return true;
}

// The Apple gain map's HDR plane, over the file's own colours: registered as a hook for a
// split job that waits for one (on a copy when the colour step will convert the pixels in
// place), otherwise built at once into `planeOnly`.
void BuildHeifGainMapPlane(heif_image_handle* handle, const HeifBgra& bgra, const std::vector<uint8_t>& icc,
                           bool colourManaged, ImageData& planeOnly, const CancelToken* cancel) {
  const uint32_t W = bgra.width, H = bgra.height;
  bool registered = false;
  if (SplitJobWaitsForHook(kHdrKindGainMap)) {
    if (heif_image_handle* aux = FindAppleGainMapAux(handle)) {
      heif_image_handle_release(aux);
      try {
        HeicAppleCapture capture;
        if (colourManaged) {
          capture.pixels = AllocatePixels(uint64_t(W) * H * 4);
          if (capture.pixels) std::memcpy(capture.pixels.get(), bgra.px.get(), size_t(W) * H * 4);
        } else {
          capture.pixels = bgra.px;
        }
        capture.width = W;
        capture.height = H;
        capture.stride = static_cast<int32_t>(W * 4);
        capture.icc = std::make_shared<const std::vector<uint8_t>>(icc);
        registered = capture.pixels && RegisterHeicAppleHook(std::move(capture));
      } catch (...) {
        registered = false;
      }
    }
  }
  if (!registered)
    ApplyAppleHeicGainMap(handle, bgra.px.get(), W, H, static_cast<int32_t>(W * 4), icc, planeOnly, cancel);
}

// A block of a reduced grid decode: its sums, its pixel and the pixel's turned copy.
constexpr uint64_t kReducedBlockBytes = 4 * sizeof(uint64_t) + 8;

// Whether the primary image may come out reduced from its coded pieces (grid tiles, or the
// one coded image) of w x h before their turn: an 8-bit SDR picture without alpha whose size
// is the handle's, and no gain map whose HDR plane needs the full picture.
bool MayReduce(heif_image_handle* handle, const CicpInfo& cicp, bool hasAlpha, uint32_t w, uint32_t h,
               uint8_t quarterTurns, const CancelToken* cancel) {
  const uint16_t tf = cicp.transferCharacteristics;
  if (hasAlpha || tf == 16 || tf == 18 || heif_image_handle_get_luma_bits_per_pixel(handle) != 8) return false;
  const bool swap = quarterTurns & 1;
  if (uint32_t(heif_image_handle_get_width(handle)) != (swap ? h : w) ||
      uint32_t(heif_image_handle_get_height(handle)) != (swap ? w : h))
    return false;
  if (ThreadMayBuildHdr(cancel))
    if (heif_image_handle* aux = FindAppleGainMapAux(handle)) {
      heif_image_handle_release(aux);
      return false;
    }
  return true;
}

// The file's colours to the display's: its ICC profile, or else its CICP description.
void ConvertColours(uint8_t* px, uint32_t w, uint32_t h, const std::vector<uint8_t>& icc, const CicpInfo& cicp) {
  const int32_t stride = static_cast<int32_t>(w * 4);
  if (!icc.empty())
    ApplyIccProfile(px, w, h, stride, icc.data(), icc.size(), kConvertUnusableAsUntagged);
  else
    ApplyCicp(px, w, h, stride, cicp);
}

// The picture reduced by `k` for the box, from a grid tile by tile or from one coded image's
// planes. `done` says the decode ends with the answer; otherwise (a file these routes do not
// reproduce, or a reduced decode that failed) the whole decode follows.
bool DecodeReducedForBox(const uint8_t* data, uint64_t size, heif_image_handle* handle, const CicpInfo& cicp,
                         const std::vector<uint8_t>& icc, bool hasAlpha, uint32_t k, const CancelToken* cancel,
                         ImageData& out, double& convertMs, bool& done) {
  const uint32_t srcW = static_cast<uint32_t>(heif_image_handle_get_width(handle));
  const uint32_t srcH = static_cast<uint32_t>(heif_image_handle_get_height(handle));
  done = true;
  HeifGrid grid;
  HeifCodedImage coded;
  HeifReducedPicture pic;
  const char* route = nullptr;
  if (ReadHeifGrid(data, static_cast<size_t>(size), grid) &&
      MayReduce(handle, cicp, hasAlpha, grid.width, grid.height, grid.quarterTurns, cancel)) {
    if (!RouteFitsBudget("heif", srcW, srcH, HeifGridReducedBytes(grid, k))) return false;
    route = "grid";
    if (DecodeHeifGridReduced(data, static_cast<size_t>(size), grid, k, cancel, pic))
      perf::Log("decode", "heif grid %ux%u tiles=%zu k=%u -> %ux%u", srcW, srcH, grid.tiles.size(), k, pic.width,
                pic.height);
  } else if (ReadHeifCodedImage(data, static_cast<size_t>(size), coded) &&
             MayReduce(handle, cicp, hasAlpha, coded.width, coded.height, coded.quarterTurns, cancel)) {
    // The decoder's frame is held whatever the factor: a budget it leaves little room in
    // takes a larger factor than the box's.
    const uint32_t kc = HeifCodedFactorWithin(coded, k, size, ImageMemoryBudget());
    if (kc == 0 && !RouteFitsBudget("heif", srcW, srcH, HeifCodedReducedBytes(coded, k, size))) return false;
    route = "image";
    if (DecodeHeifCodedReduced(data, static_cast<size_t>(size), coded, kc, cancel, pic))
      perf::Log("decode", "heif planes %ux%u chroma=%u k=%u -> %ux%u", srcW, srcH, coded.chroma, kc, pic.width,
                pic.height);
  }
  if (pic.pixels) {
    const double t0 = perf::NowMs();
    if (colorManagementOn.load(std::memory_order_acquire)) ConvertColours(pic.pixels.get(), pic.width, pic.height, icc, cicp);
    convertMs = perf::NowMs() - t0;
    TakeDecodedPicture(out, std::move(pic.pixels), pic.width, pic.height, srcW, srcH);
    return !IsCancelled(cancel);
  }
  if (IsCancelled(cancel)) return false;
  if (route) perf::Log("decode", "heif %s reduced decode failed — whole decode", route);
  done = false;
  return false;
}

}  // namespace

bool HeifDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                               ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0) return false;
  auto holder = std::make_shared<HeifHandleHolder>();
  if (!OpenHeif(data, size, *holder)) return false;
  heif_image_handle* handle = holder->handle;
  const uint32_t srcW = static_cast<uint32_t>(heif_image_handle_get_width(handle));
  const uint32_t srcH = static_cast<uint32_t>(heif_image_handle_get_height(handle));
  const bool hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;

  CicpInfo cicp;
  std::vector<uint8_t> icc;
  ReadHeifColour(handle, cicp, icc);
  if (IsCancelled(cancel)) return false;

  // Every route holds the coded planes, libheif's interleaved RGB(A) and our 8-bit picture
  // at once; the HDR route's RGB(A) has 16-bit samples and adds the half-float plane.
  const uint64_t planes = HeifPlaneBytes(handle, hasAlpha), pixels = uint64_t(srcW) * srcH;
  const uint32_t k = BoxReduction(srcW, srcH, maxW, maxH, mode == ScaleMode::Thumb, planes + pixels * 8,
                                  kReducedBlockBytes);
  if (k >= 2) {
    bool done = false;
    const bool shown = DecodeReducedForBox(data, size, handle, cicp, icc, hasAlpha, k, cancel, out, convertMs, done);
    if (done) return shown;
  }
  if (!RouteFitsBudget("heif", srcW, srcH, planes + pixels * 8)) return false;
  const uint64_t hdrBytes = planes + pixels * ((hasAlpha ? 8 : 6) + 4 + 8);

  const uint16_t tf = cicp.transferCharacteristics;
  if ((tf == 16 || tf == 18) && RouteFitsBudget("heif-hdr", srcW, srcH, hdrBytes)) {
    const double t0 = perf::NowMs();
    ImageData hdr;
    if (DecodeHeifHdrTransfer(holder, cicp, hasAlpha, hdr, cancel)) {
      convertMs = perf::NowMs() - t0;
      hdr.srcWidth = srcW;
      hdr.srcHeight = srcH;
      hdr.orientation = 1;
      hdr.animated = false;
      out = std::move(hdr);
      return true;
    }
    if (IsCancelled(cancel)) return false;
    perf::Log("decode", "heif tf=%u 고정밀 경로 폴백 — 8bit SDR", tf);
  }

  HeifBgra bgra;
  if (!DecodeHeifBgra(handle, cancel, bgra)) return false;
  const uint32_t W = bgra.width, H = bgra.height;
  uint8_t* px = bgra.px.get();
  const bool cm = colorManagementOn.load(std::memory_order_acquire);
  ImageData planeOnly;
  // The gain map applies to the file's own colours, so it sees the pixels before the
  // colour step below converts them in place.
  if (!hasAlpha && ThreadMayBuildHdr(cancel)) BuildHeifGainMapPlane(handle, bgra, icc, cm, planeOnly, cancel);
  if (cm) ConvertColours(px, W, H, icc, cicp);
  if (hasAlpha) PremultiplyBgra(px, W, H, W * 4);
  convertMs = perf::NowMs() - bgra.t0;
  TakeDecodedPicture(out, std::move(bgra.px), W, H, srcW, srcH);
  out.hdr = std::move(planeOnly.hdr);
  out.hdrWidth = planeOnly.hdrWidth;
  out.hdrHeight = planeOnly.hdrHeight;
  out.hdrMaxComp = planeOnly.hdrMaxComp;
  out.hdrWhiteScale = planeOnly.hdrWhiteScale;
  return true;
}

}  // namespace vrellcore
