/*
 * Reads candidate sizes with statx on the calling thread and, for a large folder, a few helpers.
 * The threads claim runs of candidates from one atomic counter, so each candidate belongs to a
 * single thread and is written without a lock. The helpers work on references to the caller's
 * arguments, so they are joined before the call returns.
 */
#include "viewer/filelist/entry_sizes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/sys/processors.h"
#include "viewer/filelist/file_list.h"

namespace filelist {
namespace {

constexpr size_t kChunk = 256;          // entries taken by a thread at a time
constexpr size_t kPerHelper = 1024;     // entries that justify one more thread
constexpr unsigned kMaxHelpers = 3;

void ReadOne(int folderFd, const char* name, SizeCandidate& c) {
  struct statx sx;
  if (c.link) {
    if (::statx(folderFd, name, 0, STATX_TYPE | STATX_SIZE, &sx) == 0) {
      if (!S_ISREG(sx.stx_mode)) {
        c.keep = false;
        return;
      }
      c.size = sx.stx_size;
    }
    return;
  }
  if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &sx) != 0) {
    c.keep = false;
    return;
  }
  c.size = sx.stx_size;
}

}  // namespace

void ReadEntrySizes(FileList& list, int folderFd, const std::string& names, std::vector<SizeCandidate>& candidates) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (;;) {
      if (list.IsCancelled()) return;
      const size_t begin = next.fetch_add(kChunk, std::memory_order_relaxed);
      if (begin >= candidates.size()) return;
      const size_t end = std::min(candidates.size(), begin + kChunk);
      for (size_t k = begin; k < end; ++k) {
        SizeCandidate& c = candidates[k];
        if (!c.haveSize) ReadOne(folderFd, names.data() + c.nameOffset, c);
      }
    }
  };
  const unsigned cores = plat::HardwareThreads();
  // One helper per full 1024 candidates, within the other two limits: 3000 candidates on 8 cores
  // give min(3, 7, 2) = 2 helpers, and fewer than 1024 are read by the caller alone.
  const unsigned helpers = static_cast<unsigned>(
      std::min<size_t>({kMaxHelpers, cores - 1, candidates.size() / kPerHelper}));
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (unsigned h = 0; h < helpers; ++h) {
    try {
      threads.emplace_back(work);
    } catch (...) {
      break;  // no thread to be had: the calling thread reads the rest
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace filelist
