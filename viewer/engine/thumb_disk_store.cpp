// The thumbnail store as a whole: its folder (set up once), the walk over its files, the
// start-up trim to 1 GiB by last access, and the deletion the engine's clear uses.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "viewer/engine/thumb_disk_cache.h"

namespace engine {

// Allocated and never deleted, so threads still using the store while the process exits do not
// meet a destroyed mutex or string.
ThumbDiskCache& ThumbDiskCacheState() {
  static ThumbDiskCache* state = new ThumbDiskCache();  // lives to the end of the process
  return *state;
}

const std::wstring& ThumbDiskFolder() {
  static const std::wstring none;
  ThumbDiskCache& c = ThumbDiskCacheState();
  // The acquire pairs with the release store in InitThumbDiskCacheFolder: whoever sees `ready`
  // also sees the finished folder string. Before that the reference is to a static empty string,
  // so it stays valid.
  return c.ready.load(std::memory_order_acquire) ? c.folder : none;
}

void InitThumbDiskCacheFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    ThumbDiskCache& c = ThumbDiskCacheState();
    const std::wstring base = plat::CacheDir();
    std::wstring folder;
    if (!base.empty()) {
      const std::wstring path = base + L"/Thumbs";
      plat::CreateFolders(path);
      struct stat st {};
      // The folder is checked on disk after the attempt to create it, so one that already existed
      // is fine. If it is no directory, `folder` stays empty and `ready` is still set: the process
      // then runs without a disk cache and does not try again.
      if (::stat(plat::PathToOs(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folder = path;
    }
    c.folder = folder;
    c.ready.store(true, std::memory_order_release);
    perf::Log("thumb", "disk-cache init dir=%ls", folder.c_str());
  });
}

// Takes no lock itself; TrimThumbDiskCache and the engine's clear call it with the mutex held.
// Without a folder it reports zeros and leaves `files` alone.
void ScanThumbDiskCache(uint64_t* totalBytes, int64_t* fileCount, std::vector<ThumbCacheFile>* files) {
  *totalBytes = 0;
  *fileCount = 0;
  const std::wstring& folder = ThumbDiskFolder();
  if (folder.empty()) return;
  const std::string top = plat::PathToOs(folder);
  DIR* d = ::opendir(top.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string sub = top + "/" + e->d_name;
    struct stat st {};
    // lstat does not follow links, so a linked directory is skipped and files outside the store
    // never reach the deletion list.
    if (::lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    DIR* s = ::opendir(sub.c_str());
    if (!s) continue;
    while (dirent* f = ::readdir(s)) {
      const size_t n = std::strlen(f->d_name);
      if (n < 4 || std::strcmp(f->d_name + n - 4, ".jpg") != 0) continue;
      const std::string file = sub + "/" + f->d_name;
      struct stat fs {};
      if (::lstat(file.c_str(), &fs) != 0 || !S_ISREG(fs.st_mode)) continue;  // links and devices are not ours
      *totalBytes += static_cast<uint64_t>(fs.st_size);
      *fileCount += 1;
      if (files) {
        // If memory runs out, the file is missing from the list but still in the totals, so the
        // list can be shorter than `fileCount`. The walk goes on and both directory handles get
        // closed.
        try {
          files->push_back({FileTimeFromUnix(fs.st_atim.tv_sec, fs.st_atim.tv_nsec), static_cast<uint64_t>(fs.st_size),
                            plat::PathFromOs(file)});
        } catch (...) {
        }
      }
    }
    ::closedir(s);
  }
  ::closedir(d);
}

// A file that cannot be removed keeps its share of the total. The min stops the unsigned total
// from wrapping below zero.
uint64_t DeleteThumbFiles(const std::vector<ThumbCacheFile>& files, uint64_t total, size_t* deleted) {
  *deleted = 0;
  for (const ThumbCacheFile& f : files) {
    if (::unlink(plat::PathToOs(f.path).c_str()) != 0) continue;
    total -= std::min(f.size, total);
    ++*deleted;
  }
  return total;
}

void TrimThumbDiskCache() {
  ThumbDiskCache& c = ThumbDiskCacheState();
  if (ThumbDiskFolder().empty()) return;
  std::lock_guard<std::mutex> lock(c.mutex);
  uint64_t total = 0;
  int64_t count = 0;
  std::vector<ThumbCacheFile> files;
  ScanThumbDiskCache(&total, &count, &files);
  if (total > kThumbStoreLimitBytes) {
    // Oldest access first; files with equal times keep the order of the walk.
    std::stable_sort(files.begin(), files.end(),
                     [](const ThumbCacheFile& a, const ThumbCacheFile& b) { return a.lastAccess < b.lastAccess; });
    size_t deleted = 0;
    for (const ThumbCacheFile& f : files) {
      // Checked before each deletion, so it stops at the first total within the limit. At 50000
      // bytes over, with oldest files of 30000 each, two go and the store ends 10000 below it.
      if (total <= kThumbStoreLimitBytes) break;
      if (::unlink(plat::PathToOs(f.path).c_str()) != 0) continue;
      total -= std::min(f.size, total);
      ++deleted;
    }
    c.totalBytes.store(total);
    c.totalKnown.store(true);
    perf::Log("thumb", "disk-cache trim deleted=%zu remain=%lluMB", deleted,
              static_cast<unsigned long long>(total / 1048576));
    return;
  }
  // Published under the limit too, because DiskPut adjusts the total only once `totalKnown` is
  // set. The total is stored first, so a writer that sees the flag adds to the scanned value and
  // not to the initial 0.
  c.totalBytes.store(total);
  c.totalKnown.store(true);
}

}  // namespace engine
