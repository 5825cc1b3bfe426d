/*
 * Unpacks a stream that arrives and leaves in pieces of any size. Decompress moves the caller's
 * input and output windows forward and keeps its place in headerRead_, inBlock_ and ended_, so a
 * call can stop almost anywhere and the next one resumes. Gather and Consume work as a pair on the
 * input, either in the caller's memory or in inBuf_. Finished blocks go straight to the output
 * window or wait in outBuf_ for DeliverPending.
 */
#include "archive/readers/azo_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VrellZip {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

void AzoStream::ReleaseBuffers() {
  // Swapping with an empty vector gives the memory back; clear would keep the capacity.
  std::vector<uint8_t>().swap(inBuf_);
  std::vector<uint8_t>().swap(outBuf_);
  inStart_ = inEnd_ = 0;
  outPos_ = outFill_ = 0;
}

void AzoStream::Release() {
  model_.reset();
  ReleaseBuffers();
}

// Never shrinks, and turns a failed allocation into a result that Decompress can report.
bool AzoStream::Grow(std::vector<uint8_t>& buffer, uint32_t size) {
  if (buffer.size() >= size) return true;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Returns count bytes in a row, or null when more input is needed or, with noMemory_ set, when
// memory ran out. Until Consume is called, it must be asked for the same count again, since staged
// bytes are kept between calls.
const uint8_t* AzoStream::Gather(const uint8_t*& in, uint32_t& inLen, uint32_t count, bool& inPlace) {
  const uint32_t staged = inEnd_ - inStart_;
  if (staged == 0 && inLen >= count) {
    inPlace = true;
    return in;
  }
  inPlace = false;
  const uint32_t take = std::min(count - staged, inLen);
  // Room for what has arrived, never more: a header that announces a large block costs
  // nothing before its bytes come.
  if (inStart_ + staged + take > inBuf_.size()) {
    if (inStart_ > 0) {
      std::memmove(inBuf_.data(), inBuf_.data() + inStart_, staged);
      inStart_ = 0;
      inEnd_ = staged;
    }
    if (staged + take > inBuf_.size()) {
      // Doubling keeps the copying low: for a block of 100000 bytes, 3000 arrived bytes get a
      // buffer of 4096, and 2000 more raise it to 8192.
      const uint64_t doubled = std::max<uint64_t>(uint64_t{inBuf_.size()} * 2, 4096);
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count, std::max<uint64_t>(doubled, staged + take)));
      if (!Grow(inBuf_, want)) {
        noMemory_ = true;
        return nullptr;
      }
    }
  }
  if (take > 0) std::memcpy(inBuf_.data() + inEnd_, in, take);
  inEnd_ += take;
  in += take;
  inLen -= take;
  if (inEnd_ - inStart_ < count) return nullptr;
  return inBuf_.data() + inStart_;
}

void AzoStream::Consume(const uint8_t*& in, uint32_t& inLen, uint32_t count, bool inPlace) {
  if (inPlace) {
    in += count;
    inLen -= count;
    return;
  }
  // Staged bytes left the caller's window in Gather, so only the position in inBuf_ moves.
  inStart_ += count;
  if (inStart_ >= inEnd_) inStart_ = inEnd_ = 0;
}

void AzoStream::DeliverPending(uint8_t*& out, uint32_t& outLen) {
  const uint32_t n = std::min(outFill_ - outPos_, outLen);
  if (n == 0) return;
  std::memcpy(out, outBuf_.data() + outPos_, n);
  out += n;
  outLen -= n;
  outPos_ += n;
  if (outPos_ == outFill_) outPos_ = outFill_ = 0;
}

void AzoStream::X86Filter(uint8_t* b, uint32_t n) {
  // Without this, n - 4 would wrap around for short blocks.
  if (n < 5) return;
  uint32_t i = 0;
  while (i < n - 4) {
    if (b[i] != 0xE8 && b[i] != 0xE9) {
      ++i;
      continue;
    }
    if (b[i + 4] == 0x00 || b[i + 4] == 0xFF) {
      const uint32_t v = b[i + 1] | (static_cast<uint32_t>(b[i + 2]) << 8) | (static_cast<uint32_t>(b[i + 3]) << 16) |
                         (static_cast<uint32_t>(b[i + 4]) << 24);
      // Turns the absolute target of an x86 call or jump back into a relative one, counted from
      // the opcode's place in this block. At i = 0x10, a stored 0x100 becomes 0xF0.
      const uint32_t w = v - i;
      b[i + 1] = static_cast<uint8_t>(w);
      b[i + 2] = static_cast<uint8_t>(w >> 8);
      b[i + 3] = static_cast<uint8_t>(w >> 16);
      // The top byte is rebuilt from bit 24 as a sign: a target of 8 at i = 0x10 gives 0xFFFFFFF8,
      // hence FF.
      b[i + 4] = (w & 0x01000000u) ? 0xFF : 0x00;
    }
    // Steps over the operand even when it was left alone, so an E8 within it is not taken for an
    // opcode.
    i += 5;
  }
}

int AzoStream::Decompress(const uint8_t*& in, uint32_t& inLen, uint8_t*& out, uint32_t& outLen) {
  for (;;) {
    bool inPlace = false;
    if (!headerRead_) {
      const uint8_t* p = Gather(in, inLen, 2, inPlace);
      if (!p) return noMemory_ ? kNoMemory : kMore;
      if (p[0] != 0x31) return kBadHeader;
      x86_ = (p[1] & 1) != 0;
      Consume(in, inLen, 2, inPlace);
      headerRead_ = true;
    }
    if (!inBlock_ && !ended_) {
      const uint8_t* p = Gather(in, inLen, 12, inPlace);
      if (!p) return noMemory_ ? kNoMemory : kMore;
      const uint32_t size = Be32(p), packed = Be32(p + 4), check = Be32(p + 8);
      Consume(in, inLen, 12, inPlace);
      // The third word must be the XOR of the other two: sizes 1000 and 400 need 0x278.
      if (size < packed || check != (size ^ packed)) return kBadBlockHeader;
      blockSize_ = size;
      packedSize_ = packed;
      inBlock_ = true;
      // A zero size marks the end of the stream, not an empty block.
      if (size == 0 || packed == 0) {
        ended_ = true;
        inBlock_ = false;
      }
    }
    if (ended_) {
      // The call that hands over the last bytes still returns kMore; kEnd comes from the next one.
      if (outFill_ == outPos_) return kEnd;
      DeliverPending(out, outLen);
      return kMore;
    }
    // Inside a block.
    const uint8_t* data = Gather(in, inLen, packedSize_, inPlace);
    if (noMemory_) return kNoMemory;
    DeliverPending(out, outLen);
    // outBuf_ may not be overwritten while it holds undelivered bytes, and a block written
    // directly would overtake them.
    if (!data || outFill_ != outPos_) return kMore;
    const bool stored = packedSize_ == blockSize_;
    // For a block of 100 bytes, a packed size of 100 is a plain copy, 1 to 92 go through the
    // model, and 93 to 99 are refused.
    const bool modelled = blockSize_ >= 8 && blockSize_ - 8 >= packedSize_;
    if (!stored && !modelled) return kCorruptBlock;
    // Straight into the caller's window when the whole block fits it.
    uint8_t* dest;
    const bool direct = outLen >= blockSize_ && outLen >= outBuf_.size();
    if (direct) {
      dest = out;
    } else {
      if (!Grow(outBuf_, blockSize_)) return kNoMemory;
      dest = outBuf_.data();
    }
    if (stored) {
      std::memcpy(dest, data, blockSize_);
    } else {
      if (!model_) {
        // Created at the first block that needs it and kept for the later ones.
        model_.reset(new (std::nothrow) AzoModel);
        if (!model_) return kNoMemory;
      }
      model_->Reset(dest, blockSize_);
      if (model_->DecodeBlock(data, packedSize_) != 0) return kCorruptBlock;
      // Rounded up to whole bytes: 3193 bits count as 400. A block that leaves whole bytes unread
      // is refused.
      const uint32_t consumed = (model_->range().bitsConsumed + 7) / 8;
      if (consumed != packedSize_) return kCorruptBlock;
    }
    // Runs after the whole block is decoded, because matches copy the unfiltered bytes; the next
    // block does not look back at these.
    if (x86_) X86Filter(dest, blockSize_);
    // Not before this point, since data may still point into the input being given up.
    Consume(in, inLen, packedSize_, inPlace);
    inBlock_ = false;
    if (direct) {
      out += blockSize_;
      outLen -= blockSize_;
    } else {
      outPos_ = 0;
      outFill_ = blockSize_;
      DeliverPending(out, outLen);
    }
  }
}

}  // namespace VrellZip
