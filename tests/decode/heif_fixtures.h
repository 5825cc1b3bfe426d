#pragma once
// HEIC files written with libheif's encoder, with an nclx colour box when asked (the
// command-line encoder of this version leaves it out).
#include <cstdint>
#include <string>
#include <vector>

namespace heiffix {
using Bytes = std::vector<uint8_t>;
struct HeicSpec {
  uint32_t width = 0, height = 0;
  int bits = 8;          // 8: interleaved 8-bit samples; 10 or 12: 16-bit little-endian samples
  bool alpha = false;
  uint16_t rgba[4] = {0, 0, 0, 255};  // every pixel, in the sample range of bits
  int primaries = 0, transfer = 0, matrix = 0;  // nclx box when transfer is non-zero
  bool lossless = false;
};
// Empty when the encoder fails. dir is a folder for the temporary file.
Bytes EncodeHeic(const HeicSpec& spec, const std::string& dir);
}  // namespace heiffix
