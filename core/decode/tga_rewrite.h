#pragma once
// TGA files put into the one form FreeImage's TARGA reader takes safely: uncompressed
// pixels it can read line by line. Its run-length reader trusts the packets' counts (a run
// past the picture's end writes past its bitmap, since the guard it has misses the rows'
// padding) and sizes its read cache from the file's average row length (a highly
// compressed file gets a cache smaller than one pixel, read past its end); and it has no
// form for 16-bit grey. Such files are rewritten here and only the rewrite reaches it.
#include <cstdint>
#include <vector>

namespace vrellcore {

// false: the header cannot be read, pixels are missing, or a run-length packet reaches
// past the picture's last pixel. true with `out` empty: the file goes to FreeImage as it
// is. true with `out` filled: FreeImage reads `out` instead, an uncompressed TGA of the
// same picture and origin (without its ID field and footer, which carry no pixels).
bool RewriteTgaForFreeImage(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);

// The pixels a TGA file is expanded to, per pixel, for the library: 16-bit grey becomes
// 32-bit BGRA; every other depth keeps its bytes.
uint32_t TgaLibraryBytesPerPixel(uint32_t type, uint32_t depth);

}  // namespace vrellcore
