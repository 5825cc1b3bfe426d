#pragma once
// HEIC files written with libheif's encoder, with an nclx colour box when asked (the
// command-line encoder of this version leaves it out), and Apple HDR photos spliced from them.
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
  Bytes icc;  // a 'prof' colour box when not empty
};
// Empty when the encoder fails. dir is a folder for the temporary file.
Bytes EncodeHeic(const HeicSpec& spec, const std::string& dir);

// Where an Apple HEIC keeps its gain-map headroom.
struct AppleHeadroom {
  std::string auxXmp, primaryXmp;
  bool makerNote = false;  // tags 33 = 1, 48 = 0: headroom 8
};
// An Apple HDR photo: a grey 8-bit 128 x 64 primary of the given value, a 64 x 64 gain-map
// auxiliary image whose every code is 255, and the headroom where asked (with alpha: an alpha
// auxiliary image of 50 %); the coded images come from libheif's encoder and are spliced into
// one file; icc, when given, is the primary's profile. Empty when the encoder fails.
Bytes AppleHeic(const std::string& dir, const AppleHeadroom& where, uint16_t grey = 200, bool alpha = false,
                const Bytes& icc = {});
}  // namespace heiffix
