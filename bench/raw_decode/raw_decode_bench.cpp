// raw_decode_bench [folder]
// Writes a 6000 x 4000 DNG (16-bit Bayer data) with a 1920 x 1280 JPEG preview and one
// with a 160 x 120 preview, then times (best of 5): the preview decode for a 1920 x 1080
// box, the half-size development for that box (the small preview does not serve it), the
// full development (box 0 x 0), and dcraw_emu's half-size and full development of the same
// file with the same settings (camera white balance, highlight blend, sRGB, 8 bits; its time
// includes its start and its PPM output).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/decode/raw_decoder.h"
#include "tests/decode/dng_fixture.h"

namespace {

double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool Write(const std::string& path, const fixtures::Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

double Ours(const fixtures::Bytes& dng, uint32_t w, uint32_t h, uint32_t expectW) {
  double best = 1e18;
  for (int i = 0; i < 5; ++i) {
    vrellcore::LibRawDecoder d;
    vrellcore::ImageData out;
    const double t0 = Now();
    if (!d.DecodeMemory(dng.data(), dng.size(), w, h, vrellcore::ScaleMode::Cover, out, nullptr) ||
        out.width != expectW) {
      std::fprintf(stderr, "decode %ux%u failed (got %u wide)\n", w, h, out.width);
      std::exit(1);
    }
    best = std::min(best, Now() - t0);
  }
  return best;
}

double DcrawEmu(const std::string& path, const std::string& options) {
  const std::string cmd = "dcraw_emu -w -H 2 -o 1 " + options + " -Z '" + path + ".ppm' '" + path + "' >/dev/null 2>&1";
  double best = 1e18;
  for (int i = 0; i < 5; ++i) {
    const double t0 = Now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "dcraw_emu failed: %s\n", cmd.c_str());
      std::exit(1);
    }
    best = std::min(best, Now() - t0);
  }
  std::remove((path + ".ppm").c_str());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  fixtures::DngSpec spec;
  spec.rawW = 6000;
  spec.rawH = 4000;
  spec.jpeg = fixtures::MakeJpeg(1920, 1280, 90);
  const fixtures::Bytes withPreview = fixtures::MakeDng(spec);
  spec.jpeg = fixtures::MakeJpeg(160, 120, 90);
  const fixtures::Bytes smallPreview = fixtures::MakeDng(spec);
  const std::string path = dir + "/pellavo-raw-bench-" + std::to_string(getpid()) + ".dng";
  if (!Write(path, smallPreview)) return 2;

  const double preview = Ours(withPreview, 1920, 1080, 1920);
  const double half = Ours(smallPreview, 1920, 1080, 3000);
  const double full = Ours(smallPreview, 0, 0, 6000);
  const double emuHalf = DcrawEmu(path, "-h");
  const double emuFull = DcrawEmu(path, "");
  std::remove(path.c_str());
  std::printf("6000x4000 DNG (%zu MB): preview 1920x1280 %.1f ms; half-size development %.1f ms, dcraw_emu -h %.1f ms, "
              "ratio %.2f; full development %.1f ms, dcraw_emu %.1f ms, ratio %.2f (goal <= 1.1); preview is %.0fx "
              "faster than the half-size development\n",
              withPreview.size() >> 20, preview, half, emuHalf, half / emuHalf, full, emuFull, full / emuFull,
              half / preview);
  return 0;
}
