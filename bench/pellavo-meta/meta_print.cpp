/*
 * Turns an ExifInfo record and a MetaDump into lines on a stream the caller opened and keeps.
 * PrintInfo walks the name table and the ExifTextMembers pointers in step, then adds position,
 * generation data and flags; PrintDump writes the row lists and a closing line of totals. Text
 * taken from the metadata passes through Escaped first, so a value cannot break its line or add a
 * column. Numbers of type double go through Shortest, which ignores the locale.
 */
#include "bench/pellavo-meta/meta_print.h"

#include <charconv>

#include "platform/text/text.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"

using metadata::ExifInfo;
using metadata::ExifTextMember;
using metadata::ExifTextMembers;
using metadata::kExifTextCount;
using metadata::MetaDump;
using metadata::MetaTagRow;
using metadata::MetaTextRow;

namespace metaprint {
namespace {

// Parallel to ExifTextMembers(): entry i names the member that pointer i selects, so a reordering
// or insertion there must be repeated here. Too few names would still compile and leave null
// pointers at the end.
constexpr const char* kTextNames[kExifTextCount] = {
    "fileName",        "fileSize",         "modifiedDate",     "dimensions",      "formatName",      "make",
    "model",           "lens",             "software",         "dateTime",        "exposureTime",    "fNumber",
    "iso",             "focalLength",      "focalLength35mm",  "exposureBias",    "meteringMode",    "flash",
    "whiteBalance",    "exposureProgram",  "maxAperture",      "subjectDistance", "colorSpace",      "lightSource",
    "exposureMode",    "sceneCaptureType", "contrast",         "saturation",      "sharpness",       "digitalZoom",
    "gainControl",     "subjectDistRange", "sensingMethod",    "customRendered",  "xResolution",     "yResolution",
    "resolutionUnit",  "orientation",      "exifVersion",      "dateTimeOriginal", "dateTimeDigitized", "subSecTime",
    "artist",          "copyright",        "imageDescription", "userComment",     "gpsLatitudeText", "gpsLongitudeText",
    "gpsAltitude",     "gpsTimeStamp",     "gpsDateStamp",     "gpsProcessMethod"};

// Without a precision, to_chars gives the fewest digits that read back as the same double, with a
// point in any locale: 48.5 gives "48.5". It writes no terminator, hence the string built from the
// end pointer.
std::string Shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void Text(std::FILE* out, const char* name, const std::wstring& value) {
  if (!value.empty()) std::fprintf(out, "info.%s=%s\n", name, Escaped(value).c_str());
}

void Flag(std::FILE* out, const char* name, bool value) {
  if (value) std::fprintf(out, "info.%s=1\n", name);
}

void Rows(std::FILE* out, const char* kind, const std::vector<MetaTextRow>& rows) {
  for (const MetaTextRow& r : rows)
    std::fprintf(out, "%s %s\t%s\n", kind, Escaped(r.first).c_str(), Escaped(r.second).c_str());
}

}  // namespace

// Working on UTF-8 bytes is sound because the bytes of a multi-byte character are all 0x80 or
// above and match no case. Escaping the backslash too keeps the form reversible: a line feed
// becomes \n, a typed backslash and n become \\n.
std::string Escaped(const std::wstring& text) {
  const std::string utf8 = plat::WideToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void PrintInfo(std::FILE* out, const ExifInfo& info) {
  const ExifTextMember* members = ExifTextMembers();
  for (int i = 0; i < kExifTextCount; ++i) Text(out, kTextNames[i], info.*members[i]);
  // The flag decides, not the numbers, since 0 is a valid latitude and longitude.
  if (info.hasGps) {
    std::fprintf(out, "info.latitude=%s\n", Shortest(info.latitude).c_str());
    std::fprintf(out, "info.longitude=%s\n", Shortest(info.longitude).c_str());
  }
  Flag(out, "hasGps", info.hasGps);
  Text(out, "sdParametersText", info.sdParametersText);
  Text(out, "sdTool", info.sdTool);
  Text(out, "sdPrompt", info.sdPrompt);
  Text(out, "sdNegative", info.sdNegative);
  for (const auto& p : info.sdParams)
    std::fprintf(out, "info.sdParam=%s\t%s\n", Escaped(p.first).c_str(), Escaped(p.second).c_str());
  Flag(out, "hasSd", info.hasSd);
  Flag(out, "parsed", info.parsed);
}

void PrintDump(std::FILE* out, const MetaDump& dump) {
  // The temporary strings behind c_str() live until the whole fprintf statement ends. A nameless
  // tag gets "-", so the column is never empty.
  for (const MetaTagRow& r : dump.tagRows)
    std::fprintf(out, "tag %u 0x%04X %u %u %s\t%s\n", r.ifdKind, r.tag, r.type, r.count,
                 r.name.empty() ? "-" : Escaped(r.name).c_str(), Escaped(r.value).c_str());
  Rows(out, "xmp", dump.xmpProps);
  Rows(out, "icc", dump.iccRows);
  Rows(out, "text", dump.textRows);
  // Written even for an empty dump, so its presence marks complete output.
  std::fprintf(out,
               "dump tags=%zu xmp=%zu xmpSeen=%d xmpBytes=%llu extendedXmp=%d icc=%zu iccBytes=%llu iccCompressed=%d "
               "texts=%zu ok=%d\n",
               dump.tagRows.size(), dump.xmpProps.size(), dump.xmpSeen ? 1 : 0,
               static_cast<unsigned long long>(dump.xmpBytes), dump.extendedXmp ? 1 : 0, dump.iccRows.size(),
               static_cast<unsigned long long>(dump.iccBytes), dump.iccCompressed ? 1 : 0, dump.textRows.size(),
               dump.ok ? 1 : 0);
}

}  // namespace metaprint
