// A 4000 x 3000 8-bit 4:2:0 picture coded once by x265, then wrapped both as BPG and as HEIC
// around the same slices. Times, best of 5: BpgDecoder in this process, pellavo-decode of the
// BPG file, and heif-convert of the HEIC file to Y4M (both as programs, reading the file).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bpg_decode/heic_writer.h"
#include "core/decode/bpg_decoder.h"
#include "tests/decode/bpg_fixtures.h"

namespace {

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Times the whole command, including the shell and process start. One non-zero exit status returns
// -1 and discards earlier good runs.
double BestOfRuns(const std::string& cmd) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    best = std::min(best, Ms(t0));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Missing tools end with 0, so a machine without them reports a skip and not a failure.
  if (!bpgfix::HaveX265() || std::system("command -v heif-convert >/dev/null 2>&1") != 0) {
    std::printf("skipped: needs x265 and heif-convert (libheif-examples)\n");
    return 0;
  }
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const std::string bin = argc > 2 ? argv[2] : "pellavo-decode";
  bpgfix::Planes pl;
  pl.w = 4000;
  pl.h = 3000;
  for (int c = 0; c < 3; ++c) {
    // Plane 0 is luma at full size; the other two use the chroma size.
    const uint32_t pw = c ? pl.CW() : pl.w, ph = c ? pl.CH() : pl.h;
    pl.p[c].resize(static_cast<size_t>(pw) * ph);
    // The seed differs per plane, so the planes carry different noise, yet the picture is the same
    // on every run.
    uint32_t s = 12345 + c;
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) {
        s = s * 1103515245u + 12345u;
        // Chroma is a stepped pattern from 112 to 143, luma a ramp from 40 up to 238.
        const uint32_t base = c ? 128 + ((x / 40 + y / 30) % 32) - 16 : 40 + (x * 150 / pw) + (y * 50 / ph);
        // Adds noise of 0 to 15 taken from the high bits of s, then caps at 235, the top of 8-bit
        // limited-range luma. At the bottom right corner 40 + 149 + 49 = 238 is already cut to
        // 235.
        pl.p[c][static_cast<size_t>(y) * pw + x] = static_cast<uint16_t>(std::min(235u, base + ((s >> 24) & 15)));
      }
  }
  const auto e0 = std::chrono::steady_clock::now();
  const bpgfix::Bytes hevc = bpgfix::EncodeHevc(pl, 1, false, "--preset fast --crf 24");
  if (hevc.empty()) return 1;
  std::printf("x265 4000x3000: %.0f ms, %zu KB\n", Ms(e0), hevc.size() / 1024);
  // Both containers wrap the same hevc bytes, so the two programs decode identical slices and the
  // encoder settings favour neither.
  const bpgfix::Bytes bpg = bpgfix::WriteBpg(bpgfix::BpgSpec{}, pl, hevc, {});
  const std::vector<uint8_t> heic = WriteHeic(hevc, pl.w, pl.h, 1, 8);
  const std::string bpgPath = dir + "/bench4000.bpg", heicPath = dir + "/bench4000.heic", y4m = dir + "/bench4000.y4m";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a program opens it.
  std::ofstream(bpgPath, std::ios::binary).write(reinterpret_cast<const char*>(bpg.data()), bpg.size());
  std::ofstream(heicPath, std::ios::binary).write(reinterpret_cast<const char*>(heic.data()), heic.size());

  double inProcess = 1e9, convert = 0;
  for (int i = 0; i < 5; ++i) {
    vrellcore::BpgDecoder d;
    vrellcore::ImageData out;
    const auto t0 = std::chrono::steady_clock::now();
    if (!d.DecodeMemory(bpg.data(), bpg.size(), 0, 0, vrellcore::ScaleMode::Within, out, nullptr)) return 1;
    const double t = Ms(t0);
    // convert is taken from the run that set the best total, so the printed part belongs to the
    // printed whole; it is not a minimum of its own.
    if (t < inProcess) inProcess = t, convert = d.convertMs;
  }
  std::printf("BpgDecoder in process: %.0f ms (of which BGRA finish %.1f ms)\n", inProcess, convert);
  const double ours = BestOfRuns(bin + " " + bpgPath + " >/dev/null 2>&1");
  const double theirs = BestOfRuns("heif-convert " + heicPath + " " + y4m + " >/dev/null 2>&1");
  // The ratio is ours over theirs, so below 1 means pellavo-decode was faster. A failed
  // heif-convert prints 0.00 here, and the exit code tells it apart.
  std::printf("pellavo-decode BPG: %.0f ms\nheif-convert HEIC -> Y4M: %.0f ms\nratio: %.2f\n", ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);
  std::remove(y4m.c_str());
  return ours < 0 || theirs < 0 ? 1 : 0;
}
