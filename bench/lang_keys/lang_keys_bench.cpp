// 10^6 text lookups and key-to-command lookups under a counting allocator: both must
// allocate nothing once the tables are built. Prints ns per call and the allocation count;
// exits with 1 when anything was allocated while measuring.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {
// Touched by the global operator new below, which can run on any thread and before main, hence
// atomics with constant initial values. The count grows only while g_counting is true, so start-up
// and printing stay out of it.
std::atomic<long long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

// Replaces the allocator for the whole program, so a new made inside the called libraries counts
// too; a direct malloc does not.
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would read as out of memory, so one byte is asked for
  // instead.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <typename Fn>
void Measure(const char* name, long long n, Fn fn, bool& clean) {
  g_allocations = 0;
  g_counting = true;
  const auto t0 = std::chrono::steady_clock::now();
  // The results are summed and a digit of the sum printed, so that the compiler cannot drop the
  // calls as unused.
  unsigned long long sink = 0;
  for (long long i = 0; i < n; ++i) sink += fn(i);
  const auto t1 = std::chrono::steady_clock::now();
  g_counting = false;
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
  const long long allocs = g_allocations.load();
  std::printf("%-34s %8lld calls  %7.1f ns/call  %lld allocations  (sink %llu)\n", name, n, ns, allocs, sink % 10);
  // Only ever lowered, so an early failure survives later measurements that allocate nothing.
  if (allocs != 0) clean = false;
}

}  // namespace

int main() {
  foundation::Initialize();
  foundation::EnsureInitialized();
  constexpr long long kN = 1000000;
  const wchar_t* wideKeys[] = {L"Common.Ok", L"Menu.ZoomIn", L"Options.View.ShowNavMap", L"No.Such.Key"};
  const char* narrowKeys[] = {"Common.Cancel", "App.MsgBoxTitle", "Options.Title", "No.Such.Key"};
  // Paired by index with mods: i & 7 takes 0x46 together with 2, for example. Both arrays need
  // eight entries for that mask.
  const unsigned vks[] = {0x22, 0x46, 0x31, 0x54, 0xBB, 0x2E, 0x70, 0x41};
  const int mods[] = {0, 2, 1, 4, 3, 0, 0, 1};
  Lang("No.Such.Key");  // a missing narrow key is interned once, on first sight
  bool clean = true;
  Measure("Lang(const wchar_t*)", kN, [&](long long i) { return static_cast<unsigned>(*Lang(wideKeys[i & 3])); },
          clean);
  Measure("Lang(const char*)", kN, [&](long long i) { return static_cast<unsigned>(*Lang(narrowKeys[i & 3])); },
          clean);
  Measure(
      "foundation::CommandForKey", kN,
      [&](long long i) { return static_cast<unsigned>(foundation::CommandForKey(vks[i & 7], mods[i & 7])); }, clean);
  std::printf("language=%ls  %s\n", foundation::CurrentId().c_str(), clean ? "no allocations" : "ALLOCATED");
  return clean ? 0 : 1;
}
