#pragma once
// The thumbnail pool: 2 to 4 background workers that take the most urgent thumbnail
// request (lowest priority value, newest first), look for it in memory and in the disk
// cache, decode the source into a 256-pixel box when needed, keep the result in a memory
// cache of at most 500 thumbnails and tell the engine through the ready callback.
//
// Locking: queueMutex guards the request side (heap, queued, slots), memoryMutex the
// results (memory, failedSet, anyFailed); the two are never held together. The ready
// callback runs with memoryMutex held on the memory-hit path (so the event ring's lock
// nests inside it) and without it after a put.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/decode/image_data.h"
#include "core/decode/source.h"

namespace filelist {
class FileList;
}  // namespace filelist

namespace engine {

class Engine;
class ArchiveRing;
struct ThumbKey;

class ThumbPool {
 public:
  struct Request {
    std::int32_t index = -1;
    std::int32_t priority = 2;  // lower is more urgent; views use 0, 1 and 2
    std::uint64_t seq = 0;
  };
  struct WorkerSlot {
    std::int32_t index = -1;
    std::int32_t priority = 2;
    std::uint64_t generation = 0;
    std::uint64_t clearGeneration = 0;
    std::int32_t requeuePriority = -1;  // most urgent duplicate that arrived while the job ran
    bool failed = false;
  };
  struct MemoryEntry {
    vrellcore::ImageData thumb;
    std::uint64_t useStamp = 0;
  };
  using ReadyCallback = void (*)(Engine* engine, std::int32_t index);

  static constexpr std::size_t kMemoryLimit = 500;
  static constexpr std::size_t kMemoryKeep = 375;
  static constexpr std::uint32_t kThumbSide = 256;

  ThumbPool(filelist::FileList* list, ReadyCallback readyCallback, Engine* engine, vrellcore::ArchiveSource* archiveSource);
  ~ThumbPool();
  ThumbPool(const ThumbPool&) = delete;
  ThumbPool& operator=(const ThumbPool&) = delete;

  void Start();
  void Shutdown();
  // 0 queued (the caller then wakes one worker), 1 already queued at least as urgently,
  // 2 being decoded (the running job's requeue priority was lowered). queueMutex held.
  int Enqueue(std::int32_t index, std::int32_t priority);
  void CancelRequests();
  void ClearMemory();
  // 0 stored, 1 stale by pool generation, 2 stale by colour-target generation.
  int PutMemory(std::int32_t index, const vrellcore::ImageData& thumbnail, std::uint64_t jobGeneration, std::uint64_t colourGeneration);
  void SubmitSolidWave(std::int32_t index, std::int32_t priority, const std::wstring& path, std::uint64_t jobGeneration);
  static void WorkerMain(ThumbPool* pool, int worker);

  // min(4, max(2, hardware threads - 2)).
  static int WorkerCountFor(int hardwareThreads);
  // The heap's order: true when x ranks below y (y is taken first).
  static bool RanksBelow(const Request& x, const Request& y);

  // Members, as the engine's thumbnail front reads them (under the named mutex).
  std::mutex queueMutex;
  std::condition_variable queueCv;
  std::vector<Request> heap;
  std::unordered_map<std::int32_t, std::int32_t> queued;
  std::vector<WorkerSlot> slots;
  std::atomic<std::uint64_t> clearGeneration{0};
  std::mutex memoryMutex;
  std::unordered_map<std::int32_t, MemoryEntry> memory;
  std::unordered_set<std::int32_t> failedSet;
  std::atomic<bool> anyFailed{false};
  std::vector<std::thread> threads;
  std::atomic<bool> started{false};
  std::atomic<std::uint64_t> seqCounter{0};
  std::atomic<std::uint64_t> generation{0};
  std::atomic<std::uint64_t> stampCounter{0};
  std::atomic<bool> diskEnabled{true};
  std::atomic<bool> trimDone{false};
  // Thumbnails delivered from the disk cache (tools and tests read it).
  std::atomic<std::uint64_t> diskHits{0};
  filelist::FileList* fileList = nullptr;
  vrellcore::ArchiveSource* archiveSource = nullptr;
  ReadyCallback readyCallback = nullptr;
  Engine* engine = nullptr;

 private:
  // One job of worker w; done becomes true when it delivered (or recorded a failure).
  void RunJob(int w, const Request& job, std::uint64_t jobGeneration, bool& done);
  // A decode that failed for good: the worker's slot is marked, and the index is kept out of
  // the queue while its generation lasts.
  void RecordDecodeFailure(int w, std::int32_t index, std::uint64_t jobGeneration);
  // Puts a made thumbnail into memory and tells the owner, then writes it to the disk cache
  // under `diskKey` when it is given.
  void HandOut(std::int32_t index, vrellcore::ImageData& thumb, const ThumbKey* diskKey, std::uint64_t jobGeneration,
               std::uint64_t colourGen, std::uint64_t ns, bool& done);
  // The ring of the archive source (else the process default), or null.
  ArchiveRing* Ring() const;
  void ClearRingWave();
};

}  // namespace engine
