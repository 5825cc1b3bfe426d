// libFuzzer target: any bytes as a file whose tags pellavo-metaedit's settag sets, with one
// fixed set of changes (a same-size date, a long description, a GPS position): the recipe,
// the plan's application, the PNG checksums and the read-back verification.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/metadata/edit/tag_edit.h"

namespace {

metadata::Bytes Ascii(const std::string& s) {
  metadata::Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  metadata::EditSource src;
  src.bytes.assign(data, data + size);
  const char* why = "";
  if (src.bytes.size() < 12 || metadata::LocateLoaded(src, &why) != 0) return 0;
  const bool le = src.location.hasExif ? src.tiff.littleEndian : true;
  metadata::TagChanges changes;
  changes.exif.push_back({0x9003, metadata::kAscii, 20, Ascii("2021:06:07 08:09:10")});
  changes.ifd0.push_back({0x010E, metadata::kAscii, 300, Ascii(std::string(299, 'd'))});
  changes.gps.push_back({0x0001, metadata::kAscii, 2, Ascii("N")});
  changes.gps.push_back({0x0002, metadata::kRational, 3, metadata::GpsRationals(37.5665, le)});
  metadata::Bytes image;
  const int code = metadata::RunTagEdit(src, changes, image, &why);
  // A verified image reads again as an edit source.
  if (code == 0) {
    metadata::EditSource again;
    again.bytes = std::move(image);
    if (metadata::LocateLoaded(again, &why) != 0) __builtin_trap();
  }
  return 0;
}
