// The dialog's rows of every entry of every IFD of a TIFF block, with a generic text of each
// value; an embedded XMP packet and ICC profile go to their readers on the way.
#include <algorithm>
#include <cstring>

#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/icc_summary.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/tiff_reader.h"
#include "viewer/metadata/read/xmp_reader.h"

namespace metadata {
namespace {

constexpr unsigned kMaxIntegers = 24;
constexpr unsigned kMaxReals = 8;
constexpr std::size_t kMaxUtf16Units = 4096;

AsciiText BytesText(std::size_t size) {
  AsciiText t;
  t.Add('(').UInt(size).Add(" bytes)");
  return t;
}

void AppendMore(AsciiText& t, std::uint32_t count, unsigned shown) {
  if (count > shown) t.Add(" ... (").UInt(count).Add(')');
}

std::uint64_t Raw(const TiffReader& r, std::uint64_t at, unsigned bytes) {
  if (!r.Fits(at, bytes)) return 0;
  const auto pos = static_cast<std::size_t>(at);
  switch (bytes) {
    case 1: return r.data[pos];
    case 2: return r.U16(pos);
    case 4: return r.U32(pos);
    default: return (std::uint64_t(r.U32(pos + (r.littleEndian ? 4 : 0))) << 32) | r.U32(pos + (r.littleEndian ? 0 : 4));
  }
}

// Room for `more` rows within the ceiling, growing at least twofold.
void Reserve(MetaDump& dump, std::size_t more) {
  const std::size_t wanted = std::min(MetaDump::kMaxTagRows, dump.tagRows.size() + more);
  if (dump.tagRows.capacity() < wanted) dump.tagRows.reserve(std::max(wanted, 2 * dump.tagRows.capacity()));
}

// The entry count of an IFD; 0 when it is not in the block.
std::size_t IfdRows(const TiffReader& r, std::uint32_t pos) { return pos != 0 && r.IfdFits(pos) ? r.U16(pos) : 0; }

// The rows a whole block may add, for one reservation: the counts of IFD0, IFD1 and the IFDs
// IFD0 points at, and room for a few Interoperability entries.
std::size_t BlockRows(const TiffReader& r, std::uint32_t ifd0, std::uint32_t ifd1) {
  std::size_t rows = IfdRows(r, ifd0) + (ifd1 != ifd0 ? IfdRows(r, ifd1) : 0) + 8;
  for (std::size_t i = 0, n = IfdRows(r, ifd0); i < n; ++i) {
    const std::size_t at = ifd0 + 2 + 12 * i;
    const std::uint16_t tag = r.U16(at);
    if (tag == 34665 || tag == 34853 || tag == 40965) rows += IfdRows(r, r.U32(at + 8));
  }
  return rows;
}

bool StartsWith(const std::uint8_t* v, const char (&code)[9]) { return std::memcmp(v, code, 8) == 0; }

// Whole numbers, signed or not, the first 24 of them and the count of the rest.
void AssignIntegers(const TiffReader& r, const TiffEntry& e, unsigned elem, std::wstring& out) {
  // 24 numbers of at most 11 characters and the count fit the builder.
  const bool isSigned = e.type >= kTiffSByte;
  const unsigned shown = std::min<std::uint32_t>(e.count, kMaxIntegers);
  AsciiText a;
  for (unsigned i = 0; i < shown; ++i) {
    if (i) a.Add(' ');
    const std::uint64_t raw = Raw(r, std::uint64_t(e.valueOffset) + std::uint64_t(i) * elem, elem);
    if (!isSigned)
      a.UInt(raw);
    else
      a.Int(elem == 1 ? std::int8_t(raw) : elem == 2 ? std::int16_t(raw) : std::int32_t(raw));
  }
  AppendMore(a, e.count, kMaxIntegers);
  a.AssignTo(out);
}

// Quotients, the first 8 of them ("0/0" for a zero denominator) and the count of the rest.
void AssignRationals(const TiffReader& r, const TiffEntry& e, std::wstring& out) {
  // 8 quotients of at most 18 characters (|q| <= 2^32) and the count fit the builder.
  const unsigned shown = std::min<std::uint32_t>(e.count, kMaxReals);
  AsciiText a;
  for (unsigned i = 0; i < shown; ++i) {
    if (i) a.Add(' ');
    double q = 0;
    if (r.EntryRational(e, i, &q))
      a.Real(q);
    else
      a.Add("0/0");
  }
  AppendMore(a, e.count, kMaxReals);
  a.AssignTo(out);
}

// Floats and doubles, the first 8 of them that lie in the block.
void AssignFloats(const TiffReader& r, const TiffEntry& e, unsigned elem, std::wstring& out) {
  // A double may need 300 digits: the text grows as it goes.
  out.clear();
  const unsigned shown = std::min<std::uint32_t>(e.count, kMaxReals);
  for (unsigned i = 0; i < shown; ++i) {
    const std::uint64_t at = std::uint64_t(e.valueOffset) + std::uint64_t(i) * elem;
    if (!r.Fits(at, elem)) break;
    const std::uint64_t raw = Raw(r, at, elem);
    double q;
    if (elem == 4) {
      const auto bits = static_cast<std::uint32_t>(raw);
      float f;
      std::memcpy(&f, &bits, 4);
      q = f;
    } else {
      std::memcpy(&q, &raw, 8);
    }
    if (i) out += L' ';
    AsciiText().Real(q).AppendTo(out);
  }
}

// A value of another type: short printable bytes as text, up to 16 bytes as numbers, a
// larger one by its size.
void AssignOtherBytes(const std::uint8_t* v, std::size_t size, std::wstring& out) {
  if (size >= 1 && size <= 64) {
    bool text = true;
    for (std::size_t i = 0; i < size && text; ++i) text = (v[i] >= 32 && v[i] <= 126) || (v[i] == 0 && i + 1 == size);
    if (text) return AssignTextFromBytes(out, v, size);
  }
  if (size > 16) return BytesText(size).AssignTo(out);
  AsciiText a;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) a.Add(' ');
    a.UInt(v[i]);
  }
  a.AssignTo(out);
}

// A user comment (or the GPS processing method): its character code's text.
void AssignCodedText(const TiffReader& r, const TiffEntry& e, std::wstring& out) {
  const std::uint8_t* v = r.data + e.valueOffset;
  const std::size_t size = e.valueSize;
  if (e.type == kTiffUndefined && size > 8 && StartsWith(v, "ASCII\0\0\0")) return AssignTextFromBytes(out, v + 8, size - 8);
  if (e.type == kTiffUndefined && size > 8 && StartsWith(v, "UNICODE\0")) {
    out = DecodeUtf16(v + 8, std::min(kMaxUtf16Units, (size - 8) / 2), r.littleEndian);
    return;
  }
  if (e.type == kTiffUndefined || e.type == kTiffAscii) return AssignTextFromBytes(out, v, TextByteCount(e.type, v, size));
  out.clear();
}

}  // namespace

void AssignTagValue(const TiffReader& r, const TiffEntry& e, unsigned ifdKind, std::wstring& out) {
  const std::uint8_t* v = r.data + e.valueOffset;
  const std::size_t size = e.valueSize;
  if (ifdKind != 2 && (e.tag == 700 || e.tag == 34675 || e.tag == 37500)) return BytesText(size).AssignTo(out);
  // XPTitle, XPComment, XPAuthor, XPKeywords, XPSubject: Windows writes UTF-16LE.
  if (ifdKind != 2 && e.tag >= 0x9C9B && e.tag <= 0x9C9F && e.type == kTiffByte) {
    if (size < 2) return out.clear();
    out = DecodeUtf16(v, std::min(kMaxUtf16Units, size / 2), true);
    for (wchar_t& c : out)
      if (static_cast<std::uint32_t>(c) < 32 && c != L'\t') c = L' ';
    return;
  }
  if ((ifdKind != 2 && e.tag == 37510) || (ifdKind == 2 && e.tag == 27)) return AssignCodedText(r, e, out);
  const unsigned elem = TiffTypeSize(e.type);
  switch (e.type) {
    case kTiffByte:
    case kTiffShort:
    case kTiffLong:
    case kTiffSByte:
    case kTiffSShort:
    case kTiffSLong: return AssignIntegers(r, e, elem, out);
    case kTiffAscii: return AssignTextFromBytes(out, v, TextByteCount(e.type, v, size));
    case kTiffRational:
    case kTiffSRational: return AssignRationals(r, e, out);
    case kTiffFloat:
    case kTiffDouble: return AssignFloats(r, e, elem, out);
    default: return AssignOtherBytes(v, size, out);
  }
}

std::wstring FormatTagValue(const TiffReader& r, const TiffEntry& e, unsigned ifdKind) {
  std::wstring t;
  AssignTagValue(r, e, ifdKind, t);
  return t;
}

void TiffReader::DumpIfd(std::size_t pos, unsigned ifdKind, MetaDump& dump, std::uint32_t* exifPtr,
                         std::uint32_t* gpsPtr, std::uint32_t* interopPtr) const {
  if (!IfdFits(pos)) return;
  const unsigned n = U16(pos);
  Reserve(dump, n);
  for (unsigned i = 0; i < n; ++i) {
    TiffEntry e;
    if (!ReadEntry(pos + 2 + 12 * std::size_t(i), e)) continue;
    if (ifdKind != 2 && ifdKind != 3) {
      if (e.tag == 700 && (e.type == kTiffByte || e.type == kTiffUndefined) && !dump.xmpSeen)
        ParseXmpPacket(data + e.valueOffset, e.valueSize, dump);
      std::uint32_t* ptr = e.tag == 34665 ? exifPtr : e.tag == 34853 ? gpsPtr : e.tag == 40965 ? interopPtr : nullptr;
      if (ptr) {
        *ptr = U32(e.valueOffset);
        continue;
      }
      if (e.tag == 34675 && e.type == kTiffUndefined && !dump.iccSeen)
        ParseIccProfile(data + e.valueOffset, e.valueSize, dump);
    }
    if (dump.tagRows.size() >= MetaDump::kMaxTagRows) return;
    MetaTagRow& row = dump.AddTagRow();
    row.ifdKind = ifdKind;
    row.tag = e.tag;
    row.type = e.type;
    row.count = e.count;
    AssignTagName(ifdKind, e.tag, row.name);
    AssignTagValue(*this, e, ifdKind, row.value);
  }
}

void DumpTiff(const std::uint8_t* data, std::size_t size, MetaDump& dump) {
  TiffReader r;
  if (!ReadTiffHeader(data, size, r, nullptr)) return;
  const std::uint32_t ifd0 = r.U32(4);
  if (!r.Fits(ifd0, 2)) return;
  const std::uint64_t next = std::uint64_t(ifd0) + 2 + 12ull * r.U16(ifd0);
  const std::uint32_t ifd1 = r.Fits(next, 4) ? r.U32(static_cast<std::size_t>(next)) : 0;
  Reserve(dump, BlockRows(r, ifd0, ifd1));
  std::uint32_t exifPtr = 0, gpsPtr = 0, interopPtr = 0;
  r.DumpIfd(ifd0, 0, dump, &exifPtr, &gpsPtr, &interopPtr);
  if (exifPtr != 0 && r.Fits(exifPtr, 2)) r.DumpIfd(exifPtr, 1, dump, nullptr, nullptr, &interopPtr);
  if (gpsPtr != 0 && r.Fits(gpsPtr, 2)) r.DumpIfd(gpsPtr, 2, dump, nullptr, nullptr, nullptr);
  if (interopPtr != 0 && r.Fits(interopPtr, 2)) r.DumpIfd(interopPtr, 3, dump, nullptr, nullptr, nullptr);
  if (!r.Fits(next, 4)) return;
  if (ifd1 != 0 && ifd1 != ifd0 && r.Fits(ifd1, 2)) r.DumpIfd(ifd1, 4, dump, nullptr, nullptr, nullptr);
}

}  // namespace metadata
