#pragma once
// The hardware threads this process may run on.

namespace plat {

// The CPUs of the process's affinity mask (sched_getaffinity), never less than 1: 1 when the
// system does not say.
unsigned HardwareThreads();

}  // namespace plat
