#include "core/decode/webp_anim.h"

#include <libyuv/planar_functions.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "core/decode/anim_stream.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/image_data.h"

namespace vrellcore {

namespace {

constexpr uint64_t kMinFrames = 2;
constexpr uint64_t kMaxFrames = 4096;

bool CmOn() { return colorManagementOn.load(std::memory_order_acquire); }

uint32_t DelayRule(int64_t ms) { return ms < 11 ? 100u : static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX)); }

bool CanvasAllowed(uint64_t w, uint64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && 4 * w * h <= kMaxImageBytes;
}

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
  const int32_t stride = static_cast<int32_t>(w * 4);
  if (!icc.empty())
    ApplyIccProfile(px, w, h, stride, icc.data(), icc.size(), false);
  else if (convertUntagged)
    ConvertUntaggedToTarget(px, w, h, stride);
  else
    return;
  if (hasAlpha) libyuv::ARGBAttenuate(px, stride, px, stride, static_cast<int>(w), static_cast<int>(h));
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
  return n >= kMinFrames && n <= kMaxFrames && CanvasAllowed(w, h);
}

WebPAnimDecoder* NewDecoder(const uint8_t* d, uint64_t n, bool straight) {
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return nullptr;
  opts.color_mode = straight ? MODE_BGRA : MODE_bgrA;
  opts.use_threads = 0;
  const WebPData data = DataOf(d, n);
  return WebPAnimDecoderNew(&data, &opts);
}

}  // namespace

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
    if (!WebPAnimDecoderGetNext(dec, &buf, &timestamp) || !buf) break;
    std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
    if (!px) break;
    std::memcpy(px.get(), buf, bytes);
    ColourFrame(px.get(), w, h, icc, convertUntagged, hasAlpha);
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

WebpAnimProducer::WebpAnimProducer(AnimBytes bytes, uint64_t size) : bytes_(std::move(bytes)), size_(size) {}

WebpAnimProducer::~WebpAnimProducer() {
  if (decoder_) WebPAnimDecoderDelete(decoder_);
}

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
  if (CmOn()) CopyIcc(demux, icc_);
  WebPDemuxDelete(demux);
  hasAlpha_ = HasAlpha(bytes_.get(), size_);
  convertUntagged_ = icc_.empty() && UntaggedNeedsConversion();
  decoder_ = NewDecoder(bytes_.get(), size_, !icc_.empty() || convertUntagged_);
  return decoder_ != nullptr;
}

bool WebpAnimProducer::NextFrame(uint8_t* dst) {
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
  if (!decoder_) return false;
  WebPAnimDecoderReset(decoder_);
  position_ = 0;
  return true;
}

std::unique_ptr<WebpAnimProducer> MakeWebpAnimProducer(const AnimBytes& bytes, uint64_t size) {
  if (!bytes || size == 0) return nullptr;
  auto p = std::make_unique<WebpAnimProducer>(bytes, size);
  if (!p->Init()) return nullptr;
  return p;
}

bool LoadWebpAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode) {
  uint64_t w = 0, h = 0, n = 0;
  if (!bytes || !ProbeAnimation(bytes.get(), size, w, h, n)) return false;
  const uint64_t canvasBytes = 4 * w * h;
  if (n * canvasBytes > budgetBytes) {
    if (mode) *mode = "stream";
    // The decoder keeps two canvases of its own: a canvas the stream could not keep
    // beside its ring is refused before any is allocated.
    if (!AnimStreamFitsMemory(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                              SizeAnimStream(n, canvasBytes, budgetBytes, false).ring))
      return false;
    return out.AttachStream(MakeWebpAnimProducer(bytes, size), budgetBytes, static_cast<uint32_t>(w),
                            static_cast<uint32_t>(h), cancel);
  }
  if (mode) *mode = "resident";
  return DecodeWebpAnimationResident(bytes.get(), size, out, cancel);
}

}  // namespace vrellcore
