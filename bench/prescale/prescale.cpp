// prescale [rounds]: times the pre-scale of a 6000 x 4000 premultiplied picture to a
// 1920 x 1280 window (plat::gfx::Resample), for the high-quality and the cubic kernel, and
// the first frame of a 24 MP JPEG opened in an 800 x 800 window (its 3/8 decode, 2250 x 1500,
// to 800 x 534) with the high-quality kernel:
//   - one call at a time (median and slowest of the rounds, 15 unless told);
//   - four callers at once, as when the preload workers scale beside the frame (median of
//     the rounds' wall times for all four);
//   - the window as 256-pixel tiles, one call each, as a tiled pre-scale builds them (median
//     of the rounds' times for all tiles).
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../support/stats.h"
#include "platform/gfx/resample_image.h"

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;
using plat::gfx::AxisMap;
using plat::gfx::ResampleKernel;

struct Sizes {
  int srcW, srcH, dstW, dstH;
};
constexpr Sizes kWindow{6000, 4000, 1920, 1280};
constexpr Sizes kFirstFrame{2250, 1500, 800, 534};

// A picture with detail everywhere, so no row is cheaper than another.
QImage Picture(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = 0xFF000000u | (seed >> 8);
    }
  }
  return img;
}

AxisMap Axis(int src, int dst) {
  const double step = static_cast<double>(src) / dst;
  return AxisMap{step / 2, step, dst, 0, src};
}

void Time(const QImage& img, const Sizes& z, ResampleKernel kernel, const char* name, int rounds) {
  const AxisMap mx = Axis(z.srcW, z.dstW), my = Axis(z.srcH, z.dstH);
  std::vector<double> one, four;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    const QImage out = plat::gfx::Resample(img, mx, my, kernel);
    one.push_back(Ms(Clock::now() - t0));
    if (out.width() != z.dstW || out.height() != z.dstH) {
      std::fprintf(stderr, "%s: wrong size\n", name);
      std::exit(1);
    }
  }
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) callers.emplace_back([&] { (void)plat::gfx::Resample(img, mx, my, kernel); });
    for (std::thread& t : callers) t.join();
    four.push_back(Ms(Clock::now() - t0));
  }
  constexpr int kTile = 256;
  std::vector<double> tiles;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    for (int l0 = 0; l0 < z.dstH; l0 += kTile) {
      for (int k0 = 0; k0 < z.dstW; k0 += kTile) {
        AxisMap tx = mx, ty = my;
        tx.first += k0 * mx.step, tx.count = std::min(kTile, z.dstW - k0);
        ty.first += l0 * my.step, ty.count = std::min(kTile, z.dstH - l0);
        (void)plat::gfx::Resample(img, tx, ty, kernel);
      }
    }
    tiles.push_back(Ms(Clock::now() - t0));
  }
  std::printf("%-12s one call %.1f ms (slowest %.1f)  four callers %.1f ms  tiles %.1f ms\n", name, Median(one),
              benchsupport::Percentile(one, 1.0), Median(four), Median(tiles));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const QImage img = Picture(kWindow.srcW, kWindow.srcH);
  std::printf("prescale: %dx%d -> %dx%d, %d rounds, %u cores\n", kWindow.srcW, kWindow.srcH, kWindow.dstW, kWindow.dstH,
              rounds, std::thread::hardware_concurrency());
  Time(img, kWindow, ResampleKernel::HighQuality, "high quality", rounds);
  Time(img, kWindow, ResampleKernel::CatmullRom, "cubic", rounds);
  const QImage first = Picture(kFirstFrame.srcW, kFirstFrame.srcH);
  std::printf("first frame: %dx%d -> %dx%d\n", kFirstFrame.srcW, kFirstFrame.srcH, kFirstFrame.dstW, kFirstFrame.dstH);
  Time(first, kFirstFrame, ResampleKernel::HighQuality, "high quality", rounds);
  return 0;
}
