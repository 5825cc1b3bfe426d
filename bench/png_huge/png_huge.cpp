// png_huge [file]: writes a 20000 x 20000 RGBA PNG (once), decodes it in a child process
// with box 0 x 0 and PELLAVO_IMAGE_BUDGET_MB=1024, and reports the child's peak RSS.
#include <fcntl.h>
#include <spng.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"

namespace {

// Runs the decode in a fresh copy of its own executable, so the measured peak belongs to a process
// that never ran the encoder. The parent creates or reuses the file, then forks and executes
// itself with --child; that process maps the PNG, decodes it and returns its verdict as the exit
// code. The parent collects both the code and the resource usage from one wait4 call.
constexpr uint32_t kSide = 20000;

bool WritePng(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_file(ctx, f);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_ihdr ihdr{kSide, kSide, 8, 6, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  // With no image passed, this only starts a progressive encode; the loop below supplies the rows,
  // so one 80,000-byte row is held instead of 1.6 GB of pixels.
  bool ok = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
  std::vector<uint8_t> row(kSide * 4);
  for (uint32_t y = 0; ok && y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &row[x * 4];
      p[0] = uint8_t(x >> 6), p[1] = uint8_t(y >> 6), p[2] = uint8_t((x ^ y) >> 7), p[3] = 255;
    }
    const int r = spng_encode_row(ctx, row.data(), row.size());
    // libspng answers the final row with SPNG_EOI, which counts as success only at y = 19999.
    ok = r == 0 || (r == SPNG_EOI && y + 1 == kSide);
  }
  spng_ctx_free(ctx);
  std::fclose(f);
  return ok;
}

int Child(const char* path) {
  setenv("PELLAVO_IMAGE_BUDGET_MB", "1024", 1);
  const int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 2;
  // Pages of this mapping that the decoder touches count towards the resident set the parent
  // reports.
  void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return 2;
  vrellcore::ImageData out;
  vrellcore::DecodeStats stats;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = vrellcore::LoadImageFromMemory(static_cast<const uint8_t*>(map), static_cast<uint64_t>(st.st_size),
                                                 0, 0, vrellcore::ScaleMode::Cover, out, &stats, nullptr, L"png");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("decoded ok=%d route=%s %ux%u (orig %ux%u) in %.0f ms\n", ok ? 1 : 0, stats.decoder ? stats.decoder : "?",
              out.width, out.height, out.srcWidth, out.srcHeight, ms);
  // A decode at the full 20000 pixels a side fails here even when ok is true.
  return ok && out.width <= 16384 && out.height <= 16384 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2]);
  const std::string path = argc > 1 ? argv[1] : "/tmp/pellavo-png-huge-20000.png";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::printf("writing %s ...\n", path.c_str());
    if (!WritePng(path)) return 2;
    stat(path.c_str(), &st);
  }
  std::printf("file %s: %lld bytes\n", path.c_str(), static_cast<long long>(st.st_size));
  // Flushed before the fork so this line comes out ahead of the child's when stdout is a file or
  // pipe.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", argv[0], "--child", path.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  // Linux gives ru_maxrss in KiB, so this is MiB like the two sizes below, about 1526 and 1024.
  const double peakMb = ru.ru_maxrss / 1024.0;
  const double fullMb = double(kSide) * kSide * 4 / 1048576.0;
  const double outMb = 16384.0 * 16384 * 4 / 1048576.0;
  std::printf("child peak RSS %.0f MB; full-size BGRA %.0f MB; 16384^2 output %.0f MB; peak/full %.2f\n", peakMb,
              fullMb, outMb, peakMb / fullMb);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}
