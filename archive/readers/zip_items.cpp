#include "archive/readers/zip_items.h"

#include <ctime>

#include "archive/common/helpers.h"

namespace VrellZip {

uint64_t DosDateTimeToUtcFileTime(uint16_t dosDate, uint16_t dosTime) {
  const int day = dosDate & 0x1F, month = (dosDate >> 5) & 0x0F, year = 1980 + (dosDate >> 9);
  const int second = (dosTime & 0x1F) * 2, minute = (dosTime >> 5) & 0x3F, hour = dosTime >> 11;
  if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return 0;
  std::tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const time_t asIfUtc = timegm(&fields);
  if (asIfUtc == static_cast<time_t>(-1)) return 0;
  const time_t now = std::time(nullptr);
  std::tm local {};
  if (!localtime_r(&now, &local)) return 0;
  const int64_t utc = static_cast<int64_t>(asIfUtc) - local.tm_gmtoff;
  const int64_t since1601 = utc + 11644473600LL;
  if (since1601 < 0) return 0;
  return static_cast<uint64_t>(since1601) * 10000000ULL;
}

DecoderItem ZipEntryToItem(const ZipReaderEntry& entry, uint32_t index) {
  DecoderItem item;
  item.path = entry.name;
  item.rawPath = entry.name;
  item.size = entry.uncompressedSize;
  item.packedSize = entry.compressedSize;
  item.crc32 = entry.crc32;
  item.attributes = entry.externalAttributes;
  item.creationTime = 0;
  item.modificationTime = DosDateTimeToUtcFileTime(entry.dosDate, entry.dosTime);
  item.isDirectory = entry.isDirectory;
  item.isEncrypted = entry.encrypted;
  item.index = index;
  item.method = MethodDisplayName(entry.method, entry.aesMethod, entry.aesStrength);
  return item;
}

}  // namespace VrellZip
