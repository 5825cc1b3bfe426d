/*
 * Counts the CPUs the scheduler allows the calling thread, with one as the floor.
 */
#include "platform/sys/processors.h"

#include <sched.h>

namespace plat {

unsigned HardwareThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

}  // namespace plat
