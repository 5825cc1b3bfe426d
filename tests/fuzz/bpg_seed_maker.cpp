// Writes small BPG seeds into a folder: 4:2:0, 4:4:4 10-bit, grey, with alpha, animated.
// The pictures are smaller than x265's default 64-pixel coding tree unit, which it refuses,
// so they are coded with 16-pixel units. Fails when x265 is missing or codes nothing.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/decode/bpg_fixtures.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!bpgfix::HaveX265()) {
    std::fprintf(stderr, "x265 is missing: install the Debian package x265\n");
    return 1;
  }
  struct Seed {
    const char* name;
    uint32_t chroma, depth, pixelFormat;
    bool alpha, animation;
  } seeds[] = {{"420.bpg", 1, 8, 1, false, false}, {"444_10.bpg", 3, 10, 3, false, false},
               {"grey.bpg", 0, 8, 0, false, false}, {"alpha.bpg", 1, 8, 1, true, false},
               {"anim.bpg", 1, 8, 1, false, true}};
  for (const Seed& s : seeds) {
    bpgfix::Planes pl;
    pl.w = 40;
    pl.h = 24;
    pl.chroma = s.chroma;
    pl.depth = s.depth;
    for (int c = 0; c < (s.chroma ? 3 : 1); ++c) {
      const size_t n = static_cast<size_t>(c ? pl.CW() : pl.w) * (c ? pl.CH() : pl.h);
      for (size_t i = 0; i < n; ++i) pl.p[c].push_back(static_cast<uint16_t>(((i * 13) % 200 + 20) << (s.depth - 8)));
    }
    bpgfix::Planes alpha = pl;
    alpha.chroma = 0;
    bpgfix::BpgSpec spec;
    spec.pixelFormat = s.pixelFormat;
    spec.alpha = s.alpha;
    spec.animation = s.animation;
    const char* quality = "--crf 30 --ctu 16";
    const bpgfix::Bytes colour = bpgfix::EncodeHevc(pl, s.animation ? 2 : 1, false, quality);
    const bpgfix::Bytes alphaStream = s.alpha ? bpgfix::EncodeHevc(alpha, 1, false, quality) : bpgfix::Bytes();
    if (colour.empty() || (s.alpha && alphaStream.empty())) {
      std::fprintf(stderr, "x265 coded no stream for %s\n", s.name);
      return 1;
    }
    const bpgfix::Bytes file = bpgfix::WriteBpg(spec, pl, colour, alphaStream);
    std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  return 0;
}
