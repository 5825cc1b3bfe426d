#pragma once
// Block-compressed textures (BC1 to BC7 of Direct3D 10/11): the 4 x 4 block decoders and
// the surface operations that turn a run of blocks into straight or premultiplied BGRA,
// and BC6H surfaces into rows of linear floats.
#include <cstdint>
#include <memory>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

enum class DdsBlockKind : uint32_t {
  None = 0,
  Bc1 = 1,
  Bc2 = 2,
  Bc3 = 3,
  Bc4Unorm = 4,
  Bc4Snorm = 5,
  Bc5Unorm = 6,
  Bc5Snorm = 7,
  Bc6hUf16 = 8,
  Bc6hSf16 = 9,
  Bc7 = 10,
};

// Bytes of one 4 x 4 block of the kind (0 for None).
uint32_t BcBlockBytes(DdsBlockKind kind);

// 16 RGBA pixels, 16 bytes per block row. opaqueOnly forces the four-colour mode.
void DecodeBcColorBlock(const uint8_t* block, uint8_t* out, bool opaqueOnly);
// The alpha bytes (every fourth byte) of 16 RGBA pixels from an interpolated alpha block.
void DecodeBcAlphaBlock(const uint8_t* block, uint8_t* out);
// 16 channel bytes at out + row * rowStep + column * pixelStep: 0..255, or signed -127..127
// stored as int8.
void DecodeBcChannelBlock(const uint8_t* block, uint8_t* out, uint32_t rowStep, uint32_t pixelStep, bool isSigned);
// 16 RGB half-float pixels; pitch in halves between block rows.
void DecodeBc6hBlockHalf(const uint8_t* block, uint16_t* out, uint32_t pitch, bool isSigned);
// 16 RGB floats, 12 floats per block row.
void DecodeBc6hBlockFloat(const uint8_t* block, float* out, bool isSigned);
// 16 RGBA pixels, 16 bytes per block row.
void DecodeBc7Block(const uint8_t* block, uint8_t* out);

// The surface as straight BGRA into a canvas at (x, y); kinds 1 to 7 and 10.
bool DecodeBcRegionToBgra(DdsBlockKind kind, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* dst,
                          uint32_t dstStride, uint32_t x, uint32_t y, bool* sawAlpha, const CancelToken* cancel);
// A whole surface into a record of its own (premultiplied).
bool DecodeBcImageToBgra(DdsBlockKind kind, const uint8_t* blocks, uint32_t width, uint32_t height, ImageData& out,
                         const CancelToken* cancel);

// Rows of a BC6H surface as width x RGBA floats (alpha 1), one block row decoded at a time.
class Bc6hRowCache {
 public:
  Bc6hRowCache(const uint8_t* blocks, uint32_t width, uint32_t height, bool isSigned);
  bool Valid() const { return buffer_ != nullptr; }
  const float* Row(uint32_t y);
  // The row source signature of the HDR plane builder.
  static const float* ReadRow(void* cache, uint32_t y) { return static_cast<Bc6hRowCache*>(cache)->Row(y); }

 private:
  const uint8_t* blocks_;
  uint32_t width_;
  uint32_t height_;
  uint32_t blocksPerRow_;
  bool signed_;
  int64_t cachedBlockRow_ = -1;
  std::unique_ptr<float[]> buffer_;  // 4 rows x width x 4
};

}  // namespace vrellcore
