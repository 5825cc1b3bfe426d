// Writes gain-map seeds into a folder: Apple HEICs with the headroom in the gain map's XMP
// and in the maker note (coded by libheif), and AVIFs with a 'tmap' gain map over an SDR and
// over a PQ base (coded by avifenc). What cannot be made is left out; it always succeeds.
#include <fstream>
#include <string>

#include "tests/decode/codec_tools.h"
#include "tests/decode/heif_fixtures.h"
#include "tests/decode/isobmff_fixtures.h"
#include "tests/decode/png_fixtures.h"

namespace {

void Save(const std::string& dir, const char* name, const codectools::Bytes& b) {
  if (!b.empty()) codectools::Write(dir, name, b);
}

codectools::Bytes Avif(const std::string& work, const codectools::Bytes& png, const std::string& options) {
  const std::string in = codectools::Write(work, "in.png", png);
  if (!codectools::Run("avifenc " + options + " " + in + " " + work + "/out.avif")) return {};
  return codectools::ReadBytes(work + "/out.avif");
}

codectools::Bytes Grey8(uint32_t w, uint32_t h, uint8_t v) {
  codectools::Bytes rgba;
  for (uint64_t i = 0; i < uint64_t(w) * h; ++i)
    for (uint8_t c : {v, v, v, uint8_t(255)}) rgba.push_back(c);
  return pngfix::Rgba8(w, h, rgba);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const std::string work = codectools::TempDir();
  Save(dir, "apple-xmp.heic", heiffix::AppleHeic(work, {"2.5", "", false}));
  Save(dir, "apple-maker.heic", heiffix::AppleHeic(work, {"", "", true}));
  if (codectools::Have("avifenc")) {
    const codectools::Bytes gain = Avif(work, Grey8(8, 8, 255), "-s 10 -y 400");
    const codectools::Bytes sdr = Avif(work, Grey8(16, 16, 200), "-s 10 -y 444");
    const codectools::Bytes pq = Avif(work, pngfix::Rgba16Solid(16, 16, 49270, 40000, 30000, 65535),
                                      "-s 10 -d 10 -y 420 --cicp 9/16/9");
    if (!gain.empty() && !sdr.empty())
      Save(dir, "tmap-sdr.avif", isofix::GainMapAvif(sdr, gain, isofix::IsoMetadata(0, 2, 0, 2, 1, 1)));
    if (!gain.empty() && !pq.empty())
      Save(dir, "tmap-pq.avif", isofix::GainMapAvif(pq, gain, isofix::IsoMetadata(3, 0, 0, 3, 1, 1, true)));
  }
  codectools::Run("rm -rf " + work);
  return 0;
}
