/*
 * Turns raw directory entries into listing items, converting their DOS local times to
 * 100-nanosecond ticks since 1601 in UTC. The zone offset is a parameter so that a caller can read
 * it once and apply it to a whole listing.
 */
#include "archive/readers/zip_items.h"

#include <ctime>

#include "archive/common/helpers.h"

namespace VrellZip {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so January and February belong to the year before and a leap day
  // falls last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

int64_t CurrentUtcOffset() {
  const time_t now = std::time(nullptr);
  std::tm local {};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff;
}

uint64_t DosDateTimeToUtcFileTime(uint16_t dosDate, uint16_t dosTime, int64_t utcOffset) {
  const unsigned day = dosDate & 0x1F, month = (dosDate >> 5) & 0x0F;
  const int64_t year = 1980 + (dosDate >> 9);
  const int second = (dosTime & 0x1F) * 2, minute = (dosTime >> 5) & 0x3F, hour = dosTime >> 11;
  // The seconds field counts in twos, so its values 30 and 31 give 60 and 62 and are refused here.
  if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return 0;
  const int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // East is positive: 12:00 at offset 3600 becomes 11:00 UTC.
  const int64_t since1601 = local - utcOffset + 11644473600LL;
  if (since1601 < 0) return 0;
  return static_cast<uint64_t>(since1601) * 10000000ULL;
}

uint64_t DosDateTimeToUtcFileTime(uint16_t dosDate, uint16_t dosTime) {
  return DosDateTimeToUtcFileTime(dosDate, dosTime, CurrentUtcOffset());
}

DecoderItem ZipEntryToItem(ZipReaderEntry&& entry, uint32_t index, int64_t utcOffset) {
  DecoderItem item;
  // Copied before the next line moves the name away.
  item.rawPath = entry.name;
  item.path = std::move(entry.name);
  item.size = entry.uncompressedSize;
  item.packedSize = entry.compressedSize;
  item.crc32 = entry.crc32;
  item.attributes = entry.externalAttributes;
  item.creationTime = 0;
  item.modificationTime = DosDateTimeToUtcFileTime(entry.dosDate, entry.dosTime, utcOffset);
  item.isDirectory = entry.isDirectory;
  item.isEncrypted = entry.encrypted;
  item.index = index;
  item.method = MethodDisplayName(entry.method, entry.aesMethod, entry.aesStrength);
  return item;
}

}  // namespace VrellZip
