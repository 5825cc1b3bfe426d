// Decodes 4000 x 3000 JPEG 2000 files (a lossy JP2 at 10:1, a lossless codestream, and a
// lossy codestream of 1024 x 1024 tiles) with the viewer's decoder and with
// opj_decompress (its own "decode time", which leaves out writing the output), taking
// turns, best of 7 each, with the same thread count, and prints the ratios. The files are
// made by ImageMagick's convert and opj_compress in a temporary folder.
//   j2k_decode_bench [folder]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/j2k_decoder.h"

namespace {

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The smallest "decode time: N ms" opj_decompress reports over n runs; negative on failure.
double OpjBest(const std::string& file, const std::string& out, unsigned threads, int n) {
  double best = -1;
  for (int i = 0; i < n; ++i) {
    const std::string cmd = "opj_decompress -i '" + file + "' -o '" + out + "' -threads " + std::to_string(threads);
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char line[512];
    double ms = -1;
    while (fgets(line, sizeof line, p)) std::sscanf(line, "decode time: %lf ms", &ms);
    pclose(p);
    if (ms >= 0 && (best < 0 || ms < best)) best = ms;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  if (dir.empty()) {
    char tmpl[] = "/tmp/pellavo-j2k-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string src = dir + "/src.ppm";
  if (!Run("convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1 '" + src + "'")) {
    std::fprintf(stderr, "j2k_decode_bench: convert failed\n");
    return 1;
  }
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {{"lossy.jp2", "-r 10"}, {"lossless.j2k", ""}, {"tiled.j2k", "-r 10 -t 1024,1024"}};
  const unsigned hw = std::thread::hardware_concurrency();
  const unsigned threads = std::clamp<unsigned>(hw == 0 ? 1 : hw, 1, 8);
  std::printf("threads %u\n", threads);
  int rc = 0;
  for (const Case& c : cases) {
    const std::string file = dir + "/" + c.name;
    if (!Run("opj_compress -i '" + src + "' -o '" + file + "' " + c.options)) {
      std::fprintf(stderr, "j2k_decode_bench: opj_compress failed for %s\n", c.name);
      return 1;
    }
    std::ifstream f(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    const bool jp2 = !vrellcore::IsJ2kCodestream(bytes.data(), bytes.size());
    // The two decoders take turns, so that the load of a shared machine falls on both.
    double best = -1, convert = 0, opj = -1;
    for (int i = 0; i < 7; ++i) {
      vrellcore::ImageData out;
      double conv = 0;
      const double t0 = perf::NowMs();
      const bool ok = vrellcore::DecodeJ2kMemory(bytes.data(), bytes.size(),
                                                 jp2 ? vrellcore::kJ2kJp2 : vrellcore::kJ2kCodestream, out, nullptr,
                                                 &conv);
      const double ms = perf::NowMs() - t0;
      if (!ok) {
        std::fprintf(stderr, "j2k_decode_bench: decode failed for %s\n", c.name);
        return 1;
      }
      if (best < 0 || ms < best) best = ms, convert = conv;
      const double o = OpjBest(file, dir + "/out.ppm", threads, 1);
      if (o >= 0 && (opj < 0 || o < opj)) opj = o;
    }
    std::printf("%-13s %7zu KB  pellavo %8.1f ms (convert %.1f)  opj_decompress %8.1f ms  ratio %.3f\n", c.name,
                bytes.size() / 1024, best, convert, opj, opj > 0 ? best / opj : 0.0);
    if (opj <= 0) rc = 1;
  }
  if (argc <= 1) Run("rm -rf '" + dir + "'");
  return rc;
}
