/*
 * Replaces the global operator new so that, while a FailLargeAllocations object lives, requests
 * above its limit throw std::bad_alloc; a limit of zero turns this off.
 */
#include "tests/editor/alloc_fail.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_failAbove{0};
}  // namespace

namespace editortest {
FailLargeAllocations::FailLargeAllocations(std::size_t above) { g_failAbove.store(above); }
FailLargeAllocations::~FailLargeAllocations() { g_failAbove.store(0); }
}  // namespace editortest

void* operator new(std::size_t size) {
  const std::size_t above = g_failAbove.load(std::memory_order_relaxed);
  if (above != 0 && size > above) throw std::bad_alloc();
  // malloc(0) may return null, which would look like failure here.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
