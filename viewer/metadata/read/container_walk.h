#pragma once
// The JPEG segment walk and the PNG chunk walk: each finds the EXIF block, and with the
// dialog's dump the XMP packets and the ICC profile, plus the texts that carry generation
// parameters, and hands pointers into the caller's buffer to their readers. A buffer may hold
// only the head of the file: anything past its end is absent.
#include <cstddef>
#include <cstdint>

struct ExifInfo;
struct MetaDump;

namespace meta {

// False when the buffer is shorter than 4 bytes or does not begin FF D8; otherwise walks the
// segments up to the start of scan, sets `parsed` and answers true.
bool ReadJpegMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump);

// False when the buffer is shorter than 20 bytes or lacks the PNG signature; otherwise walks
// the chunks up to IEND, resolves the generation sources, sets `parsed` and answers true.
bool ReadPngMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump);

// The most ICC_PROFILE segments a JPEG walk keeps, and the largest profile it joins.
inline constexpr std::size_t kMaxIccChunks = 64;
inline constexpr std::size_t kMaxIccBytes = 8u << 20;

}  // namespace meta
