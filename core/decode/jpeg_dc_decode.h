#pragma once
// A JPEG decoded at an eighth of its size from the DC coefficients alone, its Huffman
// decoding split over the band pool: the call stays synchronous, the entropy data is read in
// pieces at once. Each block gives one pixel, clamp(DC x q0 / 8 + 128) as libjpeg's 1/8
// scaling makes it; a chroma component is spread over the luma blocks it covers, so luma and
// every chroma component that libjpeg also takes from its DC alone (all but the 2 x 2 blocks
// of 4:2:0-like sampling) come out as libjpeg's.
//
// Pieces of entropy data between restart markers are decoded speculatively: a piece's decoder
// starts at its first bit as the first block of an MCU and notes where each block starts (bit,
// place in the MCU); the decoder of the piece before it reads on past its end until it meets
// one of those starts, after which the piece's own notes are the true ones. Without a meeting
// it keeps reading, which is the serial decode; the result is exact either way.
#include <cstddef>
#include <cstdint>

#include "core/decode/cancel.h"

namespace vrellcore {

enum class JpegDcPixels {
  Bgra,       // B, G, R, 255
  YCbCrFull,  // Y, Cb, Cr, 255 after upsampling, before the colour conversion
};

// Decodes `data` into `out` (width x height pixels of 4 bytes, rows of width * 4 bytes) with
// width = ceil(W / 8), height = ceil(H / 8). Only a baseline or extended sequential Huffman
// JPEG of 8-bit samples in one scan, grey or YCbCr with sampling ratios libjpeg upsamples,
// ending at its EOI; false for anything else and for any damage (the caller then decodes
// with libjpeg), for a cancel, and when the working memory would pass `memoryLimit`.
bool DecodeJpegDcEighth(const uint8_t* data, size_t size, int width, int height, uint8_t* out, uint64_t memoryLimit,
                        const CancelToken* cancel, JpegDcPixels pixels = JpegDcPixels::Bgra);

// Bytes of entropy data per piece (0: the size rule, a few pieces per pool thread).
void SetJpegDcPieceBytesForTesting(size_t bytes);

// What the last decode on this thread did, for tests: pieces decoded speculatively, and of
// the readers that ran on past a piece's end, how many met the next piece's notes.
struct JpegDcStats {
  size_t pieces = 0;
  size_t speculative = 0;
  size_t synced = 0;
};
JpegDcStats LastJpegDcStats();

}  // namespace vrellcore
