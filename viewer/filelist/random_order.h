#pragma once
// The permutation random navigation walks: list indices in random order, the position of
// the entry shown last, and the SplitMix64 generator state that draws them. UI thread only.
#include <cstdint>
#include <vector>

namespace filelist {

struct RandomOrder {
  std::vector<std::int32_t> order;  // a permutation of 0 .. count-1
  std::int32_t cursor = -1;         // position in order of the entry shown last; -1 until used
  std::uint64_t state = 0;          // SplitMix64 state

  // Seeds the state from two 32-bit values of the system's random source: the first in the
  // high half, the second combined into the low half by exclusive or.
  void Seed();
  // A new permutation of 0 .. count-1 (Fisher-Yates with unbiased draws), `first` moved to
  // the front when it occurs; cursor 0.
  void Reshuffle(int count, int first);
  // A uniform draw in 0 .. n-1 (n > 0): candidates below 2^64 mod n are rejected.
  std::uint64_t Draw(std::uint64_t n);
  // The next SplitMix64 output.
  std::uint64_t Next();
};

}  // namespace filelist
