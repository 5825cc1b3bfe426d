// libFuzzer target: any bytes through the ISO-BMFF EXIF reader, memory-only over the first
// half and over all, then with the path of a temporary file holding them (the reads beyond
// the head go to the file), with the dump and the TIFF copy.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"

using metadata::ExifInfo;
using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    char name[] = "/tmp/fuzz-isobmff-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return std::string(name);
  }();
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const std::wstring path = plat::PathFromOs(file);
  for (int pass = 0; pass < 3; ++pass) {
    metadata::FileReader reader;
    reader.data = data;
    reader.size = pass == 0 ? size / 2 : size;
    reader.path = pass == 2 ? &path : nullptr;
    if (pass == 2) reader.size = size / 2;
    ExifInfo info;
    MetaDump dump;
    std::vector<std::uint8_t> tiff;
    metadata::ReadIsoBmffExif(reader, info, &dump, &tiff);
    if (dump.tagRows.size() > MetaDump::kMaxTagRows || tiff.size() > 524288) __builtin_trap();
  }
  return 0;
}
