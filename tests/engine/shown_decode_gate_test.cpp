// The read-ahead gives way to the shown picture: a preload token's checkpoint waits on its
// worker's thread while the decode thread's gate is closed, and goes on when the gate opens,
// when its index is the one the decode thread waits for, or when its run is superseded. The
// gate opens however a request ends, and one engine's gate holds nothing of another's.
#include "viewer/engine/shown_decode_gate.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/sys/band_pool.h"
#include "platform/sys/thread_priority.h"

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
      ShownDecodeGate::GivingWay givingWay(yield, token);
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
  ShownDecodeGate::GivingWay givingWay(yield, token);
  ShownDecodeGate::Closed closed(gate);
  std::atomic<bool> passed{false};
  std::thread band([&] {
    EXPECT_FALSE(vrellcore::IsCancelled(&token));
    passed.store(true);
  });
  EXPECT_TRUE(WaitUntil(passed));
  band.join();
}

// However the request that closed the gate ends, the gate is open after it: closes count,
// the last end opens it, an exception opens it, and a worker held meanwhile goes on.
TEST(ShownDecodeGate, EveryEndOfARequestOpensTheGate) {
  ShownDecodeGate gate;
  std::atomic<std::uint64_t> generation{0};
  auto outer = std::make_unique<ShownDecodeGate::Closed>(gate);
  {
    ShownDecodeGate::Closed inner(gate);
  }
  EXPECT_TRUE(gate.IsClosed()) << "an inner end opened a gate still closed";
  Worker w(gate, generation);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(w.passed.load());
  try {
    ShownDecodeGate::Closed failing(gate);
    outer.reset();
    throw std::runtime_error("the decode failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(gate.IsClosed()) << "a request that threw left the gate closed";
  EXPECT_TRUE(WaitUntil(w.passed));
  EXPECT_FALSE(w.cancelled);
}

size_t ThreadsOfABandedJob() {
  std::mutex m;
  std::set<std::thread::id> on;
  plat::RunBands(16, [&](size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(m);
    on.insert(std::this_thread::get_id());
  });
  return on.size();
}

// While a gate is closed the band pool leaves the jobs of that gate's giving-way scopes to
// their own threads, and helps everyone else: another engine's read-ahead and a background
// thread outside any scope (a thumbnail worker).
TEST(ShownDecodeGate, AClosedGateHoldsOnlyItsOwnReadAheadsBands) {
  ASSERT_GE(plat::BandPoolThreads(), 2u) << "the pool needs a machine of three cores or more";
  ShownDecodeGate gate, otherEngine;
  std::atomic<std::uint64_t> generation{0};
  size_t own = 0, other = 0, outside = 0, afterOpen = 0;
  const auto readAhead = [&](ShownDecodeGate& g, size_t& threads) {
    std::thread t([&] {
      plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
      ShownDecodeGate::Yield yield(g, 1);
      CancelToken token;
      token.supersedeCounter = &generation;
      ShownDecodeGate::GivingWay givingWay(yield, token, false);
      threads = ThreadsOfABandedJob();
    });
    t.join();
  };
  {
    ShownDecodeGate::Closed closed(gate);
    readAhead(gate, own);
    readAhead(otherEngine, other);
    std::thread thumbs([&] {
      plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
      outside = ThreadsOfABandedJob();
    });
    thumbs.join();
  }
  readAhead(gate, afterOpen);
  EXPECT_EQ(own, 1u) << "the pool took bands of a held read-ahead";
  EXPECT_GE(other, 2u) << "one engine's gate held another's read-ahead";
  EXPECT_GE(outside, 2u) << "a gate held a thread outside the read-ahead";
  EXPECT_GE(afterOpen, 2u) << "the read-ahead stayed held after the gate opened";
}

}  // namespace
