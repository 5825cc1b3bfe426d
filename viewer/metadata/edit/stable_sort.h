#pragma once
// The stable sort of the edits' entry and insertion lists: insertion sort for up to 32
// elements, a merge sort through one temporary buffer above.
#include <cstddef>
#include <utility>
#include <vector>

namespace metadata {

template <typename T, typename Less>
void StableSort(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  if (n <= 32) {
    for (std::size_t i = 1; i < n; ++i) {
      T moving = std::move(items[i]);
      std::size_t j = i;
      while (j > 0 && less(moving, items[j - 1])) {
        items[j] = std::move(items[j - 1]);
        --j;
      }
      items[j] = std::move(moving);
    }
    return;
  }
  std::vector<T> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) buffer[k++] = less(items[b], items[a]) ? std::move(items[b++]) : std::move(items[a++]);
      while (a < mid) buffer[k++] = std::move(items[a++]);
      while (b < hi) buffer[k++] = std::move(items[b++]);
    }
    items.swap(buffer);
  }
}

}  // namespace metadata
