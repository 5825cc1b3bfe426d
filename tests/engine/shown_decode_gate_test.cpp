// The read-ahead gives way to the shown picture: a preload token's checkpoint waits on its
// worker's thread while the decode thread's gate is closed, and goes on when the gate opens,
// when its index is the one the decode thread waits for, or when its run is superseded.
#include "viewer/engine/shown_decode_gate.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using engine::ShownDecodeGate;
using vrellcore::CancelToken;

bool WaitUntil(const std::atomic<bool>& flag) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!flag.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag.load();
}

// A worker that makes its give-way for index 7 and passes one checkpoint.
struct Worker {
  Worker(ShownDecodeGate& gate, std::atomic<std::uint64_t>& generation) {
    thread = std::thread([this, &gate, &generation] {
      ShownDecodeGate::Yield yield(gate, 7);
      CancelToken token;
      token.supersedeCounter = &generation;
      token.supersedeStart = generation.load();
      token.yield = &yield;
      handle = pthread_self();
      ready.store(true);
      cancelled = vrellcore::IsCancelled(&token);
      passed.store(true);
    });
    WaitUntil(ready);
  }
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
  pthread_t handle{};
  std::atomic<bool> ready{false}, passed{false};
  bool cancelled = false;
};

TEST(ShownDecodeGate, AnOpenGateHoldsNothing) {
  ShownDecodeGate gate;
  std::atomic<std::uint64_t> generation{0};
  Worker w(gate, generation);
  EXPECT_TRUE(WaitUntil(w.passed));
  EXPECT_FALSE(w.cancelled);
}

// Each way out of the wait, with the gate closed before the checkpoint.
TEST(ShownDecodeGate, AClosedGateHoldsTheCheckpointUntilItsWayOut) {
  enum class Out { Opened, Exempted, OtherIndexExempted, Superseded };
  for (Out out : {Out::Opened, Out::Exempted, Out::OtherIndexExempted, Out::Superseded}) {
    SCOPED_TRACE(static_cast<int>(out));
    ShownDecodeGate gate;
    std::atomic<std::uint64_t> generation{0};
    auto closed = std::make_unique<ShownDecodeGate::Closed>(gate);
    ASSERT_TRUE(gate.IsClosed());
    Worker w(gate, generation);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(w.passed.load()) << "the checkpoint did not wait";
    if (out == Out::Opened) closed.reset();
    if (out == Out::Exempted) gate.Exempt(7, w.handle);
    if (out == Out::OtherIndexExempted) {
      gate.Exempt(8, w.handle);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(w.passed.load()) << "another index's exemption let it go";
      closed.reset();
    }
    if (out == Out::Superseded) generation.fetch_add(1);
    EXPECT_TRUE(WaitUntil(w.passed));
    EXPECT_EQ(w.cancelled, out == Out::Superseded);
    closed.reset();
    EXPECT_FALSE(gate.IsClosed());
  }
}

// The token's checkpoints on other threads (its bands on the band pool) never wait.
TEST(ShownDecodeGate, OnlyTheWorkersOwnThreadWaits) {
  ShownDecodeGate gate;
  ShownDecodeGate::Yield yield(gate, 3);
  CancelToken token;
  token.yield = &yield;
  ShownDecodeGate::Closed closed(gate);
  std::atomic<bool> passed{false};
  std::thread band([&] {
    EXPECT_FALSE(vrellcore::IsCancelled(&token));
    passed.store(true);
  });
  EXPECT_TRUE(WaitUntil(passed));
  band.join();
}

}  // namespace
