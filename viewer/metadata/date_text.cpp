/*
 * Turns the date texts found in metadata into FILETIME-scaled numbers, and works out the path of
 * the .xmp file beside an image. A record's chosen text goes through digit scanning and range
 * checks, then a day count from which seconds and 100-ns units follow. The path functions are
 * plain string work and do not touch the disk. No state is kept between calls.
 */
#include <ctime>
#include <cwctype>

#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/rating.h"

namespace metadata {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, so a leap day falls at its end. For 1970-01-01: y 1969,
  // era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  // The caller checks the month first: outside 1..12 the index would leave the table.
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool ParseDateTime(const std::wstring& text, std::uint64_t* fileTime) {
  if (fileTime) *fileTime = 0;
  int fields[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < text.size() && count < 6) {
    if (text[i] < L'0' || text[i] > L'9') {
      ++i;
      continue;
    }
    const int limit = count == 0 ? 4 : 2;
    int value = 0, digits = 0;
    // Digits past the limit are consumed but dropped, so "20240115" is a single field of 2024 and
    // fails the three-field check below.
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
      if (digits < limit) value = value * 10 + (text[i] - L'0');
      ++digits;
      ++i;
    }
    fields[count++] = value;
  }
  // A date without a time passes and means midnight, since fields not found stay 0.
  if (count < 3) return false;
  const int year = fields[0], month = fields[1], day = fields[2], hour = fields[3], minute = fields[4];
  int second = fields[5];
  if (year < 1800 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return false;
  }
  if (second == 60) second = 59;
  if (day > DaysInMonth(year, month)) return false;  // the system conversion refuses such dates too
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  const std::int64_t ft = seconds * 10000000 + static_cast<std::int64_t>(kUnixEpochAsFileTime);
  if (ft <= 0) return false;
  if (fileTime) *fileTime = static_cast<std::uint64_t>(ft);
  return true;
}

std::wstring SidecarPath(const std::wstring& imagePath) {
  const size_t dot = imagePath.rfind(L'.');
  const size_t sep = imagePath.find_last_of(L"\\/");
  // The dot must follow the last separator: "a.b/photo" gives "a.b/photo.xmp", not "a.xmp".
  if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep)) {
    return imagePath.substr(0, dot) + L".xmp";
  }
  return imagePath + L".xmp";
}

bool IsSidecarPath(const std::wstring& path) {
  // A path is a sidecar when swapping its extension changes nothing but case: "a.XMP" passes,
  // "a.jpg" does not.
  const std::wstring sidecar = SidecarPath(path);
  if (sidecar.size() != path.size()) return false;
  for (size_t i = 0; i < path.size(); ++i)
    if (std::towlower(static_cast<wint_t>(sidecar[i])) != std::towlower(static_cast<wint_t>(path[i]))) return false;
  return true;
}

bool DateTakenFromInfo(const ExifInfo& info, std::uint64_t* out) {
  if (out) *out = 0;
  const std::wstring* text = !info.dateTimeOriginal.empty()    ? &info.dateTimeOriginal
                             : !info.dateTimeDigitized.empty() ? &info.dateTimeDigitized
                             : !info.dateTime.empty()          ? &info.dateTime
                                                               : nullptr;
  std::uint64_t value = 0;
  if (!text || !ParseDateTime(*text, &value)) return false;
  if (out) *out = value;
  return true;
}

}  // namespace metadata
