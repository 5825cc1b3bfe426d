#pragma once
// The process's one pool of threads for banded image work (scaling, colour conversion, tone
// mapping, banded decoding). A job is a count of bands; the pool's threads and the calling
// thread take the bands one by one, and the call returns when every band has run. The
// threads start with the first job and live until the process ends, so a job costs no
// thread start-up, and many jobs at once share the machine's cores instead of each starting
// its own threads.
//
// Which rows a band covers is the caller's choice, so a job's result is the same whichever
// thread runs a band. A job started on one of the pool's threads (a band that itself splits
// into bands) runs its bands there, in order, so nested jobs never wait for a free thread.
// A band's exception reaches the caller once every band has run. Each band runs at the
// priority the calling thread had when it started the job, and the jobs of normal priority
// are taken before those of background threads, oldest first within each.
#include <pthread.h>

#include <cstddef>
#include <type_traits>

namespace plat {

// The pool's threads: the CPUs the process may run on (its affinity mask) less the calling
// thread, at most 15; none with one CPU, where every job runs on its caller.
unsigned BandPoolThreads();

// Runs band(i) for every i in [0, count), on the pool and the calling thread.
template <typename Fn>
void RunBands(size_t count, Fn&& band);

// The jobs of a few background threads (one viewer's read-ahead decodes) that the pool's
// threads may be told to leave to their own threads for a while: while a group is held, the
// pool starts no band of a job begun inside one of its Member scopes, except the jobs of the
// one thread named by Exempt; bands already running go on, each job's own thread still takes
// its bands, and jobs of every other thread are not touched. Holds count; the last Release
// ends the exemption and wakes the pool. The group must outlive its members' jobs (the
// engine joins those threads before it goes); destroyed while held, it releases itself.
class BandHoldGroup {
 public:
  BandHoldGroup() = default;
  ~BandHoldGroup();
  BandHoldGroup(const BandHoldGroup&) = delete;
  BandHoldGroup& operator=(const BandHoldGroup&) = delete;

  void Hold();
  void Release();
  // The jobs of `thread` are started again, until the last hold ends. Nothing while not held.
  void Exempt(pthread_t thread);
  bool Held() const;

  // While one lives, the jobs this thread starts belong to the group.
  class Member {
   public:
    explicit Member(BandHoldGroup& group);
    ~Member();
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    BandHoldGroup* was_;
  };

 private:
  friend struct BandHoldAccess;
  unsigned holds_ = 0;  // under the pool's lock, as the rest
  bool exempt_ = false;
  pthread_t exemptThread_{};
};

// While one lives, the jobs this thread starts run their bands on it alone, in order: the
// single-thread run that a pooled one must equal.
class SerialBands {
 public:
  SerialBands();
  ~SerialBands();
  SerialBands(const SerialBands&) = delete;
  SerialBands& operator=(const SerialBands&) = delete;

 private:
  bool was_;
};

namespace bandpool {
void Run(size_t count, void (*band)(void* context, size_t index), void* context);
}  // namespace bandpool

template <typename Fn>
void RunBands(size_t count, Fn&& band) {
  using Plain = std::remove_reference_t<Fn>;
  bandpool::Run(
      count, [](void* context, size_t index) { (*static_cast<Plain*>(context))(index); },
      const_cast<void*>(static_cast<const void*>(&band)));
}

}  // namespace plat
