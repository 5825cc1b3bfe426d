#pragma once
// The header of a JPEG as the DC-only 1/8 reader (jpeg_dc_decode.h) takes it: its Huffman
// tables with a look-up of their first bits, its quantisation tables, the frame's
// components with the size libjpeg gives each one's blocks at 1/8, and the scan's MCU.
#include <cstddef>
#include <cstdint>

namespace vrellcore {

constexpr int kJpegDcLookBits = 10;
constexpr int kJpegDcMaxBlocksPerMcu = 10;

// Zigzag order to natural order; libjpeg sends k past 63 (damaged data) to 63.
constexpr uint8_t kJpegNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// One Huffman table as canonical codes (for codes longer than the look-up) and a look-up of
// the first kJpegDcLookBits bits.
struct JpegDcHuffman {
  bool defined = false;
  int32_t maxCode[18] = {};
  int32_t valOffset[18] = {};
  uint8_t values[256] = {};
  // Code length | symbol << 8 (0: the code is longer than the look-up or invalid).
  uint16_t dcLook[1 << kJpegDcLookBits] = {};
  // AC: bits the code and its magnitude take, and how far k moves (0 at the end of block).
  uint8_t acAdvance[1 << kJpegDcLookBits] = {};
  uint8_t acStep[1 << kJpegDcLookBits] = {};
};

struct JpegDcCoder {
  const JpegDcHuffman* dc = nullptr;
  const JpegDcHuffman* ac = nullptr;
  // For a component libjpeg reduces to 2 x 2 samples a block (chroma of 4:2:0), its
  // quantisation table in natural order: the AC terms of that reduced IDCT are read too.
  const int16_t* quant = nullptr;
};


struct JpegDcComponent {
  int id = 0;
  int h = 1, v = 1;
  int quant = 0;
  // Samples a block gives at 1/8: libjpeg scales a subsampled component's IDCT up while
  // that spares upsampling (the chroma of 4:2:0 gets 2 x 2).
  int scaled = 1;
};

struct JpegDcFrame {
  uint32_t width = 0, height = 0;
  int count = 0;
  JpegDcComponent comps[3];
  int hMax = 1, vMax = 1;
  int16_t quant[4][64] = {};  // natural order
  bool quantDefined[4] = {};
  bool anyTwoByTwo = false;
  JpegDcHuffman dcTables[4], acTables[4];
  uint32_t restartInterval = 0;
  bool jfif = false, adobe = false;
  int adobeTransform = -1;
  // The scan: frame component of each slot of an MCU, and its block offset in the MCU.
  int slots = 0;
  int slotComp[kJpegDcMaxBlocksPerMcu] = {};
  int slotDx[kJpegDcMaxBlocksPerMcu] = {}, slotDy[kJpegDcMaxBlocksPerMcu] = {};
  JpegDcCoder slotCoder[kJpegDcMaxBlocksPerMcu] = {};
  // The blocks of 2 x 2 components an MCU has, and before each slot.
  int twoByTwoSlots = 0;
  int twoByTwoBefore[kJpegDcMaxBlocksPerMcu + 1] = {};
  // Where block `b`'s AC terms (or the next ones after it) sit among all blocks' terms.
  uint64_t TermsOrdinal(uint64_t b) const {
    const uint64_t s = static_cast<uint64_t>(slots);
    return b / s * static_cast<uint64_t>(twoByTwoSlots) + static_cast<uint64_t>(twoByTwoBefore[b % s]);
  }
  uint32_t mcusX = 0, mcusY = 0;
  // Samples per row and rows of each component's plane (`scaled` x `scaled` a block).
  uint32_t planeW[3] = {}, planeH[3] = {};
  size_t scanStart = 0;  // first byte of the entropy data
};

// The markers from SOI up to the first scan's entropy data; false for anything this reader
// leaves to libjpeg (another process or precision, RGB or CMYK, sampling libjpeg cannot
// upsample or reduces to 4 x 4, a table it would refuse, an unknown marker, a short segment).
bool ReadJpegDcFrame(const uint8_t* data, size_t size, JpegDcFrame& f);

}  // namespace vrellcore
