#pragma once
// One engine's decode-thread work on the picture the user asked for goes before that engine's
// read-ahead. While the gate is closed (one request of the decode thread, from its first
// decode step to its end), each of the engine's preload decodes stops at its next checkpoint
// on its worker's thread, and the band pool starts no band of those decodes' jobs; the worker
// the decode thread waits for goes on. A preload gives way until the gate opens, its worker
// is the one waited for, its run is superseded, or it has given way kMaxGiveWayMs in all:
// whatever a decoder holds at a checkpoint is held that long at most. Other threads (the
// thumbnail pools, another window's engine) never wait here. The scheduler offers no lower
// class that an unprivileged thread may leave again, so the precedence is the program's own.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/decode/cancel.h"
#include "platform/sys/band_pool.h"

namespace engine {

class ShownDecodeGate {
 public:
  static constexpr double kMaxGiveWayMs = 1000.0;

  ShownDecodeGate() = default;
  // Opens whatever is still closed, so no waiter of a destroyed engine's gate is left behind.
  ~ShownDecodeGate();
  ShownDecodeGate(const ShownDecodeGate&) = delete;
  ShownDecodeGate& operator=(const ShownDecodeGate&) = delete;

  // Closes the gate for its lifetime: however the request ends (published, failed,
  // superseded, an exception), its end opens the gate again. Closes count.
  class Closed {
   public:
    explicit Closed(ShownDecodeGate& gate) : gate_(gate) { gate_.Close(); }
    ~Closed() { gate_.Open(); }
    Closed(const Closed&) = delete;
    Closed& operator=(const Closed&) = delete;

   private:
    ShownDecodeGate& gate_;
  };

  // One preload's way of giving way, made on its worker's thread for the index it decodes.
  class Yield : public vrellcore::CheckpointYield {
   public:
    Yield(ShownDecodeGate& gate, std::int32_t index);

   private:
    static void WaitAtCheckpoint(const vrellcore::CheckpointYield* self, const vrellcore::CancelToken* token);
    ShownDecodeGate& gate_;
    const std::int32_t index_;
    const pthread_t owner_;
    double givenMs_ = 0;  // touched on the owner's thread only
    friend class ShownDecodeGate;
  };

  // While one lives on a worker's thread, the jobs the thread starts on the band pool are the
  // gate's to hold, and `token` gives way at its checkpoints unless the decode holds a place
  // other engines share (the process-wide read gate), which no wait here may keep from them.
  class GivingWay {
   public:
    GivingWay(Yield& yield, vrellcore::CancelToken& token, bool atCheckpoints = true);
    ~GivingWay();
    GivingWay(const GivingWay&) = delete;
    GivingWay& operator=(const GivingWay&) = delete;

   private:
    vrellcore::CancelToken& token_;
    const vrellcore::CheckpointYield* was_;
    plat::BandHoldGroup::Member bands_;
  };

  // Decode thread, while closed: the worker `thread` decoding `index` goes on.
  void Exempt(std::int32_t index, pthread_t thread);
  bool IsClosed() const;

 private:
  void Close();
  void Open();
  void GiveWay(Yield& y, const vrellcore::CancelToken* token);

  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::atomic<unsigned> closes_{0};  // changed under mutex_, read without it at checkpoints
  std::int32_t exemptIndex_ = -1;     // under mutex_
  plat::BandHoldGroup bands_;         // this engine's read-ahead jobs on the band pool
};

}  // namespace engine
