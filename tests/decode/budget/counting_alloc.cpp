/*
 * Defines the C allocation functions over glibc's own entry points, keeping a running total of the
 * heap bytes held. Each successful allocation raises the total and perhaps the peak, and a free
 * lowers it. ResetPeak marks the current total as the base that PeakSinceReset subtracts. The
 * counters are atomic because threads share them.
 */
#include "tests/decode/budget/counting_alloc.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_base{0};

void Add(void* p) {
  if (!p) return;
  const int64_t now = g_held.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread's
  // is as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void Remove(void* p) {
  if (p) g_held.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Add(p);
  return p;
}

void free(void* p) {
  // The size must be read while the block is still allocated.
  Remove(p);
  __libc_free(p);
}

void* calloc(size_t n, size_t m) {
  void* p = __libc_calloc(n, m);
  Add(p);
  return p;
}

void* realloc(void* old, size_t n) {
  // Taken first, since a successful realloc may release the old block.
  const int64_t before = old ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  if (!p && n != 0) return nullptr;  // the old block stays, still counted
  g_held.fetch_sub(before);
  Add(p);
  return p;
}

void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  Add(p);
  return p;
}

void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }

int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t n) { return memalign(4096, n); }
// Rounds up to whole 4096-byte pages: 5000 becomes 8192.
void* pvalloc(size_t n) { return memalign(4096, (n + 4095) & ~size_t(4095)); }

}  // extern "C"

namespace budgettest {

void ResetPeak() {
  const int64_t now = g_held.load();
  g_base.store(now);
  g_peak.store(now);
}

uint64_t PeakSinceReset() {
  const int64_t d = g_peak.load() - g_base.load();
  return d > 0 ? static_cast<uint64_t>(d) : 0;
}

}  // namespace budgettest
