#pragma once
// Still PNG over libspng: the 8-bit BGRA decoder the dispatcher runs, and the 16-bit RGBA
// decode the PQ/HLG path tone-maps from. The 8-bit decoder brings the samples of a file
// described by gAMA alone to the display's gamma (platform/imaging/png_gamma.h); the
// 16-bit decode serves files with cICP or iCCP, whose description takes precedence.
#include <cstdint>
#include <memory>

#include "core/decode/image_data.h"

namespace vrellcore {

class WuffsPngDecoder : public IDecoder {
 public:
  // PNG decodes at full size; in the thumbnail build a Thumb request for a box at most half
  // the picture's sides is decoded row by row into a reduced picture that still covers it.
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;

  // Set by a caller that converts colours afterwards: the pixels then stay straight
  // (not premultiplied) and hasAlpha tells whether premultiplying is still to be done.
  bool straightAlpha = false;
  bool hasAlpha = false;
};

// Full-size 16-bit R, G, B, A samples (host order), rows of width x 8 bytes.
bool DecodePngRgba16(const uint8_t* data, uint64_t size, std::shared_ptr<uint8_t[]>& out, uint32_t* width,
                     uint32_t* height, const CancelToken* cancel);

// The input window the decoder reads through: it starts at 2 MiB, grows 2 MiB at a time
// up to the whole file. The decoder is handed only the chunks the pixels need (IHDR,
// PLTE, tRNS, IDAT, IEND and any other critical chunk): other ancillary chunks (iCCP,
// zTXt, APNG frames...) are stepped over unread, so their contents cost nothing and a
// compressed bomb among them is never inflated. Exposed for tests.
class PngInputWindow {
 public:
  static constexpr uint64_t kStep = 2097152;
  PngInputWindow(const uint8_t* data, uint64_t size, const CancelToken* cancel);
  // Copies length bytes at the read position; grows the window as needed. False on a read
  // past the end of the file (truncation) or a cancelled token.
  bool Read(uint8_t* dest, uint64_t length);
  uint64_t window() const { return window_; }
  int grows() const { return grows_; }
  bool truncated() const { return truncated_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
  uint64_t chunkLeft_ = 0;  // bytes of the current chunk not yet handed out
  uint64_t window_;
  int grows_ = 0;
  bool truncated_ = false;
  const CancelToken* cancel_;
  bool Cover(uint64_t end);
};

// Premultiplies 8-bit BGRA in place: c = (c * a + 255) >> 8.
void PremultiplyBgra(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride);

}  // namespace vrellcore
