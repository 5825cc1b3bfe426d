// pellavo-thumbs FOLDER [-o DIR]
//
// Lists FOLDER with the real file list, asks the thumbnail pool for every entry at
// priority 0 and waits for each delivery or failure. Prints one line per entry (index,
// outcome, size, path), then "thumbs n=%d ok=%d failed=%d disk=%d ms=%.1f" (disk: delivered
// from the disk cache; ms: from the first request to the last outcome). -o writes each
// thumbnail as DIR/<index>.png. With PELLAVO_PERFLOG=1 the pool's lines go to perf.log.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "platform/folders/folders.h"
#include "platform/gfx/png_writer.h"
#include "platform/text/text.h"
#include "viewer/engine/thumb_pool.h"
#include "viewer/filelist/file_list.h"

namespace {

// Guards g_ready alone; the pool's queue and its memory cache have mutexes of their own.
std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<int> g_ready;

// Only notes the index and wakes the main loop, which does the cache lookup and PNG writing
// outside this callback.
void OnReady(engine::Engine*, std::int32_t index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ready.push_back(index);
  g_cv.notify_all();
}

int Usage() {
  std::fprintf(stderr, "usage: pellavo-thumbs FOLDER [-o DIR]\n");
  return 2;
}

// Joins a relative path to the working directory and drops trailing slashes, but leaves "/" whole.
// From /data, "pics/" becomes "/data/pics". Dots and symbolic links are not resolved.
std::string AbsolutePath(const char* arg) {
  std::string p = arg;
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Premultiplied BGRA to the straight alpha a PNG holds.
std::vector<uint8_t> Straight(const vrellcore::ImageData& t) {
  // A stride of 0 is read as rows packed without padding. The output is packed in either case.
  const uint32_t stride = t.stride ? t.stride : t.width * 4;
  std::vector<uint8_t> out(static_cast<size_t>(t.width) * t.height * 4);
  for (uint32_t y = 0; y < t.height; ++y)
    for (uint32_t x = 0; x < t.width; ++x) {
      const uint8_t* s = t.pixels.get() + y * stride + x * 4;
      uint8_t* d = &out[(static_cast<size_t>(y) * t.width + x) * 4];
      const uint32_t a = s[3];
      // Divides the alpha out, rounding to nearest: colour 64 at alpha 128 gives (64 * 255 + 64) /
      // 128 = 128. Alpha 0 would divide by zero and gives black instead; the cap holds a colour
      // larger than its alpha at 255.
      for (int c = 0; c < 3; ++c) d[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (s[c] * 255 + a / 2) / a));
      d[3] = s[3];
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* folderArg = nullptr;
  const char* outArg = nullptr;
  for (int i = 1; i < argc; ++i) {
    // A final -o without a directory fails this test and falls to the next one, which prints the
    // usage.
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
      outArg = argv[++i];
    else if (argv[i][0] == '-')
      return Usage();
    else if (!folderArg)
      folderArg = argv[i];
    else
      return Usage();
  }
  if (!folderArg) return Usage();
  const std::string osFolder = AbsolutePath(folderArg);
  struct stat st {};
  if (::stat(osFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "pellavo-thumbs: not a folder: %s\n", osFolder.c_str());
    return 2;
  }
  std::wstring outDir;
  if (outArg) {
    outDir = plat::PathFromOs(AbsolutePath(outArg));
    if (!plat::CreateFolders(outDir)) {
      std::fprintf(stderr, "pellavo-thumbs: cannot create %s\n", outArg);
      return 2;
    }
  }

  perf::BeginSession();
  vrellcore::InstallPlatformMonitorProfile();
  vrellcore::ColorTargetNamespace();
  const std::wstring folder = plat::PathFromOs(osFolder);
  filelist::FileList list;
  {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The root already ends in a slash, so it gets its own form instead of "//.".
    list.SetFolderSource(folder == L"/" ? L"/." : folder + L"/.", filelist::Recurse::UseSetting);
    list.StartEnumeration([&] {
      // Notifying under the lock keeps the waiter from leaving this block and destroying cv while
      // notify_all still uses it.
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    // The flag makes the wait right even when the enumeration ends before it begins.
    cv.wait(lock, [&] { return done; });
  }
  // Joined before the count is read, since n sizes the tables below and bounds every index.
  list.JoinThreads();
  const int n = static_cast<int>(list.Count());

  // The pool keeps working from this list by address, so the list is declared first and outlives
  // it.
  engine::ThumbPool pool(&list, &OnReady, nullptr, nullptr);
  pool.Start();
  const auto t0 = std::chrono::steady_clock::now();
  {
    // One lock spans the whole batch, so code that takes queueMutex sees either none or all of
    // these requests.
    std::lock_guard<std::mutex> lock(pool.queueMutex);
    for (int i = 0; i < n; ++i) pool.Enqueue(i, 0);
  }
  pool.queueCv.notify_all();

  // 0 waiting, 1 delivered, 2 failed. A delivered thumbnail is taken from the memory cache
  // at once (it keeps at most 500), so every one is seen.
  std::vector<int> outcome(static_cast<size_t>(n), 0);
  std::vector<std::pair<uint32_t, uint32_t>> sizes(static_cast<size_t>(n));
  int ok = 0, failed = 0;
  while (ok + failed < n) {
    std::vector<int> ready;
    {
      std::unique_lock<std::mutex> lock(g_mutex);
      // Failures are collected from the pool further down, not from g_ready, so the wait gives up
      // after 20 ms to let the loop look for them.
      g_cv.wait_for(lock, std::chrono::milliseconds(20), [] { return !g_ready.empty(); });
      // Empties the shared list in one step, so callbacks aren't held up while thumbnails are
      // copied and written.
      ready.swap(g_ready);
    }
    for (int i : ready) {
      // An index counts once. A repeated delivery would otherwise raise ok again and end the loop
      // with entries still waiting.
      if (i < 0 || i >= n || outcome[static_cast<size_t>(i)] != 0) continue;
      vrellcore::ImageData t;
      {
        std::lock_guard<std::mutex> lock(pool.memoryMutex);
        auto it = pool.memory.find(i);
        if (it != pool.memory.end()) t = it->second.thumb;
      }
      outcome[static_cast<size_t>(i)] = 1;
      ++ok;
      sizes[static_cast<size_t>(i)] = {t.width, t.height};
      if (!outDir.empty() && t.IsValid()) {
        const std::vector<uint8_t> px = Straight(t);
        const std::wstring file = outDir + L"/" + std::to_wstring(i) + L".png";
        if (!plat::gfx::WritePngBgra(file, px.data(), t.width, t.height, t.width * 4))
          std::fprintf(stderr, "pellavo-thumbs: cannot write %s\n", plat::WideToUtf8(file).c_str());
      }
    }
    // The flag spares the lock while nothing has failed. The set is scanned again on each round,
    // so only entries still waiting are counted.
    if (pool.anyFailed.load()) {
      std::lock_guard<std::mutex> lock(pool.memoryMutex);
      for (int i : pool.failedSet)
        if (i >= 0 && i < n && outcome[static_cast<size_t>(i)] == 0) {
          outcome[static_cast<size_t>(i)] = 2;
          ++failed;
        }
    }
  }
  // PNG writing happens inside the loop, so with -o its time is included.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  // Results are printed in list order, whatever order they arrived in.
  for (int i = 0; i < n; ++i) {
    const std::string path = plat::WideToUtf8(list.PathAt(static_cast<std::uint64_t>(i)));
    if (outcome[static_cast<size_t>(i)] == 1)
      std::printf("%d\tok\t%ux%u\t%s\n", i, sizes[static_cast<size_t>(i)].first, sizes[static_cast<size_t>(i)].second,
                  path.c_str());
    else
      std::printf("%d\tfailed\t-\t%s\n", i, path.c_str());
  }
  const int disk = static_cast<int>(pool.diskHits.load());
  pool.Shutdown();
  perf::EndSession();
  std::printf("thumbs n=%d ok=%d failed=%d disk=%d ms=%.1f\n", n, ok, failed, disk, ms);
  // Failed entries show in the output but don't change the exit status; an empty folder also ends
  // here, with n=0.
  return 0;
}
