/*
 * Replaces the global operator new and delete with malloc and free plus a per-thread count of live
 * blocks; the array and sized forms forward to the plain ones, so a block is counted once.
 */
#include "tests/window/main_window/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::int64_t t_live = 0;
}

namespace mwtest {
std::int64_t LiveAllocations() { return t_live; }
}  // namespace mwtest

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++t_live;
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  // Counted on the freeing thread: a block handed to another thread leaves one count high and the
  // other low.
  --t_live;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
