// The dialog's names of EXIF tags: three tables searched from the start, the first equal tag
// winning.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {
namespace {

// The XP tags (0x9C9B..0x9C9F) are written in hex, as EXIF tags are usually named.
struct TagNameRow {
  std::uint16_t tag;
  // The views point at string literals, which live as long as the program, so copied rows and
  // returned names stay valid.
  std::wstring_view name;  // its length known, so a row's text is one copy
};

// A new row needs a larger array size: too small a number does not compile, and too large a one
// adds rows of tag 0 with an empty name.
constexpr TagNameRow kGpsNames[32] = {
    {0, L"GPSVersionID"},
    {1, L"GPSLatitudeRef"},
    {2, L"GPSLatitude"},
    {3, L"GPSLongitudeRef"},
    {4, L"GPSLongitude"},
    {5, L"GPSAltitudeRef"},
    {6, L"GPSAltitude"},
    {7, L"GPSTimeStamp"},
    {8, L"GPSSatellites"},
    {9, L"GPSStatus"},
    {10, L"GPSMeasureMode"},
    {11, L"GPSDOP"},
    {12, L"GPSSpeedRef"},
    {13, L"GPSSpeed"},
    {14, L"GPSTrackRef"},
    {15, L"GPSTrack"},
    {16, L"GPSImgDirectionRef"},
    {17, L"GPSImgDirection"},
    {18, L"GPSMapDatum"},
    {19, L"GPSDestLatitudeRef"},
    {20, L"GPSDestLatitude"},
    {21, L"GPSDestLongitudeRef"},
    {22, L"GPSDestLongitude"},
    {23, L"GPSDestBearingRef"},
    {24, L"GPSDestBearing"},
    {25, L"GPSDestDistanceRef"},
    {26, L"GPSDestDistance"},
    {27, L"GPSProcessingMethod"},
    {28, L"GPSAreaInformation"},
    {29, L"GPSDateStamp"},
    {30, L"GPSDifferential"},
    {31, L"GPSHPositioningError"},
};

// Tags 1 and 2 also occur in the GPS table with other meanings, so the two tables cannot be
// merged; the IFD kind has to choose between them.
constexpr TagNameRow kInteropNames[5] = {
    {1, L"InteropIndex"},
    {2, L"InteropVersion"},
    {4096, L"RelatedImageFileFormat"},
    {4097, L"RelatedImageWidth"},
    {4098, L"RelatedImageHeight"},
};

// Serves every IFD kind except 2 and 3. The rows need not be in tag order (322 stands before 296
// here), because lookups go through a sorted copy.
constexpr TagNameRow kGeneralNames[112] = {
    {256, L"ImageWidth"},
    {257, L"ImageHeight"},
    {258, L"BitsPerSample"},
    {259, L"Compression"},
    {262, L"PhotometricInterpretation"},
    {270, L"ImageDescription"},
    {271, L"Make"},
    {272, L"Model"},
    {273, L"StripOffsets"},
    {274, L"Orientation"},
    {277, L"SamplesPerPixel"},
    {278, L"RowsPerStrip"},
    {279, L"StripByteCounts"},
    {282, L"XResolution"},
    {283, L"YResolution"},
    {284, L"PlanarConfiguration"},
    {322, L"TileWidth"},
    {323, L"TileLength"},
    {296, L"ResolutionUnit"},
    {301, L"TransferFunction"},
    {305, L"Software"},
    {306, L"ModifyDate"},
    {315, L"Artist"},
    {318, L"WhitePoint"},
    {319, L"PrimaryChromaticities"},
    {513, L"ThumbnailOffset"},
    {514, L"ThumbnailLength"},
    {529, L"YCbCrCoefficients"},
    {530, L"YCbCrSubSampling"},
    {531, L"YCbCrPositioning"},
    {532, L"ReferenceBlackWhite"},
    {700, L"ApplicationNotes"},
    {18246, L"Rating"},
    {18249, L"RatingPercent"},
    {33432, L"Copyright"},
    {34665, L"ExifOffset"},
    {34675, L"ICC_Profile"},
    {34853, L"GPSInfo"},
    {33434, L"ExposureTime"},
    {33437, L"FNumber"},
    {34850, L"ExposureProgram"},
    {34852, L"SpectralSensitivity"},
    {34855, L"ISO"},
    {34864, L"SensitivityType"},
    {34865, L"StandardOutputSensitivity"},
    {34866, L"RecommendedExposureIndex"},
    {36864, L"ExifVersion"},
    {36867, L"DateTimeOriginal"},
    {36868, L"CreateDate"},
    {36880, L"OffsetTime"},
    {36881, L"OffsetTimeOriginal"},
    {36882, L"OffsetTimeDigitized"},
    {37121, L"ComponentsConfiguration"},
    {37122, L"CompressedBitsPerPixel"},
    {37377, L"ShutterSpeedValue"},
    {37378, L"ApertureValue"},
    {37379, L"BrightnessValue"},
    {37380, L"ExposureCompensation"},
    {37381, L"MaxApertureValue"},
    {37382, L"SubjectDistance"},
    {37383, L"MeteringMode"},
    {37384, L"LightSource"},
    {37385, L"Flash"},
    {37386, L"FocalLength"},
    {37396, L"SubjectArea"},
    {37500, L"MakerNote"},
    {37510, L"UserComment"},
    {37520, L"SubSecTime"},
    {37521, L"SubSecTimeOriginal"},
    {37522, L"SubSecTimeDigitized"},
    {0x9C9B, L"XPTitle"},
    {0x9C9C, L"XPComment"},
    {0x9C9D, L"XPAuthor"},
    {0x9C9E, L"XPKeywords"},
    {0x9C9F, L"XPSubject"},
    {40960, L"FlashpixVersion"},
    {40961, L"ColorSpace"},
    {40962, L"ExifImageWidth"},
    {40963, L"ExifImageHeight"},
    {40964, L"RelatedSoundFile"},
    {40965, L"InteropOffset"},
    {41483, L"FlashEnergy"},
    {41486, L"FocalPlaneXResolution"},
    {41487, L"FocalPlaneYResolution"},
    {41488, L"FocalPlaneResolutionUnit"},
    {41492, L"SubjectLocation"},
    {41493, L"ExposureIndex"},
    {41495, L"SensingMethod"},
    {41728, L"FileSource"},
    {41729, L"SceneType"},
    {41730, L"CFAPattern"},
    {41985, L"CustomRendered"},
    {41986, L"ExposureMode"},
    {41987, L"WhiteBalance"},
    {41988, L"DigitalZoomRatio"},
    {41989, L"FocalLengthIn35mmFormat"},
    {41990, L"SceneCaptureType"},
    {41991, L"GainControl"},
    {41992, L"Contrast"},
    {41993, L"Saturation"},
    {41994, L"Sharpness"},
    {41996, L"SubjectDistanceRange"},
    {42016, L"ImageUniqueID"},
    {42032, L"OwnerName"},
    {42033, L"SerialNumber"},
    {42034, L"LensInfo"},
    {42035, L"LensMake"},
    {42036, L"LensModel"},
    {42037, L"LensSerialNumber"},
    {42080, L"CompositeImage"},
    {59932, L"Padding"},
    {59933, L"OffsetSchema"},
};

// A table sorted by tag for binary search, keeping only the first row of a tag.
struct SortedNames {
  // After construction the tags are strictly ascending, which Find depends on; nothing may be
  // appended later without sorting again.
  std::vector<TagNameRow> rows;
  // N is deduced from the array, so the whole table is taken whatever its size. Only tags and
  // views are copied, not the characters of the names.
  template <std::size_t N>
  explicit SortedNames(const TagNameRow (&table)[N]) : rows(table, table + N) {
    // The sort must be stable: rows with equal tags keep their table order, so the one written
    // first is still first when duplicates are dropped. A plain std::sort could let another name
    // win.
    std::stable_sort(rows.begin(), rows.end(), [](const TagNameRow& x, const TagNameRow& y) { return x.tag < y.tag; });
    // std::unique compares neighbours only, so it has to run after the sort. It moves the kept
    // rows to the front and returns their new end; erase then removes what is left behind it.
    rows.erase(std::unique(rows.begin(), rows.end(), [](const TagNameRow& x, const TagNameRow& y) { return x.tag == y.tag; }),
               rows.end());
  }
  std::wstring_view Find(std::uint16_t tag) const {
    // Finds the first row whose tag is not below the wanted one, which need not be a match: 260 in
    // the general table stops at the row of 262.
    const auto it = std::lower_bound(rows.begin(), rows.end(), tag,
                                     [](const TagNameRow& r, std::uint16_t t) { return r.tag < t; });
    // The end test must come first, since a tag above the last row (60000 in the general table)
    // yields end(), which may not be dereferenced. Without an equal tag the result is an empty
    // view, as for 260.
    return it != rows.end() && it->tag == tag ? it->name : std::wstring_view();
  }
};

std::wstring_view FindName(unsigned ifdKind, std::uint16_t tag) {
  // The sorted copies are built once, on the first call for any kind, and the language makes that
  // initialisation thread-safe. Later calls only search.
  static const SortedNames kGps(kGpsNames), kInterop(kInteropNames), kGeneral(kGeneralNames);
  // DumpTiff numbers the kinds 0 for IFD0, 1 for Exif, 2 for GPS, 3 for Interoperability and 4 for
  // IFD1. Tag 1 is thus "GPSLatitudeRef" for kind 2, "InteropIndex" for kind 3 and unnamed for the
  // others.
  if (ifdKind == 2) return kGps.Find(tag);
  if (ifdKind == 3) return kInterop.Find(tag);
  return kGeneral.Find(tag);
}

}  // namespace

// Returns an owned copy, so the caller may change it without touching the tables.
std::wstring TagName(unsigned ifdKind, std::uint16_t tag) { return std::wstring(FindName(ifdKind, tag)); }

// An unknown tag overwrites `out` with an empty text, so no earlier name survives in a reused
// string. DumpIfd still keeps such a row, with its tag number and value.
void AssignTagName(unsigned ifdKind, std::uint16_t tag, std::wstring& out) { out.assign(FindName(ifdKind, tag)); }

}  // namespace metadata
