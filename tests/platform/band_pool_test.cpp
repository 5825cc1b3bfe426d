#include "platform/sys/band_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/gfx/resample_image.h"
#include "platform/sys/thread_priority.h"
#include "tests/platform/child_process.h"

namespace {

using plat::gfx::AxisMap;
using plat::gfx::ResampleKernel;

TEST(BandPool, ManyJobsShareTheSameFewThreads) {
  ASSERT_GE(std::thread::hardware_concurrency(), 2u) << "the pool needs a machine of two cores or more";
  EXPECT_GE(plat::BandPoolThreads(), 1u);
  EXPECT_LE(plat::BandPoolThreads(), 15u);
  std::mutex m;
  std::set<pid_t> seen;  // the kernel's thread ids, which a new thread never shares with an ended one soon
  for (int call = 0; call < 300; ++call) {
    std::vector<int> runs(8, 0);
    plat::RunBands(runs.size(), [&](size_t i) {
      ++runs[i];
      {
        std::lock_guard<std::mutex> lock(m);
        seen.insert(gettid());
      }
      // A band that takes a moment, so a loaded machine's waking pool threads still find
      // bands left that the caller has not taken itself.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    ASSERT_EQ(runs, std::vector<int>(8, 1)) << "call " << call;
  }
  // The calling thread and the pool's threads, however many calls there were.
  EXPECT_LE(seen.size(), plat::BandPoolThreads() + 1);
  EXPECT_GE(seen.size(), 2u);
}

TEST(BandPool, CallersAtOnceAndNestedJobsAllFinish) {
  const size_t outer = plat::BandPoolThreads() + 2;
  std::atomic<int> inner{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        plat::RunBands(outer, [&](size_t) {
          // Every band starts a job of its own, also when every pool thread is busy.
          plat::RunBands(4, [&](size_t) { inner.fetch_add(1); });
        });
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(inner.load(), 4 * 20 * static_cast<int>(outer) * 4);
}

TEST(BandPool, BandsOfAPoolThreadStayOnIt) {
  std::mutex m;
  std::vector<bool> same;
  plat::RunBands(plat::BandPoolThreads() + 1, [&](size_t) {
    const std::thread::id self = std::this_thread::get_id();
    bool all = true;
    plat::RunBands(6, [&](size_t) { all = all && std::this_thread::get_id() == self; });
    std::lock_guard<std::mutex> lock(m);
    same.push_back(all);
  });
  // The calling thread's own nested job may use the pool; a pool thread's never does.
  size_t stayed = 0;
  for (bool s : same) stayed += s ? 1 : 0;
  EXPECT_GE(stayed, same.size() - 1);
}

TEST(BandPool, ExceptionReachesTheCallerAfterEveryBand) {
  std::atomic<int> ran{0};
  EXPECT_THROW(plat::RunBands(12,
                              [&](size_t i) {
                                ran.fetch_add(1);
                                if (i == 3) throw std::runtime_error("band 3");
                              }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 12);
}

TEST(BandPool, BandsRunAtTheCallersPriority) {
  for (plat::ThreadPriority p : {plat::ThreadPriority::BelowNormal, plat::ThreadPriority::Normal}) {
    ASSERT_TRUE(plat::SetCurrentThreadPriority(p));
    std::atomic<int> other{0};
    plat::RunBands(32, [&](size_t) {
      if (plat::GetThreadPriority(pthread_self()) != p) other.fetch_add(1);
      std::this_thread::yield();
    });
    EXPECT_EQ(other.load(), 0) << (p == plat::ThreadPriority::Normal ? "normal" : "below normal");
  }
}

// A job of normal priority started while a background thread's job still has many bands
// waiting is helped by the pool's threads at once, not after the background bands.
TEST(BandPool, NormalJobGoesBeforeWaitingBackgroundBands) {
  ASSERT_GE(plat::BandPoolThreads(), 2u) << "the pool needs a machine of three cores or more";
  const size_t backgroundBands = plat::BandPoolThreads() * 40;
  std::atomic<size_t> backgroundDone{0};
  std::atomic<bool> started{false};
  std::thread background([&] {
    ASSERT_TRUE(plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal));
    plat::RunBands(backgroundBands, [&](size_t) {
      started.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      backgroundDone.fetch_add(1);
    });
  });
  while (!started.load()) std::this_thread::yield();
  ASSERT_TRUE(plat::SetCurrentThreadPriority(plat::ThreadPriority::Normal));
  std::mutex m;
  std::set<std::thread::id> ranOn;
  plat::RunBands(16, [&](size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(m);
    ranOn.insert(std::this_thread::get_id());
  });
  const size_t doneWhenNormalEnded = backgroundDone.load();
  background.join();
  EXPECT_LT(doneWhenNormalEnded, backgroundBands) << "the background job ended first: the case was not made";
  EXPECT_GE(ranOn.size(), 2u) << "the pool's threads left the normal job to its caller";
}

// While a group is held the pool's threads start no band of its members' jobs, which then
// run on their own threads alone, until the exempt member is helped again; holds count, and
// the last release helps every member again and ends the exemption.
TEST(BandPool, AHeldGroupLeavesItsMembersJobsToThemUntilExemptedOrReleased) {
  ASSERT_GE(plat::BandPoolThreads(), 2u) << "the pool needs a machine of three cores or more";
  const auto threadsOf = [](size_t bands) {
    std::mutex m;
    std::set<std::thread::id> on;
    plat::RunBands(bands, [&](size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> lock(m);
      on.insert(std::this_thread::get_id());
    });
    return on.size();
  };
  plat::BandHoldGroup group;
  const auto asMember = [&](const auto& body) {
    std::thread t([&] {
      plat::BandHoldGroup::Member member(group);
      body();
    });
    t.join();
  };
  group.Hold();
  group.Hold();
  EXPECT_TRUE(group.Held());
  size_t held = 0, exempted = 0, stillHeld = 0, released = 0, heldAgain = 0, outside = 0;
  asMember([&] { held = threadsOf(16); });
  group.Release();
  asMember([&] { stillHeld = threadsOf(16); });
  outside = threadsOf(16);
  asMember([&] {
    group.Exempt(pthread_self());
    exempted = threadsOf(16);
    group.Release();
    EXPECT_FALSE(group.Held());
    released = threadsOf(16);
    group.Hold();
    heldAgain = threadsOf(16);
    group.Release();
  });
  EXPECT_EQ(held, 1u) << "the pool took bands of a held member's job";
  EXPECT_GE(exempted, 2u) << "the exempt member's job was left to it";
  EXPECT_EQ(stillHeld, 1u) << "one release of two ended the hold";
  EXPECT_GE(outside, 2u) << "a hold kept the pool from a thread outside the group";
  EXPECT_GE(released, 2u) << "the last release left the members' jobs held";
  EXPECT_EQ(heldAgain, 1u) << "an exemption outlived the hold it was given in";
}

// A process leaves while every pool thread and a caller are inside bands: the exit neither
// waits for them nor trips over the pool in static destruction.
TEST(BandPool, ProcessExitsWhileBandsRun) {
  testproc::Child child({"band-exit"});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.ReadLine(), "busy");
  EXPECT_EQ(child.ReadLine(10000), "");  // end of output: the process is gone
  child.Kill();                          // a hung exit ends here and fails below
  EXPECT_EQ(child.Wait(), 0);
}

// A picture with detail everywhere and translucent pixels.
QImage Picture(int w, int h, QImage::Format format) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  uint32_t seed = 99;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t a = 128 + (seed >> 25);
      const uint32_t r = ((seed >> 8) & 0xFF) * a / 255, g = ((seed >> 16) & 0xFF) * a / 255, b = (seed & 0xFF) * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return format == img.format() ? img : img.convertToFormat(format);
}

bool SameBits(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  const size_t bytes = static_cast<size_t>(a.width()) * (a.depth() / 8);
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) return false;
  return true;
}

// The f x g block average of the whole blocks of `src` in floats, stored as an 8-bit row is:
// the alpha clamped to 0..255, each colour to 0..alpha, then rounded half up.
QImage FloatBlockAverage(const QImage& src, int f, int g) {
  const int w = src.width() / f, h = src.height() / g;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const float norm = 1.0f / static_cast<float>(f * g);
  for (int oy = 0; oy < h; ++oy) {
    uint8_t* o = out.scanLine(oy);
    for (int ox = 0; ox < w; ++ox) {
      float sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < g; ++k) {
        const uint8_t* p = src.constScanLine(oy * g + k) + static_cast<size_t>(ox) * f * 4;
        for (int j = 0; j < f * 4; ++j) sum[j % 4] += p[j];
      }
      const float a = std::clamp(sum[3] * norm, 0.0f, 255.0f);
      for (int c = 0; c < 3; ++c) o[ox * 4 + c] = static_cast<uint8_t>(std::clamp(sum[c] * norm, 0.0f, a) + 0.5f);
      o[ox * 4 + 3] = static_cast<uint8_t>(a + 0.5f);
    }
  }
  return out;
}

// The pooled pre-scale equals the one-thread pre-scale bit for bit, for every kernel and both
// formats, reducing and enlarging, also with several callers at once.
TEST(BandPool, PrescaleEqualsTheOneThreadResult) {
  struct Case {
    ResampleKernel kernel;
    QImage::Format format;
    int dstW, dstH;
  };
  const Case cases[] = {
      {ResampleKernel::HighQuality, QImage::Format_ARGB32_Premultiplied, 480, 320},
      {ResampleKernel::HighQuality, QImage::Format_RGBA16FPx4_Premultiplied, 480, 320},
      {ResampleKernel::CatmullRom, QImage::Format_ARGB32_Premultiplied, 700, 470},
      {ResampleKernel::CatmullRom, QImage::Format_RGBA16FPx4_Premultiplied, 2100, 1400},
      {ResampleKernel::Linear, QImage::Format_ARGB32_Premultiplied, 480, 320},
      {ResampleKernel::Nearest, QImage::Format_RGBA16FPx4_Premultiplied, 480, 320},
      {ResampleKernel::HighQuality, QImage::Format_ARGB32_Premultiplied, 1900, 1300},
  };
  for (const Case& c : cases) {
    const QImage src = Picture(1500, 1000, c.format);
    const double sx = 1500.0 / c.dstW, sy = 1000.0 / c.dstH;
    const AxisMap mx{sx / 2, sx, c.dstW, 0, 1500}, my{sy / 2, sy, c.dstH, 0, 1000};
    QImage serial;
    {
      plat::SerialBands one;
      serial = plat::gfx::Resample(src, mx, my, c.kernel);
    }
    ASSERT_EQ(serial.size(), QSize(c.dstW, c.dstH));
    std::vector<QImage> pooled(3);
    std::vector<std::thread> callers;
    for (QImage& out : pooled) callers.emplace_back([&] { out = plat::gfx::Resample(src, mx, my, c.kernel); });
    for (std::thread& t : callers) t.join();
    for (const QImage& out : pooled)
      EXPECT_TRUE(SameBits(out, serial)) << "kernel " << int(c.kernel) << " format " << int(c.format) << " "
                                         << c.dstW << "x" << c.dstH;
  }
}

// The block step of a large 8-bit reduction sums in whole numbers: its result is what the
// float sums of the same blocks give, clamped and rounded as every stored row is.
TEST(BandPool, ABlockReducedEightBitPictureScalesAsItsFloatBlockAverageDoes) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  // Reductions by 2 x 2, 3 x 2, 2 x 5, 16 x 16 (the largest blocks summed in 16 bits) and
  // 17 x 16 (past them), on sizes that leave a part block at the right and bottom.
  const Case cases[] = {{2250, 1500, 800, 534},
                        {901, 603, 300, 250},
                        {401, 1003, 180, 200},
                        {1601, 1602, 100, 100},
                        {1717, 1602, 100, 100}};
  for (const Case& c : cases) {
    const QImage src = Picture(c.srcW, c.srcH, QImage::Format_ARGB32_Premultiplied);
    const double sx = static_cast<double>(c.srcW) / c.dstW, sy = static_cast<double>(c.srcH) / c.dstH;
    const int f = static_cast<int>(sx), g = static_cast<int>(sy);
    ASSERT_GE(f, 2);
    const QImage scaled = plat::gfx::Resample(src, {sx / 2, sx, c.dstW, 0, c.srcW}, {sy / 2, sy, c.dstH, 0, c.srcH},
                                              ResampleKernel::HighQuality);
    // The same output from the averaged blocks, where no further block step applies.
    const QImage blocks = FloatBlockAverage(src, f, g);
    const AxisMap mx{sx / 2 / f, sx / f, c.dstW, 0, blocks.width()}, my{sy / 2 / g, sy / g, c.dstH, 0, blocks.height()};
    const QImage expected = plat::gfx::Resample(blocks, mx, my, ResampleKernel::HighQuality);
    EXPECT_TRUE(SameBits(scaled, expected)) << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
  }
}

}  // namespace
