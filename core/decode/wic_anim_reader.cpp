/*
 * Opens an animated image held in memory, records the canvas and each frame's rectangle, delay and
 * disposal up front, and decodes single frames on request. OpenWicAnimReader picks a profile, and
 * the profile decides whether Open uses the GIF reader or the general component decoder. Either
 * route fills a list of RawFrame values, which Finish turns into the checked list that Frame and
 * DecodeFrame work from. Open has to succeed before the other methods are of use, and
 * OpenWicAnimReader returns a reader only when it has.
 */
#include "core/decode/wic_anim_reader.h"

#include <vector>

#include "core/base/image_budget.h"
#include "core/decode/image_data.h"
#include "platform/imaging/gif_anim.h"
#include "platform/imaging/imaging.h"

namespace vrellcore {

namespace img = plat::imaging;

// A set canvasWidth is also what sends Open to the GIF reader. GIF stores delays in hundredths of
// a second, hence the multiplier of 10.
const WicAnimQueryProfile kWicAnimGifProfile = {"/logscrdesc/Width", "/logscrdesc/Height", "/grctlext/Delay",
                                                "/imgdesc/Left",     "/imgdesc/Top",       "/grctlext/Disposal",
                                                10,                  true,                 false};
// The null canvasWidth sends Open to the component decoder. Delays count as milliseconds already,
// and disposal values go through the APNG mapping.
const WicAnimQueryProfile kWicAnimApngProfile = {nullptr,         nullptr,         "/fcTL/FrameDelay",
                                                 "/fcTL/XOffset", "/fcTL/YOffset", "/fcTL/DisposeOp",
                                                 1,               true,            true};

namespace {

constexpr uint64_t kMinFrames = 2;
constexpr uint64_t kMaxFrames = 4096;

// The side limits are tested before the product, so w and h are already bounded when they are
// multiplied.
bool RectAllowed(uint64_t w, uint64_t h) {
  return w != 0 && h != 0 && w <= kMaxImageSide && h <= kMaxImageSide && 4 * w * h <= kMaxImageBytes;
}

// One frame's values as the container stores them.
struct RawFrame {
  // False when the decoder gave no frame for this index. The entry stays in the list so that later
  // frames keep their numbers.
  bool fetched = false;
  uint32_t width = 0, height = 0;
  bool hasMetadata = false;
  uint32_t left = 0, top = 0;
  bool delayRead = false;
  uint32_t delay = 0;
  bool disposalRead = false;
  uint32_t disposal = 0;
};

class WicAnimReaderImpl final : public WicAnimReader {
 public:
  bool Open(const AnimBytes& bytes, uint64_t size, const WicAnimQueryProfile& profile, const CancelToken* cancel) {
    // Kept as a member because both the GIF reader and the component decoder are opened on the raw
    // pointer from bytes_.
    bytes_ = bytes;
    size_ = size;
    if (!bytes_ || size_ == 0) return false;
    if (profile.canvasWidth) return OpenGif(profile, cancel);
    return OpenComponent(profile, cancel);
  }

  uint32_t CanvasWidth() const override { return canvasW_; }
  uint32_t CanvasHeight() const override { return canvasH_; }
  uint64_t FrameCount() const override { return frames_.size(); }
  const WicAnimFrameInfo& Frame(uint64_t index) const override { return frames_[index]; }

  bool DecodeFrame(uint64_t index, uint8_t* dst) override {
    if (index >= frames_.size() || !dst) return false;
    const WicAnimFrameInfo& f = frames_[index];
    // Finish sets both sides to zero for a frame that must not be decoded, so such a frame fails
    // here while its delay remains available through Frame.
    if (f.width == 0 || f.height == 0) return false;
    if (gif_) return gif_->DecodeFrame(static_cast<size_t>(index), dst);
    if (!decoder_) return false;
    std::unique_ptr<img::Frame> frame = decoder_->GetFrame(static_cast<uint32_t>(index));
    // The caller sizes dst from the recorded width and height, so a frame that now reports another
    // size must not be written into it.
    if (!frame || frame->Width() != f.width || frame->Height() != f.height) return false;
    return img::ConvertToPbgra(*frame, dst, static_cast<size_t>(f.width) * 4);
  }

  // The decoder has to go before the factory reference. Members are destroyed only after this
  // body, so without the explicit resets the factory would be released first.
  ~WicAnimReaderImpl() override {
    frames_.clear();
    gif_.reset();
    decoder_.reset();
    if (factory_) factory_->Release();
  }

 private:
  // Steps shared by both sources once their frame count is known.
  bool Finish(const WicAnimQueryProfile& profile, const std::vector<RawFrame>& raw, bool canvasRead, uint32_t cw,
              uint32_t ch, const CancelToken* cancel) {
    if (canvasRead) canvasW_ = cw, canvasH_ = ch;
    // raw[0] exists because both callers have already refused lists shorter than kMinFrames. If
    // either canvas side is zero, both are replaced by those of frame 0.
    if (canvasW_ == 0 || canvasH_ == 0) canvasW_ = raw[0].width, canvasH_ = raw[0].height;
    if (!RectAllowed(canvasW_, canvasH_)) return false;
    // A frame rectangle larger than the image budget would be allocated whole for each
    // decode: it is kept like one out of bounds (no pixels, its delay stays).
    const uint64_t frameBudget = ImageMemoryBudget();
    frames_.assign(raw.size(), WicAnimFrameInfo());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (IsCancelled(cancel)) return false;
      WicAnimFrameInfo& e = frames_[i];
      e.delayMs = 100;
      const RawFrame& r = raw[i];
      // A frame that could not be fetched keeps zero sides and the 100 ms delay, so it still takes
      // its time in the animation.
      if (!r.fetched) continue;
      e.width = r.width;
      e.height = r.height;
      if (r.hasMetadata) {
        e.x = r.left;
        e.y = r.top;
        if (r.delayRead) {
          // Very short delays become 100 ms: a GIF value of 1 gives 10 ms, which is below 11 and
          // turns into 100, while 2 gives 20 ms and stays. The product is 64-bit and is capped at
          // UINT32_MAX, so a huge stored delay cannot wrap to a short one.
          const uint64_t ms = static_cast<uint64_t>(r.delay) * profile.delayMultiplier;
          e.delayMs = ms < 11 ? 100 : static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
        }
        if (profile.readDisposal) e.disposal = r.disposalRead ? WicAnimDisposal(profile, r.disposal) : 0;
      }
      if (!RectAllowed(e.width, e.height) || 4ull * e.width * e.height > frameBudget) e.width = e.height = 0;
    }
    return true;
  }

  bool OpenGif(const WicAnimQueryProfile& profile, const CancelToken* cancel) {
    gif_ = img::GifAnimation::Open(bytes_.get(), static_cast<size_t>(size_), kMaxFrames,
                                   [cancel] { return IsCancelled(cancel); });
    if (!gif_) return false;
    const size_t n = gif_->FrameCount();
    if (n < kMinFrames || n > kMaxFrames) return false;
    std::vector<RawFrame> raw(n);
    for (size_t i = 0; i < n; ++i) {
      const img::GifAnimFrameRecord& g = gif_->Frame(i);
      RawFrame& r = raw[i];
      r.fetched = true;
      r.width = g.width;
      r.height = g.height;
      r.hasMetadata = true;
      r.left = g.left;
      r.top = g.top;
      // Delay and disposal come from the same control record. Without one the frame gets 100 ms
      // and disposal 0, whatever the other fields hold.
      r.delayRead = r.disposalRead = g.hasControl;
      r.delay = g.delayCs;
      r.disposal = g.disposal;
    }
    return Finish(profile, raw, true, gif_->ScreenWidth(), gif_->ScreenHeight(), cancel);
  }

  // Through the imaging component's decoder: frame sizes only, no frame metadata.
  bool OpenComponent(const WicAnimQueryProfile& profile, const CancelToken* cancel) {
    factory_ = img::CreateFactory();
    if (!factory_) return false;
    img::DecodeLimits limits;
    limits.stop = [cancel] { return IsCancelled(cancel); };
    decoder_ = factory_->CreateDecoderFromMemory(bytes_.get(), static_cast<size_t>(size_), limits);
    if (!decoder_) return false;
    // The component decodes a PNG's default image whatever frame is asked: one frame.
    const uint64_t n = decoder_->ContainerFormat() == img::Container::Png ? 1 : decoder_->FrameCount();
    // A PNG counts as one frame, so it is refused here and the open returns null.
    if (n < kMinFrames || n > kMaxFrames) return false;
    std::vector<RawFrame> raw(static_cast<size_t>(n));
    for (uint32_t i = 0; i < n; ++i) {
      if (IsCancelled(cancel)) return false;
      std::unique_ptr<img::Frame> f = decoder_->GetFrame(i);
      if (!f) continue;
      raw[i].fetched = true;
      raw[i].width = f->Width();
      raw[i].height = f->Height();
    }
    // Without stored canvas sides Finish falls back on frame 0, so that frame is required while
    // later ones may be absent.
    if (!raw[0].fetched) return false;
    // hasMetadata stays false on this route: all frames sit at 0,0 with a 100 ms delay and
    // disposal 0.
    return Finish(profile, raw, false, 0, 0, cancel);
  }

  AnimBytes bytes_;
  uint64_t size_ = 0;
  img::Factory* factory_ = nullptr;
  std::unique_ptr<img::Decoder> decoder_;
  std::unique_ptr<img::GifAnimation> gif_;
  uint32_t canvasW_ = 0, canvasH_ = 0;
  std::vector<WicAnimFrameInfo> frames_;
};

}  // namespace

uint8_t WicAnimDisposal(const WicAnimQueryProfile& profile, uint32_t value) {
  if (profile.apngDisposal) {
    if (value == 1) return 2;
    if (value == 2) return 3;
    return 0;
  }
  return value >= 4 ? 0 : static_cast<uint8_t>(value);
}

std::unique_ptr<WicAnimReader> OpenWicAnimReader(const AnimBytes& bytes, uint64_t size, bool gif,
                                                 const CancelToken* cancel) {
  auto r = std::make_unique<WicAnimReaderImpl>();
  if (!r->Open(bytes, size, gif ? kWicAnimGifProfile : kWicAnimApngProfile, cancel)) return nullptr;
  return r;
}

}  // namespace vrellcore
