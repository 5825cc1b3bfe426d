#pragma once
// Filling an ExifInfo record: the file rows, and the container parse of bytes in memory.
#include <cstddef>
#include <cstdint>
#include <string>

struct ExifInfo;

namespace meta {

// The file rows of the record: file name, size text ("%.2f MB" / "%.2f KB"; size 0: the
// file's own size), modification time text and the format name from the extension.
void FillFileInfo(const std::wstring& path, std::uint64_t size, ExifInfo& info);

// Container dispatch (JPEG, PNG, WebP, TIFF, ISO-BMFF) and parse of EXIF, XMP and the
// image-generation parameters into the record; sets `parsed` when the container was
// recognised.
bool ParseImageMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& info);

}  // namespace meta
