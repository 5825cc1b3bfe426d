// Removing GPS data without moving a byte of the file: the GPS pointer's entry leaves IFD0 by
// compacting the table in place (later entries and the next-IFD offset move up, the count drops
// by one, zeros fill the freed 12 bytes; order and size kept), the GPS table and its values
// become zeros, and XMP GPS properties become spaces. And what the location dialog shows first.
#include <algorithm>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace metadata {

namespace {

int RecordGpsRemoval(const EditSource& src, EditPlan& plan, const char** why) {
  const TiffStructure& t = src.tiff;
  if (src.location.hasExif && t.ok && t.gpsPointerSeen) {
    if (!t.gps.present) return *why = "gps-ifd-corrupt", 3;
    const std::uint64_t base = src.location.tiffOffset;
    const std::uint8_t* block = src.bytes.data() + base;
    const bool le = t.littleEndian;
    // Values first, then the tables: a crafted value over a table never undoes the compaction.
    for (const IfdEntry& e : t.gps.entries) {
      if (e.inlineValue || !e.valid || e.valueLength == 0 || e.valuePos > t.length ||
          e.valueLength > t.length - e.valuePos)
        continue;
      plan.AddOverwrite(base + e.valuePos, Bytes(static_cast<std::size_t>(e.valueLength), 0));
    }
    if (t.gps.offset < t.length) {
      const std::uint64_t table = std::min<std::uint64_t>(12ull * t.gps.entries.size() + 6, t.length - t.gps.offset);
      plan.AddOverwrite(base + t.gps.offset, Bytes(static_cast<std::size_t>(table), 0));
    }
    const std::uint64_t at = t.ifd0.offset;
    if (at + 2 > t.length) return *why = "ifd0-rebuild-failed", 3;
    const std::uint16_t count = LoadU16(block + at, le);
    const std::uint64_t tableEnd = at + 2 + 12ull * count + 4;
    if (tableEnd > t.length) return *why = "ifd0-rebuild-failed", 3;
    std::uint16_t index = count;
    for (std::uint16_t i = 0; i < count; ++i) {
      if (LoadU16(block + at + 2 + 12ull * i, le) == kTagGpsPointer) {
        index = i;
        break;
      }
    }
    if (index == count) return *why = "ifd0-rebuild-failed", 3;
    Bytes rewritten = MakeU16(le, static_cast<std::uint16_t>(count - 1));
    const std::uint8_t* entries = block + at + 2;
    rewritten.insert(rewritten.end(), entries, entries + 12ull * index);
    rewritten.insert(rewritten.end(), entries + 12ull * (index + 1), block + tableEnd);
    rewritten.insert(rewritten.end(), 12, 0);
    plan.AddOverwrite(base + at, std::move(rewritten));
    plan.gpsRemoved = true;
  }
  return BlankXmpGps(src, plan, why);
}

}  // namespace

EditResult RemoveGps(const std::wstring& path) { return RunEdit(path, "removegps", nullptr, RecordGpsRemoval); }

GpsState ReadGpsState(const std::wstring& path) {
  GpsState state;
  EditSource src;
  const char* why = "";
  LoadForEdit(path, src, &why);
  if (src.bytes.empty()) return state;
  ExifInfo info;
  metadata::ParseImageMetadata(src.bytes.data(), src.bytes.size(), info);
  if (info.hasGps) {
    state.hasPosition = true;
    state.latitude = info.latitude;
    state.longitude = info.longitude;
  }
  for (const XmpPiece& piece : src.location.xmpPieces) {
    if (FindXmpGpsProperties(src.bytes.data(), src.bytes.size(), piece, nullptr) > 0) state.gpsPresent = true;
  }
  static const char kGps[] = ":GPS";
  for (const Bytes& packet : src.inflatedXmp) {
    if (std::search(packet.begin(), packet.end(), kGps, kGps + 4) != packet.end()) state.gpsPresent = true;
  }
  return state;
}

}  // namespace metadata
