#include "platform/sys/page_prefault.h"

#include <unistd.h>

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

// Each page is faulted in by a write of its own first byte, an atomic add of zero: what the
// drawing thread wrote there before or meanwhile stays. A fault taken this way locks only the
// mapping it falls in (the kernel's per-mapping fault lock), while MADV_POPULATE_WRITE holds
// the process's whole memory map for reading, piece after piece; the kernel lets a stream of
// readers pass a waiting writer for a few milliseconds, so the window thread's next large
// allocation or free (a new back buffer, a resized backing store) stalled that long behind it.
void Populate(const Request& r) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (std::uintptr_t at = r.begin; at < r.end; at += page)
    __atomic_fetch_add(reinterpret_cast<unsigned char*>(at), 0, __ATOMIC_RELAXED);
}

class Prefaulter {
 public:
  // Never destroyed: its thread may still wait on it while the process exits.
  static Prefaulter& Get() {
    static Prefaulter* prefaulter = new Prefaulter;
    return *prefaulter;
  }

  // False when there is no thread to take it. A request that finds every thread busy starts
  // another, up to kMaxThreads: each buffer's pages then come in alongside the others', so the
  // second buffer of a window is not left waiting behind its first.
  bool Add(const Request& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_ <= requests_.size() && threads_ < kMaxThreads) {
      try {
        std::thread(&Prefaulter::Main, this).detach();
        ++threads_;
        ++idle_;
      } catch (...) {
        if (threads_ == 0) return false;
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
        --idle_;
      }
      Populate(r);
      if (r.done) r.done(r.context);
      std::lock_guard<std::mutex> lock(mutex_);
      ++idle_;
    }
  }

  static constexpr size_t kMaxThreads = 3;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  size_t threads_ = 0;
  size_t idle_ = 0;  // threads waiting for a request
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
