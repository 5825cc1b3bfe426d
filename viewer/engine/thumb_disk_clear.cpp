// The options page's "clear": every file of the thumbnail disk cache goes, under the
// store's mutex, and the pool's memory cache with them.
#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/engine/thumb_pool.h"

namespace engine {

void Engine::ClearThumbDiskCache() {
  InitThumbDiskCacheFolder();
  if (!ThumbDiskFolder().empty()) {
    ThumbDiskCache& c = ThumbDiskCacheState();
    std::lock_guard<std::mutex> lock(c.mutex);
    uint64_t total = 0;
    int64_t count = 0;
    std::vector<ThumbCacheFile> files;
    ScanThumbDiskCache(&total, &count, &files);
    size_t deleted = 0;
    const uint64_t remain = DeleteThumbFiles(files, total, &deleted);
    c.totalBytes.store(remain);
    c.totalKnown.store(true);
    perf::Log("thumb", "disk-cache clear-all entries=%zu", files.size());
  }
  if (thumbPool) thumbPool->ClearMemory();
}

}  // namespace engine
