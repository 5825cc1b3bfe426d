#pragma once
// Whether a PNG's compressed image data can hold all the rows its header declares.
#include <cstddef>
#include <cstdint>

namespace plat::imaging {

// Deflate yields at most 258 bytes per two bits (a length-258 match of one-bit codes).
constexpr uint64_t kDeflateMaxRatio = 1032;

// False when the IDAT chunks present in the data (a cut-off last chunk counts what is
// there) are too few bytes to inflate into the filtered rows the IHDR declares, so the
// file is cut short or damaged and its decode would fail at the end of the data. Such a
// file is refused before its picture is allocated. True when the data can hold the
// rows, or when it has no readable IHDR (the decoder then fails on its own).
bool PngDataCanFillRows(const uint8_t* data, size_t size);

}  // namespace plat::imaging
