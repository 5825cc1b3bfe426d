#pragma once
// The BPG container: its header, extension data and compact HEVC headers, the HEVC
// parameter sets rebuilt from them, and the split of the coded data into colour and alpha
// NAL units.
#include <cstdint>
#include <vector>

namespace vrellcore {

// The fields of one compact HEVC header (the colour or the alpha stream).
struct BpgHevcHeader {
  uint32_t log2MinCbMinus3 = 0;
  uint32_t log2DiffMaxMinCb = 0;
  uint32_t log2MinTbMinus2 = 0;
  uint32_t log2DiffMaxMinTb = 0;
  uint32_t maxTransformHierarchyDepthIntra = 0;
  bool sao = false;
  bool pcm = false;
  uint32_t pcmBitDepthLumaMinus1 = 0;
  uint32_t pcmBitDepthChromaMinus1 = 0;
  uint32_t log2MinPcmCbMinus3 = 0;
  uint32_t log2DiffMaxMinPcmCb = 0;
  bool pcmLoopFilterDisabled = false;
  bool strongIntraSmoothing = false;
  bool spsExtension = false;
  bool rangeExtension = false;
  uint8_t rangeExtensionFlags = 0;  // the nine range-extension flags, first in bit 8
  uint16_t rangeFlags = 0;
};

struct BpgHeader {
  uint32_t pixelFormat = 0;  // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4, 4 4:2:0 and 5 4:2:2 (other chroma siting)
  bool alpha1 = false;
  bool alpha2 = false;
  uint32_t bitDepth = 8;
  uint32_t colorSpace = 0;  // 0 YCbCr BT.601, 1 RGB, 2 YCgCo, 3 BT.709, 4 and 5 BT.2020
  bool limitedRange = false;
  bool animation = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> icc;  // extension tag 2
  bool hasAlpha() const { return alpha1; }  // alpha2 alone marks a CMYK-style fourth plane
  bool premultipliedAlpha() const { return alpha1 && alpha2; }
  BpgHevcHeader colour;
  BpgHevcHeader alpha;
  const uint8_t* data = nullptr;  // the HEVC NAL units (start-code separated)
  uint64_t dataSize = 0;
};

// Reads the container; false when it is not a BPG file or is malformed.
bool ParseBpgHeader(const uint8_t* data, uint64_t size, BpgHeader& out);

// VPS, SPS and PPS (each a NAL unit with its two-byte header, emulation-protected) for a
// stream of the given size, chroma format (0..3) and bit depth.
std::vector<std::vector<uint8_t>> BuildBpgParameterSets(const BpgHevcHeader& h, uint32_t width, uint32_t height,
                                                        uint32_t chromaFormat, uint32_t bitDepth);

// The NAL units of the coded data (start codes removed), with nuh_layer_id of each.
struct BpgNal {
  const uint8_t* data;
  uint64_t size;
  uint32_t layer;
};
std::vector<BpgNal> SplitBpgNals(const uint8_t* data, uint64_t size);

}  // namespace vrellcore
