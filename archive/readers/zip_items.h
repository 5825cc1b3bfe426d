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
// The same with the zone offset (seconds east of UTC) given, for whole listings.
uint64_t DosDateTimeToUtcFileTime(uint16_t dosDate, uint16_t dosTime, int64_t utcOffset);
// The local zone's current offset from UTC in seconds.
int64_t CurrentUtcOffset();

// Item i of a listing from a central-directory entry (its name moves into the item).
DecoderItem ZipEntryToItem(ZipReaderEntry&& entry, uint32_t index, int64_t utcOffset);

}  // namespace VrellZip
