// webtoon_bench [pages] [page-height] [width] — writes `pages` JPEG pages 3000 px wide into a
// temporary folder, loads them through the engine's continuous-strip loader at the strip
// width (this thread takes the pages as they arrive, as the view does), then decodes the
// same files with `djpeg -scale 3/8`, as many processes at once as the loader has threads.
// Prints both rates and their ratio. WEBTOON_BENCH_KEEP_LOG=1 keeps the diagnostic log.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/noisy_jpeg.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace {

// Webtoon pages: less noise and larger tiles than the photo-like default.
const benchsupport::NoisyLook kPageLook{.noiseMask = 15, .tile = 60, .quality = 88, .flags = 0};

double NowS() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Wake(void*) {}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
  const int height = argc > 2 ? std::atoi(argv[2]) : 3000;
  const unsigned width = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 800;
  const std::string dir = (std::filesystem::temp_directory_path() / ("webtoon-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::vector<std::vector<unsigned char>> variants;
  for (unsigned v = 0; v < 4; ++v) variants.push_back(benchsupport::MakeNoisyJpeg(3000, height, 777 + v, kPageLook));
  std::vector<std::string> paths;
  for (int i = 0; i < pages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/page%03d.jpg", i);
    const std::string p = dir + name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(variants[i % 4].data()),
                                              static_cast<std::streamsize>(variants[i % 4].size()));
    paths.push_back(p);
  }
  const bool keepLog = std::getenv("WEBTOON_BENCH_KEEP_LOG") != nullptr;
  if (keepLog) {
    perf::BeginSession();
    perf::SetDiagLogEnabled(true, false);
  }

  filelist::FileList list;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    for (const std::string& p : paths) {
      list.paths.push_back(plat::Utf8ToWide(p));
      list.sizes.push_back(0);
    }
    list.groups.assign(paths.size(), {});
  }
  const int workers = engine::WebtoonWorkerCountFor(std::thread::hardware_concurrency());
  double engineS = 0;
  int taken = 0;
  {
    engine::Engine engine(&Wake, nullptr);
    engine.list = &list;
    engine.SetWebtoonWidths(width, width);
    const double t0 = NowS();
    engine.StartWebtoonLoad();
    for (;;) {
      vrellcore::ImageData page;
      std::int32_t index = -1;
      if (engine.TakeWebtoonPage(page, &index)) {
        ++taken;
        continue;
      }
      if (!engine.StripLoading()) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    engineS = NowS() - t0;
    engine.StopWebtoonLoad();
  }
  const std::string cmd = "ls " + dir + "/*.jpg | xargs -P " + std::to_string(workers) +
                          " -I{} djpeg -scale 3/8 -outfile /dev/null {}";
  const double d0 = NowS();
  const int rc = std::system(cmd.c_str());
  const double djpegS = NowS() - d0;
  if (keepLog) perf::SetDiagLogEnabled(false, false);
  std::filesystem::remove_all(dir);

  const double ours = taken / engineS, theirs = pages / djpegS;
  std::printf("pages=%d (3000x%d) width=%u workers=%d\n", pages, height, width, workers);
  std::printf("strip loader: %d pages in %.2fs = %.1f pages/s (DCT 3/8 + Lanczos-3 to %u)\n", taken, engineS, ours,
              width);
  std::printf("djpeg -scale 3/8 x%d: %d pages in %.2fs = %.1f pages/s%s\n", workers, pages, djpegS, theirs,
              rc == 0 ? "" : " (djpeg failed)");
  std::printf("ratio: %.2fx (goal >= 0.80x)\n", ours / theirs);
  return taken == pages && rc == 0 ? 0 : 1;
}
