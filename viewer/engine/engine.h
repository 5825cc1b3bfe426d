#pragma once
// The decode engine: the one object that owns all decoding for the main window. This is
// its lifecycle frame (construction, configuration, Start, Shutdown and the decode thread
// that waits for requests); the request road, caches and pools grow into it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "viewer/engine/archive_ring.h"

namespace vrellcore {

class FileList;

class Engine {
 public:
  using WakeCallback = void (*)(void* arg);

  Engine(WakeCallback wakeCallback, void* wakeArg);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Start(FileList* list);
  void Shutdown();

  void SetImageCacheBudgetMB(std::uint32_t mb);
  void SetPreloadWorkers(std::uint32_t n);
  void UpdateTargetSize(int reason, const char* why);

  std::uint32_t ImageCacheBudgetMB() const { return cacheBudgetMB_; }
  std::uint32_t PreloadWorkerSetting() const { return manualWorkers_.load(); }
  bool Started() const { return started; }

  // Request mailbox.
  std::mutex requestMutex;
  std::condition_variable requestCv;
  bool pendingSet = false;
  bool stopDecode = false;

  // Counters and view target.
  bool engineStopping = false;
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<std::uint64_t> listGeneration{0};
  std::atomic<std::uint32_t> sequence{0};
  std::atomic<std::uint64_t> targetBucket{0};
  std::uint32_t clientWidth = 0;
  std::uint32_t clientHeight = 0;
  bool twoStageDisplay = true;
  bool openDirectFull = true;
  std::int32_t jpegFullDecode = 0;
  std::atomic<std::int32_t> shownIndex{-1};
  std::atomic<std::uint32_t> navCount{0};
  bool exifPanelShown = false;

  // Archive access.
  std::unique_ptr<ArchiveRing> archiveRing;
  std::uint32_t archiveRingMB = 256;

  // Thumbnails.
  bool useThumbDiskCache = true;

 private:
  void DecodeThreadMain();

  WakeCallback wakeCallback_;
  void* wakeArg_;
  FileList* list_ = nullptr;
  std::thread decodeThread_;
  bool started = false;
  std::uint32_t cacheBudgetMB_ = 4096;
  std::atomic<std::uint32_t> manualWorkers_{0};
};

}  // namespace vrellcore
