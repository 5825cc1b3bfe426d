// The panel's texts of an EXIF block: IFD0, the Exif IFD and the GPS IFD, each read once.
#include <algorithm>
#include <cmath>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {
namespace {

// Integer values only (BYTE, UNDEFINED, SHORT, LONG): "%u", or nothing for 0.
void SetNonZero(std::wstring& member, unsigned v, const char* suffix = "") {
  // A value of 0 leaves the member as it was, so an earlier text survives.
  if (v != 0) AsciiText().UInt(v).Add(suffix).AssignTo(member);
}

// Pads with a zero, 7 giving "07". Meant for values from 0 to 99, which the range check on the GPS
// time ensures.
void TwoDigits(AsciiText& t, int v) {
  if (v < 10) t.Add('0');
  t.Int(v);
}

// Shared by contrast, saturation and sharpness, which are all coded 0 to 2.
const wchar_t* ContrastName(unsigned v) {
  switch (v) {
    case 0: return L"Normal";
    case 1: return L"Low";
    case 2: return L"High";
    default: return L"Unknown";
  }
}

// 1/N where the time is exactly a whole reciprocal, and under a quarter second the nearest one
// (exiftool's words for short times); otherwise decimal seconds.
void AssignExposureTime(double num, double den, std::wstring& text) {
  // The caller admits only the unsigned rational type, because casting a negative double to
  // uint32_t would be undefined.
  const auto un = static_cast<std::uint32_t>(num), ud = static_cast<std::uint32_t>(den);
  const double seconds = num / den;
  // The test for un > 0 also keeps the remainder from dividing by zero. 10/1250 divides evenly and
  // gives "1/125 sec"; 3/1000 does not, and 0.5 + 333.3 is cut to "1/333 sec"; 3/10 is too long
  // for that and becomes "0.3 sec".
  if (un > 0 && un < ud && ud % un == 0)
    AsciiText().Add("1/").UInt(ud / un).Add(" sec").AssignTo(text);
  else if (seconds > 0 && seconds < 0.25)
    AsciiText().Add("1/").UInt(static_cast<std::uint32_t>(0.5 + 1 / seconds)).Add(" sec").AssignTo(text);
  else
    AsciiText().Fixed(seconds, 1).Add(" sec").AssignTo(text);
}

// EXIF 36864: four characters, "0232" read as "02.32".
std::wstring ExifVersionText(const std::uint8_t* v) {
  // Reads exactly four bytes, which the caller ensures by testing the entry's count first.
  std::wstring t{wchar_t(v[0]), wchar_t(v[1]), L'.', wchar_t(v[2]), wchar_t(v[3])};
  // A zero byte ends the text, as it ends a printf result.
  const std::size_t z = t.find(L'\0');
  if (z != std::wstring::npos) t.resize(z);
  return t;
}

const wchar_t* ColorSpaceName(unsigned v) { return v == 1 ? L"sRGB" : v == 65535 ? L"Uncalibrated" : L"Adobe RGB"; }

const wchar_t* ExposureModeName(unsigned v) {
  return v == 0 ? L"Auto" : v == 1 ? L"Manual" : v == 2 ? L"Auto bracket" : L"Unknown";
}

const wchar_t* SceneCaptureName(unsigned v) {
  static const wchar_t* const kScenes[] = {L"Standard", L"Landscape", L"Portrait", L"Night scene"};
  // The code is the index, so the order of the words is fixed and the bound below must match their
  // number.
  return v < 4 ? kScenes[v] : L"Unknown";
}

const wchar_t* GainControlName(unsigned v) {
  static const wchar_t* const kGains[] = {L"None", L"Low gain up", L"High gain up", L"Low gain down",
                                          L"High gain down"};
  return v < 5 ? kGains[v] : L"Unknown";
}

const wchar_t* SubjectDistanceRangeName(unsigned v) {
  return v == 1 ? L"Macro" : v == 2 ? L"Close" : v == 3 ? L"Distant" : L"Unknown";
}

// Bit 0 says whether the flash fired, bits 1 and 2 hold the return, bits 3 and 4 the mode, and bit
// 6 red-eye reduction. 0x19 gives "Fired, Auto" and 0x10 gives "Not fired, Suppressed".
void AssignFlashText(unsigned b, std::wstring& t) {
  t = (b & 1) ? L"Fired" : L"Not fired";
  // The test for both bits must come before the one for bit 2 alone, which would match 6 as well.
  if ((b & 6) == 6)
    t += L", Return detected";
  else if (b & 4)
    t += L", No return";
  // Again both bits are tested first, since 0x18 would otherwise read as "Forced".
  if ((b & 0x18) == 0x18)
    t += L", Auto";
  else if (b & 8)
    t += L", Forced";
  else if (b & 0x10)
    t += L", Suppressed";
  if (b & 0x40) t += L", Red-eye reduction";
}

// A score for guessing the byte order of UTF-16 text: it counts only ASCII characters, tab and
// line ends, which seldom turn up when the bytes are swapped.
std::size_t PrintableCount(const std::wstring& s) {
  std::size_t n = 0;
  for (wchar_t c : s)
    if ((c >= 32 && c <= 126) || c == L'\t' || c == L'\n' || c == L'\r') ++n;
  return n;
}

// EXIF 37510: an 8-byte character code, then the text.
void ReadUserComment(const TiffReader& r, const TiffEntry& e, ExifInfo& out) {
  // At least 9 bytes are needed, the 8 of the code and one of text; this also keeps restSize from
  // wrapping.
  if (e.type != kTiffUndefined || e.valueSize < 9) return;
  const std::uint8_t* v = r.data + e.valueOffset;
  const std::uint8_t* rest = v + 8;
  const std::size_t restSize = e.valueSize - 8;
  static constexpr std::uint8_t kAscii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
  static constexpr std::uint8_t kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  if (std::equal(kAscii, kAscii + 8, v)) {
    AssignTextFromBytes(out.userComment, rest, restSize);
    return;
  }
  // Any other character code leaves the comment untouched.
  if (!std::equal(kUnicode, kUnicode + 8, v)) return;
  std::wstring text;
  // A byte order mark settles the order and is skipped; halving the remaining length drops an odd
  // last byte.
  if (restSize >= 2 && rest[0] == 0xFF && rest[1] == 0xFE) {
    text = DecodeUtf16(rest + 2, (restSize - 2) / 2, true);
  } else if (restSize >= 2 && rest[0] == 0xFE && rest[1] == 0xFF) {
    text = DecodeUtf16(rest + 2, (restSize - 2) / 2, false);
  } else {
    // Without a mark the block's own order is tried first, and the swapped reading wins only with
    // a higher score. In a big-endian block the bytes 41 00 read as U+4100 and score 0, while
    // swapped they are "A" and score 1.
    text = DecodeUtf16(rest, restSize / 2, r.littleEndian);
    std::wstring other = DecodeUtf16(rest, restSize / 2, !r.littleEndian);
    if (PrintableCount(other) > PrintableCount(text)) text = std::move(other);
  }
  if (!text.empty()) out.userComment = std::move(text);
}

// degrees + minutes / 60 + seconds / 3600; -1 when absent or negative.
double ReadCoordinate(const TiffReader& r, const TiffEntry& e) {
  // -1 can mark absence because GPS coordinates are stored without a sign, the hemisphere being a
  // separate entry.
  if ((e.type != kTiffRational && e.type != kTiffSRational) || e.count < 3) return -1;
  double v[3];
  for (unsigned i = 0; i < 3; ++i)
    if (!r.EntryRational(e, i, &v[i])) return -1;
  // 48, 30 and 36 give 48 + 0.5 + 0.01 = 48.51.
  const double deg = v[0] + v[1] / 60.0 + v[2] / 3600.0;
  // The comparison is false for NaN too, so that also ends as -1.
  return deg >= 0 ? deg : -1;
}

}  // namespace

// The directory is a two-byte count followed by 12-byte entries, so entry 3 starts at pos + 38. An
// entry that cannot be read is skipped and the rest are still used.
void TiffReader::ParseExifIfd(std::size_t pos, ExifInfo& out) const {
  if (!IfdFits(pos)) return;
  const unsigned n = U16(pos);
  for (unsigned i = 0; i < n; ++i) {
    TiffEntry e;
    if (!ReadEntry(pos + 2 + 12 * std::size_t(i), e)) continue;
    double num = 0, den = 1;
    switch (e.tag) {
      case 33434:
        if (e.type == kTiffRational && FirstRational(e, &num, &den)) AssignExposureTime(num, den, out.exposureTime);
        break;
      case 33437:
        if (FirstRational(e, &num, &den)) AsciiText().Add("f/").Decimal(num / den).AssignTo(out.fNumber);
        break;
      case 34850: out.exposureProgram = ExposureProgramWord(FirstUInt(e)); break;
      case 34855: SetNonZero(out.iso, FirstUInt(e)); break;
      case 36864:
        if (e.type == kTiffUndefined && e.count == 4) out.exifVersion = ExifVersionText(data + e.valueOffset);
        break;
      case 36867:
        AssignEntryText(e, out.dateTimeOriginal);
        // IFD0 is read before this directory, so its own date takes precedence and the original
        // date only fills a gap.
        if (out.dateTime.empty()) out.dateTime = out.dateTimeOriginal;
        break;
      case 36868: AssignEntryText(e, out.dateTimeDigitized); break;
      case 37380:
        if (e.type == kTiffSRational && FirstRational(e, &num, &den)) AsciiText().Fixed(num / den, 1, true).Add(" EV").AssignTo(out.exposureBias);
        break;
      case 37381:
        // The value is in APEX units, where the f-number is 2 to the power of half the value: 4
        // gives f/4.
        if (FirstRational(e, &num, &den)) AsciiText().Add("f/").Decimal(std::pow(2.0, num / den / 2.0)).AssignTo(out.maxAperture);
        break;
      case 37382:
        if (FirstRational(e, &num, &den)) AsciiText().Decimal(num / den).Add(" m").AssignTo(out.subjectDistance);
        break;
      case 37383: out.meteringMode = MeteringModeWord(FirstUInt(e)); break;
      case 37384: out.lightSource = LightSourceWord(FirstUInt(e)); break;
      case 37385: AssignFlashText(FirstUInt(e) & 0xFF, out.flash); break;
      case 37386:
        if (FirstRational(e, &num, &den)) AsciiText().Decimal(num / den).Add(" mm").AssignTo(out.focalLength);
        break;
      case 37510: ReadUserComment(*this, e, out); break;
      // Both tags share one field, and the first that yields a text keeps it.
      case 37520:
      case 37521:
        if (out.subSecTime.empty()) AssignEntryText(e, out.subSecTime);
        break;
      case 40961: out.colorSpace = ColorSpaceName(FirstUInt(e)); break;
      case 41495: out.sensingMethod = SensingMethodWord(FirstUInt(e)); break;
      case 41985: out.customRendered = FirstUInt(e) == 0 ? L"Normal" : L"Custom"; break;
      case 41986: out.exposureMode = ExposureModeName(FirstUInt(e)); break;
      case 41987: out.whiteBalance = FirstUInt(e) == 0 ? L"Auto" : L"Manual"; break;
      case 41988:
        // EXIF uses 0 for "zoom not used", so that shows nothing.
        if (FirstRational(e, &num, &den) && num / den > 0) AsciiText().Decimal(num / den).Add("x").AssignTo(out.digitalZoom);
        break;
      // EXIF uses 0 for an unknown length, so the field is then left alone.
      case 41989: SetNonZero(out.focalLength35mm, FirstUInt(e), " mm"); break;
      case 41990: out.sceneCaptureType = SceneCaptureName(FirstUInt(e)); break;
      case 41991: out.gainControl = GainControlName(FirstUInt(e)); break;
      case 41992: out.contrast = ContrastName(FirstUInt(e)); break;
      case 41993: out.saturation = ContrastName(FirstUInt(e)); break;
      case 41994: out.sharpness = ContrastName(FirstUInt(e)); break;
      case 41996: out.subjectDistRange = SubjectDistanceRangeName(FirstUInt(e)); break;
      case 42036: AssignEntryText(e, out.lens); break;
      default: break;
    }
  }
}

// The loop only collects, because a coordinate and its hemisphere letter are separate entries; the
// texts are put together afterwards, whatever the order of the entries.
void TiffReader::ParseGpsIfd(std::size_t pos, ExifInfo& out) const {
  if (!IfdFits(pos)) return;
  wchar_t latRef = 0, lonRef = 0;
  unsigned altRef = 0;
  double lat = -1, lon = -1, alt = -1;
  bool hasAlt = false;
  double hms[3] = {-1, -1, -1};
  bool hmsPresent[3] = {false, false, false};
  const unsigned n = U16(pos);
  for (unsigned i = 0; i < n; ++i) {
    TiffEntry e;
    if (!ReadEntry(pos + 2 + 12 * std::size_t(i), e)) continue;
    switch (e.tag) {
      case 1:
      case 3: {
        const std::wstring t = EntryText(e);
        if (!t.empty()) (e.tag == 1 ? latRef : lonRef) = t[0];
        break;
      }
      case 2: lat = ReadCoordinate(*this, e); break;
      case 4: lon = ReadCoordinate(*this, e); break;
      case 5: altRef = FirstUInt(e); break;
      case 6: {
        double num = 0, den = 1;
        if (FirstRational(e, &num, &den)) {
          alt = num / den;
          // This flag, not the starting value of -1, tells whether an altitude was read.
          hasAlt = true;
        }
        break;
      }
      case 7:
        // Each part has its own flag, and the time is written only when all three were read.
        if ((e.type == kTiffRational || e.type == kTiffSRational) && e.count >= 3)
          for (unsigned k = 0; k < 3; ++k) hmsPresent[k] = EntryRational(e, k, &hms[k]);
        break;
      case 27:
        // The method may start with the same 8-byte character code as a user comment. The size
        // must exceed 8 before those bytes are compared, and only what follows them is text.
        if (e.type == kTiffUndefined && e.valueSize > 8 &&
            std::equal(data + e.valueOffset, data + e.valueOffset + 8, "ASCII\0\0\0"))
          AssignTextFromBytes(out.gpsProcessMethod, data + e.valueOffset + 8, e.valueSize - 8);
        else
          AssignEntryText(e, out.gpsProcessMethod);
        break;
      case 29: AssignEntryText(e, out.gpsDateStamp); break;
      default: break;
    }
  }
  // The text keeps the degrees unsigned and shows the hemisphere by its letter, as in "48.510000°
  // N".
  auto coordinate = [](double degrees, wchar_t ref, std::wstring& text) {
    AsciiText().Fixed(degrees, 6).AssignTo(text);
    text += L"\u00B0 ";
    text += ref;
  };
  if (lat >= 0 && latRef) coordinate(lat, latRef, out.gpsLatitudeText);
  if (lon >= 0 && lonRef) coordinate(lon, lonRef, out.gpsLongitudeText);
  // Either text can stand alone, but the numeric position needs both coordinates with their
  // letters. South and west become negative, so 33.5 with S is stored as -33.5.
  if (lat >= 0 && latRef && lon >= 0 && lonRef) {
    out.latitude = (latRef == L'S' || latRef == L's') ? -lat : lat;
    out.longitude = (lonRef == L'W' || lonRef == L'w') ? -lon : lon;
    out.hasGps = true;
  }
  // Altitudes are stored as magnitudes, and reference 1 means below sea level, hence the minus
  // sign.
  if (hasAlt) AsciiText().Add(altRef == 1 ? "-" : "").Decimal(alt).Add(" m").AssignTo(out.gpsAltitude);
  // Each part is range-checked as a double before it is cut to an integer: a cast of an
  // out-of-range value is undefined.
  if (hmsPresent[0] && hmsPresent[1] && hmsPresent[2] && hms[0] >= 0 && hms[0] < 24 && hms[1] >= 0 && hms[1] < 60 &&
      hms[2] >= 0 && hms[2] < 61) {
    AsciiText t;
    TwoDigits(t, int(hms[0]));
    TwoDigits(t.Add(':'), int(hms[1]));
    // Seconds up to 60 are let through for a leap second. The cast cuts the fraction, so 59.9
    // shows as 59.
    TwoDigits(t.Add(':'), int(hms[2]));
    t.AssignTo(out.gpsTimeStamp);
  }
}

// Both false returns come before anything is written to out. Once IFD0 fits, the answer is true,
// even when the Exif or GPS directory cannot be reached.
bool ParseExifTiff(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump) {
  TiffReader r;
  std::uint16_t magic = 0;
  if (!ReadTiffHeader(data, size, r, &magic)) return false;
  const std::uint64_t ifd0 = r.U32(4);
  if (!r.Fits(ifd0, 2) || !r.IfdFits(static_cast<std::size_t>(ifd0))) return false;
  const std::size_t pos0 = static_cast<std::size_t>(ifd0);
  const unsigned n = r.U16(pos0);
  // The two offsets are only noted in the loop and followed after it, so that IFD0's date is in
  // place before the Exif directory looks for a gap to fill.
  std::uint32_t exifPtr = 0, gpsPtr = 0;
  for (unsigned i = 0; i < n; ++i) {
    TiffEntry e;
    if (!r.ReadEntry(pos0 + 2 + 12 * std::size_t(i), e)) continue;
    double num = 0, den = 1;
    switch (e.tag) {
      // Taken as ISO only when the header's magic is 85. The Exif directory is read later, so a
      // non-zero ISO there replaces this one.
      case 23:
        if (magic == 85) SetNonZero(out.iso, r.FirstUInt(e));
        break;
      case 270: r.AssignEntryText(e, out.imageDescription); break;
      case 271: r.AssignEntryText(e, out.make); break;
      case 272: r.AssignEntryText(e, out.model); break;
      case 274: out.orientation = OrientationWord(r.FirstUInt(e)); break;
      case 282:
        if (r.FirstRational(e, &num, &den)) AsciiText().Decimal(num / den).AssignTo(out.xResolution);
        break;
      case 283:
        if (r.FirstRational(e, &num, &den)) AsciiText().Decimal(num / den).AssignTo(out.yResolution);
        break;
      case 296: {
        // Units other than 2 and 3 leave the field untouched.
        const unsigned v = r.FirstUInt(e);
        if (v == 2) out.resolutionUnit = L"inches";
        if (v == 3) out.resolutionUnit = L"centimeters";
        break;
      }
      case 305: r.AssignEntryText(e, out.software); break;
      case 306:
        if (out.dateTime.empty()) r.AssignEntryText(e, out.dateTime);
        break;
      case 315: r.AssignEntryText(e, out.artist); break;
      case 33432: r.AssignEntryText(e, out.copyright); break;
      case 34665: exifPtr = r.U32(e.valueOffset); break;
      case 34853: gpsPtr = r.U32(e.valueOffset); break;
      default: break;
    }
  }
  // 0 means the entry was absent; no directory can start there, since the header does.
  if (exifPtr != 0 && r.Fits(exifPtr, 2)) r.ParseExifIfd(exifPtr, out);
  if (gpsPtr != 0 && r.Fits(gpsPtr, 2)) r.ParseGpsIfd(gpsPtr, out);
  if (dump) DumpTiff(data, size, *dump);
  out.parsed = true;
  return true;
}

}  // namespace metadata
