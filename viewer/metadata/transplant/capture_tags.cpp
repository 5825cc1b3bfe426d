// The tags the capture and the transplant keep: descriptive IFD0 and Exif tags (camera, lens,
// exposure, dates, ratings) and every GPS tag 0..31, each value copied byte for byte.
#include <algorithm>
#include <iterator>

#include "viewer/metadata/transplant/transplant_internal.h"

namespace metadata {

namespace {

constexpr std::uint16_t kIfd0Tags[] = {
    270,   // ImageDescription
    271,   // Make
    272,   // Model
    282,   // XResolution
    283,   // YResolution
    296,   // ResolutionUnit
    305,   // Software
    306,   // DateTime
    315,   // Artist
    316,   // HostComputer
    18246, // Rating
    18249, // RatingPercent
    33432, // Copyright
    0x9C9B,  // XPTitle
    0x9C9C,  // XPComment
    0x9C9D,  // XPAuthor
    0x9C9E,  // XPKeywords
    0x9C9F,  // XPSubject
};

constexpr std::uint16_t kExifTags[] = {
    33434, // ExposureTime
    33437, // FNumber
    34850, // ExposureProgram
    34852, // SpectralSensitivity
    34855, // ISOSpeedRatings
    34856, // OECF
    34864, // SensitivityType
    34865, // StandardOutputSensitivity
    34866, // RecommendedExposureIndex
    34867, // ISOSpeed
    34868, // ISOSpeedLatitudeyyy
    34869, // ISOSpeedLatitudezzz
    36864, // ExifVersion
    36867, // DateTimeOriginal
    36868, // DateTimeDigitized
    36880, // OffsetTime
    36881, // OffsetTimeOriginal
    36882, // OffsetTimeDigitized
    37121, // ComponentsConfiguration
    37377, // ShutterSpeedValue
    37378, // ApertureValue
    37379, // BrightnessValue
    37380, // ExposureBiasValue
    37381, // MaxApertureValue
    37382, // SubjectDistance
    37383, // MeteringMode
    37384, // LightSource
    37385, // Flash
    37386, // FocalLength
    37510, // UserComment
    37520, // SubSecTime
    37521, // SubSecTimeOriginal
    37522, // SubSecTimeDigitized
    37888, // Temperature
    37889, // Humidity
    37890, // Pressure
    37891, // WaterDepth
    37892, // Acceleration
    37893, // CameraElevationAngle
    40960, // FlashpixVersion
    41483, // FlashEnergy
    41484, // SpatialFrequencyResponse
    41486, // FocalPlaneXResolution
    41487, // FocalPlaneYResolution
    41488, // FocalPlaneResolutionUnit
    41493, // ExposureIndex
    41495, // SensingMethod
    41728, // FileSource
    41729, // SceneType
    41730, // CFAPattern
    41985, // CustomRendered
    41986, // ExposureMode
    41987, // WhiteBalance
    41988, // DigitalZoomRatio
    41989, // FocalLengthIn35mmFilm
    41990, // SceneCaptureType
    41991, // GainControl
    41992, // Contrast
    41993, // Saturation
    41994, // Sharpness
    41995, // DeviceSettingDescription
    41996, // SubjectDistanceRange
    42032, // ImageUniqueID
    42033, // CameraOwnerName
    42034, // BodySerialNumber
    42035, // LensSpecification
    42036, // LensMake
    42037, // LensModel
    42080, // CompositeImage
    42081, // SourceImageNumberOfCompositeImage
    42082, // SourceExposureTimesOfCompositeImage
    42240, // Gamma
};

static_assert(std::size(kIfd0Tags) == 18 && std::size(kExifTags) == 72);

template <std::size_t N>
bool Holds(const std::uint16_t (&sorted)[N], std::uint16_t tag) {
  return std::binary_search(std::begin(sorted), std::end(sorted), tag);
}

bool Listed(const std::vector<TagValue>& list, std::uint16_t tag) {
  return std::any_of(list.begin(), list.end(), [tag](const TagValue& v) { return v.tag == tag; });
}

}  // namespace

bool WhitelistedTag(std::uint32_t ifdKind, std::uint16_t tag) {
  if (ifdKind == kIfdKind0) return Holds(kIfd0Tags, tag);
  if (ifdKind == kIfdKindExif) return Holds(kExifTags, tag);
  return tag <= 31;
}

void CollectTags(const std::uint8_t* block, const IfdRecord& ifd, std::uint32_t ifdKind, std::vector<TagValue>& list) {
  if (!ifd.present) return;
  // Only the first entry of a tag counts, kept or not.
  std::vector<std::uint16_t> seen;
  for (const IfdEntry& e : ifd.entries) {
    if (std::find(seen.begin(), seen.end(), e.tag) != seen.end()) continue;
    seen.push_back(e.tag);
    if (!WhitelistedTag(ifdKind, e.tag) || Listed(list, e.tag)) continue;
    if (ValueTypeSize(e.type) == 0 || e.count == 0 || !e.valid) continue;
    if (e.valueLength < 1 || e.valueLength > kMaxCapturedValue) continue;
    TagValue v;
    v.tag = e.tag;
    v.type = e.type;
    v.count = e.count;
    v.value.assign(block + e.valuePos, block + e.valuePos + e.valueLength);
    list.push_back(std::move(v));
  }
}

}  // namespace metadata
