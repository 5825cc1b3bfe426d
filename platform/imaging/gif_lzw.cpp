#include "platform/imaging/gif_lzw.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace plat::imaging::detail {

GifLzwDecoder::GifLzwDecoder(int minCodeSize, NextBlock next, void* context)
    : nextBlock_(next), context_(context), minCodeSize_(minCodeSize) {
  if (minCodeSize < 1 || minCodeSize > 8 || !next) {
    ended_ = true;
    return;
  }
  // The single-index strings never change; the entries above them are made as codes arrive.
  for (uint32_t i = 0; i < (1u << minCodeSize); ++i) {
    length_[i] = 1;
    suffix_[i] = first_[i] = static_cast<uint8_t>(i);
  }
  ResetTable();
}

void GifLzwDecoder::ResetTable() {
  clear_ = 1u << minCodeSize_;
  stop_ = clear_ + 1;
  next_ = clear_ + 2;
  codeSize_ = minCodeSize_ + 1;
  previous_ = kTableSize;
}

bool GifLzwDecoder::NextCode(uint32_t& code) {
  while (bitCount_ < codeSize_) {
    while (at_ == end_) {
      const uint8_t* data = nullptr;
      size_t size = 0;
      if (!nextBlock_(context_, &data, &size)) return false;
      at_ = data;
      end_ = data + size;
    }
    bits_ |= static_cast<uint64_t>(*at_++) << bitCount_;
    bitCount_ += 8;
  }
  code = static_cast<uint32_t>(bits_ & ((1u << codeSize_) - 1));
  bits_ >>= codeSize_;
  bitCount_ -= codeSize_;
  return true;
}

void GifLzwDecoder::WriteString(uint32_t code, uint8_t* out) const {
  for (size_t k = length_[code]; k-- > 0;) {
    out[k] = suffix_[code];
    code = prefix_[code];
  }
}

bool GifLzwDecoder::Read(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (pendingAt_ < pendingEnd_) {
      const size_t n = std::min(count - done, pendingEnd_ - pendingAt_);
      std::memcpy(out + done, pending_ + pendingAt_, n);
      pendingAt_ += n;
      done += n;
      continue;
    }
    uint32_t code = 0;
    if (ended_ || !NextCode(code) || code == stop_) {
      ended_ = true;
      return false;
    }
    if (code == clear_) {
      ResetTable();
      continue;
    }
    // A code names a string of the table, or (the one case a decoder meets before the
    // encoder's entry) the entry being made: the previous string and its own first index.
    // With the table full no entry is being made, and codes only refer to the table.
    uint32_t length = 0;
    const bool makesEntry = previous_ != kTableSize && next_ < kTableSize;
    if (code < next_ && (previous_ != kTableSize || code < clear_)) {
      length = length_[code];
    } else if (makesEntry && code == next_) {
      length = length_[previous_] + 1u;
    } else {
      ended_ = true;
      return false;
    }
    uint8_t* dst = count - done >= length ? out + done : pending_;
    if (code == next_) {
      WriteString(previous_, dst);
      dst[length - 1] = first_[previous_];
    } else {
      WriteString(code, dst);
    }
    if (dst == pending_) {
      pendingAt_ = 0;
      pendingEnd_ = length;
    } else {
      done += length;
    }
    if (makesEntry) {
      prefix_[next_] = static_cast<uint16_t>(previous_);
      suffix_[next_] = dst[0];
      first_[next_] = first_[previous_];
      length_[next_] = static_cast<uint16_t>(length_[previous_] + 1u);
      ++next_;
    }
    if (next_ >= (1u << codeSize_) && codeSize_ < 12) ++codeSize_;
    previous_ = code;
  }
  return true;
}

bool GifFramePixels::Start(GifFileType* g) {
  lzw_.reset();
  g_ = g;
  ended_ = false;
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (!g || DGifGetCode(g, &codeSize, &block) != GIF_OK) return false;
  first_ = block;
  lzw_ = std::make_unique<GifLzwDecoder>(codeSize, &GifFramePixels::Next, this);
  return true;
}

// giflib's blocks start with their length byte; a null block is the frame's terminator.
bool GifFramePixels::Next(void* context, const uint8_t** data, size_t* size) {
  auto* self = static_cast<GifFramePixels*>(context);
  GifByteType* block = self->first_;
  self->first_ = nullptr;
  if (!block && (self->ended_ || DGifGetCodeNext(self->g_, &block) != GIF_OK)) block = nullptr;
  if (!block) {
    self->ended_ = true;
    return false;
  }
  *data = block + 1;
  *size = block[0];
  return true;
}

}  // namespace plat::imaging::detail
