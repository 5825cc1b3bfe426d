#pragma once
// AZO streams (method 3 of EGG archives), decompressed incrementally like a zlib
// inflate stream: a 2-byte header, then independent blocks (stored, or coded with the
// block model), each optionally passed through the x86 branch filter, ended by a block
// header with a size of 0. Numbers are big-endian.
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/readers/azo_model.h"

namespace VrellZip {

class AzoStream {
 public:
  static constexpr int kEnd = 1;
  static constexpr int kMore = 0;
  static constexpr int kCorruptBlock = -4;
  static constexpr int kBadHeader = -5;
  static constexpr int kBadBlockHeader = -6;
  static constexpr int kNoMemory = -8;

  AzoStream() = default;
  ~AzoStream() { Release(); }
  AzoStream(const AzoStream&) = delete;
  AzoStream& operator=(const AzoStream&) = delete;

  // Consumes from in and produces into out what it can: in advances and inLen drops by
  // the bytes consumed, out and outLen by the bytes produced. 1: the end was read and
  // everything delivered; 0: more input or more room is needed; negative: a failure
  // (the stream is then not used again).
  int Decompress(const uint8_t*& in, uint32_t& inLen, uint8_t*& out, uint32_t& outLen);
  // Frees the model and both staging buffers.
  void Release();
  void ReleaseBuffers();

  // The x86 filter over one decoded block: absolute call and jump targets back to
  // relative ones, positions counted from the block's start.
  static void X86Filter(uint8_t* data, uint32_t size);

 private:
  // count contiguous input bytes (in place or staged), or null when more are needed;
  // inPlace tells where they are for Consume.
  const uint8_t* Gather(const uint8_t*& in, uint32_t& inLen, uint32_t count, bool& inPlace);
  void Consume(const uint8_t*& in, uint32_t& inLen, uint32_t count, bool inPlace);
  void DeliverPending(uint8_t*& out, uint32_t& outLen);
  bool Grow(std::vector<uint8_t>& buffer, uint32_t size);

  // Input staging: a header or block whose bytes came over several calls.
  std::vector<uint8_t> inBuf_;
  uint32_t inStart_ = 0, inEnd_ = 0;
  // Output staging: a decoded block that did not fit the caller's window.
  std::vector<uint8_t> outBuf_;
  uint32_t outPos_ = 0, outFill_ = 0;
  uint32_t blockSize_ = 0, packedSize_ = 0;
  std::unique_ptr<AzoModel> model_;
  bool headerRead_ = false, ended_ = false, x86_ = false, inBlock_ = false;
  bool noMemory_ = false;  // a staging buffer could not grow
};

}  // namespace VrellZip
