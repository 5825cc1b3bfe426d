/*
 * Turns an AVIF sequence into displayable frames, either all converted up front or decoded one per
 * call from a stream. LoadAvifAnimation opens the file once to learn the image count and size,
 * then takes the resident route if every frame fits the byte budget and the producer route
 * otherwise. Both routes crop through a view image, take the colour description from the first
 * frame they convert and pass each picture through ConvertFrame. Sequences of fewer than 2 or more
 * than 4096 images are refused.
 */
#include "core/decode/avif_anim.h"

#include <avif/avif.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "core/base/perf_log.h"
#include "core/decode/avif_decoder.h"
#include "core/decode/color_convert.h"
#include "core/decode/png_decoder.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

constexpr size_t kMaxIccBytes = 16777216;

int Threads() { return static_cast<int>(std::min(plat::HardwareThreads(), 8u)); }

// Returns a parsed decoder the caller must destroy, or null with nothing left allocated. libavif
// reads data in place, so the bytes have to outlive the decoder.
avifDecoder* OpenDecoder(const uint8_t* data, uint64_t size) {
  avifDecoder* d = avifDecoderCreate();
  if (!d) return nullptr;
  d->maxThreads = Threads();
  d->strictFlags = AVIF_STRICT_DISABLED;
  if (avifDecoderSetIOMemory(d, data, static_cast<size_t>(size)) != AVIF_RESULT_OK ||
      avifDecoderParse(d) != AVIF_RESULT_OK) {
    avifDecoderDestroy(d);
    return nullptr;
  }
  return d;
}

uint32_t DelayMs(double seconds) {
  const double ms = std::floor(seconds * 1000.0 + 0.5);
  // The negated comparison sends NaN to 100 as well, and the upper bound keeps the 32-bit cast
  // defined.
  return !(ms >= 11) || ms > 4294967295.0 ? 100 : static_cast<uint32_t>(ms);
}

// The profile is copied because the image belongs to the decoder and changes with the next decode.
// If it is empty, too large or cannot be allocated, an empty icc makes ConvertFrame use the CICP
// values.
void CaptureColour(const avifImage* image, std::vector<uint8_t>& icc, CicpInfo& cicp) {
  if (image->icc.size >= 1 && image->icc.size <= kMaxIccBytes) {
    try {
      icc.assign(image->icc.data, image->icc.data + image->icc.size);
    } catch (...) {
      icc.clear();
    }
  }
  cicp.colourPrimaries = static_cast<uint16_t>(image->colorPrimaries);
  cicp.transferCharacteristics = static_cast<uint16_t>(image->transferCharacteristics);
  cicp.matrixCoefficients = static_cast<uint16_t>(image->matrixCoefficients);
  cicp.fullRange = image->yuvRange == AVIF_RANGE_FULL;
}

// YUV to straight BGRA, the colour step, then premultiplication of translucent sources.
bool ConvertFrame(const avifImage* src, uint8_t* dst, uint32_t w, uint32_t h, const std::vector<uint8_t>& icc,
                  const CicpInfo& cicp) {
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, src);
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.pixels = dst;
  rgb.rowBytes = w * 4;
  if (avifImageYUVToRGB(src, &rgb) != AVIF_RESULT_OK) return false;
  if (icc.empty())
    ApplyCicp(dst, w, h, static_cast<int32_t>(w * 4), cicp);
  else
    ApplyIccProfile(dst, w, h, static_cast<int32_t>(w * 4), icc.data(), icc.size(), false);
  if (src->alphaPlane) PremultiplyBgra(dst, w, h, w * 4);
  return true;
}

}  // namespace

AvifAnimProducer::AvifAnimProducer(AnimBytes bytes, uint64_t size) : bytes_(std::move(bytes)), size_(size) {}

// The view points into planes the decoder owns, so it goes first. bytes_ is released only after
// this body, once the decoder has stopped reading it.
AvifAnimProducer::~AvifAnimProducer() {
  if (view_) avifImageDestroy(view_);
  if (decoder_) avifDecoderDestroy(decoder_);
}

bool AvifAnimProducer::Init() {
  if (!bytes_ || size_ == 0) return false;
  decoder_ = OpenDecoder(bytes_.get(), size_);
  // Parsing alone fills image from the header, so the canvas is known before a frame is decoded.
  if (!decoder_ || decoder_->imageCount < 2 || decoder_->imageCount > 4096 || !decoder_->image) return false;
  int w = 0, h = 0;
  AvifCleanApertureSize(decoder_->image, &w, &h, nullptr);
  if (w <= 0 || h <= 0 || !ImageSizeAllowed(uint32_t(w), uint32_t(h))) return false;
  canvasWidth = uint32_t(w);
  canvasHeight = uint32_t(h);
  delays.reserve(static_cast<size_t>(decoder_->imageCount));
  // An image whose timing cannot be read still gets an entry, which keeps delay indexes equal to
  // image numbers.
  for (int i = 0; i < decoder_->imageCount; ++i) {
    avifImageTiming t;
    delays.push_back(avifDecoderNthImageTiming(decoder_, uint32_t(i), &t) == AVIF_RESULT_OK ? DelayMs(t.duration)
                                                                                             : 100);
  }
  return true;
}

// dst must hold canvasWidth x canvasHeight x 4 bytes. The position advances only after a full
// conversion, so a failed call stays on the same frame.
bool AvifAnimProducer::NextFrame(uint8_t* dst) {
  if (!decoder_ || !dst || position_ >= uint64_t(decoder_->imageCount)) return false;
  if (avifDecoderNthImage(decoder_, static_cast<uint32_t>(position_)) != AVIF_RESULT_OK || !decoder_->image)
    return false;
  const avifImage* image = decoder_->image;
  // The crop is worked out again only when the coded size changes, which also keeps its log line
  // from repeating on each frame.
  if (image->width != lastWidth_ || image->height != lastHeight_) {
    lastWidth_ = image->width;
    lastHeight_ = image->height;
    cut_ = AvifCleanApertureSize(image, &cutWidth_, &cutHeight_, "avif-stream");
  }
  const uint32_t w = cut_ ? uint32_t(cutWidth_) : image->width;
  const uint32_t h = cut_ ? uint32_t(cutHeight_) : image->height;
  if (w != canvasWidth || h != canvasHeight) return false;
  const avifImage* src = image;
  if (cut_) {
    if (!view_) view_ = avifImageCreateEmpty();
    // Set again for each frame, because decoding replaces the planes the view points to.
    const avifCropRect rect{0, 0, w, h};
    if (!view_ || avifImageSetViewRect(view_, image, &rect) != AVIF_RESULT_OK) return false;
    src = view_;
  }
  // Captured once, from whichever frame is converted first, even after a seek. If colour
  // management is off at that moment, cicp_ keeps its defaults from then on.
  if (!colorCaptured_) {
    colorCaptured_ = true;
    if (colorManagementOn.load(std::memory_order_acquire)) CaptureColour(image, icc_, cicp_);
  }
  if (!ConvertFrame(src, dst, w, h, icc_, cicp_)) return false;
  ++position_;
  return true;
}

bool AvifAnimProducer::Rewind() {
  position_ = 0;
  return true;
}

bool AvifAnimProducer::Seek(uint64_t index) {
  if (!decoder_ || index >= uint64_t(decoder_->imageCount)) return false;
  position_ = index;
  return true;
}

std::unique_ptr<AvifAnimProducer> MakeAvifAnimProducer(const AnimBytes& bytes, uint64_t size) {
  auto p = std::make_unique<AvifAnimProducer>(bytes, size);
  if (!p->Init()) return nullptr;
  return p;
}

// A decode or conversion error ends the loop but keeps the frames before it: if image 5 of 10
// fails, the first 4 stay and the result is true. A clean-aperture failure drops them all, and a
// cancel returns false.
bool DecodeAvifAnimationResident(const AnimBytes& bytes, uint64_t size, uint64_t, AnimSet& out,
                                 const CancelToken* cancel, const char**) {
  avifDecoder* d = OpenDecoder(bytes.get(), size);
  if (!d) return false;
  struct Guard {
    avifDecoder* d;
    avifImage* view = nullptr;
    ~Guard() {
      if (view) avifImageDestroy(view);
      avifDecoderDestroy(d);
    }
  } g{d};
  if (d->imageCount < 2 || d->imageCount > 4096) return false;
  CicpInfo cicp;
  std::vector<uint8_t> icc;
  bool colorTaken = false, gaveUp = false, first = true, cut = false;
  uint32_t firstW = 0, firstH = 0;
  int cutW = 0, cutH = 0;
  out.frames.reserve(static_cast<size_t>(d->imageCount));
  while (avifDecoderNextImage(d) == AVIF_RESULT_OK) {
    if (IsCancelled(cancel)) break;
    const avifImage* image = d->image;
    if (first) {
      first = false;
      firstW = image->width;
      firstH = image->height;
      cut = AvifCleanApertureSize(image, &cutW, &cutH, "avif-anim");
      if (cut) {
        g.view = avifImageCreateEmpty();
        if (!g.view) {
          perf::Log("decode", "avif-anim clap 뷰 할당 실패 — 애니 포기");
          gaveUp = true;
          break;
        }
      }
    }
    const avifImage* src = image;
    if (cut) {
      const avifCropRect rect{0, 0, uint32_t(cutW), uint32_t(cutH)};
      // The rectangle comes from the first image, so it cannot be reused on an image of another
      // size.
      if (image->width != firstW || image->height != firstH ||
          avifImageSetViewRect(g.view, image, &rect) != AVIF_RESULT_OK) {
        perf::Log("decode", "avif-anim clap 프레임 %d 크기 %ux%u ≠ 첫 프레임 %ux%u — 애니 포기(정지 첫 장 유지)",
                  d->imageIndex, image->width, image->height, firstW, firstH);
        gaveUp = true;
        break;
      }
      src = g.view;
    }
    const uint32_t w = src->width, h = src->height;
    if (!ImageSizeAllowed(w, h)) break;
    if (!colorTaken) {
      colorTaken = true;
      if (colorManagementOn.load(std::memory_order_acquire)) CaptureColour(image, icc, cicp);
    }
    std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(w) * h * 4);
    if (!px) break;
    if (!ConvertFrame(src, px.get(), w, h, icc, cicp)) break;
    AnimFrame f;
    f.delayMs = DelayMs(d->imageTiming.duration);
    f.image.pixels = std::move(px);
    f.image.width = f.image.srcWidth = w;
    f.image.height = f.image.srcHeight = h;
    f.image.stride = w * 4;
    f.image.orientation = 1;
    f.image.animated = true;
    out.canvasWidth = w;
    out.canvasHeight = h;
    out.frames.push_back(std::move(f));
  }
  if (gaveUp) {
    out.frames.clear();
    return false;
  }
  return out.frames.size() >= 2 && !IsCancelled(cancel);
}

bool LoadAvifAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode) {
  if (!bytes || size == 0) return false;
  uint64_t n = 0, w = 0, h = 0;
  {
    avifDecoder* d = OpenDecoder(bytes.get(), size);
    if (!d) return false;
    n = uint64_t(d->imageCount);
    if (d->image) {
      // This is the uncropped size, so a clean aperture can only lower the real need below the
      // estimate.
      w = d->image->width;
      h = d->image->height;
    }
    avifDecoderDestroy(d);
  }
  if (n < 2 || n > 4096 || !ImageSizeAllowed(w, h)) return false;
  const uint64_t canvasBytes = 4 * w * h;
  // Ten frames of 1920 x 1080 take 8,294,400 bytes each: a budget of 82,944,000 selects the
  // resident route, one byte less the stream.
  if (budgetBytes >= n * canvasBytes) {
    if (mode) *mode = "resident";
    return DecodeAvifAnimationResident(bytes, size, budgetBytes, out, cancel, mode);
  }
  if (mode) *mode = "stream";
  std::unique_ptr<AvifAnimProducer> producer = MakeAvifAnimProducer(bytes, size);
  if (!producer) return false;
  // Read before the call, since the move could empty producer before the other arguments are
  // evaluated.
  const uint32_t cw = producer->canvasWidth, ch = producer->canvasHeight;
  return out.AttachStream(std::move(producer), budgetBytes, cw, ch, cancel);
}

}  // namespace vrellcore
