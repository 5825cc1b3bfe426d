// decode_bench [JPEG] [--runs N] [--save PATH]
// 1. A 24-megapixel JPEG (made here when none is given) decoded to BGRA at full size and
//    at 1/4 by our decoder (both its paths), against djpeg on the same file and scale.
// 2. The same picture reduced for a 1920x1080 screen (3/8 of a 6000x4000 source), as the
//    viewer decodes it: in one band against the bands of the size rule.
// 3. A 24-megapixel Display P3 -> sRGB conversion on the calling thread and on N threads.
#include <lcms2.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/source.h"
#include "platform/text/text.h"

using namespace vrellcore;

namespace {

// The generator starts from a fixed seed, so the same size gives the same pixels on each run and
// timings can be compared between runs. The noise keeps the gradients from compressing to almost
// nothing, which would make entropy decoding unrealistically cheap.
std::vector<uint8_t> MakePhotoLikeJpeg(int w, int h) {
  std::vector<uint8_t> src(size_t(w) * h * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      uint8_t* p = &src[(size_t(y) * w + x) * 3];
      // The top four bits give 0 to 15, so the noise runs from -8 to 7. At x = 0 red would reach
      // -8, which would wrap to 248 without the clamp.
      const int noise = int(seed >> 28) - 8;
      p[0] = uint8_t(std::clamp((x * 255) / w + noise, 0, 255));
      p[1] = uint8_t(std::clamp((y * 255) / h + noise, 0, 255));
      p[2] = uint8_t(std::clamp(((x ^ y) & 0xFF) / 2 + 64 + noise, 0, 255));
    }
  tjhandle tj = tjInitCompress();
  // A null buffer makes TurboJPEG allocate the output itself, so it must go back through tjFree,
  // after the bytes are copied into the vector.
  unsigned char* out = nullptr;
  unsigned long n = 0;
  tjCompress2(tj, src.data(), w, w * 3, h, TJPF_RGB, &out, &n, TJSAMP_420, 90, 0);
  std::vector<uint8_t> r(out, out + n);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

// Keeps the fastest run, since other load on the machine can only add time. With zero runs it
// would return 1e300; main holds the count at 1 or more.
template <typename Fn>
double Best(int runs, Fn fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double t0 = perf::NowMs();
    fn();
    best = std::min(best, perf::NowMs() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, savePath;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) savePath = argv[++i];
    else file = argv[i];
  }
  std::string tmp;
  std::vector<uint8_t> jpeg;
  if (file.empty()) {
    jpeg = MakePhotoLikeJpeg(6000, 4000);
    char name[] = "/tmp/pellavo-bench-XXXXXX";
    const int fd = mkstemp(name);
    // djpeg reads from disk, so the made picture needs a real file. A short write counts as a
    // failure, because both decoders must get the same bytes.
    if (fd < 0 || write(fd, jpeg.data(), jpeg.size()) != ssize_t(jpeg.size())) return 1;
    close(fd);
    // A non-empty tmp marks the file as made here and is what permits the unlink at the end; a
    // file named by the user leaves it empty.
    file = tmp = name;
    if (!savePath.empty()) {
      FILE* f = std::fopen(savePath.c_str(), "wb");
      if (f) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
      }
    }
  } else if (!ReadWholeFile(plat::PathFromOs(file), jpeg, nullptr, nullptr)) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  int w = 0, h = 0, ss = 0, cs = 0;
  tjhandle tj = tjInitDecompress();
  tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs);
  tjDestroy(tj);
  std::printf("JPEG %dx%d (%.1f MP), %zu KB, best of %d\n", w, h, w * double(h) / 1e6, jpeg.size() / 1024, runs);

  SetColorManagement(0);  // decoding alone; colour work is measured below
  // Passing this token instead of null selects the row-chunk path. Nothing here changes epoch, so
  // the decode runs to its end.
  std::atomic<uint64_t> epoch{0};
  CancelToken live{&epoch, 0, nullptr, 0, nullptr};
  struct Scale { const char* name; uint32_t bw, bh; const char* djpeg; };
  // A box of 0 x 0 asks for full size. The quarter box rounds up as libjpeg's scaling does: a
  // width of 6001 gives 6004 / 4 = 1501, where plain division would give 1500.
  const Scale scales[] = {{"full", 0, 0, ""}, {"1/4", uint32_t((w + 3) / 4), uint32_t((h + 3) / 4), "-scale 1/4 "}};
  for (const Scale& s : scales) {
    JpegTurboDecoder dec;
    ImageData out;
    // The output is reset inside the timed call, so each run pays for its own pixel buffer instead
    // of reusing the last one.
    const double tjMs = Best(runs, [&] { out = ImageData(); dec.DecodeMemory(jpeg.data(), jpeg.size(), s.bw, s.bh, ScaleMode::Cover, out, nullptr); });
    const uint32_t ow = out.width, oh = out.height;
    const double rowMs = Best(runs, [&] { out = ImageData(); dec.DecodeMemory(jpeg.data(), jpeg.size(), s.bw, s.bh, ScaleMode::Cover, out, &live); });
    const std::string cmd = std::string("djpeg -dct fast ") + s.djpeg + "-outfile /dev/null " + file;
    // This time includes starting a shell and the djpeg process, while our decoder runs in
    // process. Output goes to /dev/null, so no disk writes are counted.
    const double djMs = Best(runs, [&] {
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "djpeg failed\n");
    });
    std::printf("%-4s -> %ux%u  ours %.1f ms (row-chunk path %.1f ms)  djpeg %.1f ms  ratio %.2fx (row-chunk %.2fx)\n",
                s.name, ow, oh, tjMs, rowMs, djMs, tjMs / djMs, rowMs / djMs);
  }

  {
    JpegTurboDecoder dec;
    ImageData out;
    auto screen = [&] {
      out = ImageData();
      dec.DecodeMemory(jpeg.data(), jpeg.size(), 1920, 1080, ScaleMode::Cover, out, &live);
    };
    // One band is forced for the first measurement, and 0 hands the choice back to the size rule
    // for the second. For 6000x4000, 2/8 would give 1500x1000, too small to cover the screen, so
    // 3/8 gives 2250x1500.
    SetJpegDecodeBandsForTesting(1);
    const double oneMs = Best(runs, screen);
    SetJpegDecodeBandsForTesting(0);
    const double ruleMs = Best(runs, screen);
    std::printf("screen 1920x1080 -> %ux%u  one band %.1f ms  size rule %.1f ms (%.2fx)\n", out.width, out.height,
                oneMs, ruleMs, ruleMs / oneMs);
  }

  // Colour management was off for the decodes above and has to be on again before the transform is
  // requested.
  SetColorManagement(1);
  SetMonitorProfile(L"");  // sRGB target
  cmsHPROFILE p3 = nullptr;
  {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE prim = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // The curve is linear below 0.04045 and a power of 2.4 above it; both pieces give about 0.0031
    // at the joint. One curve serves all three channels, so it is freed once.
    const cmsFloat64Number par[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 4, par);
    cmsToneCurve* curves[3] = {c, c, c};
    p3 = cmsCreateRGBProfile(&white, &prim, curves);
    cmsFreeToneCurve(c);
  }
  cmsUInt32Number n = 0;
  // The first call, with no buffer, only reports the size in n; the second fills the vector. The
  // bytes outlive the profile handle, which can then be closed.
  cmsSaveProfileToMem(p3, nullptr, &n);
  std::vector<uint8_t> icc(n);
  cmsSaveProfileToMem(p3, icc.data(), &n);
  cmsCloseProfile(p3);
  cmsHTRANSFORM t = IccTransform(true, Fnv1a64(icc.data(), icc.size()), icc.data(), icc.size(), nullptr);
  const uint32_t cw = 6000, ch = 4000;
  std::vector<uint8_t> px(size_t(cw) * ch * 4);
  // Neighbouring pixels differ in each channel (4 * 31 = 124 apart), so lcms cannot save work by
  // reusing the result of the pixel before.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 31 + (i >> 12));
  const double one = Best(runs, [&] {
    // Rows are converted in place, so each run after the first starts from the previous run's
    // output, not from the pattern.
    for (uint32_t r = 0; r < ch; ++r) cmsDoTransform(t, px.data() + size_t(r) * cw * 4, px.data() + size_t(r) * cw * 4, cw);
  });
  const unsigned threads = ConversionThreadCount(cw, ch);
  const double many = Best(runs, [&] { TransformRows(t, px.data(), cw, ch, int32_t(cw * 4)); });
  std::printf("P3 -> sRGB %ux%u: 1 thread %.1f ms, %u threads %.1f ms (%.1fx)\n", cw, ch, one, threads, many,
              one / many);
  // Comes after the last use of t, which this function does not delete itself.
  ClearColorTransforms();
  if (!tmp.empty()) unlink(tmp.c_str());
  return 0;
}
