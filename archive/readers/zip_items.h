#pragma once
// Listing items made from the central-directory reader's entries.
#include <cstdint>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/zip_reader.h"

namespace VrellZip {

// An MS-DOS local date and time as a UTC FILETIME. The local time is taken at
// the zone's current offset from UTC, as Windows' LocalFileTimeToFileTime
// does; 0 for a date or time that is not valid.
uint64_t DosDateTimeToUtcFileTime(uint16_t dosDate, uint16_t dosTime);

// Item i of a listing from a central-directory entry.
DecoderItem ZipEntryToItem(const ZipReaderEntry& entry, uint32_t index);

}  // namespace VrellZip
