#include "shell/thumbnail/stream_bytes.h"

#include <sys/mman.h>

#include <cstdint>

namespace vrellshell {

namespace {

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugeBlock - 1) / kHugeBlock * kHugeBlock; }

}  // namespace

void* MapStreamBytes(std::size_t bytes) noexcept {
  if (bytes > SIZE_MAX - 2 * kHugeBlock) return nullptr;
  const std::size_t len = Rounded(bytes);
  // One block more than asked, so that an aligned start lies inside; the ends are given back.
  void* raw = mmap(nullptr, len + kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugeBlock - 1) & ~(std::uintptr_t{kHugeBlock} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + len + kHugeBlock;
  if (end > aligned + len) munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, len, MADV_HUGEPAGE);  // advice only: without huge pages the block is ordinary memory
  return p;
}

void UnmapStreamBytes(void* p, std::size_t bytes) noexcept {
  if (p) munmap(p, Rounded(bytes));
}

}  // namespace vrellshell
