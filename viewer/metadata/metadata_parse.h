#pragma once
// Filling an ExifInfo record: the file rows, and the container parse of bytes in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/metadata/file_reader.h"

namespace metadata {

struct ExifInfo;
struct MetaDump;

// The file rows of the record: file name, size text ("%.2f MB" / "%.2f KB"), modification
// time in the local zone and the format name from the extension. A plain file's size and
// time come from the file system; an archive entry ("archive::inner") and a file that cannot
// be queried take `sizeHint` (0: unknown) and no time.
void FillFileInfo(const std::wstring& path, std::uint64_t sizeHint, ExifInfo& info);
// The format name of a file name's extension ("JPEG" for "p.jpg"; the extension upper-cased
// when the table does not know it; empty without one). Touches no file.
std::wstring FormatNameFromExtension(const std::wstring& fileName);

// Container dispatch (JPEG, PNG, WebP, TIFF, ISO-BMFF, MRW, RAF) of bytes in memory and
// parse of EXIF and the image-generation parameters into the record; members for which
// nothing is found keep their value. False for a null buffer, fewer than 8 bytes, an
// unrecognised container or one whose reader gives false; sets `parsed` otherwise.
bool ParseImageMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& info);

// Everything the same dispatch finds, into `dump` (EXIF tag rows, XMP, ICC, text rows and a
// "parameters" row of generation text). `path` is the file's path, or empty for bytes
// without a file (an archive entry): only the ISO-BMFF and WebP readers use it, for boxes
// and chunks beyond the buffer. Answers the dump's `ok`.
bool ReadFullMetadata(const std::uint8_t* data, std::size_t size, const std::wstring& path, MetaDump& dump);

// The summary read of a file's head with its path, as the engine and the date sort do it:
// an ISO base media file through the ISO-BMFF reader and a WebP through its chunk walk, both
// reading what lies beyond the head from the file when the reader has a path; every other
// container through ParseImageMetadata. Answers `parsed` of the record.
bool ReadHeadMetadata(const FileReader& reader, ExifInfo& info);

// An ISO base media file: "ftyp" at bytes 4..7 and a first box size of 1 or at least 8.
bool LooksIsoBmff(const std::uint8_t* data, std::size_t size);
// A WebP: "RIFF", at least 16 bytes and "WEBP" at byte 8.
bool LooksWebp(const std::uint8_t* data, std::size_t size);

}  // namespace metadata
