/*
 * Plays animated PNGs by turning each frame into a still one. IndexApng walks the chunks once and
 * notes where the compressed data of each frame lies; BuildApngFramePng wraps those pieces as a
 * standalone PNG that libspng can decode. The pixels are gamma-corrected, premultiplied and drawn
 * on a kept canvas, which is copied out before the frame's disposal changes it. LoadApngAnimation
 * chooses between full canvases in memory and a stream over ApngAnimProducer, and turns to the WIC
 * route when no animation is found or the resident decode fails. The index holds offsets, not
 * copies, so the file bytes must outlive it.
 */
#include "core/decode/apng_anim.h"

#include <libdeflate.h>
#include <spng.h>

#include <cstring>

#include "core/base/frame_rect.h"
#include "core/base/perf_log.h"
#include "core/decode/anim_reduce.h"
#include "core/decode/anim_stream.h"
#include "core/decode/image_data.h"
#include "platform/imaging/png_data.h"

namespace vrellcore {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kMaxFrames = 4096;
constexpr uint32_t kProbeSideLimit = 100000;
constexpr uint32_t kChunkLengthLimit = 0x7FFFFFFFu;

uint32_t Be32(const uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow a
  // signed int.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// A chunk of the given type with its data taken from pieces, and its CRC.
void PutChunk(std::vector<uint8_t>& png, const char* type, const uint8_t* data,
              const std::vector<std::pair<uint64_t, uint32_t>>& pieces) {
  // The pieces become one chunk: two of 100 and 50 bytes give a single length of 150.
  uint64_t len = 0;
  for (const auto& p : pieces) len += p.second;
  PutBe32(png, static_cast<uint32_t>(len));
  // A PNG chunk's CRC covers its type and data but not its length, so the mark is set after the
  // length is written.
  const size_t crcFrom = png.size();
  png.insert(png.end(), type, type + 4);
  for (const auto& p : pieces) png.insert(png.end(), data + p.first, data + p.first + p.second);
  PutBe32(png, static_cast<uint32_t>(libdeflate_crc32(0, png.data() + crcFrom, png.size() - crcFrom)));
}

bool CanvasAllowed(uint64_t w, uint64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && 4 * w * h <= kMaxImageBytes;
}

// Decoded RGBA samples as premultiplied BGRA, through the file's gamma.
void ToPremultipliedBgra(const ApngIndex& index, uint8_t* samples, size_t pixels) {
  // The gamma is applied to the straight colour values, hence before they are multiplied by alpha.
  index.gamma.Apply8(samples, pixels);
  for (size_t p = 0; p < pixels * 4; p += 4) {
    uint8_t* px = samples + p;
    const uint32_t a = px[3];
    // Red is kept aside because px[0] is overwritten with blue before red is written to px[2].
    const uint8_t r = px[0];
    if (a == 255) {
      px[0] = px[2];
      px[2] = r;
    } else {
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      // Alpha 0 turns all three colours to 0.
      px[0] = static_cast<uint8_t>((px[2] * a + 127) / 255);
      px[1] = static_cast<uint8_t>((px[1] * a + 127) / 255);
      px[2] = static_cast<uint8_t>((r * a + 127) / 255);
    }
  }
}

// A libspng context over a frame's standalone PNG (null when it cannot read it).
spng_ctx* OpenFramePng(const std::vector<uint8_t>& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return nullptr;
  // libspng reads from this buffer without copying it, so png must stay unchanged until the
  // context is freed.
  if (spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD) == 0 &&
      spng_set_image_limits(ctx, kMaxImageSide, kMaxImageSide) == 0 &&
      spng_set_png_buffer(ctx, png.data(), png.size()) == 0)
    return ctx;
  spng_ctx_free(ctx);
  return nullptr;
}

// Decodes frame i of the index as premultiplied BGRA (rows 4 x its width bytes) into work.
bool DecodeFramePixels(const uint8_t* data, const ApngIndex& index, size_t i, std::vector<uint8_t>& png,
                       std::vector<uint8_t>& work) {
  const ApngFrameControl& fc = index.frames[i];
  if (!CanvasAllowed(fc.width, fc.height)) return false;
  try {
    // Building the PNG grows a vector, which throws when memory runs out; that counts as a frame
    // that does not decode.
    if (!BuildApngFramePng(data, index, i, png)) return false;
  } catch (...) {
    return false;
  }
  // Data too short to fill the frame's rows is refused before its pixels are allocated.
  if (!plat::imaging::PngDataCanFillRows(png.data(), png.size())) return false;
  spng_ctx* ctx = OpenFramePng(png);
  if (!ctx) return false;
  size_t bytes = 0;
  // The size must match the frame control exactly, because the blit and the scaler later read
  // width x height pixels from work.
  bool ok = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes) == 0 && bytes == 4ull * fc.width * fc.height;
  if (ok) {
    try {
      work.resize(bytes);
    } catch (...) {
      ok = false;
    }
  }
  ok = ok && spng_decode_image(ctx, work.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  spng_ctx_free(ctx);
  if (!ok) return false;
  ToPremultipliedBgra(index, work.data(), bytes / 4);
  return true;
}

// A frame's pixels scaled to dw x dh (premultiplied BGRA) into the scaler as its rows are
// decoded: the full-size frame is never held. An interlaced frame comes whole first (its
// rows arrive pass by pass).
bool DecodeFrameScaled(const uint8_t* data, const ApngIndex& index, size_t i, uint32_t dw, uint32_t dh,
                       std::vector<uint8_t>& png, std::vector<uint8_t>& work, RectScaler& scaler) {
  const ApngFrameControl& fc = index.frames[i];
  // The scaler is started before the first row and holds nothing of the frame before; a frame that
  // fails halfway leaves it unfinished, so Pixels() counts only after true.
  if (!CanvasAllowed(fc.width, fc.height) || !scaler.Start(fc.width, fc.height, dw, dh)) return false;
  // ihdrRest holds the five IHDR bytes after the sides: depth, colour type, compression, filter
  // and interlace. Index 4 is therefore the interlace method, 0 for none.
  if (index.ihdrRest[4] != 0) {
    if (!DecodeFramePixels(data, index, i, png, work)) return false;
    for (uint32_t y = 0; y < fc.height; ++y)
      scaler.AddRow(reinterpret_cast<const uint32_t*>(work.data()) + static_cast<size_t>(y) * fc.width);
    return true;
  }
  try {
    if (!BuildApngFramePng(data, index, i, png)) return false;
    // Room for a single row, reused for each one.
    work.resize(4ull * fc.width);
  } catch (...) {
    return false;
  }
  if (!plat::imaging::PngDataCanFillRows(png.data(), png.size())) return false;
  spng_ctx* ctx = OpenFramePng(png);
  if (!ctx) return false;
  // With the progressive flag and no output buffer this call only prepares the decoder; the rows
  // come from spng_decode_row.
  bool ok = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
  for (uint32_t y = 0; ok && y < fc.height; ++y) {
    const int r = spng_decode_row(ctx, work.data(), work.size());
    // SPNG_EOI arrives together with the last row, so that row is still used: a frame 3 rows high
    // gives 0, 0, SPNG_EOI. If it comes earlier, the frame is short and fails.
    if (r != 0 && r != SPNG_EOI) {
      ok = false;
      break;
    }
    ToPremultipliedBgra(index, work.data(), fc.width);
    scaler.AddRow(reinterpret_cast<const uint32_t*>(work.data()));
    if (r == SPNG_EOI) ok = y + 1 == fc.height;
  }
  spng_ctx_free(ctx);
  return ok;
}

// The common frame handling: backup for restore-previous, decode, draw. False when the
// frame cannot be decoded or its backup cannot be kept.
bool DrawFrame(const uint8_t* data, const ApngIndex& index, size_t i, std::vector<uint32_t>& canvas,
               std::vector<uint32_t>& backup, std::vector<uint8_t>& png, std::vector<uint8_t>& work) {
  const ApngFrameControl& fc = index.frames[i];
  const uint32_t W = index.width, H = index.height;
  // A frame that starts right of the canvas covers nothing to save. DisposeFrame repeats the same
  // test, so it restores only where a backup was taken.
  if (fc.dispose == 2 && fc.x < W &&
      !SaveFrameRect(canvas.data(), W, H, fc.x, fc.y, fc.width, fc.height, backup))
    return false;
  if (!DecodeFramePixels(data, index, i, png, work)) return false;
  // Blend 0 replaces the canvas pixels, transparent ones included; blend 1 lays the frame over
  // them.
  BlitFrameRect(canvas.data(), W, H, reinterpret_cast<const uint32_t*>(work.data()), fc.x, fc.y, fc.width, fc.height,
                fc.blend == 0 ? kBlitCopy : kBlitOver);
  return true;
}

// Runs after the canvas was copied out and before the next DrawFrame, which may overwrite the
// backup. Dispose 0 leaves the frame in place.
void DisposeFrame(const ApngIndex& index, size_t i, std::vector<uint32_t>& canvas, const std::vector<uint32_t>& backup) {
  const ApngFrameControl& fc = index.frames[i];
  if (fc.dispose == 1) ClearFrameRect(canvas.data(), index.width, index.height, fc.x, fc.y, fc.width, fc.height);
  if (fc.dispose == 2 && fc.x < index.width)
    RestoreFrameRect(canvas.data(), index.width, index.height, fc.x, fc.y, fc.width, fc.height, backup);
}

}  // namespace

// True means that the header could be read, not that there is an animation: a still PNG gives no
// frames, and callers look at animated and the frame count. Damage further on ends the walk and
// keeps the frames found before it.
bool IndexApng(const uint8_t* d, uint64_t n, ApngIndex& out) {
  out = ApngIndex();
  // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13 and CRC 4.
  if (!d || n < 33 || std::memcmp(d, kSignature, 8) != 0) return false;
  if (Be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  out.width = Be32(d + 16);
  out.height = Be32(d + 20);
  std::memcpy(out.ihdrRest, d + 24, 5);
  bool seenImageData = false, seenFdat = false;
  uint64_t pos = 33;
  while (pos + 8 <= n) {
    const uint32_t len = Be32(d + pos);
    const uint8_t* type = d + pos + 4;
    const uint64_t at = pos + 8;
    // The sum is formed in 64 bits, so a large length cannot wrap past the test.
    if (len > kChunkLengthLimit || at + len > n) break;  // cut short: the frames so far stay
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "acTL", 4) == 0) {
      // An acTL counts only before the first IDAT; without one, a frame control ends the walk.
      if (!seenImageData) out.animated = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0 || std::memcmp(type, "tRNS", 4) == 0) {
      // Recorded from the type field on, because BuildApngFramePng takes the chunk name from that
      // offset and the data 4 bytes later.
      if (!seenImageData) out.shared.emplace_back(pos + 4, len);
    } else if (std::memcmp(type, "fcTL", 4) == 0) {
      // The fields are read up to c[25], so 26 bytes are the least a frame control must have.
      if (len < 26 || !out.animated) break;
      // A frame control followed by another one with no image data between them is dropped; the
      // same is done after the loop for the last one.
      if (!out.frames.empty() && out.frames.back().data.empty()) out.frames.pop_back();
      if (out.frames.size() >= kMaxFrames) break;
      ApngFrameControl fc;
      const uint8_t* c = d + at;
      fc.width = Be32(c + 4);
      fc.height = Be32(c + 8);
      fc.x = Be32(c + 12);
      fc.y = Be32(c + 16);
      fc.delayNum = Be16(c + 20);
      fc.delayDen = Be16(c + 22);
      // Unknown dispose and blend values are taken as 0, so the drawing code meets only the values
      // it handles.
      fc.dispose = c[24] <= 2 ? c[24] : 0;
      fc.blend = c[25] <= 1 ? c[25] : 0;
      out.frames.push_back(std::move(fc));
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      seenImageData = true;
      // The default image is frame 0 when a frame control precedes it.
      if (out.animated && out.frames.size() == 1 && !seenFdat) out.frames[0].data.emplace_back(at, len);
    } else if (std::memcmp(type, "fdAT", 4) == 0) {
      // An fdAT begins with a 4-byte sequence number that is not image data: a chunk of 104 bytes
      // yields 100 from at + 4.
      if (len >= 4 && !out.frames.empty() && seenImageData) {
        seenFdat = true;
        if (len > 4) out.frames.back().data.emplace_back(at + 4, len - 4);
      }
    }
    // Steps over the data and its 4-byte CRC.
    pos = at + len + 4;
  }
  if (!out.frames.empty() && out.frames.back().data.empty()) out.frames.pop_back();
  out.gamma.BuildFor(d, static_cast<size_t>(n));
  return true;
}

// Delay num/den seconds in rounded milliseconds, a denominator of 0 meaning hundredths. 1/30 gives
// (1000 + 15) / 30 = 33. Results up to 10 become 100, so 1/100, and also a delay of 0, play at 100
// ms.
uint32_t ApngDelayMs(uint16_t num, uint16_t den) {
  const uint32_t d = den == 0 ? 100 : den;
  const uint32_t ms = (static_cast<uint32_t>(num) * 1000 + d / 2) / d;
  return ms <= 10 ? 100 : ms;
}

// The frame's own sides replace those of the file, while depth, colour type and the shared PLTE
// and tRNS chunks are taken over, since the frame's data was compressed for them. All the frame's
// pieces go into one IDAT. False only for a frame out of range; a failed allocation throws.
bool BuildApngFramePng(const uint8_t* data, const ApngIndex& index, size_t frame, std::vector<uint8_t>& png) {
  if (frame >= index.frames.size()) return false;
  const ApngFrameControl& fc = index.frames[frame];
  png.clear();
  png.insert(png.end(), kSignature, kSignature + 8);
  uint8_t ihdr[13];
  for (int k = 0; k < 4; ++k) ihdr[k] = static_cast<uint8_t>(fc.width >> (24 - 8 * k));
  for (int k = 0; k < 4; ++k) ihdr[4 + k] = static_cast<uint8_t>(fc.height >> (24 - 8 * k));
  std::memcpy(ihdr + 8, index.ihdrRest, 5);
  PutChunk(png, "IHDR", ihdr, {{0, 13}});
  for (const auto& s : index.shared) PutChunk(png, reinterpret_cast<const char*>(data + s.first), data, {{s.first + 4, s.second}});
  PutChunk(png, "IDAT", data, fc.data);
  PutChunk(png, "IEND", data, {});
  return true;
}

// A still PNG counts as one frame. An animated one left without a usable frame returns false,
// though width and height are then already set.
bool ProbeApng(const uint8_t* data, uint64_t size, uint32_t& width, uint32_t& height, uint64_t& frameCount) {
  width = height = 0;
  frameCount = 0;
  ApngIndex index;
  if (!data || size == 0 || !IndexApng(data, size, index)) return false;
  if (index.width == 0 || index.height == 0 || index.width > kProbeSideLimit || index.height > kProbeSideLimit)
    return false;
  width = index.width;
  height = index.height;
  frameCount = index.animated ? index.frames.size() : 1;
  return frameCount >= 1;
}

// Stores a full canvas per frame, so the frames keep their default position 0, 0 and copy blend
// and can be shown without the ones before.
bool DecodeApngResident(const uint8_t* data, uint64_t size, AnimSet& out, const CancelToken* cancel) {
  ApngIndex index;
  if (!data || size == 0 || !IndexApng(data, size, index)) return false;
  if (!CanvasAllowed(index.width, index.height)) return false;
  const uint32_t W = index.width, H = index.height;
  const uint64_t bytes = 4ull * W * H;
  std::vector<uint32_t> canvas, backup;
  std::vector<uint8_t> png, work;
  try {
    canvas.assign(static_cast<size_t>(bytes / 4), 0);
    out.frames.reserve(index.frames.size());
  } catch (...) {
    return false;
  }
  for (size_t i = 0; i < index.frames.size(); ++i) {
    if (IsCancelled(cancel)) break;
    // Later frames build on this one, so a failure ends the animation here; what was decoded so
    // far still counts from two frames up.
    if (!DrawFrame(data, index, i, canvas, backup, png, work)) break;
    std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
    if (!px) break;
    std::memcpy(px.get(), canvas.data(), bytes);
    AnimFrame f;
    f.image.pixels = std::move(px);
    f.image.width = f.image.srcWidth = W;
    f.image.height = f.image.srcHeight = H;
    f.image.stride = W * 4;
    f.image.animated = true;
    f.delayMs = ApngDelayMs(index.frames[i].delayNum, index.frames[i].delayDen);
    out.frames.push_back(std::move(f));
    DisposeFrame(index, i, canvas, backup);
  }
  return out.frames.size() >= 2 && !IsCancelled(cancel);
}

ApngAnimProducer::ApngAnimProducer(AnimBytes bytes, uint64_t size, uint32_t factor)
    : bytes_(std::move(bytes)), size_(size), k_(factor < 1 ? 1 : factor) {}

// Must succeed before the producer goes to a stream, whose constructor reads the sizes and delays
// set here. It also allocates the canvas by way of Reset.
bool ApngAnimProducer::Init() {
  if (!IndexApng(bytes_.get(), size_, index_) || !index_.animated || index_.frames.size() < 2) return false;
  if (!CanvasAllowed(index_.width, index_.height)) return false;
  canvasWidth = ReducedSide(index_.width, k_);
  canvasHeight = ReducedSide(index_.height, k_);
  if (k_ > 1) {
    sourceWidth = index_.width;
    sourceHeight = index_.height;
  }
  // LoadApngAnimation passes the same 2 to its budget check; keep them equal.
  canvasesKept = 2;
  delays.clear();
  for (const ApngFrameControl& fc : index_.frames) delays.push_back(ApngDelayMs(fc.delayNum, fc.delayDen));
  return Reset(0, nullptr);
}

// Places the producer before the given frame. Without a saved canvas the canvas is transparent,
// which is right only for frame 0. The saved one must have the reduced size, and a frame equal to
// the count means the end.
bool ApngAnimProducer::Reset(uint64_t frame, const uint8_t* savedCanvas) {
  if (frame > index_.frames.size()) return false;
  try {
    canvas_.assign(static_cast<size_t>(canvasWidth) * canvasHeight, 0);
  } catch (...) {
    return false;
  }
  if (savedCanvas) std::memcpy(canvas_.data(), savedCanvas, canvas_.size() * 4);
  position_ = frame;
  return true;
}

// A frame that cannot be decoded returns false with canvas and position unchanged, so the stream
// can retry it; WicAnimProducer repeats the previous picture instead.
bool ApngAnimProducer::NextFrame(uint8_t* dst) {
  if (position_ >= index_.frames.size() || !dst || canvas_.empty()) return false;
  const size_t i = static_cast<size_t>(position_);
  if (k_ > 1) {
    if (!DrawReduced(i)) return false;
  } else if (!DrawFrame(bytes_.get(), index_, i, canvas_, backup_, png_, work_)) {
    return false;
  }
  std::memcpy(dst, canvas_.data(), canvas_.size() * 4);
  if (k_ > 1)
    DisposeReduced(i);
  else
    DisposeFrame(index_, i, canvas_, backup_);
  ++position_;
  return true;
}

// The frame's rectangle on the reduced canvas, its pixels scaled to it as they are decoded.
bool ApngAnimProducer::DrawReduced(size_t i) {
  const ApngFrameControl& fc = index_.frames[i];
  // DisposeReduced computes this rectangle again from the same values; the two must stay equal for
  // the backup to fit.
  const ReducedRect r = ReduceFrameRect(fc.x, fc.y, fc.width, fc.height, k_);
  if (fc.dispose == 2 && r.x < canvasWidth &&
      !SaveFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h, backup_))
    return false;
  // Scaled to the whole block rectangle, even where it reaches past the canvas; the blit does the
  // clipping.
  if (!DecodeFrameScaled(bytes_.get(), index_, i, r.w, r.h, png_, work_, scaler_)) return false;
  BlitFrameRect(canvas_.data(), canvasWidth, canvasHeight, scaler_.Pixels(), r.x, r.y, r.w, r.h,
                fc.blend == 0 ? kBlitCopy : kBlitOver);
  return true;
}

void ApngAnimProducer::DisposeReduced(size_t i) {
  const ApngFrameControl& fc = index_.frames[i];
  const ReducedRect r = ReduceFrameRect(fc.x, fc.y, fc.width, fc.height, k_);
  if (fc.dispose == 1) ClearFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h);
  if (fc.dispose == 2 && r.x < canvasWidth)
    RestoreFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h, backup_);
}

// Called between two NextFrame calls, this saves the canvas with the last frame's disposal
// applied, which is the background for the frame at position_.
bool ApngAnimProducer::SaveCanvas(uint8_t* dst) {
  if (!dst || canvas_.empty()) return false;
  std::memcpy(dst, canvas_.data(), canvas_.size() * 4);
  return true;
}

bool ApngAnimProducer::RestoreCanvas(uint64_t index, const uint8_t* src) {
  if (!src || index > index_.frames.size()) return false;
  return Reset(index, src);
}

std::unique_ptr<ApngAnimProducer> MakeApngAnimProducer(const AnimBytes& bytes, uint64_t size, uint32_t factor) {
  if (!bytes || size == 0) return nullptr;
  auto p = std::make_unique<ApngAnimProducer>(bytes, size, factor);
  if (!p->Init()) return nullptr;
  return p;
}

bool LoadApngAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode) {
  uint32_t w = 0, h = 0;
  uint64_t n = 0;
  const bool probed = ProbeApng(bytes.get(), size, w, h, n);
  auto fallback = [&] {
    perf::Log("decode", "apng wuffs 미달 — WIC 폴백");
    return LoadWicAnimation(bytes, size, false, budgetBytes, out, cancel, mode);
  };
  // Reached for still images and unreadable data as well; the WIC route then decides.
  if (!probed || n < 2) {
    if (IsCancelled(cancel)) return false;
    return fallback();
  }
  if (!CanvasAllowed(w, h)) return false;
  // The resident form takes a full canvas per frame, however small the frame rectangles are: 30
  // frames at 1000 x 500 need 30 x 2,000,000 = 60,000,000 bytes, and a smaller budget leads to the
  // stream.
  const uint64_t canvasBytes = 4ull * w * h;
  // A canvas larger than the box always streams: the resident form composes at full size.
  if (budgetBytes < n * canvasBytes || StreamReduction(w, h) >= 2) {
    if (mode) *mode = "stream";
    // Composed at the size shown; a canvas the stream could not keep beside its ring is
    // refused before it is allocated.
    const uint32_t k = StreamReduction(w, h);
    const uint32_t rw = ReducedSide(w, k), rh = ReducedSide(h, k);
    const uint64_t reducedBytes = 4ull * rw * rh;
    // Frame count, reduced size and the snapshot flag match what the stream's constructor uses, so
    // both arrive at the same ring. A refusal or failure on this route is final and does not go to
    // the fallback.
    if (!AnimStreamFitsBudget(rw, rh, SizeAnimStream(n, reducedBytes, budgetBytes, true).ring, 2)) return false;
    return out.AttachStream(MakeApngAnimProducer(bytes, size, k), budgetBytes, w, h, cancel);
  }
  if (mode) *mode = "resident";
  if (DecodeApngResident(bytes.get(), size, out, cancel)) {
    out.canvasWidth = w;
    out.canvasHeight = h;
    return true;
  }
  // A cancelled decode also ends in false above; it must not start a second decode through the
  // fallback.
  if (IsCancelled(cancel)) return false;
  // The failed attempt may have left a frame in out, and the fallback appends its own, so the set
  // is emptied first.
  out = AnimSet();
  return fallback();
}

}  // namespace vrellcore
