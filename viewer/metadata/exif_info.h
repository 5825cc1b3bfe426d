#pragma once
// The parsed metadata of one list item, as the metadata panel shows it: 52 display texts
// (empty when absent), the GPS position, the image-generation texts and two flags. Every
// member is a value, so copies are deep.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace metadata {

struct ExifInfo {
  ExifInfo() = default;
  ~ExifInfo() = default;

  // File rows.
  std::wstring fileName;
  std::wstring fileSize;
  std::wstring modifiedDate;
  std::wstring dimensions;  // "%u x %u", filled by the metadata panel
  std::wstring formatName;  // from the extension
  // Camera and exposure.
  std::wstring make;
  std::wstring model;
  std::wstring lens;
  std::wstring software;
  std::wstring dateTime;  // EXIF 306, or the 36867 text when 306 is absent
  std::wstring exposureTime;
  std::wstring fNumber;
  std::wstring iso;
  std::wstring focalLength;
  std::wstring focalLength35mm;
  std::wstring exposureBias;
  std::wstring meteringMode;
  std::wstring flash;
  std::wstring whiteBalance;
  std::wstring exposureProgram;
  std::wstring maxAperture;
  std::wstring subjectDistance;
  std::wstring colorSpace;
  std::wstring lightSource;
  std::wstring exposureMode;
  std::wstring sceneCaptureType;
  std::wstring contrast;
  std::wstring saturation;
  std::wstring sharpness;
  std::wstring digitalZoom;
  std::wstring gainControl;
  std::wstring subjectDistRange;
  std::wstring sensingMethod;
  std::wstring customRendered;
  std::wstring xResolution;
  std::wstring yResolution;
  std::wstring resolutionUnit;
  std::wstring orientation;
  std::wstring exifVersion;
  std::wstring dateTimeOriginal;   // EXIF 36867, date-time of capture
  std::wstring dateTimeDigitized;  // EXIF 36868
  std::wstring subSecTime;
  std::wstring artist;
  std::wstring copyright;
  std::wstring imageDescription;
  std::wstring userComment;
  // GPS rows.
  std::wstring gpsLatitudeText;   // "%.6f° %c"
  std::wstring gpsLongitudeText;
  std::wstring gpsAltitude;
  std::wstring gpsTimeStamp;
  std::wstring gpsDateStamp;
  std::wstring gpsProcessMethod;

  // The GPS position as numbers, and whether it is known.
  double latitude = 0;
  double longitude = 0;
  bool hasGps = false;

  // Image-generation parameters: the raw text, the tool that wrote them, prompt, negative
  // prompt and the tool's settings in the order found (at most kMaxSdParams).
  std::wstring sdParametersText;
  std::wstring sdTool;
  std::wstring sdPrompt;
  std::wstring sdNegative;
  std::vector<std::pair<std::wstring, std::wstring>> sdParams;
  // A reader recognised generation parameters.
  bool hasSd = false;
  // The metadata parse recognised the container and read its metadata.
  bool parsed = false;

  static constexpr std::size_t kMaxSdParams = 48;

  // Appends {name, value} unless the value is empty, the list is full or the name is there
  // already (the first setting of a name wins). The value is taken over in every case.
  void AddSdParam(const wchar_t* name, std::wstring&& value);
  // Stores a reader's result when it found a prompt, a negative prompt or a setting, and
  // then answers true; otherwise leaves the record as it was.
  bool SetSdResult(const wchar_t* tool, std::wstring&& prompt, std::wstring&& negative);
  // The row "Size" = width + "x" + height when `object` holds both as numbers.
  void AddSdSize(const nlohmann::json& object);
  // After a JPEG, WebP or RAF read: a user comment that holds "Steps:" or "Negative
  // prompt:" becomes the generation text, which is then read in the plain-text form.
  void ResolveSdComment();
};

// The display texts in panel order (fileName first, gpsProcessMethod last).
constexpr int kExifTextCount = 52;
using ExifTextMember = std::wstring ExifInfo::*;
inline const ExifTextMember* ExifTextMembers() {
  static const ExifTextMember kMembers[kExifTextCount] = {
      &ExifInfo::fileName,         &ExifInfo::fileSize,          &ExifInfo::modifiedDate,
      &ExifInfo::dimensions,       &ExifInfo::formatName,        &ExifInfo::make,
      &ExifInfo::model,            &ExifInfo::lens,              &ExifInfo::software,
      &ExifInfo::dateTime,         &ExifInfo::exposureTime,      &ExifInfo::fNumber,
      &ExifInfo::iso,              &ExifInfo::focalLength,       &ExifInfo::focalLength35mm,
      &ExifInfo::exposureBias,     &ExifInfo::meteringMode,      &ExifInfo::flash,
      &ExifInfo::whiteBalance,     &ExifInfo::exposureProgram,   &ExifInfo::maxAperture,
      &ExifInfo::subjectDistance,  &ExifInfo::colorSpace,        &ExifInfo::lightSource,
      &ExifInfo::exposureMode,     &ExifInfo::sceneCaptureType,  &ExifInfo::contrast,
      &ExifInfo::saturation,       &ExifInfo::sharpness,         &ExifInfo::digitalZoom,
      &ExifInfo::gainControl,      &ExifInfo::subjectDistRange,  &ExifInfo::sensingMethod,
      &ExifInfo::customRendered,   &ExifInfo::xResolution,       &ExifInfo::yResolution,
      &ExifInfo::resolutionUnit,   &ExifInfo::orientation,       &ExifInfo::exifVersion,
      &ExifInfo::dateTimeOriginal, &ExifInfo::dateTimeDigitized, &ExifInfo::subSecTime,
      &ExifInfo::artist,           &ExifInfo::copyright,         &ExifInfo::imageDescription,
      &ExifInfo::userComment,      &ExifInfo::gpsLatitudeText,   &ExifInfo::gpsLongitudeText,
      &ExifInfo::gpsAltitude,      &ExifInfo::gpsTimeStamp,      &ExifInfo::gpsDateStamp,
      &ExifInfo::gpsProcessMethod};
  return kMembers;
}

// The panel label key of each display text, in the same order ("Exif.ImageInfo" twice: the
// format name is shown in parentheses after the size; "Exif.Model" for make and model).
inline const char* const* ExifTextKeys() {
  static const char* const kKeys[kExifTextCount] = {
      "Exif.FileName",        "Exif.FileSize",         "Exif.ModifiedDate",    "Exif.ImageInfo",
      "Exif.ImageInfo",       "Exif.Model",            "Exif.Model",           "Exif.Lens",
      "Exif.Software",        "Exif.DateTime",         "Exif.ExposureTime",    "Exif.FNumber",
      "Exif.Iso",             "Exif.FocalLength",      "Exif.FocalLength35mm", "Exif.ExposureBias",
      "Exif.MeteringMode",    "Exif.Flash",            "Exif.WhiteBalance",    "Exif.ExposureProgram",
      "Exif.MaxAperture",     "Exif.SubjectDistance",  "Exif.ColorSpace",      "Exif.LightSource",
      "Exif.ExposureMode",    "Exif.SceneCaptureType", "Exif.Contrast",        "Exif.Saturation",
      "Exif.Sharpness",       "Exif.DigitalZoom",      "Exif.GainControl",     "Exif.SubjectDistRange",
      "Exif.SensingMethod",   "Exif.CustomRendered",   "Exif.XResolution",     "Exif.YResolution",
      "Exif.ResolutionUnit",  "Exif.Orientation",      "Exif.ExifVersion",     "Exif.DateTimeOriginal",
      "Exif.DateTimeDigitized", "Exif.SubSecTime",     "Exif.Artist",          "Exif.Copyright",
      "Exif.ImageDescription", "Exif.UserComment",     "Exif.GpsLatitude",     "Exif.GpsLongitude",
      "Exif.GpsAltitude",     "Exif.GpsTimeStamp",     "Exif.GpsDateStamp",    "Exif.GpsProcessMethod"};
  return kKeys;
}

}  // namespace metadata
