#pragma once
// The decode thread's work on the picture the user asked for goes before the read-ahead.
// While the gate is closed (one request of the decode thread, from its first decode step to
// its end), each preload decode stops at its next checkpoint on its worker's thread, and the
// band pool starts no band of a below-normal thread's job (the workers', the thumbnails');
// the worker the decode thread waits for goes on. A preload gives way until the gate opens, its worker is the one waited for, its run is
// superseded, or it has given way kMaxGiveWayMs in all: whatever a decoder holds at a
// checkpoint is held that long at most. The scheduler offers no lower class that an
// unprivileged thread may leave again, so the precedence is the program's own.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/decode/cancel.h"
#include "platform/sys/band_pool.h"

namespace engine {

class ShownDecodeGate {
 public:
  static constexpr double kMaxGiveWayMs = 1000.0;

  // Decode thread: closes the gate for its lifetime.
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

  // Decode thread, while closed: the worker `thread` decoding `index` goes on.
  void Exempt(std::int32_t index, pthread_t thread);
  bool IsClosed() const { return closed_.load(std::memory_order_acquire); }

 private:
  void Close();
  void Open();
  void GiveWay(Yield& y, const vrellcore::CancelToken* token);

  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::condition_variable opened_;
  std::int32_t exemptIndex_ = -1;  // under mutex_
  std::unique_ptr<plat::BackgroundBandHold> bands_;  // decode thread only
};

}  // namespace engine
