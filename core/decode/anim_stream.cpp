/*
 * Decodes an animation ahead of the player on one worker thread. The thread's loop picks the first
 * frame of the playhead's window that the ring lacks, moves the producer to it, decodes it into a
 * work canvas and publishes a copy as a slot. One mutex guards the slots and the playhead, which
 * the worker shares with its callers; the producer and the snapshots belong to the worker once it
 * runs. The ring, snapshot count and interval are worked out from the budget before the thread
 * starts, and a stream whose canvases do not fit is refused.
 */
#include "core/decode/anim_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "platform/sys/com.h"

namespace vrellcore {

namespace {

// Two frames are granted even when the budget share holds none, so AnimStreamCanvasesFit has to
// refuse a canvas too large for that.
constexpr uint64_t kRingMin = 2;
constexpr uint64_t kRingMax = 8;
constexpr uint64_t kSnapshotMax = 16;
constexpr uint64_t kSnapshotIntervalMin = 8;
// Beside the ring and the producer's canvases: the stream's work canvas.
constexpr uint64_t kStreamWorkCanvases = 1;

std::unique_ptr<uint8_t[]> NewBuffer(uint64_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

class AnimStreamImpl final : public AnimStream {
 public:
  // Delays and sizes are copied out because the accessors read them without the lock, and the
  // worker destroys the producer when it ends.
  AnimStreamImpl(std::unique_ptr<IAnimProducer> producer, uint64_t budgetBytes) : producer_(std::move(producer)) {
    delays_ = producer_->delays;
    frameCount_ = delays_.size();
    width_ = producer_->canvasWidth;
    height_ = producer_->canvasHeight;
    // A producer that does not reduce leaves its source size at 0; the canvas is then the source
    // size.
    sourceWidth_ = producer_->sourceWidth ? producer_->sourceWidth : width_;
    sourceHeight_ = producer_->sourceHeight ? producer_->sourceHeight : height_;
    producerCanvases_ = producer_->canvasesKept;
    canvasBytes_ = 4ull * width_ * height_;
    const AnimStreamSizing s = SizeAnimStream(frameCount_, canvasBytes_, budgetBytes, producer_->CanSnapshot());
    ring_ = s.ring;
    snapshotMax_ = s.snapshotMax;
    interval_ = s.interval;
  }

  // The thread uses the members, so it has to be joined before they go; destroying a joinable
  // std::thread would also end the process.
  ~AnimStreamImpl() override {
    Stop();
    if (thread_.joinable()) thread_.join();
  }

  bool Start() {
    if (frameCount_ < 2 || canvasBytes_ == 0) return false;
    if (!AnimStreamFitsBudget(width_, height_, ring_, producerCanvases_)) return false;
    try {
      thread_ = std::thread([this] { ThreadMain(); });
    } catch (...) {
      return false;
    }
    perf::Log("decode", "anim stream start frames=%zu canvas=%ux%u ring=%zu kfMax=%zu interval=%zu",
              static_cast<size_t>(frameCount_), width_, height_, static_cast<size_t>(ring_),
              static_cast<size_t>(snapshotMax_), static_cast<size_t>(interval_));
    return true;
  }

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  size_t FrameCount() const override { return static_cast<size_t>(frameCount_); }
  int FrameDelayMs(size_t index) const override {
    if (index >= delays_.size()) return 100;
    // Capped at the largest int, so that a huge delay does not turn negative in the cast.
    return static_cast<int>(std::min<uint32_t>(delays_[index], 0x7FFFFFFF));
  }
  void SetPlayhead(size_t index) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      playhead_ = frameCount_ ? index % frameCount_ : 0;
    }
    // The worker may be asleep with its window full; a moved playhead opens new frames to decode.
    cv_.notify_one();
  }
  bool TryGetFrame(size_t index, ImageData& out) override {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Slot& s : slots_) {
      if (s.index != index) continue;
      // The pixels are shared, so a canvas handed out stays valid after its slot leaves the ring.
      out.pixels = s.pixels;
      out.width = width_;
      out.height = height_;
      out.srcWidth = sourceWidth_;
      out.srcHeight = sourceHeight_;
      out.stride = width_ * 4;
      out.animated = true;
      out.colorSpace = 0;
      return true;
    }
    return false;
  }
  bool Failed() const override { return failed_.load(std::memory_order_acquire); }
  void Stop() override {
    {
      // Set under the lock so that the stop cannot fall between the worker's test in ChooseFrame
      // and its wait, where the wake-up would be lost.
      std::lock_guard<std::mutex> lock(mu_);
      stop_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
  }

 private:
  struct Slot {
    uint64_t index;
    std::shared_ptr<uint8_t[]> pixels;
  };
  struct Snapshot {
    uint64_t index;
    std::unique_ptr<uint8_t[]> canvas;
  };

  bool Stopping() const { return stop_.load(std::memory_order_acquire); }
  // Callers hold the lock.
  bool InWindow(uint64_t frame) const { return (frame + frameCount_ - playhead_) % frameCount_ < ring_; }
  bool HasSlot(uint64_t frame) const {
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.index == frame; });
  }

  // Asked again during long decodes, as the playhead may have moved. The window wraps: with 10
  // frames, a ring of 4 and the playhead at 8 it holds 8, 9, 0 and 1; frame 0 gives (0 + 10 - 8) %
  // 10 = 2, which is below 4.
  bool IsFrameWanted(uint64_t frame) {
    std::lock_guard<std::mutex> lock(mu_);
    return InWindow(frame) && !HasSlot(frame);
  }

  // The first frame of the window ahead of the playhead that the ring lacks; false when
  // the stream stops first.
  bool ChooseFrame(uint64_t& frame) {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (Stopping()) return false;
      for (uint64_t k = 0; k < ring_; ++k) {
        const uint64_t f = (playhead_ + k) % frameCount_;
        if (!HasSlot(f)) {
          frame = f;
          return true;
        }
      }
      cv_.wait(lock);
    }
  }

  // Brings the producer to where the next NextFrame yields the frame, trying a seek, then the
  // closest snapshot, then decoding forward. False stands for a stop, a frame no longer wanted or
  // a real failure; ThreadMain tells them apart.
  bool PositionProducer(uint64_t frame, uint8_t* work) {
    if (producer_->Position() == frame) return true;
    if (producer_->Seek(frame)) return true;
    const uint64_t pos = producer_->Position();
    const bool haveCurrent = pos <= frame;
    const Snapshot* best = nullptr;
    for (const Snapshot& s : snapshots_)
      if (s.index <= frame && (!best || s.index > best->index)) best = &s;
    bool restored = false;
    // A snapshot pays only when it saves decoding. For frame 20 with snapshots at 8 and 16,
    // position 12 or 30 restores 16, while position 18 simply decodes on.
    if (best && (!haveCurrent || best->index > pos)) {
      if (producer_->RestoreCanvas(best->index, best->canvas.get())) {
        ++restarts_;
        restored = true;
      }
    }
    if (!restored && !haveCurrent) {
      if (!producer_->Rewind()) return false;
      ++restarts_;
    }
    while (producer_->Position() < frame) {
      if (Stopping() || !IsFrameWanted(frame)) return false;
      if (!producer_->NextFrame(work)) return false;
    }
    return producer_->Position() == frame;
  }

  void ThreadMain() {
    const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
    std::unique_ptr<uint8_t[]> work = NewBuffer(canvasBytes_);
    if (!work) failed_.store(true, std::memory_order_release);
    while (!Stopping() && !Failed()) {
      uint64_t frame = 0;
      if (!ChooseFrame(frame)) break;
      if (!PositionProducer(frame, work.get())) {
        // A stop or a frame that has left the window is no failure; only a frame still wanted ends
        // the stream.
        if (!Stopping() && IsFrameWanted(frame)) {
          failed_.store(true, std::memory_order_release);
          perf::Log("decode", "anim stream FAIL position frame=%zu", static_cast<size_t>(frame));
          break;
        }
        continue;
      }
      if (!producer_->NextFrame(work.get())) {
        if (Stopping() || !IsFrameWanted(frame)) continue;
        // One retry from a rewound producer before the stream is given up.
        if (!producer_->Rewind() || !PositionProducer(frame, work.get()) || !producer_->NextFrame(work.get())) {
          failed_.store(true, std::memory_order_release);
          perf::Log("decode", "anim stream FAIL frame=%zu (복구 불가)", static_cast<size_t>(frame));
          break;
        }
      }
      if (Stopping()) continue;
      // A new buffer for each slot: the work canvas is overwritten by the next decode, and older
      // slots may still be in a reader's hands.
      std::shared_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[canvasBytes_]);
      if (!copy) {
        failed_.store(true, std::memory_order_release);
        break;
      }
      std::memcpy(copy.get(), work.get(), canvasBytes_);
      {
        std::lock_guard<std::mutex> lock(mu_);
        // The playhead may have moved during the decode. Dropping slots outside the window first,
        // then adding the new one only if it still belongs, keeps the ring at no more than ring_
        // slots.
        slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return !InWindow(s.index); }),
                     slots_.end());
        if (InWindow(frame) && !HasSlot(frame)) slots_.push_back(Slot{frame, std::move(copy)});
      }
      TakeSnapshot();
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      slots_.clear();
    }
    snapshots_.clear();
    // Released before CoUninitialize, so that COM objects the producer may hold go while COM is
    // still up on this thread.
    producer_.reset();
    perf::Log("decode", "anim stream end restarts=%u failed=%d", restarts_, Failed() ? 1 : 0);
    if (com) CoUninitialize();
  }

  // Keeps the canvas as it stands before frame p, once per multiple of the interval. A failed
  // allocation only means one snapshot fewer.
  void TakeSnapshot() {
    if (interval_ == 0) return;
    const uint64_t p = producer_->Position();
    if (p >= frameCount_ || p % interval_ != 0 || snapshots_.size() >= snapshotMax_) return;
    if (std::any_of(snapshots_.begin(), snapshots_.end(), [&](const Snapshot& s) { return s.index == p; })) return;
    std::unique_ptr<uint8_t[]> buf = NewBuffer(canvasBytes_);
    if (buf && producer_->SaveCanvas(buf.get())) snapshots_.push_back(Snapshot{p, std::move(buf)});
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Slot> slots_;
  uint64_t playhead_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::unique_ptr<IAnimProducer> producer_;
  std::vector<Snapshot> snapshots_;
  uint32_t restarts_ = 0;
  std::thread thread_;
  uint64_t frameCount_ = 0;
  uint32_t width_ = 0, height_ = 0;
  uint32_t sourceWidth_ = 0, sourceHeight_ = 0;
  uint64_t producerCanvases_ = 1;
  uint64_t canvasBytes_ = 0;
  std::vector<uint32_t> delays_;
  uint64_t ring_ = 0, snapshotMax_ = 0, interval_ = 0;
};

}  // namespace

AnimStreamSizing SizeAnimStream(uint64_t frameCount, uint64_t canvasBytes, uint64_t budgetBytes, bool canSnapshot) {
  AnimStreamSizing s;
  // Two fifths taken in parts so that a large budget does not overflow: 13 gives 4 + 6 / 5 = 5,
  // the same as 26 / 5.
  const uint64_t share = budgetBytes / 5 * 2 + (budgetBytes % 5) * 2 / 5;
  const uint64_t fit = canvasBytes ? share / canvasBytes : 0;
  s.ring = std::min(frameCount, std::clamp(fit, kRingMin, kRingMax));
  s.snapshotMax = canSnapshot ? std::min(fit, kSnapshotMax) : 0;
  // Rounded up so that the snapshots spread over the whole animation: 100 frames and 5 snapshots
  // give 104 / 5 = 20, so positions 20, 40, 60 and 80.
  s.interval = s.snapshotMax == 0 ? 0 : std::max(kSnapshotIntervalMin, (frameCount + s.snapshotMax - 1) / s.snapshotMax);
  return s;
}

bool AnimStreamCanvasesFit(uint64_t ring, uint64_t producerCanvases, uint64_t canvasBytes, uint64_t budgetBytes) {
  // Bounding both counts keeps their sum from wrapping, and the division below does so for the
  // product; a wrapped product would pass as a small one.
  if (ring > UINT32_MAX || producerCanvases > UINT32_MAX) return false;
  const uint64_t canvases = ring + producerCanvases + kStreamWorkCanvases;
  if (canvasBytes != 0 && canvases > UINT64_MAX / canvasBytes) return false;
  return canvases * canvasBytes <= budgetBytes;
}

bool AnimStreamFitsBudget(uint32_t width, uint32_t height, uint64_t ring, uint64_t producerCanvases) {
  const uint64_t budget = ImageMemoryBudget();
  if (AnimStreamCanvasesFit(ring, producerCanvases, 4ull * width * height, budget)) return true;
  perf::Log("decode", "anim stream refused canvas=%ux%u ring=%zu budgetMB=%llu", width, height,
            static_cast<size_t>(ring), static_cast<unsigned long long>(budget >> 20));
  return false;
}

std::shared_ptr<AnimStream> MakeAnimStream(std::unique_ptr<IAnimProducer> producer, uint64_t budgetBytes) {
  if (!producer || producer->delays.size() < 2) return nullptr;
  std::shared_ptr<AnimStreamImpl> s;
  try {
    s = std::make_shared<AnimStreamImpl>(std::move(producer), budgetBytes);
  } catch (...) {
    return nullptr;
  }
  if (!s->Start()) return nullptr;
  return s;
}

// The size stored is the caller's, which both loaders pass unreduced, while the stream's own Width
// and Height are those of the reduced canvas.
bool AnimSet::AttachStream(std::unique_ptr<IAnimProducer> producer, uint64_t budgetBytes, uint32_t width,
                           uint32_t height, const CancelToken* cancel) {
  if (!producer) return false;
  stream = MakeAnimStream(std::move(producer), budgetBytes);
  if (!stream) return false;
  canvasWidth = width;
  canvasHeight = height;
  return !IsCancelled(cancel);
}

}  // namespace vrellcore
