/*
 * Walks the chunks of a PNG up to and through its image data, inflates that data one filtered
 * scanline at a time, and separately undoes the scanline filters. Begin must succeed before Next
 * is called for each row, and End follows the last row. Both pull compressed bytes through
 * Inflate, which calls FillInput whenever zlib has used up its input, so a row may span pieces or
 * chunks. UnfilterScanline shares no state with the reader and can run on another thread.
 */
#include "core/decode/png_scanlines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/decode/png_stream.h"

namespace vrellcore {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Image data is read and inflated in pieces of this size.
constexpr size_t kInPiece = 65536;
// The largest chunk length a PNG allows.
constexpr uint32_t kChunkMost = 0x7FFFFFFFu;

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

bool Is(const char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

PngScanlines::PngScanlines(PngFileStream& stream, size_t lineBytes) : stream_(stream), lineBytes_(lineBytes) {}

PngScanlines::~PngScanlines() {
  if (zOpen_) inflateEnd(&z_);
}

bool PngScanlines::ReadChunkHead() {
  uint8_t h[8];
  if (!stream_.Read(h, 8)) return false;
  len_ = Be32(h);
  std::memcpy(type_, h + 4, 4);
  return len_ <= kChunkMost;
}

// The CRC covers the type and the data but not the length, so it starts from type_ and then takes
// the data in pieces that are dropped once counted.
bool PngScanlines::CheckWholeChunk() {
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_), 4));
  uint8_t piece[4096];
  for (uint32_t left = len_; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, sizeof piece);
    if (!stream_.Read(piece, n)) return false;
    crc = static_cast<uint32_t>(crc32(crc, piece, n));
    left -= n;
  }
  uint8_t stored[4];
  return stream_.Read(stored, 4) && Be32(stored) == crc;
}

bool PngScanlines::Begin() {
  uint8_t sig[8];
  if (!stream_.Read(sig, 8) || std::memcmp(sig, kSignature, 8) != 0) return false;
  in_.resize(kInPiece);
  if (inflateInit(&z_) != Z_OK) return false;
  // The destructor calls inflateEnd only when this is set, so an earlier failure leaves nothing to
  // close.
  zOpen_ = true;
  bool palette = false;
  for (bool first = true;; first = false) {
    if (!ReadChunkHead()) return false;
    // One test refuses both a first chunk that is not IHDR and a later chunk that is.
    if (first != Is(type_, "IHDR")) return false;
    if (Is(type_, "IDAT")) break;
    // Before the image data only the header and one suggested palette may stand here.
    if (Is(type_, "IHDR")) {
      if (len_ != 13) return false;
    } else if (Is(type_, "PLTE")) {
      if (palette || len_ == 0 || len_ % 3 != 0 || len_ / 3 > 256) return false;
      palette = true;
    } else {
      return false;
    }
    if (!CheckWholeChunk()) return false;
  }
  inData_ = true;
  left_ = len_;
  crc_ = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_), 4));
  return true;
}

bool PngScanlines::FillInput() {
  // A loop, because an IDAT may be empty: each finished chunk has its CRC checked before the next
  // header is read. in_ is overwritten below, so this may run only once zlib has no input left.
  while (left_ == 0) {
    if (!inData_) return false;
    uint8_t stored[4];
    if (!stream_.Read(stored, 4) || Be32(stored) != crc_) return false;
    if (!ReadChunkHead()) return false;
    if (!Is(type_, "IDAT")) {
      // The image data has ended; what follows is not read.
      inData_ = false;
      return false;
    }
    left_ = len_;
    crc_ = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_), 4));
  }
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left_, in_.size()));
  if (!stream_.Read(in_.data(), n)) return false;
  crc_ = static_cast<uint32_t>(crc32(crc_, in_.data(), n));
  left_ -= n;
  z_.next_in = in_.data();
  z_.avail_in = n;
  return true;
}

// With toEnd false, dest must be filled completely. With toEnd true, the stream must close without
// writing a byte to dest.
bool PngScanlines::Inflate(uint8_t* dest, size_t bytes, bool toEnd) {
  z_.next_out = dest;
  z_.avail_out = static_cast<uInt>(bytes);
  while (z_.avail_out > 0) {
    if (z_.avail_in == 0 && !FillInput()) return false;
    const int r = inflate(&z_, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      zEnded_ = true;
      // Closing before the rows are whole means short image data; closing while looking
      // for the end, with nothing more given out, is the clean end.
      return toEnd ? z_.avail_out == bytes : z_.avail_out == 0;
    }
    if (r != Z_OK) return false;
  }
  // Looking for the end, a byte came out: more image data than the rows hold.
  return !toEnd;
}

bool PngScanlines::Next(uint8_t* line) { return !zEnded_ && Inflate(line, lineBytes_, false); }

bool PngScanlines::End() {
  // If the last row filled its buffer before zlib reported the end, inflate still has to run on to
  // reach the checksum, and it needs room for a byte that must not come.
  uint8_t spare[1];
  if (!zEnded_ && !Inflate(spare, sizeof spare, true)) return false;
  if (!zEnded_) return false;
  // The rest of the last chunk of image data, and its CRC.
  while (inData_ && left_ > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left_, in_.size()));
    if (!stream_.Read(in_.data(), n)) return false;
    crc_ = static_cast<uint32_t>(crc32(crc_, in_.data(), n));
    left_ -= n;
  }
  if (!inData_) return true;
  uint8_t stored[4];
  return stream_.Read(stored, 4) && Be32(stored) == crc_;
}

bool UnfilterScanline(const uint8_t* line, const uint8_t* prev, uint8_t* out, size_t bytes, unsigned bpp) {
  const uint8_t type = line[0];
  const uint8_t* in = line + 1;
  switch (type) {
    case 0:
      std::memcpy(out, in, bytes);
      return true;
    case 1:
      // Sums wrap at 256: a stored 250 with 10 to its left gives 4. The first bpp bytes have no
      // left neighbour and count it as 0.
      for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(in[i] + (i >= bpp ? out[i - bpp] : 0));
      return true;
    case 2:
      if (!prev) {
        std::memcpy(out, in, bytes);
        return true;
      }
      for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(in[i] + prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bytes; ++i) {
        const unsigned left = i >= bpp ? out[i - bpp] : 0, up = prev ? prev[i] : 0;
        // The sum is halved at full width: left 200 and up 101 give 301, then 150.
        out[i] = static_cast<uint8_t>(in[i] + ((left + up) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < bytes; ++i) {
        const int a = i >= bpp ? out[i - bpp] : 0, b = prev ? prev[i] : 0, c = prev && i >= bpp ? prev[i - bpp] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Ties go to a, then b. With a 50, b 60 and c 40, p is 70 and the distances are 20, 10 and
        // 30, so b is the prediction.
        const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = static_cast<uint8_t>(in[i] + pred);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace vrellcore
