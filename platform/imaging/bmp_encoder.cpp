// BMP: a 24-bit bottom-up file, every row padded to a multiple of four bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/encode_sink.h"
#include "platform/imaging/image_encode.h"

namespace plat::imaging {
namespace {
void Le(std::vector<uint8_t>& o, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

// Returns an empty string on success, "encode" for input refused before a byte is written, and
// "write" when the descriptor fails, possibly after part of the file.
std::string EncodeBmp(int fd, const EncodePixels& px) {
  if (!px.data || px.width == 0 || px.height == 0 || px.channels != 3) return "encode";
  // Rounds up to a multiple of 4: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
  const uint64_t rowBytes = (uint64_t(px.width) * 3 + 3) & ~uint64_t(3);
  const uint64_t imageBytes = rowBytes * px.height;
  // The header holds the file size in 32 bits and the sides as signed values; the positive height
  // is what marks the rows as bottom-up.
  if (imageBytes + 54 > 0xFFFFFFFFull || px.width > 0x7FFFFFFF || px.height > 0x7FFFFFFF) return "encode";
  std::vector<uint8_t> head(54, 0);
  head[0] = 'B';
  head[1] = 'M';
  Le(head, 2, uint32_t(imageBytes + 54), 4);
  Le(head, 10, 54, 4);
  Le(head, 14, 40, 4);
  Le(head, 18, px.width, 4);
  Le(head, 22, px.height, 4);
  Le(head, 26, 1, 2);
  Le(head, 28, 24, 2);
  Le(head, 34, uint32_t(imageBytes), 4);
  Le(head, 38, 2835, 4);  // 72 dpi
  Le(head, 42, 2835, 4);
  if (!detail::WriteFully(fd, head.data(), head.size())) return "write";
  // Rows are gathered into pieces of about 1 MiB, bottom row first.
  const size_t rowsPerPiece = std::max<size_t>(1, (1u << 20) / rowBytes);
  // Zeroed once: the copies below touch pixel bytes alone, so the padding stays 0 when the buffer
  // is reused.
  std::vector<uint8_t> piece(rowsPerPiece * rowBytes, 0);
  uint32_t y = px.height;
  while (y > 0) {
    size_t n = 0;
    for (; n < rowsPerPiece && y > 0; ++n) {
      --y;
      std::memcpy(piece.data() + n * rowBytes, px.data + size_t(y) * px.stride, size_t(px.width) * 3);
    }
    if (!detail::WriteFully(fd, piece.data(), n * rowBytes)) return "write";
  }
  return {};
}

}  // namespace plat::imaging
