#pragma once
// Rows handed from the thread that decodes them to the thread that reduces them, through a
// bounded ring of row buffers: the producer decodes straight into a free slot, the consumer
// takes the filled ones in order. Either side waits only when the ring is full or empty,
// and is woken once a batch of slots has turned over, so a picture of thousands of rows
// costs a few hundred hand-overs. Stop ends every wait on both sides (a failed decode, or
// a consumer that gives up), and a stopped pipe hands out no more rows.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vrellcore {

class PngRowPipe {
 public:
  // Room for `slots` rows of `rowBytes` each; Ok() is false when it could not be allocated.
  PngRowPipe(size_t rowBytes, uint32_t slots);
  PngRowPipe(const PngRowPipe&) = delete;
  PngRowPipe& operator=(const PngRowPipe&) = delete;
  bool Ok() const { return static_cast<bool>(rows_); }
  uint32_t Slots() const { return slots_; }

  // Producer: the next free slot, waiting while every slot is filled; null once stopped.
  uint8_t* Claim();
  // Producer: the claimed slot holds its row.
  void Publish();
  // Producer: no row follows; the consumer drains what is filled and then gets null.
  void Finish();

  // Consumer: the oldest filled row, waiting while none is; null once finished and drained,
  // or stopped.
  uint8_t* Next();
  // Consumer: done with the row Next gave.
  void Release();

  void Stop();
  bool Stopped() const;

 private:
  uint8_t* Slot(uint64_t n) const { return rows_.get() + (n % slots_) * rowBytes_; }
  void WakeConsumer(std::unique_lock<std::mutex>& lock);
  void WakeProducer(std::unique_lock<std::mutex>& lock);

  size_t rowBytes_;
  uint32_t slots_;
  uint32_t batch_;  // slots that turn over before a waiting side is woken
  std::unique_ptr<uint8_t[]> rows_;
  mutable std::mutex mutex_;
  std::condition_variable filled_, freed_;
  uint64_t published_ = 0;  // rows the producer has filled
  uint64_t released_ = 0;   // rows the consumer is done with
  bool finished_ = false, stopped_ = false;
  bool consumerWaits_ = false, producerWaits_ = false;
};

}  // namespace vrellcore
