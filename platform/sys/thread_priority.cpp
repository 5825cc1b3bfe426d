/*
 * Maps the two thread priorities onto Linux scheduling policies through pthreads, SCHED_BATCH for
 * BelowNormal and SCHED_OTHER for Normal, and reads them back the same way.
 */
#include "platform/sys/thread_priority.h"

#include <sched.h>

namespace plat {

bool SetThreadPriority(pthread_t thread, ThreadPriority priority) {
  sched_param param{};
  // Both policies accept only a static priority of 0.
  param.sched_priority = 0;
  const int policy = priority == ThreadPriority::BelowNormal ? SCHED_BATCH : SCHED_OTHER;
  return pthread_setschedparam(thread, policy, &param) == 0;
}

bool SetCurrentThreadPriority(ThreadPriority priority) { return SetThreadPriority(pthread_self(), priority); }

ThreadPriority GetThreadPriority(pthread_t thread) {
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(thread, &policy, &param) != 0) return ThreadPriority::Normal;
  return policy == SCHED_BATCH ? ThreadPriority::BelowNormal : ThreadPriority::Normal;
}

}  // namespace plat
