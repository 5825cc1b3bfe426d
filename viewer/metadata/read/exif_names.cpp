// The panel's words for the enumerated EXIF values.
#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {
namespace {

// The text points to a string literal, so a pointer taken from a row stays valid for the whole
// run.
struct Named {
  unsigned value;
  const wchar_t* text;
};

// A linear search with the table size deduced from the array, so rows can be added without keeping
// a count, and codes may have gaps.
template <std::size_t N>
const wchar_t* Lookup(const Named (&table)[N], unsigned value, const wchar_t* otherwise) {
  for (const Named& n : table)
    if (n.value == value) return n.text;
  return otherwise;
}

}  // namespace

// 0 has no row here, so it reads as "Unknown", as do 7 to 254.
const wchar_t* MeteringModeWord(unsigned value) {
  static constexpr Named kNames[] = {{1, L"Average"}, {2, L"Center-weighted"}, {3, L"Spot"}, {4, L"Multi-spot"},
                                     {5, L"Pattern"}, {6, L"Partial"},         {255, L"Other"}};
  return Lookup(kNames, value, L"Unknown");
}

// Unlike the metering table, this one has a row for 0; codes from 9 up read as "Unknown".
const wchar_t* ExposureProgramWord(unsigned value) {
  static constexpr Named kNames[] = {{0, L"Not defined"},       {1, L"Manual"},           {2, L"Program AE"},
                                     {3, L"Aperture Priority"}, {4, L"Shutter Priority"}, {5, L"Creative"},
                                     {6, L"Action"},            {7, L"Portrait"},         {8, L"Landscape"}};
  return Lookup(kNames, value, L"Unknown");
}

// The codes are not contiguous: 0, 5 to 8, 16 and 25 to 254 have no row and read as "Unknown",
// which is why the value is searched for and not used as an index.
const wchar_t* LightSourceWord(unsigned value) {
  static constexpr Named kNames[] = {
      {1, L"Daylight"},
      {2, L"Fluorescent"},
      {3, L"Tungsten"},
      {4, L"Flash"},
      {9, L"Fine weather"},
      {10, L"Cloudy"},
      {11, L"Shade"},
      {12, L"Daylight fluorescent"},
      {13, L"Day white fluorescent"},
      {14, L"Cool white fluorescent"},
      {15, L"White fluorescent"},
      {17, L"Standard light A"},
      {18, L"Standard light B"},
      {19, L"Standard light C"},
      {20, L"D55"},
      {21, L"D65"},
      {22, L"D75"},
      {23, L"D50"},
      {24, L"ISO studio tungsten"},
      {255, L"Other"},
  };
  return Lookup(kNames, value, L"Unknown");
}

// 0 and 6 have no row and give "Unknown".
const wchar_t* SensingMethodWord(unsigned value) {
  static constexpr Named kNames[] = {{1, L"Not defined"},           {2, L"One-chip color area"},
                                     {3, L"Two-chip color area"},   {4, L"Three-chip color area"},
                                     {5, L"Color sequential area"}, {7, L"Trilinear"},
                                     {8, L"Color sequential linear"}};
  return Lookup(kNames, value, L"Unknown");
}

// A value outside 1 to 8 gives an empty text, not "Unknown" as in the other tables, so the
// caller's field ends up empty.
const wchar_t* OrientationWord(unsigned value) {
  static constexpr Named kNames[] = {{1, L"Normal"},     {2, L"Flipped H"},     {3, L"Rotated 180"},
                                     {4, L"Flipped V"},  {5, L"Transposed"},    {6, L"Rotated 90 CW"},
                                     {7, L"Transverse"}, {8, L"Rotated 90 CCW"}};
  return Lookup(kNames, value, L"");
}

// These forms copy the word into a string of its own; they rely on the Word functions never
// returning null.
std::wstring MeteringModeName(unsigned value) { return MeteringModeWord(value); }
std::wstring ExposureProgramName(unsigned value) { return ExposureProgramWord(value); }
std::wstring LightSourceName(unsigned value) { return LightSourceWord(value); }
std::wstring SensingMethodName(unsigned value) { return SensingMethodWord(value); }
std::wstring OrientationName(unsigned value) { return OrientationWord(value); }

}  // namespace metadata
