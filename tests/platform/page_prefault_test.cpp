#include "platform/sys/page_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Waits {
  std::atomic<bool> secondDone{false};
  std::atomic<bool> firstSawSecond{false};
  std::atomic<bool> firstDone{false};
};

bool WaitFor(const std::atomic<bool>& flag, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!flag.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag.load();
}

}  // namespace

// A window's two fresh buffers are asked for one after the other; the second must not wait
// for the first to come in whole.
TEST(PagePrefault, ALaterRequestIsTakenWhileAnEarlierOneIsStillUnderWay) {
  constexpr size_t kBytes = 64 * 1024;
  void* first = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* second = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(first, MAP_FAILED);
  ASSERT_NE(second, MAP_FAILED);
  Waits waits;
  // The first request's end holds its thread until the second request has ended.
  plat::PrefaultPagesLater(
      first, kBytes,
      [](void* context) {
        auto* w = static_cast<Waits*>(context);
        w->firstSawSecond = WaitFor(w->secondDone, std::chrono::seconds(20));
        w->firstDone = true;
      },
      &waits);
  plat::PrefaultPagesLater(
      second, kBytes, [](void* context) { static_cast<Waits*>(context)->secondDone = true; }, &waits);
  ASSERT_TRUE(WaitFor(waits.firstDone, std::chrono::seconds(60)));
  EXPECT_TRUE(waits.firstSawSecond);
  EXPECT_TRUE(waits.secondDone);
  munmap(first, kBytes);
  munmap(second, kBytes);
}
