// Pushing and draining events must never allocate: producers push from paths where an
// allocation failure or a heap lock would hurt. Counted with a replaced operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "viewer/engine/engine.h"

namespace {
thread_local bool g_counting = false;
thread_local int g_allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(EventRing, PushAndDrainNeverAllocate) {
  engine::Engine engine(nullptr, nullptr);
  engine::EngineEvent ev;
  // One overflow first: the diagnostic log sets up its own state on its first call.
  for (int i = 0; i < 33; ++i) engine.PushEvent(engine::MakeEvent(engine::EngineEventKind::ExifDone, i, 0, 0));
  while (engine.PopEvent(ev)) {
  }
  g_counting = true;
  g_allocations = 0;
  // Plain pushes, every overflow rule, the side slots, and the drain.
  for (int i = 0; i < 100; ++i) {
    const auto kind = static_cast<engine::EngineEventKind>(i % 12);
    engine.PushEvent(engine::MakeEvent(kind, i, static_cast<std::uint64_t>(i), 0));
  }
  int drained = 0;
  while (engine.PopEvent(ev)) ++drained;
  g_counting = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_GE(drained, 32);
  EXPECT_LE(drained, 32 + 4);  // the queue and at most one side-slot event per sticky class
}
