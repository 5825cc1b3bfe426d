#pragma once
// The container walks of JPEG, PNG, WebP and Fujifilm RAF: each finds the EXIF block, and
// with the dialog's dump the XMP packets and the ICC profile, plus the texts that carry
// generation parameters, and hands pointers into the caller's buffer to their readers. A
// buffer may hold only the head of the file: anything past its end is absent, except for a
// WebP whose reader has the file's path.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/file_reader.h"

namespace metadata {

struct ExifInfo;
struct MetaDump;

// False when the buffer is shorter than 4 bytes or does not begin FF D8; otherwise walks the
// segments up to the start of scan, sets `parsed` and answers true.
bool ReadJpegMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump);

// False when the buffer is shorter than 20 bytes or lacks the PNG signature; otherwise walks
// the chunks up to IEND, resolves the generation sources, sets `parsed` and answers true.
bool ReadPngMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump);

// A RIFF WebP (at least 16 bytes, "WEBP" at byte 8): the chunk walk, then the comment
// post-step; sets `parsed` and answers true, EXIF chunk or not. Without a dump the walk ends
// after the first EXIF chunk; with one it visits every chunk (EXIF, "XMP ", ICCP). A chunk
// that runs past the memory bytes ends the walk, unless the reader has a path: then its
// payload is skipped, the next chunk headers and an EXIF chunk of at most kMaxWebpFileExif
// bytes are read from the file, at most kMaxWebpFileReads reads in all. False for any other
// buffer.
bool ReadWebpMetadata(const FileReader& reader, ExifInfo& out, MetaDump* dump);
inline constexpr std::size_t kMaxWebpFileExif = 524288;
inline constexpr int kMaxWebpFileReads = 64;

// A Fujifilm RAF ("FUJIFILMCCD-RAW ", at least 92 bytes) whose embedded JPEG (offset at byte
// 84 above 91, length at byte 88 above 7) starts in the buffer with FF D8: that JPEG walked
// as far as both its length and the buffer reach. False when it is not such a file.
bool ReadRafMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump);

// The most ICC_PROFILE segments a JPEG walk keeps, and the largest profile it joins.
inline constexpr std::size_t kMaxIccChunks = 64;
inline constexpr std::size_t kMaxIccBytes = 8u << 20;

}  // namespace metadata
