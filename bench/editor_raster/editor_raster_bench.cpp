// What the editor's raster operations cost against their floor, copying the raster into a
// fresh buffer: a quarter turn of 6000 × 4000 within 2.5× the floor on 8 threads (6× on one),
// its undo within 0.02× (the raster moved, not copied), the composed picture with 20
// annotations within 4×, and a 4000 × 3000 blur at radius 256 within 1.3× radius 2.
//   build/bin/bench_editor_raster        (exit 1 when over a bound)
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "editor/document/bgra_ops.h"
#include "editor/document/editor_document.h"
#include "platform/sys/processors.h"

namespace {

volatile std::uint8_t g_sink = 0;

double Ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs (the machine is shared); prepare runs untimed before each.
double Best(const std::function<void()>& prepare, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    prepare();
    best = std::min(best, Ms(work));
  }
  return best;
}

SBgraImage Picture(int w, int h) {
  SBgraImage img;
  BgraImage::Allocate(img, w, h, false);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  return img;
}

double Floor(const SBgraImage& img) {
  return Best([] {}, [&] {
    std::vector<std::uint8_t> copy(img.pixels.size());
    std::memcpy(copy.data(), img.pixels.data(), copy.size());
    g_sink = copy[copy.size() / 2];
  });
}

bool Report(const char* what, double ms, double base, double bound) {
  const double ratio = ms / base;
  const bool ok = ratio <= bound;
  std::printf("%-34s %9.2f ms  %6.3fx (bound %.2fx) %s\n", what, ms, ratio, bound, ok ? "ok" : "OVER");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  unsetenv("PELLAVO_EDITOR_HISTORY_BUDGET_MB");
  bool ok = true;

  const SBgraImage big = Picture(6000, 4000);
  const double floor = Floor(big);
  std::printf("floor: copying 6000x4000 into a fresh buffer %.2f ms; %u hardware threads\n", floor, plat::HardwareThreads());
  CEditorDocument doc;
  const double turn = Best([&] { doc.LoadFromPixels(big, L"bench"); }, [&] { doc.Rotate90(); });
  ok &= Report("turn 6000x4000", turn, floor, plat::HardwareThreads() >= 8 ? 2.5 : 6.0);
  const double undo = Best([&] { doc.LoadFromPixels(big, L"bench"); doc.Rotate90(); }, [&] { doc.Undo(); });
  ok &= Report("its undo", undo, floor, 0.02);

  std::vector<SAnnotation> list;
  for (int i = 0; i < 20; ++i) {
    SAnnotation a;
    a.kind = 1 + i % 7;
    a.width = 4 + i % 5;
    a.number = i + 1;
    a.fillOpacity = a.kind == 5 ? 128 : 0;
    a.points = {POINT{100 + 250 * i, 200 + 150 * i}, POINT{400 + 250 * i, 600 + 150 * i}, POINT{300 + 250 * i, 900 + 100 * i}};
    list.push_back(a);
  }
  const double shared = Best(
      [&] {
        doc.LoadFromPixels(big, L"bench");
        for (const SAnnotation& a : list) doc.AddAnnotation(a);
      },
      [&] { g_sink = doc.ToSharedImage() ? 1 : 0; });
  ok &= Report("ToSharedImage, 20 annotations", shared, floor, 4.0);

  const SBgraImage mid = Picture(4000, 3000);
  const RECT all{0, 0, 4000, 3000};
  doc.LoadFromPixels(mid, L"bench");
  const double r2 = Best([&] { doc.undo.clear(); }, [&] { doc.Blur(all, 2); });
  const double r256 = Best([&] { doc.undo.clear(); }, [&] { doc.Blur(all, 256); });
  std::printf("blur 4000x3000 radius 2           %9.2f ms\n", r2);
  ok &= Report("blur 4000x3000 radius 256", r256, r2, 1.3);

  std::printf("%s\n", ok ? "PASS" : "FAIL: over a bound");
  return ok ? 0 : 1;
}
