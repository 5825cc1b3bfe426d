// transplant SRC TARGET [--keep-gps] [--software T]: the EXIF of SRC captured as for the
// editor and written into the JPEG TARGET; one "code=C word=W TARGET" line (a refused capture
// prints its own word with code 2).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pellavo-metaedit/modes.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/metadata/exif_transplant.h"

namespace metaedit_tool {

int ModeTransplant(int argc, char** argv) {
  metadata::TransplantOptions options;
  std::vector<const char*> files;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep-gps") == 0) {
      options.keepGps = true;
    } else if (std::strcmp(argv[i], "--software") == 0 && i + 1 < argc) {
      options.software = plat::Utf8ToWide(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: pellavo-metaedit transplant SOURCE TARGET [--keep-gps] [--software TEXT]\n");
    return 2;
  }
  std::vector<std::uint8_t> source;
  if (!plat::ReadRegularFileHead(files[0], 0x40000000, source)) {
    std::printf("code=5 word=source-read-failed %s\n", files[1]);
    return 1;
  }
  std::vector<std::uint8_t> exif;
  const char* why = "";
  // A refused capture leaves the vector empty: the transplant then says "no-source-exif" and
  // the capture's word is what this line reports.
  if (!metadata::CaptureSourceExif(source.data(), source.size(), exif, &why)) {
    metadata::TransplantExif(exif, plat::PathFromOs(files[1]), options);
    std::printf("code=2 word=%s %s\n", why, files[1]);
    return 1;
  }
  std::vector<std::uint8_t>().swap(source);
  const metadata::TransplantResult r = metadata::TransplantExif(exif, plat::PathFromOs(files[1]), options);
  std::printf("code=%d word=%s %s\n", r.code, r.detail, files[1]);
  return r.code == 0 ? 0 : 1;
}

}  // namespace metaedit_tool
