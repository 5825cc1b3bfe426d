#pragma once
// Small files that declare vast pictures, made byte by byte (and with the codec
// libraries' encoders for the payloads): the fixtures of the budget tests and of the
// attack benchmark.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace attackfiles {

using Bytes = std::vector<uint8_t>;

// A BMP with a 40-byte info header declaring w x h (bottom-up) and the given pixel bytes.
Bytes Bmp(uint32_t w, uint32_t h, uint16_t bpp, uint32_t compression, const Bytes& palette, const Bytes& pixels);
// frames 1 x 1 frames on a w x h logical screen (two colours, no local maps).
Bytes ManyFrameGif(uint16_t w, uint16_t h, int frames);
// A little-endian TIFF of 8-bit grey with one deflate strip declared for all h rows
// whose data holds the given rows.
Bytes DeflateTiff(uint32_t w, uint32_t h, const Bytes& rows);
// A little-endian TIFF of 8-bit grey, w x h in deflate strips of `block` rows, or tiles of
// block x block, that all point at the one compressed block of a single grey level (a few
// KB for any size).
Bytes SharedBlockTiff(uint32_t w, uint32_t h, uint32_t block, bool tiled);
// A progressive 16 x 16 JPEG whose frame header declares w x h, with extra copies of its
// last scan header (scans without data) before the end.
Bytes VastProgressiveJpeg(uint16_t w, uint16_t h, int emptyScans);
// An animated WebP: a canvas of w x h with one lossless 1 x 1 frame at its origin.
Bytes VastAnimatedWebp(uint32_t w, uint32_t h);
// A PNG of w x h (colour type 0 grey or 6 RGBA, 8 bits, interlaced or not) whose one IDAT
// holds the zlib stream of the given filtered rows, however few.
Bytes Png(uint32_t w, uint32_t h, uint8_t colorType, bool interlaced, const Bytes& filteredRows);
// A GIF whose one interlaced frame of colour 1 fills a w x h screen, cut after the first
// keepBytes bytes of its image data (and ended there).
Bytes CutInterlacedGif(uint16_t w, uint16_t h, size_t keepBytes);

// A PSD of w x h, 8 bits a channel, whose run-length merged image gives every channel
// one value (runs of 128 and a last shorter one per row).
Bytes FlatRlePsd(uint32_t w, uint32_t h, uint16_t channels);
// A Radiance file of w x h (8..32767 wide) in run-length scan lines of one colour.
Bytes FlatRleRadiance(uint32_t w, uint32_t h);

}  // namespace attackfiles
