#pragma once
// A GIF frame's palette indices from its LZW data, in the order the frame stores them. The
// code table follows the GIF rules in full: once it holds 4096 entries it is kept as it is,
// 12-bit codes go on referring to it, and only a clear code starts it anew (encoders that
// defer the clear send such streams). Bytes come from a block source, so the frame's data is
// read as it is needed and never held whole.
#include <cstddef>
#include <cstdint>
#include <memory>

struct GifFileType;

namespace plat::imaging::detail {

class GifLzwDecoder {
 public:
  // The next run of compressed bytes; false when the frame's data has ended.
  using NextBlock = bool (*)(void* context, const uint8_t** data, size_t* size);

  // minCodeSize is the byte before the frame's data (1..8); any other value gives a decoder
  // that produces nothing.
  GifLzwDecoder(int minCodeSize, NextBlock next, void* context);

  // Writes the next `count` indices to out. False when the data ends, gives the end code or
  // holds a code the table cannot have before `count` were written; the indices written up
  // to there stay in out, and every later call is false.
  bool Read(uint8_t* out, size_t count);

 private:
  static constexpr uint32_t kTableSize = 4096;
  void ResetTable();
  bool NextCode(uint32_t& code);
  // The string of `code` (in the table) written forwards at out; its length is length_[code].
  void WriteString(uint32_t code, uint8_t* out) const;

  NextBlock nextBlock_;
  void* context_;
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t bits_ = 0;
  int bitCount_ = 0;
  int minCodeSize_;
  uint32_t clear_ = 0, stop_ = 0, next_ = 0;
  int codeSize_ = 0;
  uint32_t previous_ = kTableSize;  // kTableSize: no string since the last clear
  bool ended_ = false;
  // The string of a code that did not fit in the caller's buffer, handed out by later reads.
  uint8_t pending_[kTableSize + 1] = {};
  size_t pendingAt_ = 0, pendingEnd_ = 0;
  uint16_t prefix_[kTableSize] = {};
  uint16_t length_[kTableSize] = {};
  uint8_t suffix_[kTableSize] = {};
  uint8_t first_[kTableSize] = {};
};

// A frame's indices through the decoder above, from giflib's code blocks.
class GifFramePixels {
 public:
  // g has just read the frame's image descriptor. False when the frame's code size or first
  // block cannot be read.
  bool Start(GifFileType* g);
  bool Read(uint8_t* out, size_t count) { return lzw_ && lzw_->Read(out, count); }

 private:
  static bool Next(void* context, const uint8_t** data, size_t* size);
  GifFileType* g_ = nullptr;
  unsigned char* first_ = nullptr;  // the block DGifGetCode read with the code size
  bool ended_ = false;
  std::unique_ptr<GifLzwDecoder> lzw_;
};

}  // namespace plat::imaging::detail
