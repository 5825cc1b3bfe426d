// Surfaces of BC blocks: straight BGRA into a canvas, a whole premultiplied record, and
// BC6H rows as floats one block row at a time.
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/decode/bc_decode.h"

namespace vrellcore {

namespace {

// Maps -127..127 onto 0..255 with rounding: -127 gives 0, 0 gives 32512 / 254 = 128 and 127 gives
// 255.
uint8_t SignedToByte(uint8_t stored) {
  const int32_t v = static_cast<int8_t>(stored);
  return static_cast<uint8_t>(((v + 127) * 255 + 127) / 254);
}

// One block into 16 RGBA pixels.
void DecodeBlockRgba(DdsBlockKind kind, const uint8_t* b, uint8_t* px) {
  switch (kind) {
    case DdsBlockKind::Bc1:
      DecodeBcColorBlock(b, px, false);
      break;
    case DdsBlockKind::Bc2:
      // The colour half is the second 8 bytes. It is decoded first because it also writes 255 into
      // the alpha bytes, which the explicit alpha then replaces.
      DecodeBcColorBlock(b + 8, px, true);
      // Four alpha bits per pixel, low nibble first: pixel 5 uses the high nibble of byte 2.
      // Multiplying by 17 maps 0..15 onto 0..255, so 8 becomes 136.
      for (int i = 0; i < 16; ++i) px[i * 4 + 3] = static_cast<uint8_t>(((b[i >> 1] >> ((i & 1) * 4)) & 15) * 17);
      break;
    case DdsBlockKind::Bc3:
      DecodeBcColorBlock(b + 8, px, true);
      DecodeBcAlphaBlock(b, px);
      break;
    case DdsBlockKind::Bc4Unorm:
    case DdsBlockKind::Bc4Snorm: {
      const bool s = kind == DdsBlockKind::Bc4Snorm;
      DecodeBcChannelBlock(b, px, 16, 4, s);
      for (int i = 0; i < 16; ++i) {
        const uint8_t v = s ? SignedToByte(px[i * 4]) : px[i * 4];
        px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = v;
        px[i * 4 + 3] = 255;
      }
      break;
    }
    case DdsBlockKind::Bc5Unorm:
    case DdsBlockKind::Bc5Snorm: {
      const bool s = kind == DdsBlockKind::Bc5Snorm;
      DecodeBcChannelBlock(b, px, 16, 4, s);
      // The second half goes to green by starting one byte further into the same pixels.
      DecodeBcChannelBlock(b + 8, px + 1, 16, 4, s);
      for (int i = 0; i < 16; ++i) {
        if (s) {
          px[i * 4] = SignedToByte(px[i * 4]);
          px[i * 4 + 1] = SignedToByte(px[i * 4 + 1]);
        }
        px[i * 4 + 2] = 0;
        px[i * 4 + 3] = 255;
      }
      break;
    }
    case DdsBlockKind::Bc7:
      DecodeBc7Block(b, px);
      break;
    default:
      std::memset(px, 0, 64);
      break;
  }
}

// Leaves out None and both BC6H kinds, which DecodeBlockRgba would turn into zeros; BC6H goes
// through Bc6hRowCache instead.
bool RegionKind(DdsBlockKind kind) {
  const uint32_t k = static_cast<uint32_t>(kind);
  return (k >= 1 && k <= 7) || kind == DdsBlockKind::Bc7;
}

}  // namespace

bool DecodeBcRegionToBgra(DdsBlockKind kind, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* dst,
                          uint32_t dstStride, uint32_t x, uint32_t y, bool* sawAlpha, const CancelToken* cancel) {
  if (!RegionKind(kind) || !blocks || !dst) return false;
  const uint32_t bb = BcBlockBytes(kind);
  // Partial blocks at the right and bottom edges are stored whole, so the counts round up: a width
  // of 5 has 2 block columns, and the second supplies 1 pixel column.
  const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  bool alpha = false;
  uint8_t px[64];
  const uint8_t* b = blocks;
  for (uint32_t by = 0; by < bh; ++by) {
    // Polled every 16 block rows, or 64 pixel rows. Cancelling returns false with the rows above
    // already written to dst.
    if (by % 16 == 0 && IsCancelled(cancel)) return false;
    const uint32_t rows = std::min<uint32_t>(4, height - by * 4);
    for (uint32_t bx = 0; bx < bw; ++bx, b += bb) {
      DecodeBlockRgba(kind, b, px);
      const uint32_t cols = std::min<uint32_t>(4, width - bx * 4);
      for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* d = dst + static_cast<size_t>(y + by * 4 + r) * dstStride + static_cast<size_t>(x + bx * 4) * 4;
        const uint8_t* s = px + r * 16;
        for (uint32_t c = 0; c < cols; ++c, d += 4, s += 4) {
          // The block decoders produce RGBA, so red and blue change places on the way into the
          // canvas.
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = s[3];
          alpha |= s[3] != 255;
        }
      }
    }
  }
  // The flag is only ever raised, so one flag can gather the result of several regions; the caller
  // has to start it at false.
  if (alpha && sawAlpha) *sawAlpha = true;
  return true;
}

bool DecodeBcImageToBgra(DdsBlockKind kind, const uint8_t* blocks, uint32_t width, uint32_t height, ImageData& out,
                         const CancelToken* cancel) {
  if (!ImageSizeAllowed(width, height)) return false;
  const uint64_t stride = static_cast<uint64_t>(width) * 4;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(stride * height);
  if (!px) return false;
  bool alpha = false;
  if (!DecodeBcRegionToBgra(kind, blocks, width, height, px.get(), static_cast<uint32_t>(stride), 0, 0, &alpha,
                            cancel))
    return false;
  // Premultiplying changes nothing when every alpha is 255, so opaque surfaces skip the pass.
  if (alpha)
    libyuv::ARGBAttenuate(px.get(), static_cast<int>(stride), px.get(), static_cast<int>(stride),
                          static_cast<int>(width), static_cast<int>(height));
  // The record is filled in only after decoding succeeded; a failure or cancellation leaves out as
  // it was.
  out.pixels = std::move(px);
  out.width = width;
  out.height = height;
  out.stride = static_cast<uint32_t>(stride);
  out.srcWidth = width;
  out.srcHeight = height;
  out.orientation = 1;
  out.animated = false;
  return true;
}

// Keeps the blocks pointer without copying, so the data must outlive the cache. A zero dimension
// or a failed allocation leaves the buffer null, which Valid reports and Row answers with null.
Bc6hRowCache::Bc6hRowCache(const uint8_t* blocks, uint32_t width, uint32_t height, bool isSigned)
    : blocks_(blocks), width_(width), height_(height), blocksPerRow_((width + 3) / 4), signed_(isSigned) {
  if (width_ == 0 || height_ == 0) return;
  buffer_.reset(new (std::nothrow) float[static_cast<size_t>(width_) * 16]);
}

// The returned row stays valid only until a call for a row in another block row overwrites the
// buffer. Reading in ascending order decodes each block row once; jumping back and forth decodes
// it again. The shared buffer also rules out concurrent calls on one cache.
const float* Bc6hRowCache::Row(uint32_t y) {
  if (!buffer_ || y >= height_) return nullptr;
  const uint32_t br = y / 4;
  if (static_cast<int64_t>(br) != cachedBlockRow_) {
    const uint32_t rows = std::min<uint32_t>(4, height_ - br * 4);
    float px[48];
    const uint8_t* b = blocks_ + static_cast<size_t>(br) * blocksPerRow_ * 16;
    for (uint32_t bx = 0; bx < blocksPerRow_; ++bx, b += 16) {
      DecodeBc6hBlockFloat(b, px, signed_);
      const uint32_t cols = std::min<uint32_t>(4, width_ - bx * 4);
      for (uint32_t r = 0; r < rows; ++r) {
        float* d = buffer_.get() + (static_cast<size_t>(r) * width_ + bx * 4) * 4;
        for (uint32_t c = 0; c < cols; ++c) {
          d[c * 4 + 0] = px[r * 12 + c * 3 + 0];
          d[c * 4 + 1] = px[r * 12 + c * 3 + 1];
          d[c * 4 + 2] = px[r * 12 + c * 3 + 2];
          d[c * 4 + 3] = 1.0f;
        }
      }
    }
    cachedBlockRow_ = br;
  }
  // Row 6, for example, lies in block row 1 and is row 2 of the buffer.
  return buffer_.get() + static_cast<size_t>(y % 4) * width_ * 4;
}

}  // namespace vrellcore
