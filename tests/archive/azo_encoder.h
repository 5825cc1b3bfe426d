#pragma once
// An AZO encoder for the tests, written beside the decoder from the same block model
// (range coder, flag and tree models, the two literal models, distances, lengths and
// repeats). There is no other AZO writer to compare with: round trips through it show
// that the decoder agrees with this reading of the model, not with a third party.
#include <cstdint>
#include <string>

namespace azotest {

struct EncodeStats {
  uint64_t literals = 0;
  uint64_t matches = 0;
  uint64_t repeats = 0;
  uint64_t modelledBlocks = 0;
  uint64_t storedBlocks = 0;
};

// The compressed bytes of one modelled block of data (not empty).
std::string EncodeBlock(const std::string& data, EncodeStats* stats = nullptr);

// A block header: sizes and their XOR, big-endian.
std::string BlockHeader(uint32_t size, uint32_t packed);

// A whole stream: header (x86 flag), data in blocks of at most blockSize bytes (modelled
// when that saves at least 8 bytes, stored otherwise, or always stored), end header.
std::string EncodeStream(const std::string& data, uint32_t blockSize, bool x86 = false, bool modelled = true,
                         EncodeStats* stats = nullptr);

}  // namespace azotest
