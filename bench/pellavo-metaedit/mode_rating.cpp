// rating FILE N [--label T]: the star rating (N 0..5, -1 leaves it) and label in the image's
// XMP sidecar; "code=0 word=ok FILE" or "code=5 word=write-failed FILE".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/pellavo-metaedit/modes.h"
#include "platform/text/text.h"
#include "viewer/metadata/rating.h"

namespace metaedit_tool {

int ModeRating(int argc, char** argv) {
  char* end = nullptr;
  const long stars = argc >= 2 ? std::strtol(argv[1], &end, 10) : 0;
  const bool labelled = argc == 4 && std::strcmp(argv[2], "--label") == 0;
  if ((argc != 2 && !labelled) || !end || *end != '\0' || end == argv[1] || stars < -1 || stars > 5) {
    std::fprintf(stderr, "usage: pellavo-metaedit rating FILE N [--label TEXT]   (N 0..5, -1 keeps the stars)\n");
    return 2;
  }
  const std::wstring label = labelled ? plat::Utf8ToWide(argv[3]) : std::wstring();
  const bool ok = metadata::Write(plat::PathFromOs(argv[0]), static_cast<int>(stars), labelled ? &label : nullptr);
  std::printf("code=%d word=%s %s\n", ok ? 0 : 5, ok ? "ok" : "write-failed", argv[0]);
  return ok ? 0 : 1;
}

}  // namespace metaedit_tool
