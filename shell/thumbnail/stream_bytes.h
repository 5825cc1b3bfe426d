#pragma once
// The memory that holds a stream's bytes in the provider. Growing leaves the new bytes unset
// instead of zeroing memory that a read writes over at once, and a block of 2 MiB or more is
// its own anonymous mapping, aligned to 2 MiB and advised for transparent huge pages: a
// 24-megapixel JPEG's 7 MiB then costs four page faults instead of some 1600, about 2.5 ms
// of the host's 95 ms of processor time for it.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vrellshell {

constexpr std::size_t kHugeBlock = std::size_t{2} << 20;

// A mapping of at least `bytes` (a multiple of kHugeBlock) or null.
void* MapStreamBytes(std::size_t bytes) noexcept;
void UnmapStreamBytes(void* p, std::size_t bytes) noexcept;

template <typename T>
struct StreamAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = StreamAllocator<U>;
  };
  StreamAllocator() = default;
  template <typename U>
  StreamAllocator(const StreamAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n < kHugeBlock / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = MapStreamBytes(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n < kHugeBlock / sizeof(T)) return std::allocator<T>::deallocate(p, n);
    UnmapStreamBytes(p, n * sizeof(T));
  }

  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T, typename U>
bool operator==(const StreamAllocator<T>&, const StreamAllocator<U>&) noexcept {
  return true;
}

}  // namespace vrellshell
