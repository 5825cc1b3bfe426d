// libFuzzer target: any bytes as an XMP packet, and the reference resolver on its own.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/xmp_reader.h"

using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MetaDump dump;
  metadata::ParseXmpPacket(data, size, dump);
  if (dump.xmpProps.size() > MetaDump::kMaxXmpProps) __builtin_trap();
  metadata::XmlUnescape(reinterpret_cast<const char*>(data), size);
  return 0;
}
