#include "platform/sys/page_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace plat {
namespace {

struct Request {
  std::uintptr_t begin;
  std::uintptr_t end;
  void (*done)(void*);
  void* context;
};

// The range is faulted in a piece at a time: the kernel holds the process's memory map for
// reading while it fills one, and a thread that maps or unmaps memory meanwhile (a thread
// start, a large allocation) waits for that piece only, not for the whole buffer.
constexpr std::uintptr_t kPieceBytes = 256 * 1024;

void Populate(const Request& r) {
#ifdef MADV_POPULATE_WRITE
  // A range another mapping took meanwhile only has its pages faulted in: its contents stay.
  for (std::uintptr_t at = r.begin; at < r.end; at += kPieceBytes) {
    const std::uintptr_t piece = std::min(kPieceBytes, r.end - at);
    if (madvise(reinterpret_cast<void*>(at), piece, MADV_POPULATE_WRITE) != 0) break;
  }
#else
  (void)r;
#endif
}

class Prefaulter {
 public:
  // Never destroyed: its thread may still wait on it while the process exits.
  static Prefaulter& Get() {
    static Prefaulter* prefaulter = new Prefaulter;
    return *prefaulter;
  }

  // False when there is no thread to take it.
  bool Add(const Request& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      try {
        std::thread(&Prefaulter::Main, this).detach();
        started_ = true;
      } catch (...) {
        return false;
      }
    }
    requests_.push_back(r);
    wake_.notify_one();
    return true;
  }

 private:
  void Main() {
    for (;;) {
      Request r{};
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return !requests_.empty(); });
        r = requests_.front();
        requests_.pop_front();
      }
      Populate(r);
      if (r.done) r.done(r.context);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  bool started_ = false;
};

}  // namespace

void PrefaultPagesLater(const void* data, std::size_t bytes, void (*done)(void*), void* context) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  Request r{(start + page - 1) / page * page, (start + bytes) / page * page, done, context};
  if (r.end < r.begin) r.end = r.begin;
  if (!data || bytes == 0 || !Prefaulter::Get().Add(r)) {
    if (done) done(context);
  }
}

}  // namespace plat
