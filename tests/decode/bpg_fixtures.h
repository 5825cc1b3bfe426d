#pragma once
// BPG files for tests and benchmarks: planes coded by the x265 encoder and wrapped in the
// container by a small writer (header, compact HEVC headers read from the encoder's SPS,
// alpha NAL units moved to layer 1).
#include <cstdint>
#include <string>
#include <vector>

namespace bpgfix {

using Bytes = std::vector<uint8_t>;

bool HaveX265();

struct Planes {
  uint32_t w = 0, h = 0, chroma = 1, depth = 8;  // chroma: 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
  std::vector<uint16_t> p[3];
  uint32_t CW() const { return chroma == 1 || chroma == 2 ? (w + 1) / 2 : w; }
  uint32_t CH() const { return chroma == 1 ? (h + 1) / 2 : h; }
};

// Codes the planes (frames copies of them) with x265 at the given quality options; the
// Annex-B stream, empty on failure.
Bytes EncodeHevc(const Planes& pl, int frames, bool hash, const std::string& quality = "--crf 4");

struct BpgSpec {
  uint32_t pixelFormat = 1, colorSpace = 0;
  bool limited = false, alpha = false, premultiplied = false, animation = false;
};

void PutUe7(Bytes& out, uint32_t v);
// The container over a colour stream and an optional alpha stream.
Bytes WriteBpg(const BpgSpec& s, const Planes& colour, const Bytes& colourHevc, const Bytes& alphaHevc);

}  // namespace bpgfix
