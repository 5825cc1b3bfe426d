// pellavo-decode FILE [--box WxH] [--mode within|cover|thumb|fit] [--repeat N] [--no-cm] [--hdr BOOST] [--split]
//                [-o out.png]
// pellavo-decode FILE --anim [--frames-out PREFIX]
// pellavo-decode --write-uhdr-test OUT.jpg
// Decodes FILE through the viewer's dispatch and prints the route, sizes, orientation
// and HDR plane. -o writes the picture with its orientation applied as an 8-bit PNG.
// --split keeps an HDR split job (both hook kinds) pending during each decode, as the engine
// does, and runs the last one's hook afterwards ("split HOOK MSms ok=N").
// --anim runs the animation entry instead and prints its frames, form, canvas and delays;
// --frames-out writes every frame as the animation player composes it.
// --write-uhdr-test writes the synthetic Ultra HDR test file (512 x 512, or WxH) and exits.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pellavo-decode/tool_common.h"
#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/gainmap_jpeg.h"
#include "core/decode/source.h"
#include "platform/text/text.h"

using namespace vrellcore;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-decode FILE [--box WxH] [--mode within|cover|thumb|fit] [--repeat N] [--no-cm] "
               "[--hdr BOOST] [--split] [-o out.png]\n"
               "       pellavo-decode FILE --anim [--frames-out PREFIX]\n"
               "       pellavo-decode --write-uhdr-test OUT.jpg [WxH]\n");
  return 2;
}

bool ParseMode(const std::string& s, ScaleMode& m) {
  if (s == "within") m = ScaleMode::Within;
  else if (s == "cover") m = ScaleMode::Cover;
  else if (s == "thumb") m = ScaleMode::Thumb;
  else if (s == "fit") m = ScaleMode::Fit;
  else return false;
  return true;
}

// The animation entry runs in a program of its own, which links the viewer's animation player
// and so the window toolkit: a still picture's run loads neither.
int RunAnimProgram(char** argv) {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string program = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  const size_t slash = program.rfind('/');
  program = slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + "pellavo-decode-anim";
  if (!program.empty()) execv(program.c_str(), argv);
  std::fprintf(stderr, "pellavo-decode: cannot start %s\n", program.empty() ? "pellavo-decode-anim" : program.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, outPath, framesPrefix;
  bool anim = false;
  uint32_t boxW = 0, boxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  int repeat = 1;
  bool cm = true;
  bool split = false;  // an HDR split job pending during each decode, run after the last one
  float hdrBoost = 0;  // 0: HDR side planes off
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--write-uhdr-test" && i + 1 < argc) {
      const std::wstring out = plat::Utf8ToWide(argv[++i]);
      uint32_t w = 0, h = 0;
      const bool sized = i + 1 < argc && std::sscanf(argv[i + 1], "%ux%u", &w, &h) == 2 && ++i;
      const bool ok = sized ? WriteUltraHdrTestImage(out, w, h) : WriteUltraHdrTestImage(out);
      std::printf("uhdr-test %s\n", ok ? "written" : "failed");
      return ok ? 0 : 1;
    } else if (a == "--box" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%ux%u", &boxW, &boxH) != 2) return Usage();
    } else if (a == "--mode" && i + 1 < argc) {
      if (!ParseMode(argv[++i], mode)) return Usage();
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--hdr" && i + 1 < argc) {
      hdrBoost = static_cast<float>(std::atof(argv[++i]));
    } else if (a == "--anim") {
      anim = true;
    } else if (a == "--frames-out" && i + 1 < argc) {
      framesPrefix = argv[++i];
    } else if (a == "--split") {
      split = true;
    } else if (a == "--no-cm") {
      cm = false;
    } else if (a == "-o" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  if (anim) return RunAnimProgram(argv);

  BeginToolSession(cm);
  if (hdrBoost > 0) SetHdrDecode(true, hdrBoost);
  const std::wstring path = plat::PathFromOs(file);
  std::vector<uint8_t> bytes;
  double readMs = 0;
  if (!ReadToolInput(file, bytes, &readMs)) {
    EndToolSession();
    return 1;
  }
  const std::wstring ext = LowerExtensionOf(path);
  ImageData img;
  DecodeStats st;
  bool ok = false;
  double best = 1e300, bestConvert = 0;
  HdrSplitJobOwner job;
  for (int r = 0; r < repeat; ++r) {
    img = ImageData();
    if (split) BeginHdrSplitJob(job, kHdrKindTransfer | kHdrKindGainMap);
    const double t0 = perf::NowMs();
    ok = LoadImageFromMemory(bytes.data(), bytes.size(), boxW, boxH, mode, img, &st, nullptr, ext.c_str());
    const double ms = perf::NowMs() - t0;
    if (ms < best) {
      best = ms;
      bestConvert = st.convertMs;
    }
  }
  if (split && job) {
    const char* hook = job->hookName;
    const double t0 = perf::NowMs();
    const bool built = ok && hook && RunHdrSplit(job, bytes.data(), bytes.size(), img, nullptr);
    std::printf("split %s %.2fms ok=%d\n", hook ? hook : "none", perf::NowMs() - t0, built ? 1 : 0);
  }
  std::printf("route %s\n", st.decoder ? st.decoder : "?");
  std::printf("ok %d\n", ok ? 1 : 0);
  if (ok) {
    std::printf("decoded %ux%u\n", img.width, img.height);
    std::printf("source %ux%u\n", img.srcWidth, img.srcHeight);
    std::printf("orientation %u\n", img.orientation);
    if (img.hdr)
      std::printf("hdr %ux%u max %.3f\n", img.hdrWidth, img.hdrHeight, img.hdrMaxComp);
    else
      std::printf("hdr none\n");
  }
  std::printf("time read %.2fms decode %.2fms convert %.2fms (best of %d)\n", readMs, best - bestConvert,
              bestConvert, repeat);
  int rc = ok ? 0 : 1;
  if (ok && !outPath.empty() && !WritePng(outPath, img)) {
    std::fprintf(stderr, "pellavo-decode: cannot write %s\n", outPath.c_str());
    rc = 1;
  }
  EndToolSession();
  return rc;
}
