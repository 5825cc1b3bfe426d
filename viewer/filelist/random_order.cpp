/*
 * Builds a random permutation of 0..count-1 that can begin with a chosen index. Seed sets the
 * 64-bit state that Next advances and mixes; Draw reduces that to an unbiased index for Reshuffle,
 * which never seeds by itself.
 */
#include "viewer/filelist/random_order.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace filelist {

void RandomOrder::Seed() {
  std::uint32_t v[2] = {0, 0};
  size_t got = 0;
  while (got < sizeof v) {
    const ssize_t n = ::getrandom(reinterpret_cast<char*>(v) + got, sizeof v - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof v) {
    // The random source is unavailable: the clock still gives a different walk per run.
    const auto t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // XOR keeps whatever random bytes did arrive before the failure.
    v[0] ^= static_cast<std::uint32_t>(t >> 32);
    v[1] ^= static_cast<std::uint32_t>(t);
  }
  state = (static_cast<std::uint64_t>(v[0]) << 32) ^ v[1];
}

std::uint64_t RandomOrder::Next() {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t RandomOrder::Draw(std::uint64_t n) {
  // n must not be 0. For n = 6 the threshold is 4: rejecting 0..3 leaves a multiple of 6 values,
  // so remainders are equally likely.
  const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
  std::uint64_t z;
  do {
    z = Next();
  } while (z < threshold);
  return z % n;
}

void RandomOrder::Reshuffle(int count, int first) {
  const int n = std::max(0, count);
  order.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  for (int k = n; k >= 2; --k) {
    const std::uint64_t j = Draw(static_cast<std::uint64_t>(k));
    std::swap(order[static_cast<size_t>(k - 1)], order[static_cast<size_t>(j)]);
  }
  // A `first` outside 0..n-1 is not found, and the shuffle stands unchanged.
  auto it = std::find(order.begin(), order.end(), first);
  if (it != order.end()) std::iter_swap(order.begin(), it);
  cursor = 0;
}

}  // namespace filelist
