// pellavo-decode-anim FILE [--anim] [--frames-out PREFIX]
// The decode tool's animation entry (pellavo-decode FILE --anim starts this program with its
// own arguments): prints the frames, form, canvas and delays; --frames-out writes every frame
// as the animation player composes it.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/pellavo-decode/anim_mode.h"
#include "bench/pellavo-decode/tool_common.h"

int main(int argc, char** argv) {
  std::string file, framesPrefix;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames-out" && i + 1 < argc) {
      framesPrefix = argv[++i];
    } else if (a == "--anim") {
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      std::fprintf(stderr, "usage: pellavo-decode-anim FILE [--frames-out PREFIX]\n");
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: pellavo-decode-anim FILE [--frames-out PREFIX]\n");
    return 2;
  }
  BeginToolSession(true);
  std::vector<uint8_t> bytes;
  const int rc = ReadToolInput(file, bytes, nullptr) ? RunAnimMode(bytes, framesPrefix) : 1;
  EndToolSession();
  return rc;
}
