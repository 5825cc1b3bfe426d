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
// --write-uhdr-test writes the synthetic Ultra HDR test file and exits.
#include <spng.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pellavo-decode/anim_mode.h"
#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/gainmap_jpeg.h"
#include "core/decode/source.h"
#include "core/ugoira/ugoira.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

using namespace vrellcore;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-decode FILE [--box WxH] [--mode within|cover|thumb|fit] [--repeat N] [--no-cm] "
               "[--hdr BOOST] [--split] [-o out.png]\n"
               "       pellavo-decode FILE --anim [--frames-out PREFIX]\n"
               "       pellavo-decode --write-uhdr-test OUT.jpg\n");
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

// Straight-alpha RGBA rows of the picture as it is meant to be seen.
std::vector<uint8_t> OrientedRgba(const ImageData& img, uint32_t& ow, uint32_t& oh) {
  const uint32_t w = img.width, h = img.height, o = img.orientation;
  const bool swap = o >= 5 && o <= 8;
  ow = swap ? h : w;
  oh = swap ? w : h;
  std::vector<uint8_t> out(size_t(ow) * oh * 4);
  for (uint32_t y = 0; y < oh; ++y)
    for (uint32_t x = 0; x < ow; ++x) {
      uint32_t sx = x, sy = y;
      switch (o) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      const uint8_t* s = img.pixels.get() + size_t(sy) * img.stride + size_t(sx) * 4;
      uint8_t* d = &out[(size_t(y) * ow + x) * 4];
      const uint32_t a = s[3];
      auto un = [a](uint8_t c) -> uint8_t { return a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (c * 255u + a / 2) / a)); };
      d[0] = a == 255 ? s[2] : un(s[2]);
      d[1] = a == 255 ? s[1] : un(s[1]);
      d[2] = a == 255 ? s[0] : un(s[0]);
      d[3] = uint8_t(a);
    }
  return out;
}

}  // namespace

bool WritePng(const std::string& path, const ImageData& img) {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba = OrientedRgba(img, w, h);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_file(ctx, f);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  const int rc = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  spng_ctx_free(ctx);
  std::fclose(f);
  return rc == 0;
}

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
      const bool ok = WriteUltraHdrTestImage(plat::Utf8ToWide(argv[++i]));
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

  perf::BeginSession();
  RegisterUgoiraReader();
  InstallPlatformMonitorProfile();
  SetColorManagement(cm ? 1 : 0);
  if (hdrBoost > 0) SetHdrDecode(true, hdrBoost);

  const std::wstring path = plat::PathFromOs(file);
  std::vector<uint8_t> bytes;
  double readMs = 0;
  if (!ReadWholeFile(path, bytes, &readMs, nullptr)) {
    int fd = -1;
    const bool notRegular = plat::OpenRegularForRead(file, &fd) == plat::ReadOpen::NotRegular;
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "pellavo-decode: cannot read %s%s\n", file.c_str(), notRegular ? " (not a regular file)" : "");
    perf::EndSession();
    return 1;
  }
  if (anim) {
    const int arc = RunAnimMode(bytes, framesPrefix);
    perf::EndSession();
    ClearColorTransforms();
    return arc;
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
  perf::EndSession();
  ClearColorTransforms();
  return rc;
}
