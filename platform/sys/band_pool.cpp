#include "platform/sys/band_pool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/sys/processors.h"
#include "platform/sys/thread_priority.h"

namespace plat {
namespace {

// A job lives on its caller's stack; the pool's threads touch it only under the pool's lock,
// and the caller leaves only once every band has finished, so no thread holds it after.
struct Job {
  void (*band)(void*, size_t);
  void* context;
  size_t count;
  ThreadPriority priority;
  pthread_t owner;
  const BandHoldGroup* group;  // the hold group of the thread that started it, or null
  size_t next = 0;      // the first band nobody has taken
  size_t finished = 0;  // bands that have run
  std::exception_ptr error;
};

// True on the pool's threads and inside a SerialBands.
thread_local bool t_serial = false;
// The hold group whose Member scope this thread is in.
thread_local BandHoldGroup* t_group = nullptr;

}  // namespace

struct BandHoldAccess {
  static unsigned& Holds(BandHoldGroup& g) { return g.holds_; }
  static bool& Exempt(BandHoldGroup& g) { return g.exempt_; }
  static pthread_t& ExemptThread(BandHoldGroup& g) { return g.exemptThread_; }
  static bool IsHeld(const BandHoldGroup& g) { return g.holds_ != 0; }
  // Under the pool's lock: the pool's threads may start the bands of `j`.
  static bool MayStart(const Job& j) {
    const BandHoldGroup* g = j.group;
    return !g || g->holds_ == 0 || (g->exempt_ && pthread_equal(j.owner, g->exemptThread_));
  }
};

namespace {

class Pool {
 public:
  // Never destroyed: its threads may still wait on it while the process exits, and no
  // static destructor may pull the lock from under them.
  static Pool& Get() {
    static Pool* pool = new Pool;
    return *pool;
  }

  unsigned Size() const { return size_; }

  void Hold(BandHoldGroup& g) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++BandHoldAccess::Holds(g);
  }

  void Release(BandHoldGroup& g, bool all) {
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned& holds = BandHoldAccess::Holds(g);
    if (holds == 0) return;
    holds = all ? 0 : holds - 1;
    if (holds != 0) return;
    BandHoldAccess::Exempt(g) = false;
    work_.notify_all();
  }

  void Exempt(BandHoldGroup& g, pthread_t thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (BandHoldAccess::Holds(g) == 0) return;
    BandHoldAccess::Exempt(g) = true;
    BandHoldAccess::ExemptThread(g) = thread;
    work_.notify_all();
  }

  bool Held(const BandHoldGroup& g) {
    std::lock_guard<std::mutex> lock(mutex_);
    return BandHoldAccess::IsHeld(g);
  }

  void Run(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A job of normal priority goes before the waiting jobs of background threads: the
    // picture on the way to the screen is not held behind read-ahead decodes.
    auto at = jobs_.end();
    if (job.priority == ThreadPriority::Normal)
      at = std::find_if(jobs_.begin(), jobs_.end(), [](const Job* j) { return j->priority != ThreadPriority::Normal; });
    jobs_.insert(at, &job);
    // As many threads are woken as there are bands besides the one this thread takes first:
    // each wake of a sleeping thread costs the waker a system call, so a job of two bands
    // wakes one thread, not every thread of the pool.
    const size_t helpers = std::min<size_t>(job.count - 1, size_);
    for (size_t i = 0; i < helpers; ++i) work_.notify_one();
    while (RunOne(job, lock)) {
    }
    finished_.wait(lock, [&] { return job.finished == job.count; });
  }

 private:
  Pool() {
    const unsigned hw = plat::HardwareThreads();
    const unsigned want = std::min(hw, kMaxThreads + 1) - 1;
    for (unsigned i = 0; i < want; ++i) {
      try {
        std::thread(&Pool::WorkerMain, this).detach();
        ++size_;
      } catch (...) {
        break;  // fewer threads: the callers take their bands
      }
    }
  }

  static constexpr unsigned kMaxThreads = 15;

  // Takes the next band of `job` and runs it with the lock released; false when every band
  // is taken. The job leaves the queue with its last band.
  bool RunOne(Job& job, std::unique_lock<std::mutex>& lock) {
    if (job.next >= job.count) return false;
    const size_t index = job.next++;
    if (job.next == job.count) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    lock.unlock();
    std::exception_ptr error;
    try {
      job.band(job.context, index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !job.error) job.error = error;
    if (++job.finished == job.count) finished_.notify_all();
    return true;
  }

  // The first job whose bands the pool's threads may start now.
  Job* Startable() {
    for (Job* j : jobs_)
      if (BandHoldAccess::MayStart(*j)) return j;
    return nullptr;
  }

  void WorkerMain() {
    t_serial = true;
    // A thread starts at the priority of the thread that started the pool.
    ThreadPriority current = GetThreadPriority(pthread_self());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job* next = nullptr;
      work_.wait(lock, [&] { return (next = Startable()) != nullptr; });
      Job& job = *next;
      if (job.priority != current && SetCurrentThreadPriority(job.priority)) current = job.priority;
      RunOne(job, lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<Job*> jobs_;  // jobs with bands nobody has taken, oldest first
  unsigned size_ = 0;
};

}  // namespace

unsigned BandPoolThreads() { return Pool::Get().Size(); }

SerialBands::SerialBands() : was_(t_serial) { t_serial = true; }
SerialBands::~SerialBands() { t_serial = was_; }

BandHoldGroup::~BandHoldGroup() { Pool::Get().Release(*this, true); }
void BandHoldGroup::Hold() { Pool::Get().Hold(*this); }
void BandHoldGroup::Release() { Pool::Get().Release(*this, false); }
void BandHoldGroup::Exempt(pthread_t thread) { Pool::Get().Exempt(*this, thread); }
bool BandHoldGroup::Held() const { return Pool::Get().Held(*this); }

BandHoldGroup::Member::Member(BandHoldGroup& group) : was_(t_group) { t_group = &group; }
BandHoldGroup::Member::~Member() { t_group = was_; }

namespace bandpool {

void Run(size_t count, void (*band)(void* context, size_t index), void* context) {
  if (count == 0) return;
  if (count == 1 || t_serial || Pool::Get().Size() == 0) {
    for (size_t i = 0; i < count; ++i) band(context, i);
    return;
  }
  Job job{band, context, count, GetThreadPriority(pthread_self()), pthread_self(), t_group};
  Pool::Get().Run(job);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace bandpool
}  // namespace plat
