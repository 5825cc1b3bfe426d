/*
 * Decodes a BPG file held in memory to a BGRA picture with premultiplied alpha. DecodeMemory
 * drives a BpgContext in a fixed order: Decode parses the header, checks size and memory and runs
 * the HEVC streams, Start fetches the planes and the colour matrix, and GetLine converts one row a
 * call. HevcPicture does the work for one stream, colour or alpha. The plane pointers lead into
 * its decoded images, so the context has to live until the last row is read.
 */
#include "core/decode/bpg_decoder.h"

#include <libde265/de265.h>
#include <libyuv/planar_functions.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/bpg_stream.h"
#include "core/decode/hevc_frame.h"

namespace vrellcore {

namespace {

constexpr uint64_t kMaxInput = 2147483647ull;

// One HEVC stream (a layer of the file) decoded to its first picture.
struct HevcPicture {
  HevcFrame frame;
  const de265_image* image = nullptr;

  // Pushes the rebuilt parameter sets first, since the slices cannot be parsed without them, then
  // the units of the one layer asked for. It fails if that layer holds no picture.
  bool Decode(const BpgHevcHeader& h, uint32_t width, uint32_t height, uint32_t chroma, uint32_t bitDepth,
              const std::vector<BpgNal>& nals, uint32_t layer) {
    if (!frame.Begin()) return false;
    for (const std::vector<uint8_t>& ps : BuildBpgParameterSets(h, width, height, chroma, bitDepth))
      if (!frame.Push(ps.data(), ps.size())) return false;
    bool seenPicture = false;
    std::vector<uint8_t> nal;
    for (const BpgNal& n : nals) {
      if (n.layer != layer) continue;
      const uint32_t type = (n.data[0] >> 1) & 63;
      if (type >= 32 && type <= 34) continue;  // parameter sets come from the container
      // Types below 32 are slices, and the first bit after the two-byte unit header is set on the
      // first slice of a picture. Further slices of the same picture have it clear and are pushed
      // as well.
      if (type < 32 && n.size > 2 && (n.data[2] & 0x80)) {
        if (seenPicture) break;  // the second picture of an animation
        seenPicture = true;
      }
      nal.assign(n.data, n.data + n.size);
      // The layer id is split over the low bit of the first byte and the top five bits of the
      // second. The masks clear just these: a second byte of 0x09 (layer 1) becomes 0x01, with the
      // temporal id kept.
      nal[0] &= 0xFE;  // nuh_layer_id 0: the alpha layer decodes as a stream of its own
      nal[1] &= 0x07;
      if (!frame.Push(nal.data(), nal.size())) return false;
    }
    if (!seenPicture || !frame.Finish()) return false;
    image = frame.Image();
    // GetLine walks the planes by the header's size, depth and chroma format, so a picture that
    // differs from them must be refused here or rows would be read out of bounds or misread.
    return static_cast<uint32_t>(de265_get_image_width(image, 0)) == width &&
           static_cast<uint32_t>(de265_get_image_height(image, 0)) == height &&
           static_cast<uint32_t>(de265_get_bits_per_pixel(image, 0)) == bitDepth &&
           static_cast<uint32_t>(de265_get_chroma_format(image)) == chroma;
  }
};

// Whether the decode's working memory fits the image budget: libde265's planes (luma,
// chroma by the format, alpha; two bytes a sample above 8 bits) beside the RGBA rows and the
// picture (four bytes a pixel each).
bool BpgFitsBudget(const BpgHeader& h, uint32_t chroma) {
  // Plane sizes are counted in quarters of the luma plane to stay in whole numbers. 4:2:0 at 10
  // bits with alpha gives (4 + 2 + 4) * 2 = 20 quarters, or 5 bytes a pixel, and 13 with the two
  // four-byte buffers.
  static constexpr uint64_t kChromaQuarters[4] = {0, 2, 4, 8};  // 4:0:0, 4:2:0, 4:2:2, 4:4:4
  const uint64_t bytesPerSample = h.bitDepth > 8 ? 2 : 1;
  const uint64_t planeQuarters = (4 + kChromaQuarters[chroma & 3] + (h.hasAlpha() ? 4 : 0)) * bytesPerSample;
  const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
  return pixels * planeQuarters / 4 + pixels * 8 <= ImageMemoryBudget();
}

// The result is HEVC's chroma format number, used both to write the parameter sets and to check
// the decoded picture. The parser refuses formats above 5, so the default case stands for format
// 3.
uint32_t ChromaFormatOf(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case 0: return 0;
    case 1: case 4: return 1;
    case 2: case 5: return 2;
    default: return 3;
  }
}

// The library-shaped context: decode, information, start, one row at a time.
class BpgContext {
 public:
  bool Decode(const uint8_t* data, uint64_t size) {
    if (!ParseBpgHeader(data, size, header_)) return false;
    const BpgHeader& h = header_;
    // The picture's size bounds what libde265 allocates, so it is checked before decoding:
    // a few bytes may declare a picture whose concealed decode takes seconds and gigabytes.
    if (!ImageSizeAllowed(h.width, h.height)) return false;
    chroma_ = ChromaFormatOf(h.pixelFormat);
    if (!BpgFitsBudget(h, chroma_)) return false;
    // The units still point into the caller's data, which therefore has to stay in place until
    // both streams are decoded.
    const std::vector<BpgNal> nals = SplitBpgNals(h.data, h.dataSize);
    if (!colour_.Decode(h.colour, h.width, h.height, chroma_, h.bitDepth, nals, 0)) return false;
    // Alpha is a stream of its own in layer 1 with its own coding header: luma only, at the size
    // and depth of the colour.
    if (h.hasAlpha() && !alpha_.Decode(h.alpha, h.width, h.height, 0, h.bitDepth, nals, 1)) return false;
    return true;
  }
  uint32_t Width() const { return header_.width; }
  uint32_t Height() const { return header_.height; }
  bool HasAlpha() const { return header_.hasAlpha(); }
  bool Premultiplied() const { return header_.premultipliedAlpha(); }

  // Needs a Decode that succeeded, and puts the row counter back to the top. A grey picture has no
  // chroma planes to ask for.
  bool Start() {
    for (int c = 0; c < 3; ++c) {
      if (c > 0 && chroma_ == 0) break;
      planes_[c] = de265_get_image_plane(colour_.image, c, &strides_[c]);
      if (!planes_[c]) return false;
    }
    if (HasAlpha()) {
      planes_[3] = de265_get_image_plane(alpha_.image, 0, &strides_[3]);
      if (!planes_[3]) return false;
    }
    SetUpMatrix();
    row_ = 0;
    return true;
  }

  // Row `row_` as straight RGBA.
  bool GetLine(uint8_t* dst) {
    if (row_ >= Height()) return false;
    const uint32_t y = row_++;
    const uint32_t W = Width();
    // Chroma is repeated, not interpolated: in 4:2:0 the pixel at x 5, y 3 takes the chroma sample
    // at 2, 1.
    const uint32_t sx = (chroma_ == 1 || chroma_ == 2) ? 1 : 0, sy = chroma_ == 1 ? 1 : 0;
    const bool wide = header_.bitDepth > 8;
    auto sample = [&](int c, uint32_t x, uint32_t yy) -> float {
      // Strides are in bytes, so the row offset is added before the pointer is cast to 16-bit
      // samples.
      const uint8_t* p = planes_[c] + static_cast<size_t>(yy) * strides_[c];
      return wide ? static_cast<float>(reinterpret_cast<const uint16_t*>(p)[x]) : static_cast<float>(p[x]);
    };
    const float alphaMax = static_cast<float>((1u << header_.bitDepth) - 1);
    for (uint32_t x = 0; x < W; ++x) {
      const float Y = sample(0, x, y);
      float r, g, b;
      if (chroma_ == 0) {
        r = g = b = (Y - yOff_) * yScale_;
      } else {
        const float cb = sample(1, x >> sx, y >> sy), cr = sample(2, x >> sx, y >> sy);
        if (header_.colorSpace == 1) {  // planes G, B, R
          g = (Y - yOff_) * yScale_;
          b = (cb - yOff_) * yScale_;
          r = (cr - yOff_) * yScale_;
        } else if (header_.colorSpace == 2) {  // YCgCo
          const float yy = (Y - yOff_) * yScale_, cg = (cb - cOff_) * cScale_, co = (cr - cOff_) * cScale_;
          const float t = yy - cg;
          g = yy + cg;
          r = t + co;
          b = t - co;
        } else {
          const float yy = (Y - yOff_) * yScale_, u = (cb - cOff_) * cScale_, v = (cr - cOff_) * cScale_;
          r = yy + kr_ * v;
          g = yy - kgU_ * u - kgV_ * v;
          b = yy + kb_ * u;
        }
      }
      uint8_t* d = dst + x * 4;
      d[0] = ToByte(r);
      d[1] = ToByte(g);
      d[2] = ToByte(b);
      d[3] = 255;
      if (HasAlpha()) {
        // Alpha uses the full sample range even when the colour is limited range.
        const float a = sample(3, x, y) / alphaMax;
        d[3] = ToByte(a);
        if (Premultiplied()) {  // straight output: the file's colour is divided by its alpha
          for (int c = 0; c < 3; ++c)
            d[c] = d[3] ? static_cast<uint8_t>(std::min(255u, (d[c] * 255u + d[3] / 2u) / d[3])) : 0;
        }
      }
    }
    return true;
  }

 private:
  static uint8_t ToByte(float v) {
    const float s = v * 255.0f + 0.5f;
    // Clamped before the cast, because converting a float outside the byte range is undefined and
    // the matrix can overshoot on both sides.
    return s <= 0 ? 0 : s >= 255 ? 255 : static_cast<uint8_t>(s);
  }
  void SetUpMatrix() {
    // The 8-bit levels are scaled to the depth, which the parser keeps at 8 or more. At 10 bits
    // the scale is 4, so limited luma starts at 64 and spans 876, and chroma centres on 512 and
    // spans 896.
    const float scale = static_cast<float>(1u << (header_.bitDepth - 8));
    const float maxv = static_cast<float>((1u << header_.bitDepth) - 1);
    if (header_.limitedRange) {
      yOff_ = 16 * scale;
      yScale_ = 1.0f / (219 * scale);
      cOff_ = 128 * scale;
      cScale_ = 1.0f / (224 * scale);
    } else {
      yOff_ = 0;
      yScale_ = 1.0f / maxv;
      cOff_ = static_cast<float>(1u << (header_.bitDepth - 1));
      cScale_ = 1.0f / maxv;
    }
    // The shares of red and blue in luma: BT.601 unless the header names BT.709 (3) or BT.2020 (4
    // and 5). RGB and YCgCo pictures never use the factors made from them.
    float Kr = 0.299f, Kb = 0.114f;
    if (header_.colorSpace == 3) Kr = 0.2126f, Kb = 0.0722f;
    if (header_.colorSpace == 4 || header_.colorSpace == 5) Kr = 0.2627f, Kb = 0.0593f;
    const float Kg = 1 - Kr - Kb;
    // Solving the luma equation for each colour gives these factors; with the BT.601 shares they
    // come to 1.402, 1.772, 0.344 and 0.714.
    kr_ = 2 * (1 - Kr);
    kb_ = 2 * (1 - Kb);
    kgU_ = 2 * Kb * (1 - Kb) / Kg;
    kgV_ = 2 * Kr * (1 - Kr) / Kg;
  }

  BpgHeader header_;
  uint32_t chroma_ = 0;
  HevcPicture colour_, alpha_;
  // Borrowed from the images in colour_ and alpha_: entries 0 to 2 are the colour planes, 3 is
  // alpha.
  const uint8_t* planes_[4] = {};
  int strides_[4] = {};
  uint32_t row_ = 0;
  float yOff_ = 0, yScale_ = 1, cOff_ = 0, cScale_ = 1, kr_ = 0, kb_ = 0, kgU_ = 0, kgV_ = 0;
};

}  // namespace

// The box and scale mode are not used, so the picture comes out at full size. A cancel noticed at
// the very end returns false with out already filled, so callers must go by the result.
bool BpgDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t, uint32_t, ScaleMode, ImageData& out,
                              const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0 || size > kMaxInput) return false;
  std::unique_ptr<BpgContext> ctx(new (std::nothrow) BpgContext);
  if (!ctx) return false;
  if (!ctx->Decode(data, size)) return false;
  const uint32_t W = ctx->Width(), H = ctx->Height();
  if (!ImageSizeAllowed(W, H)) return false;
  if (IsCancelled(cancel)) return false;
  if (!ctx->Start()) return false;
  const uint64_t bytes = static_cast<uint64_t>(W) * H * 4;
  std::unique_ptr<uint8_t[]> rgba(new (std::nothrow) uint8_t[bytes]);
  if (!rgba) return false;
  for (uint32_t y = 0; y < H; ++y) {
    if (y % 64 == 0 && IsCancelled(cancel)) return false;
    if (!ctx->GetLine(rgba.get() + static_cast<size_t>(y) * W * 4)) return false;
  }
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  const double t0 = perf::NowMs();
  const int stride = static_cast<int>(W * 4);
  // libyuv names formats by the little-endian word, so this takes bytes R, G, B, A to B, G, R, A.
  libyuv::ABGRToARGB(rgba.get(), stride, px.get(), stride, static_cast<int>(W), static_cast<int>(H));
  const bool alpha = ctx->HasAlpha();
  // GetLine has already divided out any premultiplied colour, so the colour is multiplied by alpha
  // exactly once here, in place.
  if (alpha) libyuv::ARGBAttenuate(px.get(), stride, px.get(), stride, static_cast<int>(W), static_cast<int>(H));
  convertMs = perf::NowMs() - t0;
  if (alpha)
    perf::Log("decode", "bpg alpha premulFlag=%d -> premultiply %ux%u in=%zuB", ctx->Premultiplied() ? 1 : 0, W, H,
              static_cast<size_t>(size));
  out.pixels = std::move(px);
  out.width = out.srcWidth = W;
  out.height = out.srcHeight = H;
  out.stride = W * 4;
  out.orientation = 1;
  out.animated = false;
  rgba.reset();
  ctx.reset();
  return !IsCancelled(cancel);
}

}  // namespace vrellcore
