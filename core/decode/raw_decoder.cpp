/*
 * Decodes camera raw files through LibRaw, using the embedded JPEG where it will do and developing
 * the sensor data where it will not. A request with a box first tries the preview, which must be
 * large enough and must not look grey when the sensor has colour. A preview that falls short is
 * held while the file is developed, and is returned if that fails. The fast preview route shares
 * the same thumbnail code and grey test but never develops.
 */
#include "core/decode/raw_decoder.h"

#include <libraw/libraw.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/source.h"

namespace vrellcore {

namespace {

constexpr unsigned kRawMemoryLimitMb = 3072;
constexpr uint64_t kGraySamples = 65536;

// One LibRaw object per call, on the heap (it is most of a megabyte): zeroed, then
// constructed with option flags 0, destroyed on every way out.
class RawObject {
 public:
  RawObject() {
    void* mem = ::operator new(sizeof(LibRaw), std::nothrow);
    if (!mem) return;
    std::memset(mem, 0, sizeof(LibRaw));
    try {
      raw_ = new (mem) LibRaw(LIBRAW_OPTIONS_NONE);
    } catch (...) {
      ::operator delete(mem);
      return;
    }
    // Set before Open, so the limit is in force for everything the library does with the file.
    raw_->imgdata.params.max_raw_memory_mb = kRawMemoryLimitMb;
  }
  ~RawObject() {
    if (!raw_) return;
    // The object was built by placement new, so it is destroyed and its memory released in two
    // steps.
    raw_->~LibRaw();
    ::operator delete(static_cast<void*>(raw_));
  }
  RawObject(const RawObject&) = delete;
  RawObject& operator=(const RawObject&) = delete;

  // Opens the buffer; false when the object could not be made or the library refuses it.
  bool Open(const uint8_t* data, uint64_t size) {
    // Also catches a failed construction; callers use the dereference operators only after this
    // has returned true.
    if (!raw_ || !data || size == 0 || size > SIZE_MAX) return false;
    // LibRaw reads from the buffer without copying it, so data must stay valid as long as this
    // object is used.
    return raw_->open_buffer(const_cast<uint8_t*>(data), static_cast<size_t>(size)) == LIBRAW_SUCCESS;
  }
  LibRaw& operator*() { return *raw_; }
  LibRaw* operator->() { return raw_; }

 private:
  LibRaw* raw_ = nullptr;
};

struct MemImage {
  libraw_processed_image_t* img = nullptr;
  ~MemImage() {
    if (img) LibRaw::dcraw_clear_mem(img);
  }
};

// The size of the developed picture before any flip, from the opened file's sizes.
void FullOutputSize(LibRaw& raw, uint32_t& w, uint32_t& h) {
  const libraw_image_sizes_t& s = raw.imgdata.sizes;
  w = s.width;
  h = s.height;
  if (w != 0 && h != 0 && raw.imgdata.params.use_fuji_rotate) {
    const int fw = raw.is_fuji_rotated();
    // A sensor rotated by 45 degrees develops into an upright picture whose sides are measured
    // along the diagonals: fw - 1 = 1000 with h = 2000 gives 1414 by 1414.
    if (fw - 1 > 0 && static_cast<uint32_t>(fw - 1) < h) {
      const double half = std::sqrt(0.5);
      w = static_cast<uint16_t>(static_cast<uint32_t>((fw - 1) / half));
      h = static_cast<uint16_t>(static_cast<uint32_t>((h - static_cast<uint32_t>(fw - 1)) / half));
    } else {
      const double pa = s.pixel_aspect;
      // Non-square pixels stretch one side and never shrink the other: an aspect of 0.5 doubles
      // the height, 2.0 doubles the width, and 0.995 to 1.005 counts as square.
      if (pa > 0 && pa < 0.995) h = static_cast<uint32_t>(std::floor(h / pa + 0.5));
      else if (pa > 1.005) w = static_cast<uint32_t>(std::floor(w * pa + 0.5));
    }
  }
  if (w == 0 || h == 0) {
    w = s.width;
    h = s.height;
  }
}

}  // namespace

uint32_t RawFlipToOrientation(int flip) {
  // LibRaw's 3, 5 and 6 are a half turn, a quarter turn counter-clockwise and one clockwise, which
  // EXIF numbers 3, 8 and 6. Any other value is treated as upright.
  switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
  }
}

bool RawPreviewLooksGray(const ImageData& img) {
  if (!img.pixels || img.width == 0 || img.height == 0) return false;
  const uint64_t n = uint64_t(img.width) * img.height;
  // Looks at roughly 65536 pixels spread over the picture: 6,000,000 pixels give a step of 91 and
  // 65935 samples. The small-picture case keeps the step from being 0.
  const uint64_t step = n <= kGraySamples ? 1 : n / kGraySamples;
  uint64_t sum = 0, count = 0;
  for (uint64_t i = 0; i < n; i += step) {
    // The index is split into row and column because rows lie stride bytes apart.
    const uint8_t* p = img.pixels.get() + (i / img.width) * img.stride + (i % img.width) * 4;
    const uint8_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    sum += static_cast<uint64_t>(hi - lo);
    ++count;
  }
  // Grey means an average spread between channels below 1.5, tested without division: over 100
  // samples a sum of 149 is grey and 150 is not.
  return 2 * sum < 3 * count;
}

bool RawPreviewServes(const ImageData& p, uint32_t maxW, uint32_t maxH, ScaleMode mode, uint32_t fullW,
                      uint32_t fullH) {
  const uint64_t pw = p.width, ph = p.height, sw = p.srcWidth, sh = p.srcHeight;
  const uint64_t longSide = std::max(fullW, fullH);
  bool fits = false;
  if (maxW == 0) {
    fits = false;
  } else if (mode == ScaleMode::Fit) {
    // At nine tenths of the source width the preview is accepted whatever the box: 900 of 1000
    // passes.
    if (sw == 0 || pw * 10 >= sw * 9) {
      fits = true;
    } else if (maxH == 0) {
      fits = false;
    } else {
      const bool turned = p.orientation >= 5 && p.orientation <= 8;
      // The preview's pixels are still unturned, so for a quarter turn the box is turned instead.
      const uint64_t bw = turned ? maxH : maxW, bh = turned ? maxW : maxH;
      const uint64_t shh = sh != 0 ? sh : ph;
      // Cross-multiplying finds the side that limits the fit, and only that side is compared, with
      // one pixel of slack for rounding. For a 6000x4000 source in a 300x300 box the width limits,
      // so 299 is enough.
      fits = (bh * sw < shh * bw) ? ph + 1 >= bh : pw + 1 >= bw;
    }
  } else {
    fits = pw >= maxW && ph >= maxH;
  }
  // Half the full long side is enough regardless of the box, because the development used for a
  // box runs at half size and would bring no more. Only the longer side of fullW and fullH counts,
  // so their order does not matter.
  return longSide == 0 || sw == 0 || 2 * std::max(pw, ph) >= longSide || fits;
}

bool DecodeRawThumb(LibRaw& raw, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) {
  uint32_t fullW = 0, fullH = 0;
  FullOutputSize(raw, fullW, fullH);
  const uint32_t orientation = RawFlipToOrientation(raw.imgdata.sizes.flip);
  // In Fit mode the box describes the turned picture while the JPEG is decoded unturned, so the
  // box sides are exchanged for a quarter turn.
  const bool swap = mode == ScaleMode::Fit && orientation >= 5;
  // Only an embedded JPEG is used. LibRaw 0.20 sizes a bitmap thumbnail's buffer from its
  // dimensions but reads its stated length into it, so other kinds are never unpacked.
  if (!raw.is_jpeg_thumb()) return false;
  if (raw.unpack_thumb() != LIBRAW_SUCCESS) return false;
  int err = 0;
  MemImage thumb;
  thumb.img = raw.dcraw_make_mem_thumb(&err);
  if (!thumb.img) return false;
  if (thumb.img->type != LIBRAW_IMAGE_JPEG || thumb.img->data_size == 0) return false;
  JpegTurboDecoder jpeg;
  const bool ok = jpeg.DecodeMemory(thumb.img->data, thumb.img->data_size, swap ? maxH : maxW, swap ? maxW : maxH,
                                    mode == ScaleMode::Fit ? ScaleMode::Fit : ScaleMode::Cover, out, cancel);
  if (ok) {
    // The source size is that of the developed picture, not of the JPEG, and stays unturned to go
    // with the orientation set below.
    out.srcWidth = fullW;
    out.srcHeight = fullH;
    out.orientation = orientation;
  }
  return ok;
}

bool LibRawDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                               const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, cancel)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

bool LibRawDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                                 ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0) return false;
  RawObject raw;
  if (!raw.Open(data, size)) return false;
  LibRaw& lr = *raw;
  uint32_t fullW = 0, fullH = 0;
  FullOutputSize(lr, fullW, fullH);
  // Bit 4 is set in flips 5 and 6, the quarter turns. LibRaw turns the developed pixels itself, so
  // these become upright sides and the developed picture gets orientation 1.
  if (lr.imgdata.sizes.flip & 4) std::swap(fullW, fullH);
  const bool full = maxW == 0 && maxH == 0;
  const int colors = lr.imgdata.idata.colors;

  ImageData preview;
  bool havePreview = false;
  if (!full && DecodeRawThumb(lr, maxW, maxH, mode, preview, cancel)) {
    havePreview = true;
    if (RawPreviewServes(preview, maxW, maxH, mode, fullW, fullH)) {
      // The grey test applies only to sensors with three or more colours; with fewer, a grey
      // preview is what the file holds.
      if (colors < 3 || !preview.pixels || !RawPreviewLooksGray(preview)) {
        out = preview;
        return true;
      }
      perf::Log("decode", "raw-preview gray-demote %ux%u colors=%d", preview.width, preview.height, colors);
    }
  }
  // Every failure from here on ends in this: the held preview, though too small or grey, is better
  // than nothing, unless the call was cancelled.
  auto fallback = [&]() {
    if (havePreview && preview.pixels && preview.width != 0 && preview.height != 0 && !IsCancelled(cancel)) {
      out = preview;
      return true;
    }
    return false;
  };

  if (IsCancelled(cancel)) return false;
  libraw_output_params_t& params = lr.imgdata.params;
  params.half_size = full ? 0 : 1;
  if (!full) params.user_qual = 0;
  params.highlight = 2;
  params.use_auto_wb = 0;
  params.use_camera_wb = 1;
  params.output_color = 1;
  params.output_bps = 8;

  // The developed picture would fail the budget below: the same refusal before the
  // library spends memory on it.
  const uint64_t budget = ImageMemoryBudget();
  const uint64_t planW = full ? fullW : fullW / 2, planH = full ? fullH : fullH / 2;
  if (planW * planH * 4 > budget) return fallback();

  if (lr.unpack() != LIBRAW_SUCCESS || IsCancelled(cancel)) return fallback();
  if (lr.dcraw_process() != LIBRAW_SUCCESS || IsCancelled(cancel)) return fallback();
  int err = 0;
  MemImage dev;
  dev.img = lr.dcraw_make_mem_image(&err);
  if (err != LIBRAW_SUCCESS || !dev.img) return fallback();
  const libraw_processed_image_t& im = *dev.img;
  const uint64_t w = im.width, h = im.height;
  // Colours and bits must match the three bytes per pixel that the conversion reads, and data_size
  // must cover all the rows, or it would read past the end of LibRaw's buffer.
  if (im.colors != 3 || im.bits != 8 || w == 0 || h == 0 || im.data_size < w * h * 3 || w * h * 4 > kMaxImageBytes ||
      w * h * 4 > budget || w > kMaxImageSide || h > kMaxImageSide)
    return fallback();
  std::shared_ptr<uint8_t[]> pixels = AllocatePixels(w * h * 4);
  if (!pixels) return fallback();
  const double t0 = perf::NowMs();
  // LibRaw's rows are R, G, B bytes: libyuv's "RAW" layout, into BGRA with alpha 255.
  libyuv::RAWToARGB(im.data, static_cast<int>(w * 3), pixels.get(), static_cast<int>(w * 4), static_cast<int>(w),
                    static_cast<int>(h));
  convertMs = perf::NowMs() - t0;
  out.pixels = std::move(pixels);
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.stride = static_cast<uint32_t>(w * 4);
  // The full size is reported even when the pixels were developed at half size.
  out.srcWidth = fullW != 0 ? fullW : out.width;
  out.srcHeight = fullH != 0 ? fullH : out.height;
  out.orientation = 1;
  out.animated = false;
  out.colorSpace = 0;
  out.hdr.reset();
  out.hdrWidth = out.hdrHeight = 0;
  // A cancel this late returns false although out has already been filled.
  return !IsCancelled(cancel);
}

bool DecodeRawFastPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ImageData& out,
                          const CancelToken* cancel) {
  if (!data || size == 0) return false;
  RawObject raw;
  if (!raw.Open(data, size)) return false;
  if (!DecodeRawThumb(*raw, maxW, maxH, ScaleMode::Cover, out, cancel)) return false;
  if (raw->imgdata.idata.colors < 3) return true;
  if (!RawPreviewLooksGray(out)) return true;
  perf::Log("decode", "raw-preview gray-demote (fast-stage) %ux%u", out.width, out.height);
  // The rejected preview is dropped so that the caller does not find a picture beside a false
  // result.
  out = ImageData();
  return false;
}

}  // namespace vrellcore
