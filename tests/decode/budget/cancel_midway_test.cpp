// Long decodes cancelled from another thread while they run: the decode gives up soon after
// the cancel instead of running to its end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/decode/cancel.h"
#include "core/decode/dispatch.h"
#include "tests/decode/budget/attack_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct CancelledRun {
  bool ok = true;
  bool cancelledWhileRunning = false;
  double msAfterCancel = 0;
};

// Decodes for an 800 x 600 window and raises the token's hard counter 50 ms in.
CancelledRun DecodeCancelledAfter50Ms(const attackfiles::Bytes& b, const wchar_t* ext) {
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> finished{false};
  vrellcore::CancelToken token;
  token.hardCounter = &generation;
  token.hardStart = 0;
  Clock::time_point cancelAt{};
  std::atomic<bool> raised{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancelAt = Clock::now();
    raised = !finished.load();
    generation.store(1, std::memory_order_release);
  });
  vrellcore::ImageData out;
  CancelledRun run;
  run.ok = vrellcore::LoadImageFromMemory(b.data(), b.size(), 800, 600, vrellcore::ScaleMode::Within, out, nullptr,
                                          &token, ext);
  finished = true;
  const Clock::time_point end = Clock::now();
  canceller.join();
  run.cancelledWhileRunning = raised.load();
  run.msAfterCancel = std::chrono::duration<double, std::milli>(end - cancelAt).count();
  return run;
}

}  // namespace

// 900 megapixels of deflate strips or tiles take seconds to reduce to the window (scanline
// by scanline, or through the RGBA interface a row of tiles at a time); a cancel 50 ms in
// ends the decode within the bound (generous, far below the whole job).
TEST(CancelMidway, VastDeflateTiffStopsSoonAfterItsCancel) {
  for (const bool tiled : {false, true}) {
    const attackfiles::Bytes tif = attackfiles::SharedBlockTiff(30000, 30000, tiled ? 256 : 64, tiled);
    const CancelledRun run = DecodeCancelledAfter50Ms(tif, L"tif");
    ASSERT_TRUE(run.cancelledWhileRunning) << tiled;
    EXPECT_FALSE(run.ok) << tiled;
    EXPECT_LT(run.msAfterCancel, 2000.0) << tiled;
  }
}
