#pragma once
// Reading capture dates from image metadata.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/metadata/file_reader.h"

namespace metadata {

struct ExifInfo;
struct MetaDump;

// Capture date of the image whose first bytes are given, as a FILETIME-scaled wall-clock
// value (no time-zone conversion). Sets *out to 0 first; false when none can be read.
bool ReadDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out);

// The date taken of a filled record: the first non-empty text among dateTimeOriginal,
// dateTimeDigitized and dateTime, parsed; a text that does not parse ends the search.
// Sets *out to 0 first.
bool DateTakenFromInfo(const ExifInfo& info, std::uint64_t* out);

// Walks the top-level boxes of an ISO base media file (HEIF, AVIF, CR3) and reads its EXIF
// block into `out` (and `dump`); boxes beyond the memory bytes come from the file when the
// reader has a path. With `tiff`, the TIFF bytes of a HEIF Exif item are copied there. False
// when the first box is not "ftyp" or the walk cannot reach a `meta` (or CR3 `moov`) box.
bool ReadIsoBmffExif(const FileReader& reader, ExifInfo& out, MetaDump* dump = nullptr,
                     std::vector<std::uint8_t>* tiff = nullptr);

// "YYYY:MM:DD HH:MM:SS" and similar texts to a FILETIME-scaled value, no time-zone
// conversion. False for a zero result or a field out of range.
bool ParseDateTime(const std::wstring& text, std::uint64_t* fileTime);

}  // namespace metadata
