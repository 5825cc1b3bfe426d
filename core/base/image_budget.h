#pragma once
// How many bytes of decoded pixels decoders, the engine and the views may plan for.
#include <cstdint>

namespace vrellcore {

// PELLAVO_IMAGE_BUDGET_MB (64..16384) when set to a non-zero number, else half the
// available physical memory held to 256 MiB..2 GiB (2 GiB when memory cannot be asked).
uint64_t ImageMemoryBudget();

// The memory rule alone, for a given answer of the memory query.
uint64_t ImageBudgetFromAvailable(bool queried, uint64_t availableBytes);

}  // namespace vrellcore
