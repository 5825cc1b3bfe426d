#pragma once
// Reading capture dates from image metadata.
#include <cstddef>
#include <cstdint>
#include <string>

struct ExifInfo;

namespace meta {

// A head of an ISO base media file (HEIF, AVIF, CR3); ranges beyond the head are read
// from the file at `path` when it is not null, and are unavailable otherwise.
struct IsoBmffSource {
  const std::uint8_t* head = nullptr;
  std::size_t headLength = 0;
  const wchar_t* path = nullptr;
};

// Capture date of the image whose first bytes are given, as a FILETIME-scaled wall-clock
// value (no time-zone conversion). Sets *out to 0 first; false when none can be read.
bool ReadDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out);

// Locates and parses the Exif item of an ISO base media file into info.
bool ReadIsoBmffExif(const IsoBmffSource& source, ExifInfo& info, void* reserved1 = nullptr,
                     void* reserved2 = nullptr);

// "YYYY:MM:DD HH:MM:SS" and similar texts to a FILETIME-scaled value, no time-zone
// conversion. False for a zero result or a field out of range.
bool ParseDateTime(const std::wstring& text, std::uint64_t* fileTime);

}  // namespace meta
