// The block a transplant writes and its place in the JPEG: the captured tags without what
// belongs to the old pixels, the orientation, sizes, colour layout and resolution set from the
// saved JPEG, and one Exif APP1 behind the JFIF header in place of every old one.
#include <algorithm>
#include <cstring>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/container_patch.h"
#include "viewer/metadata/transplant/transplant_internal.h"

namespace metadata {

namespace {

// Rebuilds a captured TIFF block to suit a saved JPEG and splices it into that JPEG's header.
// ReadFrameSize and ReadJfifResolution supply the facts about the target, and BuildTransplantTiff
// combines them with the filtered capture and serialises the three tag lists. Its bytes go to
// SpliceExifHead, which walks the segments up to the scan data, while SpliceExifApp1 also appends
// the remainder. No state is kept between calls: results travel through out parameters, and the
// build and splice steps name their failure in `why`.
constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kSoftware = 0x0131;
constexpr std::uint16_t kYCbCrPositioning = 0x0213;
constexpr std::uint16_t kXResolution = 0x011A;
constexpr std::uint16_t kYResolution = 0x011B;
constexpr std::uint16_t kResolutionUnit = 0x0128;
constexpr std::uint16_t kExifVersion = 0x9000;
constexpr std::uint16_t kComponentsConfiguration = 0x9101;
constexpr std::uint16_t kFlashpixVersion = 0xA000;
constexpr std::uint16_t kColorSpace = 0xA001;
constexpr std::uint16_t kPixelXDimension = 0xA002;
constexpr std::uint16_t kPixelYDimension = 0xA003;

// Callers keep the pointer itself (it ends up in the result's detail), so `word` must be a string
// literal or live as long.
bool Fail(const char** why, const char* word) {
  if (why) *why = word;
  return false;
}

bool Has(const std::vector<TagValue>& list, std::uint16_t tag) {
  return std::any_of(list.begin(), list.end(), [tag](const TagValue& v) { return v.tag == tag; });
}

void Remove(std::vector<TagValue>& list, std::uint16_t tag) {
  list.erase(std::remove_if(list.begin(), list.end(), [tag](const TagValue& v) { return v.tag == tag; }), list.end());
}

// The tags the saved JPEG's pixels decide, never taken from the capture.
bool SetAnew(std::uint16_t tag, bool ownSoftware) {
  switch (tag) {
    case kOrientation: case kYCbCrPositioning: case kComponentsConfiguration: case kFlashpixVersion:
    case kColorSpace: case kPixelXDimension: case kPixelYDimension:
      return true;
    // The captured Software survives unless the caller supplies a text of its own.
    case kSoftware:
      return ownSoftware;
    default:
      return false;
  }
}

TagValue Short(bool le, std::uint16_t tag, std::uint16_t value) { return {tag, kShort, 1, MakeU16(le, value)}; }
TagValue Long(bool le, std::uint16_t tag, std::uint32_t value) { return {tag, kLong, 1, MakeU32(le, value)}; }
// Eight bytes, numerator then a denominator of 1, so 72 is stored as 72/1.
TagValue Rational(bool le, std::uint16_t tag, std::uint32_t numerator) {
  Bytes v = MakeU32(le, numerator);
  PutU32(v, le, 1);
  return {tag, kRational, 1, std::move(v)};
}
// The count is the byte count and no terminator is added: '0','1','0','0' gives count 4.
TagValue Undefined(std::uint16_t tag, const Bytes& bytes) {
  return {tag, kUndefined, static_cast<std::uint32_t>(bytes.size()), bytes};
}

// Printable ASCII only, with its zero byte.
Bytes SoftwareText(const std::wstring& text) {
  Bytes out;
  out.reserve(text.size() + 1);
  // One output byte per wide character, so "Añ" becomes "A?" plus the zero, which the tag's count
  // includes.
  for (const wchar_t c : text) out.push_back(c >= 32 && c <= 126 ? static_cast<std::uint8_t>(c) : '?');
  out.push_back(0);
  return out;
}

bool IsJfifApp0(const std::uint8_t* segment, std::size_t length) {
  // `length` counts its own two bytes, so 7 is the least that holds the five signature bytes. The
  // caller must have checked that the segment lies inside the buffer.
  return segment[1] == 0xE0 && length >= 7 && std::memcmp(segment + 4, "JFIF\0", 5) == 0;
}

}  // namespace

bool ReadFrameSize(const Bytes& jpeg, std::uint32_t& width, std::uint32_t& height) {
  const std::uint8_t* d = jpeg.data();
  const std::size_t n = jpeg.size();
  // Starts behind the SOI without checking it; BuildHead has done that before the call.
  std::size_t pos = 2;
  while (pos + 4 < n && d[pos] == 0xFF) {
    const std::uint8_t m = d[pos + 1];
    if (m == 0xFF) {  // a fill byte before the marker
      ++pos;
      continue;
    }
    if (m == 0xD8) {
      pos += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return false;
    const std::size_t length = LoadU16(d + pos + 2, false);
    if (length < 2) return false;
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // conditioning), whose payload is not a frame size.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (n - pos < 9) return false;
      // Height comes before width, after the marker (2), length (2) and precision (1); the two
      // fields end at byte 9, hence the check above.
      height = LoadU16(d + pos + 5, false);
      width = LoadU16(d + pos + 7, false);
      return width != 0 && height != 0;
    }
    pos += 2 + length;
  }
  return false;
}

Resolution ReadJfifResolution(const Bytes& jpeg) {
  Resolution r;
  const std::uint8_t* d = jpeg.data();
  // The last byte read is d[17], so at least 18 bytes are needed; the size test must stay first.
  if (jpeg.size() <= 17 || d[2] != 0xFF || d[3] != 0xE0 || std::memcmp(d + 6, "JFIF\0", 5) != 0) return r;
  const std::uint8_t units = d[13];
  const std::uint16_t x = LoadU16(d + 14, false), y = LoadU16(d + 16, false);
  // Units 0 gives only an aspect ratio, so the default stays. JFIF and TIFF number the units
  // differently: 1 (inch) becomes 2, and 2 (centimetre) becomes 3.
  if ((units == 1 || units == 2) && x != 0 && y != 0) {
    r.x = x;
    r.y = y;
    r.unit = units == 1 ? 2 : 3;
  }
  return r;
}

// Replaces any entry of the same tag, so a list holds it once, and records it in `expected`, which
// travels with the block to VerifyTransplant. The copy for `expected` has to be made before the
// value is moved into the list.
void AddBuiltTag(TransplantTiff& built, std::vector<TagValue>& list, std::uint32_t ifdKind, TagValue&& value) {
  Remove(list, value.tag);
  built.expected.push_back({ifdKind, value.tag, value.type, value.count, value.value});
  list.push_back(std::move(value));
}

bool BuildTransplantTiff(const Bytes& captured, const TransplantOptions& options, std::uint32_t width,
                         std::uint32_t height, const Resolution& resolution, TransplantTiff& out, const char** why) {
  out = TransplantTiff{};
  TiffStructure t;
  if (captured.size() < 8 || !ParseTiff(captured.data(), captured.size(), t, false)) return Fail(why, "source-tiff");
  // Captured values are copied without swapping, so the new block must keep the capture's byte
  // order, and each number added below is encoded in it too.
  const bool le = t.littleEndian;
  const bool ownSoftware = !options.software.empty();
  std::vector<TagValue> ifd0, exif, gps;
  CollectTags(captured.data(), t.ifd0, kIfdKind0, ifd0);
  CollectTags(captured.data(), t.exif, kIfdKindExif, exif);
  // Without keepGps the list stays empty, which also makes gpsKept false. GPS tags skip the filter
  // below because they have a numbering of their own.
  if (options.keepGps) CollectTags(captured.data(), t.gps, kIfdKindGps, gps);
  const auto anew = [ownSoftware](const TagValue& v) { return SetAnew(v.tag, ownSoftware); };
  ifd0.erase(std::remove_if(ifd0.begin(), ifd0.end(), anew), ifd0.end());
  exif.erase(std::remove_if(exif.begin(), exif.end(), anew), exif.end());

  // 1 tells readers to show the rows as stored, whatever orientation the camera recorded.
  AddBuiltTag(out, ifd0, kIfdKind0, Short(le, kOrientation, 1));
  if (ownSoftware) {
    const Bytes text = SoftwareText(options.software);
    AddBuiltTag(out, ifd0, kIfdKind0, {kSoftware, kAscii, static_cast<std::uint32_t>(text.size()), text});
  }
  AddBuiltTag(out, exif, kIfdKindExif, Short(le, kColorSpace, 1));
  AddBuiltTag(out, exif, kIfdKindExif, Long(le, kPixelXDimension, width));
  AddBuiltTag(out, exif, kIfdKindExif, Long(le, kPixelYDimension, height));
  AddBuiltTag(out, ifd0, kIfdKind0, Short(le, kYCbCrPositioning, 1));
  // A complete captured X/Y pair wins over the JPEG's densities, and a missing unit becomes
  // inches. With only one of the two, all three tags are replaced together, so values from
  // different sources never mix.
  if (Has(ifd0, kXResolution) && Has(ifd0, kYResolution)) {
    if (!Has(ifd0, kResolutionUnit)) AddBuiltTag(out, ifd0, kIfdKind0, Short(le, kResolutionUnit, 2));
  } else {
    Remove(ifd0, kXResolution);
    Remove(ifd0, kYResolution);
    Remove(ifd0, kResolutionUnit);
    AddBuiltTag(out, ifd0, kIfdKind0, Rational(le, kXResolution, resolution.x));
    AddBuiltTag(out, ifd0, kIfdKind0, Rational(le, kYResolution, resolution.y));
    AddBuiltTag(out, ifd0, kIfdKind0, Short(le, kResolutionUnit, resolution.unit));
  }
  AddBuiltTag(out, exif, kIfdKindExif, Undefined(kComponentsConfiguration, Bytes{1, 2, 3, 0}));
  AddBuiltTag(out, exif, kIfdKindExif, Undefined(kFlashpixVersion, Bytes{'0', '1', '0', '0'}));
  // Unlike the tags above, a captured ExifVersion is kept; this is only the fallback.
  if (!Has(exif, kExifVersion)) AddBuiltTag(out, exif, kIfdKindExif, Undefined(kExifVersion, Bytes{'0', '2', '3', '2'}));

  out.bytes = BuildTiff(le, ifd0, exif, gps);
  // The limit is 65535, the largest segment length, less 2 length bytes and 6 signature bytes:
  // 65527. One more attempt follows with large values dropped; BuildHead recognises the word
  // "app1-overflow" and gives it a result code of its own.
  if (out.bytes.size() > kMaxCapturedTiff) {
    DropLargeValues(ifd0);
    DropLargeValues(exif);
    DropLargeValues(gps);
    out.bytes = BuildTiff(le, ifd0, exif, gps);
    if (out.bytes.size() > kMaxCapturedTiff) {
      out.bytes.clear();
      return Fail(why, "app1-overflow");
    }
  }
  // Taken after any dropping, so both describe the lists that were written.
  out.gpsKept = !gps.empty();
  out.tags = static_cast<std::uint32_t>(ifd0.size() + exif.size() + gps.size());
  if (why) *why = "ok";
  return true;
}

bool SpliceExifApp1(const Bytes& jpeg, const Bytes& tiff, Bytes& out, const char** why) {
  std::size_t tail = 0;
  out.clear();
  // The extra 10 bytes are the APP1 marker, length and Exif signature. SpliceExifHead clears `out`
  // again, but clearing a vector keeps its capacity.
  out.reserve(jpeg.size() + tiff.size() + 10);
  if (!SpliceExifHead(jpeg, tiff, out, tail, why)) return false;
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(tail), jpeg.end());
  return true;
}

// On failure `out` may already hold part of a head, so use it only when the result is true.
bool SpliceExifHead(const Bytes& jpeg, const Bytes& tiff, Bytes& out, std::size_t& tail, const char** why) {
  out.clear();
  const std::uint8_t* d = jpeg.data();
  const std::size_t n = jpeg.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return Fail(why, "target-not-jpeg");
  if (tiff.size() > kMaxCapturedTiff) return Fail(why, "app1-overflow");
  out.push_back(0xFF);
  out.push_back(0xD8);
  bool written = false;
  // Runs before the first segment that is not a JFIF APP0, or after the loop if there was none;
  // the flag keeps later calls from writing a second block.
  const auto writeApp1 = [&]() {
    if (written) return;
    const Bytes app1 = MakeExifApp1(tiff);
    out.insert(out.end(), app1.begin(), app1.end());
    written = true;
  };
  std::size_t pos = 2;
  while (n - pos >= 2) {
    if (d[pos] != 0xFF) return Fail(why, "target-marker");
    const std::uint8_t m = d[pos + 1];
    // Fill bytes are skipped and not copied to the head.
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) break;
    // TEM and the restart markers stand alone; reading a length after them would misplace the
    // walk.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      writeApp1();
      out.insert(out.end(), d + pos, d + pos + 2);
      pos += 2;
      continue;
    }
    if (n - pos < 4) return Fail(why, "target-truncated");
    const std::size_t length = LoadU16(d + pos + 2, false);
    // Keeps `pos` at or below `n`, so the unsigned `n - pos` cannot wrap. With 10 bytes left, a
    // length of 8 is the largest accepted and ends exactly at `n`.
    if (length < 2 || length > n - pos - 2) return Fail(why, "target-seglen");
    const std::uint8_t* segment = d + pos;
    pos += 2 + length;
    if (IsJfifApp0(segment, length)) {
      out.insert(out.end(), segment, segment + 2 + length);
      continue;
    }
    writeApp1();
    // Only APP1 segments with the Exif signature are dropped; others, such as XMP, are copied.
    if (m == 0xE1 && length > 7 && std::memcmp(segment + 4, "Exif\0\0", 6) == 0) continue;
    out.insert(out.end(), segment, segment + 2 + length);
  }
  writeApp1();
  // Points at the SOS or EOI marker, or at what is left when the segments run out first.
  tail = pos;
  if (why) *why = "ok";
  return true;
}

}  // namespace metadata
