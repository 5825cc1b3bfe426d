// decode_attacks [--box N]
// Builds small files that declare vast pictures (a 154-byte BMP of 50000 x 50000, a
// run-length BMP of 23000 x 23000, a GIF of 2000 frames on a 20000 x 20000 screen, a
// deflate TIFF whose one strip lacks its data, a progressive JPEG of 20000 x 20000 with
// empty scans, an animated WebP on a 16383 x 16383 canvas) and decodes each through the
// viewer's dispatch in a child process, without a box and with the box (default 1920).
// Prints the result, the output size, the wall time and the child's peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/dispatch.h"
#include "tests/decode/budget/attack_files.h"

using namespace attackfiles;

namespace {

struct Attack {
  const char* name;
  const wchar_t* ext;
  Bytes bytes;
};

std::vector<Attack> Attacks() {
  std::vector<Attack> a;
  a.push_back({"bmp 50000^2 24-bit", L"bmp", Bmp(50000, 50000, 24, 0, {}, Bytes(100, 0x80))});
  a.push_back({"bmp 23000^2 rle8", L"bmp", Bmp(23000, 23000, 8, 1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, {5, 1, 0, 1})});
  a.push_back({"gif 20000^2 x2000", L"gif", ManyFrameGif(20000, 20000, 2000)});
  a.push_back({"tiff 20000^2 strip", L"tif", DeflateTiff(20000, 20000, Bytes(20000u * 50, 0))});
  a.push_back({"jpeg 20000^2 prog", L"jpg", VastProgressiveJpeg(20000, 20000, 90)});
  a.push_back({"webp 16383^2 anim", L"webp", VastAnimatedWebp(16383, 16383)});
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t box = 1920;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--box") == 0) box = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  std::printf("%-20s %8s %6s %3s %13s %9s %9s\n", "file", "bytes", "box", "ok", "output", "ms", "peak MB");
  for (const Attack& a : Attacks()) {
    for (uint32_t b : {0u, box}) {
      std::fflush(stdout);
      const auto t0 = std::chrono::steady_clock::now();
      const pid_t pid = fork();
      if (pid == 0) {
        vrellcore::ImageData out;
        const bool ok = vrellcore::LoadImageFromMemory(a.bytes.data(), a.bytes.size(), b, b,
                                                       vrellcore::ScaleMode::Cover, out, nullptr, nullptr, a.ext);
        std::printf("%-20s %8zu %6u %3d %6ux%-6u", a.name, a.bytes.size(), b, ok ? 1 : 0, out.width, out.height);
        std::fflush(stdout);
        _exit(0);
      }
      int status = 0;
      struct rusage ru {};
      wait4(pid, &status, 0, &ru);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      std::printf(" %9.1f %9.1f\n", ms, ru.ru_maxrss / 1024.0);
    }
  }
  return 0;
}
