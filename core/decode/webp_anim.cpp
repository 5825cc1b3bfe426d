/*
 * Decodes animated WebP either into a full set of frames held in memory or through a producer that
 * hands out one composed canvas at a time. LoadWebpAnimation probes the container first, then
 * picks the form by memory budget and canvas size. At full size libwebp's animation decoder
 * composes the frames; at a reduced size the producer demuxes, decodes, scales and blends them
 * itself. Both forms share the frame and canvas limits, the delay rule and the colour step. A
 * producer needs a successful Init before NextFrame, and it moves strictly forward until Rewind.
 */
#include "core/decode/webp_anim.h"

#include <libyuv/planar_functions.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>

#include "core/base/frame_rect.h"
#include "core/base/image_budget.h"
#include "core/decode/anim_stream.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/image_data.h"

namespace vrellcore {

namespace {

constexpr uint64_t kMinFrames = 2;
constexpr uint64_t kMaxFrames = 4096;

bool CmOn() { return colorManagementOn.load(std::memory_order_acquire); }

// Delays below 11 ms, zero and negative ones included, become 100 ms; 11 ms and above pass
// through.
uint32_t DelayRule(int64_t ms) { return ms < 11 ? 100u : static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX)); }

bool CanvasAllowed(uint64_t w, uint64_t h) {
  // The sides are tested before the product, so the byte count is formed only from sides already
  // within the limit.
  return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && 4 * w * h <= kMaxImageBytes;
}

// Only borrows the pointer: the bytes must outlive any demuxer or animation decoder opened on
// them.
WebPData DataOf(const uint8_t* d, uint64_t n) {
  WebPData data;
  data.bytes = d;
  data.size = static_cast<size_t>(n);
  return data;
}

// The first ICCP chunk's bytes (none when there is no chunk or the copy fails).
void CopyIcc(WebPDemuxer* demux, std::vector<uint8_t>& icc) {
  icc.clear();
  WebPChunkIterator it;
  // Chunk numbers start at 1 in libwebp. The payload points into the file's bytes and the iterator
  // must be released, which is why a failed copy is caught instead of leaving early.
  if (!WebPDemuxGetChunk(demux, "ICCP", 1, &it)) return;
  try {
    icc.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
  } catch (...) {
    icc.clear();
  }
  WebPDemuxReleaseChunkIterator(&it);
}

bool HasAlpha(const uint8_t* d, uint64_t n) {
  WebPBitstreamFeatures f;
  return WebPGetFeatures(d, static_cast<size_t>(n), &f) == VP8_STATUS_OK && f.has_alpha;
}

// The colour step of one frame decoded with straight alpha when it has a profile or
// untagged pixels need converting, then premultiplied.
void ColourFrame(uint8_t* px, uint32_t w, uint32_t h, const std::vector<uint8_t>& icc, bool convertUntagged,
                 bool hasAlpha) {
  // The profile wins over the untagged conversion. With neither, the function returns early
  // because the decoder was asked for premultiplied pixels and a second multiplication would
  // darken them.
  const int32_t stride = static_cast<int32_t>(w * 4);
  if (!icc.empty())
    ApplyIccProfile(px, w, h, stride, icc.data(), icc.size(), false);
  else if (convertUntagged)
    ConvertUntaggedToTarget(px, w, h, stride);
  else
    return;
  // Opaque images skip this, since multiplying by an alpha of 255 changes nothing.
  if (hasAlpha) libyuv::ARGBAttenuate(px, stride, px, stride, static_cast<int>(w), static_cast<int>(h));
}

// Premultiplied BGRA back to straight alpha, for the colour step of a composed canvas.
void Unpremultiply(uint8_t* px, uint64_t pixels) {
  for (uint64_t i = 0; i < pixels; ++i, px += 4) {
    const uint32_t a = px[3];
    if (a == 255) continue;
    // Rounds to nearest: alpha 128 and channel 64 give (64 * 255 + 64) / 128 = 128. The cap covers
    // a channel larger than its alpha, and alpha 0 yields 0 instead of a division by zero.
    for (int c = 0; c < 3; ++c) px[c] = a ? static_cast<uint8_t>(std::min<uint32_t>(255, (px[c] * 255 + a / 2) / a)) : 0;
  }
}

// The container's canvas and frame count within the limits: libwebp's animation decoder
// allocates two canvases as it is created, so nothing creates one before this answers.
bool ProbeAnimation(const uint8_t* d, uint64_t size, uint64_t& w, uint64_t& h, uint64_t& n) {
  w = h = n = 0;
  const WebPData wd = DataOf(d, size);
  WebPDemuxer* demux = WebPDemux(&wd);
  if (!demux) return false;
  w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  n = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
  WebPDemuxDelete(demux);
  // The outputs are filled in even when the limits refuse the file; they stay zero only if it
  // cannot be parsed.
  return n >= kMinFrames && n <= kMaxFrames && CanvasAllowed(w, h);
}

// The caller owns the result and must keep the data alive as long as the decoder. Null means that
// the options or the decoder could not be set up.
WebPAnimDecoder* NewDecoder(const uint8_t* d, uint64_t n, bool straight) {
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return nullptr;
  // Must agree with ColourFrame: straight alpha exactly when it will convert, premultiplied when
  // it will return early.
  opts.color_mode = straight ? MODE_BGRA : MODE_bgrA;
  opts.use_threads = 0;
  const WebPData data = DataOf(d, n);
  return WebPAnimDecoderNew(&data, &opts);
}

}  // namespace

// Appends one full canvas per frame to the set. A decode or allocation failure partway keeps the
// earlier frames and still succeeds with at least two of them, while cancellation returns false.
bool DecodeWebpAnimationResident(const uint8_t* data, uint64_t size, AnimSet& out, const CancelToken* cancel) {
  uint64_t cw = 0, ch = 0, frames = 0;
  if (!data || size == 0 || !ProbeAnimation(data, size, cw, ch, frames)) return false;
  const bool hasAlpha = HasAlpha(data, size);
  std::vector<uint8_t> icc;
  if (CmOn()) {
    const WebPData wd = DataOf(data, size);
    if (WebPDemuxer* demux = WebPDemux(&wd)) {
      CopyIcc(demux, icc);
      WebPDemuxDelete(demux);
    }
  }
  // An empty profile, whether absent, unreadable or not looked for, sends the image down the
  // untagged path.
  const bool convertUntagged = icc.empty() && UntaggedNeedsConversion();
  WebPAnimDecoder* dec = NewDecoder(data, size, !icc.empty() || convertUntagged);
  if (!dec) return false;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec, &info) || !CanvasAllowed(info.canvas_width, info.canvas_height) ||
      info.frame_count < kMinFrames || info.frame_count > kMaxFrames) {
    WebPAnimDecoderDelete(dec);
    return false;
  }
  const uint32_t w = info.canvas_width, h = info.canvas_height;
  const uint64_t bytes = 4ull * w * h;
  try {
    // Reserving up front keeps the push_back calls below from reallocating, so this is where
    // running out of memory for the list is handled.
    out.frames.reserve(info.frame_count);
  } catch (...) {
    WebPAnimDecoderDelete(dec);
    return false;
  }
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    if (IsCancelled(cancel)) break;
    uint8_t* buf = nullptr;
    int timestamp = 0;
    // Leaves the loop rather than the function, so the decoder is still deleted below and the
    // frames decoded so far are counted.
    if (!WebPAnimDecoderGetNext(dec, &buf, &timestamp) || !buf) break;
    std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
    if (!px) break;
    // The buffer belongs to the decoder and is overwritten by the next frame, so each frame needs
    // its own copy.
    std::memcpy(px.get(), buf, bytes);
    ColourFrame(px.get(), w, h, icc, convertUntagged, hasAlpha);
    // libwebp reports the time at which a frame ends, so a delay is the difference of two: ends at
    // 40 and 120 give 40 and 80 ms. The raw time is kept as previous, so a delay raised by
    // DelayRule does not shift later ones.
    const int64_t delay = static_cast<int64_t>(timestamp) - previous;
    previous = timestamp;
    AnimFrame f;
    f.delayMs = DelayRule(delay);
    f.image.pixels = std::move(px);
    f.image.width = f.image.srcWidth = w;
    f.image.height = f.image.srcHeight = h;
    f.image.stride = w * 4;
    f.image.animated = true;
    out.frames.push_back(std::move(f));
  }
  WebPAnimDecoderDelete(dec);
  out.canvasWidth = w;
  out.canvasHeight = h;
  return out.frames.size() >= 2 && !IsCancelled(cancel);
}

WebpAnimProducer::WebpAnimProducer(AnimBytes bytes, uint64_t size, uint32_t factor)
    : bytes_(std::move(bytes)), size_(size), k_(factor < 1 ? 1 : factor) {}

// Init sets the decoder at full size or the demuxer at a reduced size. Both read bytes_, which is
// still alive here because members are destroyed after this body.
WebpAnimProducer::~WebpAnimProducer() {
  if (decoder_) WebPAnimDecoderDelete(decoder_);
  if (demux_) WebPDemuxDelete(demux_);
}

// Reads limits, delays and colour facts from one demuxer, then keeps it for reduced composition or
// replaces it with an animation decoder. Call it once, before any frame is asked for.
bool WebpAnimProducer::Init() {
  const WebPData wd = DataOf(bytes_.get(), size_);
  WebPDemuxer* demux = WebPDemux(&wd);
  if (!demux) return false;
  const uint64_t n = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
  canvasWidth = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  canvasHeight = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  if (n < kMinFrames || n > kMaxFrames || !CanvasAllowed(canvasWidth, canvasHeight)) {
    WebPDemuxDelete(demux);
    return false;
  }
  // The table ends with exactly n entries, padded with 100 ms if the frame walk stops early,
  // because NextFrame uses its size as the frame count.
  delays.clear();
  WebPIterator it;
  if (WebPDemuxGetFrame(demux, 1, &it)) {
    do {
      delays.push_back(DelayRule(it.duration));
    } while (delays.size() < n && WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  while (delays.size() < n) delays.push_back(100);
  delays.resize(static_cast<size_t>(n));
  // Has to come before the demuxer is deleted and before convertUntagged_ is worked out from the
  // result.
  if (CmOn()) CopyIcc(demux, icc_);
  hasAlpha_ = HasAlpha(bytes_.get(), size_);
  convertUntagged_ = icc_.empty() && UntaggedNeedsConversion();
  if (k_ > 1) {
    sourceWidth = canvasWidth;
    sourceHeight = canvasHeight;
    canvasWidth = ReducedSide(sourceWidth, k_);
    canvasHeight = ReducedSide(sourceHeight, k_);
    canvasesKept = 1;
    // Ownership moves to the member before the allocation, so a failure there leaves the demuxer
    // to the destructor.
    demux_ = demux;
    try {
      canvas_.assign(static_cast<size_t>(canvasWidth) * canvasHeight, 0);
    } catch (...) {
      return false;
    }
    return true;
  }
  WebPDemuxDelete(demux);
  canvasesKept = 2;
  decoder_ = NewDecoder(bytes_.get(), size_, !icc_.empty() || convertUntagged_);
  return decoder_ != nullptr;
}

bool WebpAnimProducer::DecodeFrame(const uint8_t* data, size_t size, uint32_t w, uint32_t h) {
  WebPBitstreamFeatures f;
  // The bitstream's own size must match the container's, because the buffer and stride below are
  // laid out from the container's numbers.
  if (WebPGetFeatures(data, size, &f) != VP8_STATUS_OK || f.width != int(w) || f.height != int(h)) return false;
  // A lossless frame's decoder keeps a picture of the frame's size of its own.
  if (8ull * w * h > ImageMemoryBudget()) return false;
  try {
    frame_.resize(static_cast<size_t>(w) * h);
  } catch (...) {
    return false;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  // Premultiplied whatever the colour step needs, so that frames are scaled and blended in that
  // form; NextReduced undoes it on the copy it hands out.
  config.output.colorspace = MODE_bgrA;
  // The decoder writes straight into frame_, and freeing the output buffer later leaves that
  // memory alone.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(frame_.data());
  config.output.u.RGBA.stride = static_cast<int>(w * 4);
  config.output.u.RGBA.size = frame_.size() * 4;
  const bool ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

// libwebp's composition on the reduced canvas: the frame drawn over the canvas (blended,
// or copied) at its reduced rectangle, the canvas handed out, and the rectangle cleared
// afterwards when the frame disposes to the background.
bool WebpAnimProducer::NextReduced(uint8_t* dst) {
  WebPIterator it;
  // position_ counts from 0 and libwebp's frames from 1. Failures up to the scaler's start leave
  // the canvas and the position as they were.
  if (!WebPDemuxGetFrame(demux_, static_cast<int>(position_ + 1), &it)) return false;
  const uint32_t w = static_cast<uint32_t>(it.width), h = static_cast<uint32_t>(it.height);
  const ReducedRect r = ReduceFrameRect(static_cast<uint32_t>(it.x_offset), static_cast<uint32_t>(it.y_offset), w, h, k_);
  const bool blend = it.blend_method == WEBP_MUX_BLEND, clear = it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
  const bool decoded = DecodeFrame(it.fragment.bytes, it.fragment.size, w, h);
  // The fragment belongs to the demuxer's data and is decoded first; everything needed later has
  // been copied out of the iterator by now.
  WebPDemuxReleaseIterator(&it);
  if (!decoded || !scaler_.Start(w, h, r.w, r.h)) return false;
  for (uint32_t y = 0; y < h; ++y) scaler_.AddRow(frame_.data() + static_cast<size_t>(y) * w);
  BlitFrameRect(canvas_.data(), canvasWidth, canvasHeight, scaler_.Pixels(), r.x, r.y, r.w, r.h,
                blend ? kBlitOver : kBlitCopy);
  // Colour conversion is done on the copy only. The canvas stays premultiplied and unconverted, so
  // later frames blend with source colours and nothing is converted twice.
  std::memcpy(dst, canvas_.data(), canvas_.size() * 4);
  if (!icc_.empty() || convertUntagged_) {
    Unpremultiply(dst, uint64_t(canvasWidth) * canvasHeight);
    ColourFrame(dst, canvasWidth, canvasHeight, icc_, convertUntagged_, hasAlpha_);
  }
  // The disposal comes after the copy, so this frame is shown whole and only the next one sees the
  // cleared rectangle.
  if (clear) ClearFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h);
  ++position_;
  return true;
}

// dst must hold canvasWidth * canvasHeight * 4 bytes, at the reduced size when a factor is used.
// False covers the end of the animation as well as a failure, and the position advances only on
// success.
bool WebpAnimProducer::NextFrame(uint8_t* dst) {
  if (k_ > 1) return demux_ && position_ < delays.size() && dst && NextReduced(dst);
  if (!decoder_ || position_ >= delays.size() || !dst || !WebPAnimDecoderHasMoreFrames(decoder_)) return false;
  uint8_t* buf = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder_, &buf, &timestamp) || !buf) return false;
  std::memcpy(dst, buf, 4ull * canvasWidth * canvasHeight);
  ColourFrame(dst, canvasWidth, canvasHeight, icc_, convertUntagged_, hasAlpha_);
  ++position_;
  return true;
}

bool WebpAnimProducer::Rewind() {
  if (k_ > 1) {
    if (!demux_) return false;
    // The first frame has to be composed on an empty canvas; leftovers of the last one would show
    // through where it blends or does not reach.
    std::fill(canvas_.begin(), canvas_.end(), 0u);
    position_ = 0;
    return true;
  }
  if (!decoder_) return false;
  WebPAnimDecoderReset(decoder_);
  position_ = 0;
  return true;
}

// Returns only a producer whose Init succeeded. It holds its own reference to the bytes, and a
// factor of 0 is taken as 1.
std::unique_ptr<WebpAnimProducer> MakeWebpAnimProducer(const AnimBytes& bytes, uint64_t size, uint32_t factor) {
  if (!bytes || size == 0) return nullptr;
  auto p = std::make_unique<WebpAnimProducer>(bytes, size, factor);
  if (!p->Init()) return nullptr;
  return p;
}

bool LoadWebpAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode) {
  uint64_t w = 0, h = 0, n = 0;
  if (!bytes || !ProbeAnimation(bytes.get(), size, w, h, n)) return false;
  // The probe has already bounded the sides and the frame count. For example, 100 frames of 1000 x
  // 1000 need 400,000,000 bytes, and a smaller budget makes them stream.
  const uint64_t canvasBytes = 4 * w * h;
  // A canvas larger than the box always streams: the resident form composes at full size.
  if (n * canvasBytes > budgetBytes || StreamReduction(w, h) >= 2) {
    // Set before any decoding, so the caller learns the chosen form even when the load then fails.
    if (mode) *mode = "stream";
    // Composed at the size shown; at full size the decoder keeps two canvases of its own. A
    // canvas the stream could not keep beside its ring is refused before any is allocated.
    const uint32_t k = StreamReduction(w, h);
    const uint32_t rw = ReducedSide(w, k), rh = ReducedSide(h, k);
    if (!AnimStreamFitsBudget(rw, rh, SizeAnimStream(n, 4ull * rw * rh, budgetBytes, false).ring, k > 1 ? 1 : 2))
      return false;
    // The unreduced width and height are passed on, while the producer's own canvas has the
    // reduced size.
    return out.AttachStream(MakeWebpAnimProducer(bytes, size, k), budgetBytes, static_cast<uint32_t>(w),
                            static_cast<uint32_t>(h), cancel);
  }
  if (mode) *mode = "resident";
  return DecodeWebpAnimationResident(bytes.get(), size, out, cancel);
}

}  // namespace vrellcore
