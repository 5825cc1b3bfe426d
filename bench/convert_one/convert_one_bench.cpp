// convert_one_bench [FOLDER]: medians of 5 runs, each in a child process of its own so that
// its peak memory is its own.
// - ConvertFile of a 6000 × 4000 JPEG with EXIF and an ICC profile to JPEG q90, WebP q90,
//   AVIF q90 (quantizer 6, speed 6), JPEG XL q89 (distance 1.157) against djpeg | cjpeg
//   -quality 90, cwebp -q 90, avifenc -s 6 at the same quantizer, cjxl -d 1.157;
// - the palette PNG of the same picture as a PNG against pngquant --speed 4;
// - PNG, TIFF and BMP are reported without a peer.
// Each line: ours, the tool's time, the ratio (goal at most 1.2) and our peak memory above the
// decoded picture (width × height × 4 bytes).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "viewer/output/convert_file.h"

using output::ConvertOptions;
using output::kDupOverwrite;
using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

namespace {

double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Run {
  double ms = -1;
  long peakKb = 0;
};

// The work in a child; its time and peak resident size.
Run InChild(const std::function<bool()>& work) {
  const double t0 = Now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {Now() - t0, usage.ru_maxrss};
}

Run Median(const std::function<bool()>& work) {
  std::vector<Run> runs;
  for (int i = 0; i < 5; ++i) {
    const Run r = InChild(work);
    if (r.ms < 0) return {};
    runs.push_back(r);
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  return runs[2];
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/pellavo-convert-bench";
  Shell("mkdir -p '" + dir + "/out'");
  const std::string src = dir + "/src.jpg", png = dir + "/src.png";
  constexpr double kPictureKb = 6000.0 * 4000.0 * 4.0 / 1024.0;
  if (!Shell("test -s '" + src + "' || (convert -size 6000x4000 plasma:fractal -seed 7 -quality 92 '" + src +
             "' && exiftool -q -overwrite_original -Make=Bench -Orientation#=1 -GPSLatitude=37.5 "
             "'-ICC_Profile<=/usr/share/color/icc/ghostscript/a98.icc' '" + src + "')") ||
      !Shell("test -s '" + png + "' || convert '" + src + "' '" + png + "'")) {
    std::fprintf(stderr, "cannot make the 24 MP source (imagemagick, libimage-exiftool-perl, libgs-common)\n");
    return 1;
  }
  const auto ours = [&](const std::string& from, OutputFormat format, int quality, bool quant) {
    return [=] {
      ConvertOptions o;
      o.format = format;
      o.quality = quality;
      o.pngQuantize = quant;
      o.outputLocation = 1;
      o.otherFolder = plat::Utf8ToWide(dir + "/out");
      o.duplicateMode = kDupOverwrite;
      std::wstring out, error;
      return output::ConvertFile(plat::Utf8ToWide(from), o, out, error, nullptr, nullptr);
    };
  };
  const std::string o = "'" + dir + "/out/peer";
  const struct {
    const char* name;
    std::string from;
    OutputFormat format;
    int quality;
    bool quant;
    std::string peer;  // empty: none
  } rows[] = {
      {"jpeg", src, kOutJpeg, 90, false, "djpeg '" + src + "' | cjpeg -quality 90 > " + o + ".jpg'"},
      {"webp", src, kOutWebp, 90, false, "cwebp -quiet -q 90 '" + src + "' -o " + o + ".webp'"},
      {"avif", src, kOutAvif, 90, false,
       "avifenc -s 6 -y 444 --min 6 --max 6 --minalpha 6 --maxalpha 6 '" + src + "' " + o + ".avif' > /dev/null"},
      {"jxl", src, kOutJxl, 89, false, "cjxl --quiet --lossless_jpeg=0 -d 1.157 '" + src + "' " + o + ".jxl' 2> /dev/null"},
      {"png-quant", png, kOutPng, 90, true, "pngquant --speed 4 --force --output " + o + "-q.png' '" + png + "'"},
      {"png", src, kOutPng, 90, false, ""},
      {"tiff", src, kOutTiff, 90, false, ""},
      {"bmp", src, kOutBmp, 90, false, ""},
  };
  for (const auto& r : rows) {
    const Run mine = Median(ours(r.from, r.format, r.quality, r.quant));
    const Run peer = r.peer.empty() ? Run{} : Median([&] { return Shell(r.peer); });
    const double above = mine.peakKb - kPictureKb;
    if (r.peer.empty()) {
      std::printf("%-9s ours=%.0fms peak-above-picture=%.0fMB\n", r.name, mine.ms, above / 1024.0);
    } else {
      std::printf("%-9s ours=%.0fms peer=%.0fms ratio=%.2f goal=1.20 %s peak-above-picture=%.0fMB\n", r.name, mine.ms,
                  peer.ms, mine.ms / peer.ms, mine.ms > 0 && peer.ms > 0 && mine.ms / peer.ms <= 1.2 ? "ok" : "SLOW",
                  above / 1024.0);
    }
  }
  return 0;
}
