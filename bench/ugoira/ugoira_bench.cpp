// ugoira_bench [--frames N] [--size WxH] [--runs N] [--keep DIR]
// Writes N JPEG frames (default 300 of 960 x 540, quality 90, a moving gradient) into a
// folder, stores them with an animation.json into x.ugoira with Debian's zip (-0, as
// ugoira files are made), and times, best of --runs: the ugoira loaded resident through
// its animation route, against reading and decoding each JPEG as its own file through
// the decode dispatcher (what pellavo-decode does for one file). Goal: ratio <= 1.1.
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/anim_set.h"
#include "core/decode/dispatch.h"
#include "core/ugoira/ugoira.h"
#include "core/ugoira/ugoira_archive.h"

using namespace vrellcore;

namespace {

// A path that cannot be opened yields an empty vector, not an error, so callers notice it only
// when the bytes are used. Its cost is part of the per-file timing in main.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A folder that does not exist leaves the stream failed, and the false returned here makes main
// stop with exit code 1.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return bool(f);
}

// Renders test picture k and returns it as JPEG bytes. The casts to uint8_t wrap modulo 256, which
// keeps the gradients going past 255 and moves them with k. For x=100, y=50, k=10 the pixel is red
// 130, green 90, and blue 220, since 3 + 1 + 1 is odd. At x=250 red would be 280 and wraps to 24.
std::vector<uint8_t> Frame(tjhandle tj, int w, int h, int k) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(x + k * 3);
      p[1] = uint8_t(y * 2 - k);
      p[2] = uint8_t(((x / 32 + y / 32 + k / 8) & 1) ? 220 : 40);
    }
  // A null pointer with size 0 makes tjCompress2 allocate the output itself. The pitch of 0 in the
  // call means rows packed at w * 3 bytes, which is how rgb is laid out.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0)
    out.assign(jpeg, jpeg + size);
  // The buffer belongs to libjpeg-turbo and goes back through tjFree, after its bytes have been
  // copied into out.
  tjFree(jpeg);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 300, w = 960, h = 540, runs = 3;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option standing last without its value fails the i + 1 < argc test, falls through the
    // whole chain and ends in the usage text with exit code 2.
    if (a == "--frames" && i + 1 < argc) frames = std::max(2, std::atoi(argv[++i]));
    else if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &w, &h);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: ugoira_bench [--frames N] [--size WxH] [--runs N] [--keep DIR]\n");
      return 2;
    }
  }
  std::string dir = keep;
  if (dir.empty()) {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array, not a
    // string literal.
    char tmpl[] = "/tmp/ugoira-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  tjhandle tj = tjInitCompress();
  std::vector<std::string> names;
  std::string json = "{\"frames\":[";
  for (int k = 0; k < frames; ++k) {
    char name[32];
    // Zero padding makes the shell's *.jpg order equal the numeric order: frame 12 is 000012.jpg
    // and sorts after 000002.jpg.
    std::snprintf(name, sizeof name, "%06d.jpg", k);
    names.push_back(name);
    if (!WriteAll(dir + "/" + name, Frame(tj, w, h, k))) return 1;
    json += std::string(k ? "," : "") + "{\"file\":\"" + name + "\",\"delay\":40}";
  }
  tjDestroy(tj);
  json += "]}";
  if (!WriteAll(dir + "/animation.json", std::vector<uint8_t>(json.begin(), json.end()))) return 1;
  // An existing x.ugoira is deleted first because zip would otherwise update it and keep its old
  // entries, which matters when --keep names a folder used before.
  const std::string zipCmd = "cd '" + dir + "' && rm -f x.ugoira && zip -q -0 -X x.ugoira animation.json *.jpg";
  if (std::system(zipCmd.c_str()) != 0) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }

  RegisterUgoiraReader();
  const std::vector<uint8_t> file = ReadAll(dir + "/x.ugoira");
  // The archive is read once, ahead of the timers, and the same block in memory serves every run.
  // The loop over the single JPEGs does its reading inside the timer.
  std::shared_ptr<uint8_t[]> shared(new uint8_t[file.size()]);
  std::memcpy(shared.get(), file.data(), file.size());

  // The start values exceed any real time, so the first run replaces them and later runs can only
  // lower them.
  double bestUgoira = 1e300, bestFiles = 1e300, bestExtract = 1e300;
  size_t loaded = 0;
  for (int r = 0; r < runs; ++r) {
    {
      const double t0 = perf::NowMs();
      AnimSet set;
      const char* mode = nullptr;
      const bool ok = LoadUgoiraAnimation(shared, file.size(), ~0ull, set, nullptr, &mode);
      const double t = perf::NowMs() - t0;
      // mode starts null and is compared only after a successful load. A load that reports another
      // mode also ends the bench, because its time would not be that of a resident load.
      if (!ok || std::strcmp(mode, "resident") != 0) {
        std::fprintf(stderr, "ugoira load failed\n");
        return 1;
      }
      loaded = set.frames.size();
      bestUgoira = std::min(bestUgoira, t);
    }
    {
      // Opens the archive and extracts each entry without decoding, so the difference from the
      // resident time hints at what decoding costs. It is a separate pass with its own minimum,
      // not a slice of the run above.
      const double t0 = perf::NowMs();
      UgoiraArchive u;
      u.Open(shared.get(), file.size(), nullptr);
      for (const UgoiraFrameEntry& e : u.frames) {
        vrellarc::Buffer b;
        u.archive.Extract(e.itemIndex, b, nullptr);
      }
      bestExtract = std::min(bestExtract, perf::NowMs() - t0);
    }
    const double t0 = perf::NowMs();
    for (const std::string& n : names) {
      const std::vector<uint8_t> bytes = ReadAll(dir + "/" + n);
      ImageData out;
      if (!LoadImageFromMemory(bytes.data(), bytes.size(), 0, 0, ScaleMode::Cover, out, nullptr, nullptr, L"jpg")) {
        std::fprintf(stderr, "decode of %s failed\n", n.c_str());
        return 1;
      }
    }
    // The clock covers all files of the run together, so a slow single file counts only through
    // the sum.
    bestFiles = std::min(bestFiles, perf::NowMs() - t0);
  }
  std::printf("ugoira %d frames %dx%d, %zu KB\n", frames, w, h, file.size() / 1024);
  // The frame count printed is what the loaded set holds, while the per-frame time divides by the
  // number requested.
  std::printf("resident load   %.1f ms (%zu frames, %.2f ms/frame)\n", bestUgoira, loaded, bestUgoira / frames);
  std::printf("  of which open and extraction %.1f ms\n", bestExtract);
  std::printf("JPEGs as files  %.1f ms (%.2f ms/frame)\n", bestFiles, bestFiles / frames);
  // With 315 ms against 300 ms this prints 1.050 and ok. A missed goal changes only this word; the
  // exit code stays 0.
  std::printf("ratio %.3f (goal <= 1.1) %s\n", bestUgoira / bestFiles, bestUgoira <= 1.1 * bestFiles ? "ok" : "MISSED");
  // Only the folder made by mkdtemp is deleted; one given with --keep is left with all its files.
  if (keep.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
