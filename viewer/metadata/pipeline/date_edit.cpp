// The date edit: DateTimeOriginal, DateTimeDigitized and DateTime set to one text where the file
// keeps them (their home IFD when it keeps none), present sub-second tags zeroed at their size,
// and optionally the same moment as the file's last-write time.
#include <cstdio>
#include <ctime>

#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"
#include "viewer/metadata/sideinfo/side_internal.h"

namespace metadata {

namespace {

bool FieldsInRange(const DateTimeFields& w) {
  return w.year >= 1601 && w.year <= 9999 && w.month >= 1 && w.month <= 12 && w.day >= 1 && w.day <= 31 &&
         w.hour >= 0 && w.hour <= 23 && w.minute >= 0 && w.minute <= 59 && w.second >= 0 && w.second <= 59;
}

// A change to the tag goes where the file keeps it, to both IFDs when both do, else home.
void PlaceDate(const TiffStructure& t, std::uint16_t tag, bool homeExif, const TagValue& value, TagChanges& c) {
  const bool inExif = t.exif.present && FindEntry(t.exif, tag);
  const bool inIfd0 = FindEntry(t.ifd0, tag) != nullptr;
  TagValue v = value;
  v.tag = tag;
  if (inExif) c.exif.push_back(v);
  if (inIfd0) c.ifd0.push_back(v);
  if (!inExif && !inIfd0) (homeExif ? c.exif : c.ifd0).push_back(v);
}

}  // namespace

bool LocalFileTime(const DateTimeFields& w, std::int64_t& fileTime) {
  struct tm tm {};
  tm.tm_year = w.year - 1900;
  tm.tm_mon = w.month - 1;
  tm.tm_mday = w.day;
  tm.tm_hour = w.hour;
  tm.tm_min = w.minute;
  tm.tm_sec = w.second;
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  // mktime moves a day past the month's end into the next month; a time in a daylight-saving
  // gap only moves the hour, and keeps its day.
  if (t == static_cast<time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return false;
  if (tm.tm_year != w.year - 1900 || tm.tm_mon != w.month - 1 || tm.tm_mday != w.day) return false;
  struct timespec ts {};
  ts.tv_sec = t;
  fileTime = metadata::FileTimeOf(ts);
  return true;
}

EditResult SetDateTaken(const std::wstring& path, const DateTimeFields& when, bool setFileTime) {
  std::int64_t fileTime = 0;
  if (!FieldsInRange(when) || (setFileTime && !LocalFileTime(when, fileTime)))
    return LogEditResult("setdate", path, 3, "bad-datetime");
  char text[32];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  TagValue date{0, kAscii, 20, Bytes(text, text + 19)};
  date.value.push_back(0);
  return RunEdit(path, "setdate", setFileTime ? &fileTime : nullptr,
                 [&](const EditSource& src, EditPlan& plan, const char** why) {
                   TagChanges c;
                   if (!src.location.hasExif) {
                     c.ifd0.push_back({0x0132, kAscii, 20, date.value});
                     c.exif.push_back({0x9003, kAscii, 20, date.value});
                     c.exif.push_back({0x9004, kAscii, 20, date.value});
                     return RecordTagChanges(src, c, plan, why);
                   }
                   const TiffStructure& t = src.tiff;
                   if (t.ok && t.exifPointerSeen && !t.exif.present) return *why = "exif-ifd-corrupt", 3;
                   PlaceDate(t, 0x9003, true, date, c);
                   PlaceDate(t, 0x9004, true, date, c);
                   PlaceDate(t, 0x0132, false, date, c);
                   if (t.exif.present) {
                     for (const std::uint16_t tag : {std::uint16_t{0x9290}, std::uint16_t{0x9291}, std::uint16_t{0x9292}}) {
                       const IfdEntry* e = FindEntry(t.exif, tag);
                       if (!e || e->type != kAscii || e->count <= 1 || !e->valid) continue;
                       Bytes zeros(e->count, '0');
                       zeros.back() = 0;
                       c.exif.push_back({tag, kAscii, e->count, std::move(zeros)});
                     }
                   }
                   return RecordTagChanges(src, c, plan, why);
                 });
}

}  // namespace metadata
