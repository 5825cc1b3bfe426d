// The GPS edit: latitude and longitude with their references written into the GPS IFD (a new
// one starts with version 2.3.0.0; other GPS tags stay), and every GPS property in the XMP
// blanked so that no stale position remains there.
#include <algorithm>
#include <cmath>

#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace metadata {

int BlankXmpGps(const EditSource& src, EditPlan& plan, const char** why) {
  if (src.location.xmpUnlocatable) return *why = "xmp-unresolved", 3;
  for (const XmpPiece& piece : src.location.xmpPieces) {
    if (FindXmpGpsProperties(src.bytes.data(), src.bytes.size(), piece, &plan) < 0)
      return *why = "xmp-gps-unparsable", 3;
  }
  static const char kGps[] = ":GPS";
  for (const Bytes& packet : src.inflatedXmp) {
    if (std::search(packet.begin(), packet.end(), kGps, kGps + 4) != packet.end())
      return *why = "xmp-compressed-gps", 3;
  }
  return 0;
}

EditResult SetGps(const std::wstring& path, double latitude, double longitude) {
  if (!(latitude >= -90 && latitude <= 90) || !(longitude >= -180 && longitude <= 180))
    return LogEditResult("setgps", path, 3, "bad-coords");
  return RunEdit(path, "setgps", nullptr, [&](const EditSource& src, EditPlan& plan, const char** why) {
    const bool hasExif = src.location.hasExif;
    const TiffStructure& t = src.tiff;
    const bool le = hasExif ? t.littleEndian : true;
    if (hasExif && t.ok && t.gpsPointerSeen && !t.gps.present) return *why = "gps-ifd-corrupt", 3;
    TagChanges c;
    if (!hasExif || !t.gps.present) c.gps.push_back({0x0000, kByte, 4, Bytes{2, 3, 0, 0}});
    c.gps.push_back({0x0001, kAscii, 2, Bytes{static_cast<std::uint8_t>(latitude < 0 ? 'S' : 'N'), 0}});
    c.gps.push_back({0x0002, kRational, 3, GpsRationals(std::fabs(latitude), le)});
    c.gps.push_back({0x0003, kAscii, 2, Bytes{static_cast<std::uint8_t>(longitude < 0 ? 'W' : 'E'), 0}});
    c.gps.push_back({0x0004, kRational, 3, GpsRationals(std::fabs(longitude), le)});
    if (const int code = RecordTagChanges(src, c, plan, why)) return code;
    return BlankXmpGps(src, plan, why);
  });
}

}  // namespace metadata
