// zoom_upgrade [runs] — drives a real engine with this thread playing the window. For 24 MP
// and 48 MP JPEGs: the time from a full zoom-upgrade request to the published full picture,
// and from a sharpen request (box 1024 x 1024 for a 1000 x 700 window) to its picture, each
// against `djpeg` decoding the same file at the same scale in the same run (goal <= 1.3x).
// For an Ultra HDR JPEG: the SDR picture on screen with the HDR split against the inline
// decode (goal <= 0.7x) and the split's HDR plane attached against the inline decode (goal
// <= 1.1x), at 512 x 512, 12 MP and 24 MP. The second stage waits 16 ms for a newer request
// before it starts, a fixed cost that small pictures cannot hide within a tenth of their
// inline decode. Medians of `runs` (default 5) runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/noisy_jpeg.h"
#include "bench/support/stats.h"
#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/gainmap_jpeg.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace {

using benchsupport::Clock;
using benchsupport::Median;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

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
  // Drains the ring until an event of the kind arrives (false after 60 s); an ImageReady of a
  // first stage (argument 1) does not count: the full decode of the request still runs.
  bool WaitKind(engine::Engine& engine, engine::EngineEventKind kind) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      engine::EngineEvent ev;
      while (engine.PopEvent(ev))
        if (ev.kind == static_cast<std::uint8_t>(kind) &&
            !(kind == engine::EngineEventKind::ImageReady && ev.argument == 1))
          return true;
      std::unique_lock<std::mutex> lock(mutex);
      if (!cv.wait_until(lock, limit, [&] { return woken; })) return false;
      woken = false;
    }
  }
};

// djpeg of the file at num/8 into /dev/null, wall clock.
double DjpegMs(const std::string& path, int eighths) {
  const std::string cmd = "djpeg -scale " + std::to_string(eighths) + "/8 -outfile /dev/null '" + path + "'";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double ms = MsSince(t0);
  return rc == 0 ? ms : -1;
}

struct Session {
  Ui ui;
  filelist::FileList list;
  engine::Engine engine{&Ui::Wake, &ui};
  explicit Session(const std::string& path, std::uint8_t kinds = 0) {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths = {plat::PathFromOs(path)};
    engine.clientWidth = 1000;
    engine.clientHeight = 700;
    engine.decodeFit = true;
    engine.hdrSplitKinds = kinds;
    engine.UpdateTargetSize(false, "size");
  }
  ~Session() { engine.Shutdown(); }
  bool Open() {
    engine.Start(&list);
    engine.Navigate(0, 1);
    return ui.WaitKind(engine, engine::EngineEventKind::ImageReady);
  }
};

void Report(const char* what, double ms, double reference, double goal) {
  const double ratio = reference > 0 ? ms / reference : 0;
  std::printf("%-34s %8.1f ms  ref %8.1f ms  ratio %.2fx  (goal <= %.1fx) %s\n", what, ms, reference, ratio, goal,
              ratio > 0 && ratio <= goal ? "ok" : "MISSED");
}

void BenchJpeg(const std::string& dir, int w, int h, int runs) {
  const std::string path = dir + "/zoom-" + std::to_string(w) + "x" + std::to_string(h) + ".jpg";
  const std::vector<unsigned char> bytes = benchsupport::MakeNoisyJpeg(w, h, 12345, {.flags = 0});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<double> full, fullRef, sharp, sharpRef;
  int eighths = 8;
  for (int i = 0; i < runs; ++i) {
    {
      Session s(path);
      if (!s.Open()) return;
      const auto t0 = Clock::now();
      s.engine.RequestZoomUpgradeFull(0);
      if (!s.ui.WaitKind(s.engine, engine::EngineEventKind::ZoomUpgraded)) return;
      full.push_back(MsSince(t0));
    }
    fullRef.push_back(DjpegMs(path, 8));
    {
      Session s(path);
      if (!s.Open()) return;
      const auto t0 = Clock::now();
      if (!s.engine.RequestZoomUpgradeSharpen(0, 1024, 1024)) return;
      if (!s.ui.WaitKind(s.engine, engine::EngineEventKind::ZoomUpgraded)) return;
      sharp.push_back(MsSince(t0));
      engine::ReadyImage ready;
      if (s.engine.TakeReadyImage(ready) && ready.image.srcWidth)
        eighths = std::clamp(static_cast<int>((ready.image.width * 8 + ready.image.srcWidth - 1) / ready.image.srcWidth),
                             1, 8);
    }
    sharpRef.push_back(DjpegMs(path, eighths));
  }
  const std::string mp = std::to_string(w * h / 1000000) + " MP";
  Report((mp + " full upgrade").c_str(), Median(full), Median(fullRef), 1.3);
  Report((mp + " sharpen upgrade (" + std::to_string(eighths) + "/8)").c_str(), Median(sharp), Median(sharpRef), 1.3);
}

void BenchUltraHdr(const std::string& dir, int runs, uint32_t w, uint32_t h) {
  const std::string path = dir + "/uhdr.jpg";
  if (!vrellcore::WriteUltraHdrTestImage(plat::PathFromOs(path), w, h)) return;
  vrellcore::SetHdrDecode(true, 4.0f);
  std::vector<double> inlineMs, sdrMs, hdrMs;
  for (int i = 0; i < runs; ++i) {
    {
      Session s(path, 0);
      s.engine.Start(&s.list);
      const auto t0 = Clock::now();
      s.engine.Navigate(0, 1);
      if (!s.ui.WaitKind(s.engine, engine::EngineEventKind::ImageReady)) return;
      inlineMs.push_back(MsSince(t0));
    }
    {
      Session s(path, 1);
      s.engine.Start(&s.list);
      const auto t0 = Clock::now();
      s.engine.Navigate(0, 1);
      if (!s.ui.WaitKind(s.engine, engine::EngineEventKind::ImageReady)) return;
      sdrMs.push_back(MsSince(t0));
      if (!s.ui.WaitKind(s.engine, engine::EngineEventKind::HdrReady)) return;
      hdrMs.push_back(MsSince(t0));
    }
  }
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  Report(("Ultra HDR " + size + " SDR on screen (split)").c_str(), Median(sdrMs), Median(inlineMs), 0.7);
  Report(("Ultra HDR " + size + " plane attached (split)").c_str(), Median(hdrMs), Median(inlineMs), 1.1);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zoom-upgrade-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  // ZOOM_UPGRADE_LOG=1 writes the diagnostic log of the run (perf.log in the log folder).
  if (std::getenv("ZOOM_UPGRADE_LOG")) {
    setenv("PELLAVO_PERFLOG", "1", 1);
    perf::BeginSession();
    std::printf("log: %s/perf.log\n", plat::WideToUtf8(perf::LogFolder()).c_str());
  } else {
    perf::SetDiagLogEnabled(false, false);
  }
  // ZOOM_UPGRADE_ONLY=24, 48, h5, h12 or h24 runs one group of rows (24 MP, 48 MP, the small,
  // the 12 MP or the 24 MP Ultra HDR picture).
  const char* only = std::getenv("ZOOM_UPGRADE_ONLY");
  const std::string o = only ? only : "";
  if (o.empty() || o == "24") BenchJpeg(dir, 6000, 4000, runs);
  if (o.empty() || o == "48") BenchJpeg(dir, 8000, 6000, runs);
  if (o.empty() || o == "h5") BenchUltraHdr(dir, runs, 512, 512);
  if (o.empty() || o == "h12") BenchUltraHdr(dir, runs, 4000, 3000);
  if (o.empty() || o == "h24") BenchUltraHdr(dir, runs, 6000, 4000);
  std::filesystem::remove_all(dir);
  return 0;
}
