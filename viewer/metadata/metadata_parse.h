#pragma once
// Filling an ExifInfo record: the file rows, and the container parse of bytes in memory.
#include <cstddef>
#include <cstdint>
#include <string>

struct ExifInfo;

namespace meta {

// The file rows of the record: file name, size text ("%.2f MB" / "%.2f KB"), modification
// time in the local zone and the format name from the extension. A plain file's size and
// time come from the file system; an archive entry ("archive::inner") and a file that cannot
// be queried take `sizeHint` (0: unknown) and no time.
void FillFileInfo(const std::wstring& path, std::uint64_t sizeHint, ExifInfo& info);

// Container dispatch (JPEG, PNG, WebP, TIFF, ISO-BMFF) and parse of EXIF, XMP and the
// image-generation parameters into the record; sets `parsed` when the container was
// recognised.
bool ParseImageMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& info);

}  // namespace meta
