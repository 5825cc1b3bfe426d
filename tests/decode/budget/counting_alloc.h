#pragma once
// A counting hook over the C allocator for this test program: every malloc, calloc,
// realloc and aligned allocation of the process (the codec libraries' own included) is
// counted, so a test can read the most heap bytes held at once while it ran a decode.
#include <cstdint>

namespace budgettest {

// Starts a new measurement: the peak is taken relative to the bytes held now.
void ResetPeak();
// The most bytes held at once above the level of the last ResetPeak.
uint64_t PeakSinceReset();

}  // namespace budgettest
