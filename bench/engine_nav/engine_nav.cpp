// engine_nav [entries] [hz] — drives a real engine the way a held arrow key does: one
// navigation to the next entry every 1/hz seconds, with this thread playing the window
// (it drains the event ring on every wake-up and takes the published picture). The
// entries are 24 MP JPEGs. Then it measures cache-hit navigations. ENGINE_NAV_KEEP_LOG=1
// keeps the diagnostic log of the run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/noisy_jpeg.h"
#include "bench/support/stats.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/filelist/file_list.h"

namespace {

// Links the engine's threads to the main thread, which plays the window. Wake is handed to the
// engine as a plain callback with the Ui as its argument. The flag stays set until pumpUntil
// clears it, so a wake-up that comes while nobody is waiting is not lost. The Ui is declared
// before the engine in main and so outlives it.
struct Ui {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
  static void Wake(void* self) {
    Ui* ui = static_cast<Ui*>(self);
    {
      std::lock_guard<std::mutex> lock(ui->mutex);
      ui->woken = true;
    }
    ui->cv.notify_one();
  }
};

// Counts occurrences that do not overlap, so a line holding the needle twice counts twice. The
// needle must not be empty: p would never advance.
size_t CountLines(const std::string& text, const std::string& needle) {
  size_t n = 0, p = 0;
  while ((p = text.find(needle, p)) != std::string::npos) {
    ++n;
    p += needle.size();
  }
  return n;
}

using benchsupport::Percentile;

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number parses as 0 and is raised to the minimum; the lower bound on hz also
  // keeps periodMs finite.
  const int entries = argc > 1 ? std::max(10, std::atoi(argv[1])) : 150;
  const double hz = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 30.0;

  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/engine-nav-XXXXXX";
  // mkdtemp writes the final name into tmpl itself, so dir is copied only afterwards.
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  // Both variables have to be in place before BeginSession.
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("PELLAVO_PERFLOG", "1", 1);
  perf::BeginSession();

  std::printf("making a 6000x4000 JPEG and %d entries of it...\n", entries);
  const std::vector<unsigned char> jpeg = benchsupport::MakeNoisyJpeg(6000, 4000, 12345);
  std::vector<std::string> paths;
  for (int i = 0; i < entries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.jpg", i);
    paths.push_back(dir + name);
    if (i == 0) {
      std::ofstream f(paths[0], std::ios::binary);
      f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    } else if (link(paths[0].c_str(), paths[i].c_str()) != 0) {
      std::perror("link");
      return 1;
    }
  }

  filelist::FileList list;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    for (const std::string& p : paths) list.paths.push_back(plat::Utf8ToWide(p));
    // sizes and groups run parallel to paths, one element per entry.
    list.sizes.assign(paths.size(), jpeg.size());
    list.groups.assign(paths.size(), {});
  }

  Ui ui;
  engine::Engine engine(&Ui::Wake, &ui);
  engine.clientWidth = 1920;
  engine.clientHeight = 1080;
  engine.UpdateTargetSize(true, "size");
  engine.Start(&list);

  std::uint64_t lastShownEpoch = 0;
  int shown = 0;
  std::vector<double> showLatency;  // key press to picture available, shown pictures only
  // Indexed by epoch, with slot 0 unused: 150 entries give 151 slots, and the last navigation
  // writes slot 150.
  std::vector<double> keyMs(static_cast<size_t>(entries) + 1, 0);
  auto drain = [&] {
    engine::EngineEvent ev;
    bool image = false;
    while (engine.PopEvent(ev)) image |= ev.kind == static_cast<std::uint8_t>(engine::EngineEventKind::ImageReady);
    if (!image) return;
    engine::ReadyImage ready;
    // A picture of the epoch already shown is not counted again.
    if (engine.TakeReadyImage(ready) && ready.epoch != lastShownEpoch) {
      lastShownEpoch = ready.epoch;
      ++shown;
      if (ready.epoch <= keyMs.size() - 1) showLatency.push_back(perf::NowMs() - keyMs[ready.epoch]);
    }
  };
  // Plays the window until the given time on perf's clock. A time already past still gets one
  // drain, so pictures are collected even when the key schedule runs late.
  auto pumpUntil = [&](double untilMs) {
    for (;;) {
      const double now = perf::NowMs();
      if (now >= untilMs) break;
      {
        std::unique_lock<std::mutex> lock(ui.mutex);
        ui.cv.wait_for(lock, std::chrono::microseconds(static_cast<long long>((untilMs - now) * 1000)),
                       [&] { return ui.woken; });
        // Cleared under the lock and before drain, so a wake-up during the drain ends the next
        // wait at once.
        ui.woken = false;
      }
      drain();
    }
    drain();
  };

  // Phase 1: the held key. Epoch k+1 is the k-th navigation (nothing else raises it here).
  const double periodMs = 1000.0 / hz;
  const double t0 = perf::NowMs();
  for (int k = 0; k < entries; ++k) {
    // Each press is due at a time counted from t0, not from the press before, so delays do not add
    // up: at 30 Hz press 3 is due at 100 ms.
    pumpUntil(t0 + k * periodMs);
    // Stored before Navigate, so the latency includes the call itself.
    keyMs[static_cast<size_t>(k) + 1] = perf::NowMs();
    engine.Navigate(k, +1);
  }
  // Taken before the settling wait, which would otherwise lower the rates per second.
  const double spanMs = perf::NowMs() - t0;
  pumpUntil(perf::NowMs() + 1500);

  // Phase 2: cache-hit navigations between entries the held key left decoded.
  std::vector<int> cached;
  // Loaded once, so width, height and fit all come from the same target.
  const std::uint64_t b = engine.targetBucket.load();
  for (int i = 0; i < entries && cached.size() < 2; ++i) {
    vrellcore::ImageData p;
    // A cached picture that does not meet the current target is passed over, as it would not serve
    // as a full hit.
    if (engine.cache.Peek(i, p) &&
        engine::MeetsTarget(p, false, engine::BucketWidth(b), engine::BucketHeight(b), engine::BucketFit(b)))
      cached.push_back(i);
  }
  std::vector<double> hitMs;
  if (cached.size() == 2) {
    for (int k = 0; k < 200; ++k) {
      const int idx = cached[static_cast<size_t>(k % 2)];
      const double s = perf::NowMs();
      // Even k goes to the lower index with -1 and odd k to the higher with +1, so the direction
      // matches the move.
      engine.Navigate(idx, k % 2 ? +1 : -1);
      engine::ReadyImage ready;
      // Taken with no wait for a wake-up: only a picture available as soon as Navigate returns
      // gives a sample, so there may be fewer than 200.
      const bool ok = engine.TakeReadyImage(ready) && ready.index == idx;
      const double e = perf::NowMs();
      if (ok) hitMs.push_back(e - s);
      // Empties the ring outside the timed span, so events do not pile up over the runs.
      engine::EngineEvent ev;
      while (engine.PopEvent(ev)) {
      }
    }
  }
  // The engine stops first, then the log session ends, and only then is the file read.
  engine.Shutdown();
  perf::EndSession();

  std::ifstream f(plat::WideToUtf8(perf::LogFolder()) + "/perf.log");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string log = ss.str();
  // The needles must match the log's wording exactly; a reworded message would count as zero
  // without any error.
  const size_t published = CountLines(log, "publish full seq=");
  const size_t pinned = CountLines(log, "pinned idx=");
  const size_t discardedAfter = CountLines(log, "(완료 후 폐기)") + CountLines(log, "stale-discard publish seq=");
  const size_t cancelled = CountLines(log, "(취소 방기)");
  const size_t failed = CountLines(log, "decode-fail full seq=");
  const size_t coalesced = CountLines(log, "coalesce-skip full seq=");
  const size_t takes = CountLines(log, "engine take seq=");
  // Cancelled decodes count as started but not as completed: 100 published, 5 discarded, 20
  // cancelled and 1 failed give 126 started and 106 completed.
  const size_t started = published + discardedAfter + cancelled + failed;
  const size_t completed = published + discardedAfter + failed;

  std::vector<double> decodeMs;
  for (size_t p = log.find("publish full seq="); p != std::string::npos; p = log.find("publish full seq=", p + 1)) {
    const size_t d = log.find("(decode ", p);
    // The 8 skips "(decode " itself, and atof stops at the first character after the number.
    if (d != std::string::npos) decodeMs.push_back(std::atof(log.c_str() + d + 8));
  }

  std::printf("\nheld key: %d navigations at %.0f Hz over %.2f s (24 MP JPEG, target bucket %ux%u)\n", entries, hz,
              spanMs / 1000.0, engine::BucketWidth(b), engine::BucketHeight(b));
  std::printf("  pictures shown            %d (%.2f per second)\n", shown, shown * 1000.0 / spanMs);
  std::printf("  decodes started           %zu (%.3f per request); run to the end %zu (%.3f per request)\n", started,
              static_cast<double>(started) / entries, completed, static_cast<double>(completed) / entries);
  std::printf("    published %zu (%zu let through by the display pin), discarded after decoding %zu, cancelled "
              "mid-decode %zu, failed %zu\n",
              published, pinned, discardedAfter, cancelled, failed);
  // The min keeps the unsigned subtraction from wrapping when takes exceeds entries; 150 entries
  // and 40 takes give 110 overwritten.
  std::printf("  requests taken by the decode thread %zu, coalesced away %zu, overwritten in the slot %zu\n", takes,
              coalesced, entries - std::min<size_t>(entries, takes));
  std::printf("  full decode of a published picture: median %.1f ms\n", Percentile(decodeMs, 0.5));
  std::printf("  key to picture (shown ones): median %.1f ms, p95 %.1f ms\n", Percentile(showLatency, 0.5),
              Percentile(showLatency, 0.95));
  // Empty when fewer than two usable entries were cached, or when no take returned the requested
  // index.
  if (hitMs.empty()) {
    std::printf("cache hit: no two cached entries to alternate between\n");
  } else {
    std::printf("cache-hit navigation to picture available (%zu runs): median %.3f ms, p95 %.3f ms, max %.3f ms "
                "(goal <= 16 ms)\n",
                hitMs.size(), Percentile(hitMs, 0.5), Percentile(hitMs, 0.95), Percentile(hitMs, 1.0));
  }
  // The pictures go even when the log is kept.
  for (const std::string& p : paths) unlink(p.c_str());
  if (std::getenv("ENGINE_NAV_KEEP_LOG")) {
    std::printf("log: %s/data/Pellavo/perf.log\n", dir.c_str());
  } else {
    std::filesystem::remove_all(dir);
  }
  return 0;
}
