/*
 * Sniffs the format of an encoded picture in memory, runs the decoder for it and falls back to the
 * imaging component when that decoder fails. LoadImageFromMemory sets up the guard and calls
 * LoadImageFromMemoryInner, which fills a Route and hands it to RunRoute. The format routes write
 * the picture into Route::out and record the decoder tag and colour time, which end up in the
 * stats and the log. HDR work hangs on two job pointers in the thread's decode context, which
 * HdrJobScope shifts for the length of one decode. A route that returns false asks for the
 * fallback, unless it set failedOnData or the token was cancelled.
 */
#include "core/decode/dispatch.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/avif_decoder.h"
#ifndef PELLAVO_THUMBNAIL_BUILD
#include "core/decode/bpg_decoder.h"
#include "core/decode/clip_preview.h"
#include "core/decode/heif_decoder.h"
#include "core/decode/raw_decoder.h"
#endif
#include "core/decode/codec_guard.h"
#include "core/decode/color_convert.h"
#include "core/decode/dds_decoder.h"
#include "core/decode/decode_context.h"
#include "core/decode/exr_decoder.h"
#include "core/decode/extension_kind.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/gainmap_jpeg.h"
#include "core/decode/icc_wide.h"
#include "core/decode/j2k_decoder.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/jpeg_markers.h"
#include "core/decode/jxl_decoder.h"
#include "core/decode/png_cicp.h"
#include "core/decode/png_decoder.h"
#include "core/decode/psd_composite.h"
#include "core/decode/svg_decoder.h"
#include "core/decode/webp_decoder.h"
#include "core/decode/wic_decoder.h"
#include "core/decode/sniff.h"
#include "core/decode/ugoira_reader.h"

namespace vrellcore {

namespace {

// Used twice and meant to agree: PsdTakesBox sends larger inputs to the box reader, and PsdRoute
// gives FreeImage the same number as its limit.
constexpr uint64_t kPsdInputLimit = 524288000ull;  // 500 MiB
constexpr uint32_t kPngWicSide = 16384;

// Hooks attach only to the job of the request being decoded; a nested decode sees no job.
// The thread's job pointers are put back on every way out.
class HdrJobScope {
 public:
  explicit HdrJobScope(DecodeThreadContext& ctx)
      : ctx_(ctx), pending_(ctx.pendingHdrJob), registered_(ctx.registeredHdrJob) {
    // The registered job becomes the pending one before its slot is cleared. A decode nested
    // inside this one then finds registeredHdrJob null, so its own scope makes its pending job
    // null too and it cannot attach a hook to the outer request.
    ctx_.pendingHdrJob = ctx_.registeredHdrJob;
    ctx_.registeredHdrJob = nullptr;
  }
  ~HdrJobScope() {
    ctx_.pendingHdrJob = pending_;
    ctx_.registeredHdrJob = registered_;
  }
  // A copy would put the pointers back a second time, possibly over those of a later decode.
  HdrJobScope(const HdrJobScope&) = delete;
  HdrJobScope& operator=(const HdrJobScope&) = delete;

 private:
  DecodeThreadContext& ctx_;
  HdrSplitJob* pending_;
  HdrSplitJob* registered_;
};

// The state one decode passes between routes. It borrows the input bytes, the token and the
// output, so it must not outlive the call. The tags are string literals, so the pointer stays good
// after the Route is gone. A zero maxW or maxH means that no box was asked for.
struct Route {
  const uint8_t* data;
  uint64_t size;
  uint32_t maxW, maxH;
  ScaleMode mode;
  ImageData& out;
  const CancelToken* cancel;
  const char* tag = "wic";
  double convertMs = 0;
  // The route's decoder failed on the data itself, which the fallback would only decode
  // a second time to the same end.
  bool failedOnData = false;
};

// Tag and conversion time are taken over only on success, so a failed attempt leaves no trace in
// the Route and the next decoder can be tried on it. The box is a parameter because JpegRoute may
// need its sides swapped.
bool RunDecoder(Route& r, IDecoder& dec, const char* tag, uint32_t maxW, uint32_t maxH) {
  if (!dec.DecodeMemory(r.data, r.size, maxW, maxH, r.mode, r.out, r.cancel)) return false;
  r.tag = tag;
  r.convertMs += dec.convertMs;
  return true;
}
bool RunDecoder(Route& r, IDecoder& dec, const char* tag) { return RunDecoder(r, dec, tag, r.maxW, r.maxH); }

// Returns the milliseconds spent, or 0 with colour management off. The pixels are converted in
// place, through the embedded profile if there is one and otherwise as untagged colour.
double ColourJpeg(Route& r) {
  if (!colorManagementOn.load(std::memory_order_acquire)) return 0;
  const double t0 = perf::NowMs();
  const std::vector<uint8_t> icc = ExtractJpegIccProfile(r.data, static_cast<size_t>(r.size));
  ImageData& o = r.out;
  if (!icc.empty())
    ApplyIccProfile(o.pixels.get(), o.width, o.height, static_cast<int32_t>(o.stride), icc.data(), icc.size(), false);
  else
    ConvertUntaggedToTarget(o.pixels.get(), o.width, o.height, static_cast<int32_t>(o.stride));
  return perf::NowMs() - t0;
}

// Runs after the 8-bit picture is complete and returns nothing, because a missing or broken gain
// map does not make the decode fail.
void JpegHdrStep(Route& r) {
  if (!ThreadMayBuildHdr(r.cancel)) return;
  const float boost = hdrDecodeBoost.load(std::memory_order_relaxed);
  // When the split job waits for a gain-map hook, the plane is left for later if the hook can be
  // registered. If registering fails, control falls through and the plane is built here.
  if (SplitJobWaitsForHook(kHdrKindGainMap)) {
    const bool ultra = r.size >= 4 && r.size <= 2147483647ull && IsUltraHdrJpeg(r.data, r.size);
    if (!ultra && !FindAppleGainMapJpeg(r.data, r.size)) return;  // no gain map: nothing to defer or build
    if (RegisterJpegGainMapHook(boost)) return;                   // the split builds the plane later
  }
  // The upper bound is the largest 32-bit signed value. The Apple form is tried only if this step
  // left no HDR plane.
  if (r.size >= 4 && r.size <= 2147483647ull && IsUltraHdrJpeg(r.data, r.size))
    DecodeUltraHdr(r.data, r.size, r.out, boost, r.cancel);
  if (!r.out.hdr && !IsCancelled(r.cancel)) DecodeAppleGainMapJpeg(r.data, r.size, r.out, boost, r.cancel);
}

bool JpegRoute(Route& r) {
  const double p0 = perf::NowMs();
  const JpegExifHead head =
      ParseJpegExifHead(r.data, static_cast<size_t>(std::min<uint64_t>(r.size, kExifHeadScanBytes)));
  const double parseMs = perf::NowMs() - p0;
  uint32_t maxW = r.maxW, maxH = r.maxH;
  // Orientations 5 to 8 turn the picture by a quarter, so the stored width is the displayed
  // height. A Fit box of 800x600 with orientation 6 therefore reaches the decoder as 600x800. The
  // pixels stay as stored, and the orientation is passed on in the output.
  if (r.mode == ScaleMode::Fit && head.orientation >= 5 && head.orientation <= 8) std::swap(maxW, maxH);
  JpegTurboDecoder dec;
  if (!RunDecoder(r, dec, "turbojpeg", maxW, maxH)) {
    // The tag is set by hand here because RunDecoder sets it only on success, and with the
    // fallback skipped nothing else would name the decoder in the log.
    if (dec.failedOnData) {
      r.failedOnData = true;
      r.tag = "turbojpeg";
    }
    return false;
  }
  r.out.orientation = head.orientation;
  perf::Log("exif", "orient=%d parse %.4fms (mem %zuKB)", static_cast<int>(head.orientation), parseMs,
            static_cast<size_t>(r.size / 1024));
  r.convertMs += ColourJpeg(r);
  JpegHdrStep(r);
  return true;
}

// Big-endian read; the caller makes sure that four bytes are there. Each byte is widened to
// unsigned first, since shifting a promoted int of 0x80 or more by 24 would reach the sign bit.
// Bytes 00 00 01 00 give 256.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The high-precision path of a PNG: a usable cICP (PQ or HLG, matrix 0, full range), or
// for 16-bit RGB(A) without one an ICC profile whose description names PQ or HLG.
bool FindPngHdrTransfer(const Route& r, uint8_t& primaries, uint8_t& transfer) {
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC), so the fixed offsets 16 to 25 read below are inside the data.
  if (r.size < 33 || PngHasActl(r.data, r.size)) return false;
  const uint32_t w = Be32(r.data + 16), h = Be32(r.data + 20);
  if (w < 1 || h < 1 || w > kPngWicSide || h > kPngWicSide) return false;
  uint64_t pos = 8;
  // Walks the chunks from just after the signature and stops at the first IDAT, so a cICP behind
  // the pixel data does not count. A step is the data length plus 12 for length, type and CRC:
  // IHDR with 13 data bytes moves pos from 8 to 33.
  while (pos + 8 <= r.size) {
    const uint64_t len = Be32(r.data + pos);
    const uint8_t* type = r.data + pos + 4;
    if (std::equal(type, type + 4, "IDAT") || std::equal(type, type + 4, "IEND")) break;
    // Compared by subtraction, which cannot wrap because the loop condition has shown pos + 8 <=
    // size. It also keeps the cICP bytes read below inside the data.
    if (len > r.size - pos - 8) break;
    if (std::equal(type, type + 4, "cICP")) {
      const uint8_t* d = r.data + pos + 8;
      if (len == 4 && (d[1] == 16 || d[1] == 18) && d[2] == 0 && d[3] == 1) {
        primaries = d[0];
        transfer = d[1];
        return true;
      }
      // An unusable cICP ends the walk but not the search; the ICC description is still looked at
      // for 16-bit files.
      break;
    }
    pos += 12 + len;
  }
  const uint8_t depth = r.data[24], colourType = r.data[25];
  if (depth != 16 || (colourType != 2 && colourType != 6)) return false;
  std::vector<uint8_t> icc;
  if (!ExtractPngIccProfile(r.data, static_cast<size_t>(r.size), icc)) return false;
  const uint8_t tf = IccDescTransfer(icc.data(), icc.size());
  if (tf != 16 && tf != 18) return false;
  perf::Log("hdr", "png icc-hdr desc→tf=%u (cICP 부재 실표본 경로)", tf);
  // The description yields a transfer only, so the primaries are fixed at 9 on this path.
  primaries = 9;
  transfer = tf;
  return true;
}

// A 16-bit PNG with a profile that changes its colours: decoded at 16 bits, converted
// through the profile and reduced to 8 bits only then. False (nothing decoded) when the
// file is not one, the profile leaves the colours as they are, or the 16-bit samples do
// not fit; the 8-bit road then runs as for any PNG.
bool PngWideIccRoute(Route& r, const std::vector<uint8_t>& icc) {
  if (r.size < 33 || !std::equal(r.data + 12, r.data + 16, "IHDR") || r.data[24] != 16) return false;
  const uint32_t w = Be32(r.data + 16), h = Be32(r.data + 20);
  // Checked on the header's numbers before the 16-bit decode, which needs 8 bytes a pixel, twice
  // the final picture.
  if (!ImageSizeAllowed(w, h)) return false;
  cmsHTRANSFORM t = IccTransformForRgba16(icc.data(), icc.size());
  if (!t) return false;
  std::shared_ptr<uint8_t[]> wide;
  uint32_t W = 0, H = 0;
  // The decoded size must equal the header's, because the size check above was made on the
  // header's numbers.
  if (!DecodePngRgba16(r.data, r.size, wide, &W, &H, r.cancel) || W != w || H != h) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(static_cast<uint64_t>(W) * H * 4);
  if (!px) return false;
  const double t0 = perf::NowMs();
  const bool hasAlpha = ConvertRgba16WithIcc(t, reinterpret_cast<const uint16_t*>(wide.get()), W, H, px.get(),
                                             static_cast<int32_t>(W * 4), icc.data(), icc.size());
  // The 16-bit samples are no longer needed, so their memory goes back before the remaining work.
  wide.reset();
  if (hasAlpha) PremultiplyBgra(px.get(), W, H, W * 4);
  r.convertMs += perf::NowMs() - t0;
  // The output is first touched here, after the last step that can fail, so a false return leaves
  // it as it was for the 8-bit road.
  ImageData& o = r.out;
  o.pixels = std::move(px);
  o.width = o.srcWidth = W;
  o.height = o.srcHeight = H;
  o.stride = W * 4;
  o.orientation = 1;
  o.animated = false;
  r.tag = "wuffs";
  return true;
}

bool PngRoute(Route& r) {
  if (PngDecoderChoice() == 2) return false;
  // Only a request with a box is turned away for size. A 20000x100 PNG wanted at 256x256 goes to
  // the imaging component, while the same file wanted at full size stays here.
  if (r.maxW != 0 && r.maxH != 0 && r.size >= 33 && std::equal(r.data + 12, r.data + 16, "IHDR")) {
    const uint32_t w = Be32(r.data + 16), h = Be32(r.data + 20);
    if (w != 0 && h != 0 && (w > kPngWicSide || h > kPngWicSide)) {
      perf::Log("decode", "png wic-route %ux%u target %ux%u (>16384 축)", w, h, r.maxW, r.maxH);
      return false;
    }
  }
  bool triedHighPrecision = false;
  uint8_t primaries = 0, transfer = 0;
  if (r.size >= 20 && FindPngHdrTransfer(r, primaries, transfer)) {
    double ms = 0;
    if (DecodePngCicp(r.data, r.size, primaries, transfer, r.out, ms, r.cancel)) {
      r.tag = "wuffs";
      r.convertMs += ms;
      return true;
    }
    // Cancellation is told apart from failure, so that a cancelled request does not start a second
    // decode.
    if (IsCancelled(r.cancel)) return false;
    perf::Log("hdr", "png tf=%u 고정밀 경로 폴백 — 8bit SDR", transfer);
    triedHighPrecision = true;
  }
  // Colour conversion works on straight pixels: the decoder leaves them straight when a
  // conversion may follow, and they are premultiplied once it is done.
  const bool convert = !triedHighPrecision && colorManagementOn.load(std::memory_order_acquire);
  std::vector<uint8_t> icc;
  const bool hasIcc = convert && ExtractPngIccProfile(r.data, static_cast<size_t>(r.size), icc);
  // An animated PNG's default image keeps the 8-bit road with its deferred untagged step.
  if (hasIcc && !PngHasActl(r.data, r.size)) {
    if (PngWideIccRoute(r, icc)) return true;
    if (IsCancelled(r.cancel)) return false;
  }
  WuffsPngDecoder dec;
  dec.straightAlpha = convert;
  if (!RunDecoder(r, dec, "wuffs")) return false;
  r.out.animated = PngHasActl(r.data, r.size);
  if (convert) {
    const double t0 = perf::NowMs();
    ImageData& o = r.out;
    if (hasIcc)
      ApplyIccProfile(o.pixels.get(), o.width, o.height, static_cast<int32_t>(o.stride), icc.data(), icc.size(),
                      o.animated);
    else if (!o.animated)
      ConvertUntaggedToTarget(o.pixels.get(), o.width, o.height, static_cast<int32_t>(o.stride));
    // Must come after the conversion, and only when straight alpha was asked for; otherwise
    // colours would be converted in multiplied form or multiplied twice.
    if (dec.hasAlpha) PremultiplyBgra(o.pixels.get(), o.width, o.height, o.stride);
    r.convertMs += perf::NowMs() - t0;
  }
  return true;
}

bool J2kRoute(Route& r) {
  double ms = 0;
  bool ok = false;
  // A bare codestream is recognised by its bytes. Anything else is tried as a JP2 container first
  // and then as a codestream, unless the request was cancelled in between.
  if (IsJ2kCodestream(r.data, r.size)) {
    ok = DecodeJ2kMemory(r.data, r.size, kJ2kCodestream, r.out, r.cancel, &ms);
  } else {
    ok = DecodeJ2kMemory(r.data, r.size, kJ2kJp2, r.out, r.cancel, &ms);
    if (!ok && !IsCancelled(r.cancel)) ok = DecodeJ2kMemory(r.data, r.size, kJ2kCodestream, r.out, r.cancel, &ms);
  }
  if (!ok) return false;
  r.tag = "openjpeg";
  r.convertMs += ms;
  return true;
}

// Three readers in turn, the next one only when the previous failed without being cancelled. The
// bit-mask reader comes last and takes no box.
bool DdsRoute(Route& r) {
  DdsDecoder dds;
  if (RunDecoder(r, dds, "dds")) return true;
  if (IsCancelled(r.cancel)) return false;
  FreeImageDecoder fi(kFreeImageDetect, 0);
  if (RunDecoder(r, fi, "freeimage")) return true;
  if (IsCancelled(r.cancel)) return false;
  if (!DdsDecoder::DecodeBitMaskPixels(r.data, r.size, r.out, r.cancel)) return false;
  r.tag = "dds-mask";
  return true;
}

// Whether a PSD asked for a box is read by the reader that reduces while it reads: always for
// the thumbnail build's thumbnails, and elsewhere where FreeImage's full-size decode would be
// refused (past its input limit, or a bitmap larger than a picture may be or than the budget).
bool PsdTakesBox(const Route& r) {
  // The box reader needs both sides; a full-size request goes to FreeImage whatever its size.
  if (r.maxW == 0 || r.maxH == 0) return false;
#ifdef PELLAVO_THUMBNAIL_BUILD
  if (r.mode == ScaleMode::Thumb) return true;
#endif
  if (r.size > kPsdInputLimit) return true;
  DeclaredImage d;
  // An unreadable header proves no excess, so FreeImage gets to try the file.
  if (!ReadDeclaredImage(r.data, r.size, kFreeImagePsd, d)) return false;
  return !ImageSizeAllowed(d.width, d.height) || DeclaredImagePeakBytes(d) > ImageMemoryBudget();
}

bool PsdRoute(Route& r) {
  if (PsdTakesBox(r)) {
    PsdMemoryInput in(r.data, r.size);
    const PsdOutcome o = DecodePsdForBox(in, r.maxW, r.maxH, r.mode == ScaleMode::Thumb, r.out, r.cancel);
    if (o.result == PsdResult::Decoded) {
      r.tag = "psd";
      return true;
    }
    // Only NotTaken leads on to FreeImage. Any other failure, cancellation included, leaves this
    // route at once.
    if (o.result != PsdResult::NotTaken) return false;
  }
  FreeImageDecoder d(kFreeImagePsd, kPsdInputLimit);
  return RunDecoder(r, d, "freeimage");
}

#ifndef PELLAVO_THUMBNAIL_BUILD
bool HeifRoute(Route& r) {
  HeifDecoder dec;
  if (!RunDecoder(r, dec, "heif")) return false;
  const HdrSplitJob* job = ThreadDecodeContext().pendingHdrJob;
  if (!r.out.hdr && !r.out.animated && ThreadMayBuildHdr(r.cancel) && job && job->hookKind != 0)
    RegisterHeifToneMapFallback();
  return true;
}
#endif

// Content decides first. The extension kind is consulted only where the bytes leave the matter
// open: gzip data, which may be a packed SVG, TIFF data, which may be camera RAW, and unrecognised
// data. False sends the file to the imaging fallback, which is the normal way for a plain TIFF.
bool RunRoute(Route& r, SniffedFormat fmt, FileKind kind, const std::wstring& ext) {
  using F = SniffedFormat;
  switch (fmt) {
    case F::Jpeg: return JpegRoute(r);
    case F::Png: return PngRoute(r);
    case F::WebP: { WebPDecoder d; return RunDecoder(r, d, "webp"); }
    case F::Avif: { AvifDecoder d; return RunDecoder(r, d, "avif"); }
#ifdef PELLAVO_THUMBNAIL_BUILD
    // The thumbnail build has no HEIF, BPG or camera-RAW decoder: those files go to the
    // imaging fallback.
    case F::Heif: case F::Bpg: case F::Tiff: return false;
#else
    case F::Heif: return HeifRoute(r);
#endif
    case F::Jxl: { JxlImageDecoder d; return RunDecoder(r, d, "jxl"); }
    case F::Exr: { ExrDecoder d; return RunDecoder(r, d, "tinyexr"); }
    case F::Jpeg2000: return J2kRoute(r);
#ifndef PELLAVO_THUMBNAIL_BUILD
    case F::Bpg: { BpgDecoder d; return RunDecoder(r, d, "bpg"); }
#endif
    case F::Psd: return PsdRoute(r);
    case F::Qoi: { FreeImageDecoder d(kFreeImageDetect, 0); return RunDecoder(r, d, "qoi"); }
    case F::Dds: return DdsRoute(r);
    case F::Pnm: case F::RadianceHdr: case F::Pcx: {
      FreeImageDecoder d(kFreeImageDetect, 0);
      return RunDecoder(r, d, "freeimage");
    }
    case F::Svg: { SvgDecoder d; return RunDecoder(r, d, "svg"); }
    case F::Gzip:
      if (kind == FileKind::Svg) { SvgDecoder d; return RunDecoder(r, d, "svg"); }
      return false;
#ifndef PELLAVO_THUMBNAIL_BUILD
    case F::Tiff:
      // The letters CR at offset 8 mark a CR2 file, so one with a misleading extension still
      // reaches LibRaw. The size test comes first because it guards both reads.
      if (kind == FileKind::Raw || (r.size >= 10 && r.data[8] == 'C' && r.data[9] == 'R')) {
        LibRawDecoder d;
        return RunDecoder(r, d, "libraw");
      }
      return false;
#endif
    case F::Other:
#ifndef PELLAVO_THUMBNAIL_BUILD
      if (kind == FileKind::Raw) { LibRawDecoder d; return RunDecoder(r, d, "libraw"); }
#endif
      if (kind == FileKind::LegacyRaster) {
        // TGA has no leading signature to detect, so the extension has to name the format to
        // FreeImage.
        FreeImageDecoder d(ext == L"tga" ? kFreeImageTarga : kFreeImageDetect, 0);
        return RunDecoder(r, d, "freeimage");
      }
      return false;
  }
  return false;
}

}  // namespace

bool LoadImageFromMemoryInner(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                              ImageData& out, DecodeStats* stats, const CancelToken* cancel, const wchar_t* ext) {
  const double t0 = perf::NowMs();
  DecodeThreadContext& ctx = ThreadDecodeContext();
  HdrJobScope jobScope(ctx);
  // The flag belongs to the thread and may still be set from an earlier decode.
  ctx.colorHandled = false;

  const SniffedFormat fmt = SniffImageFormat(data, size);
  // A null extension becomes an empty one, which maps to Unsupported and leaves the choice to the
  // content. The text is compared as it stands, so it must come in lower case and without the dot.
  const std::wstring extText = ext ? std::wstring(ext) : std::wstring();
  const FileKind kind = DecodeExtensionKind(extText);

  Route r{data, size, maxW, maxH, mode, out, cancel};
  bool ok = false;
  try {
    // Ugoira and Clip are chosen by extension, ahead of the sniffed format. The Ugoira reader is
    // an installed function that may be null, which counts as a failed decode.
    if (kind == FileKind::Ugoira) {
      const UgoiraStillDecode still = InstalledUgoiraStillDecode();
      ok = still && still(data, size, maxW, maxH, mode, out, cancel);
      if (ok) r.tag = "ugoira";
    } else if (kind == FileKind::Clip) {
#ifndef PELLAVO_THUMBNAIL_BUILD
      ok = DecodeClipPreview(data, size, maxW, maxH, mode, out, cancel);
      if (ok) r.tag = "clip";
#endif
    } else if (data && size > 0) {
      ok = RunRoute(r, fmt, kind, extText);
    }
  } catch (...) {
    ok = false;
  }

  if (!ok && !r.failedOnData) {
    // A cancelled decode ends here without the fallback, a log line or any write to the stats.
    if (IsCancelled(cancel)) return false;
    // The failed route may have left a hook, a colour flag or conversion time behind. All of it is
    // cleared so that the fallback's picture is not paired with them.
    ResetHdrSplitJob(ctx.pendingHdrJob);
    ctx.colorHandled = false;
    r.tag = "wic";
    r.convertMs = 0;
    try {
      ok = DecodeWicFromMemory(data, size, maxW, maxH, mode, out, cancel);
    } catch (...) {
      ok = false;
    }
  }

  double convertMs = r.convertMs;
  // Runs before the clock is read below, since its time is part of the total and is then
  // subtracted with the rest. A total of 30 ms with 8 ms of conversion is reported as 22 ms
  // decoding. Time lost in a failed route counts as decoding.
  if (ok) convertMs += ApplyLateSrgb(out, r.tag);
  const double decodeMs = (perf::NowMs() - t0) - convertMs;
  if (stats) {
    stats->decodeMs = decodeMs;
    stats->convertMs = convertMs;
    stats->decoder = r.tag;
  }
  perf::Log("decode", "%s mem %zuKB -> %ux%u (orig %ux%u) %.2fms ok=%d", r.tag, static_cast<size_t>(size / 1024),
            out.width, out.height, out.srcWidth, out.srcHeight, decodeMs, ok ? 1 : 0);
  if (convertMs > 0) perf::Log("convert", "%s %ux%u %.2fms", r.tag, out.width, out.height, convertMs);
  return ok;
}

bool LoadImageFromMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                         ImageData& out, DecodeStats* stats, const CancelToken* cancel, const wchar_t* ext) {
  DecodeThreadContext& ctx = ThreadDecodeContext();
  // Saved before the inner call changes the pointers, so the handler can put them back and knows
  // which job the request had registered.
  HdrSplitJob* const pending = ctx.pendingHdrJob;
  HdrSplitJob* const registered = ctx.registeredHdrJob;
  CodecGuardScope guard(size);
  try {
    return LoadImageFromMemoryInner(data, size, maxW, maxH, mode, out, stats, cancel, ext);
  } catch (...) {
    ctx.pendingHdrJob = pending;
    ctx.registeredHdrJob = registered;
    // During the inner decode this job was the pending one, so a hook registered before the
    // exception would sit on it.
    ResetHdrSplitJob(registered);
    perf::Log("decode", "SEH 백스톱 — 디코더 하드폴트 흡수 code=0x%lX (mem %zuKB)", kCppExceptionCode,
              static_cast<size_t>(size / 1024));
    return false;
  }
}

}  // namespace vrellcore
