#pragma once
// What a thumbnail is made of: a plain image decoded through the thumbnail build of the core
// (a PSD straight from its file), or an archive's cover, the image entry that comes first in
// natural order (a tar read in place, any other archive through VrellZipLib).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/decode/image_data.h"

namespace vrellshell {

// The image types that may be a cover, compared with an entry's lower-case extension.
inline constexpr const wchar_t* kCoverExtensions[] = {L"jpg", L"jpeg", L"jpe", L"png", L"gif",
                                                      L"bmp", L"webp", L"avif", L"jxl", L"tga"};
bool IsCoverExtension(std::wstring_view ext);

// The lower-case text after the last '.' when that dot follows the last '\' or '/'; else empty.
std::wstring ExtensionOf(std::wstring_view name);

// ZIP ("PK" 3/5/7), RAR, 7z or ustar signature, or the extension cbt or tar.
bool IsArchiveData(const uint8_t* data, size_t size, const std::wstring& extension);
bool HasTarSignature(const uint8_t* data, size_t size);
// The ZIP, RAR or 7z signature (the archives read through VrellZipLib).
bool HasArchiveSignature(const uint8_t* data, size_t size);

// The PSD/PSB signature "8BPS".
bool HasPsdSignature(const uint8_t* data, size_t size);
// A PSD's thumbnail read from its file at `path` (the OS's bytes) and reduced while it is
// read, whatever the canvas; a kind that reader leaves is decoded from the whole file when it
// is shorter than wholeLimit bytes.
bool PsdFileThumbnail(const std::string& path, uint32_t side, const std::wstring& extension, uint64_t wholeLimit,
                      vrellcore::ImageData& out);

bool DecodeThumbnail(const uint8_t* data, size_t size, uint32_t side, const std::wstring& extension, bool archive,
                     vrellcore::ImageData& out);
bool TarCover(const uint8_t* data, size_t size, uint32_t side, vrellcore::ImageData& out);
bool ArchiveCover(const uint8_t* data, size_t size, uint32_t side, vrellcore::ImageData& out);
// The same cover read from the archive file at `path` (the OS's bytes).
bool ArchiveFileCover(const std::string& path, uint32_t side, vrellcore::ImageData& out);

}  // namespace vrellshell
