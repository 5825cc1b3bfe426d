#pragma once
// The image data of a plain 8-bit RGB or RGBA PNG read from the buffered file stream and
// inflated into its filtered scanlines, one at a time, and the filter undone apart from the
// inflate. The two halves run on different threads in the streamed decode: the inflate is
// the one step of a PNG decode that cannot be split, and everything else runs beside it.
//
// The rules are those of the library decode: a chunk's CRC must hold (the stream hands out
// only critical chunks and tRNS), the chunks before the image data may be IHDR and PLTE
// only, the image data is one run of IDAT chunks, the zlib stream and its checksum must be
// whole, and every scanline must be there with a filter type of 0 to 4.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrellcore {

class PngFileStream;

class PngScanlines {
 public:
  // lineBytes: the filter byte and the row's samples.
  PngScanlines(PngFileStream& stream, size_t lineBytes);
  ~PngScanlines();
  PngScanlines(const PngScanlines&) = delete;
  PngScanlines& operator=(const PngScanlines&) = delete;

  // Reads the signature and the chunks up to the first image data.
  bool Begin();
  // Inflates the next filtered scanline into line (lineBytes).
  bool Next(uint8_t* line);
  // After the last scanline: the zlib stream ends within the image data and its checksum
  // holds.
  bool End();

 private:
  bool ReadChunkHead();     // the next chunk's length and type into len_, type_
  bool CheckWholeChunk();   // reads a non-IDAT chunk's data and checks its CRC
  bool FillInput();         // the next piece of image data, moving to the next IDAT as needed
  bool Inflate(uint8_t* dest, size_t bytes, bool toEnd);

  PngFileStream& stream_;
  size_t lineBytes_;
  z_stream z_{};
  bool zOpen_ = false, zEnded_ = false;
  std::vector<uint8_t> in_;
  uint32_t len_ = 0;
  char type_[4] = {};
  uint32_t left_ = 0;  // image data of the current IDAT not yet read
  uint32_t crc_ = 0;   // of the current IDAT so far
  bool inData_ = false;
};

// Undoes the filter of one scanline: line is the filter byte and `bytes` samples, prev the
// row above unfiltered (null for the first row), out the row unfiltered. False for a
// filter type above 4.
bool UnfilterScanline(const uint8_t* line, const uint8_t* prev, uint8_t* out, size_t bytes, unsigned bpp);

}  // namespace vrellcore
