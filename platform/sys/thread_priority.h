#pragma once
// Thread priorities of background pools. Below normal is the batch scheduling class (the
// scheduler then favours interactive threads when both are runnable), normal is the
// ordinary class; unlike a nice value, a thread may be moved back to normal without
// privileges, which the engine needs when it waits for a worker's result.
#include <pthread.h>

namespace plat {

enum class ThreadPriority { BelowNormal, Normal };

bool SetThreadPriority(pthread_t thread, ThreadPriority priority);
bool SetCurrentThreadPriority(ThreadPriority priority);
// The priority of a thread as set here; Normal when it cannot be read.
ThreadPriority GetThreadPriority(pthread_t thread);

}  // namespace plat
