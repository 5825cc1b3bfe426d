/*
 * Passes fixed-size rows from one producer thread to one consumer through a bounded ring. The
 * producer fills the slot from Claim, then calls Publish; the consumer reads the slot from Next,
 * then calls Release. One mutex guards the two counters, whose difference is the number of rows
 * waiting.
 */
#include "core/decode/png_row_pipe.h"

#include <algorithm>
#include <new>

namespace vrellcore {

// Ten slots give batches of 5, sixteen or more give 8; rows_ is null for zero rowBytes or a failed
// allocation.
PngRowPipe::PngRowPipe(size_t rowBytes, uint32_t slots)
    : rowBytes_(rowBytes),
      slots_(std::max<uint32_t>(slots, 2)),
      // At most half the ring, so that whichever side waits, the other can always go on.
      batch_(std::max<uint32_t>(1, std::min<uint32_t>(8, slots_ / 2))),
      rows_(rowBytes > 0 ? new (std::nothrow) uint8_t[rowBytes * slots_] : nullptr) {}

uint8_t* PngRowPipe::Claim() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!stopped_ && published_ - released_ == slots_) {
    producerWaits_ = true;
    // A full ring of 16 sleeps until 8 slots are free, not one, which saves a wake-up per row.
    freed_.wait(lock, [&] { return stopped_ || slots_ - (published_ - released_) >= batch_; });
    producerWaits_ = false;
  }
  return stopped_ || finished_ ? nullptr : Slot(published_);
}

void PngRowPipe::Publish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_ || finished_ || published_ - released_ == slots_) return;
  ++published_;
  if (consumerWaits_ && published_ - released_ >= batch_) WakeConsumer(lock);
}

void PngRowPipe::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_ = true;
  // The last rows may be fewer than a batch, so Publish alone might not wake the consumer.
  WakeConsumer(lock);
}

uint8_t* PngRowPipe::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!stopped_ && published_ == released_ && !finished_) {
    consumerWaits_ = true;
    filled_.wait(lock, [&] { return stopped_ || finished_ || published_ - released_ >= batch_; });
    consumerWaits_ = false;
  }
  // After Finish the remaining rows still come out before null; Stop drops them.
  return stopped_ || published_ == released_ ? nullptr : Slot(released_);
}

void PngRowPipe::Release() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (published_ == released_) return;
  ++released_;
  if (producerWaits_ && slots_ - (published_ - released_) >= batch_) WakeProducer(lock);
}

void PngRowPipe::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopped_ = true;
  filled_.notify_all();
  freed_.notify_all();
}

bool PngRowPipe::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void PngRowPipe::WakeConsumer(std::unique_lock<std::mutex>& lock) {
  // Unlocking first lets the woken thread take the mutex at once, so callers must not touch shared
  // state afterwards.
  lock.unlock();
  filled_.notify_one();
}

void PngRowPipe::WakeProducer(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  freed_.notify_one();
}

}  // namespace vrellcore
